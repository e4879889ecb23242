// VhCBase3DView: the camera and projection part of a pane's 3-D view.
#include <cmath>
#include <osg/Camera>
#include <osg/Stats>
#include <osg/Viewport>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/experiment_port.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/ui/views/scene_view.h"

using scenorama::scene::VhEValueRange;

namespace {

constexpr const char* kLogCategory = "views";

// A value the view does not take is told (one message per file while a file is read); the view
// keeps its value.
void Refuse(const std::string& view, const char* attribute, float value, float kept,
            VhEValueRange range) {
  kt::Log(kt::LogLevel::kInfo, kLogCategory,
          kt::Format("%s %s is refused; the view keeps %s", attribute,
                     kt::FormatFloat(value).c_str(), kt::FormatFloat(kept).c_str()));
  // The report names the view and the attribute in quotes, so a view called Left gives Left
  // "view_angle"; a view without a name is reported as the view "view_angle".
  scenorama::scene::FileReadReport::BadValue(
      (view.empty() ? std::string("the view") : view) + " \"" + attribute + "\"",
      kt::FormatFloat(value), range);
}

}  // namespace

VhCBase3DView::VhCBase3DView() = default;

VhCBase3DView::~VhCBase3DView() {
  // The osgViewer view is reference counted and may live on with another holder, so what ties it
  // to this object is cut first.
  if (m_renderView.valid()) {
    // The render view loses its manipulator and camera binding before it is released.
    m_renderView->setCameraManipulator(nullptr, false);
    m_renderView->setUserData(nullptr);
  }
  m_renderView = nullptr;
}

// Leaves fovy and aspect untouched and returns false for an empty pane, which also keeps the
// division from meeting a zero height. Otherwise twice the angle is divided by the ratio of the
// longer side to the shorter: with an angle of 30, a pane of 800 x 400 and one of 400 x 800 both
// get a fovy of 30, a square one 60.
bool VhCBase3DView::ComputeFovy(std::int32_t width, std::int32_t height, float view_angle,
                                double& fovy, double& aspect) {
  if (width <= 0 || height <= 0) return false;
  aspect = static_cast<double>(width) / static_cast<double>(height);
  fovy = width >= height ? 2.0 * view_angle / aspect : 2.0 * view_angle * aspect;
  return true;
}

// Rebuilds the whole matrix from the kept size, angle and planes. Without a camera or with an
// empty pane it does nothing, and the kept values wait for the next call.
void VhCBase3DView::ApplyProjection() {
  if (!m_renderView.valid() || m_renderView->getCamera() == nullptr) return;
  double fovy = 0.0;
  double aspect = 1.0;
  if (!ComputeFovy(m_width, m_height, m_viewAngle, fovy, aspect)) return;
  m_renderView->getCamera()->setProjectionMatrixAsPerspective(fovy, aspect, m_frontClipPlane,
                                                              GetShownBackClipPlane());
}

bool VhCBase3DView::SetViewAngle(float degrees) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(degrees > 0.0f && degrees < 180.0f)) {
    Refuse(m_name, "view_angle", degrees, m_viewAngle, VhEValueRange::kViewAngle);
    return false;
  }
  m_viewAngle = degrees;
  ApplyProjection();
  StoreProjectionValue("view_angle", degrees);
  return true;
}

bool VhCBase3DView::SetFrontClipPlane(float distance) {
  // Each plane is checked against the other's kept value, so the order matters when both move:
  // from 1 and 100 to 200 and 500 the back plane must go first, or 200 is refused as front plane.
  if (!(distance > 0.0f && distance < m_backClipPlane)) {
    Refuse(m_name, "front_clip_plane", distance, m_frontClipPlane, VhEValueRange::kDistance);
    return false;
  }
  m_frontClipPlane = distance;
  ApplyProjection();
  StoreProjectionValue("front_clip_plane", distance);
  return true;
}

bool VhCBase3DView::SetBackClipPlane(float distance) {
  // Infinity would pass both comparisons, hence the separate finite test.
  if (!(distance > 0.0f && distance > m_frontClipPlane && std::isfinite(distance))) {
    Refuse(m_name, "back_clip_plane", distance, m_backClipPlane, VhEValueRange::kDistance);
    return false;
  }
  m_backClipPlane = distance;
  ApplyProjection();
  StoreProjectionValue("back_clip_plane", distance);
  return true;
}

// Zero stands for no fog plane; negative, infinite and NaN distances become zero. Unlike the clip
// planes, the value is not passed to StoreProjectionValue.
void VhCBase3DView::SetFogFarPlane(float distance) {
  const float plane = std::isfinite(distance) && distance > 0.0f ? distance : 0.0f;
  if (plane == m_fogFarPlane) return;
  m_fogFarPlane = plane;
  ApplyProjection();
}

