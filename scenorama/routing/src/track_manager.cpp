/*
 * Keeps the scene's tracks in a fixed number of slots, where the first m_trackCount are in use and
 * a new track gets its slot index plus one as id. For replay, a safety verdict switches the tracks
 * on and rebuilds a table of track and frame buffer pairs; each requested time then appends the
 * matching frames of those tracks to the caller's list. Stopping the replay lets the one
 * auto-update track copy the live buffer and then empties the table. Deleting a track closes the
 * gap and renumbers the later tracks, along with the ids stored in the scene. Backups carry the
 * tracks' records from one manager to the next.
 */
#include "scenorama/routing/track_manager.h"

#include <algorithm>
#include <filesystem>

#include "feedcore/simulation_data_frame.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/host/host.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/clone_visibility.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/track_experiment.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataFrames;
namespace msg = track_messages;

namespace {

constexpr const char* kLogCategory = "tracks";

void ShowError(std::int32_t id, const std::string& text = {}) {
  GetScenoramaMessageHandler()->DisplayError(id, text, "");
}
void RecordError(std::int32_t id, const std::string& text = {}) {
  GetScenoramaMessageHandler()->DisplayError(id, text, "", true);
}
void ShowWarning(std::int32_t id, const std::string& text = {}) {
  GetScenoramaMessageHandler()->DisplayWarning(id, text, "");
}
void RecordWarning(std::int32_t id, const std::string& text = {}) {
  GetScenoramaMessageHandler()->DisplayWarning(id, text, "", true);
}

// Keeps the application's redraw-on-demand off while the track set changes.
class RedrawPause {
 public:
  // Pauses do not nest: the destructor turns redraw-on-demand on whatever it was before, so an
  // inner pause that ends would also end the outer one.
  RedrawPause() { scenorama::routing::GetAppServices().SetRedrawOnDemand(false); }
  ~RedrawPause() { scenorama::routing::GetAppServices().SetRedrawOnDemand(true); }
  RedrawPause(const RedrawPause&) = delete;
  RedrawPause& operator=(const RedrawPause&) = delete;
};

// The backup of all tracks as the controller keeps it between two managers.
struct TrackBackupRecords final : scenorama::routing::TrackManagerPort::Backup {
  std::unique_ptr<VhCBackupObjectForTrack[]> records;
  // The array does not know its own length, so the count has to travel with it.
  std::uint32_t count = 0;
};

}  // namespace

// ---- Replay table ---------------------------------------------------------------------------

void VhCTrackReplayTable::SetCapacity(std::uint32_t n) {
  // Fixes the limit that AddTrack checks, since the number of slots is the capacity. The manager's
  // constructor passes the maximum number of tracks here, so the table has room for each of them.
  m_entries.assign(n, Entry{});
  m_count = 0;
}

// Returns 0 and changes nothing when the table is full or a pointer is null. The table keeps plain
// pointers and owns neither object, so an entry must be taken out before its track or buffer goes
// away.
int VhCTrackReplayTable::AddTrack(VhCTrack* track, VhCSimulationDataFrames* buffer) {
  if (m_count >= m_entries.size() || buffer == nullptr || track == nullptr) return 0;
  buffer->PrepareForTimeSyncReplay(track->GetPlayLoop(), 0);
  m_entries[m_count++] = Entry{track, buffer};
  return 1;
}

int VhCTrackReplayTable::RemoveByFrameBuffer(VhCSimulationDataFrames* buffer) {
  for (std::uint32_t i = 0; i < m_count; ++i) {
    if (m_entries[i].buffer != buffer) continue;
    // The later entries move up one place, which keeps the order and leaves no gap. With three
    // entries and a match at 1, entry 2 moves to 1, slot 2 is blanked and the count becomes 2.
    for (std::uint32_t k = i; k + 1 < m_count; ++k) m_entries[k] = m_entries[k + 1];
    m_entries[--m_count] = Entry{};
    return 1;
  }
  return 0;
}

// Blanks the entries but keeps the slots, so AddTrack works again at once without a new
// SetCapacity.
void VhCTrackReplayTable::Clear() {
  m_count = 0;
  m_loopLength = 0.0;
  std::fill(m_entries.begin(), m_entries.end(), Entry{});
}

// All tracks share one loop, as long as the latest time found among the listed ones: latest times
// of 4 and 10 give 10. An empty table gives 0, which WrapIntoLoop takes as no looping. Must run
// after the last AddTrack of a rebuild.
void VhCTrackReplayTable::ComputeLoopLength() {
  m_loopLength = 0.0;
  for (std::uint32_t i = 0; i < m_count; ++i) {
    if (m_entries[i].track != nullptr) {
      m_loopLength = std::max(m_loopLength, m_entries[i].track->GetLatestTime());
    }
  }
}

namespace {
// t reduced by the loop length until it lies in (0, loop]; true when it was above the loop.
bool WrapIntoLoop(double& t, double loop) {
  // A loop of zero or less has to leave here, or the subtraction below would never end. With a
  // loop of 10, a time of 25 becomes 15 and then 5, 20 becomes 10, and 10 itself stays and counts
  // as not wrapped.
  if (loop <= 0.0 || t <= 0.0 || t <= loop) return false;
  while (t > loop) t -= loop;
  return true;
}
}  // namespace

