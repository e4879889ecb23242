/*
 * Keeps the values of user data objects from one run to the next. The service creates an object on
 * demand and lets it load through a Reader; on saving, each object writes through a Writer into
 * UserDataStore, which merges the result into an XML file. The store has to be loaded before the
 * first object is requested, because an object is given its values only once, at creation.
 * MarkFound belongs between the two, as SaveChanges compares against its snapshot.
 */
#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "internal.h"
#include "kt/base/files.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/call_log.h"
#include "kt/host/host.h"

namespace kt::host {
namespace {

class Writer final : public kt::com::Object<Writer, IUserDataWriter> {
 public:
  HRESULT OpenSection(const BSTR& name) override {
    if (name.empty()) return E_INVALIDARG;
    // Points into the store itself, so written values land there at once and CloseSection has
    // nothing to flush. The pointer is good only until the store is reset.
    section_ = &UserDataStore::Instance().SectionFor(name);
    return S_OK;
  }
  HRESULT WriteValue(const BSTR& name, const VARIANT& value) override {
    if (section_ == nullptr) return E_UNEXPECTED;
    if (name.empty()) return E_INVALIDARG;
    (*section_)[name] = value;
    return S_OK;
  }
  HRESULT CloseSection() override {
    section_ = nullptr;
    return S_OK;
  }

 private:
  UserDataStore::Section* section_ = nullptr;
};

class Reader final : public kt::com::Object<Reader, IUserDataReader> {
 public:
  HRESULT OpenSection(const BSTR& name) override {
    // Only looks the section up and does not create it. A missing one gives S_FALSE here and for
    // each read, so an object without saved values can keep its defaults.
    section_ = UserDataStore::Instance().FindSection(name);
    open_ = true;
    return section_ != nullptr ? S_OK : S_FALSE;
  }
  HRESULT ReadValue(const BSTR& name, VARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    // Cleared before the other checks, so the caller never finds an old value after a failed read.
    value->Clear();
    if (!open_) return E_UNEXPECTED;
    if (section_ == nullptr) return S_FALSE;
    auto it = section_->find(name);
    if (it == section_->end()) return S_FALSE;
    *value = it->second;
    return S_OK;
  }
  HRESULT CloseSection() override {
    section_ = nullptr;
    open_ = false;
    return S_OK;
  }

