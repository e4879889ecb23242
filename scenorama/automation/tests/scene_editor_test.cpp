// The scene editor without a display: views on headless windows (cameras without graphics
// contexts), the scene bounds, the overview's scale, navigation, the marker, selection and
// draggers, placement write-back, picking, insertion and removal, and the COM object's 39
// members.
#include "scene_editor_fixture.h"
#include "scenorama/shell/automation_install.h"
#include "scenorama/shell/scenorama_impl.h"

namespace scenorama::scene::testing {
namespace {

// ---- Views, bounds and navigation -----------------------------------------------------------

TEST_F(SceneEditorTest, AnEmptyEditorRootGivesTheDefaultBox) {
  // A source that returns null stands for having no scene. SetupScene must still make the editor's
  // root, so that later calls find a node to work on, and must leave it without children.
  VhCSceneEditor::SetSceneSource([] { return static_cast<VhCScene3D*>(nullptr); });
  VhCSceneEditor::SetupScene();
  ASSERT_TRUE(State().editRoot.valid());
  EXPECT_EQ(State().editRoot->getNumChildren(), 0u) << "no scene, no children";
  VhCSceneEditor::UpdateSceneBounds();
  // With nothing to measure, the bounds fall back to a fixed box: 1000 units wide and deep,
  // centred on the origin in x and y, and rising from 0 to 1000 in z. The overview's scale is
  // derived from this box, so it must never collapse to zero size.
  EXPECT_EQ(State().sceneBounds, (VhTSceneBounds{-500, -500, 0, 500, 500, 1000}));
}

TEST_F(SceneEditorTest, TheEditorShowsTheScenesOwnNodes) {
  Open();
  ASSERT_TRUE(State().editRoot.valid());
  // The order of the children is part of what is checked: the scene's system group comes first,
  // the static bodies sit at index 3 and the movable ones at index 4. The pointers are compared,
  // so the editor shares the scene's own nodes and a change to a body shows in both without
  // copying.
  ASSERT_EQ(State().editRoot->getNumChildren(), 5u);
  EXPECT_EQ(State().editRoot->getChild(0), Scene().GetSystemGroup());
  EXPECT_EQ(State().editRoot->getChild(3), Statics().GetRenderNode());
  EXPECT_EQ(State().editRoot->getChild(4), Scene().GetMainMovableBodies()->GetRenderNode());
  // The overview root has five children as well, but its last slot holds the marker, where the
  // edit root has the movable bodies' node at index 4.
  ASSERT_EQ(State().overviewRoot->getNumChildren(), 5u);
  EXPECT_EQ(State().overviewRoot->getChild(4), State().marker.get());
  EXPECT_EQ(State().marker->getName(), "_overview_camera_");
  // Views without a display: made, not in the viewer.
  ASSERT_TRUE(State().editView.valid());
  ASSERT_TRUE(State().overviewView.valid());
  EXPECT_EQ(State().editView->getCamera()->getViewport()->width(), 400);
  EXPECT_EQ(State().overviewView->getCamera()->getViewport()->height(), 100);
  // The default edit camera stands at (0, -5, 1.5) and looks along +y.
  EXPECT_TRUE(Near(EditPosition(), {0, -5, 1.5}));
  // A camera looks along its own negative z axis, so turning (0, 0, -1) by the matrix's rotation
  // gives the viewing direction. This works because the edit camera matrix places the camera in
  // the scene; it is not the inverse, the view matrix. The tests below read the direction in the
  // same way.
  const osg::Vec3d look = VhCSceneEditor::GetEditCameraMatrix().getRotate() * osg::Vec3d(0, 0, -1);
  EXPECT_TRUE(Near(look, {0, 1, 0}));
}

TEST_F(SceneEditorTest, OverviewScaleAtZoomOneAndTwo) {
  Open();
  // Box 1000 x 1000, overview 200 x 100.
  State().sceneBounds = {-500, -500, 0, 500, 500, 1000};
  // At zoom 1 the 200 pixel wide overview shows x from -1000 to 1000, which is 10 units per pixel
  // and equals the pixel step. The units per pixel value is half the step, 5, and the marker's
  // scale is 125 times that, 625. Zoom 2 halves all of them, down to a left edge at -500.
  struct Case {
    float zoom, step, units, marker, left;
  } cases[] = {{1.0f, 10.0f, 5.0f, 625.0f, -1000.0f}, {2.0f, 5.0f, 2.5f, 312.5f, -500.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    ASSERT_TRUE(VhCSceneEditor::SetOverviewZoom(c.zoom));
    EXPECT_FLOAT_EQ(VhCSceneEditor::OverviewPixelStep(), c.step);
    EXPECT_FLOAT_EQ(VhCSceneEditor::OverviewUnitsPerPixel(), c.units);
    EXPECT_FLOAT_EQ(VhCSceneEditor::OverviewMarkerScale(), c.marker);
    double left, right, bottom, top, znear, zfar;
    ASSERT_TRUE(State().overviewView->getCamera()->getProjectionMatrixAsOrtho(left, right, bottom,
                                                                             top, znear, zfar));
    EXPECT_NEAR(left, c.left, 1e-3);
    // The overview is half as high as it is wide, so its top edge is half the left edge with the
    // sign turned: 500 at zoom 1 and 250 at zoom 2. The scale is therefore the same in both
    // directions.
    EXPECT_NEAR(top, -c.left / 2.0, 1e-3);
    // The marker keeps its size in pixels: its scale over the units per pixel.
    EXPECT_NEAR(State().marker->getMatrix().getScale().x() / c.units, 125.0, 1e-3);
  }
}

TEST_F(SceneEditorTest, BadZoomValuesAreRefusedAndTheZoomStays) {
  Open();
  // A valid zoom other than the default is set first, so that a refused value which reset the zoom
  // to 1 would be noticed. It is set through the static class and read through the COM object,
  // which works because both use the same editor state.
  ASSERT_TRUE(VhCSceneEditor::SetOverviewZoom(1.5f));
  auto editor = VHIVisualization_SceneEditorImpl::Create();
  // NaN needs its own case because every ordered comparison with it is false: a check that merely
  // refuses values of zero or less would let it through. Infinity passes such a check as well, and
  // either value would spoil the projection and the marker's scale.
  for (float zoom : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(zoom);
    EXPECT_EQ(editor->SetOverviewZoom(0, 0, zoom), E_INVALIDARG);
    float now = 0;
    EXPECT_EQ(editor->GetOverviewZoom(&now), S_OK);
    EXPECT_FLOAT_EQ(now, 1.5f);
  }
}

TEST_F(SceneEditorTest, WalkingStopsAtHalfAUnitPanningDoesNot) {
  Open();
  // Looking 45 degrees down from height 1.
  const osg::Matrixd start = osg::Matrixd::rotate(kHalfPi / 2, osg::X_AXIS) *
                             osg::Matrixd::translate(0, 0, 1);
  VhCSceneEditor::SetEditCameraMatrix(start);
  // The view points 45 degrees down, so 2.5 units along it are about 1.77 forward and 1.77 down.
  // From height 1 that would end near -0.77, and the height is held at 0.5 instead.
  VhCSceneEditor::Navigate(1, 0, 200);  // walk (k = 0.0125): 2.5 units along the view
  EXPECT_NEAR(EditPosition().z(), 0.5, 1e-9) << "clamped";
  // This tells a clamped height from a walk that is cut short. Stopping where the path meets
  // height 0.5 would leave y at 0.5 too; here the forward part of the step is kept and y goes on
  // to about 1.77.
  EXPECT_GT(EditPosition().y(), 0.5);
  VhCSceneEditor::SetEditCameraMatrix(start);
  // The constraint flag switches Navigate from walking to panning. It is the same flag that makes
  // the scale dragger uniform, so it has to be cleared again before the walk below.
  VhCSceneEditor::SetConstraintFlag(true);
  // The camera goes against a horizontal movement, 80 x 0.0125 = 1 towards negative x, and with a
  // vertical one, -200 x 0.0125 = -2.5, which takes the height from 1 to -1.5.
  VhCSceneEditor::Navigate(1, 80, -200);  // pan (k = 0.0125): down 2.5, sideways -1
  EXPECT_NEAR(EditPosition().z(), -1.5, 1e-6) << "panning is not clamped";
  EXPECT_NEAR(EditPosition().x(), -1.0, 1e-6);
  VhCSceneEditor::SetConstraintFlag(false);
  // A walk turns by dx x yaw factor about z.
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS));
  VhCSceneEditor::Navigate(1, 10, 0);  // 10 x 0.0025 rad
  const osg::Vec3d look = VhCSceneEditor::GetEditCameraMatrix().getRotate() * osg::Vec3d(0, 0, -1);
  // The angle is measured from +y and grows counter-clockwise, which is why x enters with its sign
  // turned. A positive dx therefore turns the view to the left.
  EXPECT_NEAR(std::atan2(-look.x(), look.y()), 0.025, 1e-9);
}

TEST_F(SceneEditorTest, SensitivityZeroFreezesTheCamera) {
  SensitivityHost host(0);
  // The host is installed before Open, and both factors are 0 as soon as Open returns. Locals are
  // destroyed in reverse order, so the scope ends before the host it refers to.
  scenorama::render::ScopedRenderHost scoped(host);
  Open();
  EXPECT_EQ(State().speedFactor, 0.0f);
  EXPECT_EQ(State().yawFactor, 0.0f);
  const osg::Matrixd before = VhCSceneEditor::GetEditCameraMatrix();
  VhCSceneEditor::Navigate(1, 50, -70);
  EXPECT_TRUE(NearMatrix(VhCSceneEditor::GetEditCameraMatrix(), before, 1e-12));
  // Walking and panning take different paths through Navigate, so the same movement is repeated
  // with the flag set. Both scale it by factors that are 0 here.
  VhCSceneEditor::SetConstraintFlag(true);
  VhCSceneEditor::Navigate(1, 50, -70);
  EXPECT_TRUE(NearMatrix(VhCSceneEditor::GetEditCameraMatrix(), before, 1e-12));
}

TEST_F(SceneEditorTest, MarkerAndCameraFollowEachOther) {
  Open();
  // A level camera turned by 0.6 about z, at (3, 4, 2).
  const osg::Matrixd camera = osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                              osg::Matrixd::rotate(0.6, osg::Z_AXIS) *
                              osg::Matrixd::translate(3, 4, 2);
  // The marker does not follow by itself after the camera matrix is set directly:
  // UpdateOverviewMarker carries the camera over to the marker, and UpdateEditCameraFromMarker is
  // the way back.
  VhCSceneEditor::SetEditCameraMatrix(camera);
  VhCSceneEditor::UpdateOverviewMarker();
  // The marker's +x is the viewing direction, its origin below the camera.
  const osg::Vec3d look = camera.getRotate() * osg::Vec3d(0, 0, -1);
  const osg::Vec3d marker_x = State().markerBase.getRotate() * osg::Vec3d(1, 0, 0);
  EXPECT_TRUE(Near(marker_x, look));
  // The marker lies flat on the ground, so it holds the camera's x, y and heading but not its
  // height.
  EXPECT_TRUE(Near(State().markerBase.getTrans(), {3, 4, 0}));
  // And back: the camera from the marker is the camera.
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                                      osg::Matrixd::translate(0, 0, 2));
  // The camera has just been moved to the origin with another heading, so a match can come only
  // from the marker. The height cannot, since the marker's origin has z 0; the interim camera was
  // put at height 2, the same as the original one.
  VhCSceneEditor::UpdateEditCameraFromMarker();
  EXPECT_TRUE(NearMatrix(VhCSceneEditor::GetEditCameraMatrix(), camera));
  // Moving the marker by pixels moves the camera by pixel steps (10 units per pixel).
  VhCSceneEditor::MoveOverviewCamera(-1, 2);
  // Starting at (3, 4), the horizontal movement of -1 pixel adds 10 to x, so x runs against the
  // movement, while 2 pixels vertically add 20 to y. The height stays at 2.
  EXPECT_TRUE(Near(EditPosition(), {3 + 10, 4 + 20, 2}));
}

