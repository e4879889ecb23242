// Fixed-width names for the Windows integer widths the system's formats and interfaces assume.
// A Windows `long` is 32 bits even on 64-bit Windows, while `long` is 64 bits on Linux, so the
// project never uses `long` for a stored or exchanged value: use these (or <cstdint>) instead.
#pragma once

#include <cstdint>

namespace kt {

using Long = std::int32_t;    // Windows LONG / long
using ULong = std::uint32_t;  // Windows ULONG / unsigned long
using Dword = std::uint32_t;  // DWORD
using Word = std::uint16_t;   // WORD
using Byte = std::uint8_t;    // BYTE
using WinBool = std::int32_t; // Windows BOOL (0 or 1, 32-bit)

}  // namespace kt
