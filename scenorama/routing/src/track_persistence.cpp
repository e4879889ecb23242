// Tracks in files: the legacy sections "TRACK_%d" and "MOVABLE_CLONE_T%d_%d" of ini scenes, the
// type 8 objects of scene configurations, the buffers' backup across a scene rebuild and the
// offer to store buffers that came from the simulation.
#include <cmath>
#include <filesystem>
#include <limits>

#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/object_library.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/clone_visibility.h"
#include "scenorama/routing/store_track_dialog.h"
#include "scenorama/routing/track_experiment.h"
#include "scenorama/routing/track_manager.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"

namespace fs = std::filesystem;
using kt::kernel::VhCKinetraProgressBarManager;
using ModelObjectPtr = kt::com::ComPtr<IModelObject>;

namespace {

constexpr const char* kLogCategory = "tracks";

// The normalised form of a stored path (no "." or ".." left).
fs::path Normalised(const std::string& stored) {
  return kt::FromStoredPath(stored).lexically_normal();
}

// True when `path` lies in `folder` (compared component by component after normalising).
bool IsInside(const fs::path& folder, const fs::path& path) {
  fs::path base = folder;
  // A folder written with a trailing separator ends in an empty component that would match nothing
  // in `path`. Taking the parent drops it, so "/data/run1/" and "/data/run1" give the same answer.
  if (!base.empty() && base.filename().empty()) base = base.parent_path();
  if (base.empty()) return false;
  auto b = base.begin();
  auto p = path.begin();
  for (; b != base.end(); ++b, ++p) {
    // Whole components are compared, so "/data/run10/a.mdf" does not count as inside "/data/run1",
    // as a plain prefix test would say.
    if (p == path.end() || *b != *p) return false;
  }
  return p != path.end();
}

std::string ReadText(IModelObject* object, const std::string& name) {
  return scenorama::access::HasAttribute(object, name)
             ? kt::com::Variant(scenorama::access::GetAttributeValue(object, name)).ToString()
             : std::string();
}

std::int32_t ReadInt(IModelObject* object, const std::string& name, std::int32_t fallback) {
  return scenorama::access::HasAttribute(object, name)
             ? kt::com::Variant(scenorama::access::GetAttributeValue(object, name))
                   .ToInt32(fallback)
             : fallback;
}

}  // namespace

// ---- Legacy ini scenes ----------------------------------------------------------------------

void VhCTrackManager::LoadTracksFromIni(VhCIniAccessObject* ini, bool defer_loading) {
  // Sections count from 1, the index handed on counts from 0. The first section that yields no
  // track ends the loop, so with TRACK_1, TRACK_2 and TRACK_4 in the file, TRACK_4 is not read.
  for (std::int32_t n = 1;; ++n) {
    if (LoadTrackFromIni(n - 1, ini, kt::Format("TRACK_%d", n), defer_loading) == 0) break;
  }
}

// Gives the path an imported track shall use: the new file after a copy, `source` unchanged
// without an experiment or after a failed copy. When the copy is declined the original path is
// kept, yet it is still shown in the message and added to the experiment's motion data files.
std::string VhCTrackManager::RelocateImportedSource(const std::string& source) {
  auto experiment = scenorama::routing::GetTrackExperiment();
  if (!experiment) return source;
  const fs::path base = Normalised(experiment->base_folder);
  fs::path full = Normalised(source);
  // A bare name such as "walk.mdf" is taken from the legacy folder, so it counts as inside when
  // that folder is set.
  if (!full.has_parent_path()) full = base / full.filename();
  const bool inside = IsInside(base, full);
  std::string result = source;
  bool copy = true;
  // Files inside the legacy folder are copied without a question; for others, a callback that is
  // not set counts as a refusal.
  if (!inside && !(experiment->ask_copy_once && experiment->ask_copy_once())) copy = false;
  if (copy) {
    // A file inside the legacy folder keeps its place below the experiment folder; any other
    // file goes into the experiment folder itself. The target always lies in the experiment.
    fs::path target_folder = Normalised(experiment->folder);
    if (inside) {
      // With base "/old", file "/old/a/walk.mdf" and experiment folder "/new", the relative part
      // is "a" and the target folder "/new/a".
      target_folder =
          (target_folder / full.parent_path().lexically_relative(base)).lexically_normal();
      // The made-up child "x" is there because IsInside refuses the folder itself: a file directly
      // in the legacy folder maps to the experiment folder, which has to pass this check.
      if (!IsInside(Normalised(experiment->folder), target_folder / "x")) {
        target_folder = Normalised(experiment->folder);
      }
      std::error_code error;
      if (!fs::is_directory(target_folder, error)) fs::create_directories(target_folder, error);
    }
    const std::string target = (target_folder / full.filename()).string();
    if (!experiment->copy_file || !experiment->copy_file(full.string(), target)) return source;
    result = target;
  }
  GetScenoramaMessageHandler()->DisplayInfoWithFormat(track_messages::kSourceRelocated, 8, result,
                                                      "");
  if (experiment->add_motion_data_file) experiment->add_motion_data_file(result);
  return result;
}

