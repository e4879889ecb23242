// Building a scene from the host's attribute model: one program object for every stored object
// of a scene configuration file, adopting the stored data-model objects.
#include <filesystem>
#include <optional>
#include <set>

#include "kt/base/interrupt.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/kernel/kernel.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/collectors.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scene_values.h"

using kt::kernel::VhCKinetraProgressBarManager;
using ModelObjectPtr = kt::com::ComPtr<IModelObject>;

namespace {

constexpr const char* kLogCategory = "scene";
constexpr const char* kBuildingObject = "Building object ";

// A stored text attribute (E_POINTER raised when the object lacks it).
std::string ReadText(IModelObject* object, const std::string& name) {
  kt::com::Variant value = scenorama::access::GetAttributeValue(object, name);
  if (value.vt() == VT_BSTR) return value.AsBstr();
  kt::com::Variant text;
  kt::com::Check(VariantChangeType(&text, &value, 0, VT_BSTR), IModelAttribute::kIid);
  return text.AsBstr();
}

// A stored text attribute, empty when the object lacks it.
std::string ReadOptionalText(IModelObject* object, const std::string& name) {
  return scenorama::access::HasAttribute(object, name) ? ReadText(object, name) : std::string();
}

// A stored integer attribute (E_POINTER raised when the object lacks it).
std::int32_t ReadInt(IModelObject* object, const std::string& name) {
  kt::com::Variant value = scenorama::access::GetAttributeValue(object, name);
  kt::com::Variant number;
  kt::com::Check(VariantChangeType(&number, &value, 0, VT_I4), IModelAttribute::kIid);
  return number.AsI4();
}

// The integer of an attribute that may be missing.
std::optional<std::int32_t> ReadOptionalInt(IModelObject* object, const std::string& name) {
  if (!scenorama::access::HasAttribute(object, name)) return std::nullopt;
  return ReadInt(object, name);
}

// The stored global render mode when it is one (0-5); else it is told and `kept` stands.
std::int32_t StoredRenderMode(IModelObject* object, std::int32_t kept) {
  const kt::com::Variant value(scenorama::access::GetAttributeValue(object, "global_render_mode"));
  std::string name = ReadOptionalText(object, "name");
  if (name.empty()) name = "render_settings";
  return scenorama::scene::CheckedInt(value, VhERenderMode_Gouraud, VhERenderMode_Mixed, name,
                                      "global_render_mode")
      .value_or(kept);
}

void Describe(const std::string& name) {
  VhCKinetraProgressBarManager::SetProgressDescription(50, kBuildingObject + name);
}

void Step() { VhCKinetraProgressBarManager::StepProgressActivity(51); }

// Ctrl+C or SIGTERM while a build runs: it stops before the next object (what is built stays,
// the stored objects stay in the model); true then, and the objects of the list from `current`
// on are counted as not built.
bool StopRequested(const std::vector<ModelObjectPtr>& list, const ModelObjectPtr& current) {
  if (!kt::InterruptRequested()) return false;
  scenorama::scene::FileReadReport::Stopped(
      static_cast<std::size_t>(list.data() + list.size() - &current));
  return true;
}

// A model file the asset manager may open: a regular file (a FIFO or a device would block the
// reader or never end).
bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

// How many bodies lie on the way from the object up to its collection, the object included.
int NestingDepth(const VhCKinetraAbstractNavigatorObject* object) {
  int depth = 0;
  for (; object != nullptr && dynamic_cast<const VhC3DBodies*>(object) == nullptr;
       object = object->GetParent()) {
    ++depth;
  }
  return depth;
}

// The objects of a configuration file, not added to the model; false (logged) when the host
// model cannot read the file.
bool ReadStoredObjects(IAttributeModel* model, const std::string& path,
                       std::vector<ModelObjectPtr>& objects) {
  try {
    objects = scenorama::access::ReadObjects(model, path);
    return true;
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "the configuration " + path + " cannot be read: " + error.what());
    return false;
  }
}

