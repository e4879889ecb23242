/*
 * Turns mouse drags, the wheel and the Tab and Shift keys into camera poses for an OSG view.
 * HandleEvent stores the press and the latest drag event, and CalcMovement turns the distance
 * between them into movement. A free observer takes the movement into m_position and m_rotation;
 * otherwise it collects in an offset that a release clears. During a free drag only the observer
 * object and its views follow, and WritePoseBack stores the pose in the attribute model after the
 * release or a wheel step.
 */
#include "scenorama/render/camera_manipulator.h"

#include <cmath>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/log.h"
#include "kt/com/error.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/render_services.h"
#include "scenorama/render/viewer.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kKeyTab = osgGA::GUIEventAdapter::KEY_Tab;            // 0xFF09
constexpr int kKeyShiftL = osgGA::GUIEventAdapter::KEY_Shift_L;     // 0xFFE1
constexpr int kKeyShiftR = osgGA::GUIEventAdapter::KEY_Shift_R;     // 0xFFE2
// The drag length (pixels) that one wheel notch stands for.
constexpr float kWheelStepPixels = 20.0f;

float MouseSensitivity() {
  return static_cast<float>(scenorama::render::GetRenderHost().GetMouseSensitivity());
}

// The event's y in window coordinates growing upwards.
float UpwardY(const osgGA::GUIEventAdapter& ea) {
  if (ea.getMouseYOrientation() == osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS) {
    // Mirrors y within the window range: with a range of 0 to 600, a y of 100 measured downwards
    // becomes 500.
    return ea.getYmin() + ea.getYmax() - ea.getY();
  }
  return ea.getY();
}

osg::Vec3f Normalised(osg::Vec3d v) {
  v.normalize();
  return osg::Vec3f(v);
}

// The "orientation" attribute of an observer rotation: (pitch, 90 - roll, yaw + 90) degrees.
osg::Vec3f OrientationAttribute(const osg::Quat& rotation) {
  const osg::Vec3f euler = QuatToEulerDegrees(rotation);  // about x (roll), y (pitch), z (yaw)
  // A rotation with roll 90, pitch 0 and yaw 0 is stored as (0, 0, 90).
  return osg::Vec3f(euler.y(), 90.0f - euler.x(), euler.z() + 90.0f);
}

// The observer orientation of a camera rotation: a quarter turn about X on either side.
osg::Quat ObserverOrientation(const osg::Quat& rotation) {
  const osg::Quat to_observer(kPi / 2.0f, osg::Vec3d(1.0, 0.0, 0.0));
  const osg::Quat from_observer(-kPi / 2.0f, osg::Vec3d(1.0, 0.0, 0.0));
  // OSG applies the left factor first: +90 degrees about X, then the camera rotation, then -90
  // degrees. An identity rotation stays identity.
  return to_observer * rotation * from_observer;
}

void WriteFloat3Attribute(IModelObject* object, const std::string& name, const osg::Vec3f& v) {
  VhCSafeArrayValue value;
  value.FromFloat3(v.x(), v.y(), v.z());
  VARIANT variant;
  value.ToVariant(&variant);
  scenorama::access::SetAttributeValue(object, name, variant);
}

}  // namespace

VhCOsgCameramanipulator::VhCOsgCameramanipulator() {
  setAutoComputeHomePosition(false);
  m_baseSpeed = m_speedUnit * MouseSensitivity();
  m_translationSpeed = m_baseSpeed;
  // Radians per pixel of drag: a base speed of 1 gives 0.5 rad for 50 pixels.
  m_rotationSpeed = m_baseSpeed * 0.01f;
  m_auxMatrix.makeIdentity();
}

bool VhCOsgCameramanipulator::IsFree() const {
  // False without an observer, so code that has tested IsFree may use m_observer without a null
  // check.
  return m_observer != nullptr && m_observer->IsFreeObserver();
}

bool VhCOsgCameramanipulator::IsViewCurrent() const {
  osgViewer::View* current = scenorama::render::GetRenderHost().GetCurrentSceneView();
  return current != nullptr && current == m_view.get();
}