int VhCTrackManager::LoadTrackFromIni(std::int32_t index, VhCIniAccessObject* ini,
                                      const std::string& section, bool defer_loading) {
  // Returns 1 once a track exists, otherwise 0, which ends the loop in LoadTracksFromIni. Name,
  // Source, Offset, Repeat and Active must be present; the two frame buffer keys may be missing
  // and then count as 0.
  if (ini == nullptr) return 0;
  const std::int32_t activity = 100 + index;
  VhCKinetraProgressBarManager::SetProgresStepCount(activity, 1);
  VhCKinetraProgressBarManager::SetProgressDescription(
      activity, kt::Format("Loading Track %d data", index + 1));
  VhCKinetraProgressBarManager::StepProgressActivity(activity);
  std::string name;
  std::string source;
  // The section after the last track has no name, so the loop over the sections normally ends
  // here, after a progress step was already made for it.
  if (ini->ReadValue(section, "Name", name) != S_OK) return 0;
  if (ini->ReadValue(section, "Source", source) != S_OK) return 0;
  if (!source.empty()) {
    if (auto experiment = scenorama::routing::GetTrackExperiment()) {
      if (experiment->imported) {
        source = RelocateImportedSource(source);
      } else if (!kt::FromStoredPath(source).is_absolute()) {
        source = (Normalised(experiment->folder) / kt::FromStoredPath(source)).string();
      }
    }
  }
  std::string offset_text;
  std::string repeat_text;
  std::string active_text;
  if (ini->ReadValue(section, "Offset", offset_text) != S_OK ||
      ini->ReadValue(section, "Repeat", repeat_text) != S_OK ||
      ini->ReadValue(section, "Active", active_text) != S_OK) {
    return 0;
  }
  double offset = kt::ParseDoublePrefix(kt::Trim(offset_text));
  if (!std::isfinite(offset)) offset = 0.0;
  // Only the number 1 switches a flag on: "1" gives 1, while "0", "2" and "-1" give 0.
  const auto flag = [](const std::string& text) {
    return kt::ParseIntPrefix(kt::Trim(text)) == 1 ? 1 : 0;
  };
  const std::int32_t repeat = flag(repeat_text);
  std::string text;
  const std::int32_t data_source =
      ini->ReadValue(section, "FrameBufferFromSimulation", text) == S_OK ? flag(text) : 0;
  const std::int32_t auto_update =
      ini->ReadValue(section, "AutoUpdateFrameBuffer", text) == S_OK ? flag(text) : 0;
  std::int32_t position = -1;
  std::int32_t error = 0;
  VhCTrack* track =
      CreateTrack(name, source, offset, repeat, false, position, data_source, auto_update, error);
  if (track == nullptr) return 0;
  // Clones refer to their track by a number counted from 1, while `position` counts from 0.
  track->LoadClonesFromIni(ini, position + 1);
  if (!defer_loading) track->LoadFrameBuffer(false);
  return 1;
}

// ---- Scene configurations -------------------------------------------------------------------

