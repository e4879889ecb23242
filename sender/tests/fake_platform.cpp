/*
 * Implements the platform functions the API core calls, without any sockets: sends, opens and
 * closes are recorded in the one FakePlatform behind Fake(), and its behaviour fields decide what
 * the calls return. Requests travel the other way through Poll(), which both CtrlSocketReceive()
 * and AnimationSocketSend() run. It calls into the core, so whatever the core sends in answer is
 * recorded before the poll returns.
 */
#include "fake_platform.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "ktni/ktni_platform.h"

namespace ktni_test {

FakePlatform& Fake() {
  static FakePlatform fake;
  return fake;
}

void ResetFake() {
  // The count outlives the reset because blocks allocated before it may be freed after it, which
  // would drive a zeroed count negative.
  const int live = Fake().liveAllocations;
  Fake() = FakePlatform{};
  Fake().liveAllocations = live;
}

namespace {
int Open(const char* kind, int port) {
  auto& f = Fake();
  const int index = static_cast<int>(f.opens.size());
  f.opens.push_back(std::string(kind) + ":" + std::to_string(port));
  // The attempt is recorded even when it fails. With failOpenAt = 1 the second open since the
  // reset returns -1; the default -1 matches no index.
  return index == f.failOpenAt ? -1 : 0;
}

int Poll() {
  auto& f = Fake();
  if (f.pendingRequests.empty()) return 0;
  Bytes request = f.pendingRequests.front();
  // Removed before the core is called, so a poll nested in the callback can't deliver the same
  // request twice.
  f.pendingRequests.pop_front();
  KTNIBuffer* in = KTNIGetCtrlReceiveBuffer();
  int length = static_cast<int>(request.size());
  if (length > in->size) length = in->size;
  if (length > 0) std::memcpy(in->buffer, request.data(), length);
  // An empty request is used up without reaching the core, and the poll returns 0 as if nothing
  // had come.
  if (length > 0) KTNIOnDataReceived(in->buffer, length);
  return length;
}
}  // namespace

}  // namespace ktni_test

using ktni_test::Fake;

int SocketInitInterface(const KTNISetupParameters*) {
  ++Fake().initCalls;
  // Success is 1 here, unlike the open functions, where it is 0.
  return Fake().initFails ? 0 : 1;
}
void SocketCloseInterface() { ++Fake().closeInterfaceCalls; }
int AnimationSocketOpen(int port, const char*, const char*) {
  return ktni_test::Open("anim", port);
}
int CtrlSocketOpenSender(int port, const char*, const char*) {
  return ktni_test::Open("ctrlsend", port);
}
int CtrlSocketOpenReceiver(int port, const char*) { return ktni_test::Open("ctrlrecv", port); }
int CtrlSocketSend(const void* data, int length, int more) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  Fake().ctrl.push_back({ktni_test::Bytes(p, p + length), more});
  return length;
}
int CtrlSocketReceive() { return ktni_test::Poll(); }
int AnimationSocketSend(const void* data, int length, int) {
  // A delivered request costs this datagram: it is neither recorded nor kept for later. The poll
  // comes before the null check, so a call without data still polls.
  if (ktni_test::Poll() > 0) return 0;
  if (data == nullptr) return 0;
  const auto* p = static_cast<const std::uint8_t*>(data);
  Fake().animation.emplace_back(p, p + length);
  return length;
}
void AnimationSocketClose() { ++Fake().closeCalls; }
void CtrlSocketCloseSender() { ++Fake().closeCalls; }
void CtrlSocketCloseReceiver() { ++Fake().closeCalls; }
int TimeToSend(double) {
  ++Fake().timeToSendCalls;
  return Fake().timeToSend ? 1 : 0;
}
int PlatformTrackSafeFlag(int setupTrackSafe) {
  return Fake().trackSafeReply < 0 ? setupTrackSafe : Fake().trackSafeReply;
}
int UGetIPAdresses(char** list, int max) {
  if (max < 1) return 0;
  // Bypasses Malloc(), so the string is not in liveAllocations and must be released with free().
  list[0] = strdup("10.0.0.1");
  return 1;
}
int UIsValidIP(const char* text) { return std::strcmp(text, "10.0.0.1") == 0 ? 1 : 0; }
void* Malloc(int size) {
  ++Fake().liveAllocations;
  return std::malloc(static_cast<size_t>(size));
}
void Free(void* memory) {
  if (memory != nullptr) --Fake().liveAllocations;
  std::free(memory);
}
void* MemCpy(void* d, const void* s, int n) { return std::memcpy(d, s, static_cast<size_t>(n)); }
void* Memset(void* d, int v, int n) { return std::memset(d, v, static_cast<size_t>(n)); }
char* StrDuplicate(const char* text, int* length) {
  if (text == nullptr) return nullptr;
  const int n = static_cast<int>(std::strlen(text));
  // Counted by Malloc(), so the copy must go back through Free() to balance liveAllocations.
  char* copy = static_cast<char*>(Malloc(n + 1));
  std::memcpy(copy, text, static_cast<size_t>(n) + 1);
  *length = n;
  return copy;
}

extern "C" {
void KTNIOnConfigDataReq() { Fake().callbacks.push_back("config"); }
void KTNIOnStartAnimationReq() { Fake().callbacks.push_back("start"); }
void KTNIOnStopAnimationReq() { Fake().callbacks.push_back("stop"); }
}
