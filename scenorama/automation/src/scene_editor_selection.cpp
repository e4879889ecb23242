// The scene editor's object lookup, selection, draggers, mouse forwarding, placement write-back
// and picking.
#include <algorithm>
#include <cmath>
#include <osg/BlendFunc>
#include <osg/Material>
#include <osg/Program>
#include <osg/Viewport>
#include <osgUtil/LineSegmentIntersector>

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/host/host.h"
#include "kt/host/model_service.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/automation/scene_editor.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/renderer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/static_body.h"
#include "scenorama/ui/navigator_item.h"
#include "scenorama/ui/tree_navigator.h"

namespace {

// Keeps the set of selected objects, puts one shared dragger on their nodes, and carries finished
// drags into the bodies and the host's attributes. Toggling an object on adds an entry with its
// box and outline; a drag mode replaces the outline by a drag transform between the node and its
// children, with the dragger beside it. Mouse events change the drag transform, and releasing the
// button folds it into the node. The methods recognise a dragged node by that transform, so code
// that ends a drag has to restore the node and disconnect the dragger. Toggling, clearing, mode
// changes and mouse input first drop entries whose object is gone.
constexpr const char* kDraggerName = "_active_dragger_";
constexpr const char* kDragTransformName = "_drag_transform_";

VhTSceneEditorState& S() { return VhCSceneEditor::State(); }

kt::com::Variant Floats(const std::vector<float>& values) {
  return kt::com::Variant(kt::com::SafeArray::FromFloats(values));
}

kt::com::Variant MatrixValue(const osg::Matrixd& m) {
  VhCSafeArrayValue value;
  value.FromMatrix(m);
  kt::com::Variant out;
  value.ToVariant(&out);
  return out;
}

// The host attribute model's selection becomes the one object.
void SelectInModel(const std::string& id) {
  scenorama::access::SelectObjects(scenorama::scene::RequireSceneAttributeModel().Get(), {id});
}

// The host's model service flag: 1 (allowed) without the service.
std::int32_t ModelServiceFlag() {
  // The application's own service is asked first and the host's second. A service that is there
  // but fails the call raises an error instead of counting as allowed.
  kt::com::ComPtr<IUnknown> unknown = scenorama::routing::GetAppServices().GetModelService();
  if (!unknown) unknown = kt::host::GetService<IUnknown>(kt::host::SID_ModelService);
  if (!unknown) return 1;
  auto service = unknown.As<IHostModelService>();
  if (!service) return 1;
  std::int32_t flag = 1;
  kt::com::Check(service->GetSelectionFlag(&flag), IHostModelService::kIid);
  return flag;
}

// The drag transform below a selected node (null while no dragger is on it).
osg::MatrixTransform* DragTransformOf(osg::MatrixTransform* node) {
  if (node == nullptr || node->getNumChildren() == 0) return nullptr;
  // Only the first child is examined, so the drag transform has to be in place before the dragger
  // is added to the node.
  auto* child = dynamic_cast<osg::MatrixTransform*>(node->getChild(0));
  return child != nullptr && child->getName() == kDragTransformName ? child : nullptr;
}

// Gives null for a body that is not a part and for a part whose parent is not grouped.
// WriteBackPlacement then stores no local matrix for it.
VhC3DMovableBody* GroupOfPart(VhC3DMovableBody* body) {
  if (body == nullptr || !body->IsGroupPart()) return nullptr;
  auto* group = dynamic_cast<VhC3DMovableBody*>(body->GetParent());
  return group != nullptr && group->IsGrouped() ? group : nullptr;
}

// Removes every occurrence of the outline from the node.
void RemoveOutline(VhTSelectionEntry& entry) {
  if (!entry.transform.valid() || !entry.outline.valid()) return;
  // An OSG group can hold the same child several times, and removeChild takes out one occurrence
  // per call.
  while (entry.transform->containsNode(entry.outline.get())) {
    entry.transform->removeChild(entry.outline.get());
  }
}

// The node as it was before the dragger: the drag transform's children return to the node and
// the dragger and the drag transform leave it.
void RestoreDraggedNode(VhTSelectionEntry& entry) {
  osg::MatrixTransform* node = entry.transform.get();
  if (node == nullptr) return;
  // The reference keeps the drag transform alive after it leaves the node. Its matrix is not
  // carried over, so a drag that was not written back before is undone here.
  if (osg::ref_ptr<osg::MatrixTransform> drag = DragTransformOf(node)) {
    // The children join the node before they leave the drag transform, so they keep a parent
    // throughout and are not deleted in between.
    for (unsigned int i = 0; i < drag->getNumChildren(); ++i) node->addChild(drag->getChild(i));
    drag->removeChildren(0, drag->getNumChildren());
    node->removeChild(drag.get());
  }
  // Counting down keeps the indices still to be visited valid when a child is removed.
  for (unsigned int i = node->getNumChildren(); i > 0; --i) {
    if (node->getChild(i - 1)->getName() == kDraggerName) node->removeChild(i - 1);
  }
}

// Clearing the callbacks cuts the link to the drag transforms that addTransformUpdating made;
// otherwise the old dragger could still move them. The command manager may already be gone.
void DisconnectDragger(osgManipulator::Dragger* dragger) {
  if (dragger == nullptr) return;
  if (S().commandManager.valid()) S().commandManager->disconnect(*dragger);
  dragger->getConstraints().clear();
  dragger->getDraggerCallbacks().clear();
}

// The box holds the three minima followed by the three maxima, in the node's own coordinates. The
// scale dragger is stretched around the box; the other two are scaled evenly and sit at the node's
// origin.
void FitDragger(VhCOsgCompDragger* dragger, const VhTSelectionEntry& entry, std::int32_t mode) {
  const auto& b = entry.box;
  // A box without extent along an axis still gets a dragger of finite size.
  const float largest = std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2], 0.0f});
  // A box of 4 x 2 x 0 gets a floor of 0.04, so its scale dragger measures 4.2 x 2.1 x 0.042,
  // while a translate or rotate dragger is scaled by 0.55 * 4 = 2.2. A box with no extent at all
  // counts as 1 in each direction. A zero scale would make the matrix impossible to invert.
  const float floor = largest > 0.0f ? largest * 0.01f : 1.0f;
  const double dx = std::max(b[3] - b[0], floor);
  const double dy = std::max(b[4] - b[1], floor);
  const double dz = std::max(b[5] - b[2], floor);
  const osg::Vec3d c((b[0] + b[3]) / 2.0, (b[1] + b[4]) / 2.0, (b[2] + b[5]) / 2.0);
  if (mode == 3) {
    dragger->setMatrix(osg::Matrixd::scale(1.05 * dx, 1.05 * dy, 1.05 * dz) *
                       osg::Matrixd::translate(c));
  } else {
    const double s = 0.55 * std::max({dx, dy, dz});
    dragger->setMatrix(osg::Matrixd::scale(s, s, s) * osg::Matrixd::translate(0, 0, 0));
  }
  dragger->setName(kDraggerName);
  // A program without shaders stands for the fixed-function pipeline in OSG, and OVERRIDE carries
  // it over programs set further down in the dragger.
  dragger->getOrCreateStateSet()->setAttributeAndModes(new osg::Program,
                                                       osg::StateAttribute::OVERRIDE);
}