void VhCOsgCameramanipulator::ForgetEvents() {
  m_firstEvent = nullptr;
  m_lastEvent = nullptr;
}

bool VhCOsgCameramanipulator::handle(const osgGA::GUIEventAdapter& ea,
                                     osgGA::GUIActionAdapter& aa) {
  // A failing host call (a write-back into the attribute model) must not leave the event
  // traversal: the view keeps working with the pose it has.
  try {
    return HandleEvent(ea, aa);
  } catch (const kt::com::ComError& error) {
    kt::Logf(kt::LogLevel::kError, "render", "camera manipulator: host call failed: %s",
             error.what());
  } catch (const std::exception& error) {
    kt::Logf(kt::LogLevel::kError, "render", "camera manipulator: %s", error.what());
  }
  // A failed event still counts as handled, so handlers that check the flag leave it alone.
  ea.setHandled(true);
  return true;
}

bool VhCOsgCameramanipulator::HandleEvent(const osgGA::GUIEventAdapter& ea,
                                          osgGA::GUIActionAdapter& aa) {
  using Ev = osgGA::GUIEventAdapter;
  // FRAME and RESIZE are served before the handled test, so they take effect even when another
  // handler has claimed the event.
  switch (ea.getEventType()) {
    case Ev::FRAME:
      // Keeps a free observer moving while the button is down and the mouse rests. Each frame
      // applies the whole distance from the press point again, so a drag of 50 pixels acts as a
      // speed and not as a single shift.
      if (m_observer != nullptr && IsFree() && IsViewCurrent() && CalcMovement()) {
        aa.requestRedraw();
      }
      return true;
    case Ev::RESIZE:
      init(ea, aa);
      aa.requestRedraw();
      return true;
    default:
      break;
  }
  if (ea.getHandled()) return false;

  switch (ea.getEventType()) {
    case Ev::PUSH: {
      if (ea.getButton() != Ev::LEFT_MOUSE_BUTTON) return true;
      AddMouseEvent(ea, true);
      const float sensitivity = MouseSensitivity();
      m_baseSpeed = m_speedUnit * sensitivity;
      m_translationSpeed = m_baseSpeed;
      if (m_observer != nullptr && !m_observer->IsFreeObserver()) {
        // Non-free drags add a running total on every event, and their speeds are far smaller.
        // With unit and sensitivity at 1, a free observer gets translation 1 and rotation 0.01;
        // here they become 0.004 and 0.0002.
        m_baseSpeed = m_speedUnit * sensitivity * 0.02f;
        m_translationSpeed = m_baseSpeed * 0.2f;
      }
      m_rotationSpeed = m_baseSpeed * 0.01f;
      m_buttonHeld = true;
      // An offset left by wheel steps is cleared too, so a drag starts at the observer's own pose.
      m_offsetTranslation.set(0.0f, 0.0f, 0.0f);
      m_offsetRotation = osg::Quat();
      // Asks for frames without further input, which the FRAME case needs while the mouse rests.
      aa.requestContinuousUpdate(true);
      if (CalcMovement()) aa.requestRedraw();
      ea.setHandled(true);
      return true;
    }
    case Ev::RELEASE:
      m_buttonHeld = false;
      m_horizontal = 0.0f;
      m_vertical = 0.0f;
      m_offsetTranslation.set(0.0f, 0.0f, 0.0f);
      m_offsetRotation = osg::Quat();
      aa.requestContinuousUpdate(false);
      // The view shows where the drag ended (a free observer) or returns to the observer's
      // pose: one more frame.
      aa.requestRedraw();
      ForgetEvents();
      ea.setHandled(true);
      // Comes last because the host write can throw: by then the drag state is reset and
      // continuous updates are off.
      if (IsFree()) WritePoseBack();
      return true;
    case Ev::SCROLL:
      if (Wheel(ea.getScrollingMotion())) aa.requestRedraw();
      ea.setHandled(true);
      return true;
    case Ev::DRAG:
      AddMouseEvent(ea, false);
      if (CalcMovement()) aa.requestRedraw();
      ea.setHandled(true);
      return true;
    case Ev::KEYDOWN:
      // Tab and Shift exclude each other: the key pressed last picks the mode that CalcMovement
      // uses.
      if (ea.getKey() == kKeyTab) {
        m_tabMode = true;
        m_shiftMode = false;
        ea.setHandled(true);
      } else if (ea.getKey() == kKeyShiftL || ea.getKey() == kKeyShiftR) {
        m_shiftMode = true;
        m_tabMode = false;
        ea.setHandled(true);
      }
      return false;
    case Ev::KEYUP:
      if (ea.getKey() == kKeyTab) {
        m_tabMode = false;
        ea.setHandled(true);
      } else if (ea.getKey() == kKeyShiftL || ea.getKey() == kKeyShiftR) {
        m_shiftMode = false;
        ea.setHandled(true);
      }
      return false;
    default:
      return false;
  }
}