// A stored object named for a message: its name, else its id, else its place in the file.
std::string DescribeStored(IModelObject* object) {
  if (object == nullptr) return "without a name";
  for (const char* attribute : {"name", "internal_id"}) {
    try {
      if (scenorama::access::HasAttribute(object, attribute)) {
        const std::string text = ReadText(object, attribute);
        if (!text.empty()) return "\"" + text + "\"";
      }
    } catch (const kt::com::ComError&) {
    }
  }
  return "without a name";
}

// Runs the build of one stored object. An object that lacks what its kind needs (a COM error
// from reading it: a missing "name", "file_path", "view_pos", ...) is left out and noted; the
// build goes on with the next object, and the stored object stays in the model as it was read.
template <typename Build>
void BuildOne(IModelObject* stored, std::vector<std::string>& left_out, Build&& build) {
  try {
    build();
  } catch (const kt::com::ComError& error) {
    left_out.push_back("the object " + DescribeStored(stored) + ": " + MessageReason(error));
    kt::Log(kt::LogLevel::kWarning, kLogCategory, left_out.back());
  }
}

// The object type of a stored object; nothing when it has none that reads as a number.
std::optional<std::int32_t> StoredType(IModelObject* object) {
  try {
    return ReadOptionalInt(object, "object_type");
  } catch (const kt::com::ComError&) {
    return std::nullopt;
  }
}

// True for the bodies of the scene itself: static bodies, and movable bodies that belong to no
// track (a clone carries the id of its track).
bool IsSceneBody(IModelObject* object) {
  const std::optional<std::int32_t> type = StoredType(object);
  if (type == static_cast<std::int32_t>(VhESceneObjectType::StaticBody)) return true;
  if (type != static_cast<std::int32_t>(VhESceneObjectType::MovableBody)) return false;
  try {
    return ReadOptionalInt(object, "track_id").value_or(-1) == -1;
  } catch (const kt::com::ComError&) {
    return true;
  }
}

// The registered id of a stored object ("internal_id"); empty when it has none.
std::string StoredId(IModelObject* object) {
  try {
    return ReadOptionalText(object, "internal_id");
  } catch (const kt::com::ComError&) {
    return {};
  }
}

// Takes an object out of the model, also one that is kept without an id of its own (a second
// object with the same id, read from a file).
void RemoveFromModel(IAttributeModel* model, IModelObject* object) {
  constexpr const char* kLeaving = "scene object (leaving the model)";
  scenorama::access::AddObject(model, kLeaving, object);
  scenorama::access::RemoveObject(model, kLeaving);
}

}  // namespace

struct VhCScene3D::StoredObjects {
  // The configuration the objects come from, for the messages.
  std::string path;
  // What was left out of the scene: one text per stored object that could not be built.
  mutable std::vector<std::string> left_out;
  ModelObjectPtr atmospherics;
  ModelObjectPtr layout;
  ModelObjectPtr render_settings;
  std::vector<ModelObjectPtr> movables;
  std::vector<ModelObjectPtr> clones;
  std::vector<ModelObjectPtr> observers;
  std::vector<ModelObjectPtr> track_observers;
  std::vector<ModelObjectPtr> views;
  std::vector<ModelObjectPtr> instruments;
  std::vector<ModelObjectPtr> statics;
  std::vector<ModelObjectPtr> tracks;
  std::vector<ModelObjectPtr> free_observers;
};

