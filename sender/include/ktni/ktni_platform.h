// The contract between the sender's API core and its platform layer. The core never touches a
// network stack itself: every build links exactly one layer that supplies these functions
// (the real-time board layer, or the socket layer of kt_network_w32).
#pragma once

#include "ktni/ktni_api.h"

// A buffer the core owns.
struct KTNIBuffer {
  void* buffer;
  int size;
};

// ---- Supplied by the platform layer, called by the core.

// Non-zero: initialised. 0: the setup fails.
int SocketInitInterface(const KTNISetupParameters* parameters);
void SocketCloseInterface();
// >= 0: open; < 0: the setup fails.
int AnimationSocketOpen(int port, const char* localIp, const char* remoteIp);
int CtrlSocketOpenSender(int port, const char* localIp, const char* remoteIp);
int CtrlSocketOpenReceiver(int port, const char* localIp);
// Sends one control datagram to the remote control send port.
int CtrlSocketSend(const void* data, int length, int more);
// Polls the control receiver without waiting; a request is handed to KTNIOnDataReceived before
// this returns. Returns its length, 0 when nothing (acceptable) arrived.
int CtrlSocketReceive();
// Polls first; when a request arrived it is answered and this datagram is not sent. A null data
// pointer only polls.
int AnimationSocketSend(const void* data, int length, int reserved);
void AnimationSocketClose();
void CtrlSocketCloseSender();
void CtrlSocketCloseReceiver();
// Non-zero: send this frame now (called only when the setup asked to limit packets).
int TimeToSend(double timeStamp);
// The track-safe value the configuration replies carry for the setup's flag.
int PlatformTrackSafeFlag(int setupTrackSafe);
int UGetIPAdresses(char** list, int max);
int UIsValidIP(const char* text);
void* Malloc(int size);
void Free(void* memory);
void* MemCpy(void* destination, const void* source, int size);
void* Memset(void* destination, int value, int size);
// A new copy of text (release with Free) and its length; null for null (length untouched).
char* StrDuplicate(const char* text, int* length);

// ---- Supplied by the core, called by the platform layer.

// The control-in buffer into which the platform receives control datagrams.
KTNIBuffer* KTNIGetCtrlReceiveBuffer();
// Hands a received control datagram to the request dispatcher.
void KTNIOnDataReceived(const void* data, int length);
// Board build: copies every instrument value packed at its wire size; returns the bytes written.
int CopyAllInstrumentsDataToAnimationBuffer(void* destination);
int CopyInstrumentDataToAnimationBuffer(int index, void* destination);