TEST_F(SceneEditorTest, RotatingTheMarkerPutsItsHandleOnThePoint) {
  Open();
  VhCSceneEditor::UpdateOverviewMarker();
  // The three points lie at different distances from the marker's start, the last one almost on
  // it. The handle sits at a fixed 0.7 along the marker's x axis, so a turn about a fixed origin
  // at a constant scale could not reach them all.
  for (const auto& point : {osg::Vec2i(150, 20), osg::Vec2i(10, 90), osg::Vec2i(100, 50)}) {
    SCOPED_TRACE(point.x());
    VhCSceneEditor::RotateOverviewCamera(point.x(), point.y());
    osg::Camera* camera = State().overviewView->getCamera();
    const osg::Vec3d handle = osg::Vec3d(0.7, 0, 0) * State().marker->getMatrix();
    // OSG multiplies row vectors from the left, so the matrices apply in reading order: marker to
    // scene, scene to eye, eye to clip space, clip space to window pixels. The resulting y counts
    // from the bottom, and it is compared with the argument directly, so RotateOverviewCamera
    // expects y from the bottom too.
    const osg::Vec3d window = handle * camera->getViewMatrix() * camera->getProjectionMatrix() *
                              camera->getViewport()->computeWindowMatrix();
    EXPECT_NEAR(window.x(), point.x(), 1e-6);
    EXPECT_NEAR(window.y(), point.y(), 1e-6);
  }
}

TEST_F(SceneEditorTest, LookAtAnOverviewPointStandsAtHeightTwo) {
  Open();
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                                      osg::Matrixd::translate(7, 7, 40));
  // An empty id means that the window point is used. The old height of 40 is not kept: the camera
  // is put at height 2.
  VhCSceneEditor::LookAt("", 100, 50);  // the overview's centre: the box's centre
  EXPECT_TRUE(Near(EditPosition(), {0, 0, 2}));
  VhCSceneEditor::LookAt("", 200, 100);  // bottom-right corner (y from the top)
  // At 10 units per pixel the corner is 100 pixels right of the centre and 50 below it, hence
  // (1000, -500). Unlike RotateOverviewCamera, LookAt counts y from the top.
  EXPECT_TRUE(Near(EditPosition(), {1000, -500, 2}));
  // A given id takes precedence over the point. Had the lookup fallen back to the point (0, 0),
  // the camera would have jumped to the top-left corner, (-1000, 500).
  VhCSceneEditor::LookAt("nobody", 0, 0);
  EXPECT_TRUE(Near(EditPosition(), {1000, -500, 2})) << "an unknown id changes nothing";
}

TEST_F(SceneEditorTest, CreateViewsAgainOnTheSameWindowsKeepsTheViews) {
  Open();
  osgViewer::View* edit = State().editView.get();
  osgViewer::View* overview = State().overviewView.get();
  // CreateViews can be called repeatedly. Each view is tied to its window handle and is kept while
  // the handle stays the same, so the camera and the view's state are not lost. The two views are
  // decided separately, as the call with one new window shows.
  VhCSceneEditor::CreateViews(edit_.GetHandle(), overview_.GetHandle());
  EXPECT_EQ(State().editView.get(), edit);
  EXPECT_EQ(State().overviewView.get(), overview);
  kt::ui::Window other;
  ASSERT_TRUE(other.Create("Other", "", 0, kt::ui::Rect::FromSize(0, 0, 50, 50), 0));
  VhCSceneEditor::CreateViews(other.GetHandle(), overview_.GetHandle());
  EXPECT_NE(State().editView.get(), edit) << "another window, another view";
  EXPECT_EQ(State().overviewView.get(), overview);
  // The edit view now draws on the window made here, so the editor lets go of its views before
  // that window is destroyed.
  VhCSceneEditor::Shutdown();
  other.DestroyWindow();
}