// Shows the dragged content as translucent yellow. OVERRIDE is needed because the materials of the
// model lie below this node and would otherwise win.
void SetGhostState(osg::MatrixTransform* drag) {
  osg::StateSet* state = drag->getOrCreateStateSet();
  osg::ref_ptr<osg::Material> material = new osg::Material;
  material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 0, 0.3f));
  material->setAlpha(osg::Material::FRONT, 0.3f);
  const auto on = osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE;
  state->setAttributeAndModes(material.get(), on);
  state->setMode(GL_BLEND, on);
  state->setAttributeAndModes(
      new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
      on);
  // The transparent bin is drawn after the opaque one and sorted by depth, which blending needs to
  // show what lies behind.
  state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
}

// The intersections of a window point (y from the bottom) with everything below the camera.
osgUtil::LineSegmentIntersector::Intersections Intersect(osgViewer::View* view, double x,
                                                         double y) {
  if (view == nullptr || view->getCamera()->getViewport() == nullptr) return {};
  osg::ref_ptr<osgUtil::LineSegmentIntersector> picker =
      new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
  osgUtil::IntersectionVisitor visitor(picker.get());
  // With all bits set, a node is left out only if its own mask is 0.
  visitor.setTraversalMask(0xFFFFFFFF);
  view->getCamera()->accept(visitor);
  // The set is ordered along the line of sight, so callers that walk it from the start meet the
  // nearest hit first.
  return picker->getIntersections();
}