// Appends at most one frame per listed track for the scene time t. The time is wrapped once for
// all tracks, before their own offsets are subtracted: with a loop of 10 and t at 12, a track with
// offset 0.5 is read at 1.5.
void VhCTrackReplayTable::AppendFramesAtTime(double t, VhCSimulationDataTracker& list) {
  // What is in the list already was put there by the caller. Its head gets id 0, which differs
  // from the tracks' ids because the manager numbers them from 1.
  if (!list.IsEmpty() && list.GetHead() != nullptr) list.GetHead()->SetTrackID(0);
  t = VhCSimulationDataFrame::RoundTimeStamp(t);
  const bool wrapped = WrapIntoLoop(t, m_loopLength);
  for (std::uint32_t i = 0; i < m_count; ++i) {
    const Entry& entry = m_entries[i];
    if (entry.buffer == nullptr || entry.track == nullptr) continue;
    // Past the end of the common loop a track without play loop adds nothing more, while the
    // looping ones start over.
    if (wrapped && entry.track->GetPlayLoop() == 0) continue;
    const double track_time = t - entry.track->GetTimeOffset();
    // The track starts later than this time. With an offset of 3 and a time of 2 it would be read
    // at -1, so it is left out.
    if (track_time < 0.0) continue;
    if (VhCSimulationDataFrame* frame = entry.buffer->GetAtTime(track_time, 0)) {
      // The id is set before the frame joins the list, so that each appended frame tells which
      // track it belongs to.
      entry.buffer->SetFrameTrackID(*frame, entry.track->GetTrackID());
      list.AddTail(frame);
    }
  }
}

// Reads each track at base minus its offset plus span times factor, rounded to a time stamp. A
// negative factor steps back: base 5, offset 1, span 0.5 and factor -2 give 3.
void VhCTrackReplayTable::AppendFramesAtStepTime(double base, double span, double factor,
                                                 VhCSimulationDataTracker& list) {
  if (!list.IsEmpty() && list.GetHead() != nullptr) list.GetHead()->SetTrackID(0);
  bool wrapped = false;
  for (std::uint32_t i = 0; i < m_count; ++i) {
    const Entry& entry = m_entries[i];
    if (entry.buffer == nullptr || entry.track == nullptr) continue;
    double track_time = VhCSimulationDataFrame::RoundTimeStamp(
        base - entry.track->GetTimeOffset() + span * factor);
    if (track_time < 0.0) continue;
    if (WrapIntoLoop(track_time, m_loopLength)) wrapped = true;
    if (wrapped && entry.track->GetPlayLoop() == 0) continue;
    if (VhCSimulationDataFrame* frame = entry.buffer->GetAtTime(track_time, 0)) {
      entry.buffer->SetFrameTrackID(*frame, entry.track->GetTrackID());
      list.AddTail(frame);
    }
  }
}

// ---- Auto update ----------------------------------------------------------------------------

void VhCTrackAutoUpdate::Update(VhCTrack* track) {
  if (track == nullptr) return;
  // At most one track holds the auto update. The first that asks while the place is free gets it,
  // the holder gives it up once its own flag is off, and another track that asks meanwhile has its
  // flag cleared. With A as holder, a call for B clears B's flag and leaves A in place.
  if (m_track == nullptr && track->GetAutoUpdate() != 0) m_track = track;
  if (m_track == track && track->GetAutoUpdate() == 0) m_track = nullptr;
  if (track->GetAutoUpdate() != 0 && m_track != nullptr && m_track != track) {
    track->ClearAutoUpdate();
  }
}

// Gives the track a copy of the live frame buffer and notes the versions of both buffers, which
// HoldsLiveBuffer later compares to see whether a new copy is needed. Does nothing without a
// controller or a track. It checks neither safety nor capacity; Register and AutoFetch do that
// before they call it.
void VhCTrackAutoUpdate::Fetch(VhCTrack* track) {
  VhCSimulationDataController* controller = m_manager->GetController();
  if (controller == nullptr || track == nullptr) return;
  // Read before the copy is made: if the live version changes in between, the noted version is the
  // older one and the next AutoFetch copies again instead of skipping.
  m_fetchedLiveVersion = controller->GetActiveFrameBufferVersion();
  track->SetFrameBuffer(controller->CopyActiveFrameBuffer());
  m_fetchedTrack = track;
  m_fetchedTrackVersion =
      track->GetFrameBuffer() != nullptr ? track->GetFrameBuffer()->GetVersion() : 0;
  // The names of the live streams go with the copy, so that a file written from it names them.
  VhTTrackStreamNames names;
  controller->GetCurrentBodyNames(names.bodies);
  controller->GetInstrumentNamesAndUnits(names.instruments, names.units, 0);
  track->SetStreamNames(std::move(names));
}

// A single copy on request, refused with 0 while any track holds the auto update.
int VhCTrackAutoUpdate::FetchInto(VhCTrack* track) {
  if (m_track != nullptr || track == nullptr) return 0;
  Fetch(track);
  track->SwitchToSimulationSource();
  return 1;
}

// Without a controller the result is -1, so a comparison of free room against it never reports
// that the frames do not fit.
std::int64_t VhCTrackAutoUpdate::GetLiveFrameCount() const {
  VhCSimulationDataController* controller = m_manager->GetController();
  return controller != nullptr ? static_cast<std::int64_t>(controller->GetActiveFrameCount()) : -1;
}

