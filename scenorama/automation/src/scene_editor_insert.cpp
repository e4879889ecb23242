// The scene editor's insertion of model files, removal of bodies and shutdown.
#include <osg/Viewport>

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/ui/frame.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/automation/scene_editor.h"
#include "scenorama/automation/scene_editor_hooks.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/experiment_port.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/static_body.h"

namespace scenorama::automation {
// Turns a window position and a model path into a new body in the scene, and takes bodies and
// finally the whole editor state away again. An insertion runs from the window point to a scene
// point, on to a placement matrix and a new static or movable body, and ends with attribute writes
// to the host model. The work shares the one state behind State(), including the views, the
// selection and the dragger. Removal and shutdown both empty the selection first, because undoing
// a selection still needs the bodies, their nodes and the roots.
bool SelectableSurfacePoint(osgViewer::View* view, double x, double y, osg::Vec3d& point,
                            bool& any_hit);

namespace {
ModelFileRecorder& Recorder() {
  // A function-local static is built on first use, so a recorder can be set during the static
  // initialisation of another translation unit.
  static ModelFileRecorder recorder;
  return recorder;
}
}  // namespace

void SetModelFileRecorder(ModelFileRecorder recorder) { Recorder() = std::move(recorder); }

void RecordModelFile(const std::string& path) {
  // A set recorder takes the place of the experiment; with neither a recorder nor an active
  // experiment the path is dropped without an error.
  if (Recorder()) {
    Recorder()(path);
    return;
  }
  if (scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment()) {
    experiment->AddObjectFile(path);
  }
}

}  // namespace scenorama::automation

namespace {

constexpr double kInsertHalfPi = 1.5707963267948966;

kt::com::Variant MatrixValue(const osg::Matrixd& m) {
  VhCSafeArrayValue value;
  value.FromMatrix(m);
  kt::com::Variant out;
  value.ToVariant(&out);
  return out;
}

kt::com::Variant Floats(const osg::Vec3f& v) {
  return kt::com::Variant(kt::com::SafeArray::FromFloats({v.x(), v.y(), v.z()}));
}

// Reads "create_as": 1 makes a movable body; anything else, a missing attribute or a host
// error a static body.
std::int32_t KindFromModel(IModelObject* model) {
  try {
    auto attribute = scenorama::access::GetAttribute(model, "create_as");
    if (!attribute) return 0;
    kt::com::Variant value(scenorama::access::GetValue(attribute.Get()));
    return value.ToInt32() == 1 ? 1 : 0;
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kDebug, "SceneEditor", std::string("create_as: ") + error.what());
    return 0;
  }
}

}  // namespace

// Expects y counted from the bottom of the view. The result is the nearest selectable surface
// point, the origin if only unselectable things were hit, and otherwise a point on the plane z =
// 0. Without a view or viewport it is the origin.
osg::Vec3d VhCSceneEditor::ComputeInsertPoint(std::int32_t x, std::int32_t y,
                                              osgViewer::View* view) {
  osg::Vec3d result(0, 0, 0);
  if (view == nullptr || view->getCamera()->getViewport() == nullptr) return result;
  osg::Camera* camera = view->getCamera();
  const osg::Viewport* viewport = camera->getViewport();
  osgGA::GUIEventAdapter* state = view->getEventQueue()->getCurrentEventState();
  if (camera->getGraphicsContext() != nullptr) state->setGraphicsContext(camera->getGraphicsContext());
  state->setWindowRectangle(0, 0, static_cast<int>(viewport->width()),
                            static_cast<int>(viewport->height()), true);
  bool any_hit = false;
  osg::Vec3d point;
  if (scenorama::automation::SelectableSurfacePoint(view, x, y, point, any_hit)) return point;
  if (any_hit) return result;
  if (view == State().overviewView.get()) {
    // OSG multiplies row vectors from the left, so this product leads from world to view to
    // projection to window, and its inverse takes the window point back into the scene. The height
    // found that way is then replaced by 0.
    const osg::Matrixd vpw = camera->getViewMatrix() * camera->getProjectionMatrix() *
                             viewport->computeWindowMatrix();
    result = osg::Vec3d(x, y, 0.0) * osg::Matrixd::inverse(vpw);
    result.z() = 0.0;
    return result;
  }
  const osg::Matrixd W = camera->getInverseViewMatrix();
  const osg::Vec3d P = W.getTrans();
  // A camera looks along its own negative z axis. With the height taken out, the body lands 10
  // units ahead on the floor: a camera at (2, 3, 5) heading along +y gives (2, 13, 0). Looking
  // straight down leaves a zero vector, which normalize() does not change, so the point is
  // directly below the camera.
  osg::Vec3d d = W.getRotate() * osg::Vec3d(0, 0, -1);
  d.z() = 0.0;
  d.normalize();
  return osg::Vec3d(P.x() + 10.0 * d.x(), P.y() + 10.0 * d.y(), 0.0);
}

