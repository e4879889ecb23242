/*
 * Holds the motion frames for a group of body clones, together with the track's own observer
 * copies, and mirrors its settings in model attributes. Data source 0 fills the buffer from a
 * motion data file; 1 leaves it to frames taken from the simulation. OnAttributeChanged gathers a
 * change and hands it to SetSource, which checks a file through the shared data point, marks a
 * reload and lets LoadFrameBuffer read it. Clones are kept out of the scene graph until a sample
 * poses them. Detach ends a track's life and must be the last call on it.
 */
#include "scenorama/routing/track.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "feedcore/simulation_data_point.h"
#include "feedcore/simulation_data_tracker.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/responder.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/routing/clone_visibility.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/track_manager.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"

using kt::kernel::VhCKinetraProgressBarManager;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataTracker;
namespace msg = track_messages;

namespace {

constexpr const char* kLogCategory = "tracks";
// The track's index in the manager is added to both bases: the track at index 2 reports under 152
// while its file is read and under 102 for the activity SetSource opens around that read.
constexpr std::int32_t kLoadActivityBase = 150;
constexpr std::int32_t kSourceActivityBase = 100;

// The path the file point reads or writes (stored paths may use backslashes and any case).
std::string PointPath(const std::string& stored) { return kt::ResolveStoredPath(stored).string(); }

// An empty string gives an empty list without asking kt::Split, so a file without bodies cannot
// end up with one nameless body; "a|b" gives two names.
std::vector<std::string> SplitNames(const std::string& names) {
  return names.empty() ? std::vector<std::string>{} : kt::Split(names, '|');
}

void ShowError(std::int32_t id, const std::string& text = {}, const std::string& parameter = {}) {
  GetScenoramaMessageHandler()->DisplayError(id, text, parameter);
}
void RecordError(std::int32_t id, const std::string& text = {},
                 const std::string& parameter = {}) {
  GetScenoramaMessageHandler()->DisplayError(id, text, parameter, true);
}
void ShowWarning(std::int32_t id, const std::string& text = {},
                 const std::string& parameter = {}) {
  GetScenoramaMessageHandler()->DisplayWarning(id, text, parameter);
}

std::string TextOf(const VARIANT& value) { return value.ToString(); }

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

VhCTrack::VhCTrack(const std::string& name, std::uint32_t track_id, VhCTrackManager* manager,
                   VhCSimulationDataPoint* data_point, const std::string& motion_data_file,
                   std::int32_t data_source, std::int32_t auto_update)
    : VhCKinetraAbstractNavigatorObject(manager != nullptr ? manager->GetDocument() : nullptr,
                                        manager, name, 1, ""),
      m_motionDataFile(motion_data_file),
      m_dataPoint(data_point),
      m_trackManager(manager),
      m_trackId(track_id),
      m_dataSource(data_source != 0 ? 1 : 0),
      m_autoUpdate(auto_update != 0 ? 1 : 0) {
  // Set before the observers are created below, because they are handed this scene.
  m_scene = manager != nullptr ? manager->GetScene() : nullptr;
  // The item has to exist before SetName runs, since SetName passes the text on only when there is
  // an item.
  m_item = scenorama::routing::MakeTrackItem(this);
  m_observers = new VhC3DObservers(GetDocument(), nullptr, m_scene, this);
  SetName(name);
  SetText(name);
  // The callback copies the members as they stand now into the object it is given, so the
  // attributes start out equal to the track's state. The offset is a double here but a float in
  // the model, as in the later attribute writes.
  BindToModel(VhESceneObjectType::Track, "", [&](IModelObject* object) {
    scenorama::access::SetAttributeValue(object, "name", kt::com::Variant(name));
    scenorama::access::SetAttributeValue(object, "active", kt::com::Variant::Int(m_active != 0));
    scenorama::access::SetAttributeValue(object, "auto_update",
                                         kt::com::Variant::Int(m_autoUpdate));
    scenorama::access::SetAttributeValue(object, "play_loop",
                                         kt::com::Variant::Int(m_playLoop != 0));
    scenorama::access::SetAttributeValue(object, "data_source",
                                         kt::com::Variant::Int(m_dataSource));
    scenorama::access::SetAttributeValue(object, "mdf_file", kt::com::Variant(m_motionDataFile));
    scenorama::access::SetAttributeValue(object, "time_offset",
                                         kt::com::Variant(static_cast<float>(m_timeOffset)));
    scenorama::access::SetAttributeValue(
        object, "track_id", kt::com::Variant::Int(static_cast<std::int32_t>(m_trackId)));
  });
}

// Detach has already released the observers and set the pointer to null when it ran before; the
// check keeps them from being released twice.
VhCTrack::~VhCTrack() {
  m_item.reset();
  if (m_observers != nullptr) {
    m_observers->DeleteUserObservers();
    m_observers->Release();
    m_observers = nullptr;
  }
}

// A track without a buffer and a track with an empty buffer both report 0.
std::int32_t VhCTrack::GetFrameCount() const {
  return m_frameBuffer ? static_cast<std::int32_t>(m_frameBuffer->GetCount()) : 0;
}

double VhCTrack::GetLatestTime() const {
  return m_frameBuffer ? m_frameBuffer->ComputeLatestTime() : 0.0;
}

void VhCTrack::SetName(const std::string& name) {
  VhCKinetraAbstractNavigatorObject::SetName(name);
  SetText(name);
  if (m_item) m_item->SetText(name);
}

// The scene taken at construction wins; the manager is asked only when there was none. The result
// can still be null, so callers test it.
VhCScene3D* VhCTrack::GetScene() const {
  if (m_scene != nullptr) return m_scene;
  return m_trackManager != nullptr ? m_trackManager->GetScene() : nullptr;
}

// A track that is not in the manager's list counts as index 0, which keeps the progress activity
// ids at or above their base instead of one below it.
std::int32_t VhCTrack::IndexInManager() const {
  const std::int32_t index = m_trackManager != nullptr ? m_trackManager->IndexOfTrack(this) : -1;
  return index < 0 ? 0 : index;
}

// A track without a model object skips the write silently, while an attribute the object lacks is
// logged and skipped, so callers need not test for either case.
void VhCTrack::WriteAttribute(const std::string& name, const kt::com::Variant& value) {
  IModelObject* object = ModelObject();
  if (object == nullptr) return;
  kt::com::ComPtr<IModelAttribute> attribute = scenorama::access::GetAttribute(object, name);
  if (!attribute) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "the track object has no attribute \"" + name + "\"");
    return;
  }
  // Stored without a change event: the track is the one that changed it.
  kt::com::Check(attribute->StoreValue(value), IModelAttribute::kIid);
}

