// The scene editor's state, scene set-up, views and camera navigation.
#include "scenorama/automation/scene_editor.h"

#include <algorithm>
#include <cmath>
#include <osg/ComputeBoundsVisitor>
#include <osg/CullFace>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/PolygonMode>
#include <osg/Viewport>

#include "kt/ui/frame.h"
#include "kt/ui/window.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/scene.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// The bounds begin inverted, with minimum +max and maximum -max, so their extent overflows to
// minus infinity and UpdateSceneBounds recognises the box as unset.
constexpr float kFloatMax = 3.4028235e38f;

VhCSceneEditor::SceneSource& Source() {
  static VhCSceneEditor::SceneSource source;
  return source;
}

// An installed source wins outright: if it returns null, the application's document is not asked
// instead.
VhCScene3D* CurrentScene() {
  if (Source()) return Source()();
  VhCScenoramaDocument* document = scenorama::routing::GetAppServices().GetSceneDocument();
  return document != nullptr ? VhCScene3D::FromDocument(document) : nullptr;
}

// These helpers follow OSG's row-vector order: in a product A * B a point goes through A first, so
// chains of them read from left to right.
osg::Matrixd T(double x, double y, double z) { return osg::Matrixd::translate(x, y, z); }
osg::Matrixd T(const osg::Vec3d& v) { return osg::Matrixd::translate(v); }
osg::Matrixd Rx(double a) { return osg::Matrixd::rotate(a, osg::X_AXIS); }
osg::Matrixd Ry(double a) { return osg::Matrixd::rotate(a, osg::Y_AXIS); }
osg::Matrixd Rz(double a) { return osg::Matrixd::rotate(a, osg::Z_AXIS); }
osg::Matrixd S(double a) { return osg::Matrixd::scale(a, a, a); }

// The client size of a window of the window system (0, 0 for no window).
void WindowSize(kt::ui::Handle handle, int& w, int& h) {
  w = h = 0;
  kt::ui::Window* window = kt::ui::Window::FromHandle(handle);
  if (window == nullptr) return;
  const kt::ui::Rect rect = window->GetClientRect();
  w = rect.Width();
  h = rect.Height();
}

// Gives 0, 0 for a missing view or viewport; the overview scale functions test for that before
// they divide.
void ViewportSize(osgViewer::View* view, double& w, double& h) {
  w = h = 0.0;
  if (view == nullptr || view->getCamera()->getViewport() == nullptr) return;
  w = view->getCamera()->getViewport()->width();
  h = view->getCamera()->getViewport()->height();
}

// The event queue needs the same size as the viewport, or mouse positions would be scaled to an
// old window. The context is passed on only when the camera has one.
void SetEventWindow(osgViewer::View* view, int w, int h) {
  osgGA::GUIEventAdapter* state = view->getEventQueue()->getCurrentEventState();
  if (osg::GraphicsContext* context = view->getCamera()->getGraphicsContext()) {
    state->setGraphicsContext(context);
  }
  state->setWindowRectangle(0, 0, w, h, true);
}

// Display settings and camera of a new editor view on the window: the context is made only
// while the viewer is ready (a view without context stays out of the viewer).
osg::ref_ptr<osgViewer::View> NewEditorView(const scenorama::render::RenderWindow* window, int w,
                                            int h) {
  osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
  osg::ref_ptr<osg::DisplaySettings> settings = new osg::DisplaySettings;
  settings->setDefaults();
  settings->setDisplayType(osg::DisplaySettings::MONITOR);
  settings->setDepthBuffer(true);
  settings->setStereo(false);
  settings->setDoubleBuffer(true);
  view->setDisplaySettings(settings.get());
  osg::Camera* camera = view->getCamera();
  camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  camera->setClearColor(osg::Vec4(200.0f / 255.0f, 230.0f / 255.0f, 1.0f, 1.0f));
  camera->setDisplaySettings(settings.get());
  if (IsViewerReady() && w > 0 && h > 0) {
    osg::ref_ptr<osg::GraphicsContext> context = CreateViewGraphicsContext(window);
    if (context.valid()) camera->setGraphicsContext(context.get());
  }
  return view;
}

