// What the data path needs of parts of the component that others build: the scene it poses,
// the data stream selector, the navigator, the active experiment, the Customize Data Source
// sheet and the video export. Each part installs its side; while one is missing, the data path
// leaves that work out (no scene: nothing is posed; no experiment: nothing is recorded in it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <osg/Matrixd>

#include "feedcore/simulation_data.h"
#include "scenorama/routing/experiment_port.h"

class VhCScene3D;

namespace scenorama::routing {

// A movable body as the scene data receiver poses it.
class ReceiverBody {
 public:
  virtual ~ReceiverBody() = default;
  // A grouped body is posed through its parts; its own stream index is not used.
  virtual bool IsGrouped() const = 0;
  virtual void ForEachPart(const std::function<void(ReceiverBody&)>& visit) = 0;
  // The 0-based sample position the body follows; -1 when not connected.
  virtual std::int32_t GetSimulationDataIndex() const = 0;
  // Stores the frame matrix (element (3, 3) forced to 1) and applies centre x frame matrix.
  virtual void SetFrameMatrix(const osg::Matrixd& matrix) = 0;
  // 0 no index, 1 index set, 2 index below the active point's body stream count.
  virtual void UpdateConnectionState() = 0;
  // The body's navigator item (when it has one) updates its icon and refreshes itself.
  virtual void RefreshNavigatorItem() = 0;
};

// An instrument as the receiver feeds it.
class ReceiverInstrument {
 public:
  virtual ~ReceiverInstrument() = default;
  virtual std::string GetSignalName() const = 0;
  // 0 none, 1 to 24 (stream indices of old ini scenes).
  virtual std::int32_t GetLegacyStreamIndex() const = 0;
  virtual void SetValue(const SimulationDataPoints::VhTInstrumentVariant& value) = 0;
};

// The scene of the open scene document as the receiver sees it.
class ReceiverScene {
 public:
  virtual ~ReceiverScene() = default;
  // Visits the children of the movable-body group with that index (0 the scene's own bodies, k
  // the clones of track k); false when the scene has no such group.
  virtual bool ForEachMovableBody(std::uint32_t group,
                                  const std::function<void(ReceiverBody&)>& visit) = 0;
  // The instruments of the scene's collection, in order (none by default).
  virtual void ForEachInstrument(const std::function<void(ReceiverInstrument&)>&) {}
  virtual bool HasInstruments() { return false; }
  // 1 legacy stream indices, 2 reconnect by signal name.
  virtual std::int32_t GetInstrumentMode() { return 2; }
  virtual void SetInstrumentMode(std::int32_t) {}
};

// The scene of the open scene document; by default the document's scene when it implements
// ReceiverScene, null otherwise.
using ReceiverSceneProvider = std::function<ReceiverScene*()>;
void SetReceiverSceneProvider(ReceiverSceneProvider provider);
ReceiverScene* GetReceiverScene();
// The receiver's view of a scene of the scene object model, as the default provider makes it:
// the movable bodies of its groups are posed.
std::unique_ptr<ReceiverScene> MakeScene3DReceiver(VhCScene3D* scene);

// The data stream selector's rows: body names, instrument names, instrument units.
using StreamNamesSink = std::function<void(const std::vector<std::string>& bodies,
                                           const std::vector<std::string>& instruments,
                                           const std::vector<std::string>& units)>;
void SetStreamNamesSink(StreamNamesSink sink);
bool IsStreamNamesSinkInstalled();
// The navigator tree hands its selected item to the host again (property view refresh).
void SetSelectedItemRefresher(std::function<void()> refresher);
bool IsSelectedItemRefresherInstalled();

// The active experiment (ExperimentPort, GetActiveExperiment): experiment_port.h.

// Runs the Customize Data Source sheet (modal).
void SetCustomizeSheetRunner(std::function<void()> runner);
bool IsCustomizeSheetRunnerInstalled();
// Runs the video export (settings dialog, then the export).
void SetVideoExportRunner(std::function<void()> runner);
bool IsVideoExportRunnerInstalled();

// Used by the data path.
void FillStreamNames(const std::vector<std::string>& bodies,
                     const std::vector<std::string>& instruments,
                     const std::vector<std::string>& units);
void RefreshSelectedItem();
bool RunCustomizeSheet();
bool RunVideoExport();

}  // namespace scenorama::routing
