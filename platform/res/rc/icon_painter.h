// Draws the small icons of a resource library from a short description, so that the artwork is
// kept as text ("draw 16 15 play #1e8c3c") and regenerated at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kt/res/resources.h"

namespace kt::res {

// words: width, height, glyph name, colour ("#rrggbb") and an optional second colour (default:
// a darker shade of the first). Returns the pixels or nullopt with a reason.
std::optional<Image> PaintIconImage(const std::vector<std::string>& words, std::string* error);
// The same, encoded as PNG (an ImageMaker for the resource language).
std::optional<std::vector<std::uint8_t>> PaintIcon(const std::vector<std::string>& words,
                                                   std::string* error);
// The glyph names PaintIcon knows.
std::vector<std::string> IconGlyphNames();

}  // namespace kt::res