void VhCTrackAutoUpdate::Register(VhCTrack* track) {
  // Taken before Update, which may make this track the holder. Registering the present holder
  // again therefore ends below without a second fetch.
  const bool changed = m_track != track;
  if (track == nullptr) return;
  Update(track);
  if (track->GetAutoUpdate() == 0 || !changed) return;
  // From here on the track has kept its flag, so it is the holder itself. Its present frames count
  // as free room because the fetch replaces them: with a limit of 1000, 900 frames in use and 300
  // of them its own, up to 400 live frames fit.
  VhCTrack* held = m_track;
  if (m_manager->GetController() != nullptr &&
      static_cast<std::int64_t>(m_manager->GetFreeFrameCapacity()) +
              (held != nullptr ? held->GetFrameCount() : 0) <
          GetLiveFrameCount()) {
    RecordWarning(msg::kAutoUpdateDoesNotFit, held != nullptr ? held->GetName() : "");
    return;
  }
  // The track stays the holder whatever the verdict; only the copy is left out when the live data
  // is not track safe. A later AutoFetch can then still fill it.
  switch (m_manager->GetActiveTrackSafety()) {
    case SimulationDataPoints::TRACK_NOT_SAFE: ShowError(msg::kLiveNotTrackSafe); return;
    case SimulationDataPoints::TRACK_CONDITIONALLY_SAFE:
      ShowWarning(msg::kLiveConditionallySafe);
      Fetch(track);
      return;
    default: Fetch(track); return;
  }
}

// True only while neither side has changed since the last Fetch: the same track, its buffer at the
// noted version and the live buffer at its noted version. The track must not be null, and a track
// without a buffer gives false.
bool VhCTrackAutoUpdate::HoldsLiveBuffer(VhCTrack* track) const {
  VhCSimulationDataController* controller = m_manager->GetController();
  const SimulationDataPoints::VhCSimulationDataFrames* buffer = track->GetFrameBuffer();
  return track == m_fetchedTrack && buffer != nullptr && controller != nullptr &&
         buffer->GetVersion() == m_fetchedTrackVersion &&
         controller->GetActiveFrameBufferVersion() == m_fetchedLiveVersion;
}

void VhCTrackAutoUpdate::AutoFetch() {
  if (m_track == nullptr || m_manager->GetController() == nullptr) return;
  // A stop without new live frames (the stop at shutdown after the user's stop, a stop after a
  // replay) fetches nothing again.
  if (HoldsLiveBuffer(m_track)) return;
  // The holder's own frames are added to the free room, as in Register, because the copy takes
  // their place.
  if (static_cast<std::int64_t>(m_manager->GetFreeFrameCapacity()) + m_track->GetFrameCount() <
      GetLiveFrameCount()) {
    RecordWarning(msg::kAutoUpdateDoesNotFit, m_track->GetName());
    return;
  }
  // Conditionally safe data is copied without a message here, whereas Register warns about it.
  if (m_manager->GetActiveTrackSafety() != SimulationDataPoints::TRACK_NOT_SAFE) Fetch(m_track);
}

// ---- The manager ----------------------------------------------------------------------------

VhCTrackManager::VhCTrackManager(VhCScenoramaDocument* document,
                                 std::unique_ptr<VhCSimulationDataPoint> point,
                                 std::int32_t max_track_frames,
                                 VhCSimulationDataController* controller)
    : VhCKinetraAbstractNavigatorObject(document, nullptr, "", 0, ""),
      m_dataPoint(std::move(point)),
      m_maxTrackFrames(max_track_frames),
      m_controller(controller) {
  // The limit comes first, since the replay table and the slot array both take their size from it.
  m_maxTracks = ReadMaxTracks();
  m_replayTable.SetCapacity(m_maxTracks);
  m_tracks.assign(m_maxTracks, nullptr);
  SetName(ComponentString(ids::str::kTracksLabel));
  m_item = scenorama::routing::MakeTrackManagerItem(this);
  // Registered last, when the slots, the name and the item exist, so the scene does not get hold
  // of a half-built manager.
  scenorama::scene::SetSceneTrackManager(this);
}

VhCTrackManager::~VhCTrackManager() {
  // The holder and the replay table keep plain pointers to tracks and buffers, so both are emptied
  // before the first track goes.
  m_autoUpdate.Clear();
  m_replayTable.Clear();
  // Detached from the last to the first, so that no track moves while the others go.
  while (m_trackCount > 0) {
    VhCTrack* track = m_tracks[m_trackCount - 1];
    // The slot is cleared and the count lowered before Detach, so a lookup made through the
    // manager during it no longer finds this track.
    m_tracks[--m_trackCount] = nullptr;
    // The scene is unloaded, not edited: the views keep their stored tracks.
    if (track != nullptr) track->Detach(false);
  }
  m_item.reset();
  // Another manager may have registered itself in the meantime, and its entry must stay.
  if (scenorama::scene::GetSceneTrackManager() == this) {
    scenorama::scene::SetSceneTrackManager(nullptr);
  }
}