// Writes the members, not the requested values, so calling it after a refused change puts the
// track's real state back into the model. With with_file false the "mdf_file" attribute is left
// alone, as SetSource does for simulation tracks.
void VhCTrack::WriteSourceAttributes(bool with_file) {
  WriteAttribute("active", kt::com::Variant::Int(m_active != 0));
  WriteAttribute("auto_update", kt::com::Variant::Int(m_autoUpdate != 0));
  WriteAttribute("play_loop", kt::com::Variant::Int(m_playLoop != 0));
  WriteAttribute("data_source", kt::com::Variant::Int(m_dataSource != 0));
  if (with_file) WriteAttribute("mdf_file", kt::com::Variant(m_motionDataFile));
  WriteAttribute("time_offset", kt::com::Variant(static_cast<float>(m_timeOffset)));
}

// ---- Activation and clones ------------------------------------------------------------------

void VhCTrack::Activate(VhC3DBodies* clone_group, double time_offset, std::int32_t play_loop,
                        bool copy_observers) {
  // A group of another type becomes null here; the clone searches then find nothing and
  // AddCloneOfBody refuses to add a clone.
  m_cloneGroup = dynamic_cast<VhCMovableBodies*>(clone_group);
  m_timeOffset = time_offset;
  m_playLoop = play_loop != 0 ? 1 : 0;
  m_active = 1;
  if (copy_observers) CopySceneObservers();
  if (ModelObject() != nullptr) {
    WriteAttribute("active", kt::com::Variant::Int(1));
    WriteAttribute("play_loop", kt::com::Variant::Int(m_playLoop));
    WriteAttribute("time_offset", kt::com::Variant(static_cast<float>(m_timeOffset)));
  }
}

// Searches by name within this track's clone group only, so a scene body of the same name is not
// returned.
VhC3DMovableBody* VhCTrack::FindCloneBody(const std::string& name) const {
  if (name.empty() || m_cloneGroup == nullptr) return nullptr;
  return m_cloneGroup->FindBodyByName(name);
}

// Matches on the body a clone was made from rather than on its name, so the search does not depend
// on what the clone is called. The first match in child order wins, and a null source never
// matches.
VhC3DMovableBody* VhCTrack::FindCloneOf(VhC3DMovableBody* source) const {
  if (source == nullptr || m_cloneGroup == nullptr || !m_cloneGroup->HasChildList()) {
    return nullptr;
  }
  for (VhCKinetraAbstractNavigatorObject* child : m_cloneGroup->GetChildren()) {
    auto* clone = dynamic_cast<VhC3DMovableBody*>(child);
    if (clone != nullptr && clone->GetCloneSource() == source) return clone;
  }
  return nullptr;
}

// Finds the scene body of that name, clones it into the track's group and takes the clone out of
// the scene graph until it has a pose. The scene's observers are cloned last because that call
// needs the finished clone's name. Null means that no clone was made.
VhC3DMovableBody* VhCTrack::AddCloneOfBody(const std::string& name) {
  VhCScene3D* scene = GetScene();
  if (m_cloneGroup == nullptr || scene == nullptr || scene->GetObserverCollection() == nullptr) {
    return nullptr;
  }
  auto* source = dynamic_cast<VhC3DMovableBody*>(scene->FindMovableBody(name, nullptr));
  if (source == nullptr) return nullptr;
  VhC3DMovableBody* clone = source->CloneInto(m_cloneGroup, this);
  if (clone == nullptr) return nullptr;
  scenorama::routing::HideCloneUntilPosed(*clone);
  scene->CloneObserversForTrack(clone->GetName(), this);
  return clone;
}

// A name may occur once per track: a second request for the same body is refused with a message,
// because FindCloneBody and AttachObserver look clones up by name. The track is marked modified
// only when a clone was really added.
int VhCTrack::AddClone(const std::string& name) {
  if (name.empty()) {
    RecordError(msg::kCloneNameEmpty);
    return 0;
  }
  if (FindCloneBody(name) != nullptr) {
    ShowError(msg::kCloneExists, name, GetName());
    return 0;
  }
  if (AddCloneOfBody(name) == nullptr) {
    ShowError(msg::kCloneFailed);
    return 0;
  }
  SetModified();
  return 1;
}

