// What the component shell needs of the parts of the component that other subsystems build. The
// ports it shares with the data path, the windows and the automation (controller, receiver, data
// windows, child frame, navigator, viewer, automation managers, editor shutdown) are declared in
// scenorama/routing/component_ports.h and named here as well; the scene of the scene document
// comes through scenorama/scene/scene_port.h. Only the shell's own ports are declared here: the
// graphics capability probe and the render-enable token.
#pragma once

#include <osg/ref_ptr>

#include "scenorama/routing/component_ports.h"
#include "scenorama/scene/scene_port.h"

class VhCOsgCapabilities;

namespace scenorama::shell {

using scenorama::routing::AsSceneChildFrame;
using scenorama::routing::AutomationManagerFactories;
using scenorama::routing::ChildFrameFactory;
using scenorama::routing::DataControllerFactory;
using scenorama::routing::DataControllerPort;
using scenorama::routing::DataWindowsFactory;
using scenorama::routing::DataWindowsPort;
using scenorama::routing::GetAutomationManagerFactories;
using scenorama::routing::GetChildFrameFactory;
using scenorama::routing::GetDataControllerFactory;
using scenorama::routing::GetDataWindowsFactory;
using scenorama::routing::GetNavigatorFactory;
using scenorama::routing::GetSceneReceiverFactory;
using scenorama::routing::GetViewerPort;
using scenorama::routing::NavigatorFactory;
using scenorama::routing::NavigatorPort;
using scenorama::routing::SceneChildFramePort;
using scenorama::routing::SceneReceiverFactory;
using scenorama::routing::SceneReceiverPort;
using scenorama::routing::SetAutomationManagerFactories;
using scenorama::routing::SetChildFrameFactory;
using scenorama::routing::SetDataControllerFactory;
using scenorama::routing::SetDataWindowsFactory;
using scenorama::routing::SetNavigatorFactory;
using scenorama::routing::SetSceneEditorShutdown;
using scenorama::routing::SetSceneReceiverFactory;
using scenorama::routing::SetViewerPort;
using scenorama::routing::ShutdownSceneEditor;
using scenorama::routing::ViewerPort;

// The scene object tree of the scene document: scenorama/scene/scene_port.h.
using scenorama::scene::GetSceneFactory;
using scenorama::scene::SceneFactory;
using scenorama::scene::ScenePort;
using scenorama::scene::SetSceneFactory;

// Makes the graphics capability probe (by default the rendering core's probe, which reads the
// OpenGL implementation).
using CapabilityProbeFactory = std::function<osg::ref_ptr<VhCOsgCapabilities>()>;
void SetCapabilityProbeFactory(CapabilityProbeFactory factory);
osg::ref_ptr<VhCOsgCapabilities> MakeCapabilityProbe();

// The render-enable token of the scene window: the idle step renders only while it exists.
void CreateRenderEnableToken();
void DestroyRenderEnableToken();
bool HasRenderEnableToken();

}  // namespace scenorama::shell
