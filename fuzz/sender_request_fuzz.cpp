// Feeds arbitrary control requests to the sender library through its public API: a recording
// platform hands each request to the library at the next poll, which the send call makes. The
// first byte picks the setup (bodies, instruments, control buffer sizes); the rest is a sequence
// of requests, each preceded by a one-byte length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "ktni/ktni_api.h"

namespace {

struct Setup {
  std::string bodies;
  std::string names;
  std::string units;
  std::vector<int> types;
  int bodyCount = 0;
};

Setup MakeSetup(std::uint8_t shape) {
  Setup s;
  s.bodyCount = 1 + (shape & 7) * 9;  // 1 .. 64
  for (int i = 0; i < s.bodyCount; ++i) s.bodies += (i ? "|B" : "B") + std::to_string(i);
  const int instruments = (shape >> 3) & 3 ? ((shape >> 3) & 3) * 7 : 0;  // 0, 7, 14, 21
  for (int k = 0; k < instruments; ++k) {
    s.names += (k ? "|I" : "I") + std::to_string(k);
    s.units += (k ? "|" : "") + std::string(k % 2 ? "m" : "");
    s.types.push_back(1 + k % 13);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  ktni_test::ResetFake();
  const Setup s = MakeSetup(data[0]);
  static const int kNoTypes[1] = {1};
  KTNISetupParameters p{};
  p.bodyNames = s.bodies.c_str();
  p.numBodies = s.bodyCount;
  p.ctrlOutBufferSize = (data[0] & 0x40) ? 64 : 1472;  // small replies span many datagrams
  p.ctrlInBufferSize = (data[0] & 0x80) ? 4 : 64;
  p.ctrlSendPort = 50003;
  p.ctrlReceivePort = 50002;
  p.instrumentNames = s.names.c_str();
  p.instrumentUnits = s.units.c_str();
  p.numInstruments = static_cast<int>(s.types.size());
  p.instrumentTypes = s.types.empty() ? kNoTypes : s.types.data();
  p.animationPort = 50001;
  p.animationOutBufferSize = 1472;
  p.remoteIp = "127.0.0.1";
  p.localIp = "127.0.0.1";
  p.trackSafe = 1;
  if (KTNISetup(&p) != 0) return 0;
  std::vector<float> poses(static_cast<std::size_t>(s.bodyCount) * 12, 1.0f);
  std::size_t pos = 1;
  int frame = 0;
  while (pos < size) {
    std::size_t length = data[pos++];
    if (length > size - pos) length = size - pos;
    ktni_test::Fake().pendingRequests.emplace_back(data + pos, data + pos + length);
    pos += length;
    ++frame;
    KTNISendAnimationData(poses.data(), static_cast<int>(poses.size()), frame, frame * 0.01, 0.0);
  }
  KTNIClose();
  return 0;
}