void VhCScene3D::SortStoredObjects(const std::vector<ModelObjectPtr>& objects,
                                   StoredObjects& sorted, bool full_build,
                                   const std::string& path) {
  sorted.path = path;
  for (const ModelObjectPtr& object : objects) {
    // Every object is found by its id and sorted by its type: one that lacks either is left out.
    const std::optional<std::int32_t> stored_type = StoredType(object.Get());
    const char* missing = !stored_type                     ? "object_type"
                          : StoredId(object.Get()).empty() ? "internal_id"
                                                           : nullptr;
    if (missing != nullptr) {
      sorted.left_out.push_back("the object " + DescribeStored(object.Get()) + " has no \"" +
                                missing + "\"");
      kt::Log(kt::LogLevel::kWarning, kLogCategory, sorted.left_out.back());
      continue;
    }
    const std::int32_t type = *stored_type;
    if (!IsKnownSceneObjectType(type)) {
      if (full_build) GetScenoramaMessageHandler()->DisplayWarning(509, path, "");
      continue;
    }
    BuildOne(object.Get(), sorted.left_out, [&] {
      switch (static_cast<VhESceneObjectType>(type)) {
        case VhESceneObjectType::Atmospherics:
          sorted.atmospherics = object;
          break;
        case VhESceneObjectType::WindowLayout:
          sorted.layout = object;
          break;
        case VhESceneObjectType::RenderSettings:
          sorted.render_settings = object;
          break;
        case VhESceneObjectType::MovableBody: {
          const auto track = ReadOptionalInt(object.Get(), "track_id");
          (track && *track != -1 ? sorted.clones : sorted.movables).push_back(object);
          break;
        }
        case VhESceneObjectType::Observer:
          (ReadOptionalInt(object.Get(), "cloned").value_or(0) == 1 ? sorted.track_observers
                                                                    : sorted.observers)
              .push_back(object);
          break;
        case VhESceneObjectType::View:
          sorted.views.push_back(object);
          break;
        case VhESceneObjectType::Instrument:
          sorted.instruments.push_back(object);
          break;
        case VhESceneObjectType::StaticBody:
          sorted.statics.push_back(object);
          break;
        case VhESceneObjectType::Track:
          sorted.tracks.push_back(object);
          break;
        case VhESceneObjectType::FreeObserver:
          sorted.free_observers.push_back(object);
          break;
      }
    });
  }
}

void VhCScene3D::ReportLeftOutObjects(const StoredObjects& sorted) {
  if (sorted.left_out.empty()) return;
  // One message for the build: how many objects were left out, and why the first was.
  std::string text = sorted.left_out.front();
  if (sorted.left_out.size() > 1) {
    text += " (and " + std::to_string(sorted.left_out.size() - 1) + " more)";
  }
  GetScenoramaMessageHandler()->DisplayWarning(kMessageSceneObjectsLeftOut, sorted.path, text);
  sorted.left_out.clear();
}

void VhCScene3D::ApplyStoredRenderSettings(IModelObject* stored) {
  const std::int32_t mode =
      stored != nullptr ? StoredRenderMode(stored, m_globalRenderMode) : VhERenderMode_Mixed;
  if (m_renderSettings) {
    scenorama::access::SetAttributeValue(m_renderSettings.Get(), "global_render_mode",
                                         kt::com::Variant::Int(mode));
    // The stored object's name (the scene's own object is "Render Settings" already).
    if (stored != nullptr) {
      if (const std::string name = ReadOptionalText(stored, "name"); !name.empty()) {
        scenorama::scene::values::Write(m_renderSettings.Get(), "name", kt::com::Variant(name),
                                        kAttrTypeString);
      }
    }
  }
  ApplyGlobalRenderMode(mode, mode == VhERenderMode_Mixed);
}

void VhCScene3D::BuildFreeObservers(const StoredObjects& sorted) {
  for (const ModelObjectPtr& stored : sorted.free_observers) {
    if (StopRequested(sorted.free_observers, stored)) break;
    BuildOne(stored.Get(), sorted.left_out, [&] {
      const std::string id = ReadText(stored.Get(), "internal_id");
      if (m_observers == nullptr) return;
      VhCKinetraAbstractNavigatorObject* target =
          m_observers->FindObjectById(id == "Free1" ? "Free1" : "Free2");
      if (target != nullptr) target->CopyModelAttributes(stored.Get());
    });
  }
}

