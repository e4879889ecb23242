// The component's ports that the shell, the windows and the automation share with the data path:
// the simulation data controller, the scene data receiver of a scene document, the data path's
// windows, the scene window's child frame, the navigator tree, the composite viewer, the
// automation managers and the scene editor's shutdown. They live here, in the lowest layer that
// uses them; the part that builds each one installs its factory (the data path its controller,
// receiver and windows; the views the child frame; the navigator its tree; the automation its
// managers) and the shell drives them. While a factory is missing the shell runs without that
// part.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kt/com/com.h"
#include "kt/ui/frame.h"
#include "scenorama/render/render_services.h"

class VhCScenoramaDocument;
struct IWFCommandList;
namespace osg {
class Node;
}

namespace scenorama::routing {

// The simulation data controller as the shell drives it.
class DataControllerPort {
 public:
  virtual ~DataControllerPort() = default;
  virtual bool IsRunning() const = 0;
  virtual bool IsReplayModeSet() const = 0;
  // One data step; 1 when a frame was distributed.
  virtual int Step() = 0;
  // While running: the last step left data waiting at a data point (it took its frame limit, or
  // its work budget ran out), so another step may follow before the next frame is drawn.
  virtual bool DataWaiting() { return false; }
  // The controller's command routing (its commands cmd::kBodiesChanged ... and their update
  // handlers).
  virtual bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) = 0;
  // cmd::kStopSimulation: stops the data.
  virtual void StopCommand() = 0;
  virtual void StartSimulation() = 0;
  virtual void StopSimulation() = 0;
  // The scene window's Start command before the command goes on to StartSimulation: false
  // without an active data point; otherwise the data run (the run state becomes running).
  virtual bool BeginRunForStart() { return false; }
  // The scene's own observers forget their smoothing history (nothing without tracks or scene).
  virtual void ResetSceneObserverSmoothing() {}
  // The active data points' stream names are read again (0: from what the points hold).
  virtual void RefreshStreamNames(int /*refresh*/) {}
  // One entry per available data source.
  virtual void FillDataSourceMenu(IWFCommandList* list) = 0;
  // The text that describes the active data source; false (text unchanged) when none is active.
  virtual bool GetActiveDataSourceInfo(std::string& /*text*/) const { return false; }
  // The motion player and diagnostics windows listen to the controller.
  virtual void ConnectWindows() {}

  // ---- What loading an experiment asks of the routing (defaults: no router, no tracks) ----
  virtual void ResetDataRouting() {}
  // The experiment closes: the data stops.
  virtual void OnStopSimulation() {}
  virtual bool HasRouter() const { return false; }
  // Each answers whether the data point was found (and activated).
  virtual bool SetCurrentDataPointName(const std::string& /*name*/) { return false; }
  virtual bool ActivateDataPoint(const std::string& /*name*/) { return false; }
  virtual bool HasActiveDataPoint() const { return false; }
  // The active data point's channel (type, stream, and the two flags the data point takes).
  virtual void SetChannelProperties(const std::string& /*type*/, const std::string& /*stream*/,
                                    int /*open*/, int /*reserved*/) {}
  virtual void NotifyDataPointChanged(const std::string& /*configuration*/) {}
  // Tracks: offered for storing before a save; backed up around a scene replacement and then
  // restored once into the new track manager (or the backup is dropped when none exists).
  virtual bool HasTrackManager() const { return false; }
  virtual void OfferToStoreTrackBuffers() {}
  virtual void BackupTracks() {}
  virtual void DeleteTrackManager() {}
  virtual void RestoreTracks() {}
};
using DataControllerFactory = std::function<std::unique_ptr<DataControllerPort>()>;
void SetDataControllerFactory(DataControllerFactory factory);
const DataControllerFactory& GetDataControllerFactory();

