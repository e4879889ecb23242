// An observer: a named camera of the scene. Each 3-D view shows one observer; every frame the
// observer computes its camera from its follow behaviour, the movable body it follows and its
// offsets, and hands the view matrix to the camera manipulators of the views that show it. The
// free observers "Free1" and "Free2" are moved with the mouse. Every track has copies of the
// scene's observers that follow the track's clones; a change made to a copy goes to the scene's
// observer of the same name and from there to the copies in all tracks.
#pragma once

#include <cstdint>
#include <memory>
#include <osg/Camera>
#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3f>
#include <osg/observer_ptr>
#include <string>
#include <vector>

#include "scenorama/scene/body.h"
#include "scenorama/scene/navigator_items.h"
#include "scenorama/scene/smooth_follower.h"

namespace osgViewer {
class View;
}
namespace scenorama::render {
class ManipulatedObserver;
}
class VhC3DMovableBody;
class VhC3DObservers;
class VhCTrack;

// Behaviours (indices into the collection's behaviour list).
enum VhEObserverBehaviour : std::int32_t {
  VhEObserver_Free = 0,
  VhEObserver_FixedInertial = 1,
  VhEObserver_FixedToObject = 2,
  VhEObserver_FollowDriver = 3,
  VhEObserver_FollowDriverSmooth = 4,
  VhEObserver_FollowRotation = 5,
  VhEObserver_FollowTranslation = 6,
  VhEObserver_FollowXTranslation = 7,
  VhEObserver_FollowYTranslation = 8,
};

class VhC3DObserver : public VhC3DBody {
 public:
  // Made by the collection (CreateObserver). "Free1" and "Free2" without the ordinary flag are
  // the free observers: object type 9 with the name as internal id.
  VhC3DObserver(VhCScenoramaDocument* document, VhC3DObservers* collection, const std::string& name,
                bool user_visible, bool ordinary);
  ~VhC3DObserver() override;

