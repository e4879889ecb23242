// A recording platform layer for the API core's tests: it keeps every datagram the core sends,
// hands queued control requests to the core at the next poll, and can be told to fail.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ktni_test {

using Bytes = std::vector<std::uint8_t>;

struct SentDatagram {
  Bytes data;
  int more = 0;
};

struct FakePlatform {
  // Recorded traffic.
  std::vector<SentDatagram> ctrl;
  std::vector<Bytes> animation;
  // Requests handed to the core at the next poll (one per poll).
  std::deque<Bytes> pendingRequests;
  // Calls.
  int initCalls = 0;
  int closeInterfaceCalls = 0;
  std::vector<std::string> opens;  // "anim:port", "ctrlsend:port", "ctrlrecv:port"
  int closeCalls = 0;
  int timeToSendCalls = 0;
  // Behaviour.
  bool initFails = false;
  int failOpenAt = -1;  // index into the open sequence (0 anim, 1 ctrl send, 2 ctrl recv)
  bool timeToSend = true;
  int trackSafeReply = -1;  // -1: report the setup's flag
  int liveAllocations = 0;

  // Callbacks of the simulation model.
  std::vector<std::string> callbacks;
};

FakePlatform& Fake();
// Returns the fake to its start state (traffic, behaviour and callbacks).
void ResetFake();

}  // namespace ktni_test
