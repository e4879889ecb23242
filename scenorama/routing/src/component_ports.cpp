/*
 * Holds the process-wide slots through which parts of the component are plugged in: factories, a
 * viewer port and the scene editor's shutdown hook. A setter overwrites its slot, and a factory
 * getter returns a reference to the slot itself, so a later installation shows through a reference
 * taken earlier. The viewer port has a fallback: while none is installed, calls go to the render
 * core.
 */
#include "scenorama/routing/component_ports.h"

#include <osgDB/DatabasePager>
#include <osgViewer/CompositeViewer>

#include "scenorama/render/viewer.h"

namespace scenorama::routing {

namespace {
// Created on first use and never deleted, so it can be filled from another file's static
// initialiser and still be read while statics are destroyed. The other function-local slots follow
// the same pattern.
DataControllerFactory& ControllerFactory() {
  static auto* factory = new DataControllerFactory;
  return *factory;
}
SceneReceiverFactory& ReceiverFactory() {
  static auto* factory = new SceneReceiverFactory;
  return *factory;
}
ChildFrameFactory& FrameFactory() {
  static auto* factory = new ChildFrameFactory;
  return *factory;
}
NavigatorFactory& NavigatorFactoryRef() {
  static auto* factory = new NavigatorFactory;
  return *factory;
}
DataWindowsFactory& DataWindowsFactoryRef() {
  static auto* factory = new DataWindowsFactory;
  return *factory;
}

class RenderCoreViewer final : public ViewerPort {
 public:
  void RenderFrame() override { ::RenderFrame(); }
  double GetFrameRate() override { return ::GetFrameRate(); }
  // The tests stop at the first one that asks for a frame; the event check comes last, so it runs
  // only when nothing else has asked.
  bool NeedsFrame() override {
    osgViewer::CompositeViewer* viewer = ::GetViewer();
    if (viewer == nullptr || !IsViewerReady() || viewer->getNumViews() == 0) return false;
    // The viewer's own test (checkNeedToDoFrame) also counts every node that asks for update
    // traversals, switched off or not (the atmospherics' rain and snow always do): a still scene
    // would be drawn without end. Nodes that change by themselves are the scene's to report
    // (ScenePort::IsAnimating); here count requests, the pager and input.
    if (viewer->getRequestRedraw() || viewer->getRequestContinousUpdate()) return true;
    for (unsigned int i = 0; i < viewer->getNumViews(); ++i) {
      osgViewer::View* view = viewer->getView(i);
      if (view == nullptr) continue;
      // A camera with an update callback can move at any frame, so its view is drawn without
      // pause.
      if (view->getCamera()->getUpdateCallback() != nullptr) return true;
      osgDB::DatabasePager* pager = view->getDatabasePager();
      // Paged data waiting to be compiled or merged needs further frames to reach the scene, so
      // drawing goes on until both lists are empty.
      if (pager != nullptr &&
          (pager->getDataToCompileListSize() > 0 || pager->getDataToMergeListSize() > 0)) {
        return true;
      }
    }
    return viewer->checkEvents();
  }
};
ViewerPort* g_viewer = nullptr;
}  // namespace

void SetDataControllerFactory(DataControllerFactory factory) {
  ControllerFactory() = std::move(factory);
}
const DataControllerFactory& GetDataControllerFactory() { return ControllerFactory(); }

void SetSceneReceiverFactory(SceneReceiverFactory factory) {
  ReceiverFactory() = std::move(factory);
}
const SceneReceiverFactory& GetSceneReceiverFactory() { return ReceiverFactory(); }

void SetNavigatorFactory(NavigatorFactory factory) { NavigatorFactoryRef() = std::move(factory); }
const NavigatorFactory& GetNavigatorFactory() { return NavigatorFactoryRef(); }

void SetDataWindowsFactory(DataWindowsFactory factory) {
  DataWindowsFactoryRef() = std::move(factory);
}
const DataWindowsFactory& GetDataWindowsFactory() { return DataWindowsFactoryRef(); }

void SetChildFrameFactory(ChildFrameFactory factory) { FrameFactory() = std::move(factory); }
const ChildFrameFactory& GetChildFrameFactory() { return FrameFactory(); }

namespace {
AutomationManagerFactories& AutomationFactoriesRef() {
  static auto* factories = new AutomationManagerFactories;
  return *factories;
}
}  // namespace
void SetAutomationManagerFactories(AutomationManagerFactories factories) {
  AutomationFactoriesRef() = std::move(factories);
}
const AutomationManagerFactories& GetAutomationManagerFactories() {
  return AutomationFactoriesRef();
}

ViewerPort& GetViewerPort() {
  static RenderCoreViewer core;
  return g_viewer != nullptr ? *g_viewer : core;
}
// The port is not owned and has to stay alive while it is installed; null returns to the render
// core.
void SetViewerPort(ViewerPort* port) { g_viewer = port; }

namespace {
std::function<void()>& EditorShutdown() {
  static auto* shutdown = new std::function<void()>;
  return *shutdown;
}
}  // namespace

void SetSceneEditorShutdown(std::function<void()> shutdown) {
  EditorShutdown() = std::move(shutdown);
}
bool IsSceneEditorShutdownInstalled() { return static_cast<bool>(EditorShutdown()); }
// Does nothing without a hook. The hook stays installed afterwards, so a second call runs it
// again.
void ShutdownSceneEditor() {
  if (EditorShutdown()) EditorShutdown()();
}

}  // namespace scenorama::routing
