// The sender's platform layer for the real-time processor board: UDP through the ETB7720
// Ethernet interface board's driver, memory and messages through the board's run-time library.
// Besides the platform contract (ktni/ktni_platform.h) it offers these helpers.
#pragma once

// A module socket as the layer keeps it: 16 bytes.
struct KTNIEthSocket {
  int handle;                 // the module's socket handle (its low byte is what the driver uses)
  int port;                   // its low 16 bits are used
  unsigned char localIp[4];   // last dotted part first
  unsigned char remoteIp[4];  // last dotted part first
};
static_assert(sizeof(KTNIEthSocket) == 16);

// Reads a dotted IPv4 address "a.b.c.d" (four parts of 1 to 3 digits, each at most 255, nothing
// after the fourth part) into out as d, c, b, a. 1 valid, 0 invalid (out untouched).
int Inet_addr(const char* text, unsigned char out[4]);
// An optional '-' and the decimal digits up to the first other character.
int Atoi(const char* text);
// Opens a module socket for the record (without the once-per-process flag). 1 open, -1 not.
int OpenSocket(KTNIEthSocket* record, int port, const char* localIp, const char* remoteIp);
// Writes the text into the run-time library's message module as information 2047.
void PlatformDebug(const char* text);
// Forgets the layer's sockets and board address, as at the start of the application.
void KTNIPlatformEtb7720Reset();