// Poses the clones from a single frame read straight from the data point; the track's own frame
// buffer is not used or changed. Returns 0 without a point or a frame, and 1 otherwise, even when
// no clone had a sample.
int VhCTrack::ShowFirstFrame() {
  if (m_dataPoint == nullptr) return 0;
  m_dataPoint->OpenConnection();
  std::uint32_t id = 0;
  VhCSimulationDataFrame* frame = m_dataPoint->GetSimulationData(id);
  m_dataPoint->CloseConnection();
  if (frame == nullptr) return 0;
  if (m_cloneGroup != nullptr && m_cloneGroup->HasChildList()) {
    for (VhCKinetraAbstractNavigatorObject* child : m_cloneGroup->GetChildren()) {
      auto* body = dynamic_cast<VhC3DMovableBody*>(child);
      // Index -1 means the body is tied to no entry of the frame. Such a clone is skipped and, if
      // it was hidden, stays hidden.
      if (body == nullptr || body->GetSimulationDataIndex() == -1) continue;
      const auto* sample = frame->GetSimulationData(body->GetSimulationDataIndex());
      if (sample == nullptr) continue;
      float m[4][4];
      sample->GetMatrix4x4(m);
      body->SetFrameFromSample(m);
      // Comes after the pose is set, so a clone does not enter the scene graph at a place the data
      // never gave it.
      scenorama::routing::ShowPosedClone(*body);
    }
  }
  return 1;
}

// ---- Observer copies ------------------------------------------------------------------------

void VhCTrack::CopySceneObservers() {
  // Does nothing once Detach has released the observers, or when no scene can be reached.
  VhCScene3D* scene = GetScene();
  if (m_observers == nullptr || scene == nullptr) return;
  m_observers->CopyFromScene(scene->GetObserverCollection(nullptr), this);
}

void VhCTrack::AddTrackCopyOfObserver(VhC3DObserver* observer) {
  if (m_observers != nullptr) m_observers->AddTrackCopyOfObserver(observer, this);
}

VhC3DObserver* VhCTrack::FindObserver(const std::string& name) const {
  return m_observers != nullptr ? m_observers->FindObserver(name) : nullptr;
}

void VhCTrack::DeleteObserver(const std::string& name) {
  if (m_observers != nullptr) m_observers->DeleteObserver(name);
}

// Brings the track's copy of an observer in line with a body name. When the track has no clone of
// that name, an existing copy is deleted; when both exist, the copy is moved to the clone; when
// only the clone exists, a copy is created from the scene's observer of the same name.
void VhCTrack::AttachObserver(const std::string& observer_name, const std::string& body_name) {
  if (m_observers == nullptr) return;
  VhC3DMovableBody* clone = FindCloneBody(body_name);
  VhC3DObserver* copy = m_observers->FindChildObserver(observer_name);
  if (clone == nullptr) {
    if (copy != nullptr) m_observers->DeleteObserver(copy->GetName());
    return;
  }
  if (copy != nullptr) {
    copy->SetAttachedBodyLocal(clone);
    return;
  }
  VhCScene3D* scene = GetScene();
  auto* scene_observer = scene != nullptr
                             ? dynamic_cast<VhC3DObserver*>(scene->FindObserver(observer_name))
                             : nullptr;
  // Without a scene observer there are no settings to copy, so no empty observer is created.
  if (scene_observer == nullptr) return;
  VhC3DObserver* created = m_observers->CreateObserver(observer_name, false, false);
  if (created != nullptr) scene_observer->CopyToTrackObserver(created, clone);
}

// Like the two value setters below, this changes only the track's own copy. A name without a copy
// is ignored, and the scene's observer keeps its settings.
void VhCTrack::SetObserverBehaviour(const std::string& observer_name,
                                    const std::string& behaviour) {
  if (VhC3DObserver* copy = m_observers != nullptr ? m_observers->FindChildObserver(observer_name)
                                                   : nullptr) {
    copy->SetBehaviourByName(behaviour);
  }
}

void VhCTrack::SetObserverFirstValue(const std::string& observer_name, float value) {
  if (VhC3DObserver* copy = m_observers != nullptr ? m_observers->FindChildObserver(observer_name)
                                                   : nullptr) {
    copy->SetFirstCameraValueLocal(value);
  }
}

void VhCTrack::SetObserverSecondValue(const std::string& observer_name, float value) {
  if (VhC3DObserver* copy = m_observers != nullptr ? m_observers->FindChildObserver(observer_name)
                                                   : nullptr) {
    copy->SetSecondCameraValueLocal(value);
  }
}

// Observers that refer to the body are deleted first, while it still hangs in its group; after
// RemoveFromParent they would be attached to a body the track no longer has.
void VhCTrack::RemoveObserversOfBody(VhC3DMovableBody* body) {
  if (body == nullptr) return;
  if (m_observers != nullptr) m_observers->DeleteObserversOfBody(body);
  body->RemoveFromParent();
}

// ---- Frame buffer ---------------------------------------------------------------------------

void VhCTrack::SetTrackID(std::uint32_t id) {
  // Frames carry the id of their track, so a buffer already held is stamped again. Buffers that
  // arrive later get the id in SetFrameBuffer, LoadFrameBuffer or RestoreFromBackup.
  m_trackId = id;
  if (m_frameBuffer) m_frameBuffer->SetTrackIDOfFrames(id);
}

// Takes ownership of the buffer. The old one goes through ClearBuffer rather than being
// overwritten, because the replay table has to drop it first. Passing null leaves the track empty.
void VhCTrack::SetFrameBuffer(std::unique_ptr<VhCSimulationDataFrames> buffer) {
  ClearBuffer();
  m_frameBuffer = std::move(buffer);
  if (m_frameBuffer) m_frameBuffer->SetTrackIDOfFrames(m_trackId);
  UpdateBufferEmptyAttribute();
}

