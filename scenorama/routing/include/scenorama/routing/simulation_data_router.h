// The data router: loads the data point plug-ins, keeps the points they created, the active
// point (the data source), receivers and listeners, runs the data step and the distribution of
// the current frame list, and holds the replay clock with the navigation over buffered frames.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "feedcore/simulation_data_point.h"
#include "feedcore/simulation_data_tracker.h"
#include "kt/base/dynlib.h"
#include "kt/host/message_service.h"

class VhCSimulationDataChangeObject;
class VhCSimulationDataReceiver;
struct IWFCommandList;

namespace scenorama::routing {
class TrackManagerPort;

// The module names of the data source kinds (index 0 is kind 1; a kind without a name, or beyond
// the list, is not loaded) and the folder they are loaded from (empty: the component folder).
struct PlugInSet {
  std::vector<std::string> modules;
  std::filesystem::path folder;
};
// The modules of the data source kinds' table (data_source_kinds.h).
PlugInSet StandardPlugIns();
}  // namespace scenorama::routing

class VhCSimulationDataRouter {
 public:
  using VhCSimulationDataPoint = SimulationDataPoints::VhCSimulationDataPoint;
  using VhCSimulationDataFrame = SimulationDataPoints::VhCSimulationDataFrame;
  using VhCSimulationDataTracker = SimulationDataPoints::VhCSimulationDataTracker;
  using MessagePtr = SimulationDataPoints::VhCSimulationDataPoint::MessagePtr;

  // Clock modes.
  static constexpr std::int32_t kClockNone = 0;
  static constexpr std::int32_t kClockRange = 1;
  static constexpr std::int32_t kClockFree = 2;
  static constexpr std::int32_t kClockScaled = 3;

  // Loads the plug-ins in the kinds' load order (message 303, quiet, when none gives a point).
  explicit VhCSimulationDataRouter(scenorama::routing::PlugInSet plugins =
                                       scenorama::routing::StandardPlugIns());
  ~VhCSimulationDataRouter();
  VhCSimulationDataRouter(const VhCSimulationDataRouter&) = delete;
  VhCSimulationDataRouter& operator=(const VhCSimulationDataRouter&) = delete;

  // ---- plug-ins and data points
  void LoadPlugIns();
  // The kind's module (null for a kind without a row or a module name, or when its file did not
  // load); a point it makes joins the list.
  kt::DynamicLibrary* LoadPlugIn(int kind);
  // A new point from the module's factory; null without module, export or point.
  static std::unique_ptr<VhCSimulationDataPoint> CreatePlugInDataPoint(kt::DynamicLibrary* module);
  void UnloadPlugIns();
  // A new point of the file point's plug-in (data_source_kinds.h) for the caller; null without it.
  std::unique_ptr<VhCSimulationDataPoint> CreateFileDataPoint();
  // Adds a point made elsewhere to the created points (the router owns it); for tools and tests
  // that run the data path with a point of their own.
  void AddCreatedDataPoint(std::unique_ptr<VhCSimulationDataPoint> point);
  // Whether a kind's module is loaded.
  bool IsPlugInLoaded(int kind) const;
  const std::vector<VhCSimulationDataPoint*>& GetCreatedDataPoints() const { return created_raw_; }

  VhCSimulationDataPoint* FindDataPoint(const std::string& name) const;
  VhCSimulationDataPoint* FindActiveDataPoint(const std::string& name) const;
  VhCSimulationDataPoint* GetActiveDataPoint(std::size_t position = 0) const;
  std::string GetActiveDataPointName(std::size_t position = 0) const;
  bool GetFirstActiveDataPointName(std::string& name) const;
  // Flags: 1 sources, 2 sinks, 4 the first receiver's name appended (and counted).
  int GetDataPointNames(std::vector<std::string>* names, int flags) const;
  bool IsDataPointConfigured(const std::string& name) const;
  std::string GetConfigurationInfoText(const std::string& name, int full) const;
  bool ActivateDataPoint(const std::string& name);
  bool DeactivateDataPoint(const std::string& name);
  void SetFrameBufferSizeOfAll(std::uint32_t size);
  bool GetBodyStreamNames(const std::string& name, int& count, std::vector<std::string>* names,
                          int refresh);
  // The entries of the Simulation menu's "Sources" list, one per source in load order with the
  // commands FirstSource to LastSource; sources past the last command are left out (logged
  // once). 1.
  int FillDataSourceMenu(IWFCommandList* list);
  // Sinks are never added by the component itself; kept for completeness and tests.
  void AddSinkDataPoint(VhCSimulationDataPoint* point);