// Many nodes on a path may carry no owner; null tells the caller to go on to the next node up.
VhCKinetraAbstractNavigatorObject* OwnerOf(osg::Node* node) {
  auto* data = dynamic_cast<VhCOsgUserData*>(node->getUserData());
  return data != nullptr ? data->GetOwnerAs<VhCKinetraAbstractNavigatorObject>() : nullptr;
}

// Lets PickObject pass over such a part, so that the walk towards the root can reach the group
// that owns it.
bool IsStaticGroupPart(VhCKinetraAbstractNavigatorObject* object) {
  auto* body = dynamic_cast<VhC3DStaticBody*>(object);
  return body != nullptr && body->IsGroupPart() &&
         dynamic_cast<VhC3DStaticBody*>(body->GetParent()) != nullptr;
}

}  // namespace

namespace scenorama::automation {
// Shared with the insertion: the window point of a view (y from the bottom) as a selectable
// object's surface point; false when no selectable object lies there.
bool SelectableSurfacePoint(osgViewer::View* view, double x, double y, osg::Vec3d& point,
                            bool& any_hit) {
  const auto hits = Intersect(view, x, y);
  // Reported apart from the result so that an insertion can tell empty space from a spot covered
  // by something unselectable.
  any_hit = !hits.empty();
  for (const auto& hit : hits) {
    // The path runs from the root to the hit geometry, so walking it backwards finds the innermost
    // owner. That owner alone decides: if it is not a selectable body, the next hit behind it is
    // tried.
    for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend(); ++it) {
      VhCKinetraAbstractNavigatorObject* owner = OwnerOf(*it);
      if (owner == nullptr) continue;
      auto* body = dynamic_cast<VhC3DBody*>(owner);
      if (body != nullptr && body->IsSelectable()) {
        point = hit.getWorldIntersectPoint();
        return true;
      }
      break;
    }
  }
  return false;
}
}  // namespace scenorama::automation

// Searches the static bodies, then the main movable bodies, then the further groups, and returns
// the first match. An empty id, or a scene without both main collections, gives null.
VhCKinetraAbstractNavigatorObject* VhCSceneEditor::FindObject(const std::string& id) {
  VhCScene3D* scene = GetScene();
  if (scene == nullptr || scene->GetStaticBodies() == nullptr ||
      scene->GetMainMovableBodies() == nullptr || id.empty()) {
    return nullptr;
  }
  auto* statics = dynamic_cast<VhCStaticBodies*>(scene->GetStaticBodies());
  if (statics != nullptr) {
    if (VhC3DBody* body = statics->FindBodyById(id)) return body;
  }
  if (VhC3DMovableBody* body = scene->GetMainMovableBodies()->FindBodyById(id)) return body;
  // The clone bodies of the tracks live in the further movable-body groups.
  for (std::uint32_t i = 0; i < scene->GetMovableBodiesGroupCount(); ++i) {
    auto* group = dynamic_cast<VhCMovableBodies*>(scene->GetMovableBodiesGroup(i));
    // The main group was searched above and may turn up in this list again.
    if (group == nullptr || group == scene->GetMainMovableBodies()) continue;
    if (VhC3DMovableBody* body = group->FindBodyById(id)) return body;
  }
  return nullptr;
}

