// The interactive scene editor: two views of the open scene on windows that the host owns (a
// perspective edit view, in which bodies are picked, dragged and inserted, and a top-down
// wireframe overview with a camera marker that stands for the edit camera), the selection with
// its manipulation draggers, the write-back of placements into the bodies and the host's
// attribute model, insertion of model files and removal of bodies.
//
// The editor is process-wide: one VhTSceneEditorState, operated on by the static members of
// VhCSceneEditor; every COM object of the editor acts on it. Everything runs on the
// user-interface thread.
//
// Matrices are the scene graph's row-vector matrices: a point p maps to p x M and A x B applies
// A first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <osg/LightSource>
#include <osg/Matrixd>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/ref_ptr>
#include <osgManipulator/CommandManager>
#include <osgViewer/View>
#include <string>

#include "kt/ui/types.h"
#include "scenorama/render/draggers.h"
#include "scenorama/render/ui_render_window.h"
#include "scenorama/scene/abstract_object.h"

class VhCScene3D;

// Marks the display lists of every drawable below a node dirty, so that they are built anew
// for the graphics context of a new view.
class VhCOsgRecompileVisitor : public osg::NodeVisitor {
 public:
  VhCOsgRecompileVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Geode& geode) override;
};

// One selected object. The object is held weakly: an entry whose body was destroyed elsewhere
// (deleted by a manager, a reload) is dropped at the next selection operation without being
// touched.
struct VhTSelectionEntry {
  VhCObjectHandle<VhCKinetraAbstractNavigatorObject> object;
  osg::ref_ptr<osg::MatrixTransform> transform;  // the object's node
  osg::ref_ptr<osg::Node> outline;               // "_bbox" outline below the node
  std::array<float, 6> box{};                    // local content bounds: min xyz, max xyz
};

// Scene bounds: xmin, ymin, zmin, xmax, ymax, zmax.
using VhTSceneBounds = std::array<float, 6>;

struct VhTSceneEditorState {
  osg::ref_ptr<osgViewer::View> editView;
  osg::ref_ptr<osgViewer::View> overviewView;
  kt::ui::Handle editWindow = 0;
  kt::ui::Handle overviewWindow = 0;
  osg::ref_ptr<osg::Group> editRoot;
  osg::ref_ptr<osg::Group> overviewRoot;
  osg::ref_ptr<osg::MatrixTransform> marker;
  osg::Matrixd markerBase;
  osg::ref_ptr<osg::LightSource> headLight;
  // The scene the editor was set up for; checked against its live root node before use.
  VhCScene3D* scene = nullptr;
  osg::observer_ptr<osg::Group> sceneRoot;
  float overviewZoom = 1.0f;
  float viewAngle = 40.0f;
  float yawFactor = 0.1f;
  float moveFactor = 0.1f;
  float speedFactor = 0.005f;
  VhTSceneBounds sceneBounds{3.4028235e38f,  3.4028235e38f,  3.4028235e38f,
                             -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  osg::ref_ptr<osgManipulator::CommandManager> commandManager;
  std::int32_t dragMode = 0;
  bool constraintFlag = false;
  osg::ref_ptr<VhCOsgCompDragger> dragger;
  std::map<std::string, VhTSelectionEntry> selection;
  // The windows the view contexts were made for, and the followers that keep a context with
  // its window and give the window's picture when the window is a surface window.
  std::unique_ptr<scenorama::render::UiRenderWindow> editRenderWindow;
  std::unique_ptr<scenorama::render::UiRenderWindow> overviewRenderWindow;
  std::unique_ptr<scenorama::render::SurfaceContextFollower> editFollower;
  std::unique_ptr<scenorama::render::SurfaceContextFollower> overviewFollower;
};

// Hit kinds of PickObject.
enum VhEEditorHit : std::int32_t {
  VhEEditorHit_None = -1,
  VhEEditorHit_StaticBody = 1,
  VhEEditorHit_MovableBody = 2,
  VhEEditorHit_OverviewMove = 3,
  VhEEditorHit_OverviewRotate = 4,
  VhEEditorHit_Dragger = 5,
};

class VhCSceneEditor {
 public:
  static VhTSceneEditorState& State();
  // The scene the editor works on: by default the scene of the application's open scene
  // document. Tests install their own (an empty function restores the default).
  using SceneSource = std::function<VhCScene3D*()>;
  static void SetSceneSource(SceneSource source);
  // The live scene the editor was set up for (null when none or when it went away).
  static VhCScene3D* GetScene();
  // The scene of the open scene document as the scene source gives it (null when none).
  static VhCScene3D* FindOpenScene();
  // Forgets everything, the zoom and factors included (for tests).
  static void ResetState();

