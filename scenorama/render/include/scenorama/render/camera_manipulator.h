// "KinetraDrive": the camera manipulator of every 3-D view and of the full-screen view. Mouse
// drags with the left button drive the camera (turn and move forward or back), Tab turns drags
// into roll and pitch, Shift into panning.
//
// A manipulator is bound to the observer its view shows. A free observer is moved itself: its
// pose follows the drag and is written back to the observer and its host attributes on release.
// For an ordinary observer (one that follows a body) a drag only adds a temporary offset in the
// camera's own frame, dropped on release. Without a bound observer the manipulator behaves as
// for an ordinary observer, but with the speeds of a free one and without any write-back.
#pragma once

#include <cstdint>
#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3f>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <osgGA/CameraManipulator>
#include <osgGA/GUIEventAdapter>
#include <osgViewer/View>
#include <string>

struct IModelObject;
struct IAttributeModel;

namespace scenorama::render {

// The observer as the manipulator drives it; the scene's observer class implements it.
class ManipulatedObserver {
 public:
  virtual ~ManipulatedObserver() = default;
  // The observer's free flag (the scene's free observers, or behaviour "Free").
  virtual bool IsFreeObserver() const = 0;
  // The observer's data-model object in the host's attribute model (not owned; may be null).
  virtual IModelObject* GetModelObject() = 0;
  // The host's attribute model (not owned; may be null), for showing the new values.
  virtual IAttributeModel* GetAttributeModel() = 0;
  virtual void SetPosition(float x, float y, float z, bool update_views) = 0;
  virtual void SetOrientation(const osg::Quat& orientation, bool update_views) = 0;
  virtual void SetViewMatrix(const osg::Matrixd& view_matrix, bool update_views) = 0;
  // Every other camera showing the observer takes the manipulator's inverse matrix, and its
  // manipulator copies the state of the given view's manipulator.
  virtual void SyncViewsFromManipulator(osgViewer::View* view) = 0;
  virtual void SetModified() = 0;
  // The observer's navigator item is selected.
  virtual bool IsNavigatorItemSelected() = 0;
  // The observer's internal id in the host's attribute model.
  virtual std::string GetId() const = 0;
  // Moves the head light of the scene's atmospherics.
  virtual void SetHeadLightPosition(float x, float y, float z) = 0;
};

}  // namespace scenorama::render

class VhCOsgCameramanipulator : public osgGA::CameraManipulator {
 public:
  VhCOsgCameramanipulator();

  const char* className() const override { return "KinetraDrive"; }

  // ---- osgGA::CameraManipulator ----
  bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
  void setByMatrix(const osg::Matrixd& matrix) override;
  void setByInverseMatrix(const osg::Matrixd& matrix) override;
  osg::Matrixd getMatrix() const override;
  osg::Matrixd getInverseMatrix() const override;
  void home(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
  void home(double /*current_time*/) override {}
  void init(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

  // ---- Own operations ----
  // One movement step from the remembered events; true when the camera moved.
  virtual bool CalcMovement();
  virtual osg::Matrixd GetAuxMatrix() const { return m_auxMatrix; }
  virtual void SetAuxMatrix(const osg::Matrixd& matrix) { m_auxMatrix = matrix; }
  virtual void ResetAuxMatrix() { m_auxMatrix.makeIdentity(); }
  // Levels the camera: its up axis becomes world up, its view direction horizontal. A free
  // observer takes the new orientation (attribute, pose and views).
  virtual void Align();

  // One wheel turn: a notch up moves the camera forward along its viewing direction (a free
  // observer's pose is written back at once; an ordinary observer's view keeps the move as an
  // offset until the left button is released next). True when the camera moved.
  bool Wheel(osgGA::GUIEventAdapter::ScrollingMotion motion);

  // Copies position, rotation, both offsets and the remembered events of another manipulator.
  void CopyStateFrom(const VhCOsgCameramanipulator& other);
  // Remembers a mouse event: the first event of a drag fills both slots; a later one is ignored
  // unless its time stamp is later than the last event's.
  void AddMouseEvent(const osgGA::GUIEventAdapter& ea, bool first);

  // ---- Binding (the 3-D view) ----
  void SetObserver(scenorama::render::ManipulatedObserver* observer) { m_observer = observer; }
  scenorama::render::ManipulatedObserver* GetObserver() const { return m_observer; }
  void SetView(osgViewer::View* view) { m_view = view; }
  osgViewer::View* GetView() const { return m_view.get(); }

  // ---- State ----
  osg::Vec3f GetPosition() const { return m_position; }
  void SetPosition(const osg::Vec3f& position) { m_position = position; }
  osg::Quat GetRotation() const { return m_rotation; }
  void SetRotation(const osg::Quat& rotation) { m_rotation = rotation; }
  osg::Vec3f GetOffsetTranslation() const { return m_offsetTranslation; }
  osg::Quat GetOffsetRotation() const { return m_offsetRotation; }
  float GetBaseSpeed() const { return m_baseSpeed; }
  float GetTranslationSpeed() const { return m_translationSpeed; }
  float GetRotationSpeed() const { return m_rotationSpeed; }
  float GetHorizontalAccumulator() const { return m_horizontal; }
  float GetVerticalAccumulator() const { return m_vertical; }
  bool IsButtonHeld() const { return m_buttonHeld; }
  bool IsTabMode() const { return m_tabMode; }
  bool IsShiftMode() const { return m_shiftMode; }
  const osgGA::GUIEventAdapter* GetFirstEvent() const { return m_firstEvent.get(); }
  const osgGA::GUIEventAdapter* GetLastEvent() const { return m_lastEvent.get(); }

 protected:
  ~VhCOsgCameramanipulator() override = default;

 private:
  bool IsFree() const;
  bool IsViewCurrent() const;
  bool HandleEvent(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
  void WritePoseBack();
  void WriteOrientationAttribute();
  void ForgetEvents();

  float m_baseSpeed;
  float m_translationFactor = 0.1f;
  float m_speedUnit = 0.005f;
  float m_translationSpeed;
  float m_rotationSpeed;
  float m_horizontal = 0.0f;
  float m_vertical = 0.0f;
  osg::Vec3f m_position;
  osg::Vec3f m_offsetTranslation;
  osg::Quat m_rotation;
  osg::Quat m_offsetRotation;
  osg::Matrixd m_auxMatrix;
  scenorama::render::ManipulatedObserver* m_observer = nullptr;
  osg::observer_ptr<osgViewer::View> m_view;
  osg::ref_ptr<const osgGA::GUIEventAdapter> m_firstEvent;
  osg::ref_ptr<const osgGA::GUIEventAdapter> m_lastEvent;
  bool m_buttonHeld = false;
  bool m_tabMode = false;
  bool m_shiftMode = false;
};

// -1, 0 or 1.
int Sign(float value);
// The view's camera manipulator when it is a KinetraDrive manipulator; null otherwise.
VhCOsgCameramanipulator* GetViewCameraManipulator(osgViewer::View* view);

namespace scenorama::render {
// Makes every view that CreateOsgView creates carry a new KinetraDrive manipulator.
void InstallKinetraDriveManipulators();
}  // namespace scenorama::render