void VhCSceneEditor::PruneSelection() {
  auto& selection = S().selection;
  for (auto it = selection.begin(); it != selection.end();) {
    if (it->second.object.Get() == nullptr) {
      // The body is gone; its node left the scene with it.
      RestoreDraggedNode(it->second);
      RemoveOutline(it->second);
      it = selection.erase(it);
    } else {
      ++it;
    }
  }
  // The dragger is shared by the entries, so it stays until the last of them is gone.
  if (selection.empty() && S().dragger.valid()) {
    DisconnectDragger(S().dragger.get());
    S().dragger = nullptr;
  }
}

// Must be called while the object still exists, since it is looked up by its id. Objects that are
// not selected are ignored.
void VhCSceneEditor::ReleaseObject(VhCKinetraAbstractNavigatorObject* object) {
  if (object == nullptr) return;
  auto& selection = S().selection;
  auto it = selection.find(object->GetId());
  // The pointer is compared as well, so a different object that carries the same id does not lose
  // its selection.
  if (it == selection.end() || it->second.object.Get() != object) return;
  // This takes the dragger off all selected nodes and gives them their outlines back. It does not
  // change the map, so the iterator stays valid for the erase below.
  RemoveActiveDragger();
  RemoveOutline(it->second);
  selection.erase(it);
}

// Adds the object if its id is not in the selection and takes it out otherwise. Nothing changes
// when the service flag is 0, the id is unknown or the body has no transform node.
void VhCSceneEditor::ToggleSelection(const std::string& id) {
  VhTSceneEditorState& s = S();
  PruneSelection();
  VhCScene3D* scene = GetScene();
  if (scene == nullptr || scene->GetStaticBodies() == nullptr ||
      scene->GetMainMovableBodies() == nullptr) {
    return;
  }
  if (ModelServiceFlag() == 0) return;
  VhCKinetraAbstractNavigatorObject* object = FindObject(id);
  if (object == nullptr) return;
  if (VhCKinetraNavigatorItem* item = object->GetNavigatorItem()) item->Select(true);
  auto* body = dynamic_cast<VhC3DBody*>(object);
  osg::MatrixTransform* node =
      body != nullptr && body->GetRenderNode() != nullptr
          ? dynamic_cast<osg::MatrixTransform*>(body->GetRenderNode())
          : nullptr;
  if (node == nullptr) return;

  auto found = s.selection.find(id);
  if (found == s.selection.end()) {
    if (VhCKinetraNavigatorItem* item = object->GetNavigatorItem()) {
      if (VhCTreeNavigator* tree = GetNavigatorTree(); tree != nullptr && item->GetTreeItem() != 0) {
        tree->SelectItem(item->GetTreeItem());
      }
    }
    auto* movable = dynamic_cast<VhC3DMovableBody*>(body);
    if (movable != nullptr && movable->IsGrouped()) {
      const osg::Matrixd insert = movable->GetInsertTransformMatrix();
      node->setMatrix(insert);
      const osg::Matrixd inverse = osg::Matrixd::inverse(insert);
      // The group's matrix moves onto its node, so it is divided out of the parts and they stay
      // where they were. With a group shift of 10 along x, a part at 12 becomes 2, and 2 + 10 is
      // 12 again. ClearSelection reverses this.
      for (VhC3DMovableBody* part : movable->GetParts()) {
        if (auto* part_node = dynamic_cast<osg::MatrixTransform*>(part->GetRenderNode())) {
          part_node->setMatrix(part_node->getMatrix() * inverse);
        }
      }
    }
    // The children are gathered under a plain group so that the box is measured without the node's
    // own matrix. FitDragger relies on that, because the dragger hangs below the same node.
    osg::ref_ptr<osg::Group> content = new osg::Group;
    for (unsigned int i = 0; i < node->getNumChildren(); ++i) content->addChild(node->getChild(i));
    VhTSelectionEntry entry;
    entry.object = VhCObjectHandle<VhCKinetraAbstractNavigatorObject>(object);
    entry.transform = node;
    entry.outline = CreateBoundingBoxGeode(content.get(), entry.box.data());
    content->removeChildren(0, content->getNumChildren());
    if (entry.outline.valid()) node->addChild(entry.outline.get());
    s.selection.emplace(id, std::move(entry));
  } else {
    // A body deselected while the dragger is on it gets its node back as it was.
    if (s.dragger.valid()) {
      // The dragger is disconnected from all entries here, not just this one. If others remain,
      // SetDragMode at the end builds a new one for them.
      DisconnectDragger(s.dragger.get());
      RestoreDraggedNode(found->second);
    }
    RemoveOutline(found->second);
    s.selection.erase(found);
    if (s.selection.empty() && s.dragger.valid()) {
      // Nothing is left to drag: the dragger goes.
      s.dragger = nullptr;
      return;
    }
  }
  // Applying the mode again gives a newly selected body its drag transform and joins all entries
  // to one fresh dragger.
  if (s.dragMode >= 1 && s.dragMode <= 3) SetDragMode(s.dragMode);
}

