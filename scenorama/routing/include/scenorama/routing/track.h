// A track: a recorded motion replayed beside the live simulation. It holds a frame buffer, read
// from a motion data file through the track manager's file point or copied from the live
// point's buffer, a clone group of the scene (copies of the scene's movable bodies posed from
// the track's frames) and its own copies of the scene's observers that follow the clones. Every
// frame it delivers carries its track id, which selects its clone group in the scene receiver.
// In the host's attribute model a track is an object of type 8 whose attributes mirror its
// settings; the three attribute names "ClearBuffer", "FetchSimulationData" and
// "StoreFrameBuffer" are commands that the host's property grid sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "feedcore/simulation_data_frames.h"
#include "scenorama/routing/track_items_port.h"
#include "scenorama/scene/abstract_object.h"

namespace SimulationDataPoints {
class VhCSimulationDataPoint;
}
class VhCTrackManager;
class VhC3DObservers;
class VhC3DObserver;
class VhC3DMovableBody;
class VhC3DBodies;
class VhCMovableBodies;
class VhCScene3D;
class VhCIniAccessObject;
class VhCBackupObjectForTrack;

// Message ids of the tracks (texts in the host's catalogue).
namespace track_messages {
inline constexpr std::int32_t kTrackLimit = 422;
inline constexpr std::int32_t kNoBufferForReplay = 425;
inline constexpr std::int32_t kInvalidMotionFile = 426;
inline constexpr std::int32_t kCloneFailed = 427;
inline constexpr std::int32_t kCloneExists = 428;
inline constexpr std::int32_t kCloneNameEmpty = 429;
inline constexpr std::int32_t kConditionallySafeFile = 433;
inline constexpr std::int32_t kFileNotTrackSafe = 434;
inline constexpr std::int32_t kLiveNotTrackSafe = 435;
inline constexpr std::int32_t kLiveConditionallySafe = 437;
inline constexpr std::int32_t kNoFilePoint = 438;
inline constexpr std::int32_t kNoBodyNames = 439;
inline constexpr std::int32_t kNoCloneGroup = 442;
inline constexpr std::int32_t kNoTrackObject = 443;
inline constexpr std::int32_t kNoFrameCapacity = 444;
inline constexpr std::int32_t kLiveDoesNotFit = 445;
inline constexpr std::int32_t kLiveBufferEmpty = 447;
inline constexpr std::int32_t kFileNotOpened = 449;
inline constexpr std::int32_t kSimulationNotTrackSafe = 450;
inline constexpr std::int32_t kSimulationConditionallySafe = 451;
inline constexpr std::int32_t kAutoUpdateDoesNotFit = 452;
inline constexpr std::int32_t kFileReadWithMessages = 453;
inline constexpr std::int32_t kSourceRelocated = 470;
// A backup's frames had no track to go back to after the scene was built again (track name).
inline constexpr std::int32_t kBackupWithoutTrack = 471;
}  // namespace track_messages

// What a stored buffer carries besides its frames: the stream names and units, so that a file
// written from it names its bodies and instruments.
struct VhTTrackStreamNames {
  std::vector<std::string> bodies;
  std::vector<std::string> instruments;
  std::vector<std::string> units;
};

class VhCTrack : public VhCKinetraAbstractNavigatorObject {
 public:
  using VhCSimulationDataFrames = SimulationDataPoints::VhCSimulationDataFrames;
  using VhCSimulationDataPoint = SimulationDataPoints::VhCSimulationDataPoint;

  // A child of the manager (its list holds the reference), bound to a new host object of type
  // 8 with the track's attributes except "buffer_empty". Reload due, not active, no clone group.
  VhCTrack(const std::string& name, std::uint32_t track_id, VhCTrackManager* manager,
           VhCSimulationDataPoint* data_point, const std::string& motion_data_file,
           std::int32_t data_source, std::int32_t auto_update);
  ~VhCTrack() override;

  // ---- Identity and settings ----
  std::uint32_t GetTrackID() const { return m_trackId; }
  // The buffer's frames get the id at once (and every frame that enters the buffer later), so
  // that a replay hands them on without writing into them.
  void SetTrackID(std::uint32_t id);
  double GetTimeOffset() const { return m_timeOffset; }
  std::int32_t GetPlayLoop() const { return m_playLoop; }
  std::int32_t GetDataSource() const { return m_dataSource; }
  std::int32_t GetAutoUpdate() const { return m_autoUpdate; }
  void ClearAutoUpdate() { m_autoUpdate = 0; }
  bool HasMotionDataFile() const { return !m_motionDataFile.empty(); }
  const std::string& GetMotionDataFile() const { return m_motionDataFile; }
  void SetMotionDataFile(const std::string& path) { m_motionDataFile = path; }
  const std::string& GetBodyNames() const { return m_bodyNames; }
  std::int32_t IsReloadDue() const { return m_reloadDue; }
  std::int32_t IsActive() const { return m_active; }
  std::int32_t GetFrameCount() const;
  double GetLatestTime() const;
  VhCSimulationDataFrames* GetFrameBuffer() const { return m_frameBuffer.get(); }
  VhCTrackManager* GetTrackManager() const { return m_trackManager; }
  // Stores the display name and the navigator item's text.
  void SetName(const std::string& name);