void VhCOsgCameramanipulator::AddMouseEvent(const osgGA::GUIEventAdapter& ea, bool first) {
  // A copy: the event may live on the caller's stack.
  osg::ref_ptr<const osgGA::GUIEventAdapter> copy = new osgGA::GUIEventAdapter(ea);
  if (first) {
    m_firstEvent = copy;
    m_lastEvent = copy;
    return;
  }
  // Without a press, or after init has forgotten it, drags are ignored until the next press.
  if (!m_lastEvent.valid()) return;
  if (!(ea.getTime() > m_lastEvent->getTime())) return;
  // A free observer measures from the press point. Otherwise the start moves along, so only the
  // step since the previous event counts: x positions 100, 110 and 125 give 10 and 25 when free,
  // 10 and 15 when not.
  if (!IsFree()) m_firstEvent = m_lastEvent;
  m_lastEvent = copy;
}

bool VhCOsgCameramanipulator::CalcMovement() {
  if (!m_firstEvent.valid() || !m_lastEvent.valid() || !m_buttonHeld) return false;
  const float dx = m_lastEvent->getX() - m_firstEvent->getX();
  const float dy = UpwardY(*m_lastEvent) - UpwardY(*m_firstEvent);
  const bool free = IsFree();

  if (free) {
    m_horizontal = dx;
    m_vertical = dy;
  } else {
    // A reversal of direction starts the accumulation over.
    if (dx != 0.0f && Sign(dx) != Sign(m_horizontal)) m_horizontal = 0.0f;
    if (dy != 0.0f && Sign(dy) != Sign(m_vertical)) m_vertical = 0.0f;
    // The total is applied on each call: three steps of 10 pixels give totals of 10, 20 and 30, so
    // the offset grows by 60 pixels' worth. A following step of -5 restarts the total at -5.
    m_horizontal += dx;
    m_vertical += dy;
  }

  const osg::CoordinateFrame frame = getCoordinateFrame(osg::Vec3d(m_position));
  const osg::Vec3d side = getSideVector(frame);
  const osg::Vec3d up = getUpVector(frame);

  if (m_shiftMode) {
    const float a = m_horizontal * m_translationSpeed * m_translationFactor;
    const float b = m_vertical * m_translationSpeed * m_translationFactor;
    if (free) {
      // Sideways movement follows the camera, but vertical movement follows the up vector of the
      // coordinate frame, so a tilted camera still rises straight.
      const osg::Vec3f s = Normalised(m_rotation * side);
      const osg::Vec3f u = Normalised(up);
      m_position += s * a + u * b;
    } else {
      m_offsetTranslation += osg::Vec3f(a, b, 0.0f);
    }
  } else if (m_tabMode) {
    const double r1 = -m_horizontal * m_rotationSpeed;
    const double r2 = -m_vertical * m_rotationSpeed;
    if (free) {
      // Both axes are world directions taken from the rotation before this step. The right factor
      // acts last in OSG, so the turns come on top of the present rotation.
      const osg::Quat roll(r1, m_rotation * osg::Vec3d(0.0, 0.0, 1.0));
      const osg::Quat pitch(r2, m_rotation * side);
      m_rotation = m_rotation * (pitch * roll);
    } else {
      m_offsetRotation = m_offsetRotation * (osg::Quat(r2, osg::Vec3d(1.0, 0.0, 0.0)) *
                                             osg::Quat(r1, osg::Vec3d(0.0, 0.0, 1.0)));
    }
  } else {
    const double r1 = -m_horizontal * m_rotationSpeed;
    const float b = -m_vertical * m_translationSpeed * m_translationFactor;
    if (free) {
      // The turn comes first, so the move below follows the new direction. At a rotation speed of
      // 0.01, 50 pixels to the right turn the camera by -0.5 rad. An upward drag makes b negative,
      // which moves along -Z, the viewing direction.
      m_rotation = m_rotation * osg::Quat(r1, up);
      const osg::Vec3f d = Normalised(m_rotation * osg::Vec3d(0.0, 0.0, 1.0));
      m_position += d * b;
    } else {
      m_offsetRotation = m_offsetRotation * osg::Quat(r1, osg::Vec3d(0.0, 1.0, 0.0));
      m_offsetTranslation += osg::Vec3f(0.0f, 0.0f, b);
    }
  }

  if (free) {
    m_observer->SetHeadLightPosition(m_position.x(), m_position.y(), m_position.z());
    m_observer->SyncViewsFromManipulator(m_view.get());
    m_observer->SetModified();
  }
  return true;
}