// An empty object_id on return means that no body was kept. A kind of 0 makes a static body, 1 a
// movable one, 50 leaves the choice to the model's "create_as", and other values insert nothing.
void VhCSceneEditor::InsertObject(const std::string& model_path, std::int32_t x, std::int32_t y,
                                  std::int32_t view_selector, std::int32_t kind,
                                  std::string& object_id) {
  object_id.clear();
  VhTSceneEditorState& s = State();
  VhCScene3D* scene = GetScene();
  if (scene == nullptr) return;
  // Text is UTF-8 throughout: the path goes to the asset manager as it is.
  VhCOsgAssetManager* assets = VhCOsgAssetManager::GetInstance();
  // A file that cannot be read gives an empty root: nothing to insert.
  osg::Group* model = assets->GetModel(model_path, false);
  if (model == nullptr || model->getNumChildren() == 0) return;
  const std::string block = assets->GetModelAttributes(model_path);
  auto attribute_model = scenorama::scene::RequireSceneAttributeModel();
  scenorama::access::ModelObjectPtr templ;
  if (!block.empty()) templ = scenorama::access::CreateObject(attribute_model.Get(), block);
  if (!templ) {
    // Raised before a body is constructed, so a model without attributes leaves the scene
    // unchanged.
    kt::com::Raise(E_POINTER, IModelObject::kIid,
                   "The model has no attribute block: \"" + model_path + "\".");
  }
  const std::string name =
      kt::com::Variant(scenorama::access::GetAttributeValue(templ.Get(), "name")).ToString();

  // The view of an insertion: 0 is the overview here.
  osgViewer::View* view = view_selector != 0 ? s.editView.get() : s.overviewView.get();
  const int h = view != nullptr && view->getCamera()->getViewport() != nullptr
                    ? static_cast<int>(view->getCamera()->getViewport()->height())
                    : 0;
  // The caller counts y from the top, the point lookup from the bottom: in a view 600 high, y =
  // 100 becomes 500.
  const osg::Vec3d P = ComputeInsertPoint(x, static_cast<std::int32_t>(h - y), view);
  if (kind == 50) kind = KindFromModel(templ.Get());

  VhCScenoramaDocument* document = scene->GetDocument();
  VhC3DBody* body = nullptr;
  osg::Matrixd M;
  if (kind == 1) {
    VhCMovableBodies* movables = scene->GetMainMovableBodies();
    if (movables == nullptr) return;
    // The translation acts first and the quarter turn about x second, so the offset is given in
    // axes that the turn carries onto the target. For P = (1, 2, 0) the offset (1, 0, -2) is
    // turned to (1, 2, 0).
    M = osg::Matrixd::translate(P.x(), P.z(), -P.y()) *
        osg::Matrixd::rotate(kInsertHalfPi, osg::X_AXIS);
    auto* movable = new VhC3DMovableBody(document, movables, name, model_path, M, 1, nullptr, "");
    body = movable;
    if (auto own = movable->GetModelObject()) {
      scenorama::access::SetAttributeValue(own.Get(), "last_transform_matrix", MatrixValue(M));
    }
  } else if (kind == 0) {
    VhC3DBodies* statics = scene->GetStaticBodies();
    if (statics == nullptr) return;
    M = osg::Matrixd::translate(P) * osg::Matrixd::rotate(kInsertHalfPi, osg::X_AXIS);
    body = new VhC3DStaticBody(document, statics, name, model_path, M, 1, "");
  } else {
    return;
  }

  // The id is copied because the grouped case below deletes the body; the body pointer must not be
  // used after that.
  std::string id = body->GetId();
  auto own = scenorama::access::GetObject(attribute_model.Get(), id);
  bool remains = true;
  if (own) {
    if (auto* statik = dynamic_cast<VhC3DStaticBody*>(body)) {
      // The placement matrix turned the model upright about x; the stored rotation keeps the
      // model's own upright axis, and the position is the dropped point in scene coordinates.
      VhCSafeArrayValue rotation(scenorama::access::GetAttributeValue(own.Get(), "rotation"));
      osg::Vec3f r = rotation.GetFloat3();
      r.x() -= 90.0f;
      scenorama::access::SetAttributeValue(own.Get(), "rotation", Floats(r));
      scenorama::access::SetAttributeValue(own.Get(), "position", Floats(osg::Vec3f(P)));
      statik->CopyModelAttributes(own.Get());
    } else if (auto* movable = dynamic_cast<VhC3DMovableBody*>(body)) {
      movable->CopyModelAttributes(own.Get());
      // The matrix is set after the model attributes are copied, so that the drop position is the
      // last placement given to the body.
      movable->SetMatrix(M);
      // A model that turns out to be a group is taken out again at once. The cleared id tells the
      // caller so and also prevents the selection below.
      if (movable->IsGrouped()) {
        scene->GetMainMovableBodies()->DeleteBodyById(id);
        id.clear();
        remains = false;
      }
    }
  }
  // The experiment learns of the model file only when the scene keeps a body of it.
  if (remains) scenorama::automation::RecordModelFile(model_path);
  object_id = id;
  if (!object_id.empty()) scenorama::access::SelectObjects(attribute_model.Get(), {object_id});
  UpdateSceneBounds();
  SetOverviewZoom(s.overviewZoom);
}