// Without a buffer this returns before touching the attribute, which is why callers that install
// or load a buffer update "buffer_empty" themselves.
void VhCTrack::ClearBuffer() {
  if (!m_frameBuffer) return;
  // The replay table must not keep the buffer that goes.
  if (m_trackManager != nullptr) m_trackManager->GetReplayTable().RemoveByFrameBuffer(m_frameBuffer.get());
  // Only now may the frames be destroyed: the table entry above was looked up by this pointer.
  m_frameBuffer.reset();
  UpdateBufferEmptyAttribute();
}

// Goes by the number of frames and not by the presence of a buffer: a buffer with 0 frames is
// written as 1, one with 5 frames as 0.
void VhCTrack::UpdateBufferEmptyAttribute() {
  if (ModelObject() == nullptr) return;
  WriteAttribute("buffer_empty", kt::com::Variant::Int(GetFrameCount() <= 0 ? 1 : 0));
}

// Drops the frames, file and timing, but leaves the data source, the auto-update flag and the
// clones as they are. The cleared settings are not written to the model here.
void VhCTrack::Reset() {
  ClearBuffer();
  m_bodyNames.clear();
  m_motionDataFile.clear();
  m_timeOffset = 0.0;
  m_playLoop = 0;
}

// Frames already held are kept. Clearing the reload mark together with the file name leaves
// nothing for LoadFrameBuffer to read, and with source 1 it simply hands back the current buffer.
void VhCTrack::SwitchToSimulationSource() {
  m_bodyNames.clear();
  m_motionDataFile.clear();
  m_reloadDue = 0;
  m_dataSource = 1;
}

// Checks whether a file can serve as the track's source without loading its frames into the track.
// On success it returns 1 with the body names replaced; on failure it returns 0 with message_id
// set. warning becomes 1 for a file that is only conditionally safe, which is still accepted.
int VhCTrack::OpenMotionDataFile(const std::string& path, std::int32_t& message_id, int& warning) {
  warning = 0;
  const std::string previous_names = m_bodyNames;
  m_bodyNames.clear();
  const auto fail = [&](std::int32_t id) {
    message_id = id;
    warning = 0;
    // The track keeps what it had: its buffer, file, offset and loop still match its
    // attributes; only the shared point was reset.
    m_bodyNames = previous_names;
    return 0;
  };
  if (path.empty()) return fail(msg::kInvalidMotionFile);
  if (m_dataPoint == nullptr) return fail(msg::kNoFilePoint);
  // The point is shared, so settings left from an earlier use are dropped before this file is set
  // up.
  m_dataPoint->Reset();
  m_dataPoint->SetInitialStreamMode(0);
  if (m_dataPoint->SetChannelProperties("MDF", PointPath(path), 1, 0) == 0) {
    return fail(msg::kInvalidMotionFile);
  }
  // Opened and closed at once, just to learn whether it can be opened before its safety is asked
  // for.
  if (m_dataPoint->OpenConnection() == 0) return fail(msg::kFileNotOpened);
  m_dataPoint->CloseConnection();
  std::uint32_t reason = 0;
  // Only a file reported as not safe is refused. The conditional case notes its message and goes
  // on to the body names, where a failure still resets warning to 0.
  switch (m_dataPoint->IsTrackSafe(reason)) {
    case SimulationDataPoints::TRACK_NOT_SAFE: return fail(msg::kFileNotTrackSafe);
    case SimulationDataPoints::TRACK_CONDITIONALLY_SAFE:
      message_id = msg::kConditionallySafeFile;
      warning = 1;
      break;
    default: break;
  }
  std::string names;
  if (m_dataPoint->GetBodies(&names, 1) == 0) return fail(msg::kNoBodyNames);
  m_bodyNames = names;
  m_dataPoint->SetInitialStreamMode(1);
  return 1;
}

// Returns the frames to play, reading the file only when a reload is due. A simulation track gets
// what it holds, a file track without a file is emptied, and a file already read is not read
// again. The track keeps ownership, so the pointer is valid only until the buffer is cleared or
// replaced. With quiet set, no message is shown.
VhCTrack::VhCSimulationDataFrames* VhCTrack::LoadFrameBuffer(bool quiet) {
  if (m_dataSource == 1) return m_frameBuffer.get();
  if (m_motionDataFile.empty()) {
    ClearBuffer();
    return nullptr;
  }
  if (m_reloadDue == 0) return m_frameBuffer.get();
  // The old frames go before capacity is checked and the file is read, so the two sets are never
  // held side by side.
  ClearBuffer();
  // Returning here leaves the reload mark set, so a later call tries again once there is room.
  if (m_trackManager != nullptr && m_trackManager->GetFreeFrameCapacity() == 0) {
    if (!quiet) ShowError(msg::kNoFrameCapacity, m_motionDataFile);
    return nullptr;
  }
  if (m_dataPoint != nullptr) {
    m_dataPoint->Reset();
    m_dataPoint->ResetMessageStack();
    m_dataPoint->SetProgressBarActivityID(kLoadActivityBase + IndexInManager());
    if (m_dataPoint->SetChannelProperties("MDF", PointPath(m_motionDataFile), 1, 0) == 0) {
      m_dataPoint->ResetMessageStack();
      // The mark also stays set here, and the track remains without frames until a later attempt
      // succeeds.
      return nullptr;
    }
    // The point gives the buffer up and the track owns it from here on, so a later Reset of the
    // shared point does not touch these frames.
    m_frameBuffer = m_dataPoint->RelinquishFrameBuffer();
    if (m_frameBuffer) m_frameBuffer->SetTrackIDOfFrames(m_trackId);
    // Cleared even if the point had no buffer to give: later calls then return null without
    // reading the file again, until SetSource marks it once more.
    m_reloadDue = 0;
    VhTTrackStreamNames names;
    std::string bodies;
    // When the names cannot be read, m_bodyNames keeps its former value while the stream names get
    // an empty body list.
    if (m_dataPoint->GetBodies(&bodies, 0) != 0) {
      m_bodyNames = bodies;
      names.bodies = SplitNames(bodies);
    }
    m_dataPoint->getInstrumentNames(names.instruments, false);
    m_dataPoint->getInstrumentUnits(names.units, false);
    m_streamNames = std::move(names);
    if (m_dataPoint->GetMessageStack() && !quiet) {
      ShowWarning(msg::kFileReadWithMessages, m_motionDataFile, GetName());
    }
  }
  UpdateBufferEmptyAttribute();
  return m_frameBuffer.get();
}