// The marker is modelled in its own XY plane with its origin at the camera position and its arrow
// along +X. The transform set here is only a start value; UpdateOverviewMarker replaces it with
// the pose of the edit camera.
osg::ref_ptr<osg::MatrixTransform> CreateMarker() {
  osg::ref_ptr<osg::MatrixTransform> marker = new osg::MatrixTransform(T(2, 500, 0));
  marker->setName("_overview_camera_");
  marker->setCullingActive(false);
  osg::StateSet* state = marker->getOrCreateStateSet();
  // ALWAYS lets the marker pass the depth test against scenery drawn before it, whatever the
  // height of that scenery.
  state->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, true),
                              osg::StateAttribute::ON);
  // The overview root forces line drawing with OVERRIDE; PROTECTED keeps the marker filled in
  // spite of it.
  state->setAttributeAndModes(
      new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::FILL),
      osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
  state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);

  osg::ref_ptr<osg::Geode> move = new osg::Geode;
  move->setName("_overview_move_");
  osg::ref_ptr<osg::Geometry> body = new osg::Geometry;
  osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
  // Five triangles: two make the square body from x = 0 to 0.2, one the wedge that opens to x =
  // 0.3725, and two a thin shaft from x = 0 to 0.6.
  const float points[15][2] = {{0, -0.1f},       {0.2f, 0.1f},      {0, 0.1f},    {0, -0.1f},
                               {0.2f, -0.1f},    {0.2f, 0.1f},      {0.1f, 0},    {0.3725f, 0.125f},
                               {0.3725f, -0.125f}, {0, -0.01f},     {0.6f, 0.01f}, {0, 0.01f},
                               {0, -0.01f},      {0.6f, -0.01f},    {0.6f, 0.01f}};
  for (const auto& p : points) v->push_back(osg::Vec3(p[0], p[1], 0.0f));
  body->setVertexArray(v.get());
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back(osg::Vec4(0.8f, 0.8f, 0.8f, 1.0f));
  body->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  normals->push_back(osg::Vec3(0, 0, 1));
  body->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
  body->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 15));
  move->addDrawable(body.get());

  osg::ref_ptr<osg::Geode> rotate = new osg::Geode;
  rotate->setName("_overview_rotate_");
  // The 0.7 returns in RotateOverviewCamera as the distance from the marker's origin to its
  // handle, so the two numbers must change together.
  rotate->addDrawable(
      CreateConeGeometry(osg::Vec4f(1, 0, 0, 1), 0.7f, 0.0f, 0.0f, 0.0f, 0.0883f, 10, false).get());
  marker->addChild(move.get());
  marker->addChild(rotate.get());
  return marker;
}

// The visible width is 2 * e * w, so e is half the world size of a pixel. With e = 1 a viewport
// 500 pixels wide shows 1000 units, from -500 to 500.
void SetOverviewOrtho(osgViewer::View* view, double e, double w, double h, double near_plane,
                      double far_plane) {
  view->getCamera()->setProjectionMatrixAsOrtho(-e * w, e * w, -e * h, e * h, near_plane,
                                                far_plane);
}

// A window point of a view mapped into the world: inverse(window) x inverse(projection) x
// inverse(view) of its camera.
osg::Vec3d Unproject(osgViewer::View* view, double x, double y) {
  // The point is taken at window depth 0, on the near plane. For the orthographic overview looking
  // straight down, x and y are the same at every depth, so callers use only those two. y counts up
  // from the bottom edge, and the camera must have a viewport, which callers check with IsUsable.
  osg::Camera* camera = view->getCamera();
  const osg::Matrixd vpw = camera->getViewMatrix() * camera->getProjectionMatrix() *
                           camera->getViewport()->computeWindowMatrix();
  return osg::Vec3d(x, y, 0.0) * osg::Matrixd::inverse(vpw);
}

// A surface window of the window system gets a follower for the view: its context moves and
// resizes with the window, and the window's picture is the view's.
void FollowWindow(kt::ui::Handle handle, osgViewer::View* view,
                  std::unique_ptr<scenorama::render::SurfaceContextFollower>& follower) {
  auto* surface = dynamic_cast<kt::ui::SurfaceWindow*>(kt::ui::Window::FromHandle(handle));
  // An unknown handle and a window of another kind both end here, and the follower stays as it
  // was.
  if (surface == nullptr) return;
  if (!follower) follower = std::make_unique<scenorama::render::SurfaceContextFollower>();
  follower->Attach(surface, view);
  surface->SetSurfaceListener(follower.get());
}

bool IsUsable(osgViewer::View* view) {
  return view != nullptr && view->getCamera()->getViewport() != nullptr;
}

}  // namespace

// Drops the display list of each drawable, so that it is compiled again at its next draw. The
// drawables are first gathered in counted references, which keep them alive through the loop.
void VhCOsgRecompileVisitor::apply(osg::Geode& geode) {
  std::vector<osg::ref_ptr<osg::Drawable>> drawables;
  for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) drawables.push_back(geode.getDrawable(i));
  for (const auto& drawable : drawables) {
    if (drawable.valid()) drawable->dirtyDisplayList();
  }
  traverse(geode);
}

// The one state shared by all editor methods. It is created on first use and not deleted, so
// references to it stay valid until the process ends, also while other statics are being
// destroyed.
VhTSceneEditorState& VhCSceneEditor::State() {
  static VhTSceneEditorState* state = new VhTSceneEditorState;
  return *state;
}

void VhCSceneEditor::SetSceneSource(SceneSource source) { Source() = std::move(source); }

// Unlike FindOpenScene, this answers from the stored state: it is null until SetupScene has found
// a scene that has a root node.
VhCScene3D* VhCSceneEditor::GetScene() {
  VhTSceneEditorState& s = State();
  if (s.scene == nullptr || !s.sceneRoot.valid()) return nullptr;
  return s.scene;
}