void VhCSceneEditor::RemoveObject(const std::string& object_id) {
  PauseRendering();
  // The destructor resumes rendering on each way out, including the early return and an exception
  // from the host.
  struct Resume {
    ~Resume() { ResumeRendering(); }
  } resume;
  VhCKinetraAbstractNavigatorObject* object = FindObject(object_id);
  if (object == nullptr) return;
  // The selection is undone while the object is still in the scene, since ClearSelection works on
  // the selected bodies and their nodes.
  RemoveActiveDragger();
  ClearSelection();
  object->RemoveFromParent();
  UpdateSceneBounds();
}

void VhCSceneEditor::Shutdown() {
  VhTSceneEditorState& s = State();
  try {
    // This must come before the references below are dropped: RemoveActiveDragger restores the
    // nodes only while both roots are set, and the dragger is disconnected through the command
    // manager.
    ClearSelection();
  } catch (const kt::com::ComError& error) {
    // The editor goes whatever the host says; the selection is empty by now.
    kt::Log(kt::LogLevel::kWarning, "SceneEditor", std::string("shutdown: ") + error.what());
  }
  if (s.overviewView.valid()) {
    RemoveViewFromViewer(s.overviewView.get());
    s.overviewView->setSceneData(nullptr);
  }
  if (s.editView.valid()) {
    RemoveViewFromViewer(s.editView.get());
    s.editView->setSceneData(nullptr);
  }
  s.commandManager = nullptr;
  s.dragger = nullptr;
  s.marker = nullptr;
  s.overviewView = nullptr;
  s.editView = nullptr;
  s.editRoot = nullptr;
  s.overviewRoot = nullptr;
  s.headLight = nullptr;
  s.dragMode = 0;
  s.scene = nullptr;
  s.sceneRoot = nullptr;
  // The windows' pictures are no longer the views'.
  for (auto* follower : {&s.editFollower, &s.overviewFollower}) {
    if (!*follower) continue;
    (*follower)->Detach();
    for (kt::ui::Handle handle : {s.editWindow, s.overviewWindow}) {
      auto* surface = dynamic_cast<kt::ui::SurfaceWindow*>(kt::ui::Window::FromHandle(handle));
      // Each follower is looked for in both windows, and a listener is cleared only if it is still
      // this follower, so one installed by somebody else stays.
      if (surface != nullptr && surface->GetSurfaceListener() == follower->get()) {
        surface->SetSurfaceListener(nullptr);
      }
    }
  }
  // The followers are destroyed after the windows have let go of them; in the other order a window
  // would keep a pointer to a deleted listener.
  s.editFollower.reset();
  s.overviewFollower.reset();
  s.editWindow = 0;
  s.overviewWindow = 0;
  s.editRenderWindow.reset();
  s.overviewRenderWindow.reset();
}