// Copies the live simulation frames into this track. The checks run from cheap to final: there
// must be live frames, they must fit, and they must be safe for a track. Each way out passes
// through finish, so "buffer_empty" is brought up to date even when nothing was copied.
void VhCTrack::FetchSimulationData() {
  VhCSimulationDataController* controller =
      m_trackManager != nullptr ? m_trackManager->GetController() : nullptr;
  const std::int64_t live = controller != nullptr ? controller->GetActiveFrameCount() : 0;
  const auto finish = [this] { UpdateBufferEmptyAttribute(); };
  if (live <= 0) {
    ShowWarning(msg::kLiveBufferEmpty);
    return finish();
  }
  // The track's present frames count as room because the copy replaces them. With 100 frames free,
  // 400 held and 450 live, room is 500 and the copy fits, although 450 is more than what is free.
  const std::int64_t room = (m_trackManager != nullptr ? m_trackManager->GetFreeFrameCapacity() : 0) +
                            static_cast<std::int64_t>(GetFrameCount());
  if (room < live) {
    ShowError(msg::kLiveDoesNotFit);
    return finish();
  }
  // The manager cannot be null here: live is above 0 only if a controller was found, and the
  // controller comes from the manager.
  switch (m_trackManager->GetActiveTrackSafety()) {
    case SimulationDataPoints::TRACK_NOT_SAFE:
      ShowError(msg::kLiveNotTrackSafe);
      return finish();
    case SimulationDataPoints::TRACK_CONDITIONALLY_SAFE:
      ShowWarning(msg::kLiveConditionallySafe);
      break;
    default: break;
  }
  // The buffer is cleared only when it is replaced: while another track follows the
  // simulation nothing is copied, and this track keeps its frames.
  if (m_trackManager->GetAutoUpdate().GetTrack() == nullptr) {
    ClearBuffer();
    m_trackManager->FetchIntoTrack(this);
  }
  finish();
}

// Writes the buffer to a file through the shared data point. Returns 1 only if every frame was
// accepted, the point raised no messages and the file exists afterwards; an empty buffer or empty
// path gives 0 without touching the point.
int VhCTrack::StoreFrameBuffer(const std::string& path) {
  if (!m_frameBuffer || m_frameBuffer->GetCount() < 1 || m_dataPoint == nullptr || path.empty()) {
    return 0;
  }
  const std::uint32_t count = m_frameBuffer->GetCount();
  m_frameBuffer->PrepareForTimeSyncReplay(m_playLoop, 0);
  // The frame count goes into the upper 16 bits and 2 into the lower ones: 3 frames give 3 * 65536
  // + 2 = 196610. The modulo keeps the product within 32 bits.
  const std::uint32_t mode = (count % 65536u) * 65536u + 2u;
  m_dataPoint->Reset();
  m_dataPoint->ResetMessageStack();
  const std::string target = PointPath(path);
  if (m_dataPoint->SetChannelProperties("MDF", target, static_cast<std::int32_t>(mode), 0) == 0) {
    m_dataPoint->ResetMessageStack();
    return 0;
  }
  // The file names the buffer's streams and keeps its time stamps and safety.
  m_dataPoint->setBodyNames(m_streamNames.bodies);
  m_dataPoint->setInstrumentNames(m_streamNames.instruments);
  m_dataPoint->setInstrumentUnits(m_streamNames.units);
  m_dataPoint->SetTimestampSupport(m_frameBuffer->GetTimestampsSupported());
  m_dataPoint->SetTrackSafety(m_frameBuffer->GetTrackSafety());
  if (m_dataPoint->OpenConnection() == 0) {
    m_dataPoint->ResetMessageStack();
    return 0;
  }
  bool written = true;
  VhCSimulationDataTracker list;
  // The cursor stands on the oldest frame: it is written first, then every following one.
  std::uint32_t id = 0;
  for (VhCSimulationDataFrame* frame = m_frameBuffer->GetRecent(id); frame != nullptr;
       frame = m_frameBuffer->GetNext(id, nullptr)) {
    // The list carries one frame per call and is emptied before the next; otherwise earlier frames
    // would be handed over again.
    list.AddTail(frame);
    const int result = m_dataPoint->SetSimulationData(list);
    list.RemoveAll();
    if (result == 0) {
      written = false;
      break;
    }
  }
  m_dataPoint->CloseConnection();
  // Asked after the connection is closed, so that messages from closing count too, and before
  // Reset is called on the point.
  const bool had_messages = m_dataPoint->GetMessageStack() != nullptr;
  m_dataPoint->Reset();
  std::error_code error;
  // The error_code overload reports a missing or unreadable path as false instead of throwing, so
  // that case ends in the log line as well.
  if (!written || had_messages || !std::filesystem::is_regular_file(target, error)) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "the frames of track \"" + GetName() + "\" could not be written to " + target);
    return 0;
  }
  return 1;
}