void VhCScene3D::BuildMovableBodies(const StoredObjects& sorted, bool full_build) {
  auto model = scenorama::scene::RequireSceneAttributeModel();
  for (const ModelObjectPtr& stored : sorted.movables) {
    if (StopRequested(sorted.movables, stored)) break;
    BuildOne(stored.Get(), sorted.left_out, [&] {
      // A stored grouped body is not rebuilt by a full build; its object stays as it is.
      if (full_build && ReadOptionalInt(stored.Get(), "is_grouped").value_or(0) != 0) return;
      const std::string id = ReadText(stored.Get(), "internal_id");
      const std::string name = ReadText(stored.Get(), "name");
      const std::string path =
          scenorama::scene::ResolveStoredModelPath(ReadText(stored.Get(), "file_path"));
      if (!full_build) scenorama::access::AddObject(model.Get(), id, stored.Get());
      if (!FileExists(path)) scenorama::scene::FileReadReport::ModelFileMissing(name, path);
      Describe(name);
      GetSceneKinds().BuildMovableBody(*this, GetMovableBodiesGroup(0), name, path, stored.Get());
      Step();
    });
  }
}

void VhCScene3D::BuildStaticBodies(const StoredObjects& sorted, bool full_build) {
  auto model = scenorama::scene::RequireSceneAttributeModel();
  for (const ModelObjectPtr& stored : sorted.statics) {
    if (StopRequested(sorted.statics, stored)) break;
    BuildOne(stored.Get(), sorted.left_out, [&] {
      const std::string name = ReadText(stored.Get(), "name");
      const std::string path =
          scenorama::scene::ResolveStoredModelPath(ReadText(stored.Get(), "file_path"));
      const std::string id = ReadText(stored.Get(), "internal_id");
      if (!full_build) scenorama::access::AddObject(model.Get(), id, stored.Get());
      if (!FileExists(path)) scenorama::scene::FileReadReport::ModelFileMissing(name, path);
      VhCKinetraAbstractNavigatorObject* parent = m_staticBodies;
      const std::string parent_id = ReadOptionalText(stored.Get(), "parent_object_id");
      if (m_staticBodies != nullptr && !parent_id.empty()) {
        // A static body, else a movable body of the scene's own (an ISA scene hangs static parts
        // below movable objects).
        VhCKinetraAbstractNavigatorObject* found = m_staticBodies->FindObjectById(parent_id);
        if (found == nullptr) {
          if (VhC3DBodies* movables = GetMovableBodiesGroup(0)) {
            found = movables->FindObjectById(parent_id);
          }
        }
        if (found != nullptr && NestingDepth(found) >= scenorama::scene::kMaxBodyNestingDepth) {
          // Deeper than the scene takes: the body goes directly into the collection (its stored
          // parent stays in its object).
          scenorama::scene::FileReadReport::TooDeep(name, false);
          found = nullptr;
        }
        if (found != nullptr) parent = found;
      }
      Describe(name);
      if (VhC3DBody* body =
              GetSceneKinds().BuildStaticBody(*this, parent, name, path, stored.Get())) {
        body->RebuildCenterMatrix();
      }
      Step();
    });
  }
}

void VhCScene3D::BuildObservers(const StoredObjects& sorted, bool register_first) {
  auto model = scenorama::scene::RequireSceneAttributeModel();
  for (const ModelObjectPtr& stored : sorted.observers) {
    if (StopRequested(sorted.observers, stored)) break;
    BuildOne(stored.Get(), sorted.left_out, [&] {
      const std::string name = ReadText(stored.Get(), "name");
      const std::string id = ReadText(stored.Get(), "internal_id");
      if (register_first) scenorama::access::AddObject(model.Get(), id, stored.Get());
      Describe(name);
      if (id != "Free1" && id != "Free2") GetSceneKinds().BuildObserver(*this, name, stored.Get());
      Step();
    });
  }
}