// A drag that was not written back is lost, because the dragger is removed first. The drag mode
// itself stays, so the next selected body gets a dragger again.
void VhCSceneEditor::ClearSelection() {
  VhTSceneEditorState& s = S();
  PruneSelection();
  if (s.dragMode != 0 || s.dragger.valid()) RemoveActiveDragger();
  // Entries are taken out first, so that a host error part-way leaves no entry behind whose
  // node was already restored.
  std::map<std::string, VhTSelectionEntry> entries;
  entries.swap(s.selection);
  // All outlines go before the loop that writes to the host, so an error there cannot leave one in
  // the scene.
  for (auto& [id, entry] : entries) RemoveOutline(entry);
  for (auto& [id, entry] : entries) {
    auto* movable = dynamic_cast<VhC3DMovableBody*>(entry.object.Get());
    if (movable == nullptr || !movable->IsGrouped()) continue;
    // Undoes the split made in ToggleSelection: the node returns to identity and the body receives
    // the insert matrix through SetMatrix. The part matrices are read for the host after that
    // call, not before.
    entry.transform->setMatrix(osg::Matrixd::identity());
    movable->SetMatrix(movable->GetInsertTransformMatrix());
    for (VhC3DMovableBody* part : movable->GetParts()) {
      auto* part_node = dynamic_cast<osg::MatrixTransform*>(part->GetRenderNode());
      auto model = part->GetModelObject();
      if (part_node == nullptr || !model) continue;
      scenorama::access::SetAttributeValue(model.Get(), "last_transform_matrix",
                                           MatrixValue(part_node->getMatrix()));
    }
  }
}

// Ends dragging but keeps the selection, and shows the outlines again. The drag mode is left as it
// is.
void VhCSceneEditor::RemoveActiveDragger() {
  VhTSceneEditorState& s = S();
  if (s.selection.empty() || !s.editRoot.valid() || !s.overviewRoot.valid()) {
    if (s.selection.empty() && s.dragger.valid()) {
      DisconnectDragger(s.dragger.get());
      s.dragger = nullptr;
    }
    return;
  }
  for (auto& [id, entry] : s.selection) {
    // The check prevents a second copy when the outline is still on the node.
    if (entry.outline.valid() && !entry.transform->containsNode(entry.outline.get())) {
      entry.transform->addChild(entry.outline.get());
    }
    if (s.dragger.valid()) RestoreDraggedNode(entry);
  }
  if (s.dragger.valid()) DisconnectDragger(s.dragger.get());
  s.dragger = nullptr;
}

