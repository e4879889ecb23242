/*
 * Builds the OSG scene graph of a document and keeps its bodies, observers, atmospherics and
 * overlay together until the destructor releases them. Movable bodies live in a slot table: slot 0
 * is the main group, and later slots hold groups tied to tracks, filled and closed up so that the
 * first m_groupCount slots are the ones in use. Creating observers, groups and atmospherics and
 * importing files is delegated to GetSceneKinds(), while observers of a track come from the scene
 * track manager. The global render mode is held both in a member and in a host model object.
 * InstallSceneFactory registers the function that creates the scene.
 */
#include "scenorama/scene/scene.h"

#include <map>
#include <osg/Geode>
#include <osg/Program>
#include <osg/Uniform>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/host/host.h"
#include "kt/host/service_lookup.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/resources.h"
#include "scene_values.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/collectors.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {

constexpr const char* kLogCategory = "scene";

// The maximum number of tracks from the host's data-point buffer settings; 0 when they cannot
// be read.
std::uint32_t ReadMaxTracks() {
  try {
    return scenorama::scene::ReadMaxTracksSetting();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kInfo, kLogCategory,
            std::string("no track groups: the maximum number of tracks cannot be read: ") +
                error.what());
    // With 0 the slot table has room for the main group alone, so AddMovableBodiesGroup returns
    // null from then on while the rest of the scene still works.
    return 0;
  }
}

// The programs of a track clone's drawables become the cached programs of the same names: the
// copy a deep clone made leaves the drawable's state set, and the asset manager puts its own
// program (read from <shader folder><name>.vert/.frag) there.
void ShareShaderPrograms(const VhCOsgShaderCollector& collector) {
  // Drawables may share a state set: the programs stay alive until every entry is done.
  std::vector<osg::ref_ptr<osg::Program>> held;
  for (const VhCOsgShaderCollector::Entry& entry : collector.GetEntries()) {
    held.emplace_back(entry.program);
  }
  VhCOsgAssetManager* assets = nullptr;
  for (const VhCOsgShaderCollector::Entry& entry : collector.GetEntries()) {
    // Entries recorded for a node or geode carry no drawable, so programs set at those levels stay
    // as the clone made them.
    if (entry.drawable == nullptr || entry.state_set == nullptr || entry.program == nullptr) {
      continue;
    }
    // Fetched on first use, so a clone without drawable programs never asks for the asset manager.
    if (assets == nullptr) assets = VhCOsgAssetManager::GetInstance();
    const std::string name = entry.program->getName();
    entry.state_set->removeAttribute(entry.program);
    const std::string folder = assets->GetShaderDirectory();
    // The folder and name are joined as they are: folder "f/" and name "a" give "f/a.vert" and
    // "f/a.frag". The folder must therefore already end in a separator, and the program's name
    // must match the file name.
    assets->AssignShaderToDrawable(entry.drawable, name, folder + name + ".vert",
                                   folder + name + ".frag");
  }
}

}  // namespace

namespace scenorama::scene {

std::uint32_t ReadMaxTracksSetting() {
  kt::com::ComPtr<IDataPointBufferSettingsService> service =
      kt::host::GetHostService<IDataPointBufferSettingsService>(
          kt::host::SID_DataPointBufferSettingsService);
  kt::com::ComPtr<IDataPointBufferSettings> settings;
  kt::com::Check(service->GetBufferSettings(settings.Put()),
                 IDataPointBufferSettingsService::kIid);
  // A call can succeed and still hand back no object, so the pointer is tested apart from the
  // result code before get_MaxTracks is called on it.
  if (!settings) kt::com::Raise(E_POINTER, IDataPointBufferSettingsService::kIid);
  std::uint32_t max = 0;
  kt::com::Check(settings->get_MaxTracks(&max), IDataPointBufferSettings::kIid);
  return max;
}

}  // namespace scenorama::scene

// ---- VhCOsgShaderCollector ------------------------------------------------------------------

