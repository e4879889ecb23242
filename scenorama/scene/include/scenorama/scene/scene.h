// The root of one scene: the scene configuration document makes exactly one and deletes it with
// itself. The scene builds the fixed scene-graph roots, owns the static-body group, the
// movable-body groups (its own and one clone group per track), the observers and the
// atmospherics, keeps the global render mode and its data-model object ("render_settings"), and
// offers finding, picking, group and render-mode operations. Building a scene from the host's
// attribute model: BuildFromModel and its two merge variants (scene_build.cpp).
#pragma once

#include <cstdint>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Projection>
#include <osg/ref_ptr>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"
#include "kt/ui/window.h"
#include "scenorama/scene/mouse_input.h"
#include "scenorama/render/render_mode.h"
#include "scenorama/render/render_services.h"
#include "scenorama/render/renderer.h"
#include "scenorama/scene/scene_port.h"
#include "scenorama/scene/scene_ports.h"

class VhCScenoramaDocument;
class VhCKinetraAbstractNavigatorObject;
class VhC3DBody;
class VhC3DBodies;
class VhC3DObservers;
class VhCMovableBodies;
class VhCIniAccessObject;
class VhCTrack;
class VhCBase3DView;

// Traverses all children and records every shader program that sits on a node's state set or on
// a drawable's state set.
class VhCOsgShaderCollector : public osg::NodeVisitor {
 public:
  struct Entry {
    osg::StateSet* state_set = nullptr;
    osg::Drawable* drawable = nullptr;  // null for a node's state set
    osg::Program* program = nullptr;
    osg::Node* node = nullptr;  // null for a drawable's entry
  };
  VhCOsgShaderCollector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Node& node) override;
  void apply(osg::Geode& geode) override;
  const std::vector<Entry>& GetEntries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
};

namespace scenorama::scene {
// The maximum number of tracks from the host's data-point buffer settings ("MaxTracks" of the
// data-point buffer settings service); raises kt::com::ComError when they cannot be read.
std::uint32_t ReadMaxTracksSetting();
}  // namespace scenorama::scene