// Modes 1, 2 and 3 stand for translating, rotating and scaling; other values end dragging. One
// dragger becomes a child of every selected node and updates all their drag transforms, so the
// selected bodies move together.
void VhCSceneEditor::SetDragMode(std::int32_t mode) {
  VhTSceneEditorState& s = S();
  PruneSelection();
  if (mode < 1 || mode > 3) {
    s.dragMode = 0;
    if (!s.selection.empty()) RemoveActiveDragger();
    return;
  }
  s.dragMode = mode;
  // The mode is remembered without a selection, and the first body selected later gets its
  // dragger.
  if (s.selection.empty()) return;
  osg::ref_ptr<VhCOsgCompDragger> dragger;
  if (mode == 1) {
    osg::ref_ptr<VhCOsgTranslateDragger> d = new VhCOsgTranslateDragger;
    d->m_handleSize = 0.02f;
    dragger = d;
  } else if (mode == 2) {
    osg::ref_ptr<VhCOsgRotateDragger> d = new VhCOsgRotateDragger;
    d->m_handleSize = 0.02f;
    dragger = d;
  } else {
    osg::ref_ptr<VhCOsgScaleDragger> d = new VhCOsgScaleDragger;
    d->m_handleSize = 0.04f;
    dragger = d;
  }
  dragger->setupDefaultGeometry();
  if (mode == 3 && s.constraintFlag) {
    static_cast<VhCOsgScaleDragger*>(dragger.get())->SetUniformScaling(true);
  }
  // Keeps the former dragger alive while the loop takes it off the nodes.
  osg::ref_ptr<VhCOsgCompDragger> old = s.dragger;
  for (auto& [id, entry] : s.selection) {
    osg::MatrixTransform* node = entry.transform.get();
    RemoveOutline(entry);
    // A scale above the model also changes the length of its normals, which would falsify the
    // lighting without renormalising.
    node->getOrCreateStateSet()->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
    osg::ref_ptr<osg::MatrixTransform> drag = DragTransformOf(node);
    // The node was already being dragged: its pending movement is saved and its drag transform
    // reused. A second insertion would nest one transform inside another.
    if (old.valid() && drag.valid()) {
      WriteBackPlacement(entry);
      DisconnectDragger(old.get());
      node->removeChild(old.get());
    } else {
      drag = new osg::MatrixTransform;
      drag->setName(kDragTransformName);
      SetGhostState(drag.get());
      insertNewNodeBetween(node, drag.get());
    }
    // The matrix belongs to the shared dragger, so with several entries the box of the last one
    // determines it.
    FitDragger(dragger.get(), entry, mode);
    node->addChild(dragger.get());
    dragger->addTransformUpdating(drag.get());
  }
  s.dragger = dragger;
}

// The flag is stored in every mode, and SetDragMode reads it when it builds the next scale
// dragger.
void VhCSceneEditor::SetConstraintFlag(bool flag) {
  VhTSceneEditorState& s = S();
  s.constraintFlag = flag;
  if (s.dragMode == 3 && s.dragger.valid()) {
    if (auto* scale = dynamic_cast<VhCOsgScaleDragger*>(s.dragger.get())) {
      scale->SetUniformScaling(flag);
    }
  }
}

void VhCSceneEditor::MouseButton(std::int32_t view_selector, bool pressed, std::int32_t x,
                                 std::int32_t y) {
  VhTSceneEditorState& s = S();
  PruneSelection();
  osgViewer::View* view = ViewOf(view_selector);
  if (!s.dragger.valid() || view == nullptr || view->getCamera()->getViewport() == nullptr) return;
  const osg::Viewport* viewport = view->getCamera()->getViewport();
  // A copy is changed, so the view's running event state keeps its own position and orientation.
  osg::ref_ptr<osgGA::GUIEventAdapter> event =
      new osgGA::GUIEventAdapter(*view->getEventQueue()->getCurrentEventState());
  event->setButton(0);
  event->setWindowRectangle(0, 0, static_cast<int>(viewport->width()),
                            static_cast<int>(viewport->height()), false);
  // The position is given from the bottom: the event says so for either view.
  event->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
  event->setX(static_cast<float>(x));
  // The caller counts y from the top: 150 in a viewport 600 high becomes 450.
  event->setY(static_cast<float>(viewport->height() - y));
  event->setEventType(pressed ? osgGA::GUIEventAdapter::PUSH : osgGA::GUIEventAdapter::RELEASE);
  osg::ref_ptr<VhCOsgCompDragger> dragger = s.dragger;
  dragger->handle(*event, *view);
  view->getEventQueue()->addEvent(event.get());
  // Placements are written when the button is released. Until then the movement exists only in the
  // drag transforms.
  if (!pressed) {
    for (auto& [id, entry] : s.selection) WriteBackPlacement(entry);
  }
  dragger->setDraggerActive(true);
}