bool VhCOsgCameramanipulator::Wheel(osgGA::GUIEventAdapter::ScrollingMotion motion) {
  float notches = 0.0f;
  if (motion == osgGA::GUIEventAdapter::SCROLL_UP) notches = 1.0f;
  if (motion == osgGA::GUIEventAdapter::SCROLL_DOWN) notches = -1.0f;
  // Horizontal scrolling gives no notch and moves nothing.
  if (notches == 0.0f) return false;
  // A notch away from the user moves the camera forward (along its viewing direction, -Z of the
  // camera frame) by the distance of a short drag.
  const float step = notches * m_speedUnit * MouseSensitivity() * kWheelStepPixels;
  if (!IsFree()) {
    // An ordinary observer keeps its pose: the camera moves by an offset, which the next
    // release of the left button drops, as a drag's offset.
    m_offsetTranslation += osg::Vec3f(0.0f, 0.0f, -step);
    return true;
  }
  const osg::Vec3f forward = -Normalised(m_rotation * osg::Vec3d(0.0, 0.0, 1.0));
  // With a unit of 1 and a sensitivity of 0.5, one notch moves the camera by 10.
  m_position += forward * step;
  m_observer->SetHeadLightPosition(m_position.x(), m_position.y(), m_position.z());
  m_observer->SyncViewsFromManipulator(m_view.get());
  m_observer->SetModified();
  // No release follows a wheel step, so the pose is stored at once.
  WritePoseBack();
  return true;
}

void VhCOsgCameramanipulator::WriteOrientationAttribute() {
  WriteFloat3Attribute(m_observer->GetModelObject(), "orientation",
                       OrientationAttribute(m_rotation));
}

// The caller must have checked IsFree, because m_observer is used without a test. A host write
// that throws leaves the later steps undone, while m_position and m_rotation stay as they are.
void VhCOsgCameramanipulator::WritePoseBack() {
  WriteFloat3Attribute(m_observer->GetModelObject(), "position", m_position);
  m_observer->SetPosition(m_position.x(), m_position.y(), m_position.z(), false);
  WriteOrientationAttribute();
  m_observer->SetOrientation(ObserverOrientation(m_rotation), false);
  if (m_observer->IsNavigatorItemSelected()) {
    if (IAttributeModel* model = m_observer->GetAttributeModel()) {
      scenorama::access::SelectObjects(model, {m_observer->GetId()});
    }
  }
  m_observer->SetViewMatrix(getInverseMatrix(), true);
}

void VhCOsgCameramanipulator::Align() {
  const osg::Vec3d camera_up = m_rotation * osg::Vec3d(0.0, 1.0, 0.0);
  osg::Quat level;
  // Turns the camera's up axis onto world Z. Applied after the present rotation, this removes roll
  // and tilt, so the viewing direction ends up horizontal.
  level.makeRotate(camera_up, osg::Vec3d(0.0, 0.0, 1.0));
  m_rotation = m_rotation * level;
  // Otherwise only this manipulator's rotation changes and nothing is written to the observer.
  if (!IsFree()) return;
  WriteOrientationAttribute();
  m_observer->SetOrientation(ObserverOrientation(m_rotation), false);
  m_observer->SetViewMatrix(getInverseMatrix(), true);
}