std::uint32_t VhCTrackManager::ReadMaxTracks() {
  try {
    return scenorama::scene::ReadMaxTracksSetting();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kInfo, kLogCategory,
            std::string("no tracks: the maximum number of tracks cannot be read: ") +
                error.what());
    // A limit of 0 keeps the manager usable but empty: there are no slots, and CreateTrack refuses
    // each request with error 1.
    return 0;
  }
}

VhCScene3D* VhCTrackManager::GetScene() const { return VhCScene3D::FromDocument(GetDocument()); }

VhCSimulationDataController* VhCTrackManager::GetController() const {
  // A controller passed to the constructor wins. Otherwise the application's controller is looked
  // up at each call and not stored, and the cast gives null when there is none or it is of another
  // type; callers have to check for that.
  if (m_controller != nullptr) return m_controller;
  return dynamic_cast<VhCSimulationDataController*>(
      scenorama::routing::GetAppServices().GetSimulationDataController());
}

bool VhCTrackManager::IsSimulationDataActive() const {
  VhCSimulationDataController* controller = GetController();
  return controller != nullptr && (controller->IsRunning() || controller->IsReplayModeSet());
}

// Takes the zero-based slot, not the track id; an index beyond the last track gives null.
VhCTrack* VhCTrackManager::GetTrack(std::uint32_t index) const {
  return index < m_trackCount ? m_tracks[index] : nullptr;
}

VhCTrack* VhCTrackManager::FindTrackByID(std::uint32_t id) const {
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    if (m_tracks[i] != nullptr && m_tracks[i]->GetTrackID() == id) return m_tracks[i];
  }
  return nullptr;
}

std::int32_t VhCTrackManager::IndexOfTrack(const VhCTrack* track) const {
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    // A null argument must not match an empty slot, so it gives -1 like an unknown track.
    if (m_tracks[i] == track && track != nullptr) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t VhCTrackManager::GetTotalFrameCount() const {
  // Summed in 64 bits and capped at the end, so that many long tracks cannot overflow the 32-bit
  // result.
  std::int64_t total = 0;
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    if (m_tracks[i] != nullptr) total += m_tracks[i]->GetFrameCount();
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}

// Never negative: with a limit of 1000 and 1200 frames in use the result is 0, which the unsigned
// type could not express otherwise.
std::uint32_t VhCTrackManager::GetFreeFrameCapacity() const {
  const std::int64_t free =
      static_cast<std::int64_t>(m_maxTrackFrames) - static_cast<std::int64_t>(GetTotalFrameCount());
  return free > 0 ? static_cast<std::uint32_t>(free) : 0u;
}

VhCTrackManager::TRACK_SAFETY VhCTrackManager::GetActiveTrackSafety() const {
  VhCSimulationDataController* controller = GetController();
  // No controller counts as not track safe, so that nothing is fetched from live data that does
  // not exist.
  return controller != nullptr ? controller->GetActiveTrackSafety()
                               : SimulationDataPoints::TRACK_NOT_SAFE;
}

VhC3DMovableBody* VhCTrackManager::FindCloneBodyById(const std::string& internal_id) const {
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    VhCMovableBodies* group = m_tracks[i] != nullptr ? m_tracks[i]->GetCloneGroup() : nullptr;
    if (group == nullptr) continue;
    // An object with this id that is not a movable body is passed over, and the search goes on in
    // the next track.
    if (auto* body = dynamic_cast<VhC3DMovableBody*>(group->FindObjectById(internal_id))) {
      return body;
    }
  }
  return nullptr;
}

bool VhCTrackManager::IsValidMotionDataFile(const std::string& path) {
  const std::string lower = kt::ToLower(path);
  // A name of its own before the extension, and the name ends with ".mdf".
  if (lower.size() <= 4 || lower.compare(lower.size() - 4, 4, ".mdf") != 0) return false;
  const std::string name = kt::FromStoredPath(path).filename().string();
  // The first test only looks at the whole path. A path such as "data/.mdf" passes it, but its
  // file name is just the extension and is refused here.
  if (name.size() <= 4) return false;
  std::error_code error;
  // The overload with an error code gives false for a missing or unreadable path instead of
  // throwing.
  return std::filesystem::is_regular_file(kt::ResolveStoredPath(path), error);
}

// ---- Creating and deleting ------------------------------------------------------------------

int VhCTrackManager::CanCreateTrack(bool quiet) {
  if (m_trackCount < m_maxTracks) return 1;
  if (!quiet) ShowError(msg::kTrackLimit);
  return 0;
}

std::string VhCTrackManager::MakeTrackName() {
  // The counter does not go down when a track is deleted, so its number is not handed out again:
  // after three new tracks and one deletion the next name is Track_4.
  m_nameCounter = std::max(m_nameCounter, m_trackCount);
  return kt::Format("Track_%u", m_nameCounter + 1);
}

// Makes a looping track with clones, data source 0 and no file. The empty path skips the file
// check in CreateTrack, and a failure shows only as a null result, since the error code is
// dropped.
VhCTrack* VhCTrackManager::NewTrack() {
  std::int32_t index = -1;
  std::int32_t error = 0;
  return CreateTrack(MakeTrackName(), "", 0.0, 1, true, index, 0, 0, error);
}

