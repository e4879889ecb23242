// The payloads of the two drag-and-drop formats of motion data: "Varnholt Visualisation
// SimulationDataInfo" (a body stream: its name, then its index as a 32-bit little-endian signed
// integer) and "Varnholt Visualisation MovableToTrack" (a movable body name). Names travel as
// the archive encoding of a wide string: the tag FF FE FF, the length in UTF-16 code units (one
// byte below 255; else FF and a 16-bit length below 0xFFFE; else FF FF FF and a 32-bit length),
// then the UTF-16LE code units without terminator. Text is UTF-8 on our side.
//
// Self-contained (the standard library only): the fuzzing build compiles it on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scenorama::routing {

using PayloadBytes = std::vector<std::uint8_t>;

// The UTF-16 code units of a UTF-8 text; malformed UTF-8 bytes become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
// The UTF-8 text of UTF-16 code units; nullopt for an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(const std::u16string& units);

// Appends the wide-string block of the text.
void AppendWideStringBlock(PayloadBytes& out, const std::string& text);
// Reads one wide-string block at `pos` (advanced past it). nullopt, `pos` unchanged, for a
// missing or wrong tag, a bad length escape, a length beyond the data or an unpaired surrogate.
std::optional<std::string> ReadWideStringBlock(const std::uint8_t* data, std::size_t size,
                                               std::size_t& pos);

struct StreamPayload {
  std::string name;
  std::int32_t index = 0;
};

PayloadBytes EncodeStreamPayload(const std::string& name, std::int32_t index);
// nullopt for a malformed block or fewer than four bytes of index after it.
std::optional<StreamPayload> DecodeStreamPayload(const std::uint8_t* data, std::size_t size);
std::optional<StreamPayload> DecodeStreamPayload(const PayloadBytes& bytes);

PayloadBytes EncodeMovablePayload(const std::string& name);
std::optional<std::string> DecodeMovablePayload(const std::uint8_t* data, std::size_t size);
std::optional<std::string> DecodeMovablePayload(const PayloadBytes& bytes);

}  // namespace scenorama::routing