void VhCOsgShaderCollector::apply(osg::Node& node) {
  // getStateSet does not create a state set, so collecting leaves the visited graph unchanged.
  if (osg::StateSet* state_set = node.getStateSet()) {
    if (auto* program =
            dynamic_cast<osg::Program*>(state_set->getAttribute(osg::StateAttribute::PROGRAM))) {
      m_entries.push_back({state_set, nullptr, program, &node});
    }
  }
  // OSG goes below a node only when its visitor asks for it; without this call the collection
  // would end at the first node. Parents are entered before their children.
  traverse(node);
}

// Drawables are read by index here instead of through traverse. A geode with its own program and
// two drawables with programs gives three entries: one with the node set and no drawable, and two
// with the drawable set and no node. ShareShaderPrograms relies on that difference.
void VhCOsgShaderCollector::apply(osg::Geode& geode) {
  if (osg::StateSet* state_set = geode.getStateSet()) {
    if (auto* program =
            dynamic_cast<osg::Program*>(state_set->getAttribute(osg::StateAttribute::PROGRAM))) {
      m_entries.push_back({state_set, nullptr, program, &geode});
    }
  }
  for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
    osg::Drawable* drawable = geode.getDrawable(i);
    osg::StateSet* state_set = drawable != nullptr ? drawable->getStateSet() : nullptr;
    if (state_set == nullptr) continue;
    if (auto* program =
            dynamic_cast<osg::Program*>(state_set->getAttribute(osg::StateAttribute::PROGRAM))) {
      m_entries.push_back({state_set, drawable, program, nullptr});
    }
  }
}

// ---- Construction and destruction ---------------------------------------------------------