// Returns null on failure and sets error: 1 for no free slot, 2 for an invalid motion file, 4 when
// the file cannot be opened, 5 when the scene gives no clone group. The index is written on
// success only.
VhCTrack* VhCTrackManager::CreateTrack(const std::string& name, const std::string& path_in,
                                       double time_offset, std::int32_t play_loop, bool clone,
                                       std::int32_t& index, std::int32_t data_source,
                                       std::int32_t auto_update, std::int32_t& error) {
  error = 0;
  RedrawPause pause;
  if (m_trackCount >= m_maxTracks) {
    error = 1;
    ShowError(msg::kTrackLimit);
    return nullptr;
  }
  std::string path = path_in;
  bool validated = false;
  // Only a bare file name with data source 0 is completed, checked and opened here. A path that
  // names a folder goes to the track as it is.
  if (data_source == 0 && !path.empty() && !kt::FromStoredPath(path).has_parent_path()) {
    if (auto experiment = scenorama::routing::GetTrackExperiment()) {
      // Joined without a separator, so the experiment's folder has to end with one.
      path = experiment->folder + path;
    }
    if (!IsValidMotionDataFile(path)) {
      error = 2;
      ShowError(msg::kInvalidMotionFile, path);
      return nullptr;
    }
    validated = true;
  }
  const std::uint32_t position = m_trackCount;
  auto* track = new VhCTrack(name, position + 1, this, m_dataPoint.get(), path, data_source,
                             auto_update);
  // The slot is filled but m_trackCount stays as it is until the end, so lookups and frame totals
  // do not see an unfinished track. A failure then only has to clear this slot, with nothing to
  // shift back.
  m_tracks[position] = track;
  const auto fail = [&](std::int32_t code) -> VhCTrack* {
    error = code;
    // The holder must not keep a track that goes.
    m_autoUpdate.Forget(track);
    m_tracks[position] = nullptr;
    track->Detach();
    return nullptr;
  };
  if (auto_update != 0) {
    m_autoUpdate.Update(track);
    // Update may have refused the track because another one holds the auto update, so the live
    // copy is made only if it really became the holder.
    if (m_autoUpdate.GetTrack() == track) m_autoUpdate.Fetch(track);
  }
  if (validated) {
    std::int32_t message_id = 0;
    int warning = 0;
    if (track->OpenMotionDataFile(path, message_id, warning) == 0) {
      RecordError(message_id, path);
      return fail(4);
    }
    if (warning != 0) RecordWarning(message_id, path);
  }
  VhCScene3D* scene = GetScene();
  VhC3DBodies* group = scene != nullptr ? scene->AddMovableBodiesGroup(clone, track) : nullptr;
  if (group == nullptr) {
    ShowError(msg::kNoCloneGroup);
    return fail(5);
  }
  track->Activate(group, time_offset, play_loop, clone);
  // Its clones show once its frames pose them (the first frame of its file at once).
  scenorama::routing::HideClonesUntilPosed(*track);
  if (validated) track->ShowFirstFrame();
  index = static_cast<std::int32_t>(position);
  kt::Log(kt::LogLevel::kInfo, kLogCategory,
          kt::Format("track \"%s\" made with id %u", name.c_str(), position + 1));
  ++m_trackCount;
  ++m_nameCounter;
  // Lets the safety checks switch replay on; while this is 0 they return early and the tracks stay
  // out of the data path.
  m_tracksActive = 1;
  return track;
}

// Returns 0 for null or a track that is not in the slots. Otherwise it removes the track, moves
// the later ones up and renumbers them, so that slot index plus one remains the id.
int VhCTrackManager::DeleteTrack(VhCTrack* track) {
  m_autoUpdate.Forget(track);
  if (track == nullptr) return 0;
  const std::int32_t position = IndexOfTrack(track);
  if (position < 0) return 0;
  {
    RedrawPause pause;
    const std::int32_t was_active = m_tracksActive;
    // Keeps replay from being switched on, and the table from being rebuilt, while the slots are
    // in motion. The former value returns at the end, but only if a track is left.
    m_tracksActive = 0;
    // Has to come before Detach: the table finds its entry by the buffer, and afterwards the track
    // and its buffer may be gone.
    if (VhCSimulationDataFrames* buffer = track->GetFrameBuffer()) {
      m_replayTable.RemoveByFrameBuffer(buffer);
    }
    track->Detach();
    // With tracks 1, 2 and 3 and the first one deleted, track 2 moves to slot 0 and becomes 1,
    // then track 3 moves to slot 1 and becomes 2.
    for (std::uint32_t i = static_cast<std::uint32_t>(position); i + 1 < m_trackCount; ++i) {
      VhCTrack* moved = m_tracks[i + 1];
      m_tracks[i] = moved;
      if (moved == nullptr) continue;
      const std::uint32_t old_id = moved->GetTrackID();
      const std::uint32_t new_id = i + 1;
      moved->SetTrackID(new_id);
      // The stored ids follow: the track's, its clones' and the views' that show it, so that a
      // reloaded scene puts the clones into the right track.
      moved->WriteAttribute("track_id", kt::com::Variant::Int(static_cast<std::int32_t>(new_id)));
      if (VhCMovableBodies* group = moved->GetCloneGroup()) {
        std::vector<VhCKinetraAbstractNavigatorObject*> clones;
        group->CollectDescendants(clones);
        for (VhCKinetraAbstractNavigatorObject* clone : clones) {
          kt::com::ComPtr<IModelObject> object = clone->GetModelObject();
          // Only clones that already store a track id get the new one; no attribute is added to
          // the others.
          if (object && scenorama::access::HasAttribute(object.Get(), "track_id")) {
            scenorama::access::SetAttributeValue(
                object.Get(), "track_id", kt::com::Variant::Int(static_cast<std::int32_t>(new_id)));
          }
        }
      }
      // The upward order matters. Views go from 2 to 1 first and then from 3 to 2; the other way
      // round, a view of track 3 would be moved to 2 and then on to 1.
      RewriteViewTracks(old_id, static_cast<std::int32_t>(new_id));
    }
    m_tracks[--m_trackCount] = nullptr;
    m_tracksActive = (was_active != 0 && m_trackCount > 0) ? 1 : 0;
  }
  // Outside the block above, so redraw-on-demand is on again and the tracks are in their final
  // places when the selection is refreshed.
  scenorama::routing::RefreshSelectedItem();
  SetModified();
  return 1;
}