// The offsets stay as they are, so unless the observer is free, getMatrix returns this pose with
// the offset on top.
void VhCOsgCameramanipulator::setByMatrix(const osg::Matrixd& matrix) {
  m_position = osg::Vec3f(matrix.getTrans());
  m_rotation = matrix.getRotate();
}

void VhCOsgCameramanipulator::setByInverseMatrix(const osg::Matrixd& matrix) {
  setByMatrix(osg::Matrixd::inverse(matrix));
}

osg::Matrixd VhCOsgCameramanipulator::getMatrix() const {
  const osg::Matrixd pose =
      osg::Matrixd::rotate(m_rotation) * osg::Matrixd::translate(osg::Vec3d(m_position));
  if (IsFree()) return pose;
  // OSG multiplies row vectors from the left, so the offset acts first, within the camera's own
  // frame, and the pose then places the result in the world.
  return osg::Matrixd::rotate(m_offsetRotation) *
         osg::Matrixd::translate(osg::Vec3d(m_offsetTranslation)) * pose;
}

osg::Matrixd VhCOsgCameramanipulator::getInverseMatrix() const {
  const osg::Matrixd inverse_pose = osg::Matrixd::translate(-osg::Vec3d(m_position)) *
                                    osg::Matrixd::rotate(m_rotation.inverse());
  if (IsFree()) return inverse_pose;
  // The factors of getMatrix, each inverted and in reverse order. A change to one method has to be
  // mirrored in the other.
  return inverse_pose * osg::Matrixd::translate(-osg::Vec3d(m_offsetTranslation)) *
         osg::Matrixd::rotate(m_offsetRotation.inverse());
}

// Does nothing, so a home request keeps the present pose.
void VhCOsgCameramanipulator::home(const osgGA::GUIEventAdapter& /*ea*/,
                                   osgGA::GUIActionAdapter& /*aa*/) {}

void VhCOsgCameramanipulator::init(const osgGA::GUIEventAdapter& /*ea*/,
                                   osgGA::GUIActionAdapter& /*aa*/) {
  // Resets the input state but not the pose. A resize ends a running drag, because CalcMovement
  // then needs a new press, which also recomputes the translation and rotation speeds.
  ForgetEvents();
  m_baseSpeed = m_speedUnit * MouseSensitivity();
  m_tabMode = false;
  m_shiftMode = false;
  m_offsetTranslation.set(0.0f, 0.0f, 0.0f);
  m_offsetRotation = osg::Quat();
  m_horizontal = 0.0f;
  m_vertical = 0.0f;
}

// Leaves out the button state, key modes, running totals, speeds, observer and view, so the target
// does not continue the other's drag without a press of its own.
void VhCOsgCameramanipulator::CopyStateFrom(const VhCOsgCameramanipulator& other) {
  if (&other == this) return;
  m_position = other.m_position;
  m_rotation = other.m_rotation;
  m_offsetRotation = other.m_offsetRotation;
  m_offsetTranslation = other.m_offsetTranslation;
  m_firstEvent = other.m_firstEvent;
  m_lastEvent = other.m_lastEvent;
}

int Sign(float value) {
  if (value > 0.0f) return 1;
  if (value < 0.0f) return -1;
  return 0;
}

VhCOsgCameramanipulator* GetViewCameraManipulator(osgViewer::View* view) {
  // Null also results for a view without a manipulator or with one of another class.
  if (view == nullptr) return nullptr;
  return dynamic_cast<VhCOsgCameramanipulator*>(view->getCameraManipulator());
}

namespace scenorama::render {

void InstallKinetraDriveManipulators() {
  // Each call builds a new manipulator, so views do not share a pose or drag state.
  SetCameraManipulatorFactory(
      []() -> osg::ref_ptr<osgGA::CameraManipulator> { return new VhCOsgCameramanipulator; });
}

}  // namespace scenorama::render
