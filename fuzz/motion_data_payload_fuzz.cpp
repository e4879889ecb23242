// The decoder of the motion data drag payloads (the navigator tree's drops): whatever the bytes,
// a payload is read or refused, and a read payload encodes back to bytes that decode the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scenorama/routing/motion_data_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace scenorama::routing;
  if (auto stream = DecodeStreamPayload(data, size)) {
    const PayloadBytes again = EncodeStreamPayload(stream->name, stream->index);
    auto round = DecodeStreamPayload(again);
    if (!round || round->name != stream->name || round->index != stream->index) std::abort();
  }
  if (auto name = DecodeMovablePayload(data, size)) {
    auto round = DecodeMovablePayload(EncodeMovablePayload(*name));
    if (!round || *round != *name) std::abort();
  }
  return 0;
}