float VhCBase3DView::GetShownBackClipPlane() const {
  // With a front plane of 1 and a back plane of 1000, a fog plane of 300 gives 300, while 0.5 or 0
  // gives 1000. The far plane therefore stays beyond the front plane.
  return m_fogFarPlane > m_frontClipPlane ? m_fogFarPlane : m_backClipPlane;
}

// Marks the experiment's scene item as modified only when the angle really changes; an equal angle
// succeeds without a mark, a refused one returns false.
bool VhCBase3DView::SetViewAngleChecked(float degrees) {
  if (degrees == m_viewAngle) return true;
  if (!SetViewAngle(degrees)) return false;
  if (scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment()) {
    experiment->SetSceneItemModified(true);
  }
  return true;
}

void VhCBase3DView::SetClearColor(std::int32_t red, std::int32_t green, std::int32_t blue) {
  // The colour is kept also before the render view exists, which takes it when it is made.
  m_clearColor.set(static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                   static_cast<float>(blue) / 255.0f, 1.0f);
  if (m_renderView.valid() && m_renderView->getCamera() != nullptr) {
    m_renderView->getCamera()->setClearColor(m_clearColor);
  }
}

void VhCBase3DView::SetViewportRect(const kt::ui::Rect& rect) {
  // The size is kept even without a render view, since ApplyProjection reads it later. Only the
  // extent of the rectangle counts; the viewport starts at 0, 0.
  m_width = std::max(0, rect.Width());
  m_height = std::max(0, rect.Height());
  if (!m_renderView.valid() || m_renderView->getCamera() == nullptr) return;
  osg::Camera* camera = m_renderView->getCamera();
  // An empty pane has no aspect ratio, so the camera keeps its last projection matrix.
  if (rect.IsEmpty()) {
    camera->setViewport(0, 0, 0, 0);
    return;
  }
  if (osg::Viewport* viewport = camera->getViewport()) {
    viewport->setViewport(0, 0, m_width, m_height);
  } else {
    camera->setViewport(0, 0, m_width, m_height);
  }
  camera->setProjectionResizePolicy(m_width < m_height ? osg::Camera::HORIZONTAL
                                                       : osg::Camera::VERTICAL);
  ApplyProjection();
}

void VhCBase3DView::SetRenderView(osgViewer::View* view) {
  // Null is ignored, so this call cannot release the view. A new view is only stored here; clear
  // colour, viewport and projection are not applied to it.
  if (view == nullptr) return;
  m_renderView = view;
}

bool VhCBase3DView::IsInViewer() const {
  return m_renderView.valid() && IsViewRegistered(m_renderView.get());
}

// Blocks the caller for at least 400 ms in four pauses. Rendering is switched off around each
// change of the statistics setting, and one frame is drawn explicitly to be counted. Without a
// camera the previous count is returned.
std::int32_t VhCBase3DView::CountVisiblePolygons() {
  if (!m_renderView.valid() || m_renderView->getCamera() == nullptr) return m_visiblePolygons;
  osg::Camera* camera = m_renderView->getCamera();
  osg::Stats* stats = camera->getStats();
  if (stats == nullptr) {
    camera->setStats(new osg::Stats("Camera"));
    stats = camera->getStats();
  }
  SetRenderingEnabled(false);
  kt::SleepMs(100);
  stats->collectStats("scene", true);
  SetRenderingEnabled(true);
  kt::SleepMs(100);
  RenderFrame();
  SetRenderingEnabled(false);
  kt::SleepMs(100);
  // These strings are the keys under which OSG files its scene statistics and must match them
  // exactly; a key that is missing for the frame adds nothing to the sum.
  static const char* const kAttributes[] = {
      "Visible number of GL_POLYGON",     "Visible number of GL_QUADS",
      "Visible number of GL_TRIANGLES",   "Visible number of GL_QUAD_STRIP",
      "Visible number of GL_TRIANGLE_FAN", "Visible number of GL_TRIANGLE_STRIP"};
  double sum = 0.0;
  const unsigned int frame = stats->getLatestFrameNumber();
  for (const char* attribute : kAttributes) {
    double value = 0.0;
    if (stats->getAttribute(frame, attribute, value)) sum += value;
  }
  m_visiblePolygons = static_cast<std::int32_t>(sum);
  stats->collectStats("scene", false);
  SetRenderingEnabled(true);
  kt::SleepMs(100);
  return m_visiblePolygons;
}