TEST_F(SceneEditorTest, ResizeAdaptsProjectionAndViewport) {
  Open();
  VhCSceneEditor::ResizeView(1, 300, 600);
  double fovy, aspect, znear, zfar;
  ASSERT_TRUE(State().editView->getCamera()->getProjectionMatrixAsPerspective(fovy, aspect, znear,
                                                                             zfar));
  EXPECT_NEAR(aspect, 0.5, 1e-9);
  // The vertical angle follows the aspect: 300 / 600 gives 0.5, and 0.5 x 2 x 40 gives 40 degrees.
  EXPECT_NEAR(fovy, 40.0, 1e-6);  // aspect x 2 x 40
  EXPECT_NEAR(znear, 0.015, 1e-9);
  EXPECT_EQ(State().editView->getCamera()->getViewport()->height(), 600);
  // A window can report a size of 0, for instance while it is minimised, and an aspect made from
  // it would be 0 or a division by zero. One zero is enough to drop the whole call: the second one
  // carries a valid width of 500, yet the overview stays 200 wide.
  VhCSceneEditor::ResizeView(1, 0, 600);
  VhCSceneEditor::ResizeView(2, 500, 0);
  EXPECT_EQ(State().editView->getCamera()->getViewport()->width(), 300) << "0 changes nothing";
  EXPECT_EQ(State().overviewView->getCamera()->getViewport()->width(), 200);
}

// ---- Selection and draggers -----------------------------------------------------------------

TEST_F(SceneEditorTest, ToggleTwiceDeselectsAndZeroExtentsStayFinite) {
  Open();
  auto* a = NewStatic("A", osg::Matrixd::translate(1, 2, 3));
  VhCSceneEditor::ToggleSelection(a->GetId());
  ASSERT_EQ(State().selection.count(a->GetId()), 1u);
  // The reference points into the selection's map and is valid only until the second toggle erases
  // the entry, so it must not be used after that.
  const VhTSelectionEntry& entry = State().selection.at(a->GetId());
  EXPECT_TRUE(entry.transform->containsNode(entry.outline.get()));
  // The box stores its minimum at indices 0 to 2 and its maximum from index 3, so this difference
  // is the extent in x: 1 for the test's cube.
  EXPECT_FLOAT_EQ(entry.box[3] - entry.box[0], 1.0f);
  VhCSceneEditor::ToggleSelection(a->GetId());
  EXPECT_TRUE(State().selection.empty());
  EXPECT_EQ(NodeOf(a)->getNumChildren(), 1u) << "the outline went";
  VhCSceneEditor::ToggleSelection("nobody");
  EXPECT_TRUE(State().selection.empty());

  // A body without any extent: the overview zooms to a finite value.
  auto* flat = new VhC3DMovableBody(Document(), Scene().GetMainMovableBodies(), "Flat", "",
                                    osg::Matrixd::identity(), 1,
                                    MakeBox(0.0f, osg::Vec4f(1, 1, 1, 1)).get(), "");
  VhCSceneEditor::ToggleSelection(flat->GetId());
  ASSERT_EQ(State().selection.size(), 1u);
  // The zoom is fitted to the size of the selection, which is 0 here. A plain division by it would
  // give infinity, which SetOverviewZoom refuses, so the fit has to guard against an empty extent.
  VhCSceneEditor::ZoomOverviewToSelection();
  EXPECT_TRUE(std::isfinite(State().overviewZoom));
  EXPECT_GT(State().overviewZoom, 0.0f);
  VhCSceneEditor::ClearSelection();
  EXPECT_TRUE(State().selection.empty());
}

TEST_F(SceneEditorTest, ModelServiceFlagZeroSelectsNothing) {
  Open();
  auto* a = NewStatic("A", osg::Matrixd::identity());
  // With the flag at 0 the model service takes no selection, and the editor must not keep one of
  // its own, or the two would disagree. The refused toggle leaves no trace: once the flag is 1,
  // the same call selects the body instead of deselecting it.
  kt::host::SetModelSelectionFlag(0);
  VhCSceneEditor::ToggleSelection(a->GetId());
  EXPECT_TRUE(State().selection.empty());
  kt::host::SetModelSelectionFlag(1);
  VhCSceneEditor::ToggleSelection(a->GetId());
  EXPECT_EQ(State().selection.size(), 1u);
}

TEST_F(SceneEditorTest, DragModesPutOneDraggerOnEverySelectedNode) {
  Open();
  auto* a = NewStatic("A", osg::Matrixd::identity());
  auto* b = NewMovable("B", osg::Matrixd::translate(5, 0, 0));
  // The mode may be chosen before anything is selected. It is remembered, and the first
  // ToggleSelection then creates the dragger, which is why no further SetDragMode call is needed
  // before the next check.
  VhCSceneEditor::SetDragMode(1);
  EXPECT_FALSE(State().dragger.valid()) << "no selection, no dragger";
  VhCSceneEditor::ToggleSelection(a->GetId());
  VhCSceneEditor::ToggleSelection(b->GetId());
  ASSERT_TRUE(State().dragger.valid());
  EXPECT_NE(dynamic_cast<VhCOsgTranslateDragger*>(State().dragger.get()), nullptr);
  // While dragging, a selected node has exactly two children: the drag transform, which takes over
  // what the node held before, and the dragger. The same dragger object hangs under both nodes,
  // since an OSG node may have several parents, so handling it affects the whole selection.
  for (VhC3DBody* body : {static_cast<VhC3DBody*>(a), static_cast<VhC3DBody*>(b)}) {
    osg::MatrixTransform* node = NodeOf(body);
    ASSERT_EQ(node->getNumChildren(), 2u) << body->GetName();
    EXPECT_EQ(node->getChild(0)->getName(), "_drag_transform_");
    EXPECT_EQ(node->getChild(1), State().dragger.get());
    EXPECT_EQ(State().dragger->getName(), "_active_dragger_");
  }
  // Changing the mode swaps the dragger for one of another type but keeps the drag transforms. A
  // second layer of transforms would show up as a wrong child count or leave the model nested one
  // level deeper each time.
  VhCSceneEditor::SetDragMode(2);
  EXPECT_NE(dynamic_cast<VhCOsgRotateDragger*>(State().dragger.get()), nullptr);
  EXPECT_EQ(NodeOf(a)->getNumChildren(), 2u) << "the drag transform is reused";
  VhCSceneEditor::SetDragMode(0);
  EXPECT_FALSE(State().dragger.valid());
  EXPECT_EQ(State().dragMode, 0);
  // Leaving the drag mode takes the drag transform and the dragger out and hangs the original
  // children back under the node. The body is still selected, so its outline is one of the two.
  EXPECT_EQ(NodeOf(a)->getNumChildren(), 2u) << "model and outline back";
  EXPECT_TRUE(NodeOf(a)->containsNode(State().selection.at(a->GetId()).outline.get()));
}

TEST_F(SceneEditorTest, ConstraintFlagBeforeAndDuringScaling) {
  Open();
  auto* a = NewStatic("A", osg::Matrixd::identity());
  VhCSceneEditor::ToggleSelection(a->GetId());
  // The flag is set before the dragger exists, so a new scale dragger has to take its initial
  // state from it, while a later change has to reach the dragger already in use.
  VhCSceneEditor::SetConstraintFlag(true);
  VhCSceneEditor::SetDragMode(3);
  auto* scale = dynamic_cast<VhCOsgScaleDragger*>(State().dragger.get());
  ASSERT_NE(scale, nullptr);
  EXPECT_TRUE(scale->IsUniformScaling());
  VhCSceneEditor::SetConstraintFlag(false);
  EXPECT_FALSE(scale->IsUniformScaling()) << "switched at once";
  auto editor = VHIVisualization_SceneEditorImpl::Create();
  // Pan mode and uniform scaling are one flag behind different members. Enabling panning therefore
  // makes the active scale dragger uniform, and disabling uniform scaling ends panning as well.
  EXPECT_EQ(editor->EnablePanMode(), S_OK);
  EXPECT_TRUE(scale->IsUniformScaling());
  EXPECT_TRUE(State().constraintFlag);
  EXPECT_EQ(editor->DisableUniformScaling(), S_OK);
  EXPECT_FALSE(State().constraintFlag);
}