 private:
  const UserDataStore::Section* section_ = nullptr;
  // Tells a section that was not opened (E_UNEXPECTED) from one that was opened but does not exist
  // (S_FALSE); section_ is null in both cases.
  bool open_ = false;
};

class UserDataService final : public kt::com::Object<UserDataService, IUserDataService> {
 public:
  HRESULT GetUserDataObject(const BSTR& key, VARIANT_BOOL create, IUnknown** object) override {
    RecordHostCall([&] {
      return "UserData.GetUserDataObject " + std::string(key) +
             (create != VARIANT_FALSE ? " create" : "");
    });
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Trimmed and lowered, so that different spellings of one key lead to the same object.
    const std::string k = kt::ToLower(kt::Trim(key));
    if (k.empty()) return E_INVALIDARG;
    if (auto it = objects_.find(k); it != objects_.end()) return it->second.CopyTo(object);
    if (create == VARIANT_FALSE) return S_FALSE;

    CLSID clsid;
    // An object can be created only if CLSIDFromString accepts its key. One under another name has
    // to be put in with SetUserDataObject first.
    HRESULT hr = CLSIDFromString(key, &clsid);
    if (FAILED(hr)) return hr;
    kt::com::ComPtr<IUnknown> created;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, created.PutVoid());
    if (FAILED(hr)) {
      kt::Log(kt::LogLevel::kWarning, internal::kLogCategory,
              "user data object " + key + " cannot be created");
      return hr;
    }
    // Objects without this interface are kept and handed out as well, but take no part in loading
    // and saving.
    if (auto persistent = created.As<IVHUserDataInternal>()) {
      kt::com::ComPtr<Reader> reader = Reader::Create();
      if (reader) persistent->Load(reader.Get());
    }
    // Stored only after creation has worked, so a key that failed is tried again on the next
    // request.
    objects_[k] = created;
    return created.CopyTo(object);
  }
  HRESULT SetUserDataObject(const BSTR& key, IUnknown* object) override {
    const std::string k = kt::ToLower(kt::Trim(key));
    if (k.empty()) return E_INVALIDARG;
    if (object == nullptr) return E_POINTER;
    // Replaces the object held under the key. Load is not called on the new one, though SaveAll
    // will ask it to save.
    objects_[k] = object;
    return S_OK;
  }
  HRESULT RemoveUserDataObject(const BSTR& key) override {
    return objects_.erase(kt::ToLower(kt::Trim(key))) > 0 ? S_OK : S_FALSE;
  }
  // Goes on after an object fails, so the others are still saved, and returns the first failure.
  // Only a missing writer ends the loop early.
  HRESULT SaveAll() override {
    HRESULT result = S_OK;
    for (auto& [key, object] : objects_) {
      auto persistent = object.As<IVHUserDataInternal>();
      if (!persistent) continue;
      // Each object gets its own writer, so a section left open by one cannot receive the values
      // of the next.
      kt::com::ComPtr<Writer> writer = Writer::Create();
      if (!writer) return E_OUTOFMEMORY;
      const HRESULT hr = persistent->Save(writer.Get());
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
  }

  void Clear() {
    std::map<std::string, kt::com::ComPtr<IUnknown>> old;
    old.swap(objects_);
  }
  // The copies hold references of their own, so the caller can go through them while the service
  // changes its map.
  std::vector<kt::com::ComPtr<IUnknown>> Objects() const {
    std::vector<kt::com::ComPtr<IUnknown>> objects;
    for (const auto& [key, object] : objects_) objects.push_back(object);
    return objects;
  }

 private:
  std::map<std::string, kt::com::ComPtr<IUnknown>> objects_;
};

UserDataService& TheUserDataService() {
  static UserDataService* service = UserDataService::Create().Detach();
  return *service;
}

}  // namespace

std::vector<kt::com::ComPtr<IUnknown>> UserDataObjects() { return TheUserDataService().Objects(); }

UserDataStore& UserDataStore::Instance() {
  static UserDataStore* store = new UserDataStore;
  return *store;
}

const UserDataStore::Section* UserDataStore::FindSection(const std::string& name) const {
  auto it = sections_.find(name);
  return it == sections_.end() ? nullptr : &it->second;
}

// Creates the section if it does not exist, unlike FindSection.
UserDataStore::Section& UserDataStore::SectionFor(const std::string& name) {
  return sections_[name];
}

void UserDataStore::Reset() {
  sections_.clear();
  found_.reset();
}

namespace {

constexpr const char* kUserDataRoot = "kinetra-user-data";

// The value types a user data file keeps (scalars: numbers, texts, booleans).
constexpr VARTYPE kStoredTypes[] = {VT_I1,  VT_UI1, VT_I2,  VT_UI2, VT_I4,  VT_UI4,   VT_INT,
                                    VT_UINT, VT_I8, VT_UI8, VT_R4,  VT_R8,  VT_BOOL, VT_BSTR};

// Finds the type for a name from the file by comparing with VarTypeName, which Save also uses for
// writing. Nullopt means a type that is not kept.
std::optional<VARTYPE> StoredType(const std::string& name) {
  for (const VARTYPE type : kStoredTypes) {
    if (kt::com::VarTypeName(type) == name) return type;
  }
  return std::nullopt;
}

}  // namespace

// Adds to what the store already holds: a value in the file replaces the one of the same name, and
// the rest stays.
bool UserDataStore::Load(const std::filesystem::path& file, std::string* error) {
  std::error_code missing;
  // A missing file is the normal first run and counts as loaded. If the check itself fails,
  // reading goes on and the parser reports the problem.
  if (!std::filesystem::exists(file, missing) && !missing) return true;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(file.c_str());
  if (!parsed) {
    if (error != nullptr) *error = file.string() + ": " + parsed.description();
    return false;
  }
  const pugi::xml_node root = document.child(kUserDataRoot);
  if (!root) {
    if (error != nullptr) *error = file.string() + ": not a user data file";
    return false;
  }
  for (const pugi::xml_node section : root.children("section")) {
    const std::string name = section.attribute("name").as_string();
    if (name.empty()) continue;
    Section& values = sections_[name];
    for (const pugi::xml_node value : section.children("value")) {
      const std::string key = value.attribute("name").as_string();
      const std::optional<VARTYPE> type = StoredType(value.attribute("type").as_string());
      kt::com::Variant converted;
      // A value that is not of its type is left out (the object keeps its default).
      if (key.empty() || !type ||
          FAILED(kt::com::Variant(std::string(value.text().as_string()))
                     .ChangeType(*type, &converted))) {
        kt::Log(kt::LogLevel::kWarning, internal::kLogCategory,
                "user data " + name + "." + key + " in " + file.string() + " is left out");
        continue;
      }
      values[key] = converted;
    }
  }
  return true;
}

// Each value is written as text beside its type name. A VT_I4 of 42 becomes the text 42, which
// Load converts back to VT_I4.
bool UserDataStore::Save(const std::filesystem::path& file, std::string* error) const {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child(kUserDataRoot);
  root.append_attribute("version") = 1;
  for (const auto& [name, values] : sections_) {
    pugi::xml_node section = root.append_child("section");
    section.append_attribute("name") = name.c_str();
    for (const auto& [key, value] : values) {
      // Values of other types, such as objects, have no entry in the file and are skipped without
      // a message.
      if (!StoredType(kt::com::VarTypeName(value.vt()))) continue;
      pugi::xml_node node = section.append_child("value");
      node.append_attribute("name") = key.c_str();
      node.append_attribute("type") = kt::com::VarTypeName(value.vt()).c_str();
      node.text() = value.ToString().c_str();
    }
  }
  std::ostringstream text;
  document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  // A folder that cannot be created is not reported here; the result comes from the write that
  // follows.
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  return kt::WriteFileReplacing(file, text.str(), error);
}

// Copies the sections as they are now. Called after objects have written, it would make their
// changes look like old values, and SaveChanges would leave them out.
void UserDataStore::MarkFound() { found_ = sections_; }

// Merges three states: the snapshot, this run's values and the file as it is now. If the snapshot
// has 1 and the file now has 5, a value still at 1 leaves the 5 alone, while one changed to 2 is
// written. Entries found only in the file are kept. Without a snapshot, all values of this run are
// written.
bool UserDataStore::SaveChanges(const std::filesystem::path& file, std::string* error) const {
  UserDataStore now;
  // A file that exists but cannot be read ends the save, so it is not overwritten.
  if (!now.Load(file, error)) return false;
  for (const auto& [name, values] : sections_) {
    const Section* found = nullptr;
    if (found_) {
      const auto section = found_->find(name);
      if (section != found_->end()) found = &section->second;
    }
    Section& target = now.sections_[name];
    for (const auto& [key, value] : values) {
      const auto was = found != nullptr ? found->find(key) : Section::const_iterator();
      // Tests found first, because without a section the iterator is only a placeholder that must
      // not be compared.
      const bool known = found != nullptr && was != found->end();
      // Unchanged since the start: the file's value stays (another instance may have set it).
      if (known && was->second == value) continue;
      // New in this run (a default the object wrote) where the file has one now: the file's.
      if (found_ && !known && target.count(key) != 0) continue;
      // Reached when the value changed during this run, when the file has no such value, or when
      // no snapshot was taken.
      target[key] = value;
    }
  }
  return now.Save(file, error);
}

// The folder setting comes first, then XDG_CONFIG_HOME, then HOME. With only HOME=/home/u set, the
// result is /home/u/.config/kinetra/user-data.xml. The path is empty when none of them helps, so
// callers have to check for that.
std::filesystem::path UserDataFilePath() {
  if (Settings::Instance().Has("Host.UserSettingsFolder")) {
    const std::string folder = Settings::Instance().GetString("Host.UserSettingsFolder");
    if (!folder.empty()) return std::filesystem::path(folder) / "user-data.xml";
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative path would depend on the current directory, so it is passed over.
  if (config != nullptr && std::filesystem::path(config).is_absolute()) {
    return std::filesystem::path(config) / "kinetra" / "user-data.xml";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".config" / "kinetra" / "user-data.xml";
  }
  return {};
}

// Looks only at HOME; neither the folder setting nor XDG_CONFIG_HOME changes this path.
std::filesystem::path EarlierUserDataFilePath() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::filesystem::path(home) / ".kinetra" / "user-data.xml";
}

bool SaveUserData(const std::filesystem::path& file, std::string* error) {
  // A failing object is only logged: what the objects did write is still saved, and the result
  // speaks for the file alone.
  if (FAILED(TheUserDataService().SaveAll())) {
    kt::Log(kt::LogLevel::kWarning, internal::kLogCategory,
            "a user data object could not write all of its values");
  }
  return UserDataStore::Instance().SaveChanges(file, error);
}

namespace internal {

kt::com::ComPtr<IUnknown> GetUserDataService() {
  return kt::com::ComPtr<IUnknown>(TheUserDataService().GetUnknown());
}

// The objects go first, so anything one of them writes to the store while being released is
// cleared as well.
void ResetUserData() {
  TheUserDataService().Clear();
  UserDataStore::Instance().Reset();
}

}  // namespace internal
}  // namespace kt::host
