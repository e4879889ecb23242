// The sender library's interface for a simulation: set up once with the bodies and instruments,
// then hand over poses and instrument values at every step. Plain C functions (exported by name
// from kt_network_w32); every result is an int.
#pragma once

#include <cstdint>

extern "C" {

// What the simulation passes to KTNISetup. The field order is fixed; in a 32-bit build the
// record is 18 four-byte fields (72 bytes).
struct KTNISetupParameters {
  const char* bodyNames;  // '|'-separated, in body order
  int numBodies;
  int ctrlOutBufferSize;        // largest configuration datagram (at least 38)
  int ctrlInBufferSize;         // largest control request accepted
  int ctrlSendPort;             // replies go to the visualisation on this port
  int ctrlReceivePort;          // requests arrive on this port
  const char* instrumentNames;  // '|'-separated
  const char* instrumentUnits;  // '|'-separated, one per instrument
  int numInstruments;
  const int* instrumentTypes;  // one wire type code (1..13) per instrument
  int animationPort;
  int animationOutBufferSize;  // largest animation datagram (at least 40)
  const char* remoteIp;        // dotted address of the visualisation computer
  const char* localIp;         // dotted address of this computer's interface
  int boardIndex;              // the real-time board's Ethernet board number (low byte)
  int limitPackets;            // pace the animation datagrams
  int maneuverSupported;       // reported in the configuration replies
  int trackSafe;               // reported by the socket build; kept by the board build
};

// Results of KTNISetup.
enum {
  KTNI_SETUP_OK = 0,
  KTNI_SETUP_ALREADY_RUNNING = 1,
  KTNI_SETUP_FAILED = 2,
};

// 0 ok, 1 already running (nothing changed), 2 failure (nothing allocated, no socket open).
int KTNISetup(const KTNISetupParameters* parameters);
// Sends one frame: count floats (12 per body) and the latest instrument values. Returns 0 when
// pacing skipped the frame, -1 when the library is not set up or the arguments are unusable,
// and 1 when the frame's datagrams were handed to the network.
int KTNISendAnimationData(const float* values, int count, int frameNo, double timeStamp,
                          double timeBase);
// Stores the latest value of the instrument called name (exact match). 1 stored, 0 refused.
int KTNISetInstrumentData(const void* value, int typeCode, const char* name);
// Sends a start-animation reply without a request. The last send's result; 0 when not set up.
int KTNIStartAnimationNotify();
// Closes the sockets and releases everything. 0.
int KTNIClose();
// Writes up to max local addresses as new dotted texts (free() them) and returns how many.
int KTNIUGetIPAdresses(char** list, int max);
// Non-zero when text is an IPv4 address the platform accepts.
int KTNIUIsValidIP(const char* text);
// Milliseconds between animation datagrams (0 after every setup).
int KTNIGetAnimationSendInterval();
// Debug hook the library calls at its milestones; it does nothing in these builds.
int KTNIDebug(const char* text);

// Supplied by the simulation model: called before the library answers each request.
void KTNIOnConfigDataReq();
void KTNIOnStartAnimationReq();
void KTNIOnStopAnimationReq();

}  // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(KTNISetupParameters) == 72);
#endif
