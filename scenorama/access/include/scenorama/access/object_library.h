// Object-library paths and small file helpers.
//
// Scene objects refer to model files, most of them inside one of the two object libraries that
// the host reports (kt/host/object_library.h): the maker's and the customer's. Stored model paths
// carry a placeholder in place of the library folder so that a scene stays valid when the
// libraries move:
//
//   "%Varnholt_Objects%"  the maker's object library folder
//   "%Customer_Objects%"  the customer's object library folder
//
// Beside the file of every library object lies a folder "$<base name>" that holds the converted
// model "<base name>.dae": <library>\Vehicles\car.wrl has its model in
// <library>\Vehicles\$car\car.dae. ResolveObjectLibraryPath maps a stored path to that model.
//
// All paths here are texts in the stored (Windows) form: backslashes, any letter case. Stored
// texts keep their backslashes; only kt/base/paths.h turns them into file-system paths. A path
// inside neither library is stored and resolved unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kt/com/ptr.h"

// The library folders as the host's path service reports them.
struct VhTObjectLibraryFolders {
  std::string maker;            // the maker's library folder ("...\Varnholt Objects\advanced")
  std::string makerSubFolder;   // the sub-folder text of the maker folder ("\advanced")
  std::string customer;         // the customer's library folder
};

namespace scenorama::access {

// Where the helpers find the object-library service (the application's object library service,
// an IObjectLibraryPaths). The application installs its accessor at construction; tests install
// their own. An empty source, or a source that gives null, means "no service". Returns the
// source installed before.
using ObjectLibraryServiceSource = std::function<kt::com::ComPtr<IUnknown>()>;
ObjectLibraryServiceSource SetObjectLibraryServiceSource(ObjectLibraryServiceSource source);
bool IsObjectLibraryServiceSourceInstalled();

// Installs a source for the life of a scope and restores the one before.
class ScopedObjectLibraryServiceSource {
 public:
  explicit ScopedObjectLibraryServiceSource(ObjectLibraryServiceSource source)
      : previous_(SetObjectLibraryServiceSource(std::move(source))) {}
  ~ScopedObjectLibraryServiceSource() { SetObjectLibraryServiceSource(std::move(previous_)); }
  ScopedObjectLibraryServiceSource(const ScopedObjectLibraryServiceSource&) = delete;
  ScopedObjectLibraryServiceSource& operator=(const ScopedObjectLibraryServiceSource&) = delete;

 private:
  ObjectLibraryServiceSource previous_;
};

// The folders from the service; nullopt without a service. A failing call into the service
// raises kt::com::ComError.
std::optional<VhTObjectLibraryFolders> GetObjectLibraryFolders();

}  // namespace scenorama::access

// The stored path with a leading library folder replaced by its placeholder (maker first, then
// customer). A path that already holds a placeholder (any letter case), a path inside neither
// library, or any path while there is no service is returned unchanged.
std::string EncodeObjectLibraryPath(const std::string& path);

// The path of the object's converted model: placeholders (exactly so written) expanded, slashes
// and repeated backslashes normalised, then <library>\<object folder>\$<base>\<base>.dae. Paths
// inside neither library (and every path while there is no service) come back with only the
// placeholders expanded and the separators normalised.
std::string ResolveObjectLibraryPath(const std::string& stored);

// True when the path holds "%Varnholt_Objects%" or "%Customer_Objects%" in any letter case.
bool ContainsLibraryPlaceholder(const std::string& path);

// The converted model of a library element ("cars\car1"): library 0 the maker's, 1 the
// customer's: <root>\cars\\$car1\car1.dae. Empty without the service; an unknown library gives
// an empty root.
std::string BuildLibraryDaePath(const std::string& name, std::int32_t library);

// Every '/' becomes '\' and every run of backslashes one backslash.
std::string NormalizeBackslashes(const std::string& path);

// Searches the lower-case path for the folder names of older maker libraries, in this order:
// "varnholt objects\advanced", "varnholt objects\old(prior kin 2.3)", "varnholt_objects". On the
// first hit stores its position and the path's text there (in the path's letter case) and
// returns true. Null out-arguments are allowed.
bool FindLegacyLibraryFolder(const std::string& path, std::size_t* position, std::string* match);

// While a file of that path exists, the path becomes folder + base + "_" + n + "." + extension
// (n = 1, 2, ...). True when the path was changed.
bool MakeUniqueFileName(std::string& path);

// Copies the file to a unique destination (MakeUniqueFileName) and reports it: information 488
// (dialog format 7; source, destination), and 490 (source name, new destination name) when the
// name was changed; error 489 (source, destination) on failure, which leaves no partial copy and
// puts its reason ("No space left on device") in `reason` when given. Defined by the component
// shell.
bool CopyFileWithMessages(const std::string& source, const std::string& destination,
                          std::string* reason = nullptr);

// The file's last write time in whole seconds since 1970-01-01 00:00:00 UTC; 0 for a missing or
// unreadable file (and for times before 1970).
std::uint32_t GetFileWriteTimeSince1970(const std::string& path);

// True when the text does not contain the part (case-sensitive).
bool DoesNotContain(const std::string& part, const std::string& text);

// Text is UTF-8 throughout, so the narrow-to-wide conversion keeps the text as it is.
class VhCUnicodeHelper {
 public:
  virtual ~VhCUnicodeHelper() = default;
  // The text itself; empty for a null text.
  static std::string ToWide(const char* text);
};