  // ---- Virtual operations ----
  void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                          const VARIANT& value) override;
  bool ReadLegacySection(VhCIniAccessObject* ini, const std::string& section) override {
    return ReadLegacyObserverSection(ini, section) == S_OK;
  }
  bool WriteLegacySection(VhCIniAccessObject*, const std::string&) override { return false; }
  // Adds "position" and "orientation" to the stored object with the id (not for the free
  // observers) and adopts it.
  virtual void WriteAttributes(const std::string& internal_id);
  // Section "OBSERVER_%d": the result of reading "ConnectedBody" (S_FALSE: no such key; the
  // name's result when the section has no "Name").
  HRESULT ReadLegacyObserverSection(VhCIniAccessObject* ini, const std::string& section);

  // ---- Identity and state ----
  std::int32_t GetBehaviour() const { return m_behaviour; }
  void GetBehaviourName(std::string& name) const { name = m_behaviourName; }
  std::int32_t GetBehaviourNames(std::vector<std::string>* names) const;
  bool IsBodyBehaviour() const { return m_behaviour != 0 && m_behaviour != 1; }
  bool HasConsistentAttachment() const;
  VhC3DMovableBody* GetAttachedBody() const { return m_attachedBody; }
  void GetAttachedBodyName(std::string& name) const;
  std::string GetAttachedBodyName() const;
  const std::string& GetMissingBodyName() const { return m_missingBody; }
  osg::Vec3f GetOffsetRotation() const { return m_offsetRotation; }
  osg::Vec3f GetOffsetTranslation() const { return m_offsetTranslation; }
  osg::Vec3f GetEyePosition() const { return m_eyePosition; }
  const osg::Quat& GetOrientation() const { return m_orientation; }
  float GetFirstCameraValue() const { return m_cameraValues[0]; }
  float GetSecondCameraValue() const { return m_cameraValues[1]; }
  bool IsUserVisible() const { return m_userVisible; }
  bool IsTrackCopy() const { return m_trackCopy != 0; }
  bool IsFreeObserver() const { return m_free; }
  void SetFreeObserver(bool free) { m_free = free; }
  bool IsShownInView() const { return m_shownInView; }
  void SetShownInView(bool shown) { m_shownInView = shown; }
  void ResetSmoothing() { m_follower.Clear(); }
  VhCSmoothFollower& GetSmoothFollower() { return m_follower; }
  VhC3DObservers* GetCollection() const;

  // ---- Cameras of the views that show the observer (not owned) ----
  void AddCamera(osg::Camera* camera);
  void RemoveCamera(osg::Camera* camera);
  bool IsShownByCamera(osg::Camera* camera) const;
  std::size_t GetCameraCount() const { return m_cameras.size(); }

  // ---- Setters: local / on the scene's observer / to the tracks' copies / apply ----
  void SetNameLocal(const std::string& name);
  void RenameTrackCopies(const std::string& new_name);
  void ApplyName(const std::string& name);

  void SetBehaviour(std::int32_t behaviour);
  void SetBehaviourByName(const std::string& name);
  void SetBehaviourOnSceneObserver(const std::string& name);
  void PropagateBehaviourToTracks(const std::string& name);
  void ApplyBehaviourName(const std::string& name);

  void SetAttachedBodyLocal(VhC3DMovableBody* body);
  void SetAttachedBodyOnSceneObserver(const std::string& body_name);
  void PropagateAttachedBodyToTracks(const std::string& body_name);
  void ApplyAttachedBody(VhC3DMovableBody* body);

  void SetOffsetTranslationLocal(float x, float y, float z);
  void SetOffsetTranslationOnSceneObserver(float x, float y, float z);
  void PropagateOffsetTranslationToTracks(float x, float y, float z);
  void ApplyOffsetTranslation(float x, float y, float z);

  void SetOffsetRotationLocal(float x, float y, float z);
  void SetOffsetRotationOnSceneObserver(float x, float y, float z);
  void PropagateOffsetRotationToTracks(float x, float y, float z);
  void ApplyOffsetRotation(float x, float y, float z);

  void SetFirstCameraValueLocal(float value);
  void SetFirstCameraValueOnSceneObserver(float value);
  void PropagateFirstCameraValueToTracks(float value);
  void ApplyFirstCameraValue(float value);
  void SetSecondCameraValueLocal(float value);
  void SetSecondCameraValueOnSceneObserver(float value);
  void PropagateSecondCameraValueToTracks(float value);
  void ApplySecondCameraValue(float value);

  // ---- Camera ----
  // The per-frame step of the behaviour (only while shown in a view with cameras).
  void Update();
  // M = R(a, b, c and the offset rotation) x rotate(sample) x translate(sample); the eye is M's
  // translation and the view matrix its inverse (handed to the views).
  void SetCameraFromSample(float a, float b, float c, const VhTFollowSample& sample);
  // The free camera.
  void SetPosition(float x, float y, float z, bool update_views);
  void SetOrientation(const osg::Quat& orientation, bool update_views);
  void SetViewMatrix(const osg::Matrixd& matrix, bool update_views);
  const osg::Matrixd& GetViewMatrix() const { return m_viewMatrix; }
  void UpdateViewManipulators();
  void SyncViewsFromManipulator(osgViewer::View* view);
  // Fills a track's copy of this observer, following `body`.
  void CopyToTrackObserver(VhC3DObserver* copy, VhC3DMovableBody* body);
  // The quaternion of the attribute "orientation" (x, y, z in degrees).
  static osg::Quat OrientationFromAngles(float x, float y, float z);
  // The angles (degrees) that OrientationFromAngles turns back into the orientation: the
  // attribute "orientation" of a free observer whose orientation is given.
  static osg::Vec3d AnglesFromOrientation(const osg::Quat& orientation);
  // Whether a host change of "name" may rename the observer: its own name in another case, or
  // one that no other observer of the scene has (as the property dialog checks it).
  bool CanTakeName(const std::string& name) const;
  // The observer as the camera manipulator of a 3-D view sees it.
  scenorama::render::ManipulatedObserver* GetManipulatedObserver();
  scenorama::scene::NavigatorItemPort& GetObserverItem() { return *m_item; }

  // A destroyed body is forgotten by every observer that follows it.
  static void ForgetBody(VhC3DMovableBody* body);

 private:
  class Manipulated;
  VhC3DObserver* FindSceneObserver() const;
  // Each track's copy of this observer (its own children only).
  std::vector<VhC3DObserver*> TrackCopies() const;
  void ApplyFreeCamera(bool update_views);
  void MoveHeadLight();
  // Tells the user and writes the observer's own name back into its object.
  void RefuseName(const std::string& name);
  // After an apply operation: the scene observer (this one, or the one a track copy stands for)
  // writes the value it now holds into its data-model object, as its own write, so that the
  // property grid and every save show what the dialog or a change gave it.
  enum class Applied { kName, kBehaviour, kAttachedBody, kOffsetTranslation, kOffsetRotation };
  void StoreApplied(Applied what);

  bool m_userVisible;
  bool m_shownInView = false;
  osg::Vec3f m_offsetRotation;
  osg::Quat m_orientation;
  osg::Vec3f m_eyePosition;
  osg::Vec3f m_offsetTranslation{0.0f, 0.0f, 1.5f};
  osg::Matrixd m_viewMatrix;
  std::vector<osg::observer_ptr<osg::Camera>> m_cameras;
  std::string m_behaviourName;
  std::int32_t m_behaviour = VhEObserver_FixedInertial;
  VhC3DMovableBody* m_attachedBody = nullptr;
  VhCSmoothFollower m_follower;
  bool m_free = false;
  std::unique_ptr<scenorama::scene::NavigatorItemPort> m_item;
  std::string m_missingBody;
  float m_cameraValues[2] = {0.0f, 0.0f};
  std::int32_t m_trackCopy = 0;
  // The heading of the last rule that turns towards or with the body (kept when the body gives
  // no horizontal direction).
  osg::Quat m_lastHeading;
  std::unique_ptr<Manipulated> m_manipulated;
};
