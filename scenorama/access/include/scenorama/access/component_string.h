// The component's texts by their named ids (scenorama/ids.h, namespace scenorama::ids::str).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scenorama::access {

// The text of string `id`: from the installed resource source (kt::ui::LoadString) or the
// application's resource chain (the resource library of the user's language) when one has it,
// else from the component's built-in string table (compiled from the same resource files). An id
// that neither has gives an empty text and a warning in the log; the resource inventory test fails
// on every named id the resource library lacks, so code never carries a copy of a text.
std::string ComponentString(std::uint32_t id);

// The same for an id that may have no text (a control's tool tip by its control id): nullopt,
// without a warning, when no source has it.
std::optional<std::string> FindComponentString(std::uint32_t id);

}  // namespace scenorama::access