void VhCScene3D::BuildViews(const StoredObjects& sorted, bool rebind) {
  for (const ModelObjectPtr& stored : sorted.views) {
    if (StopRequested(sorted.views, stored)) break;
    BuildOne(stored.Get(), sorted.left_out, [&] {
      const std::string name = ReadText(stored.Get(), "name");
      Describe(name);
      const std::int32_t pane = ReadInt(stored.Get(), "view_pos");
      if (pane < 1 || pane > 4) {
        // A view position outside the four panes names no view: the stored object stays as it
        // is.
        kt::Log(kt::LogLevel::kWarning, kLogCategory,
                "the view \"" + name + "\" names pane " + std::to_string(pane) +
                    ", which does not exist; it is skipped");
      } else {
        GetSceneKinds().ApplyStoredView(*this, pane, stored.Get(), rebind);
      }
      Step();
    });
  }
}

void VhCScene3D::BuildInstruments(const StoredObjects& sorted, bool rebind) {
  for (const ModelObjectPtr& stored : sorted.instruments) {
    if (StopRequested(sorted.instruments, stored)) break;
    BuildOne(stored.Get(), sorted.left_out, [&] {
      const std::string name = ReadText(stored.Get(), "name");
      // A stored instrument without a body or a signal says so in the words of the model.
      for (const auto& [attribute, none] :
           {std::pair{"attached_to", "static"}, std::pair{"signal_name", "Not connected"}}) {
        auto value = scenorama::access::GetAttribute(stored.Get(), attribute);
        if (value && scenorama::access::GetValueText(value.Get()).empty()) {
          scenorama::access::SetValue(value.Get(), kt::com::Variant(none));
        }
      }
      Describe(name);
      if (m_instruments == nullptr || !m_instruments->BuildStoredInstrument(stored.Get(), rebind)) {
        kt::Log(kt::LogLevel::kWarning, kLogCategory,
                "the instrument \"" + name + "\" is not shown; its stored object is kept");
      }
      Step();
    });
  }
}

void VhCScene3D::CollectTextures() {
  VhCKinetraProgressBarManager::SetProgressDescription(51, "");
  VhCOsgTextureCollector collector;
  if (m_sceneRoot.valid()) m_sceneRoot->accept(collector);
  m_fileList = collector.GetFileNames();
  VhCKinetraProgressBarManager::StepProgressActivity(40);
}

bool VhCScene3D::BuildFromModel(const std::string& path, bool skip) {
  if (skip) return false;
  // Values that are not taken, renamed observers and bodies nested too deep are told once.
  scenorama::scene::FileReadReport report(path);
  // Every model and shader file is read again for the new scene (once, then shared).
  VhCOsgAssetManager::DestroyInstance();
  auto model = scenorama::scene::RequireSceneAttributeModel();
  if (!scenorama::access::LoadFile(model.Get(), path)) return false;
  BuildFromLoadedModel(path);
  return true;
}