// Moves the dragger without writing to the bodies or the host. Unlike MouseButton, it does not put
// the event into the view's queue.
void VhCSceneEditor::DragMouse(std::int32_t view_selector, std::int32_t x, std::int32_t y) {
  VhTSceneEditorState& s = S();
  PruneSelection();
  osgViewer::View* view = ViewOf(view_selector);
  if (!s.dragger.valid() || view == nullptr || view->getCamera()->getViewport() == nullptr) return;
  const osg::Viewport* viewport = view->getCamera()->getViewport();
  osg::ref_ptr<osgGA::GUIEventAdapter> event =
      new osgGA::GUIEventAdapter(*view->getEventQueue()->getCurrentEventState());
  event->setWindowRectangle(0, 0, static_cast<int>(viewport->width()),
                            static_cast<int>(viewport->height()), false);
  event->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
  event->setX(static_cast<float>(x));
  event->setY(static_cast<float>(viewport->height() - y));
  event->setEventType(osgGA::GUIEventAdapter::DRAG);
  osg::ref_ptr<VhCOsgCompDragger> dragger = s.dragger;
  dragger->handle(*event, *view);
}

// Folds the drag into the node, stores the placement in the body and the host model, and resets
// the drag transform. Also called by SetDragMode before a dragger is exchanged. Raises an error if
// the body has no model object.
void VhCSceneEditor::WriteBackPlacement(VhTSelectionEntry& entry) {
  VhCKinetraAbstractNavigatorObject* object = entry.object.Get();
  osg::MatrixTransform* node = entry.transform.get();
  if (object == nullptr || node == nullptr) return;
  osg::MatrixTransform* drag = DragTransformOf(node);
  // With row vectors the left factor acts first: the drag works inside the node's coordinates. A
  // drag of 1 along x on a node shifted by 5 gives 6.
  const osg::Matrixd M =
      (drag != nullptr ? drag->getMatrix() : osg::Matrixd::identity()) * node->getMatrix();
  if (auto* statik = dynamic_cast<VhC3DStaticBody*>(object)) {
    osg::Vec3d t, s;
    osg::Quat q, so;
    M.decompose(t, q, s, so);
    // The body's own angle convention, so that a rebuild from the values (after a reload, at
    // the next edit) gives this placement again.
    const osg::Vec3f r = BodyDegreesFromRotation(q);
    const osg::Vec3f ro = BodyDegreesFromRotation(so);
    statik->SetPositionX(static_cast<float>(t.x()));
    statik->SetPositionY(static_cast<float>(t.y()));
    statik->SetPositionZ(static_cast<float>(t.z()));
    statik->SetCenterRotationX(r.x());
    statik->SetCenterRotationY(r.y());
    statik->SetCenterRotationZ(r.z());
    // The body takes percentages and the host plain factors: a scale of 1.5 is 150 here and 1.5 in
    // the attribute below.
    statik->SetScaleX(static_cast<float>(s.x() * 100.0));
    statik->SetScaleY(static_cast<float>(s.y() * 100.0));
    statik->SetScaleZ(static_cast<float>(s.z() * 100.0));
    statik->SetScaleOrientationX(ro.x());
    statik->SetScaleOrientationY(ro.y());
    statik->SetScaleOrientationZ(ro.z());
    auto model = statik->GetModelObject();
    if (!model) kt::com::Raise(E_POINTER, IModelObject::kIid, "The body has no model object.");
    // The host's axes differ from the node's: (x, y, z) is stored as (x, -z, y), so (1, 2, 3)
    // becomes (1, -3, 2). The rotation follows the same rule; the scale swaps y and z without a
    // sign, since a factor has no direction.
    scenorama::access::SetAttributeValue(
        model.Get(), "position",
        Floats({static_cast<float>(t.x()), static_cast<float>(-t.z()), static_cast<float>(t.y())}));
    scenorama::access::SetAttributeValue(model.Get(), "rotation", Floats({r.x(), -r.z(), r.y()}));
    scenorama::access::SetAttributeValue(
        model.Get(), "scale",
        Floats({static_cast<float>(s.x()), static_cast<float>(s.z()), static_cast<float>(s.y())}));
    node->setMatrix(M);
  } else if (auto* movable = dynamic_cast<VhC3DMovableBody*>(object)) {
    auto model = movable->GetModelObject();
    if (!model) kt::com::Raise(E_POINTER, IModelObject::kIid, "The body has no model object.");
    if (movable->IsGrouped()) {
      movable->SetInsertTransformMatrix(M);
      scenorama::access::SetAttributeValue(model.Get(), "insert_transform_matrix", MatrixValue(M));
    } else {
      if (VhC3DMovableBody* group = GroupOfPart(movable)) {
        // A part keeps its matrix relative to the group. Since M is the local matrix times the
        // group's, multiplying by the group's inverse on the right leaves the local one.
        movable->SetPartLocalMatrix(M * osg::Matrixd::inverse(group->GetInsertTransformMatrix()));
      }
      scenorama::access::SetAttributeValue(model.Get(), "last_transform_matrix", MatrixValue(M));
    }
    node->setMatrix(M);
  }
  // The node now contains the drag; without this reset it would take effect twice.
  if (drag != nullptr) drag->setMatrix(osg::Matrixd::identity());
  // Dragging moved or scaled the dragger as well, so it is fitted to the box again.
  if (S().dragger.valid()) FitDragger(S().dragger.get(), entry, S().dragMode);
  SelectInModel(object->GetId());
  UpdateSceneBounds();
}

