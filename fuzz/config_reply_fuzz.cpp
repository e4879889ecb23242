// Feeds arbitrary bytes to the configuration reply readers of every protocol version: a sequence
// of length-prefixed datagrams, each parsed as a continuation when the reader asked for more.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim_control_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Wirefeed::VhCSimControlLink link(nullptr);
  std::size_t pos = 0;
  int last = 0;
  while (pos + 2 <= size) {
    std::size_t length = data[pos] | (data[pos + 1] << 8);
    pos += 2;
    if (length > size - pos) length = size - pos;
    std::vector<std::uint8_t> datagram(data + pos, data + pos + length);
    last = link.ParseDatagram(datagram.data(), static_cast<int>(datagram.size()),
                              last == Wirefeed::VhCSimControlLink::kMore);
    pos += length;
  }
  return 0;
}