void VhCTrackManager::RewriteViewTracks(std::uint32_t from, std::int32_t to) {
  // A COM error ends the rewriting with a log entry and does not reach DeleteTrack, which can
  // finish its renumbering. Views handled before the error keep their new value.
  try {
    kt::com::ComPtr<IAttributeModel> model = scenorama::scene::GetSceneAttributeModel();
    if (!model) return;
    for (const auto& object : scenorama::access::GetObjects(model.Get())) {
      if (scenorama::access::GetObjectType(object.Get()) !=
              static_cast<std::int32_t>(VhESceneObjectType::View) ||
          !scenorama::access::HasAttribute(object.Get(), "track")) {
        continue;
      }
      kt::com::Variant value = scenorama::access::GetAttributeValue(object.Get(), "track");
      // A value that cannot be read as a number becomes -1, which is no track's id, so such a view
      // is left alone.
      if (value.ToInt32(-1) != static_cast<std::int32_t>(from)) continue;
      // Through the model: the view hears of it as of any other change of its object.
      scenorama::access::SetAttributeValue(object.Get(), "track", kt::com::Variant::Int(to));
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("the views' tracks could not be rewritten: ") + error.what());
  }
}

// ---- The data path --------------------------------------------------------------------------

void VhCTrackManager::ApplyDataPointTrackSafety(VhCSimulationDataPoint* point) {
  // Replay is off unless the verdict below turns it on, so an early return or an unsafe data point
  // leaves no setting from an earlier run. The table is rebuilt only when replay is on.
  m_trackReplayEnabled = 0;
  if (m_tracksActive == 0 || point == nullptr) return;
  std::uint32_t reason = 0;
  switch (point->IsTrackSafe(reason)) {
    case SimulationDataPoints::TRACK_SAFE: m_trackReplayEnabled = 1; break;
    case SimulationDataPoints::TRACK_CONDITIONALLY_SAFE:
      m_trackReplayEnabled = 1;
      RecordWarning(msg::kSimulationConditionallySafe);
      break;
    case SimulationDataPoints::TRACK_NOT_SAFE: ShowError(msg::kSimulationNotTrackSafe); break;
    default: break;
  }
  if (m_trackReplayEnabled != 0) RebuildReplayTable();
}

// Makes the same decision as ApplyDataPointTrackSafety, but from a verdict the caller already has,
// and with the messages for live data.
void VhCTrackManager::SetTrackSafety(TRACK_SAFETY safety) {
  m_trackReplayEnabled = 0;
  if (m_tracksActive == 0) return;
  switch (safety) {
    case SimulationDataPoints::TRACK_SAFE: m_trackReplayEnabled = 1; break;
    case SimulationDataPoints::TRACK_CONDITIONALLY_SAFE:
      m_trackReplayEnabled = 1;
      RecordWarning(msg::kLiveConditionallySafe);
      break;
    case SimulationDataPoints::TRACK_NOT_SAFE: RecordError(msg::kLiveNotTrackSafe); break;
    default: break;
  }
  if (m_trackReplayEnabled != 0) RebuildReplayTable();
}

void VhCTrackManager::AppendTrackFrames(double t, VhCSimulationDataTracker& list) {
  if (m_trackReplayEnabled != 0) m_replayTable.AppendFramesAtTime(t, list);
}

// Serves a single step outside a running replay. It goes by the safety of the point's own frame
// buffer and rebuilds the table first, so tracks changed since the last run are included. Returns
// 0 with the list untouched when there is no point or it is not track safe.
int VhCTrackManager::AppendTrackFramesForStep(VhCSimulationDataPoint* point, double t,
                                              VhCSimulationDataTracker& list) {
  if (point == nullptr ||
      point->GetFrameBufferTrackSafety() == SimulationDataPoints::TRACK_NOT_SAFE) {
    return 0;
  }
  RebuildReplayTable();
  const std::int32_t previous = m_trackReplayEnabled;
  // AppendTrackFrames adds nothing while this is 0, so it is raised for the one call and then put
  // back; a step does not leave replay switched on.
  m_trackReplayEnabled = 1;
  AppendTrackFrames(t, list);
  m_trackReplayEnabled = previous;
  return 1;
}

