// The process-wide composite viewer of the visualisation component, its views and graphics
// contexts, the one-frame render call of the idle loop, the pause protocol and view utilities.
//
// Everything runs on the user-interface thread; the viewer is single-threaded, so cull, draw and
// event handling happen inside RenderFrame.
//
// Graphics contexts on Linux: a view context is an undecorated X11 window at the view window's
// place on the screen, or, when the host runs offscreen, a pbuffer of the same size. Both come
// from the same traits and the same creation path; only the pbuffer flag differs.
#pragma once

#include <functional>
#include <osg/GraphicsContext>
#include <osg/Stats>
#include <osg/Vec3f>
#include <osg/ref_ptr>
#include <osgGA/CameraManipulator>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include "scenorama/render/render_services.h"

// ---- Viewer life cycle and views ----------------------------------------------------------------

// Creates the viewer once (single-threaded, statistics "Kinetra" collecting "frame_rate");
// a second call does nothing.
void InitViewer();
// Creates the context that every view context shares its OpenGL objects with, replacing the
// stored one. It does not attach to the given window (a 1x1 pbuffer of its own).
void CreateSharedGraphicsContext(const scenorama::render::RenderWindow* window);
// A new context on the given window (its client rectangle), sharing the shared context; null
// when no context could be created.
osg::ref_ptr<osg::GraphicsContext> CreateViewGraphicsContext(
    const scenorama::render::RenderWindow* window);
// A pane's view with its renderer, camera, context and projection; not yet added to the viewer.
// `rect` gives the viewport size (width, height).
osg::ref_ptr<osgViewer::View> CreateOsgView(const scenorama::render::RenderWindow* window,
                                            const scenorama::render::PixelRect& rect);

// Add or remove a view; nothing for a null view or while the viewer is not ready. A view whose
// camera has no graphics context is never added (the viewer would open a window of its own).
void AddViewToViewer(osgViewer::View* view);
void RemoveViewFromViewer(osgViewer::View* view);
// Adds the view only when its camera has a viewport of positive width and height.
void AddViewIfVisible(osgViewer::View* view);
bool IsViewRegistered(const osgViewer::View* view);

// Renders one frame of all views at the reference time; nothing while paused, before InitViewer,
// after ShutdownViewer or while no view is registered.
void RenderFrame();

// Let the current (or the given) view's renderer rebuild its scene on GeForce/NVS adapters.
void RefreshMainViewSceneData(bool pause);
void RefreshViewSceneData(scenorama::render::PaneView* view_object, bool pause);
// While a scene is loaded: remove / re-add the pane views of the active child frame.
void RemovePaneViewsFromViewer();
void RebuildPaneViews();

// The averaged "Frame rate" of the viewer statistics; 0.0 when there is none.
double GetFrameRate();
// The view camera's viewport in pixels (see the full-screen rule in viewer.cpp); four zeros for
// a null view.
void GetViewPixelExtent(const osgViewer::View* view, int& x, int& y, int& width, int& height);
// A world point in window coordinates of the view (y grows upwards). Zeros for a null view, a
// camera without viewport, or a point that has no finite projection.
osg::Vec3f ProjectToWindow(osgViewer::View* view, const osg::Vec3f& world_point);
// Places the camera so that it looks at the node, keeping its rotation.
void FocusCameraOnNode(osgViewer::View* view, osg::Node* node);
// Tears the viewer, its views, the shared context and the shared label font down.
void ShutdownViewer();

// ---- Process-wide state -------------------------------------------------------------------------

bool IsViewerReady();
bool IsRenderingEnabled();
void SetRenderingEnabled(bool enabled);
// The pause protocol: clear (set) the render flag, then sleep 100 ms on the current clock.
void PauseRendering();
void ResumeRendering();
osgViewer::CompositeViewer* GetViewer();
osg::GraphicsContext* GetSharedGraphicsContext();

namespace scenorama::render {

// Field of view and projection resize policy of a pane of the given size.
struct ViewProjection {
  double fov_degrees = 80.0;
  double aspect = 1.0;
  osg::Camera::ProjectionResizePolicy resize_policy = osg::Camera::VERTICAL;
};
// width < height: 40 degrees, horizontal policy; otherwise 80 / aspect degrees, vertical policy.
// A pane without area (width or height 0 or less) gets aspect 1 and 80 degrees.
ViewProjection ComputeViewProjection(int width, int height);

// Offscreen rendering: view contexts become pbuffers (the host's --offscreen switch). Set
// before contexts are created.
void SetOffscreenRendering(bool offscreen);
bool IsOffscreenRendering();

// The camera manipulator that CreateOsgView installs on each view (none when unset).
using CameraManipulatorFactory = std::function<osg::ref_ptr<osgGA::CameraManipulator>()>;
void SetCameraManipulatorFactory(CameraManipulatorFactory factory);
bool IsCameraManipulatorFactoryInstalled();

// Input of a view window, routed into the view's event queue. Coordinates are client pixels with
// y growing downwards, as the window system reports them.
struct ViewInputEvent {
  enum class Kind {
    kMouseMove,
    kButtonPress,
    kButtonRelease,
    kDoubleClick,
    kWheel,
    kKeyDown,
    kKeyUp,
    kResize
  };
  Kind kind = Kind::kMouseMove;
  int x = 0;
  int y = 0;
  int button = 1;       // 1 left, 2 middle, 3 right
  int wheel_delta = 0;  // positive: away from the user
  int key = 0;          // osgGA::GUIEventAdapter::KeySymbol or a character
  int width = 0;        // for kResize: the new client size
  int height = 0;
};
// Keeps the view's graphics context with its window (see SurfaceContextFollower): a pbuffer of
// another size than the window's client area is replaced by one of that size (the view leaves
// the viewer and returns around the change); a hidden or empty window keeps its pbuffer.
void FitViewContext(osgViewer::View* view, const RenderWindow* window, bool shown);

// False for a null view or a view without a camera.
bool RouteViewInput(osgViewer::View* view, const ViewInputEvent& event);

// Every context shares its OpenGL objects, and the scene graph's context id, with the shared
// context. The library releases the objects of a camera's scene for its context's id when the
// camera leaves the context (and when its view leaves the viewer: RemoveViewFromViewer does
// without that), so every view would draw them anew. Puts the camera on `context` (null: on
// none) keeping the scene's objects (a pane's new pbuffer).
void MoveCameraToContext(osg::Camera* camera, osg::GraphicsContext* context);

}  // namespace scenorama::render
