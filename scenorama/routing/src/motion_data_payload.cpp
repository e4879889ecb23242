/*
 * Turns the name of a dragged stream or body into bytes and back. Text travels as a tagged,
 * length-prefixed block of UTF-16 units, low byte first, and a stream adds a 32-bit index after
 * it. Encoding tolerates malformed UTF-8 by putting in replacement characters, whereas decoding
 * refuses malformed input as a whole. The readers share a position that moves forward only when a
 * read succeeds.
 */
#include "scenorama/routing/motion_data_payload.h"

namespace scenorama::routing {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void PutU16(PayloadBytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void PutU32(PayloadBytes& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

bool GetU8(const std::uint8_t* data, std::size_t size, std::size_t& pos, std::uint32_t& value) {
  // The subtraction is unsigned, so pos must not exceed size or the difference wraps to a huge
  // value. ReadWideStringBlock checks this once at its start, and the readers keep it true.
  if (size - pos < 1) return false;
  value = data[pos];
  pos += 1;
  return true;
}

bool GetU16(const std::uint8_t* data, std::size_t size, std::size_t& pos, std::uint32_t& value) {
  if (size - pos < 2) return false;
  value = static_cast<std::uint32_t>(data[pos]) | (static_cast<std::uint32_t>(data[pos + 1]) << 8);
  pos += 2;
  return true;
}

bool GetU32(const std::uint8_t* data, std::size_t size, std::size_t& pos, std::uint32_t& value) {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  // Reads with a copy of the position, so that pos stays put when the first half is there but the
  // second is not.
  std::size_t at = pos;
  if (!GetU16(data, size, at, low) || !GetU16(data, size, at, high)) return false;
  value = low | (high << 16);
  pos = at;
  return true;
}

// Writes one to four bytes depending on the size of cp: 0x20AC takes three, E2 82 AC. It doesn't
// check for surrogates or values above 0x10FFFF; Utf16ToUtf8 passes neither.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// A sequence that can't be decoded costs one byte: it yields one U+FFFD and decoding starts again
// at the next byte.
std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = s[i];
    std::uint32_t cp = 0;
    std::size_t extra = 0;
    // The smallest code point that needs this many bytes; it exposes overlong forms. C0 80 decodes
    // to 0, which is below 0x80, and ends up as two U+FFFD.
    std::uint32_t min = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      extra = 1;
      min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      extra = 2;
      min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      extra = 3;
      min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // The lead byte and all its continuation bytes must fit in the rest of the text. If the text
    // ends in E2 82, then n - i is 2 and extra is 2, so the sequence counts as broken and nothing
    // past the end is read.
    bool ok = n - i > extra;
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        ok = false;
      } else {
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits give
      // D83D and lower ten bits DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Stricter than Utf8ToUtf16: a single unpaired surrogate makes the whole text fail.
std::optional<std::string> Utf16ToUtf8(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units.size()) return std::nullopt;
      const std::uint32_t low = units[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      // Skips the low half of the pair; the loop's own step then passes the high half.
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

// The tag comes out as the bytes FF FE FF, and the length counts UTF-16 units, not bytes. The text
// "ab" becomes FF FE FF 02 61 00 62 00.
void AppendWideStringBlock(PayloadBytes& out, const std::string& text) {
  const std::u16string units = Utf8ToUtf16(text);
  const auto length = static_cast<std::uint32_t>(units.size());
  out.push_back(0xFF);
  PutU16(out, 0xFFFE);
  // The length takes the shortest form that can't be mistaken for an escape value. 300 is written
  // as FF 2C 01. 0xFFFE itself already needs the 32-bit form, because as a 16-bit length it would
  // look like the tag.
  if (length < 0xFF) {
    out.push_back(static_cast<std::uint8_t>(length));
  } else if (length < 0xFFFE) {
    out.push_back(0xFF);
    PutU16(out, length);
  } else {
    out.push_back(0xFF);
    PutU16(out, 0xFFFF);
    PutU32(out, length);
  }
  for (char16_t unit : units) PutU16(out, unit);
}

// Moves pos past the block only if the tag, length and text are all good; on failure the caller's
// position is unchanged.
std::optional<std::string> ReadWideStringBlock(const std::uint8_t* data, std::size_t size,
                                               std::size_t& pos) {
  if (data == nullptr || pos > size) return std::nullopt;
  std::size_t at = pos;
  std::uint32_t value = 0;
  // The wide-text tag.
  if (!GetU8(data, size, at, value) || value != 0xFF) return std::nullopt;
  if (!GetU16(data, size, at, value) || value != 0xFFFE) return std::nullopt;
  // The length.
  std::uint32_t length = 0;
  if (!GetU8(data, size, at, value)) return std::nullopt;
  if (value < 0xFF) {
    length = value;
  } else {
    if (!GetU16(data, size, at, value)) return std::nullopt;
    if (value < 0xFFFE) {
      length = value;
    } else if (value == 0xFFFF) {
      if (!GetU32(data, size, at, length)) return std::nullopt;
    } else {
      return std::nullopt;  // a second wide-text tag where the length belongs
    }
  }
  // Dividing the bytes left avoids the overflow that doubling length could cause. The check also
  // comes before reserve, so a false length can't ask for a huge buffer, and it ensures that
  // GetU16 in the loop below succeeds.
  if ((size - at) / 2 < length) return std::nullopt;
  std::u16string units;
  units.reserve(length);
  for (std::uint32_t k = 0; k < length; ++k) {
    GetU16(data, size, at, value);
    units.push_back(static_cast<char16_t>(value));
  }
  std::optional<std::string> text = Utf16ToUtf8(units);
  if (text) pos = at;
  return text;
}

PayloadBytes EncodeStreamPayload(const std::string& name, std::int32_t index) {
  PayloadBytes out;
  AppendWideStringBlock(out, name);
  // A negative index survives the trip: -1 is written as FF FF FF FF and cast back to -1 by
  // DecodeStreamPayload.
  PutU32(out, static_cast<std::uint32_t>(index));
  return out;
}

std::optional<StreamPayload> DecodeStreamPayload(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  std::optional<std::string> name = ReadWideStringBlock(data, size, pos);
  if (!name) return std::nullopt;
  std::uint32_t index = 0;
  // Bytes after the index are ignored.
  if (!GetU32(data, size, pos, index)) return std::nullopt;
  return StreamPayload{std::move(*name), static_cast<std::int32_t>(index)};
}

std::optional<StreamPayload> DecodeStreamPayload(const PayloadBytes& bytes) {
  return DecodeStreamPayload(bytes.data(), bytes.size());
}

PayloadBytes EncodeMovablePayload(const std::string& name) {
  PayloadBytes out;
  AppendWideStringBlock(out, name);
  return out;
}

std::optional<std::string> DecodeMovablePayload(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  // A stream payload begins with the same kind of block and would decode here too, so it is the
  // clipboard format, not the bytes, that tells the two apart.
  return ReadWideStringBlock(data, size, pos);
}

std::optional<std::string> DecodeMovablePayload(const PayloadBytes& bytes) {
  return DecodeMovablePayload(bytes.data(), bytes.size());
}

}  // namespace scenorama::routing