// The windows of the data path that the application shows in its panes: the Motion Player, the
// data stream selector and the Motion Diagnostics (made by the data path part; the application
// owns them). Without a factory the panes show plain stand-in windows.
class DataWindowsPort {
 public:
  virtual ~DataWindowsPort() = default;
  // Each creates its window under the parent (once; later calls return the existing window) and
  // returns it, or null when creation failed.
  virtual kt::ui::Window* CreateMotionPlayer(kt::ui::Window* parent) = 0;
  virtual kt::ui::Window* CreateDataStreamSelector(kt::ui::Handle parent, const kt::ui::Rect& rect,
                                                   std::uint32_t style, std::uint32_t id) = 0;
  virtual kt::ui::Window* CreateMotionDiagnostics(kt::ui::Window* parent) = 0;
  // The Motion Player and the Motion Diagnostics listen to the controller from now on.
  virtual void ConnectToController(DataControllerPort* controller) = 0;
  // The selector's rows: the active data point's body names, instrument names and units.
  virtual void FillMotionDataSelector(const std::vector<std::string>& bodies,
                                      const std::vector<std::string>& instruments,
                                      const std::vector<std::string>& units) = 0;
};
using DataWindowsFactory = std::function<std::unique_ptr<DataWindowsPort>()>;
void SetDataWindowsFactory(DataWindowsFactory factory);
const DataWindowsFactory& GetDataWindowsFactory();

// The scene data receiver of a scene document: made with the document, which owns it; it
// registers itself with the controller and unregisters when it goes.
class SceneReceiverPort {
 public:
  virtual ~SceneReceiverPort() = default;
};
using SceneReceiverFactory =
    std::function<std::unique_ptr<SceneReceiverPort>(VhCScenoramaDocument* owner)>;
void SetSceneReceiverFactory(SceneReceiverFactory factory);
const SceneReceiverFactory& GetSceneReceiverFactory();

// The child frame of the scene window (made by the views part; auto-delete: it deletes itself
// when its window is destroyed). Without a factory the document has no frame.
using ChildFrameFactory = std::function<kt::ui::FrameWindow*()>;
void SetChildFrameFactory(ChildFrameFactory factory);
const ChildFrameFactory& GetChildFrameFactory();

// The scene navigator tree (made by the navigator part; the application owns it and shows it in
// the "Scene Navigator" pane). Without a factory the pane shows a plain stand-in window.
class NavigatorPort {
 public:
  virtual ~NavigatorPort() = default;
  // Creates the tree window; the window, or null when creation failed.
  virtual kt::ui::Window* CreateTreeWindow(kt::ui::Handle parent, const kt::ui::Rect& rect,
                                           std::uint32_t style, std::uint32_t id) = 0;
  // The selected item hands its object to the host as the current selection again; false when
  // nothing is selected.
  virtual bool RefreshSelectedItem() = 0;
  // True when the selected item is a track's.
  virtual bool IsTrackItemSelected() const = 0;
};
using NavigatorFactory = std::function<std::unique_ptr<NavigatorPort>()>;
void SetNavigatorFactory(NavigatorFactory factory);
const NavigatorFactory& GetNavigatorFactory();