// Without ask the given path is used unchanged. With ask, path is an output: it is emptied first
// and filled only after a successful store, so a cancelled dialog and a failed write both leave it
// empty.
int VhCTrack::StoreFrameBufferAs(std::string& path, bool ask) {
  if (!ask) return StoreFrameBuffer(path);
  path.clear();
  kt::ui::FileDialog dialog(false, "mdf", "*.mdf",
                            kt::ui::OFN_HIDEREADONLY | kt::ui::OFN_OVERWRITEPROMPT,
                            "Motion Data file (*.mdf)|*.mdf||");
  if (dialog.DoModal() != kt::ui::IDOK) return 0;
  const std::string chosen = dialog.GetPathName();
  const int result = StoreFrameBuffer(chosen);
  if (result != 0) path = chosen;
  return result;
}

// The one place where file, offset, loop, source and auto-update change together. A simulation
// source, an empty path and a file each take their own branch. Returns 0 only if the file was
// refused, and then the track keeps its former settings.
int VhCTrack::SetSource(const std::string& path, double time_offset, std::int32_t play_loop,
                        std::int32_t data_source, std::int32_t auto_update) {
  // Brought to 0 or 1 first, so that 5 and 1 compare equal to a stored 1 and do not count as a
  // change.
  play_loop = play_loop != 0 ? 1 : 0;
  data_source = data_source != 0 ? 1 : 0;
  auto_update = auto_update != 0 ? 1 : 0;
  // Has to be decided before the branches below overwrite the members it compares with.
  if (path != m_motionDataFile || time_offset != m_timeOffset || play_loop != m_playLoop ||
      data_source != m_dataSource || auto_update != m_autoUpdate) {
    SetModified();
  }
  if (data_source != 0) {
    m_motionDataFile.clear();
    // Frames that came from a file do not belong to a simulation track. If the source was 1
    // already, the frames are simulation frames and stay.
    if (m_dataSource == 0) ClearBuffer();
    m_timeOffset = time_offset;
    m_playLoop = play_loop;
    m_dataSource = 1;
    m_autoUpdate = auto_update;
    // Called after m_autoUpdate is set, and for either value of the flag, so the manager sees the
    // track's new state.
    if (m_trackManager != nullptr) m_trackManager->RegisterAutoUpdate(this);
    WriteSourceAttributes(false);
    return 1;
  }
  // A file track does not follow the simulation.
  const auto leave_auto_update = [&] {
    // Only switching off takes effect for a file track. A request for 1 leaves the flag as it was,
    // and WriteSourceAttributes then puts the real value back into the model.
    if (auto_update == 0 && m_autoUpdate != 0) {
      m_autoUpdate = 0;
      if (m_trackManager != nullptr) m_trackManager->GetAutoUpdate().Forget(this);
    }
  };
  // An empty path is valid and means a file track without a file: it holds no frames and still
  // returns 1.
  if (path.empty()) {
    if (m_trackManager != nullptr) m_trackManager->ClearReplayTable();
    ClearBuffer();
    m_motionDataFile.clear();
    m_timeOffset = time_offset;
    m_playLoop = play_loop;
    m_dataSource = 0;
    leave_auto_update();
    WriteSourceAttributes(true);
    return 1;
  }
  std::int32_t message_id = 0;
  int warning = 0;
  // Runs before any setting is assigned, so a refused file needs no undoing here.
  if (OpenMotionDataFile(path, message_id, warning) == 0) {
    ShowError(message_id, path);
    // The track is unchanged: its attributes get its own values back.
    WriteSourceAttributes(true);
    return 0;
  }
  if (path != m_motionDataFile) {
    if (m_trackManager != nullptr) m_trackManager->ClearReplayTable();
    ClearBuffer();
    m_reloadDue = 1;
    m_motionDataFile = path;
  } else {
    // The same file: what is loaded stays (a track that holds nothing reads it again).
    m_reloadDue = m_frameBuffer ? 0 : 1;
  }
  m_timeOffset = time_offset;
  m_playLoop = play_loop;
  // Must be set before LoadFrameBuffer below, which returns without reading while the source is
  // still 1.
  m_dataSource = 0;
  leave_auto_update();
  // Without a manager the mark simply stays set, and the next LoadFrameBuffer call reads the file.
  if (m_reloadDue != 0 && m_trackManager != nullptr) {
    const std::int32_t activity = kSourceActivityBase + IndexInManager();
    VhCKinetraProgressBarManager::ConnectProgressActivity(activity, "Loading Simulation Data....",
                                                          "Loading Simulation Data");
    VhCKinetraProgressBarManager::SetProgresStepCount(activity, 1);
    VhCKinetraProgressBarManager::StepProgressActivity(activity);
    LoadFrameBuffer(false);
    VhCKinetraProgressBarManager::DisconnectProgressActivity(activity);
  }
  // Written last, so the attributes show what the track actually took over.
  WriteSourceAttributes(true);
  return 1;
}

// ---- Backups --------------------------------------------------------------------------------