bool VhCScene3D::BuildReplacingBodies(const std::string& bodies_path,
                                      const std::string& others_path) {
  // The messages of opening the file: values not taken, renamed observers, objects left out.
  scenorama::scene::FileReadReport report(bodies_path);
  auto model = scenorama::scene::RequireSceneAttributeModel();
  std::vector<ModelObjectPtr> bodies;
  if (!ReadStoredObjects(model.Get(), bodies_path, bodies)) return false;
  VhCOsgAssetManager::DestroyInstance();
  // The model holds the other configuration, then the bodies of the first take the place of its
  // own: a body with the id of one there takes that one's place, every other body of the model
  // leaves it, the new ones join it. The model then holds exactly the configuration that is
  // built, as if it had been read from one file.
  if (!scenorama::access::LoadFile(model.Get(), others_path)) return false;
  // Objects without an id or a type cannot be built: those of the new file are kept as opening
  // it keeps them (in the model, saved as they were read, told with the objects left out), and
  // those of the old scene leave with it.
  const auto unbuildable = [](IModelObject* object) {
    return !StoredType(object) || StoredId(object).empty();
  };
  for (const ModelObjectPtr& object : scenorama::access::GetObjects(model.Get())) {
    if (unbuildable(object.Get())) RemoveFromModel(model.Get(), object.Get());
  }
  std::set<IModelObject*> kept;
  std::size_t unregistered = 0;
  for (const ModelObjectPtr& body : bodies) {
    if (unbuildable(body.Get())) {
      // Nothing looks it up: it is held under a key of its own, not under an id.
      scenorama::access::AddObject(
          model.Get(), "scene object without an id " + std::to_string(++unregistered), body.Get());
      continue;
    }
    if (!IsSceneBody(body.Get())) continue;
    scenorama::access::AddObject(model.Get(), StoredId(body.Get()), body.Get());
    kept.insert(body.Get());
  }
  for (const ModelObjectPtr& object : scenorama::access::GetObjects(model.Get())) {
    if (IsSceneBody(object.Get()) && !unbuildable(object.Get()) && kept.count(object.Get()) == 0) {
      RemoveFromModel(model.Get(), object.Get());
    }
  }
  BuildFromLoadedModel(bodies_path);
  return true;
}

void VhCScene3D::BuildFromLoadedModel(const std::string& path) {
  auto model = scenorama::scene::RequireSceneAttributeModel();
  const std::vector<ModelObjectPtr> objects = scenorama::access::GetObjects(model.Get());
  VhCKinetraProgressBarManager::SetProgresStepCount(51, static_cast<std::int32_t>(objects.size()));
  StoredObjects sorted;
  SortStoredObjects(objects, sorted, true, path);
  // The scene's own render settings object takes the stored values and the fixed id, so that
  // the model (and every file saved from it) keeps one render settings object.
  BuildOne(sorted.render_settings.Get(), sorted.left_out,
           [&] { ApplyStoredRenderSettings(sorted.render_settings.Get()); });
  if (m_renderSettings) {
    scenorama::access::AddObject(model.Get(), kRenderSettingsObjectId, m_renderSettings.Get());
    // Render settings stored beside the one the scene took (a file may hold several) would be
    // saved again and could win the next build: they leave the model.
    for (const ModelObjectPtr& object : objects) {
      if (object.Get() == m_renderSettings.Get() ||
          StoredType(object.Get()) !=
              static_cast<std::int32_t>(VhESceneObjectType::RenderSettings)) {
        continue;
      }
      RemoveFromModel(model.Get(), object.Get());
    }
  }
  BuildFreeObservers(sorted);
  BuildMovableBodies(sorted, true);
  BuildStaticBodies(sorted, true);
  BuildObservers(sorted, false);
  if (sorted.layout) {
    BuildOne(sorted.layout.Get(), sorted.left_out,
             [&] { GetSceneKinds().AttachWindowLayout(*this, sorted.layout.Get()); });
  }
  BuildViews(sorted, true);
  GetSceneKinds().ShowCurrentViewObserver(*this);
  BuildInstruments(sorted, false);
  if (sorted.atmospherics && m_atmospherics != nullptr) {
    BuildOne(sorted.atmospherics.Get(), sorted.left_out, [&] {
      m_atmospherics->CopyModelAttributes(sorted.atmospherics.Get());
      m_atmospherics->RebindModelObject(ReadText(sorted.atmospherics.Get(), "internal_id"));
    });
  }
  if (auto* tracks = scenorama::scene::GetSceneTrackManager()) {
    tracks->BuildStoredTracks(sorted.tracks, sorted.clones, sorted.track_observers);
    // With the tracks built, each view looks its stored track id up and shows its observer's
    // copy in that track.
    GetSceneKinds().AssignLegacyViewTracks(*this);
  }
  CollectTextures();
  if (m_atmospherics != nullptr)
    scenorama::access::SelectObjects(model.Get(), {m_atmospherics->GetId()});
  ReportLeftOutObjects(sorted);
}

