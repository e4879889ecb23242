// Feeds arbitrary bytes to the animation datagram readers of every protocol version. The first
// byte picks the version and the configuration; the rest is a sequence of datagrams, each
// preceded by a two-byte length, so the reader's assembly state carries across datagrams. The
// datagrams are parsed as the data steps' calls parse them (poses placed in the frame's samples
// as they come); a length word with its top bit set ends the call and the next call brings a
// new frame object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "feedcore/simulation_data_frame.h"
#include "udp_broadcast_receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The datagrams are parsed directly: the socket's queue is never used, and its default 64 MB
  // (allocated and poisoned by the sanitizer for every receiver) would take most of each run.
  static const bool small_queue = [] {
    Wirefeed::SetAnimationQueueBytes(1);
    return true;
  }();
  (void)small_queue;
  if (size < 2) return 0;
  const int version = 1 + (data[0] & 3);
  const int bodies = 1 + ((data[0] >> 2) & 3);
  std::vector<std::uint8_t> types;
  for (int i = 0; i < (data[1] & 7); ++i)
    types.push_back(static_cast<std::uint8_t>(data[1] >> 3) + i);
  Wirefeed::VhCUdpBroadcastReceiver receiver(nullptr, bodies, version, types);
  auto frame = std::make_unique<SimulationDataPoints::VhCSimulationDataFrame>();
  receiver.BeginCall(frame.get());
  std::size_t pos = 2;
  while (pos + 2 <= size) {
    std::size_t length = data[pos] | ((data[pos + 1] & 0x7f) << 8);
    const bool call_ends = (data[pos + 1] & 0x80) != 0;
    pos += 2;
    if (length > size - pos) length = size - pos;
    // Copy into a buffer of exactly the datagram's size so that any over-read is caught.
    std::vector<std::uint8_t> datagram(data + pos, data + pos + length);
    receiver.ParseDatagram(datagram.data(), static_cast<int>(datagram.size()), frame.get());
    pos += length;
    if (call_ends) {
      // The frame object of this call is gone before the next call begins.
      receiver.EndCall();
      frame = std::make_unique<SimulationDataPoints::VhCSimulationDataFrame>();
      receiver.BeginCall(frame.get());
    }
  }
  receiver.EndCall();
  return 0;
}