// Expects y from the top. The id is filled only when a body is hit; for a dragger or an overview
// handle the return value alone tells.
std::int32_t VhCSceneEditor::PickObject(std::int32_t view_selector, std::int32_t x,
                                        std::int32_t y, std::string& id) {
  id.clear();
  osgViewer::View* view = ViewOf(view_selector);
  if (view == nullptr || view->getCamera()->getViewport() == nullptr) return VhEEditorHit_None;
  osgGA::GUIEventAdapter* state = view->getEventQueue()->getCurrentEventState();
  if (view_selector == 1) {
    state->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    if (view->getCamera()->getGraphicsContext() != nullptr) {
      state->setGraphicsContext(view->getCamera()->getGraphicsContext());
    }
  }
  const auto hits = Intersect(view, x, view->getCamera()->getViewport()->height() - y);
  if (hits.empty()) return VhEEditorHit_None;
  // Handles are searched through all hits before bodies are considered, so a handle hidden behind
  // a body can still be grabbed.
  for (const auto& hit : hits) {
    for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend(); ++it) {
      const std::string& name = (*it)->getName();
      if (name == kDraggerName) return VhEEditorHit_Dragger;
      if (view_selector != 1 && name == "_overview_move_") return VhEEditorHit_OverviewMove;
      if (view_selector != 1 && name == "_overview_rotate_") return VhEEditorHit_OverviewRotate;
    }
  }
  for (const auto& hit : hits) {
    for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend(); ++it) {
      VhCKinetraAbstractNavigatorObject* owner = OwnerOf(*it);
      if (owner == nullptr || IsStaticGroupPart(owner)) continue;
      auto* body = dynamic_cast<VhC3DBody*>(owner);
      const bool statik = dynamic_cast<VhC3DStaticBody*>(owner) != nullptr;
      const bool movable = dynamic_cast<VhC3DMovableBody*>(owner) != nullptr;
      // An owner that cannot be picked ends the walk for this hit, and the next hit behind it gets
      // its turn. A click thus passes through bodies that are unselectable or fixed to the world.
      if (body == nullptr || (!statik && !movable) || !body->IsSelectable() ||
          body->IsFixedToWorld()) {
        break;
      }
      id = owner->GetId();
      return statik ? VhEEditorHit_StaticBody : VhEEditorHit_MovableBody;
    }
  }
  return VhEEditorHit_None;
}