bool VhCScene3D::BuildBodiesFromModel(const std::string& path) {
  auto model = scenorama::scene::RequireSceneAttributeModel();
  scenorama::scene::FileReadReport report(path);
  StoredObjects sorted;
  sorted.path = path;
  std::vector<ModelObjectPtr> read;
  if (!ReadStoredObjects(model.Get(), path, read)) return false;
  for (const ModelObjectPtr& object : read) {
    const std::optional<std::int32_t> type = StoredType(object.Get());
    if (type == static_cast<std::int32_t>(VhESceneObjectType::MovableBody)) {
      // A track's clone is built with its track, not as a body of the scene.
      if (IsSceneBody(object.Get())) sorted.movables.push_back(object);
    } else if (type == static_cast<std::int32_t>(VhESceneObjectType::StaticBody)) {
      sorted.statics.push_back(object);
    }
  }
  BuildMovableBodies(sorted, false);
  BuildStaticBodies(sorted, false);
  VhCKinetraProgressBarManager::SetProgressDescription(51, "");
  ReportLeftOutObjects(sorted);
  return true;
}

bool VhCScene3D::BuildObjectsFromModel(const std::string& path) {
  auto model = scenorama::scene::RequireSceneAttributeModel();
  scenorama::scene::FileReadReport report(path);
  StoredObjects sorted;
  std::vector<ModelObjectPtr> kept;
  std::vector<ModelObjectPtr> read;
  if (!ReadStoredObjects(model.Get(), path, read)) return false;
  for (const ModelObjectPtr& object : read) {
    const std::optional<std::int32_t> type = StoredType(object.Get());
    if (type != static_cast<std::int32_t>(VhESceneObjectType::MovableBody) &&
        type != static_cast<std::int32_t>(VhESceneObjectType::StaticBody)) {
      kept.push_back(object);
    }
  }
  SortStoredObjects(kept, sorted, false, path);
  BuildFreeObservers(sorted);
  BuildObservers(sorted, true);
  BuildViews(sorted, false);
  if (sorted.atmospherics && m_atmospherics != nullptr) {
    BuildOne(sorted.atmospherics.Get(), sorted.left_out,
             [&] { m_atmospherics->CopyModelAttributes(sorted.atmospherics.Get()); });
  }
  BuildInstruments(sorted, true);
  if (sorted.render_settings) {
    BuildOne(sorted.render_settings.Get(), sorted.left_out, [&] {
      const std::int32_t mode = StoredRenderMode(sorted.render_settings.Get(), m_globalRenderMode);
      ApplyGlobalRenderMode(mode, mode == VhERenderMode_Mixed);
    });
  }
  // The tracks with their clones (stored as movable bodies with a track id).
  for (const ModelObjectPtr& object : read) {
    if (StoredType(object.Get()) == static_cast<std::int32_t>(VhESceneObjectType::MovableBody) &&
        !IsSceneBody(object.Get())) {
      sorted.clones.push_back(object);
    }
  }
  for (const ModelObjectPtr& track : sorted.tracks) {
    BuildOne(track.Get(), sorted.left_out, [&] { Describe(ReadText(track.Get(), "name")); });
    Step();
  }
  if (auto* tracks = scenorama::scene::GetSceneTrackManager()) {
    tracks->BuildStoredTracks(sorted.tracks, sorted.clones, sorted.track_observers);
    // With the tracks built, each view looks its stored track id up and shows its observer's
    // copy in that track.
    GetSceneKinds().AssignLegacyViewTracks(*this);
  }
  VhCKinetraProgressBarManager::SetProgressDescription(51, "");
  ReportLeftOutObjects(sorted);
  return true;
}