VhCScene3D* VhCSceneEditor::FindOpenScene() { return CurrentScene(); }

// Shuts the editor down first, then restores the start values. viewAngle is half a field of view,
// so 40 stands for 80 degrees. The views are let go before the render windows from which their
// contexts were made.
void VhCSceneEditor::ResetState() {
  Shutdown();
  VhTSceneEditorState& s = State();
  s.overviewZoom = 1.0f;
  s.viewAngle = 40.0f;
  s.yawFactor = 0.1f;
  s.moveFactor = 0.1f;
  s.speedFactor = 0.005f;
  s.constraintFlag = false;
  s.sceneBounds = {kFloatMax, kFloatMax, kFloatMax, -kFloatMax, -kFloatMax, -kFloatMax};
  s.markerBase = osg::Matrixd::identity();
  s.editView = nullptr;
  s.overviewView = nullptr;
  s.editRenderWindow.reset();
  s.overviewRenderWindow.reset();
}

// Selector 1 is the edit view and any other value the overview. The result is null while that view
// does not exist.
osgViewer::View* VhCSceneEditor::ViewOf(std::int32_t view_selector) {
  return view_selector == 1 ? State().editView.get() : State().overviewView.get();
}

// ---- Scene set-up ---------------------------------------------------------------------------

void VhCSceneEditor::SetupScene() {
  VhTSceneEditorState& s = State();
  s.editRoot = new osg::Group;
  s.overviewRoot = new osg::Group;
  const double sensitivity = static_cast<double>(
      static_cast<std::uint32_t>(scenorama::render::GetRenderHost().GetMouseSensitivity()));
  // A sensitivity of 10 gives a speedFactor of 0.05 and a yawFactor of 0.005 radians per pixel.
  // These replace the start values from ResetState.
  s.speedFactor = static_cast<float>(sensitivity * 0.005);
  s.yawFactor = static_cast<float>(static_cast<double>(s.speedFactor) * 0.1);
  s.commandManager = new osgManipulator::CommandManager;

  VhCScene3D* scene = CurrentScene();
  s.scene = scene;
  s.sceneRoot = scene != nullptr ? scene->GetRootNode() : nullptr;
  if (scene == nullptr) return;
  auto* atmospherics = dynamic_cast<VhCAtmospherics*>(scene->GetAtmospherics());
  VhC3DBodies* statics = scene->GetStaticBodies();
  VhCMovableBodies* movables = scene->GetMainMovableBodies();

  osg::StateSet* overview_state = s.overviewRoot->getOrCreateStateSet();
  osg::ref_ptr<osg::LightSource> overview_light = new osg::LightSource;
  // Light number 1 belongs to the GL_LIGHT1 mode enabled below. Its full white ambient part
  // brightens surfaces whichever way they face.
  overview_light->getLight()->setLightNum(1);
  overview_light->getLight()->setAmbient(osg::Vec4(1, 1, 1, 1));
  // OVERRIDE without ON switches face culling off for the whole overview, so back faces are drawn
  // as well.
  overview_state->setAttributeAndModes(new osg::CullFace(osg::CullFace::BACK),
                                       osg::StateAttribute::OVERRIDE);
  overview_state->setAttributeAndModes(
      new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::LINE),
      osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
  overview_state->setMode(GL_LIGHTING, osg::StateAttribute::ON);
  overview_state->setMode(GL_LIGHT0, osg::StateAttribute::ON);
  overview_state->setMode(GL_LIGHT1, osg::StateAttribute::ON);

  s.marker = CreateMarker();
  s.overviewRoot->addChild(overview_light.get());
  if (atmospherics != nullptr && atmospherics->GetSunLight() != nullptr) {
    s.overviewRoot->addChild(atmospherics->GetSunLight());
  }
  if (statics != nullptr && statics->GetRenderNode() != nullptr) {
    s.overviewRoot->addChild(statics->GetRenderNode());
  }
  if (movables != nullptr && movables->GetRenderNode() != nullptr) {
    s.overviewRoot->addChild(movables->GetRenderNode());
  }
  s.overviewRoot->addChild(s.marker.get());
  // The edit root has no children at this point, so this yields the fallback box of
  // UpdateSceneBounds. ResetOverview measures again once the root is filled.
  UpdateSceneBounds();

  osg::StateSet* edit_state = s.editRoot->getOrCreateStateSet();
  edit_state->setMode(GL_LIGHTING, osg::StateAttribute::ON);
  edit_state->setMode(GL_LIGHT0, osg::StateAttribute::ON);
  edit_state->setMode(GL_LIGHT1, osg::StateAttribute::ON);
  edit_state->setMode(GL_LIGHT2, osg::StateAttribute::ON);
  // The head light goes into the edit root only. NavigateEditView and UpdateEditCameraFromMarker
  // keep it at the camera position.
  s.headLight = atmospherics != nullptr ? atmospherics->GetHeadLight() : nullptr;
  if (scene->GetSystemGroup() != nullptr) s.editRoot->addChild(scene->GetSystemGroup());
  if (atmospherics != nullptr && atmospherics->GetSunLight() != nullptr) {
    s.editRoot->addChild(atmospherics->GetSunLight());
  }
  if (s.headLight.valid()) s.editRoot->addChild(s.headLight.get());
  if (statics != nullptr && statics->GetRenderNode() != nullptr) {
    s.editRoot->addChild(statics->GetRenderNode());
  }
  if (movables != nullptr && movables->GetRenderNode() != nullptr) {
    s.editRoot->addChild(movables->GetRenderNode());
  }
}