void VhCTrack::FillBackup(VhCBackupObjectForTrack& backup) {
  backup.m_trackId = m_trackId;
  backup.m_internalId = GetId();
  backup.m_name = GetName();
  // The frames are moved, not copied: the track has none afterwards until RestoreFromBackup
  // returns them. The stream names are copied and stay with the track.
  backup.m_frameBuffer = std::move(m_frameBuffer);
  backup.m_dataSource = m_dataSource;
  backup.m_streamNames = m_streamNames;
}

// Gives a record's frames back to the track they belong to. A record of another track returns 0
// and keeps its frames, so it can be offered to the next one.
int VhCTrack::RestoreFromBackup(VhCBackupObjectForTrack& backup) {
  // The record of this track: taken from it (same stored identity), else, for a record without
  // one, of the same id.
  const bool same = !backup.m_internalId.empty()
                        ? kt::EqualsIgnoreCase(backup.m_internalId, GetId())
                        : backup.m_trackId == m_trackId;
  if (!same) return 0;
  ClearBuffer();
  m_frameBuffer = std::move(backup.m_frameBuffer);
  if (m_frameBuffer) m_frameBuffer->SetTrackIDOfFrames(m_trackId);
  m_dataSource = backup.m_dataSource;
  m_streamNames = backup.m_streamNames;
  // Otherwise the next LoadFrameBuffer of a file track would throw the restored frames away and
  // read the file again.
  m_reloadDue = 0;
  UpdateBufferEmptyAttribute();
  return 1;
}

// ---- Life cycle -----------------------------------------------------------------------------

void VhCTrack::Detach(bool forget_in_views) {
  // Done while the manager is still at hand, because ClearBuffer takes the buffer out of its
  // replay table.
  ClearBuffer();
  if (m_trackManager != nullptr) {
    m_trackManager->GetAutoUpdate().Forget(this);
    // Views that refer to this track's id are rewritten to -1, so none is left naming a track that
    // is gone.
    if (forget_in_views) m_trackManager->RewriteViewTracks(m_trackId, -1);
  }
  if (m_observers != nullptr) {
    m_observers->DeleteUserObservers();
    m_observers->Release();
    // Null tells the destructor, and the observer methods, that there is nothing left to release
    // or search.
    m_observers = nullptr;
  }
  if (m_cloneGroup != nullptr) {
    // The group belongs to the scene's list, so the scene removes it; the pointer is cleared so
    // that later searches find no clones.
    if (VhCScene3D* scene = GetScene()) scene->RemoveMovableBodiesGroup(m_cloneGroup);
    m_cloneGroup = nullptr;
  }
  // The manager's list holds the last reference: nothing may follow this line.
  RemoveFromParent();
}

// ---- Data-model overrides -------------------------------------------------------------------

void VhCTrack::CopyModelAttributes(IModelObject* source) {
  if (source == nullptr) kt::com::Raise(E_POINTER, IModelObject::kIid, "No object to copy.");
  // A copied track object never claims a buffer.
  if (scenorama::access::HasAttribute(source, "buffer_empty")) {
    scenorama::access::SetAttributeValue(source, "buffer_empty", kt::com::Variant::Int(1));
  } else {
    scenorama::access::AddAttribute(source, "buffer_empty", "1", "int");
  }
}

// Works on copies of the five source settings. A branch changes the copies it concerns, and a
// single SetSource call at the end applies them, so checks, reload and write-back happen in one
// place. Name and track id bypass this and are applied at once.
void VhCTrack::OnAttributeChanged(const std::string&, const std::string& attribute_name,
                                  const VARIANT& value) {
  double offset = m_timeOffset;
  std::int32_t auto_update = m_autoUpdate;
  std::int32_t loop = m_playLoop;
  std::int32_t source = m_dataSource;
  std::string path = m_motionDataFile;
  // The flags (and the data source: 0 the stream, 1 a file) are 0 or 1; one that is not is told
  // and the track's own goes back into the attribute.
  const auto flag = [&](std::int32_t& field) {
    if (const auto v = scenorama::scene::CheckedInt(value, 0, 1, GetName(), attribute_name)) {
      field = *v;
    } else {
      KeepOwnValue(attribute_name, kt::com::Variant::Int(field));
    }
  };
  if (attribute_name == "auto_update") {
    flag(auto_update);
  } else if (attribute_name == "play_loop") {
    flag(loop);
  } else if (attribute_name == "data_source") {
    flag(source);
  } else if (attribute_name == "time_offset") {
    // Text that is no number becomes NaN and fails the finite check. The cast to float rounds the
    // value the way the attribute stores it.
    const double number = static_cast<float>(value.ToDouble(std::nan("")));
    if (std::isfinite(number)) {
      offset = number;
    } else {
      // Told, and the offset the track keeps goes back into the attribute.
      scenorama::scene::FileReadReport::BadValue(GetName() + " \"time_offset\"",
                                                 kt::com::Variant(value).ToString(),
                                                 scenorama::scene::VhEValueRange::kAny);
      KeepOwnValue("time_offset", kt::com::Variant(static_cast<float>(m_timeOffset)));
    }
  } else if (attribute_name == "mdf_file") {
    path = TextOf(value);
  } else if (attribute_name == "name") {
    SetName(TextOf(value));
  } else if (attribute_name == "track_id") {
    if (const auto id = scenorama::scene::CheckedInt(
            value, 0, std::numeric_limits<std::int32_t>::max(), GetName(), attribute_name)) {
      SetTrackID(static_cast<std::uint32_t>(*id));
    } else {
      KeepOwnValue(attribute_name, kt::com::Variant::Int(static_cast<std::int32_t>(m_trackId)));
    }
  } else if (attribute_name == "ClearBuffer") {
    // Emptying the path too makes the comparison below call SetSource for a track that had a file;
    // with the path kept, the track would still name a file whose frames were dropped. A track
    // without a path just loses its buffer.
    path.clear();
    ClearBuffer();
  } else if (attribute_name == "FetchSimulationData") {
    FetchSimulationData();
    // The copies were taken before the fetch, which may have changed the source and file. Without
    // reading them again, the comparison below would put the old values back.
    source = m_dataSource;
    path = m_motionDataFile;
  } else if (attribute_name == "StoreFrameBuffer") {
    const std::string target = TextOf(value);
    // Only a written file becomes the track's file; a failed store changes nothing.
    if (StoreFrameBuffer(target) != 0) {
      // With a new path, SetSource checks the written file and loads the track from it. If a file
      // track stores to its own path, nothing differs and the frames in memory stay.
      path = target;
      source = 0;
    } else {
      ShowError(530, target);
    }
  }
  // Without a difference SetSource is not called, so writing a value the track already has
  // triggers no file check or reload.
  if (path != m_motionDataFile || offset != m_timeOffset || loop != m_playLoop ||
      source != m_dataSource || auto_update != m_autoUpdate) {
    SetSource(path, offset, loop, source, auto_update);
  }
  SetModified();
}