class VhCScene3D : public kt::ui::CommandTarget,
                   public scenorama::scene::ScenePort,
                   public scenorama::render::OverlayScene {
 public:
  // Raises E_POINTER as a COM error without a host model.
  explicit VhCScene3D(VhCScenoramaDocument* document);
  ~VhCScene3D() override;
  VhCScene3D(const VhCScene3D&) = delete;
  VhCScene3D& operator=(const VhCScene3D&) = delete;

  // The scene of a document (null without one).
  static VhCScene3D* FromDocument(VhCScenoramaDocument* document);
  VhCScenoramaDocument* GetDocument() const { return m_document; }

  // ---- The shell's port ----
  // Updates the observers before a frame.
  void UpdateBeforeFrame() override { UpdateObservers(); }
  // Progress activity 40 with 3 steps; the importer builds the file's objects; the file list is
  // rebuilt from the textures below the system group. The importer's result (0: nothing).
  bool ImportIsaScene(const std::string& path) override;
  // Finds the object by internal id (static bodies, the main movable-body group, the tracks'
  // clones), shows the model file under a new transform node and records the file in the
  // object's model; a static body also takes the model's own attributes (its attribute block)
  // and sets its road and bump shaders up again. False for an unknown id or a file that gives
  // no model. A missing data-model object raises E_POINTER as a COM error.
  bool LoadObjectModelFile(const std::string& object_id, const std::string& model_file) override;
  // The body of the internal id in the order above; null when none.
  VhC3DBody* FindBodyForModelFile(const std::string& object_id) const;

  // ---- The overlay's scene (the instruments' paint manager; none while instruments are absent)
  scenorama::render::OverlayPaintManager* GetOverlayPaintManager() override;

  // ---- Instruments ----
  // The instrument collection for flag 0 (null while the instruments part is absent); null for
  // any other flag.
  VhCKinetraAbstractNavigatorObject* GetInstruments(int flag = 0) const;
  // The same as the scene sees the collection.
  scenorama::scene::SceneInstruments* GetSceneInstruments() const { return m_instruments; }

  // ---- Collections and groups ----
  // The track's observers (none while tracks are absent) or, for null, the scene's collection.
  VhCKinetraAbstractNavigatorObject* GetObservers(VhCTrack* track = nullptr) const;
  // The same as an observer collection (null while the observer kind is absent).
  VhC3DObservers* GetObserverCollection(VhCTrack* track = nullptr) const;
  // The scene's own movable bodies as their collection (null while that kind is absent).
  VhCMovableBodies* GetMainMovableBodies() const;
  // For every observer that follows the named body, the track's copy following the track's
  // clone; the number made, -1 without a collection.
  std::int32_t CloneObserversForTrack(const std::string& body_name, VhCTrack* track);
  VhCKinetraAbstractNavigatorObject* GetAtmospherics() const { return m_atmospherics; }
  // The collection's "Free1"; null without a collection.
  VhCKinetraAbstractNavigatorObject* GetFirstFreeObserver() const;
  VhC3DBodies* GetStaticBodies() const { return m_staticBodies; }
  // The group in the slot; null unless the index is below the group count.
  VhC3DBodies* GetMovableBodiesGroup(std::uint32_t index) const;
  std::uint32_t GetMovableBodiesGroupCount() const { return m_groupCount; }
  std::uint32_t GetMaxTracks() const { return m_maxTracks; }
  // The group of a track (null when the track has none).
  VhC3DBodies* FindTrackGroup(VhCTrack* track) const;
  // A body (or body part) of the main group, or of the track's group, by name without regard
  // to case.
  VhC3DBody* FindMovableBody(const std::string& name, VhCTrack* track = nullptr) const;
  // An observer of the scene's collection (or the track's) by name without regard to case.
  VhCKinetraAbstractNavigatorObject* FindObserver(const std::string& name,
                                                  VhCTrack* track = nullptr) const;
  // A new group for the track in the next free slot (null when max tracks groups exist); with
  // the clone flag it receives clones of the main group's bodies, whose shader programs are
  // replaced by the asset manager's shared ones.
  VhC3DBodies* AddMovableBodiesGroup(bool clone, VhCTrack* track);
  // Removes the group and closes the gap; 0 when the group is not a track group of the scene.
  int RemoveMovableBodiesGroup(VhC3DBodies* group);

  // ---- Frames ----
  void UpdateObservers();
  // The radius of the root group's bounding sphere.
  double GetSceneRadius() const;
  // The scene object below a window point of the current view: the nearest hit's deepest node
  // with object user data; null without a view, for empty space and for an object whose
  // "fixed_to_world" is 1.
  VhCKinetraAbstractNavigatorObject* PickObject(int x, int y);
  VhCKinetraAbstractNavigatorObject* PickObject(osgViewer::View* view, int x, int y);

  // ---- Views ----
  // The scene's current 3-D view (null when none). SetActiveView (null ignored) makes the view
  // current and lets the scene kinds refresh the splitter's view items and the tree items of the
  // previous and the new current view. A view that goes away is forgotten (ForgetView).
  VhCBase3DView* GetActiveView() const { return m_activeView; }
  void SetActiveView(VhCBase3DView* view);
  void ForgetView(VhCBase3DView* view);
  // The child frame window that shows the scene (0 when none).
  kt::ui::Handle GetChildFrame() const { return m_childFrame; }
  void SetChildFrame(kt::ui::Handle frame) { m_childFrame = frame; }
  VhCMouseInputManager* GetMouseInputManager() { return &m_mouseInputManager; }
  // True while the modeless observer property dialog exists.
  bool IsObserverDialogOpen() const;

  // ---- Render modes ----
  std::int32_t GetGlobalRenderMode() const { return m_globalRenderMode; }
  // A different mode: applied, the document marked modified, "global_render_mode" written.
  void SetGlobalRenderMode(std::int32_t mode, bool use_own_modes);
  // Every static body, then every body of the main group, switches from the previous global
  // mode to the given one (or to its own mode with the flag); the mode is stored and written.
  void ApplyGlobalRenderMode(std::int32_t mode, bool use_own_modes);
  // 0 "Gouraud", 1 "Textured", 2 "Flat", 3 "WireFrame", 4 "Transparent", else "Mixed".
  static std::string RenderModeName(std::int32_t mode);
  // Without regard to case; an empty or unknown name gives 5.
  static std::int32_t RenderModeFromName(const std::string& name);
  IModelObject* GetRenderSettingsObject() const { return m_renderSettings.Get(); }

  // ---- Files ----
  // The model files of the main group's and the static group's bodies, then the scene's
  // texture files; the count.
  std::size_t CollectModelFilePaths(std::vector<std::string>& paths) const override;
  std::vector<std::string> CollectModelFilePaths();
  bool SaveModelToFile(const std::string& path) override;
  const std::vector<std::string>& GetFileList() const { return m_fileList; }
  void SetSceneFilePath(const std::string& path) override { m_sceneFilePath = path; }
  const std::string& GetSceneFilePath() const { return m_sceneFilePath; }

  // ---- Legacy ini scenes ----
  // Reads the legacy file section by section into the scene (bodies by name, new observers,
  // views, atmospherics, render mode, tracks); 0 on success and for a missing file, non-zero
  // when the file cannot be opened or has no "VERSION". The document is left unmodified.
  int ImportLegacyScene(const std::string& path, bool track_flag);
  int ImportLegacyScene(const std::string& path) override { return ImportLegacyScene(path, true); }
  // Default observers for the experiment's chosen bodies.
  void RunDefaultObserverCreation() override;
  // Every body of the main movable group stores its current matrix.
  void StoreLastTransformMatrices() override;
  // Falling rain or snow moves by itself: while either is switched on, every frame is new.
  bool IsAnimating() override;

  // ---- Observers of missing bodies ----
  // Lets the user choose a body for every group of observers whose body is missing (the
  // assignment dialog belongs to the dialogs part; until it exists nothing is reassigned).
  void ReassignObservers() override;

  // ---- Build from the attribute model ----
  // A build leaves out the stored objects it cannot read (without "internal_id" or
  // "object_type", or without an attribute their kind needs) and goes on; their stored objects
  // stay in the model, and one warning (kMessageSceneObjectsLeftOut) names them.
  // Loads the scene configuration file into the host model and creates an object for every
  // stored object. False when the skip flag is set or the file is not loaded.
  bool BuildFromModel(const std::string& path, bool skip) override;
  // Builds the scene of the bodies (movable bodies of no track, static bodies) of `bodies_path`
  // and every other object of `others_path`; the host model holds exactly those objects
  // afterwards. False (the model and the scene untouched) when either file cannot be read.
  bool BuildReplacingBodies(const std::string& bodies_path,
                            const std::string& others_path) override;
  // Builds the bodies / the other objects of a configuration merged into the open scene; false
  // when the host model cannot read the file.
  bool BuildBodiesFromModel(const std::string& path);
  bool BuildObjectsFromModel(const std::string& path);

  // ---- Scene-graph roots ----
  osg::Group* GetRootNode() const { return m_root.get(); }
  osg::Group* GetSystemGroup() const { return m_systemGroup.get(); }
  osg::Group* GetSceneRootGroup() const { return m_sceneRoot.get(); }
  osg::Projection* GetOverlayProjection() const { return m_overlayProjection.get(); }
  osg::MatrixTransform* GetOverlayTransform() const { return m_overlayTransform.get(); }

 private:
  struct StoredObjects;
  void SortStoredObjects(const std::vector<kt::com::ComPtr<IModelObject>>& objects,
                         StoredObjects& sorted, bool full_build, const std::string& path);
  void BuildFreeObservers(const StoredObjects& sorted);
  void BuildMovableBodies(const StoredObjects& sorted, bool full_build);
  void BuildStaticBodies(const StoredObjects& sorted, bool full_build);
  void BuildObservers(const StoredObjects& sorted, bool register_first);
  void BuildViews(const StoredObjects& sorted, bool rebind);
  void BuildInstruments(const StoredObjects& sorted, bool rebind);
  void ApplyStoredRenderSettings(IModelObject* stored);
  // Creates an object for every object the host model holds (the full build's steps).
  void BuildFromLoadedModel(const std::string& path);
  // Shows one message for what a build left out, when it left something out.
  void ReportLeftOutObjects(const StoredObjects& sorted);
  void CollectTextures();

  std::string m_sceneFilePath;
  std::vector<std::string> m_fileList;
  std::int32_t m_globalRenderMode = VhERenderMode_Mixed;
  osg::ref_ptr<osg::Group> m_root;
  osg::ref_ptr<osg::Group> m_systemGroup;
  osg::ref_ptr<osg::Group> m_sceneRoot;
  osg::ref_ptr<osg::Group> m_staticNode;
  osg::ref_ptr<osg::Group> m_mainMovableNode;
  osg::ref_ptr<osg::Projection> m_overlayProjection;
  osg::ref_ptr<osg::MatrixTransform> m_overlayTransform;
  osg::ref_ptr<VhCOsgOverlayRenderer> m_overlayRenderer;
  VhCScenoramaDocument* m_document = nullptr;
  VhC3DBodies* m_staticBodies = nullptr;
  struct GroupSlot {
    VhC3DBodies* group = nullptr;
    VhCTrack* track = nullptr;
  };
  std::vector<GroupSlot> m_groups;
  std::uint32_t m_groupCount = 0;
  std::uint32_t m_maxTracks = 0;
  VhCKinetraAbstractNavigatorObject* m_observers = nullptr;
  VhCKinetraAbstractNavigatorObject* m_atmospherics = nullptr;
  scenorama::scene::SceneInstruments* m_instruments = nullptr;
  kt::com::ComPtr<IModelObject> m_renderSettings;
  VhCBase3DView* m_activeView = nullptr;
  kt::ui::Handle m_childFrame = 0;
  VhCMouseInputManager m_mouseInputManager;
};

namespace scenorama::scene {
// Installs the scene factory of the shell: every scene document gets its VhCScene3D.
void InstallSceneFactory();
}  // namespace scenorama::scene