TEST_F(SceneEditorTest, AStaticMoveIsWrittenInSceneAxes) {
  Open();
  auto* a = NewStatic("A", osg::Matrixd::translate(4, 5, 6));
  VhCSceneEditor::ToggleSelection(a->GetId());
  VhCSceneEditor::SetDragMode(1);
  osg::MatrixTransform* node = NodeOf(a);
  auto* drag = dynamic_cast<osg::MatrixTransform*>(node->getChild(0));
  ASSERT_NE(drag, nullptr);
  // Setting the drag transform directly stands in for a movement of the dragger. Releasing the
  // mouse button is the step that writes the placement back, so no mouse movement is needed.
  drag->setMatrix(osg::Matrixd::translate(1, 2, 3));
  VhCSceneEditor::MouseButton(1, false, 10, 10);
  // A static body's node is in the model's axes, where y points up, while its attributes use the
  // scene's, where z does: scene (x, y, z) is model (x, -z, y). The node goes from (4, 5, 6) to
  // (5, 7, 9), which is stored as (5, -9, 7).
  EXPECT_EQ(Floats(a, "position"), (std::vector<float>{5, -9, 7}));  // (x+1, -(z+3), y+2)
  EXPECT_TRUE(NearMatrix(node->getMatrix(), osg::Matrixd::translate(5, 7, 9)));
  // The release folds the drag into the node's own matrix and resets the drag transform. Without
  // the reset the movement would be drawn twice and added again at the next release.
  EXPECT_TRUE(NearMatrix(drag->getMatrix(), osg::Matrixd::identity()));
  EXPECT_EQ(Floats(a, "scale"), (std::vector<float>{1, 1, 1}));
  // The body's own values rebuild the same placement (no jump at the next edit).
  a->SetCenterTranslationX(0.0f);
  EXPECT_TRUE(NearMatrix(node->getMatrix(), osg::Matrixd::translate(5, 7, 9)));
  // A turn about the model's y axis is the scene's z: stored as the rotation's third value.
  VhCSceneEditor::ClearSelection();
  VhCSceneEditor::ToggleSelection(a->GetId());
  VhCSceneEditor::SetDragMode(2);
  // Clearing the selection removed the former drag transform, so the pointer has to be fetched
  // again from the node before it is used.
  drag = dynamic_cast<osg::MatrixTransform*>(node->getChild(0));
  drag->setMatrix(osg::Matrixd::rotate(osg::DegreesToRadians(30.0), osg::Y_AXIS));
  VhCSceneEditor::MouseButton(1, false, 10, 10);
  const auto rotation = Floats(a, "rotation");
  EXPECT_NEAR(rotation[0], 0, 1e-4);
  EXPECT_NEAR(rotation[1], 0, 1e-4);
  EXPECT_NEAR(rotation[2], 30, 1e-4);
  // A compound turn: the values rebuild exactly what was dragged.
  VhCSceneEditor::ClearSelection();
  VhCSceneEditor::ToggleSelection(a->GetId());
  VhCSceneEditor::SetDragMode(2);
  drag = dynamic_cast<osg::MatrixTransform*>(node->getChild(0));
  // With turns about two axes the order of the angles matters, which a single turn cannot show.
  // The stored angles need not be 0.4 and 0.7; what counts is that they rebuild the same matrix.
  drag->setMatrix(osg::Matrixd::rotate(0.4, osg::X_AXIS) * osg::Matrixd::rotate(0.7, osg::Z_AXIS));
  VhCSceneEditor::MouseButton(1, false, 10, 10);
  const osg::Matrixd dragged = node->getMatrix();
  a->SetCenterTranslationX(0.0f);
  EXPECT_TRUE(NearMatrix(node->getMatrix(), dragged)) << "no jump after a turn";
  // Writing the placement back must leave the model's selection as it was, with this body alone in
  // it.
  EXPECT_EQ(Selection(Model()), (std::vector<std::string>{a->GetId()}));
}

TEST_F(SceneEditorTest, AMovableMoveWritesItsMatrix) {
  Open();
  auto* b = NewMovable("B", osg::Matrixd::translate(1, 0, 0));
  VhCSceneEditor::ToggleSelection(b->GetId());
  VhCSceneEditor::SetDragMode(1);
  auto* drag = dynamic_cast<osg::MatrixTransform*>(NodeOf(b)->getChild(0));
  drag->setMatrix(osg::Matrixd::translate(0, 2, 0));
  VhCSceneEditor::MouseButton(1, false, 0, 0);
  // A movable body stores its whole matrix as 16 values, row by row, and in the node's own axes.
  // Unlike a static body's position, nothing is swapped: 1 from the start and 2 from the drag end
  // up at indices 12 and 13.
  const auto m = Floats(b, "last_transform_matrix");
  ASSERT_EQ(m.size(), 16u);
  EXPECT_EQ(m[12], 1.0f);  // row 3: the translation
  EXPECT_EQ(m[13], 2.0f);
  EXPECT_TRUE(NearMatrix(NodeOf(b)->getMatrix(), osg::Matrixd::translate(1, 2, 0)));
}

TEST_F(SceneEditorTest, DeselectingMidDragRestoresTheNode) {
  Open();
  auto* a = NewStatic("A", osg::Matrixd::identity());
  auto* b = NewStatic("B", osg::Matrixd::translate(3, 0, 0));
  // The model's node is remembered before anything is selected. Deselecting must bring back this
  // very node as the only child, not a copy or a wrapper around it.
  osg::Node* model_a = NodeOf(a)->getChild(0);
  VhCSceneEditor::ToggleSelection(a->GetId());
  VhCSceneEditor::ToggleSelection(b->GetId());
  VhCSceneEditor::SetDragMode(1);
  // Deselecting one of two bodies during a drag undoes the changes to its own node alone. The
  // dragger is shared, so it has to stay for the other body and goes only with the last entry.
  VhCSceneEditor::ToggleSelection(a->GetId());
  ASSERT_EQ(NodeOf(a)->getNumChildren(), 1u);
  EXPECT_EQ(NodeOf(a)->getChild(0), model_a) << "no drag transform, dragger or outline";
  ASSERT_TRUE(State().dragger.valid()) << "B still has one";
  EXPECT_EQ(NodeOf(b)->getChild(1), State().dragger.get());
  VhCSceneEditor::ToggleSelection(b->GetId());
  EXPECT_FALSE(State().dragger.valid()) << "an empty selection drops the dragger";
  EXPECT_EQ(NodeOf(b)->getNumChildren(), 1u);
}

TEST_F(SceneEditorTest, ABodyDeletedElsewhereLeavesNoDanglingEntry) {
  Open();
  auto* a = NewStatic("A", osg::Matrixd::identity());
  auto* b = NewMovable("B", osg::Matrixd::identity());
  // The ids are copied because both bodies are deleted below, after which neither pointer may be
  // used.
  const std::string id_a = a->GetId();
  const std::string id_b = b->GetId();
  VhCSceneEditor::ToggleSelection(id_a);
  VhCSceneEditor::ToggleSelection(id_b);
  VhCSceneEditor::SetDragMode(1);
  // The bodies are deleted through their containers, not through the editor, while they are
  // selected and carry a dragger. The entries must not be followed to the bodies afterwards: the
  // release would write a placement and the clearing would restore child nodes.
  Statics().DeleteBodyById(id_a);
  Scene().GetMainMovableBodies()->DeleteBodyById(id_b);
  // Neither clearing nor writing back nor shutting down touches the deleted bodies.
  VhCSceneEditor::MouseButton(1, false, 0, 0);
  VhCSceneEditor::ClearSelection();
  EXPECT_TRUE(State().selection.empty());
  EXPECT_FALSE(State().dragger.valid());
  VhCSceneEditor::Shutdown();
}

TEST_F(SceneEditorTest, ReleasingAnObjectDropsItsEntryAndTheDragger) {
  Open();
  auto* a = NewStatic("A", osg::Matrixd::identity());
  VhCSceneEditor::ToggleSelection(a->GetId());
  VhCSceneEditor::SetDragMode(1);
  // ReleaseObject makes the editor let go of a body that still exists. It ends the drag and the
  // selection and puts the node back as it was, so the body's node can still be read afterwards.
  VhCSceneEditor::ReleaseObject(a);
  EXPECT_TRUE(State().selection.empty());
  EXPECT_FALSE(State().dragger.valid());
  EXPECT_EQ(NodeOf(a)->getNumChildren(), 1u);
}