  // ---- data step, distribution and listeners
  bool OpenAll();
  void CloseAll();
  void CloseActiveDataPoints();
  void CloseSinkDataPoints();
  int StreamStep();
  // Whether an active point's last GetSimulationData left data waiting (it took its frame limit
  // or its work budget ran out): the next step may follow at once.
  bool DataWaiting();
  int StreamToBuffer();
  void DistributeFrames();
  void ApplyToReceivers();
  void AddReceiver(VhCSimulationDataReceiver* receiver);
  void RemoveReceiver(VhCSimulationDataReceiver* receiver);
  void AddListener(VhCSimulationDataChangeObject* listener);
  void RemoveListener(VhCSimulationDataChangeObject* listener);
  void NotifyNewFrame(const std::string& name, VhCSimulationDataFrame* frame, std::uint32_t index,
                      const double* time);
  void NotifyReplayMode(int mode);
  void NotifyRunState(int state);
  void NotifyDataPointChanged(const std::string& text);
  void RefreshReceivers();
  MessagePtr GetMessageStack();
  void ResetMessageStack();
  void ForwardMessageStack(const MessagePtr& message);
  bool IsStreamSource(const std::string& name) const;
  int GetInstrumentNames(std::vector<std::string>& names, int refresh);
  int GetInstrumentUnits(std::vector<std::string>& units, int refresh);
  int GetInstrumentNamesAndUnits(std::vector<std::string>& names, std::vector<std::string>& units,
                                 int refresh);
  void RefreshStreamNames(int refresh);
  // The data routing is reset: points closed, lists emptied, no data point selected.
  void ResetRouting();
  VhCSimulationDataTracker& GetCurrentFrames() { return current_frames_; }
  const std::list<VhCSimulationDataReceiver*>& GetReceivers() const { return receivers_; }
  const std::list<VhCSimulationDataChangeObject*>& GetListeners() const { return listeners_; }

  // ---- replay clock
  void SetReplayClockRange(double start, double end, double current, double speed);
  void StartFreeReplayClock(double current);
  void StartScaledReplayClock(double base, double factor);
  void AdvanceReplayClock();
  void SetReplayClockTime(double t) { clock_time_ = t; }
  double GetReplayClockTime() const { return clock_time_; }
  void SetReplaySpeed(double speed) { speed_ = speed; }
  double GetReplaySpeed() const { return speed_; }
  std::int32_t GetClockMode() const { return clock_mode_; }
  double GetBaseTime() const { return base_time_; }

  // ---- navigation over buffered frames (an empty name: the first active point)
  int ShowFirstFrame(const std::string& name);
  int ShowLastFrame(const std::string& name);
  int ShowFrameAtIndex(const std::string& name, std::uint32_t index);
  int ShowFrameAtIndexClamped(const std::string& name, std::uint32_t index);
  int ShowFrameAtClockTime(const std::string& name);
  int ShowPreviousFrame(const std::string& name);
  int ShowNextBufferedFrame(const std::string& name);
  int ShowPreviousBufferedFrame(const std::string& name);
  int StepBack(const std::string& name, std::uint32_t& index);
  int StepForward(const std::string& name, std::uint32_t& index);
  bool GetCurrentFrameIndex(const std::string& name, std::uint32_t& index);
  bool GetBufferedFrameCount(const std::string& name, std::uint32_t& count);
  bool IsAtLastFrame(const std::string& name);
  bool GetCurrentFrameTime(double& t);
  std::uint32_t GetFrameBufferSize();
  int StartFreeReplay(double speed);

  // ---- motion data files
  int StoreBufferToFile(const std::string& type, const std::string& path);
  int OpenMotionDataFile(const std::string& name);

  // The controller's track manager (not owned; null when none).
  void SetTrackManager(scenorama::routing::TrackManagerPort* manager) { track_manager_ = manager; }

 private:
  // An active point by name; the first active point for an empty name.
  VhCSimulationDataPoint* ActiveOrFirst(const std::string& name) const;
  // Which frames of the active tracks join a shown frame: none, or those a step back / forward
  // reaches at the same elapsed time.
  enum class TrackStep { kNone, kBack, kForward };
  // The current frame list := [frame] (plus the tracks' frames of a step); distribution;
  // notification.
  void ShowSingle(VhCSimulationDataPoint* point, VhCSimulationDataFrame* frame,
                  std::uint32_t index, const double* time, TrackStep tracks = TrackStep::kNone,
                  double elapsed = 0.0);
  bool HasActiveTracks() const;
  void ForwardPointMessages(VhCSimulationDataPoint* point);

  scenorama::routing::PlugInSet plugins_;
  std::list<VhCSimulationDataReceiver*> receivers_;
  std::list<VhCSimulationDataPoint*> active_;
  std::list<VhCSimulationDataPoint*> sinks_;
  std::vector<std::unique_ptr<VhCSimulationDataPoint>> created_;
  std::vector<VhCSimulationDataPoint*> created_raw_;
  std::list<VhCSimulationDataChangeObject*> listeners_;
  // By kind (index 0 is kind 1), one per data source kind.
  std::vector<std::unique_ptr<kt::DynamicLibrary>> modules_;
  VhCSimulationDataTracker current_frames_;
  scenorama::routing::TrackManagerPort* track_manager_ = nullptr;
  // Whether the log was told of sources the data-source menu leaves out.
  bool told_sources_left_out_ = false;

  // Replay clock.
  std::uint32_t start_tick_ = 0;
  double clock_time_ = 0.0;
  double base_time_ = 0.0;
  double end_time_ = 0.0;
  double start_time_ = 0.0;
  double range_ = 0.0;
  double speed_ = 0.0;
  std::int32_t clock_mode_ = kClockNone;
};
