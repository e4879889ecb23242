// Importing a legacy ini scene file into a scene that has just been built: every section is
// applied to the matching object, which writes what it read into its data-model object.
#include <filesystem>

#include "kt/base/interrupt.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_ports.h"

namespace {

constexpr const char* kLogCategory = "scene";
constexpr const char* kSceneSettings = "Scene Settings";

// Reads "Name" of the numbered sections n = 1, 2, ... and hands each name on; stops at the
// first section without one.
template <typename Visit>
void ForEachNamedSection(VhCIniAccessObject& ini, const std::string& format, Visit visit) {
  for (int n = 1;; ++n) {
    // Ctrl+C or SIGTERM: what is read stays, the other sections are not read.
    if (kt::InterruptRequested()) {
      scenorama::scene::FileReadReport::Stopped(0);
      return;
    }
    const std::string section = kt::Format(format.c_str(), n);
    std::string name;
    if (ini.ReadValue(section, "Name", name) != S_OK) return;
    visit(section, name);
  }
}

}  // namespace

int VhCScene3D::ImportLegacyScene(const std::string& path, bool track_flag) {
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(std::filesystem::path(path), error)) return 0;
  // Values that are not taken and observers that are renamed are told once, at the end.
  scenorama::scene::FileReadReport report(path);
  VhCIniAccessObject ini;
  HRESULT result = ini.Open(path, VhCIniAccessObject::kModeRead);
  bool open = result == S_OK;
  VhC3DObservers* observers = GetObserverCollection();
  VhCSceneKinds& kinds = GetSceneKinds();
  try {
    if (open) {
      std::string version;
      result = ini.ReadValue(kSceneSettings, "VERSION", version);
      if (result == S_OK) {
        if (observers != nullptr) observers->ReadLegacyFreeObservers(&ini);
      } else {
        kt::Log(kt::LogLevel::kWarning, kLogCategory,
                "the legacy scene " + path + " has no \"VERSION\"; nothing is imported");
        if (SUCCEEDED(result)) result = S_FALSE;
        ini.Close();
        open = false;
      }
    }
    if (open) {
      if (VhCMovableBodies* bodies = GetMainMovableBodies()) {
        ForEachNamedSection(ini, bodies->GetLegacySectionFormat(),
                            [&](const std::string& section, const std::string& name) {
                              auto* body =
                                  dynamic_cast<VhC3DMovableBody*>(bodies->FindObjectByName(name));
                              if (body == nullptr) return;
                              body->SetObjectFlag(1);
                              body->ReadLegacySection(&ini, section);
                            });
      }
      if (VhC3DBodies* statics = GetStaticBodies()) {
        ForEachNamedSection(
            ini, "STATICBODY_%d", [&](const std::string& section, const std::string& name) {
              auto* body = dynamic_cast<VhC3DBody*>(statics->FindObjectByName(name));
              if (body == nullptr) return;
              body->SetObjectFlag(1);
              body->ReadLegacySection(&ini, section);
            });
      }
      if (observers != nullptr) {
        observers->DeleteUserObservers();
        ForEachNamedSection(ini, observers->GetLegacySectionFormat(),
                            [&](const std::string& section, const std::string&) {
                              VhC3DObserver* observer = observers->CreateObserver("", true, true);
                              observer->SetObjectFlag(1);
                              observer->ReadLegacySection(&ini, section);
                              // "&Delete" and the views find observers by name: a name that
                              // another observer has ("Free1", "Cam" after "cam") is changed.
                              observers->MakeImportedNameUnique(observer);
                            });
      }
      if (m_document != nullptr) kinds.ImportLegacyViews(*this, ini);
      if (m_atmospherics != nullptr) kinds.ImportLegacyAtmospherics(*this, ini);
      kinds.ImportLegacyInstruments(*this, ini);
      kinds.ImportLegacySplitter(*this, ini);
      std::string mode_name;
      if (ini.ReadValue(kSceneSettings, "LastGlobalRenderMode", mode_name) == S_OK) {
        const std::int32_t mode = RenderModeFromName(mode_name);
        ApplyGlobalRenderMode(mode, mode == VhERenderMode_Mixed);
      }
      if (scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager()) {
        manager->LoadLegacyTracks(&ini, track_flag);
        kinds.AssignLegacyViewTracks(*this);
      }
      result = ini.Close();
    }
  } catch (const kt::com::ComError& failure) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "the legacy scene " + path + " was not read to its end: " + failure.what());
    result = FAILED(failure.hr()) ? failure.hr() : E_FAIL;
  }
  scenorama::scene::SetDocumentModified(m_document, false);
  return result == S_OK ? 0 : static_cast<int>(result == S_FALSE ? 1 : result);
}