TEST_F(SceneEditorTest, AGroupedMovableIsDraggedAsOneAndItsPartsRelativeToIt) {
  WriteFile("part.wrl", CubeModel(""));
  const std::string path = WriteFile(
      "rig.wrl", "#VRML V2.0 utf8\nWorldInfo {\n  info [\n" + Attribute("is_grouped", "int", "1") +
                     Attribute("child_count", "int", "1") +
                     Attribute("child_ids", "stringList", "arm") +
                     Attribute("arm_name", "string", "Arm") +
                     "  ]\n}\nDEF rig Group {\n  children [\n"
                     "    DEF arm Inline { url \"part.wrl\" }\n  ]\n}\n");
  Open();
  const osg::Matrixd insert = osg::Matrixd::translate(10, 0, 0);
  // The body is built directly instead of through InsertObject, which does not keep a grouped
  // movable body.
  auto* rig = new VhC3DMovableBody(Document(), Scene().GetMainMovableBodies(), "Rig", path, insert,
                                   1, nullptr, "");
  ASSERT_TRUE(rig->IsGrouped());
  ASSERT_EQ(rig->GetParts().size(), 1u);
  VhC3DMovableBody* arm = rig->GetParts().front();
  rig->SetMatrix(insert);
  // The world matrix is taken before the selection, as the reference for the part's new place.
  const osg::Matrixd arm_world = WorldMatrix(arm->GetRenderNode());

  // The part alone: its matrix relative to the group's insert matrix, the attribute unreduced.
  VhCSceneEditor::ToggleSelection(arm->GetId());
  VhCSceneEditor::SetDragMode(1);
  auto* drag = dynamic_cast<osg::MatrixTransform*>(NodeOf(arm)->getChild(0));
  ASSERT_NE(drag, nullptr);
  drag->setMatrix(osg::Matrixd::translate(0, 2, 0));
  VhCSceneEditor::MouseButton(1, false, 0, 0);
  const osg::Matrixd M = NodeOf(arm)->getMatrix();
  EXPECT_TRUE(Near(M.getTrans(), arm_world.getTrans() + osg::Vec3d(0, 2, 0)));
  // Two forms of the same placement are kept. The part's local matrix has the group's insert
  // matrix taken out, so its x is 10 less than that of M, while the stored attribute holds M
  // itself. Mixing them up would apply the group's shift twice or not at all.
  EXPECT_TRUE(NearMatrix(arm->GetPartLocalMatrix(), M * osg::Matrixd::inverse(insert)));
  const auto stored = Floats(arm, "last_transform_matrix");
  ASSERT_EQ(stored.size(), 16u);
  EXPECT_FLOAT_EQ(stored[12], static_cast<float>(M(3, 0)));
  EXPECT_FLOAT_EQ(stored[13], static_cast<float>(M(3, 1)));
  VhCSceneEditor::SetDragMode(0);
  VhCSceneEditor::ClearSelection();

  // The group: dragged as one; the release stores its insert matrix.
  const osg::Vec3d before = WorldMatrix(arm->GetRenderNode()).getTrans();
  // Selecting the group moves the insert matrix onto the group's node, so that one drag transform
  // can carry the parts. The parts' own matrices have to give it up at the same moment, or they
  // would jump by 10 in x; the next two checks cover both sides.
  VhCSceneEditor::ToggleSelection(rig->GetId());
  EXPECT_TRUE(NearMatrix(NodeOf(rig)->getMatrix(), insert));
  EXPECT_TRUE(Near(WorldMatrix(arm->GetRenderNode()).getTrans(), before)) << "nothing moved yet";
  VhCSceneEditor::SetDragMode(1);
  drag = dynamic_cast<osg::MatrixTransform*>(NodeOf(rig)->getChild(0));
  drag->setMatrix(osg::Matrixd::translate(0, 0, 3));
  VhCSceneEditor::MouseButton(1, false, 0, 0);
  EXPECT_TRUE(Near(rig->GetInsertTransformMatrix().getTrans(), {10, 0, 3}));
  // Index 14 is the z translation in the fourth row of the matrix, here the 3 that was dragged.
  EXPECT_EQ(Floats(rig, "insert_transform_matrix")[14], 3.0f);
  VhCSceneEditor::SetDragMode(0);
  VhCSceneEditor::ClearSelection();
  // Cleared: the group's node is identity again and the part carries the whole placement.
  EXPECT_TRUE(NearMatrix(NodeOf(rig)->getMatrix(), osg::Matrixd::identity()));
  // Clearing the selection hands the placement back to the part. The world position keeps the
  // dragged 3 units, and the part's attribute has to follow its node's new matrix, or the saved
  // file would hold the old place.
  EXPECT_TRUE(Near(WorldMatrix(arm->GetRenderNode()).getTrans(), before + osg::Vec3d(0, 0, 3)));
  const auto last = Floats(arm, "last_transform_matrix");
  EXPECT_FLOAT_EQ(last[14], static_cast<float>(NodeOf(arm)->getMatrix()(3, 2)));
}

// ---- Picking and insertion ------------------------------------------------------------------

TEST_F(SceneEditorTest, PickingAnswersBodiesGroupsAndHandles) {
  Open();
  // The edit camera at (0, -5, 0.5) looks along +y at a cube on the origin.
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                                      osg::Matrixd::translate(0, -5, 0.5));
  // Model (0, 0.5, 0) is scene (0, 0, 0.5), which puts the cube straight in front of the camera.
  // The pixel (200, 150) is the middle of the edit view.
  auto* cube = NewStatic("Cube", osg::Matrixd::translate(0, 0.5, 0));  // model frame: y up
  std::string id;
  EXPECT_EQ(VhCSceneEditor::PickObject(1, 200, 150, id), VhEEditorHit_StaticBody);
  EXPECT_EQ(id, cube->GetId());
  // A miss also empties the id, so a caller that reuses the string does not act on the object
  // found before.
  EXPECT_EQ(VhCSceneEditor::PickObject(1, 5, 5, id), VhEEditorHit_None);
  EXPECT_EQ(id, "");
  // Not selectable: the pick passes through.
  scenorama::access::SetAttributeValue(cube->GetModelObject().Get(), "selectable",
                                       kt::com::Variant::Int(0));
  EXPECT_EQ(VhCSceneEditor::PickObject(1, 200, 150, id), VhEEditorHit_None);
  scenorama::access::SetAttributeValue(cube->GetModelObject().Get(), "selectable",
                                       kt::com::Variant::Int(1));
  // The dragger comes first.
  VhCSceneEditor::ToggleSelection(cube->GetId());
  VhCSceneEditor::SetDragMode(3);
  // The cube lies under the same pixel, yet the dragger wins. Otherwise a handle could not be
  // grabbed wherever it overlaps the body it belongs to.
  EXPECT_EQ(VhCSceneEditor::PickObject(1, 200, 150, id), VhEEditorHit_Dragger);
  VhCSceneEditor::SetDragMode(0);
  VhCSceneEditor::ClearSelection();
  // The overview's marker handles.
  VhCSceneEditor::UpdateOverviewMarker();
  osg::Camera* camera = State().overviewView->getCamera();
  const osg::Matrixd to_window = camera->getViewMatrix() * camera->getProjectionMatrix() *
                                 camera->getViewport()->computeWindowMatrix();
  // The two handles are told apart by their place on the marker's x axis: 0.7 from the origin
  // turns the marker and 0.1, near its middle, moves it.
  const osg::Vec3d rotate = osg::Vec3d(0.7, 0, 0) * State().marker->getMatrix() * to_window;
  const osg::Vec3d move = osg::Vec3d(0.1, 0, 0) * State().marker->getMatrix() * to_window;
  // The window matrix gives y from the bottom while PickObject takes it from the top, so y is
  // subtracted from the overview's height of 100.
  EXPECT_EQ(VhCSceneEditor::PickObject(2, static_cast<int>(rotate.x()),
                                       100 - static_cast<int>(rotate.y()), id),
            VhEEditorHit_OverviewRotate);
  EXPECT_EQ(VhCSceneEditor::PickObject(2, static_cast<int>(move.x()),
                                       100 - static_cast<int>(move.y()), id),
            VhEEditorHit_OverviewMove);
}

