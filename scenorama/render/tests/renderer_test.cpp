/*
 * Tests the overlay cull callback, the read-pixel callback and the user-data wrapper without
 * drawing anything. The fixture wires a cull visitor by hand to a render stage whose camera
 * belongs to a stub view, so invoking the callback directly takes the place of a real cull pass. A
 * scene stub hands out a paint manager that records its calls, and the tests compare those records
 * with the fullscreen state. That state is shared across tests, so the fixture puts it back to its
 * defaults afterwards.
 */
#include "scenorama/render/renderer.h"

#include <gtest/gtest.h>

#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>
#include <osgUtil/UpdateVisitor>

#include "scenorama/render/fullscreen_state.h"
#include "test_support.h"

namespace {

using scenorama::render::testing::PaintManagerStub;

class SceneStub : public scenorama::render::OverlayScene {
 public:
  scenorama::render::OverlayPaintManager* GetOverlayPaintManager() override {
    return &paint_manager;
  }
  PaintManagerStub paint_manager;
};

// Counts the nodes it visits below the node it starts on.
class CountingVisitor : public osg::NodeVisitor {
 public:
  // The traversal mode has to be given: a NodeVisitor made with its default mode does not descend,
  // and traverse() would count nothing.
  CountingVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Node& node) override {
    ++visits;
    traverse(node);
  }
  int visits = 0;
};

class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() {
    overlay_ = new osg::Group;
    overlay_->addChild(new osg::Node);
    // The cull visitor here has no matrices to cull children with: it sees a childless branch.
    empty_ = new osg::Group;
    view_ = scenorama::render::testing::MakeStubView(200, 100);
    cull_ = new osgUtil::CullVisitor;
    stage_ = new osgUtil::RenderStage;
    // An osg::Camera keeps a pointer to its view, so this is what links the hand-built stage, and
    // through it the cull visitor, back to view_.
    stage_->setCamera(view_->getCamera());
    state_graph_ = new osgUtil::StateGraph;
    cull_->reset();
    cull_->setStateGraph(state_graph_.get());
    cull_->setRenderStage(stage_.get());
  }
  ~OverlayTest() override {
    // Tests leave recorded_camera pointing at cameras that die with them, and one sets active.
    // Without this reset the next test would start with a dangling pointer or in fullscreen mode.
    scenorama::render::GetFullscreenState() = scenorama::render::FullscreenState{};
  }

  osg::ref_ptr<osg::Group> overlay_;
  osg::ref_ptr<osg::Group> empty_;
  osg::ref_ptr<osgViewer::View> view_;
  osg::ref_ptr<osgUtil::CullVisitor> cull_;
  osg::ref_ptr<osgUtil::RenderStage> stage_;
  osg::ref_ptr<osgUtil::StateGraph> state_graph_;
};

TEST_F(OverlayTest, WithoutSceneOnlyTraverses) {
  osg::ref_ptr<VhCOsgOverlayRenderer> callback = new VhCOsgOverlayRenderer;
  osg::ref_ptr<osg::Camera> sentinel_holder = new osg::Camera;
  osg::Camera& sentinel = *sentinel_holder;
  // The sentinel is neither null nor the view's camera, so a write of either value during the cull
  // would show.
  scenorama::render::GetFullscreenState().recorded_camera = &sentinel;
  (*callback)(empty_.get(), cull_.get());
  EXPECT_EQ(scenorama::render::GetFullscreenState().recorded_camera, &sentinel);
  CountingVisitor counting;
  (*callback)(overlay_.get(), &counting);
  // The callback is called on the group itself, so apply() runs for its single child and not for
  // the group: one visit.
  EXPECT_EQ(counting.visits, 1);
}

