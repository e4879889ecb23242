// The host's object-library path service (kt/host/object_library.h).
#include <filesystem>

#include "internal.h"
#include "kt/base/dynlib.h"
#include "kt/base/paths.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/host/object_library.h"

namespace kt::host {
namespace {

void AnchorOfObjectLibraryPaths() {}

// A folder text in the stored form, without a trailing separator.
std::string Stored(const std::string& folder) {
  std::string text = kt::ToStoredPath(kt::FromStoredPath(folder));
  while (text.size() > 1 && text.back() == '\\') text.pop_back();
  return text;
}

std::string Root() {
  return Settings::Instance().GetString("Host.ObjectLibraryRoot", DefaultObjectLibraryRoot());
}

class ObjectLibraryPaths final : public kt::com::Object<ObjectLibraryPaths, IObjectLibraryPaths> {
 public:
  HRESULT get_MakerObjectsFolder(BSTR* folder) override {
    const std::string fallback = Stored(Root()) + "\\Varnholt Objects\\advanced";
    return Out(folder, Stored(Settings::Instance().GetString("Host.MakerObjectsFolder", fallback)));
  }
  HRESULT get_MakerObjectsSubFolder(BSTR* text) override {
    return Out(text, Settings::Instance().GetString("Host.MakerObjectsSubFolder", "\\advanced"));
  }
  HRESULT get_CustomerObjectsFolder(BSTR* folder) override {
    const std::string fallback = Stored(Root()) + "\\Customer_Objects";
    return Out(folder,
               Stored(Settings::Instance().GetString("Host.CustomerObjectsFolder", fallback)));
  }

 private:
  static HRESULT Out(BSTR* out, std::string value) {
    if (out == nullptr) return E_POINTER;
    *out = std::move(value);
    return S_OK;
  }
};

}  // namespace

std::string DefaultObjectLibraryRoot() {
  // The module's folder does not change while it is loaded: it is looked up once (a scene of
  // many bodies asks for the library folders once per body).
  static const std::string root = [] {
    std::filesystem::path component =
        kt::ModuleFolderOf(reinterpret_cast<const void*>(&AnchorOfObjectLibraryPaths))
            .lexically_normal();
    if (!component.has_filename()) component = component.parent_path();
    return (component.parent_path() / "ObjectLibrary").string();
  }();
  return root;
}

namespace internal {
void RegisterObjectLibraryPathsClass() {
  kt::com::ClassRegistry::Instance().RegisterClass<ObjectLibraryPaths>(CLSID_ObjectLibraryPaths);
}
}  // namespace internal

}  // namespace kt::host