void VhCTrackManager::BuildTracksFromModel(const std::vector<ModelObjectPtr>& tracks,
                                           const std::vector<ModelObjectPtr>& clones,
                                           const std::vector<ModelObjectPtr>& track_observers) {
  // Rebuilds the tracks in stored order. For each one the checked values go into CreateTrack, the
  // stored object is tied to the new track, refused values are overwritten, and then come its
  // clones, observer copies and frames. Without a scene or an attribute model nothing is built.
  VhCScene3D* scene = GetScene();
  if (scene == nullptr) return;
  kt::com::ComPtr<IAttributeModel> model = scenorama::scene::GetSceneAttributeModel();
  if (!model) return;
  auto* bodies = dynamic_cast<VhCMovableBodies*>(scene->GetMovableBodiesGroup(0));
  // Observer copies a file stores (an earlier version saved them): each track makes its copies
  // anew from the scene's observers and does not keep them in the model, so they leave it (the
  // next save stores none, as it stores none for a new track).
  struct StoredCopy {
    std::string id;
  };
  // Only the ids are collected here; the objects leave the model after the track loop. Each read
  // has its own try, so one unreadable observer does not stop the others.
  std::vector<StoredCopy> stored_copies;
  for (const ModelObjectPtr& observer : track_observers) {
    try {
      stored_copies.push_back({ReadText(observer.Get(), "internal_id")});
    } catch (const kt::com::ComError& error) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              "a stored observer copy is left out: " + std::string(error.what()));
    }
  }
  // The stored tracks beyond the most a scene can have are told once, with their number.
  std::size_t left_out = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    IModelObject* stored = tracks[i].Get();
    // Asked anew for each stored track, because the ones just built take up places too. After a
    // refusal the loop goes on, so that `left_out` counts the remaining ones.
    if (CanCreateTrack(true) == 0) {
      ++left_out;
      continue;
    }
    try {
      const std::string name = ReadText(stored, "name");
      const std::string id = ReadText(stored, "internal_id");
      std::string path = ReadText(stored, "mdf_file");
      // A time offset that is not a number is told and the track keeps its own (0).
      double offset = 0.0;
      // Remembered because CopyModelAttributes later brings the refused value over from the stored
      // object, and the value in use has to be written over it afterwards.
      bool offset_refused = false;
      if (scenorama::access::HasAttribute(stored, "time_offset")) {
        const kt::com::Variant stored_offset(
            scenorama::access::GetAttributeValue(stored, "time_offset"));
        // NaN as the fallback makes a value that does not convert fail the finite test. The cast
        // matters because the attribute is written as a float: 1e39 is a finite double but lies
        // beyond the float range of about 3.4e38, so it is refused.
        const double number = stored_offset.ToDouble(std::nan(""));
        if (scenorama::scene::IsInRange(number, scenorama::scene::VhEValueRange::kAny) &&
            std::isfinite(static_cast<float>(number))) {
          offset = number;
        } else {
          scenorama::scene::FileReadReport::BadValue(name + " \"time_offset\"",
                                                     stored_offset.ToString(),
                                                     scenorama::scene::VhEValueRange::kAny);
          offset_refused = true;
        }
      }
      // The flags (and the data source) are 0 or 1: another value is told, and the track's own
      // (0) is written back.
      std::vector<const char*> flags_refused;
      // An absent attribute gives 0 silently. A present one outside 0 to 1 also gives 0 but is
      // listed in `flags_refused` for the correction below; the list can keep bare pointers
      // because string literals are passed.
      const auto flag = [&](const char* attribute) -> std::int32_t {
        if (!scenorama::access::HasAttribute(stored, attribute)) return 0;
        const kt::com::Variant value(scenorama::access::GetAttributeValue(stored, attribute));
        if (const auto on = scenorama::scene::CheckedInt(value, 0, 1, name, attribute)) return *on;
        flags_refused.push_back(attribute);
        return 0;
      };
      // The track's number is its place; a stored one that is none is told (and replaced).
      if (scenorama::access::HasAttribute(stored, "track_id")) {
        scenorama::scene::CheckedInt(
            kt::com::Variant(scenorama::access::GetAttributeValue(stored, "track_id")), 0,
            std::numeric_limits<std::int32_t>::max(), name, "track_id");
      }
      const std::int32_t loop = flag("play_loop");
      const std::int32_t source = flag("data_source");
      const std::int32_t auto_update = flag("auto_update");
      const std::int32_t activity = 101 + static_cast<std::int32_t>(i);
      VhCKinetraProgressBarManager::SetProgresStepCount(activity, 1);
      VhCKinetraProgressBarManager::SetProgressDescription(
          activity, kt::Format("Loading Track %d data", static_cast<int>(i) + 1));
      VhCKinetraProgressBarManager::StepProgressActivity(activity);
      if (!path.empty() && !kt::FromStoredPath(path).is_absolute()) {
        if (auto experiment = scenorama::routing::GetTrackExperiment()) {
          path = (Normalised(experiment->folder) / kt::FromStoredPath(path)).string();
        }
      }
      std::int32_t position = -1;
      std::int32_t error = 0;
      VhCTrack* track =
          CreateTrack(name, path, offset, loop, false, position, source, auto_update, error);
      if (track == nullptr) continue;
      // The object of a merged configuration may be absent from the model; it is added first, so
      // that the id leads to an object when the track rebinds to it.
      if (!scenorama::access::GetObject(model.Get(), id))
        scenorama::access::AddObject(model.Get(), id, stored);
      track->CopyModelAttributes(stored);
      track->RebindModelObject(id);
      // The corrections have to follow CopyModelAttributes; made earlier, they would be
      // overwritten by the stored values again.
      if (offset_refused) {
        track->WriteAttribute("time_offset",
                              kt::com::Variant(static_cast<float>(track->GetTimeOffset())));
      }
      for (const char* attribute : flags_refused) {
        track->WriteAttribute(attribute, kt::com::Variant::Int(0));
      }
      track->WriteAttribute("track_id",
                            kt::com::Variant::Int(static_cast<std::int32_t>(track->GetTrackID())));
      // A clone names its track by a number counted from 1: the track at position 0 takes the
      // clones whose "track_id" is 1. A clone without one reads as -1 and matches no track.
      const std::int32_t number = position + 1;
      for (const ModelObjectPtr& clone : clones) {
        if (ReadInt(clone.Get(), "track_id", -1) != number || bodies == nullptr) continue;
        VhC3DMovableBody* source_body = bodies->FindBodyById(ReadText(clone.Get(), "cloned_from"));
        if (source_body == nullptr || track->GetCloneGroup() == nullptr) continue;
        VhC3DMovableBody* copy = source_body->CloneInto(track->GetCloneGroup(), track);
        if (copy == nullptr) continue;
        const std::string clone_id = ReadText(clone.Get(), "internal_id");
        if (!scenorama::access::GetObject(model.Get(), clone_id)) {
          scenorama::access::AddObject(model.Get(), clone_id, clone.Get());
        }
        copy->CopyModelAttributes(clone.Get());
        copy->EnsureDyeAttributes(clone_id);
      }
      // As in the run that saved them: the clones show once the track's frames pose them.
      scenorama::routing::HideClonesUntilPosed(*track);
      track->CopySceneObservers();
      // Loaded last, when the clones are in place and hidden and the observer copies have been
      // made.
      track->LoadFrameBuffer(false);
    } catch (const kt::com::ComError& error) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              "a stored track could not be built: " + std::string(error.what()));
    }
  }
  // One message for the whole load: with room for 10 more tracks and 12 stored, it tells of 2.
  // Tracks that failed for another reason are not counted.
  if (left_out > 0) {
    GetScenoramaMessageHandler()->DisplayError(
        track_messages::kTrackLimit,
        kt::Format(" (%zu stored tracks of the scene are left out)", left_out), "");
  }
  for (const StoredCopy& stored : stored_copies) {
    // A merged configuration's objects were never registered.
    if (!stored.id.empty() && scenorama::access::GetObject(model.Get(), stored.id)) {
      scenorama::access::RemoveObject(model.Get(), stored.id);
    }
  }
}

// ---- Offer to store -------------------------------------------------------------------------

void VhCTrackManager::OfferToStoreTrackBuffers() {
  for (VhCTrack* track : GetTracks()) {
    if (track->GetDataSource() != 1 || track->GetFrameCount() < 1) continue;
    // One prompt per track: "Yes", "No" or "No to All" (also closing it any other way).
    VhCStoreTrackFrameBuffersToMdfDlg prompt(scenorama::routing::GetAppServices().GetMainWindow());
    prompt.SetTrackName(track->GetName());
    prompt.DoModal();
    const int answer = prompt.GetAnswer();
    // 1 leaves this track alone and asks about the next, 0 stores it, and any other answer ends
    // the questions for the remaining tracks. Tracks stored before that keep their new files.
    if (answer == 1) continue;
    if (answer != 0) break;
    std::string path;
    // `path` goes in empty and comes back as the file written. On 0 the track keeps its present
    // source and the next one is asked about.
    if (track->StoreFrameBufferAs(path, true) == 0) continue;
    track->SetMotionDataFile(path);
    track->SetSource(path, track->GetTimeOffset(), track->GetPlayLoop(), 0, 0);
  }
}