// Measures the edit root into sceneBounds, with the minimum in elements 0 to 2 and the maximum in
// 3 to 5. The overview marker is not under this root and so cannot enlarge the box.
void VhCSceneEditor::UpdateSceneBounds() {
  VhTSceneEditorState& s = State();
  if (s.editRoot.valid()) {
    // With TRAVERSE_ALL_CHILDREN, children that are switched off count towards the box too.
    osg::ComputeBoundsVisitor bounds(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    s.editRoot->accept(bounds);
    const osg::BoundingBox& box = bounds.getBoundingBox();
    s.sceneBounds = {box.xMin(), box.yMin(), box.zMin(), box.xMax(), box.yMax(), box.zMax()};
  }
  const float low[3] = {-500.0f, -500.0f, 0.0f};
  const float high[3] = {500.0f, 500.0f, 1000.0f};
  for (int i = 0; i < 3; ++i) {
    const float extent = s.sceneBounds[i + 3] - s.sceneBounds[i];
    // Each axis is judged by itself. A flat floor from z = 0 to 0 gets z = 0 to 1000 while x and y
    // keep their measured values; an empty root falls back on all three axes. This keeps zero and
    // infinite extents out of the overview scale.
    if (std::fabs(extent) <= 1e-6f || !std::isfinite(extent) || !std::isfinite(s.sceneBounds[i]) ||
        !std::isfinite(s.sceneBounds[i + 3])) {
      s.sceneBounds[i] = low[i];
      s.sceneBounds[i + 3] = high[i];
    }
  }
}

// World units per overview pixel: the larger horizontal extent is fitted to the shorter viewport
// side and divided by the zoom. An extent of 1000 in an 800 by 500 viewport at zoom 2 gives 1000 /
// 500 / 2 = 1. Without a usable viewport the answer is 1, which avoids a division by zero.
float VhCSceneEditor::OverviewPixelStep() {
  VhTSceneEditorState& s = State();
  double w = 0, h = 0;
  ViewportSize(s.overviewView.get(), w, h);
  if (!s.overviewView.valid() || w == 0 || h == 0) return 1.0f;
  const float extent =
      std::max(s.sceneBounds[3] - s.sceneBounds[0], s.sceneBounds[4] - s.sceneBounds[1]);
  return extent / static_cast<float>(std::min(w, h)) / s.overviewZoom;
}

float VhCSceneEditor::OverviewUnitsPerPixel() {
  VhTSceneEditorState& s = State();
  double w = 0, h = 0;
  ViewportSize(s.overviewView.get(), w, h);
  if (!s.overviewView.valid() || w == 0 || h == 0) return 1.0f;
  // Halved because SetOverviewOrtho applies the value on both sides of the centre.
  return 0.5f * OverviewPixelStep();
}

// Works out to 62.5 pixel steps per marker unit, so the marker keeps its size on screen at any
// zoom; its handle at 0.7 sits about 44 pixels from its origin.
float VhCSceneEditor::OverviewMarkerScale() { return OverviewUnitsPerPixel() * 100.0f * 1.25f; }

// ---- Views ----------------------------------------------------------------------------------

void VhCSceneEditor::CreateViews(kt::ui::Handle edit_window, kt::ui::Handle overview_window) {
  // The overview comes first because CreateEditView ends by placing the marker and resetting the
  // overview, and both need the overview view.
  CreateOverviewView(overview_window);
  CreateEditView(edit_window);
}

void VhCSceneEditor::CreateOverviewView(kt::ui::Handle window) {
  VhTSceneEditorState& s = State();
  int w = 0, h = 0;
  WindowSize(window, w, h);
  // A second call for the same window keeps the view and its context, and only renews the size,
  // scene data and marker. Handle 0 never counts as the same window.
  if (window == s.overviewWindow && window != 0 && s.overviewView.valid()) {
    s.overviewView->getCamera()->setViewport(0, 0, w, h);
    s.overviewView->setSceneData(s.overviewRoot.get());
    AddViewToViewer(s.overviewView.get());
    UpdateOverviewMarker();
    return;
  }
  s.overviewRenderWindow =
      std::make_unique<scenorama::render::UiRenderWindow>(kt::ui::Window::FromHandle(window));
  osg::ref_ptr<osgViewer::View> view = NewEditorView(s.overviewRenderWindow.get(), w, h);
  osg::Camera* camera = view->getCamera();
  camera->setProjectionResizePolicy(osg::Camera::VERTICAL);
  // The view is stored and its viewport set before the scale is asked for, since
  // OverviewUnitsPerPixel reads both from the state and would otherwise answer for the previous
  // view or return 1.
  s.overviewView = view;
  s.overviewWindow = window;
  camera->setViewport(0, 0, w, h);
  const double e = OverviewUnitsPerPixel();
  SetOverviewOrtho(view.get(), e, w, h, 0.5,
                   static_cast<double>(s.sceneBounds[5]) * 1.1 - s.sceneBounds[2]);
  SetEventWindow(view.get(), w, h);
  // The camera is only raised and not turned, so it keeps OSG's default direction along -Z and
  // looks straight down. With the fallback box it stands at (1000 - 0) * 1.1 = 1100.
  const osg::Matrixd camera_matrix =
      camera->getInverseViewMatrix() *
      T(0, 0, (static_cast<double>(s.sceneBounds[5]) - s.sceneBounds[2]) * 1.1);
  camera->setViewMatrix(osg::Matrixd::inverse(camera_matrix));
  view->setSceneData(s.overviewRoot.get());
  FollowWindow(window, view.get(), s.overviewFollower);
  AddViewToViewer(view.get());
  RenderFrame();
}

// Creates the view only for a new window, but on each call places the camera afresh: from the
// current scene view if there is one, else at a fixed start position. The closing calls bring the
// overview into line with the new camera.
void VhCSceneEditor::CreateEditView(kt::ui::Handle window) {
  VhTSceneEditorState& s = State();
  int w = 0, h = 0;
  WindowSize(window, w, h);
  if (window != s.editWindow || window == 0 || !s.editView.valid()) {
    s.editRenderWindow =
        std::make_unique<scenorama::render::UiRenderWindow>(kt::ui::Window::FromHandle(window));
    osg::ref_ptr<osgViewer::View> view = NewEditorView(s.editRenderWindow.get(), w, h);
    // OSG would otherwise replace the near and far planes of the projections set below with its
    // own values.
    view->getCamera()->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    s.editView = view;
    s.editWindow = window;
    FollowWindow(window, view.get(), s.editFollower);
  }
  osgViewer::View* view = s.editView.get();
  osg::Camera* camera = view->getCamera();
  // A manipulator would write its own view matrix over the one that the editor sets.
  view->setCameraManipulator(nullptr);
  camera->setViewport(0, 0, w, h);

  osgViewer::View* active = scenorama::render::GetRenderHost().GetCurrentSceneView();
  VhCScene3D* scene = GetScene();
  if (scene != nullptr && active != nullptr) {
    osg::Camera* source = active->getCamera();
    const osg::Matrixd W = source->getInverseViewMatrix();
    double fovy = 0, aspect = 0, znear = 0, zfar = 0;
    if (source->getProjectionMatrixAsPerspective(fovy, aspect, znear, zfar) && aspect > 0) {
      // Stores half the angle across the longer side, the inverse of the formula in ResizeView. A
      // fovy of 45 at aspect 16:9 gives 40, and ResizeView gets 80 / 1.778 = 45 back from it. If
      // the source is not a perspective projection, viewAngle keeps its former value.
      s.viewAngle = static_cast<float>(aspect >= 1.0 ? fovy * aspect / 2.0 : fovy / (2.0 * aspect));
      if (source->getProjectionResizePolicy() == osg::Camera::HORIZONTAL) {
        s.viewAngle = static_cast<float>(fovy / (2.0 * aspect));
      }
    }
    const osg::Quat q = W.getRotate();
    const osg::Vec3d t = W.getTrans();
    const double a = QuatToEulerRadians(q).z();
    // Keeps the position and the turn about Z but drops pitch and roll, so the edit camera starts
    // level. The swapped coordinates undo the final quarter turn about X: for a camera at (3, 4,
    // 2), T(3, 2, -4) followed by Rx ends at (3, 4, 2) again.
    camera->setViewMatrix(
        osg::Matrixd::inverse(Ry(a) * T(t.x(), t.z(), -t.y()) * Rx(kHalfPi)));
    camera->setProjectionMatrix(source->getProjectionMatrix());
    camera->setProjectionResizePolicy(source->getProjectionResizePolicy());
  } else {
    s.viewAngle = 40.0f;
    const double aspect = h > 0 ? static_cast<double>(w) / h : 1.0;
    // The 80 degrees apply to the longer side: 800 by 400 has aspect 2 and gets a fov of 80 / 2 =
    // 40, and 400 by 800 gets 0.5 * 80 = 40.
    const double fov = w < h ? aspect * 80.0 : 80.0 / aspect;
    camera->setProjectionResizePolicy(w < h ? osg::Camera::HORIZONTAL : osg::Camera::VERTICAL);
    camera->setProjectionMatrixAsPerspective(fov, aspect, 0.015, 10000.0);
    // After the quarter turn the camera stands at (0, -5, 1.5) and looks along +Y with Z up.
    camera->setViewMatrix(osg::Matrixd::inverse(T(0, 1.5, 5) * Rx(kHalfPi)));
  }
  SetEventWindow(view, w, h);
  // Display lists are dropped so that the edit view's context compiles its own.
  if (s.editRoot.valid()) {
    VhCOsgRecompileVisitor recompile;
    s.editRoot->accept(recompile);
  }
  view->setSceneData(s.editRoot.get());
  AddViewToViewer(view);
  RenderFrame();
  // The marker's pose is set first, then ResetOverview measures the filled scene and rescales the
  // marker for zoom 1.
  UpdateOverviewMarker();
  ResetOverview();
}

// ---- Marker and cameras ---------------------------------------------------------------------

osg::Matrixd VhCSceneEditor::GetEditCameraMatrix() {
  VhTSceneEditorState& s = State();
  return s.editView.valid() ? s.editView->getCamera()->getInverseViewMatrix()
                            : osg::Matrixd::identity();
}

// Returns the camera's pose in the world, the inverse of its view matrix, or the identity while
// there is no overview view.
osg::Matrixd VhCSceneEditor::GetOverviewCameraMatrix() {
  VhTSceneEditorState& s = State();
  return s.overviewView.valid() ? s.overviewView->getCamera()->getInverseViewMatrix()
                                : osg::Matrixd::identity();
}

void VhCSceneEditor::SetEditCameraMatrix(const osg::Matrixd& matrix) {
  VhTSceneEditorState& s = State();
  if (s.editView.valid()) s.editView->getCamera()->setViewMatrix(osg::Matrixd::inverse(matrix));
}

// Carries the edit camera's pose over to the marker; UpdateEditCameraFromMarker goes the other
// way.
void VhCSceneEditor::UpdateOverviewMarker() {
  VhTSceneEditorState& s = State();
  if (!s.editView.valid() || !s.overviewView.valid() || !s.marker.valid()) return;
  const osg::Matrixd W = GetEditCameraMatrix();
  const osg::Vec3d t = W.getTrans();
  const double a = QuatToEulerRadians(W.getRotate()).z();
  // A camera with angle 0 looks along +Y while the marker's arrow points along +X, hence the added
  // quarter turn. The height is dropped so that the marker lies at z = 0.
  s.markerBase = Rz(a + kHalfPi) * T(t.x(), t.y(), 0.0);
  // markerBase stays free of scale, so the marker can be resized and its rotation read without
  // taking the scale out. The scale stands first and so acts about the marker's own origin.
  s.marker->setMatrix(S(OverviewMarkerScale()) * s.markerBase);
}

void VhCSceneEditor::UpdateEditCameraFromMarker() {
  VhTSceneEditorState& s = State();
  if (!s.editView.valid()) return;
  const osg::Quat q = s.markerBase.getRotate();
  const osg::Vec3d m = s.markerBase.getTrans();
  // The marker has no height of its own, so the camera keeps its present one.
  const double z = GetEditCameraMatrix().getTrans().z();
  // The two quarter turns bring the camera's view direction, -Z, onto the marker's +X and its up
  // direction onto world Z; the marker's own turn and position follow.
  const osg::Matrixd C =
      Ry(-kHalfPi) * Rx(kHalfPi) * osg::Matrixd::rotate(q) * T(m.x(), m.y(), z);
  if (s.headLight.valid()) {
    const osg::Vec3d p = C.getTrans();
    s.headLight->getLight()->setPosition(osg::Vec4(p, 1.0));
  }
  s.editView->getCamera()->setViewMatrix(osg::Matrixd::inverse(C));
}

void VhCSceneEditor::Navigate(std::int32_t view_selector, std::int32_t dx, std::int32_t dy) {
  if (view_selector == 1) {
    NavigateEditView(dx, dy);
  } else {
    PanOverview(dx, dy);
  }
}

void VhCSceneEditor::PanOverview(std::int32_t dx, std::int32_t dy) {
  VhTSceneEditorState& s = State();
  if (!s.overviewView.valid()) return;
  const double p = OverviewPixelStep();
  // The shift comes after the camera matrix and so runs along the world axes. dy is negated: at a
  // step of 2, a dy of 10 moves the camera 20 units towards -Y.
  const osg::Matrixd camera = GetOverviewCameraMatrix() * T(p * dx, -p * dy, 0.0);
  s.overviewView->getCamera()->setViewMatrix(osg::Matrixd::inverse(camera));
}

// Has two modes, chosen by constraintFlag. When set, dx slides the camera sideways and dy changes
// its height; otherwise dx turns it about the world's vertical axis and dy drives it forward or
// back.
void VhCSceneEditor::NavigateEditView(std::int32_t dx, std::int32_t dy) {
  VhTSceneEditorState& s = State();
  if (!s.editView.valid()) return;
  const osg::Matrixd W = GetEditCameraMatrix();
  osg::Vec3d P = W.getTrans();
  osg::Quat q = W.getRotate();
  // With a moveFactor of 0.1 and a speedFactor of 0.05 the camera moves 0.1 * 0.05 * 5 = 0.025
  // units per pixel.
  const double k = static_cast<double>(s.moveFactor) * s.speedFactor * 5.0;
  if (s.constraintFlag) {
    osg::Vec3d r = q * osg::Vec3d(1, 0, 0);
    r.normalize();
    P += r * (-dx * k) + osg::Vec3d(0, 0, 1) * (dy * k);
  } else {
    // The turn is multiplied on the right, so it acts about world Z after the present rotation and
    // brings in no roll.
    q = q * osg::Quat(dx * static_cast<double>(s.yawFactor), osg::Vec3d(0, 0, 1));
    osg::Vec3d b = q * osg::Vec3d(0, 0, 1);
    b.normalize();
    // b points out of the camera's back, so a positive dy moves forward. A pitched camera also
    // gains or loses height here, which is why the next line holds it at 0.5 or above.
    P += b * (-dy * k);
    if (P.z() < 0.5) P.z() = 0.5;
  }
  if (s.headLight.valid()) s.headLight->getLight()->setPosition(osg::Vec4(P, 1.0));
  // This is the inverse of rotate(q) * T(P), written out directly.
  s.editView->getCamera()->setViewMatrix(T(-P) * osg::Matrixd::rotate(q.inverse()));
  UpdateOverviewMarker();
}

bool VhCSceneEditor::SetOverviewZoom(float zoom) {
  // OverviewPixelStep divides by the zoom, so zero, negative and non-finite values are refused
  // before anything is stored.
  if (!std::isfinite(zoom) || zoom <= 0.0f) return false;
  VhTSceneEditorState& s = State();
  s.overviewZoom = zoom;
  if (!s.overviewView.valid()) return true;
  double w = 0, h = 0;
  ViewportSize(s.overviewView.get(), w, h);
  SetOverviewOrtho(s.overviewView.get(), OverviewUnitsPerPixel(), w, h, 0.5, 10000.0);
  if (s.marker.valid()) s.marker->setMatrix(S(OverviewMarkerScale()) * s.markerBase);
  return true;
}

void VhCSceneEditor::MoveOverviewCamera(std::int32_t dx, std::int32_t dy) {
  VhTSceneEditorState& s = State();
  if (!s.overviewView.valid() || !s.marker.valid()) return;
  const double p = OverviewPixelStep();
  // The signs are opposite to those in PanOverview: at a step of 2, a dx of 10 moves the marker 20
  // units towards -X. The marker's matrix and markerBase take the same shift so that they stay in
  // step.
  const osg::Matrixd D = T(-dx * p, dy * p, 0.0);
  s.marker->setMatrix(s.marker->getMatrix() * D);
  s.markerBase = s.markerBase * D;
  UpdateEditCameraFromMarker();
}

// Turns the marker towards the given point and then pulls it along so that its handle lies exactly
// there. The edit camera follows the new pose.
void VhCSceneEditor::RotateOverviewCamera(std::int32_t x, std::int32_t y) {
  VhTSceneEditorState& s = State();
  if (!IsUsable(s.overviewView.get()) || !s.marker.valid()) return;
  // y goes in unchanged, so it counts up from the bottom edge; LookAt flips its y first.
  const osg::Vec3d P = Unproject(s.overviewView.get(), x, y);
  osg::Vec3d m = s.marker->getMatrix().getTrans();
  m.z() = 0.0;
  const osg::Vec3d d(P.x() - m.x(), P.y() - m.y(), 0.0);
  osg::Quat q;
  q.makeRotate(osg::Vec3d(1, 0, 0), d);
  const double scale = OverviewMarkerScale();
  const osg::Vec3d h = q * osg::Vec3d(0.7 * scale, 0, 0);
  // d reaches from the marker to the point and h from the marker to its handle. With a scale of 10
  // the handle is 7 units out; for a point 12 units away the marker moves 5 units towards it, and
  // 5 + 7 = 12.
  s.markerBase = osg::Matrixd::rotate(q) * T(m) * T(d - h);
  s.marker->setMatrix(S(scale) * s.markerBase);
  UpdateEditCameraFromMarker();
}

void VhCSceneEditor::ResizeView(std::int32_t view_selector, std::int32_t width,
                                std::int32_t height) {
  VhTSceneEditorState& s = State();
  osgViewer::View* view = ViewOf(view_selector);
  // A size of zero, as a minimised window may report, would lead to a division by zero in the
  // aspect.
  if (width == 0 || height == 0 || view == nullptr) return;
  osg::Camera* camera = view->getCamera();
  if (view_selector == 1) {
    double fovy = 0, aspect = 0, znear = 0.015, zfar = 10000.0;
    // Read for the near and far planes, which the new projection takes over; the aspect is
    // recomputed from the new size.
    camera->getProjectionMatrixAsPerspective(fovy, aspect, znear, zfar);
    aspect = static_cast<double>(width) / height;
    // Keeps viewAngle across the longer side: with 40, 1600 by 800 gives 80 / 2 = 40 and 800 by
    // 1600 gives 0.5 * 80 = 40.
    const double fov = width < height ? aspect * 2.0 * s.viewAngle : 2.0 * s.viewAngle / aspect;
    camera->setProjectionResizePolicy(width < height ? osg::Camera::HORIZONTAL
                                                     : osg::Camera::VERTICAL);
    camera->setProjectionMatrixAsPerspective(fov, aspect, znear, zfar);
  } else {
    const double e = OverviewUnitsPerPixel();
    SetOverviewOrtho(view, e, width, height, 0.5, 10000.0);
  }
  SetEventWindow(view, width, height);
  camera->setViewport(0, 0, width, height);
  // Done after setViewport, because the marker scale is worked out from the viewport size.
  if (view_selector != 1 && s.marker.valid()) {
    s.marker->setMatrix(S(OverviewMarkerScale()) * s.markerBase);
  }
}

// A non-empty id aims the edit camera at that body and ignores x and y; an id that leads to no
// body changes nothing. An empty id moves the camera to the overview point instead.
void VhCSceneEditor::LookAt(const std::string& object_id, std::int32_t x, std::int32_t y) {
  VhTSceneEditorState& s = State();
  if (!object_id.empty()) {
    VhCKinetraAbstractNavigatorObject* object = FindObject(object_id);
    auto* body = dynamic_cast<VhC3DBody*>(object);
    if (body == nullptr || !s.editView.valid()) return;
    FocusCameraOnNode(s.editView.get(), body->GetRenderNode());
    UpdateOverviewMarker();
    return;
  }
  if (!IsUsable(s.overviewView.get()) || !s.editView.valid()) return;
  // The input counts y from the top and Unproject from the bottom: at a height of 600, y = 100
  // becomes 500.
  const int Y = static_cast<int>(s.overviewView->getCamera()->getViewport()->height() - y);
  const osg::Vec3d W = Unproject(s.overviewView.get(), x, Y);
  osg::Matrixd camera = GetEditCameraMatrix();
  // Replaces the position only, at a fixed height of 2, so the camera keeps its direction.
  camera.setTrans(W.x(), W.y(), 2.0);
  SetEditCameraMatrix(camera);
  UpdateOverviewMarker();
}

void VhCSceneEditor::ResetOverview() {
  VhTSceneEditorState& s = State();
  UpdateSceneBounds();
  const VhTSceneBounds& b = s.sceneBounds;
  // The camera goes above the middle of the box. A box of 200 by 100 by 10 units from the origin
  // puts it at (100, 50, 11).
  const osg::Vec3d c(b[0] + (b[3] - b[0]) / 2.0, b[1] + (b[4] - b[1]) / 2.0,
                     static_cast<double>(b[5]) * 1.1 - b[2]);
  if (s.overviewView.valid()) s.overviewView->getCamera()->setViewMatrix(T(-c));
  SetOverviewZoom(1.0f);
}

// Centres the overview on the selected objects and zooms until their larger horizontal extent
// fits; with nothing selected it resets the overview. It relies on the sceneBounds measured last,
// as the zoom is relative to them.
void VhCSceneEditor::ZoomOverviewToSelection() {
  VhTSceneEditorState& s = State();
  PruneSelection();
  if (s.selection.empty()) {
    ResetOverview();
    return;
  }
  osg::BoundingBox box;
  for (auto& [id, entry] : s.selection) {
    osg::Matrixd world;
    if (s.overviewRoot.valid()) {
      // A node can be reached by several paths; the first one below the overview root is used. If
      // there is none, the matrix stays the identity and the box counts as world coordinates.
      for (const osg::NodePath& path : entry.transform->getParentalNodePaths(s.overviewRoot.get())) {
        world = osg::computeLocalToWorld(path, true);
        break;
      }
    }
    box.expandBy(osg::Vec3d(entry.box[0], entry.box[1], entry.box[2]) * world);
    box.expandBy(osg::Vec3d(entry.box[3], entry.box[4], entry.box[5]) * world);
  }
  const VhTSceneBounds& b = s.sceneBounds;
  const osg::Vec3d c(box.xMin() + (box.xMax() - box.xMin()) / 2.0,
                     box.yMin() + (box.yMax() - box.yMin()) / 2.0,
                     static_cast<double>(b[5]) * 1.1 - b[2]);
  if (s.overviewView.valid()) s.overviewView->getCamera()->setViewMatrix(T(-c));
  // A box without horizontal extent counts as one unit wide.
  const double extent = std::max(1.0, static_cast<double>(std::max(box.xMax() - box.xMin(),
                                                                   box.yMax() - box.yMin())));
  // In a scene 1000 units wide, a selection of 50 gives a zoom of 20, at which 50 units span the
  // shorter viewport side.
  const double scene_extent = std::max(b[3] - b[0], b[4] - b[1]);
  SetOverviewZoom(static_cast<float>(scene_extent / extent));
}
