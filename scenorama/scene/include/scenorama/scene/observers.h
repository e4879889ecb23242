// The observers of the scene, or the observer copies of one track: the behaviour names, creating,
// finding and deleting observers, the free observers "Free1" and "Free2", the copies of tracks,
// the per-frame update, the smoothing reset, the default observers of "DefaultObservers.ini" and
// the free observers of legacy ini scenes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/navigator_items.h"

class VhC3DObserver;
class VhC3DMovableBody;
class VhCScene3D;
class VhCTrack;
class VhCIniAccessObject;

class VhC3DObservers : public VhCKinetraAbstractNavigatorObject {
 public:
  // The scene's collection (no track) has a tree item at the root; a track's has none.
  VhC3DObservers(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                 VhCScene3D* scene, VhCTrack* track);
  ~VhC3DObservers() override;

  std::string GetLegacySectionFormat() const override { return "OBSERVER_%d"; }

  // An empty name becomes the first free "Observer_%i".
  VhC3DObserver* CreateObserver(const std::string& name, bool user_visible, bool ordinary);
  void CreateFreeObservers();
  // A child by name without regard to case; a track's collection falls back to the scene's
  // observer of that name when its behaviour is Free.
  VhC3DObserver* FindObserver(const std::string& name) const;
  // Only this collection's own children.
  VhC3DObserver* FindChildObserver(const std::string& name) const;
  bool DeleteObserver(const std::string& name);
  // The observer itself (false when it is not a child of this collection).
  bool DeleteObserver(VhC3DObserver* observer);
  // An observer that took its name from a file (a legacy scene, a scene configuration) while
  // another observer of the collection has that name, without regard to case, takes the first
  // free "name (k)", k = 2, 3, ...: in the tree, in its object and in the file's report. True
  // when it was renamed.
  bool MakeImportedNameUnique(VhC3DObserver* observer);
  // Removes every observer but the free ones.
  void DeleteUserObservers();
  std::int32_t GetBehaviourIndex(const std::string& name) const;
  std::string GetBehaviourName(std::int32_t index) const;
  const std::vector<std::string>& GetBehaviourNames() const { return m_behaviourNames; }
  VhCScene3D* GetScene() const { return m_scene; }
  VhCTrack* GetTrack() const { return m_track; }
  VhC3DObserver* GetFreeObserver1() const { return m_free1; }
  VhC3DObserver* GetFreeObserver2() const { return m_free2; }
  std::vector<VhC3DObserver*> GetObservers() const;
  void UpdateAll();
  void ResetAllSmoothing();

  // ---- Tracks ----
  void CopyFromScene(VhC3DObservers* scene_collection, VhCTrack* track);
  void AddTrackCopyOfObserver(VhC3DObserver* scene_observer, VhCTrack* track);
  // -1 on a track's collection, without a track, its observers or its clone of the body.
  std::int32_t CopyObserversOfBodyToTrack(const std::string& body_name, VhCTrack* track);
  std::int32_t DeleteObserversOfBody(VhC3DMovableBody* body);

  // ---- Default and legacy observers ----
  void RunDefaultObserverCreation();
  void CreateDefaultObservers(const std::string& body_name);
  void ReadLegacyFreeObservers(VhCIniAccessObject* ini);

  scenorama::scene::NavigatorItemPort& GetCollectionItem() { return *m_item; }

 private:
  // The views that show the observer switch to the scene's first free observer (by name).
  void ReassignViewsToFreeObserver(VhC3DObserver* observer);
  // A released "Observer_%i" may be chosen again.
  void OnChildNameReleased(const std::string& name) override;
  VhC3DObserver* MakeTrackCopy(VhC3DObserver* scene_observer, VhCTrack* track);

  VhCScene3D* m_scene;
  VhC3DObserver* m_free1 = nullptr;
  VhC3DObserver* m_free2 = nullptr;
  std::vector<std::string> m_behaviourNames;
  std::unique_ptr<scenorama::scene::NavigatorItemPort> m_item;
  VhCTrack* m_track;
  bool m_sharedFreeObservers = false;
  // No "Observer_%i" below this number is free (CreateObserver starts its search here).
  std::int32_t m_firstFreeDefaultName = 1;
  // For a name (lower case) the suffix number MakeImportedNameUnique tries first.
  std::unordered_map<std::string, std::int32_t> m_nextSuffix;
};

// The folder of "DefaultObservers.ini" (the component's folder unless set; tests set their own).
void SetDefaultObserversFolder(const std::string& folder);
std::string GetDefaultObserversFolder();
