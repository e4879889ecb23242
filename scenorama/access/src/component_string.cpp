/*
 * Finds component strings by number, asking the user-interface resources first, then the
 * application's resources and last the table built into the component. FindComponentString reports
 * a missing string as nullopt, while ComponentString logs a warning and returns an empty text.
 */
#include "scenorama/access/component_string.h"

#include <optional>

#include "kt/base/log.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"

// Generated from the string table by KtResCompiler (resources/ScenoramaRCU_Eng).
const KtResourceTable* ScenoramaBuiltInStrings();

namespace scenorama::access {

namespace {

const kt::res::ResourceSet& BuiltInStrings() {
  // Built on first use and never deleted, so lookups during program exit still find it. An
  // unreadable table is logged once and replaced by an empty set, so the dereference below holds.
  static const kt::res::ResourceSet* set = [] {
    std::string error;
    std::optional<kt::res::ResourceSet> read =
        kt::res::ResourceSet::FromTable(ScenoramaBuiltInStrings(), &error);
    if (!read) kt::Log(kt::LogLevel::kError, "Resources", "built-in strings: " + error);
    return new kt::res::ResourceSet(read ? std::move(*read) : kt::res::ResourceSet());
  }();
  return *set;
}

}  // namespace

std::optional<std::string> FindComponentString(std::uint32_t id) {
  if (std::optional<std::string> text = kt::ui::LoadString(id)) return text;
  if (std::optional<std::string> text = kt::res::ApplicationResources().LoadString(id)) {
    return text;
  }
  if (const std::string* text = BuiltInStrings().String(id)) return *text;
  return std::nullopt;
}

std::string ComponentString(std::uint32_t id) {
  if (std::optional<std::string> text = FindComponentString(id)) return *std::move(text);
  kt::Log(kt::LogLevel::kWarning, "Resources", "string " + std::to_string(id) + " is missing");
  return {};
}

}  // namespace scenorama::access