void VhCTrackManager::AppendTrackFramesStepBack(double base, double span, double factor,
                                                VhCSimulationDataTracker& list) {
  // Uses the table as last built, without the replay switch, so the table has to be rebuilt
  // beforehand; an empty one appends no frames. The factor is passed as a positive number and
  // negated here: base 5, span 0.5 and factor 2 read the tracks around 4, less their offsets.
  m_replayTable.AppendFramesAtStepTime(base, span, -factor, list);
}

void VhCTrackManager::AppendTrackFramesStepForward(double base, double span, double factor,
                                                   VhCSimulationDataTracker& list) {
  m_replayTable.AppendFramesAtStepTime(base, span, factor, list);
}

// Fills the table anew in slot order. A track that has no frames to offer is reported and left
// out, and the others still replay.
int VhCTrackManager::RebuildReplayTable() {
  m_replayTable.Clear();
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    VhCTrack* track = m_tracks[i];
    if (track == nullptr) continue;
    // With data source 0 the frames come from a file, so without one there is nothing to load and
    // LoadFrameBuffer is not tried.
    if (!track->HasMotionDataFile() && track->GetDataSource() == 0) {
      RecordWarning(msg::kNoBufferForReplay, track->GetName());
      continue;
    }
    if (VhCSimulationDataFrames* buffer = track->LoadFrameBuffer(true)) {
      m_replayTable.AddTrack(track, buffer);
    } else {
      RecordWarning(msg::kNoBufferForReplay, track->GetName());
    }
  }
  // Only now are all entries known, and the longest of them sets the loop for every track.
  m_replayTable.ComputeLoopLength();
  return 1;
}

void VhCTrackManager::StopTrackReplay() {
  m_trackReplayEnabled = 0;
  if (m_tracksActive != 0) {
    // The order matters: the poses are logged while the table still has entries, because an empty
    // one means that nothing was replayed. AutoFetch may give a track a new buffer, so the table
    // with its old pointers is cleared right after it.
    LogReplayedClonePoses();
    m_autoUpdate.AutoFetch();
    ClearReplayTable();
  }
}

void VhCTrackManager::LogReplayedClonePoses() const {
  if (m_replayTable.GetCount() == 0 || kt::GetLogLevel() > kt::LogLevel::kInfo) return;
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    VhCTrack* track = m_tracks[i];
    VhCMovableBodies* group = track != nullptr ? track->GetCloneGroup() : nullptr;
    if (group == nullptr || !group->HasChildList()) continue;
    for (VhCKinetraAbstractNavigatorObject* child : group->GetChildren()) {
      const auto* clone = dynamic_cast<VhC3DMovableBody*>(child);
      if (clone == nullptr) continue;
      // OSG keeps the translation in row 3 of the matrix, so these three values are the clone's
      // position.
      const osg::Matrixd& pose = clone->GetFrameMatrix();
      kt::Log(kt::LogLevel::kInfo, kLogCategory,
              kt::Format("track \"%s\" replay stopped: clone \"%s\" at %.9g %.9g %.9g",
                         track->GetName().c_str(), clone->GetName().c_str(), pose(3, 0),
                         pose(3, 1), pose(3, 2)));
    }
  }
}

void VhCTrackManager::UpdateTrackObservers() {
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    // A track need not have an observer collection, so each one is checked before its update.
    if (m_tracks[i] != nullptr && m_tracks[i]->GetObservers() != nullptr) {
      m_tracks[i]->GetObservers()->UpdateAll();
    }
  }
}

void VhCTrackManager::ResetSceneObserverSmoothing() {
  VhCScene3D* scene = GetScene();
  if (VhC3DObservers* observers = scene != nullptr ? scene->GetObserverCollection() : nullptr) {
    observers->ResetAllSmoothing();
  }
}

// ---- Observer fan-out -----------------------------------------------------------------------

void VhCTrackManager::DeleteObserverInTracks(const std::string& name) {
  // GetTracks gives a separate list of pointers without empty slots, so this loop and those of the
  // methods below do not depend on the slot array staying unchanged.
  for (VhCTrack* track : GetTracks()) track->DeleteObserver(name);
}
void VhCTrackManager::AttachObserverInTracks(const std::string& observer_name,
                                             const std::string& body_name) {
  for (VhCTrack* track : GetTracks()) track->AttachObserver(observer_name, body_name);
}
void VhCTrackManager::SetObserverBehaviourInTracks(const std::string& name,
                                                   const std::string& behaviour) {
  for (VhCTrack* track : GetTracks()) track->SetObserverBehaviour(name, behaviour);
}
void VhCTrackManager::SetObserverFirstValueInTracks(const std::string& name, float value) {
  for (VhCTrack* track : GetTracks()) track->SetObserverFirstValue(name, value);
}
void VhCTrackManager::SetObserverSecondValueInTracks(const std::string& name, float value) {
  for (VhCTrack* track : GetTracks()) track->SetObserverSecondValue(name, value);
}
void VhCTrackManager::AddObserverToTracks(VhC3DObserver* observer) {
  // Tests the slots, not the tracks: the array is empty only when the limit is 0. With slots but
  // no tracks the loop simply has nothing to do.
  if (m_tracks.empty()) return;
  for (VhCTrack* track : GetTracks()) track->AddTrackCopyOfObserver(observer);
}
// Returns the number of tracks that have an observer of this name; a null array means counting
// only.
std::int32_t VhCTrackManager::FindObserverInTracks(const std::string& name,
                                                   VhC3DObserver** array) {
  std::int32_t found = 0;
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    VhC3DObserver* copy = m_tracks[i] != nullptr ? m_tracks[i]->FindObserver(name) : nullptr;
    if (copy == nullptr) continue;
    // Stored at the track's slot, not packed: with matches in tracks 0 and 2 of three, entries 0
    // and 2 are set and the result is 2. The array needs one entry per track, and entries without
    // a match are not written, so the caller has to clear them first.
    if (array != nullptr) array[i] = copy;
    ++found;
  }
  return found;
}