TEST_F(OverlayTest, OtherVisitorsOnlyTraverse) {
  SceneStub scene;
  osg::ref_ptr<VhCOsgOverlayRenderer> callback = new VhCOsgOverlayRenderer;
  callback->SetScene(&scene);
  EXPECT_EQ(callback->GetOverlayOwner(), &scene.paint_manager);
  osgUtil::UpdateVisitor update;
  (*callback)(overlay_.get(), &update);
  CountingVisitor counting;
  (*callback)(overlay_.get(), &counting);
  EXPECT_EQ(counting.visits, 1);
  // A scene is set here, so it is the kind of visitor alone that keeps the paint manager from
  // being called.
  EXPECT_EQ(scene.paint_manager.target_calls, 0);
}

TEST_F(OverlayTest, CullHandsTheViewToThePaintManager) {
  SceneStub scene;
  osg::ref_ptr<VhCOsgOverlayRenderer> callback = new VhCOsgOverlayRenderer;
  callback->SetScene(&scene);
  osg::ref_ptr<osg::Camera> sentinel_holder = new osg::Camera;
  osg::Camera& sentinel = *sentinel_holder;
  scenorama::render::GetFullscreenState().recorded_camera = &sentinel;
  (*callback)(empty_.get(), cull_.get());
  EXPECT_EQ(scene.paint_manager.target_calls, 1);
  EXPECT_EQ(scene.paint_manager.last_view, view_.get());
  EXPECT_EQ(scene.paint_manager.last_camera, nullptr);
  // last_camera is also null before the cull, so the sentinel's replacement by null is what shows
  // that the camera was really written.
  EXPECT_EQ(scenorama::render::GetFullscreenState().recorded_camera, nullptr);

  scenorama::render::GetFullscreenState().active = true;
  (*callback)(empty_.get(), cull_.get());
  EXPECT_EQ(scenorama::render::GetFullscreenState().recorded_camera, view_->getCamera());
  EXPECT_EQ(scene.paint_manager.last_camera, view_->getCamera());
}

class SinkStub : public scenorama::render::VideoFrameSink {
 public:
  bool IsVideoFrameWanted() override { return wanted; }
  int VideoFrameWidth() const override { return width; }
  int VideoFrameHeight() const override { return height; }
  std::uint8_t* VideoFrameBuffer() override { return buffer.data(); }
  std::size_t VideoFrameBufferSize() const override { return buffer.size(); }
  void WriteVideoFrame() override { ++writes; }
  bool wanted = false;
  int width = 4;
  int height = 4;
  // 48 bytes are exactly one 4 x 4 picture of 3 bytes a pixel, the default size above. The fill
  // value makes a stray write visible.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(48, 7);
  int writes = 0;
};

TEST(ReadPixelCallbackTest, NothingWhileNoFrameIsWantedOrTheBufferIsTooSmall) {
  SinkStub sink;
  osg::ref_ptr<VhCOsgReadPixelCallback> callback = new VhCOsgReadPixelCallback(&sink);
  // A default RenderInfo carries no graphics state and no view, so each call here has to return
  // before it reads pixels.
  osg::RenderInfo info;
  (*callback)(info);
  EXPECT_EQ(sink.writes, 0);
  sink.wanted = true;
  sink.width = 100;  // 100 x 4 x 3 bytes do not fit into 48
  (*callback)(info);
  EXPECT_EQ(sink.writes, 0);
  EXPECT_EQ(sink.buffer, std::vector<std::uint8_t>(48, 7));
  osg::ref_ptr<VhCOsgReadPixelCallback> without_sink = new VhCOsgReadPixelCallback;
  (*without_sink)(info);
}

TEST(UserDataTest, OwnerPointer) {
  // The owner is a local int, so the wrapper may only carry its address and must not delete it.
  int owner = 5;
  osg::ref_ptr<VhCOsgUserData> empty = new VhCOsgUserData;
  EXPECT_EQ(empty->GetOwner(), nullptr);
  osg::ref_ptr<VhCOsgUserData> data = new VhCOsgUserData(&owner);
  EXPECT_EQ(data->GetOwnerAs<int>(), &owner);
  osg::ref_ptr<osg::Node> node = new osg::Node;
  node->setUserData(data.get());
  EXPECT_EQ(dynamic_cast<VhCOsgUserData*>(node->getUserData())->GetOwnerAs<int>(), &owner);
}

}  // namespace