  // ---- Activation and clone bodies ----
  void Activate(VhC3DBodies* clone_group, double time_offset, std::int32_t play_loop,
                bool copy_observers);
  VhCMovableBodies* GetCloneGroup() const { return m_cloneGroup; }
  VhC3DMovableBody* FindCloneBody(const std::string& name) const;
  VhC3DMovableBody* FindCloneOf(VhC3DMovableBody* source) const;
  VhC3DMovableBody* AddCloneOfBody(const std::string& name);
  // 1 on success; 429 (recorded) for an empty name, 428 for a name the group holds, 427 when
  // cloning failed.
  int AddClone(const std::string& name);
  // The file point's first frame poses the clones; 1 when there was one.
  int ShowFirstFrame();

  // ---- Observer copies ----
  VhC3DObservers* GetObservers() const { return m_observers; }
  void CopySceneObservers();
  void AddTrackCopyOfObserver(VhC3DObserver* observer);
  VhC3DObserver* FindObserver(const std::string& name) const;
  void DeleteObserver(const std::string& name);
  void AttachObserver(const std::string& observer_name, const std::string& body_name);
  void SetObserverBehaviour(const std::string& observer_name, const std::string& behaviour);
  void SetObserverFirstValue(const std::string& observer_name, float value);
  void SetObserverSecondValue(const std::string& observer_name, float value);
  // The observer copies of the body go, then the body leaves its collection.
  void RemoveObserversOfBody(VhC3DMovableBody* body);

  // ---- Frame buffer ----
  void SetFrameBuffer(std::unique_ptr<VhCSimulationDataFrames> buffer);
  void ClearBuffer();
  void UpdateBufferEmptyAttribute();
  void Reset();
  void SwitchToSimulationSource();
  // 1 when the file opens on the file point; else 0 with the message id (the caller reports).
  int OpenMotionDataFile(const std::string& path, std::int32_t& message_id, int& warning);
  VhCSimulationDataFrames* LoadFrameBuffer(bool quiet);
  void FetchSimulationData();
  int StoreFrameBuffer(const std::string& path);
  int StoreFrameBufferAs(std::string& path, bool ask);
  int SetSource(const std::string& path, double time_offset, std::int32_t play_loop,
                std::int32_t data_source, std::int32_t auto_update);
  // The names and units that travel with the buffer.
  const VhTTrackStreamNames& GetStreamNames() const { return m_streamNames; }
  void SetStreamNames(VhTTrackStreamNames names) { m_streamNames = std::move(names); }

  // ---- Backups ----
  void FillBackup(VhCBackupObjectForTrack& backup);
  int RestoreFromBackup(VhCBackupObjectForTrack& backup);

  // ---- Legacy ini scenes ----
  void LoadClonesFromIni(VhCIniAccessObject* ini, std::int32_t track_number);
  int LoadCloneFromIni(VhCIniAccessObject* ini, const std::string& section);
  static bool ReadCloneName(VhCIniAccessObject* ini, const std::string& section,
                            std::string& name);

  // ---- Life cycle ----
  // Leaves the scene: buffer, observer copies and clone group go, and (unless the whole scene
  // is being unloaded) the views that show the track show none; the manager's list releases
  // the track (destroyed with its last reference).
  void Detach(bool forget_in_views = true);

  // ---- Data-model overrides ----
  void CopyModelAttributes(IModelObject* source) override;
  void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                          const VARIANT& value) override;

  // The track's navigator item (null while no navigator makes the items).
  VhCKinetraNavigatorItem* GetTrackItem() { return m_item->GetNavigatorItem(); }
  // The track's model object (null after a detach).
  IModelObject* GetTrackModelObject() const { return ModelObject(); }
  // Writes an attribute of the track's object without raising a change event.
  void WriteAttribute(const std::string& name, const kt::com::Variant& value);

 private:
  VhCScene3D* GetScene() const;
  std::int32_t IndexInManager() const;
  void WriteSourceAttributes(bool with_file);

  std::unique_ptr<VhCSimulationDataFrames> m_frameBuffer;
  std::string m_bodyNames;
  std::string m_motionDataFile;
  double m_timeOffset = 0.0;
  VhCSimulationDataPoint* m_dataPoint = nullptr;
  std::int32_t m_playLoop = 0;
  VhCTrackManager* m_trackManager = nullptr;
  VhCMovableBodies* m_cloneGroup = nullptr;
  std::unique_ptr<scenorama::scene::NavigatorItemPort> m_item;
  VhC3DObservers* m_observers = nullptr;
  VhCScene3D* m_scene = nullptr;
  std::int32_t m_reloadDue = 1;
  std::int32_t m_active = 0;
  std::uint32_t m_trackId = 0;
  std::int32_t m_dataSource = 0;
  std::int32_t m_autoUpdate = 0;
  VhTTrackStreamNames m_streamNames;
};

// One track's buffer across a scene rebuild; owns the buffer until it is given back. The
// track's stored identity (its internal id) finds it again: ids are renumbered when a track is
// deleted, and the rebuilt scene numbers its tracks anew.
class VhCBackupObjectForTrack {
 public:
  VhCBackupObjectForTrack() = default;
  virtual ~VhCBackupObjectForTrack() = default;

  std::uint32_t m_trackId = 0;
  std::string m_internalId;
  std::string m_name;
  std::unique_ptr<SimulationDataPoints::VhCSimulationDataFrames> m_frameBuffer;
  std::int32_t m_dataSource = 0;
  VhTTrackStreamNames m_streamNames;
};
