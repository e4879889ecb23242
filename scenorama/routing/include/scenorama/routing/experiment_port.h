// The active experiment of the host project as the layers below the shell read and write it:
// the data path records the chosen data source and motion data in it, the tracks take their
// folder and the legacy import's services from it, the windows mark the scene item modified and
// register the scene configuration, the automation adds model files and asks for the name. The
// shell's experiment registry installs the source (its active experiment); tests may install a
// provider of their own in its place. Without either, there is no active experiment and that work
// is left out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kt/com/dispatch.h"
#include "kt/com/error.h"

namespace scenorama::routing {

// What the tracks need of the active experiment: its folder (relative motion data paths are
// taken there), whether it was imported from a legacy experiment file (legacy track files are
// then copied into it) and the services of that import.
struct TrackExperiment {
  // The experiment folder with a trailing separator.
  std::string folder;
  bool imported = false;
  // The folder of the legacy experiment file (imported experiments only).
  std::string base_folder;
  // Question 485, asked at most once per experiment; true for yes.
  std::function<bool()> ask_copy_once;
  // Copies a file to a unique target, reporting the outcome; true when copied.
  std::function<bool(const std::string& source, const std::string& target)> copy_file;
  // Adds a file to the experiment's "Motion Data" folder.
  std::function<void(const std::string& path)> add_motion_data_file;
};

// The active experiment.
class ExperimentPort {
 public:
  virtual ~ExperimentPort() = default;
  // The selected source's configuration text ("" removes the entry).
  virtual void SetSimulationDataPointName(const std::string& text) = 0;
  // The experiment's active "Motion Data" entry.
  virtual void SetActiveMotionDataEntry(const std::string& path) = 0;

  // ---- The rest (defaults: nothing to read, nothing recorded) ----
  virtual std::string GetName() const { return {}; }
  // The experiment folder with a trailing separator.
  virtual std::string GetFolderPath() const { return {}; }
  // Adds a file to the experiment's "Motion Data" folder.
  virtual void AddMotionDataFile(const std::string& /*path*/) {}
  // Adds a model file to the experiment's object files; false when it was not added.
  virtual bool AddObjectFile(const std::string& /*path*/) { return false; }
  // The experiment's scene item has changes not yet saved.
  virtual bool IsSceneItemModified() { return false; }
  virtual void SetSceneItemModified(bool /*modified*/) {}
  // The scene configuration file is written and registered with the project; false on failure.
  virtual bool RegisterSceneConfigFile() { return false; }
  // What the tracks take of the experiment (nothing by default).
  virtual std::optional<TrackExperiment> GetTrackExperiment() { return std::nullopt; }
};

// The source of the active experiment (the shell's experiment registry installs it).
void SetExperimentSource(std::function<ExperimentPort*()> source);
// A provider installed here replaces the source (tests); null restores the source.
void SetActiveExperimentProvider(std::function<ExperimentPort*()> provider);
// The active experiment, null without one.
ExperimentPort* GetActiveExperiment();

// What the tracks take of the active experiment: the installed track provider's answer, else
// the source's active experiment's (nothing without one).
using TrackExperimentProvider = std::function<std::optional<TrackExperiment>()>;
// Null restores the default.
void SetTrackExperimentProvider(TrackExperimentProvider provider);
std::optional<TrackExperiment> GetTrackExperiment();

}  // namespace scenorama::routing

// The settings of an experiment being created, carried between the host's wizard, the
// configure-experiment page, the experiment object and the default observer wizard (the
// application holds one: AppServices::GetExperimentInfoHolder).
inline constexpr CLSID CLSID_ExperimentInfo =
    kt::com::MakeGuid("{1B73DCA8-B0B8-AFFE-8803-590C8CDCFE8B}");

struct _ExperimentInfo : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{1B73DCA9-B0B8-AFFE-8803-590C8CDCFE8B}");
  using BaseInterface = IDispatch;

  virtual HRESULT get_Name(BSTR* value) = 0;
  virtual HRESULT put_Name(const BSTR& value) = 0;
  virtual HRESULT get_Active(std::int32_t* value) = 0;
  virtual HRESULT put_Active(std::int32_t value) = 0;
  virtual HRESULT get_Source(BSTR* value) = 0;
  virtual HRESULT put_Source(const BSTR& value) = 0;
  virtual HRESULT get_Description(BSTR* value) = 0;
  virtual HRESULT put_Description(const BSTR& value) = 0;
  virtual HRESULT Copy(_ExperimentInfo** copy) = 0;
  virtual HRESULT get_DisplayName(BSTR* value) = 0;
  virtual HRESULT put_DisplayName(const BSTR& value) = 0;
  virtual HRESULT get_ExperimentExists(std::int32_t* value) = 0;
  virtual HRESULT put_ExperimentExists(std::int32_t value) = 0;
  virtual HRESULT get_Modified(std::int32_t* value) = 0;
  virtual HRESULT put_Modified(std::int32_t value) = 0;
  virtual HRESULT get_GenerateDefaultObservers(std::int32_t* value) = 0;
  virtual HRESULT put_GenerateDefaultObservers(std::int32_t value) = 0;
  virtual HRESULT get_MovablesList(BSTR* value) = 0;
  virtual HRESULT put_MovablesList(const BSTR& value) = 0;
  virtual HRESULT get_CreateDefaultObservers(std::int32_t* value) = 0;
  virtual HRESULT put_CreateDefaultObservers(std::int32_t value) = 0;
};