TEST_F(SceneEditorTest, APartOfAGroupedStaticBodyPicksItsGroup) {
  WriteFile("part.wrl", CubeModel(""));
  std::string block = Attribute("is_grouped", "int", "1") + Attribute("child_count", "int", "1") +
                      Attribute("child_ids", "stringList", "left") +
                      Attribute("left_name", "", "left part") +
                      Attribute("left_position", "floatTupel3", "0 0 0") +
                      Attribute("left_rotation", "floatTupel3", "0 0 0") +
                      Attribute("left_scale", "floatTupel3", "1 1 1") +
                      Attribute("left_scale_orient", "floatTupel3", "0 0 0");
  const std::string path = WriteFile(
      "group.wrl", "#VRML V2.0 utf8\nWorldInfo {\n  info [\n" + block +
                       "  ]\n}\nDEF crossing Group {\n  children [\n"
                       "    DEF left Inline { url \"part.wrl\" }\n  ]\n}\n");
  Open();
  auto* group = new VhC3DStaticBody(Document(), &Statics(), "Crossing", path,
                                    osg::Matrixd::identity(), 1, std::string());
  // This makes sure that the file's block was read as a group with one part; without it the pick
  // below could succeed on a plain body and prove nothing.
  ASSERT_EQ(group->GetChildCount(), 1);
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                                      osg::Matrixd::translate(0, -5, 0));
  std::string id;
  EXPECT_EQ(VhCSceneEditor::PickObject(1, 200, 150, id), VhEEditorHit_StaticBody);
  // The ray meets the part's geometry, but the answer is the group's id, since the group is the
  // body that can be selected and moved as a whole.
  EXPECT_EQ(id, group->GetId());
}

TEST_F(SceneEditorTest, InsertPointsOfTheEditViewAndTheOverview) {
  Open();
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                                      osg::Matrixd::rotate(kHalfPi, osg::Z_AXIS) *
                                      osg::Matrixd::translate(2, 3, 1.5));
  // Empty space: 10 units ahead on the ground (the camera looks along -x).
  EXPECT_TRUE(Near(VhCSceneEditor::ComputeInsertPoint(200, 150, State().editView.get()),
                   {-8, 3, 0}));
  // A cube in the way: its surface. Not selectable: the ray goes on; nothing behind: the origin.
  auto* cube = NewStatic("Cube", osg::Matrixd::translate(-3, 1.5, -3));  // scene (-3, 3, 1.5)
  // The cube is one unit wide and centred at x = -3. Seen from x = 2, its near face is at -2.5,
  // and the point keeps the height of the hit instead of dropping to the ground.
  const osg::Vec3d hit = VhCSceneEditor::ComputeInsertPoint(200, 150, State().editView.get());
  EXPECT_TRUE(Near(hit, {-2.5, 3, 1.5})) << hit.x() << " " << hit.y() << " " << hit.z();
  scenorama::access::SetAttributeValue(cube->GetModelObject().Get(), "selectable",
                                       kt::com::Variant::Int(0));
  // Hitting nothing at all and hitting only bodies that cannot be selected are different cases:
  // the first gives the point 10 units ahead, (-8, 3, 0), the second the origin.
  EXPECT_TRUE(Near(VhCSceneEditor::ComputeInsertPoint(200, 150, State().editView.get()),
                   {0, 0, 0}));
  // The overview: the window point on the ground.
  EXPECT_TRUE(Near(VhCSceneEditor::ComputeInsertPoint(150, 75, State().overviewView.get()),
                   {500, 250, 0}));
}

// One row of the insertion test: the name gives the model file and the trace text, the attributes
// go into the model's info block, and the kind is passed to InsertObject.
struct InsertCase {
  const char* name;
  std::string attributes;
  // 0 asks for a static body and 1 for a movable one. With 50 the model decides through its
  // create_as attribute, and a missing or unreadable value gives a static body. A value such as 7
  // creates nothing.
  std::int32_t kind;
  int expected;  // 0 static, 1 movable, -1 nothing
};

TEST_F(SceneEditorTest, InsertionKindsAndTheExperimentsFileList) {
  Open();
  const std::string create_as = "create_as";
  const InsertCase cases[] = {
      {"Static", Attribute("name", "string", "Crate"), 0, 0},
      {"Movable", Attribute("name", "string", "Cart"), 1, 1},
      {"AsMovable", Attribute("name", "string", "Car") + Attribute(create_as, "int", "1"), 50, 1},
      {"AsStatic", Attribute("name", "string", "Hut") + Attribute(create_as, "int", "0"), 50, 0},
      {"Missing", Attribute("name", "string", "Shed"), 50, 0},
      {"Unreadable", Attribute("name", "string", "Barn") + Attribute(create_as, "string", "yes"),
       50, 0},
      {"UnknownKind", Attribute("name", "string", "Odd"), 7, -1},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorded paths are cleared for each case, so the comparison below also catches a file
    // that is recorded twice.
    recorded_.clear();
    const std::string path = WriteFile(std::string(c.name) + ".wrl", CubeModel(c.attributes));
    // The stale value shows that InsertObject sets the id even when it creates nothing.
    std::string id = "stale";
    VhCSceneEditor::InsertObject(path, 200, 150, 1, c.kind, id);
    if (c.expected < 0) {
      EXPECT_EQ(id, "");
      EXPECT_TRUE(recorded_.empty()) << "no body, no file";
      continue;
    }
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(recorded_, (std::vector<std::string>{path}));
    VhCKinetraAbstractNavigatorObject* object = VhCSceneEditor::FindObject(id);
    if (c.expected == 0) {
      EXPECT_NE(dynamic_cast<VhC3DStaticBody*>(object), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<VhC3DMovableBody*>(object), nullptr);
    }
    EXPECT_EQ(Selection(Model()), (std::vector<std::string>{id}));
    // The model lands 10 units ahead of the default camera, upright.
    auto* body = dynamic_cast<VhC3DBody*>(object);
    const osg::Matrixd world = WorldMatrix(body->GetRenderNode());
    // The default camera stands at y = -5 and looks along +y, so 10 units ahead on the ground is
    // (0, 5, 0).
    EXPECT_TRUE(Near(world.getTrans(), {0, 5, 0})) << world.getTrans().x() << " "
                                                   << world.getTrans().y() << " "
                                                   << world.getTrans().z();
    // Subtracting the origin's image from that of (0, 1, 0) leaves the direction of the model's y
    // axis without the translation. Static and movable bodies must both pass, although they store
    // their placement differently.
    EXPECT_TRUE(Near(osg::Vec3d(0, 1, 0) * world - world.getTrans(), {0, 0, 1}))
        << "the model's y axis is the scene's z";
    // The body is removed so that the next case starts with an empty scene and its ray cannot meet
    // this one.
    VhCSceneEditor::RemoveObject(id);
    EXPECT_EQ(VhCSceneEditor::FindObject(id), nullptr);
  }
}

TEST_F(SceneEditorTest, BadModelsCreateNothing) {
  Open();
  // This model has a block but no name in it, the next one has no block at all, and the third
  // cannot be parsed. Together with a path that does not exist they cover both ways to fail.
  const std::string no_name = WriteFile("noname.wrl", CubeModel(Attribute("create_as", "int", "1")));
  const std::string no_block = WriteFile("noblock.wrl", CubeModel(""));
  const std::string broken = WriteFile("broken.wrl", "#VRML V2.0 utf8\nShape { geometry [[[ }\n");
  auto editor = VHIVisualization_SceneEditorImpl::Create();
  for (const std::string& path : {no_name, no_block, broken, TempPath("missing.wrl")}) {
    SCOPED_TRACE(path);
    const auto statics = Statics().GetChildCount();
    const auto movables = Scene().GetMainMovableBodies()->GetChildCount();
    BSTR id = "stale";
    const HRESULT hr = editor->InsertObject(path, 10, 10, 1, 50, &id);
    EXPECT_EQ(id, "");
    EXPECT_EQ(Statics().GetChildCount(), statics);
    EXPECT_EQ(Scene().GetMainMovableBodies()->GetChildCount(), movables);
    // Callers cannot rely on the result alone. A missing name comes back as a failure with error
    // information, but a file that does not load returns S_OK, and then the empty id is the only
    // sign that nothing was inserted.
    if (path == no_name || path == no_block) {
      EXPECT_TRUE(FAILED(hr)) << "the host's error ends the member";
      kt::com::ComPtr<IErrorInfo> info;
      EXPECT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    } else {
      EXPECT_EQ(hr, S_OK) << "a model that does not load creates nothing quietly";
    }
  }
  EXPECT_TRUE(recorded_.empty());
}