// ---- The scene's port -----------------------------------------------------------------------

std::vector<VhCTrack*> VhCTrackManager::GetTracks() {
  std::vector<VhCTrack*> tracks;
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    if (m_tracks[i] != nullptr) tracks.push_back(m_tracks[i]);
  }
  return tracks;
}

std::int32_t VhCTrackManager::GetTrackId(VhCTrack* track) {
  // 0 stands for no track, as the manager numbers its tracks from 1.
  return track != nullptr ? static_cast<std::int32_t>(track->GetTrackID()) : 0;
}

std::string VhCTrackManager::GetTrackName(VhCTrack* track) {
  return track != nullptr ? track->GetName() : std::string();
}

VhC3DMovableBody* VhCTrackManager::FindCloneOf(VhCTrack* track, VhC3DMovableBody* source) {
  return track != nullptr ? track->FindCloneOf(source) : nullptr;
}

VhC3DMovableBody* VhCTrackManager::FindCloneBody(VhCTrack* track, const std::string& name) {
  return track != nullptr ? track->FindCloneBody(name) : nullptr;
}

VhC3DObservers* VhCTrackManager::GetObservers(VhCTrack* track) {
  return track != nullptr ? track->GetObservers() : nullptr;
}

void VhCTrackManager::RemoveClone(VhCTrack*, VhC3DMovableBody*) {
  // The clone leaves its group itself; the track keeps no list of its own.
}

// ---- Backups --------------------------------------------------------------------------------

int VhCTrackManager::BackupTracks(std::unique_ptr<VhCBackupObjectForTrack[]>& array,
                                  std::uint32_t& count) {
  // Both outputs are reset first, so a return of 0 leaves a null array and a count of 0.
  count = 0;
  array.reset();
  if (m_trackCount == 0) return 0;
  array = std::make_unique<VhCBackupObjectForTrack[]>(m_trackCount);
  for (std::uint32_t i = 0; i < m_trackCount; ++i) {
    if (m_tracks[i] != nullptr) m_tracks[i]->FillBackup(array[i]);
    // An empty slot is counted too, with its record left at the defaults, so a record's index
    // stays equal to its slot.
    ++count;
  }
  return 1;
}

int VhCTrackManager::RestoreTracks(std::unique_ptr<VhCBackupObjectForTrack[]> array,
                                   std::uint32_t count) {
  // No backup means nothing to put back, which counts as success.
  if (!array) return 1;
  // Every record goes back to the track it was taken from, found by its stored identity (the
  // ids are renumbered when a track is deleted, and the rebuilt scene numbers its tracks anew);
  // a record without its track is dropped with its buffer, and the user is told.
  int all_found = 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    VhCBackupObjectForTrack& record = array[i];
    VhCTrack* track = nullptr;
    for (std::uint32_t t = 0; t < m_trackCount && track == nullptr; ++t) {
      // RestoreFromBackup both tests and restores: a nonzero result means the track recognised the
      // record and took it, which ends the search. Otherwise the same record is offered to the
      // next track.
      if (m_tracks[t] != nullptr && m_tracks[t]->RestoreFromBackup(record) != 0) {
        track = m_tracks[t];
      }
    }
    if (track != nullptr) continue;
    all_found = 0;
    // The user is told only when frames are really lost; a record without any leaves just the log
    // entry.
    if (record.m_frameBuffer && record.m_frameBuffer->GetCount() > 0) {
      ShowWarning(msg::kBackupWithoutTrack, record.m_name);
    }
    kt::Log(kt::LogLevel::kInfo, kLogCategory,
            kt::Format("the frames of track \"%s\" were dropped: the scene has no such track",
                       record.m_name.c_str()));
  }
  // The array belongs to this call, so the buffers no track took are freed on return.
  return all_found;
}

std::unique_ptr<scenorama::routing::TrackManagerPort::Backup> VhCTrackManager::BackupTracks() {
  auto backup = std::make_unique<TrackBackupRecords>();
  // Without tracks the result is null, which RestoreTracks below accepts as nothing to restore.
  if (BackupTracks(backup->records, backup->count) == 0) return nullptr;
  return backup;
}

bool VhCTrackManager::RestoreTracks(std::unique_ptr<Backup> backup) {
  // Null and a backup of another type both give null here and are reported as success. The records
  // are moved out while the backup object itself lives until the end of the call.
  auto* records = dynamic_cast<TrackBackupRecords*>(backup.get());
  if (records == nullptr) return true;
  return RestoreTracks(std::move(records->records), records->count) != 0;
}
