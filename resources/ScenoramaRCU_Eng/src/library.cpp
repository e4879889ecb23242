// The exports of the resource library: its tables, a resource module for the caller's chain and
// the library's own location.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "kt/base/text.h"
#include "kt/res/chain.h"
#include "scenorama_rcu.h"

// Generated from the resource files at build time.
const KtResourceTable* ScenoramaRcuTable();

namespace {

constexpr const char* kModuleName = "ScenoramaRCU_Eng";

// The absolute path of this shared library; empty when the loader cannot tell.
std::string OwnPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&OwnPath), &info) == 0 || info.dli_fname == nullptr ||
      *info.dli_fname == '\0') {
    return {};
  }
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(info.dli_fname, error);
  if (error) path = std::filesystem::absolute(info.dli_fname, error);
  if (error) return {};
  return path.string();
}

// Copies `text` (count units) into a new malloc'ed, NUL-terminated buffer stored in *out.
template <typename Char>
int Deliver(const Char* text, std::size_t count, Char** out) {
  *out = nullptr;
  if (count == 0 || count >= static_cast<std::size_t>(INT_MAX)) return 0;
  auto* buffer = static_cast<Char*>(std::malloc((count + 1) * sizeof(Char)));
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, text, count * sizeof(Char));
  buffer[count] = Char{};
  *out = buffer;
  return static_cast<int>(count);
}

}  // namespace

extern "C" {

const KtResourceTable* KtGetResourceTable() { return ScenoramaRcuTable(); }

kt::res::ResourceModule* VHInitComponentResources() {
  try {
    kt::res::ResourceChain& chain = kt::res::ApplicationResources();
    if (const kt::res::ResourceModule* joined = chain.FindModuleByName(kModuleName)) {
      return const_cast<kt::res::ResourceModule*>(joined);
    }
    std::optional<kt::res::ResourceSet> set = kt::res::ResourceSet::FromTable(ScenoramaRcuTable());
    if (!set) return nullptr;
    return chain.Add(std::make_unique<kt::res::ResourceModule>(kModuleName, std::move(*set)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int VHGetComponentResourceLocationA(char** out) {
  if (out == nullptr) return 0;
  try {
    const std::string path = OwnPath();
    return Deliver(path.data(), path.size(), out);
  } catch (...) {
    *out = nullptr;
    return 0;
  }
}

int VHGetComponentResourceLocationW(wchar_t** out) {
  if (out == nullptr) return 0;
  try {
    const std::wstring path = kt::Utf8ToWide(OwnPath());
    return Deliver(path.data(), path.size(), out);
  } catch (...) {
    *out = nullptr;
    return 0;
  }
}

}  // extern "C"