// ---- Legacy ini scenes ----------------------------------------------------------------------

bool VhCTrack::ReadCloneName(VhCIniAccessObject* ini, const std::string& section,
                             std::string& name) {
  // Anything but S_OK counts as no name, which is how the caller recognises the end of the
  // numbered sections.
  return ini != nullptr && ini->ReadValue(section, "Name", name) == S_OK;
}

// The result tells whether the section exists, not whether a clone was made: a section naming an
// unknown body still returns 1, so the sections after it are read too.
int VhCTrack::LoadCloneFromIni(VhCIniAccessObject* ini, const std::string& section) {
  VhCScene3D* scene = GetScene();
  if (scene == nullptr) return 0;
  std::string name;
  if (!ReadCloneName(ini, section, name)) return 0;
  auto* bodies = dynamic_cast<VhCMovableBodies*>(scene->GetMovableBodiesGroup(0));
  VhC3DMovableBody* body = bodies != nullptr ? bodies->FindBodyByName(name) : nullptr;
  if (body != nullptr && m_cloneGroup != nullptr) {
    if (VhC3DMovableBody* clone = body->CloneInto(m_cloneGroup, this)) {
      clone->ReadLegacySection(ini, section);
      // A loaded clone has its stored settings but no sample yet, so it waits outside the scene
      // graph like one made by AddCloneOfBody.
      scenorama::routing::HideCloneUntilPosed(*clone);
    }
  }
  return 1;
}

void VhCTrack::LoadClonesFromIni(VhCIniAccessObject* ini, std::int32_t track_number) {
  // Sections count from 1 without gaps. For track 2 with two clones, MOVABLE_CLONE_T2_1 and
  // MOVABLE_CLONE_T2_2 are read and the absent MOVABLE_CLONE_T2_3 ends the loop.
  for (std::int32_t k = 1;; ++k) {
    if (LoadCloneFromIni(ini, kt::Format("MOVABLE_CLONE_T%d_%d", track_number, k)) == 0) break;
  }
  // Runs after the loop, when all the clones have been made.
  CopySceneObservers();
}

// ---- When clones show -----------------------------------------------------------------------

namespace scenorama::routing {

// A hidden clone's node is out of the scene graph (not masked: the clone's own changes, its dye,
// materials and render mode, still walk its node).
void HideCloneUntilPosed(VhC3DMovableBody& clone) {
  osg::Group* holder = clone.GetHolderGroup();
  osg::Node* node = clone.GetNode();
  // The membership test makes repeated calls harmless. The holder gives up its reference on
  // removal, so the node lives on only through the reference the clone keeps.
  if (holder != nullptr && node != nullptr && holder->containsNode(node)) holder->removeChild(node);
}

// Takes every clone of the track out of the scene graph; each returns on its own when
// ShowPosedClone is called for it.
void HideClonesUntilPosed(VhCTrack& track) {
  VhCMovableBodies* group = track.GetCloneGroup();
  if (group == nullptr || !group->HasChildList()) return;
  for (VhCKinetraAbstractNavigatorObject* child : group->GetChildren()) {
    if (auto* clone = dynamic_cast<VhC3DMovableBody*>(child)) HideCloneUntilPosed(*clone);
  }
}

void ShowPosedClone(VhC3DMovableBody& body) {
  // A body without a clone source is an ordinary scene body, which the hiding side never concerns,
  // so it is left alone.
  if (body.GetCloneSource() == nullptr) return;
  osg::Group* holder = body.GetHolderGroup();
  // A node can be added to an osg group twice and would then be drawn twice, hence the
  // containsNode test before adding.
  osg::Node* node = body.GetNode();
  // Back in the scene graph; the clone's "visible" setting (its node's mask) decides whether it
  // is drawn.
  if (holder != nullptr && node != nullptr && !holder->containsNode(node)) holder->addChild(node);
}

// Needs both conditions: a clone set to visible but not yet posed is not shown, and neither is a
// posed clone whose visible setting is off.
bool IsCloneShown(const VhC3DMovableBody& clone) {
  const osg::Group* holder = clone.GetHolderGroup();
  return holder != nullptr && holder->containsNode(clone.GetNode()) && clone.IsVisible();
}

}  // namespace scenorama::routing