TEST_F(SceneEditorTest, AGroupedMovableIsNotKeptNorRecorded) {
  WriteFile("part.wrl", CubeModel(""));
  const std::string path = WriteFile(
      "grouped.wrl", "#VRML V2.0 utf8\nWorldInfo {\n  info [\n" +
                         Attribute("name", "string", "Rig") + Attribute("is_grouped", "int", "1") +
                         Attribute("child_count", "int", "1") +
                         Attribute("child_ids", "stringList", "arm") +
                         Attribute("arm_name", "string", "Arm") +
                         "  ]\n}\nDEF rig Group {\n  children [\n"
                         "    DEF arm Inline { url \"part.wrl\" }\n  ]\n}\n");
  Open();
  std::string id = "stale";
  VhCSceneEditor::InsertObject(path, 200, 150, 1, 1, id);
  EXPECT_EQ(id, "");
  // The id alone would not show a body left behind, so the container is counted too: the body must
  // be gone from it, not merely unreported.
  EXPECT_EQ(Scene().GetMainMovableBodies()->GetChildCount(), 0);
  EXPECT_TRUE(recorded_.empty()) << "a body that does not remain is not recorded";
}

TEST_F(SceneEditorTest, AnInsertedStaticBodyKeepsItsPlaceThroughSaveReloadAndEdit) {
  Open();
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                                      osg::Matrixd::rotate(0.3, osg::Z_AXIS) *
                                      osg::Matrixd::translate(4, -2, 1.5));
  const std::string path =
      WriteFile("crate.wrl", CubeModel(Attribute("name", "string", "Crate")));
  std::string id;
  // The point is off the middle of the view and the camera is turned, so the placement has uneven
  // numbers in it and a swapped axis or a lost sign would show after reloading.
  VhCSceneEditor::InsertObject(path, 120, 100, 1, 0, id);
  ASSERT_FALSE(id.empty());
  // A second body, removed again: it stays gone.
  std::string removed;
  VhCSceneEditor::InsertObject(path, 300, 100, 1, 0, removed);
  ASSERT_FALSE(removed.empty());
  VhCSceneEditor::RemoveObject(removed);
  EXPECT_FALSE(scenorama::access::GetObject(Model(), removed)) << "its model object went with it";
  auto* body = dynamic_cast<VhC3DStaticBody*>(VhCSceneEditor::FindObject(id));
  ASSERT_NE(body, nullptr);
  const osg::Matrixd placed = WorldMatrix(body->GetRenderNode());
  EXPECT_NEAR(placed.getTrans().z(), 0.0, 1e-6) << "on the ground";
  // Edited: still there.
  body->SetCenterTranslationX(0.0f);
  // The first edit rebuilds the matrix from the attributes. A body whose insertion set the node
  // but not the attributes would jump at this point.
  EXPECT_TRUE(NearMatrix(WorldMatrix(body->GetRenderNode()), placed));
  const std::string file = TempPath("inserted.xml");
  ASSERT_TRUE(Scene().SaveModelToFile(file));
  // The editor's roots and selection refer to the scene's nodes, so it is shut down before the
  // scene is destroyed.
  VhCSceneEditor::Shutdown();
  scene_.reset();
  ASSERT_TRUE(Scene().BuildFromModel(file, false));
  // The id is saved with the body, so the same string finds it in the reloaded scene. The pointer
  // from before the reset must not be used any more.
  auto* again = dynamic_cast<VhC3DStaticBody*>(Statics().FindBodyById(id));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Statics().FindBodyById(removed), nullptr) << "a removed body does not come back";
  EXPECT_TRUE(NearMatrix(WorldMatrix(again->GetRenderNode()), placed));
  // A scale of 100 leaves the placement as it was inserted, so this setter counts in percent,
  // while the stored scale attribute of an unscaled body is 1.
  again->SetScaleX(100.0f);
  EXPECT_TRUE(NearMatrix(WorldMatrix(again->GetRenderNode()), placed)) << "no jump when edited";
}

// ---- The COM object -------------------------------------------------------------------------

TEST_F(SceneEditorTest, EveryMemberThroughTheInterface) {
  // The calls go through the interface pointer that QueryInterface returns, as a client would make
  // them. The numbers in the comments are the members' positions in the interface, and the order
  // of the calls is chosen so that each finds the state it needs.
  auto object = VHIVisualization_SceneEditorImpl::Create();
  kt::com::ComPtr<IVisualization_SceneEditor> editor;
  ASSERT_EQ(object->QueryInterface(IVisualization_SceneEditor::kIid, editor.PutVoid()), S_OK);
  kt::com::ComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(object->QueryInterface(ISupportErrorInfo::kIid, errors.PutVoid()), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IVisualization_SceneEditor::kIid), S_OK);

  // 1, 3: set-up and views.
  EXPECT_EQ(editor->InitializeScene(), S_OK);
  EXPECT_TRUE(State().editRoot.valid());
  EXPECT_EQ(editor->CreateViews(edit_.GetHandle(), overview_.GetHandle()), S_OK);
  EXPECT_TRUE(State().editView.valid());
  EXPECT_EQ(editor->ActivateViews(), S_OK);  // 4: no frame shows the editor: nothing
  EXPECT_EQ(editor->RemoveEditView(), S_OK);  // 5, 6: the views stay
  EXPECT_EQ(editor->RemoveOverviewView(), S_OK);
  EXPECT_TRUE(State().overviewView.valid());
  // 7: always an empty id.
  BSTR id = "x";
  EXPECT_EQ(editor->GetObjectFileId("any.wrl", 1, 2, 1, &id), S_OK);
  EXPECT_EQ(id, "");
  // 8, 9: insert and pick it.
  const std::string path = WriteFile("crate.wrl", CubeModel(Attribute("name", "string", "Crate")));
  ASSERT_EQ(editor->InsertObject(path, 200, 150, 1, 0, &id), S_OK);
  ASSERT_FALSE(id.empty());
  const std::string crate = id;
  std::int32_t kind = 0;
  // The inserted body stands on the ground and is about half a unit high above it. From the
  // default height of 1.5 the level ray would pass over it, so the camera is lowered to 0.2 before
  // picking.
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                                      osg::Matrixd::translate(0, -5, 0.2));
  EXPECT_EQ(editor->PickObject(1, 200, 150, &kind, &id), S_OK);
  // PickObject answers with a kind of hit, where a static body is 1. GetObjectKind further down
  // uses another numbering and gives 0 for the same body, so the two values must not be mixed.
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(id, crate);
  // 18, 10, 23, 13, 24: select, drag mode, mouse.
  EXPECT_EQ(editor->ToggleSelection(crate), S_OK);
  EXPECT_EQ(editor->SetDragMode(1), S_OK);
  EXPECT_TRUE(State().dragger.valid());
  // A press, a movement and a release make up one drag, and the release is what writes the
  // placement back.
  EXPECT_EQ(editor->MouseButtonDown(1, 5, 5), S_OK);
  EXPECT_EQ(editor->DragMouse(1, 6, 6), S_OK);
  EXPECT_EQ(editor->MouseButtonUp(1, 6, 6), S_OK);
  // 11, 12, 36, 14, 15, 16.
  const osg::Matrixd camera = VhCSceneEditor::GetEditCameraMatrix();
  EXPECT_EQ(editor->Navigate(1, 0, -100), S_OK);
  EXPECT_FALSE(NearMatrix(VhCSceneEditor::GetEditCameraMatrix(), camera, 1e-9));
  EXPECT_EQ(editor->SetOverviewZoom(7, 8, 2.0f), S_OK);
  float zoom = 0;
  EXPECT_EQ(editor->GetOverviewZoom(&zoom), S_OK);
  EXPECT_FLOAT_EQ(zoom, 2.0f);
  EXPECT_EQ(editor->MoveOverviewCamera(1, 1), S_OK);
  EXPECT_EQ(editor->RotateOverviewCamera(20, 20, 0, 0), S_OK);
  EXPECT_EQ(editor->ResizeView(2, 300, 200), S_OK);
  EXPECT_EQ(State().overviewView->getCamera()->getViewport()->width(), 300);
  // 17.
  std::int32_t loaded = 0;
  EXPECT_EQ(editor->IsSceneLoaded(&loaded), S_OK);
  EXPECT_EQ(loaded, 1);
  // 21, 22: no effect.
  const float before_zoom = State().overviewZoom;
  EXPECT_EQ(editor->SetReservedFlag(), S_OK);
  EXPECT_EQ(editor->ClearReservedFlag(), S_OK);
  EXPECT_EQ(State().overviewZoom, before_zoom);
  EXPECT_EQ(State().selection.size(), 1u);
  // 25-28.
  EXPECT_EQ(editor->EnableUniformScaling(), S_OK);
  EXPECT_TRUE(State().constraintFlag);
  EXPECT_EQ(editor->DisablePanMode(), S_OK);
  EXPECT_FALSE(State().constraintFlag);
  EXPECT_EQ(editor->EnablePanMode(), S_OK);
  EXPECT_TRUE(State().constraintFlag);
  EXPECT_EQ(editor->DisableUniformScaling(), S_OK);
  // 29-31 without a scene window: no frame.
  std::uint32_t frame = 99;
  EXPECT_EQ(editor->GetFrameWindow(&frame), S_OK);
  EXPECT_EQ(frame, 0u);
  EXPECT_EQ(editor->SetEditorWindow(edit_.GetHandle()), S_OK);
  EXPECT_EQ(editor->ShowEditorWindow(1), S_OK);
  EXPECT_EQ(editor->ShowEditorWindow(0), S_OK);
  // 32.
  EXPECT_EQ(editor->GetObjectKind(crate, &kind), S_OK);
  EXPECT_EQ(kind, 0);
  // 33-35.
  EXPECT_EQ(editor->LookAt(crate, 0, 0), S_OK);
  EXPECT_EQ(editor->ZoomOverviewToSelection(), S_OK);
  // The crate is tiny against the scene's box, so fitting the view to it has to zoom in.
  EXPECT_GT(State().overviewZoom, 1.0f);
  EXPECT_EQ(editor->ResetOverview(), S_OK);
  EXPECT_FLOAT_EQ(State().overviewZoom, 1.0f);
  // 19, 20.
  EXPECT_EQ(editor->ClearSelection(), S_OK);
  EXPECT_TRUE(State().selection.empty());
  // Removing is the last step with the crate, as the members above need it in the scene. Rendering
  // is suspended during the removal and has to be back on when the call returns.
  EXPECT_EQ(editor->RemoveObject(crate), S_OK);
  EXPECT_EQ(VhCSceneEditor::FindObject(crate), nullptr);
  EXPECT_TRUE(IsRenderingEnabled()) << "rendering resumes after the removal";
  // An id that names nothing is not an error for RemoveObject, in contrast to GetObjectKind.
  EXPECT_EQ(editor->RemoveObject("nobody"), S_OK);
  // 37-39.
  EXPECT_EQ(editor->RenderFrame(), S_OK);
  EXPECT_EQ(editor->SuspendRendering(), S_OK);
  EXPECT_FALSE(IsRenderingEnabled());
  EXPECT_EQ(editor->ResumeRendering(), S_OK);
  EXPECT_TRUE(IsRenderingEnabled());
  // 2.
  EXPECT_EQ(editor->ShutdownEditor(), S_OK);
  EXPECT_FALSE(State().editView.valid());
  EXPECT_FALSE(State().editRoot.valid());
  EXPECT_EQ(State().dragMode, 0);
  EXPECT_FLOAT_EQ(State().overviewZoom, 1.0f) << "the zoom survives";
}