  // ---- Views and navigation ----
  static void SetupScene();
  static void CreateViews(kt::ui::Handle edit_window, kt::ui::Handle overview_window);
  static void CreateOverviewView(kt::ui::Handle window);
  static void CreateEditView(kt::ui::Handle window);
  static void UpdateSceneBounds();
  static float OverviewUnitsPerPixel();
  static float OverviewMarkerScale();
  static float OverviewPixelStep();
  static void UpdateOverviewMarker();
  static void UpdateEditCameraFromMarker();
  static void Navigate(std::int32_t view_selector, std::int32_t dx, std::int32_t dy);
  static void PanOverview(std::int32_t dx, std::int32_t dy);
  static void NavigateEditView(std::int32_t dx, std::int32_t dy);
  // False (zoom unchanged) for zero, negative or non-finite values.
  static bool SetOverviewZoom(float zoom);
  static void MoveOverviewCamera(std::int32_t dx, std::int32_t dy);
  static void RotateOverviewCamera(std::int32_t x, std::int32_t y);
  static void ResizeView(std::int32_t view_selector, std::int32_t width, std::int32_t height);
  static void LookAt(const std::string& object_id, std::int32_t x, std::int32_t y);
  static void ResetOverview();
  static void ZoomOverviewToSelection();
  // The edit camera's world matrix (identity without the view); the overview camera's.
  static osg::Matrixd GetEditCameraMatrix();
  static osg::Matrixd GetOverviewCameraMatrix();
  static void SetEditCameraMatrix(const osg::Matrixd& matrix);

  // ---- Selection and draggers ----
  static VhCKinetraAbstractNavigatorObject* FindObject(const std::string& id);
  static void ToggleSelection(const std::string& id);
  static void ClearSelection();
  static void SetDragMode(std::int32_t mode);
  static void RemoveActiveDragger();
  static void SetConstraintFlag(bool flag);
  static void MouseButton(std::int32_t view_selector, bool pressed, std::int32_t x,
                          std::int32_t y);
  static void DragMouse(std::int32_t view_selector, std::int32_t x, std::int32_t y);
  static void WriteBackPlacement(VhTSelectionEntry& entry);
  static std::int32_t PickObject(std::int32_t view_selector, std::int32_t x, std::int32_t y,
                                 std::string& id);
  // The body goes from the selection (with the dragger when one is active), as before the body
  // is deleted; nothing when it is not selected.
  static void ReleaseObject(VhCKinetraAbstractNavigatorObject* object);
  // Drops the entries whose objects were destroyed.
  static void PruneSelection();

  // ---- Insertion, removal, shutdown ----
  static osg::Vec3d ComputeInsertPoint(std::int32_t x, std::int32_t y, osgViewer::View* view);
  static void InsertObject(const std::string& model_path, std::int32_t x, std::int32_t y,
                           std::int32_t view_selector, std::int32_t kind, std::string& object_id);
  static void RemoveObject(const std::string& object_id);
  static void Shutdown();

  // The view of a selector: 1 the edit view, anything else the overview.
  static osgViewer::View* ViewOf(std::int32_t view_selector);
};

// The shell installs the editor into the component (scenorama/shell/automation_install.h).