// What the shell asks of the scene window's child frame; the views part's frame implements it
// (found with dynamic_cast on the frame the factory made). Frames that do not implement it are
// left alone.
class SceneChildFramePort {
 public:
  virtual ~SceneChildFramePort() = default;
  // Starts the splitter's one-shot timer whose tick builds the render views of the panes, assigns
  // their stored observers and enables rendering; a start while it is pending restarts it.
  virtual void StartObserverAssignmentTimer() = 0;
  // The frame's placement and the splitter's column-0 width and row-0 height (0, 0 without a
  // splitter); SetPlacement restores them (the current view's pane gets that size).
  virtual kt::ui::Window::Placement GetPlacement(int& width, int& height) const = 0;
  virtual void SetPlacement(const kt::ui::Window::Placement& placement, int width, int height) = 0;
  // The scene-editing flag of the frame (the scene editor sets it); closing the document clears
  // it without the rebuild that leaving scene editing runs.
  virtual bool IsSceneEditingActive() const = 0;
  virtual void ClearSceneEditingFlag() = 0;
  // The 3-D view of the scene's current view and the views of panes 1 to 4 (nulls skipped).
  virtual scenorama::render::PaneView* GetCurrentPaneView() = 0;
  virtual std::vector<scenorama::render::PaneView*> GetPaneViews() = 0;
  // The one-view layout command (the document's and the automation's shortcut).
  virtual void OnOneView() = 0;
  // ---- Full-screen mode and the video export (defaults: nothing to show) ----
  // The window of the scene's current view (it stays valid while the frame exists).
  virtual const scenorama::render::RenderWindow* GetCurrentRenderWindow() { return nullptr; }
  // The scene's current view as full-screen mode starts from it.
  virtual scenorama::render::FullscreenSource* GetFullscreenSource() { return nullptr; }
  // The root node of the frame's scene.
  virtual osg::Node* GetSceneRootNode() { return nullptr; }
  // The inside rectangle of the frame's splitter (its client area within its border): the
  // largest area one pane can take. Empty without a splitter.
  virtual kt::ui::Rect GetSplitterInsideRect() const { return {}; }
  // The pane sizes as they stand, to be handed back to RestorePaneSizes as they are; a size for
  // the current view's pane for a while (the video export's): neither changes the proportions
  // the frame keeps nor what it stores in the scene. Defaults: nothing to keep.
  virtual std::vector<int> GetPaneSizes() const { return {}; }
  virtual bool SetCurrentPaneSizeForAWhile(int /*width*/, int /*height*/) { return false; }
  virtual void RestorePaneSizes(const std::vector<int>& /*sizes*/) {}
  // ---- The scene editor's window (defaults: no editor window) ----
  // The host's editor window, which the frame keeps at its own place and size while it shows
  // the editor; showing the editor hides the splitter and sets the scene-editing flag, hiding
  // it brings the splitter and its views back.
  virtual void SetEditorWindow(kt::ui::Handle /*window*/) {}
  virtual void ShowEditorWindow(bool /*show*/) {}
};
// The port of a frame, null when the frame is null or not a scene child frame.
inline SceneChildFramePort* AsSceneChildFrame(kt::ui::FrameWindow* frame) {
  return dynamic_cast<SceneChildFramePort*>(frame);
}

// The composite viewer as the idle step uses it.
class ViewerPort {
 public:
  virtual ~ViewerPort() = default;
  virtual void RenderFrame() = 0;
  virtual double GetFrameRate() = 0;
  // True when the viewer has something new to show of its own: input events in a view's queue, a
  // camera manipulator still moving, a redraw request, update callbacks in a scene.
  virtual bool NeedsFrame() { return false; }
};
// The installed viewer (by default the rendering core's composite viewer). Not owned.
ViewerPort& GetViewerPort();
void SetViewerPort(ViewerPort* port);

// The scene editor's shutdown, which the viewer's shutdown runs first (the automation part
// installs it together with the editor's COM class, see AddScenoramaPartClass). Without an
// installed editor the shutdown does nothing.
void SetSceneEditorShutdown(std::function<void()> shutdown);
bool IsSceneEditorShutdownInstalled();
void ShutdownSceneEditor();

// The automation managers that the component object hands out (made by the automation part).
// Each makes a new manager and answers it, with one reference, through the out-parameter; a
// failure leaves it null. Without a factory the component object answers E_NOTIMPL.
struct AutomationManagerFactories {
  std::function<HRESULT(IUnknown** manager)> simulation;
  std::function<HRESULT(IUnknown** manager)> scene;
  std::function<HRESULT(IUnknown** manager)> visualization;
};
void SetAutomationManagerFactories(AutomationManagerFactories factories);
const AutomationManagerFactories& GetAutomationManagerFactories();

}  // namespace scenorama::routing