VhCScene3D::VhCScene3D(VhCScenoramaDocument* document) : m_document(document) {
  auto model = scenorama::scene::RequireSceneAttributeModel();
  // 2-3. The group slots.
  m_maxTracks = ReadMaxTracks();
  // One slot more than the number of tracks, because slot 0 belongs to the main group: 4 tracks
  // give 5 slots.
  m_groups.assign(static_cast<std::size_t>(m_maxTracks) + 1, GroupSlot{});
  VhCSceneKinds& kinds = GetSceneKinds();
  // 4. Observers (the ISA importer, the instruments and the atmospherics' nodes come with their
  // parts; the atmospherics object is made with the roots below).
  m_instruments = scenorama::scene::CreateSceneInstruments(*this);
  // The observers are created on a half-built scene: the roots, the overlay and the body groups do
  // not exist yet, so creation must not depend on them.
  m_observers = kinds.CreateObservers(*this);
  // 5. The render settings.
  m_globalRenderMode = VhERenderMode_Mixed;
  m_renderSettings =
      BindModelObject(
          model.Get(), VhESceneObjectType::RenderSettings, kRenderSettingsObjectId, "",
          [](IModelObject* object) {
            scenorama::access::SetAttributeValue(object, "global_render_mode",
                                                 kt::com::Variant::Int(VhERenderMode_Mixed));
            scenorama::scene::values::Write(object, "name", kt::com::Variant(kRenderSettingsName),
                                            kAttrTypeString);
          },
          nullptr)
          .object;
  // 6. The roots.
  m_root = new osg::Group;
  m_root->setName(ComponentString(ids::str::kRootNode));
  osg::StateSet* root_state = m_root->getOrCreateStateSet();
  // These modes are set without OVERRIDE, so a state set further down can still switch them off,
  // as the overlay does with lighting.
  for (GLenum mode : {GLenum(GL_LIGHTING), GLenum(GL_NORMALIZE), GLenum(GL_LIGHT0),
                      GLenum(GL_LIGHT1), GLenum(GL_BLEND), GLenum(GL_DEPTH_TEST)}) {
    root_state->setMode(mode, osg::StateAttribute::ON);
  }
  // OVERRIDE makes the stencil test win over state sets below the root unless they mark their own
  // value PROTECTED.
  root_state->setMode(GL_STENCIL_TEST, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
  m_systemGroup = new osg::Group;
  m_systemGroup->setName(ComponentString(ids::str::kSystemNode));
  // The system group is added before the scene root, and OSG visits children in that order, so the
  // atmospherics' nodes come before the bodies.
  m_root->addChild(m_systemGroup.get());
  m_sceneRoot = new osg::Group;
  m_sceneRoot->setName(ComponentString(ids::str::kSceneRootNode));
  m_root->addChild(m_sceneRoot.get());
  m_overlayRenderer = new VhCOsgOverlayRenderer;
  m_overlayRenderer->SetScene(this);
  // The overlay is laid out in a unit square with its origin at the bottom left: (0.5, 0.5) is the
  // middle of the picture whatever the window size.
  m_overlayProjection = new osg::Projection(osg::Matrixd::ortho2D(0.0, 1.0, 0.0, 1.0));
  m_sceneRoot->addChild(m_overlayProjection.get());
  m_overlayTransform = new osg::MatrixTransform(osg::Matrixd::identity());
  // An absolute frame ignores the transforms inherited from above, so the camera's movement does
  // not shift the overlay.
  m_overlayTransform->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
  osg::StateSet* overlay_state = m_overlayTransform->getOrCreateStateSet();
  overlay_state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  // Instruments drawn over the picture are never fogged: the atmospherics' fog overrides the
  // whole scene from the root, so the overlay protects its own "off" (for fixed-function drawing
  // and for programs reading the fog usage uniform alike).
  overlay_state->setMode(GL_FOG, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
  overlay_state->addUniform(new osg::Uniform(kFogUsageUniform, -1),
                            osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
  m_overlayTransform->setCullCallback(m_overlayRenderer.get());
  m_overlayProjection->addChild(m_overlayTransform.get());
  // The instruments were created before the overlay node existed, so they are given it only now.
  if (m_instruments != nullptr) m_instruments->SetOverlayNode(m_overlayTransform.get());
  m_staticBodies = kinds.CreateStaticGroup(*this, m_sceneRoot.get(),
                                           ComponentString(ids::str::kStaticGroupNode));
  m_staticNode = m_staticBodies != nullptr ? m_staticBodies->GetNode() : nullptr;
  // The main group is created with a null track, which is also how callers ask for it in
  // FindTrackGroup and FindMovableBody.
  m_groups[0].group = kinds.CreateMovableGroup(
      *this, m_sceneRoot.get(), ComponentString(ids::str::kMovablesGroupNode), nullptr);
  m_mainMovableNode = m_groups[0].group != nullptr ? m_groups[0].group->GetNode() : nullptr;
  // Slot 0 counts as used even when no group could be created, so code that reads it must still
  // test the pointer.
  m_groupCount = 1;
  m_atmospherics = kinds.CreateAtmospherics(*this, m_systemGroup.get());
  // Done last, so that any change mark set by the steps above is wiped and a newly built scene
  // leaves its document unmodified.
  scenorama::scene::SetDocumentModified(m_document, false);
}

VhCScene3D::~VhCScene3D() {
  // Collections first, then the groups, then the nodes.
  if (m_observers != nullptr) m_observers->Release();
  m_observers = nullptr;
  // The overlay callback lets go of the paint manager before the instruments go.
  if (m_overlayRenderer.valid()) m_overlayRenderer->SetScene(nullptr);
  if (m_instruments != nullptr) m_instruments->GetCollectionObject()->Release();
  m_instruments = nullptr;
  if (m_atmospherics != nullptr) m_atmospherics->Release();
  m_atmospherics = nullptr;
  // Only the used slots hold groups. The second bound keeps the loop inside the table if the two
  // ever disagree.
  for (std::uint32_t i = 0; i < m_groupCount && i < m_groups.size(); ++i) {
    if (m_groups[i].group != nullptr) m_groups[i].group->Release();
    m_groups[i] = GroupSlot{};
  }
  m_groups.clear();
  m_groupCount = 0;
  if (m_staticBodies != nullptr) m_staticBodies->Release();
  m_staticBodies = nullptr;
  if (m_overlayRenderer.valid()) m_overlayRenderer->SetScene(nullptr);
  // The node references are dropped after the groups, so the scene root the groups were created
  // under is still alive while they are released. They go from the overlay up to the root.
  m_overlayTransform = nullptr;
  m_overlayProjection = nullptr;
  m_mainMovableNode = nullptr;
  m_staticNode = nullptr;
  m_sceneRoot = nullptr;
  m_systemGroup = nullptr;
  m_root = nullptr;
  m_renderSettings.Reset();  // the object stays in the host model
}

scenorama::render::OverlayPaintManager* VhCScene3D::GetOverlayPaintManager() {
  return m_instruments != nullptr ? m_instruments->GetPaintManager() : nullptr;
}

VhCKinetraAbstractNavigatorObject* VhCScene3D::GetInstruments(int flag) const {
  // Any flag other than 0 gives null, even when instruments exist.
  return flag == 0 && m_instruments != nullptr ? m_instruments->GetCollectionObject() : nullptr;
}

VhCScene3D* VhCScene3D::FromDocument(VhCScenoramaDocument* document) {
  // Gives null when the document has no scene or its scene is of another type.
  return dynamic_cast<VhCScene3D*>(scenorama::scene::GetDocumentScene(document));
}

// ---- Collections and groups ---------------------------------------------------------------

VhCKinetraAbstractNavigatorObject* VhCScene3D::GetObservers(VhCTrack* track) const {
  // A null track stands for the scene's own observers. With a track the result depends on the
  // track manager, and is null when there is none.
  if (track == nullptr) return m_observers;
  scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
  return manager != nullptr ? manager->GetObservers(track) : nullptr;
}

VhC3DObservers* VhCScene3D::GetObserverCollection(VhCTrack* track) const {
  return dynamic_cast<VhC3DObservers*>(GetObservers(track));
}

VhCMovableBodies* VhCScene3D::GetMainMovableBodies() const {
  return dynamic_cast<VhCMovableBodies*>(GetMovableBodiesGroup(0));
}

std::int32_t VhCScene3D::CloneObserversForTrack(const std::string& body_name, VhCTrack* track) {
  VhC3DObservers* observers = GetObserverCollection();
  // -1 tells the caller that there is no observer collection to copy from.
  return observers != nullptr ? observers->CopyObserversOfBodyToTrack(body_name, track) : -1;
}

VhCKinetraAbstractNavigatorObject* VhCScene3D::GetFirstFreeObserver() const {
  return m_observers != nullptr ? m_observers->FindObjectById("Free1") : nullptr;
}

VhC3DBodies* VhCScene3D::GetMovableBodiesGroup(std::uint32_t index) const {
  // An index at or past the used count gives null, and so does a used slot whose group could not
  // be created.
  return index < m_groupCount && index < m_groups.size() ? m_groups[index].group : nullptr;
}

VhC3DBodies* VhCScene3D::FindTrackGroup(VhCTrack* track) const {
  if (track == nullptr) return GetMovableBodiesGroup(0);
  // Slot 0 is skipped because it has no track. A track without a group gives null and does not
  // fall back to the main group.
  for (std::uint32_t i = 1; i < m_groupCount; ++i) {
    if (m_groups[i].track == track) return m_groups[i].group;
  }
  return nullptr;
}

VhC3DBody* VhCScene3D::FindMovableBody(const std::string& name, VhCTrack* track) const {
  if (track != nullptr) {
    if (scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager()) {
      // When there is a track manager its answer is final: a null from it is not followed by a
      // search in the track's group. That search serves the null track and the case without a
      // manager.
      return manager->FindCloneBody(track, name);
    }
  }
  VhC3DBodies* group = FindTrackGroup(track);
  return group != nullptr ? dynamic_cast<VhC3DBody*>(group->FindObjectByName(name)) : nullptr;
}

VhCKinetraAbstractNavigatorObject* VhCScene3D::FindObserver(const std::string& name,
                                                            VhCTrack* track) const {
  VhCKinetraAbstractNavigatorObject* observers = GetObservers(track);
  if (auto* collection = dynamic_cast<VhC3DObservers*>(observers)) {
    return collection->FindObserver(name);
  }
  return observers != nullptr ? observers->FindObjectByName(name) : nullptr;
}

VhC3DBodies* VhCScene3D::AddMovableBodiesGroup(bool clone, VhCTrack* track) {
  // Slot 0 takes part in the count. With a maximum of 4 tracks, a count of 4 still lets the fourth
  // track group in, and a count of 5 is refused.
  if (m_groupCount > m_maxTracks || m_groupCount >= m_groups.size()) return nullptr;
  VhCSceneKinds& kinds = GetSceneKinds();
  VhC3DBodies* group = kinds.CreateMovableGroup(*this, m_sceneRoot.get(),
                                                ComponentString(ids::str::kRootNode), track);
  if (group == nullptr) return nullptr;
  // The slot is filled before the count is raised at the end, so FindTrackGroup and
  // GetMovableBodiesGroup do not see the new group while its bodies are still being cloned.
  m_groups[m_groupCount] = GroupSlot{group, track};
  if (clone && m_groups[0].group != nullptr) {
    // The children are copied to a list of their own first, so that a change to the main group's
    // children during cloning cannot upset the loop.
    std::vector<VhCKinetraAbstractNavigatorObject*> bodies;
    for (VhCKinetraAbstractNavigatorObject* child : m_groups[0].group->GetChildren()) {
      bodies.push_back(child);
    }
    for (VhCKinetraAbstractNavigatorObject* child : bodies) {
      auto* body = dynamic_cast<VhC3DBody*>(child);
      if (body == nullptr) continue;
      VhC3DBody* copy = kinds.CloneMovableBody(*this, body, group, track);
      if (copy != nullptr && copy->GetNode() != nullptr) {
        // The clone's drawables share the cached programs instead of copies of their own.
        VhCOsgShaderCollector collector;
        copy->GetNode()->accept(collector);
        ShareShaderPrograms(collector);
      }
    }
  }
  ++m_groupCount;
  return group;
}

// Returns 1 when a group was removed and 0 when it is null, unknown or the main group, which the
// search skips. Pointers to the group or its bodies must not be used after a 1.
int VhCScene3D::RemoveMovableBodiesGroup(VhC3DBodies* group) {
  if (group == nullptr) return 0;
  for (std::uint32_t i = 1; i < m_groupCount; ++i) {
    if (m_groups[i].group != group) continue;
    // The group's bodies go with it; its node leaves the scene root.
    group->Release();
    // Later groups move down one slot to keep the used part without gaps: main, A, B, C without A
    // becomes main, B, C, and the leftover last slot is cleared. An index kept for B or C from
    // before the call is then wrong.
    for (std::uint32_t k = i; k + 1 < m_groupCount; ++k) m_groups[k] = m_groups[k + 1];
    m_groups[m_groupCount - 1] = GroupSlot{};
    --m_groupCount;
    return 1;
  }
  return 0;
}

// ---- Frames -------------------------------------------------------------------------------

void VhCScene3D::UpdateObservers() {
  GetSceneKinds().UpdateObservers(*this);
  if (scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager()) {
    manager->UpdateTrackObservers();
  }
}

bool VhCScene3D::IsAnimating() {
  const auto* atmospherics = dynamic_cast<const VhCAtmospherics*>(m_atmospherics);
  // Rain or snow alone keeps the scene animating. Without atmospherics of the expected type the
  // answer is false.
  return atmospherics != nullptr &&
         (atmospherics->IsPrecipitationEnabled(kPrecipitationRain) ||
          atmospherics->IsPrecipitationEnabled(kPrecipitationSnow));
}

double VhCScene3D::GetSceneRadius() const {
  // The bound covers everything below the root, not just the bodies. OSG marks an empty bound with
  // a negative radius, so the result can be below 0.
  return m_root.valid() ? m_root->getBound().radius() : 0.0;
}

void VhCScene3D::SetActiveView(VhCBase3DView* view) {
  if (view == nullptr) return;
  VhCBase3DView* previous = m_activeView;
  // The member changes before the notification, so code called from there already sees the new
  // view; the old one is passed along separately. A null view is ignored, and ForgetView is the
  // way to clear it.
  m_activeView = view;
  GetSceneKinds().ActiveViewChanged(*this, previous, view);
}

void VhCScene3D::ForgetView(VhCBase3DView* view) {
  // Clears the pointer only if this very view is active, so closing a background view leaves the
  // active one alone. ActiveViewChanged is not called for it.
  if (view != nullptr && m_activeView == view) m_activeView = nullptr;
}

bool VhCScene3D::IsObserverDialogOpen() const {
  // The observer property dialog belongs to the dialogs part; it answers through its port.
  const scenorama::scene::ObserverDialog& dialog = scenorama::scene::GetObserverDialog();
  // The port's function may not have been filled in; the dialog then counts as closed.
  return dialog.is_open && dialog.is_open();
}

VhCKinetraAbstractNavigatorObject* VhCScene3D::PickObject(int x, int y) {
  return PickObject(scenorama::render::GetRenderHost().GetCurrentSceneView(), x, y);
}

VhCKinetraAbstractNavigatorObject* VhCScene3D::PickObject(osgViewer::View* view, int x, int y) {
  if (view == nullptr || view->getCamera() == nullptr) return nullptr;
  const osg::Viewport* viewport = view->getCamera()->getViewport();
  // Mouse rows count from the top and OSG window rows from the bottom, hence the height: in a
  // viewport 600 high, y = 100 becomes 500.
  const double height = viewport != nullptr ? viewport->height() : 0.0;
  osgUtil::LineSegmentIntersector::Intersections hits;
  if (!view->computeIntersections(view->getCamera(), osgUtil::Intersector::WINDOW,
                                  static_cast<float>(x), static_cast<float>(height - y), hits,
                                  0xFFFFFFFFu)) {
    return nullptr;
  }
  // OSG keeps the hits sorted from the near end of the line, so the first one is the nearest to
  // the viewer.
  const osg::NodePath& path = hits.begin()->nodePath;
  VhCKinetraAbstractNavigatorObject* object = nullptr;
  // The path runs from the root to the hit node and is walked backwards, so the innermost node
  // with a suitable owner decides. Nodes with no user data, or with another kind, are passed over.
  for (auto it = path.rbegin(); it != path.rend() && object == nullptr; ++it) {
    if (auto* data = dynamic_cast<VhCOsgUserData*>((*it)->getUserData())) {
      object = data->GetOwnerAs<VhCKinetraAbstractNavigatorObject>();
    }
  }
  if (object == nullptr) return nullptr;
  if (auto model_object = object->GetModelObject()) {
    if (auto fixed = scenorama::access::GetAttribute(model_object.Get(), "fixed_to_world")) {
      kt::com::Variant value = scenorama::access::GetValue(fixed.Get());
      kt::com::Variant number;
      // The value is converted to an integer first, so a stored text "1" counts like the number 1.
      // A value that cannot be converted leaves the object pickable.
      if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) && number.AsI4() == 1) {
        // An object fixed to the world ends the pick with null; objects behind it are not tried.
        return nullptr;
      }
    }
  }
  return object;
}

// ---- Render modes ---------------------------------------------------------------------------

void VhCScene3D::SetGlobalRenderMode(std::int32_t mode, bool use_own_modes) {
  // The current mode is a no-op whatever use_own_modes says, and the document is then not marked
  // as modified.
  if (mode == m_globalRenderMode) return;
  // Marking the document is left to this method: a direct call of ApplyGlobalRenderMode changes
  // the bodies and the stored setting without marking it here.
  ApplyGlobalRenderMode(mode, use_own_modes);
  scenorama::scene::SetDocumentModified(m_document, true);
  if (m_renderSettings) {
    scenorama::access::SetAttributeValue(m_renderSettings.Get(), "global_render_mode",
                                         kt::com::Variant::Int(mode));
  }
}

void VhCScene3D::ApplyGlobalRenderMode(std::int32_t mode, bool use_own_modes) {
  std::vector<VhCKinetraAbstractNavigatorObject*> objects;
  std::vector<VhCKinetraAbstractNavigatorObject*> movables;
  // Static bodies and the main movable group are covered, at any depth. Track groups are not
  // touched.
  if (m_staticBodies != nullptr) m_staticBodies->CollectDescendants(objects);
  if (m_groups[0].group != nullptr) m_groups[0].group->CollectDescendants(movables);
  objects.insert(objects.end(), movables.begin(), movables.end());
  const std::int32_t previous = m_globalRenderMode;
  for (VhCKinetraAbstractNavigatorObject* object : objects) {
    auto* body = dynamic_cast<VhC3DBody*>(object);
    if (body == nullptr) continue;
    // Each body is told the old global mode as well as its new one, so the member may change only
    // after the loop. Going from Mixed to Flat passes (Mixed, Flat), or (Mixed, the body's own
    // mode) when use_own_modes is set.
    body->ChangeRenderMode(previous, use_own_modes ? body->GetRenderMode() : mode);
  }
  m_globalRenderMode = mode;
  if (m_renderSettings) {
    scenorama::access::SetAttributeValue(m_renderSettings.Get(), "global_render_mode",
                                         kt::com::Variant::Int(mode));
  }
}

std::string VhCScene3D::RenderModeName(std::int32_t mode) {
  switch (mode) {
    case VhERenderMode_Gouraud: return "Gouraud";
    case VhERenderMode_Textured: return "Textured";
    case VhERenderMode_Flat: return "Flat";
    case VhERenderMode_WireFrame: return "WireFrame";
    case VhERenderMode_Transparent: return "Transparent";
    default: return "Mixed";
  }
}

std::int32_t VhCScene3D::RenderModeFromName(const std::string& name) {
  // Walks the enum from Gouraud to Mixed, so a new mode must lie between those two and have its
  // own text in RenderModeName. "FLAT" finds Flat; an empty or unknown name ends as Mixed and
  // cannot be told from a real "Mixed".
  for (std::int32_t mode = VhERenderMode_Gouraud; mode <= VhERenderMode_Mixed; ++mode) {
    if (!name.empty() && kt::EqualsIgnoreCase(name, RenderModeName(mode))) return mode;
  }
  return VhERenderMode_Mixed;
}

// ---- Files and observers -----------------------------------------------------------------

std::size_t VhCScene3D::CollectModelFilePaths(std::vector<std::string>& paths) const {
  // Earlier contents are thrown away, so the returned count covers this call alone.
  paths.clear();
  // Movable bodies come before static ones. Two bodies using the same model file give its path
  // twice, as duplicates are not removed.
  for (VhC3DBodies* group : {m_groups.empty() ? nullptr : m_groups[0].group, m_staticBodies}) {
    if (group == nullptr) continue;
    std::vector<VhCKinetraAbstractNavigatorObject*> objects;
    group->CollectDescendants(objects);
    for (VhCKinetraAbstractNavigatorObject* object : objects) {
      auto* body = dynamic_cast<VhC3DBody*>(object);
      if (body != nullptr && !body->GetModelFilePath().empty()) {
        paths.push_back(body->GetModelFilePath());
      }
    }
  }
  // m_fileList holds the texture files found by the last successful ImportIsaScene, so the result
  // mixes model and texture paths.
  paths.insert(paths.end(), m_fileList.begin(), m_fileList.end());
  return paths.size();
}

std::vector<std::string> VhCScene3D::CollectModelFilePaths() {
  std::vector<std::string> paths;
  CollectModelFilePaths(paths);
  return paths;
}

bool VhCScene3D::SaveModelToFile(const std::string& path) {
  return scenorama::access::SaveFile(scenorama::scene::RequireSceneAttributeModel().Get(), path);
}

void VhCScene3D::ReassignObservers() {
  VhC3DObservers* observers = GetObserverCollection();
  if (observers == nullptr) return;
  // Observers that follow no body but still name one, grouped by that name.
  std::map<std::string, std::vector<VhC3DObserver*>> missing;
  // Grouping is finished before any observer is attached, so attaching cannot disturb this walk.
  // Free observers and those that already have a body are left out.
  for (VhC3DObserver* observer : observers->GetObservers()) {
    if (observer->GetAttachedBody() != nullptr || observer->IsFreeObserver()) continue;
    const std::string name = observer->GetAttachedBodyName();
    if (!name.empty()) missing[name].push_back(observer);
  }
  for (const auto& [name, group] : missing) {
    // One choice is made per name, so two observers that both name "A" end up on the same body. If
    // none is chosen, the whole group stays unattached.
    VhC3DMovableBody* body =
        scenorama::scene::ChooseBodyForObservers(GetMainMovableBodies(), name, group);
    if (body == nullptr) continue;
    for (VhC3DObserver* observer : group) observer->ApplyAttachedBody(body);
  }
}

void VhCScene3D::RunDefaultObserverCreation() {
  if (VhC3DObservers* observers = GetObserverCollection()) observers->RunDefaultObserverCreation();
}

void VhCScene3D::StoreLastTransformMatrices() {
  VhC3DBodies* group = GetMovableBodiesGroup(0);
  if (group == nullptr) return;
  std::vector<VhCKinetraAbstractNavigatorObject*> objects;
  group->CollectDescendants(objects);
  for (VhCKinetraAbstractNavigatorObject* object : objects) {
    auto* body = dynamic_cast<VhC3DMovableBody*>(object);
    // A grouped body stores its parts itself.
    if (body != nullptr && !body->IsGroupPart()) body->StoreLastTransformMatrix();
  }
}

bool VhCScene3D::ImportIsaScene(const std::string& path) {
  using kt::kernel::VhCKinetraProgressBarManager;
  // The three steps are the finished import, its success and the texture collection. A failed
  // import stops after the first.
  VhCKinetraProgressBarManager::SetProgresStepCount(40, 3);
  VhCKinetraProgressBarManager::SetProgressDescription(
      40, ComponentString(ids::str::kLoadingSceneFile) +
              std::filesystem::path(path).filename().string());
  if (!m_sceneRoot.valid()) return false;
  const int result = GetSceneKinds().ImportIsaFile(*this, path);
  VhCKinetraProgressBarManager::StepProgressActivity(40);
  if (result == 0) return false;
  VhCKinetraProgressBarManager::StepProgressActivity(40);
  // The imported bodies hang below the scene root: their textures are collected there.
  VhCOsgTextureCollector collector;
  m_sceneRoot->accept(collector);
  // The list is replaced, not extended, but the visit covers everything below the scene root, so
  // textures of bodies that were there before are included. A failed import keeps the old list.
  m_fileList = collector.GetFileNames();
  VhCKinetraProgressBarManager::StepProgressActivity(40);
  return true;
}

// ---- The scene factory ----------------------------------------------------------------------

namespace scenorama::scene {

void InstallSceneFactory() {
  scenorama::scene::SetSceneFactory(
      [](VhCScenoramaDocument* document) -> std::unique_ptr<scenorama::scene::ScenePort> {
        // A COM error while the scene is being built is logged and becomes a null scene, which the
        // caller has to expect. Exceptions of other types pass through.
        try {
          return std::make_unique<VhCScene3D>(document);
        } catch (const kt::com::ComError& error) {
          kt::Log(kt::LogLevel::kError, kLogCategory,
                  std::string("the scene cannot be created: ") + error.what());
          return nullptr;
        }
      });
}

}  // namespace scenorama::scene