TEST_F(SceneEditorTest, ObjectKinds) {
  auto editor = VHIVisualization_SceneEditorImpl::Create();
  auto* statik = NewStatic("S", osg::Matrixd::identity());
  auto* movable = NewMovable("M", osg::Matrixd::identity());
  struct Case {
    std::string id;
    bool null_out;
    HRESULT hr;
    std::int32_t kind;  // after the call; -5: untouched
  } cases[] = {
      {statik->GetId(), false, S_OK, 0},
      {movable->GetId(), false, S_OK, 1},
      {"nobody", false, E_FAIL, 1},
      {"", false, E_FAIL, -5},
      {statik->GetId(), true, E_FAIL, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::int32_t kind = -5;
    EXPECT_EQ(editor->GetObjectKind(c.id, c.null_out ? nullptr : &kind), c.hr);
    EXPECT_EQ(kind, c.kind);
  }
  // Without a scene no id can be found, so even one that was valid a moment ago ends like an
  // unknown one: a failure with 1 written.
  VhCSceneEditor::SetSceneSource([] { return static_cast<VhCScene3D*>(nullptr); });
  std::int32_t kind = -5;
  EXPECT_EQ(editor->GetObjectKind(statik->GetId(), &kind), E_FAIL) << "no scene";
  EXPECT_EQ(kind, 1);
}

TEST_F(SceneEditorTest, MembersWithoutViewsOrSceneDoNothing) {
  // Open is not called, so there are neither views nor a root. A client may call the members in
  // this state, and each of them has to return S_OK without touching a missing view.
  auto editor = VHIVisualization_SceneEditorImpl::Create();
  EXPECT_EQ(editor->Navigate(1, 5, 5), S_OK);
  EXPECT_EQ(editor->DragMouse(1, 5, 5), S_OK);
  EXPECT_EQ(editor->MouseButtonDown(2, 5, 5), S_OK);
  EXPECT_EQ(editor->MouseButtonUp(2, 5, 5), S_OK);
  EXPECT_EQ(editor->MoveOverviewCamera(5, 5), S_OK);
  EXPECT_EQ(editor->RotateOverviewCamera(5, 5, 0, 0), S_OK);
  EXPECT_EQ(editor->LookAt("", 5, 5), S_OK);
  EXPECT_EQ(editor->ZoomOverviewToSelection(), S_OK);
  EXPECT_EQ(editor->ToggleSelection("nobody"), S_OK);
  EXPECT_EQ(editor->SetDragMode(1), S_OK);
  std::int32_t kind = 0;
  BSTR id;
  EXPECT_EQ(editor->PickObject(1, 0, 0, &kind, &id), S_OK);
  // The kind starts at 0 and comes back as -1, so PickObject reports a miss even when there is no
  // view to pick in.
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(editor->ShutdownEditor(), S_OK);
}

}  // namespace
}  // namespace scenorama::scene::testing

namespace scenorama::scene::testing {
namespace {

TEST_F(SceneEditorTest, TheApplicationHandsOutOneEditorService) {
  scenorama::shell::InstallSceneEditor();
  ASSERT_TRUE(HasScenoramaPartClass(kt::host::CLSID_Visualization_SceneEditor));
  auto& registry = kt::com::ClassRegistry::Instance();
  // The application creates the service by its class id, so a creator has to be registered before
  // the first request.
  ASSERT_EQ(registry.RegisterCreator(kt::host::CLSID_Visualization_SceneEditor,
                                     &VHIVisualization_SceneEditorImpl::Instantiate),
            S_OK);
  kt::com::ComPtr<IUnknown> service = GetScenoramaApp().GetSceneEditorService();
  ASSERT_TRUE(service);
  kt::com::ComPtr<IVisualization_SceneEditor> editor;
  EXPECT_EQ(service->QueryInterface(IVisualization_SceneEditor::kIid, editor.PutVoid()), S_OK);
  // The first request creates the object and later ones return the same pointer. The editor's
  // state is shared, so clients are meant to hold one and the same service.
  EXPECT_EQ(GetScenoramaApp().GetSceneEditorService().Get(), service.Get()) << "made once";
  EXPECT_GE(VHIVisualization_SceneEditorImpl::LiveCount(), 1u);
  // A live editor object counts as a use of the library. Answering S_OK here would let the host
  // unload code that the held pointers still call.
  EXPECT_EQ(ScenoramaCanUnloadNow(), S_FALSE) << "the library stays while the editor lives";
  // The viewer's shutdown reaches the editor through the application.
  Open();
  GetScenoramaApp().ShutdownSceneEditor();
  EXPECT_FALSE(State().editView.valid());
  // The registry entry, the part class and the shutdown hook belong to the process and not to the
  // fixture, so they are taken back here to keep them from reaching other tests.
  registry.RevokeClass(kt::host::CLSID_Visualization_SceneEditor);
  RemoveScenoramaPartClass(kt::host::CLSID_Visualization_SceneEditor);
  scenorama::shell::SetSceneEditorShutdown({});
}

}  // namespace
}  // namespace scenorama::scene::testing
