// The paint manager without GL: which instruments a view takes, the layout of attached and fixed
// instruments, and full-screen mode. The views are plain views with a viewport and a 2-D
// projection of their pixels, so a body at (x, y, 0) projects to the window point (x, y).
#include "scenorama/instruments/paint_manager.h"

#include <functional>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>
#include <osgViewer/View>
#include <set>

#include "instruments_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/instruments/instrument_bar.h"
#include "scenorama/instruments/instrument_gauge.h"
#include "scenorama/instruments/instrument_led.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/scene/observer.h"

namespace scenorama::instruments::testing {
namespace {

using Rect = VhCInstrumentsPaintManager::Rect;

TEST(RectsOverlap, ClosedRectangles) {
  struct Case {
    Rect a;
    Rect b;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0, 1, 1}, {0.5f, 0.5f, 2, 2}, true},  // corner inside
      {{0, 0, 1, 1}, {1, 0, 2, 1}, true},        // touching edge
      {{0, 0, 1, 1}, {1, 1, 2, 2}, true},        // touching corner
      {{0, 0, 1, 1}, {1.01f, 0, 2, 1}, false},   // apart in x
      {{0, 0, 1, 1}, {0, -2, 1, -0.01f}, false}, // apart in y
      {{0, 0, 3, 1}, {1, -1, 2, 2}, true},       // a cross: no corner inside the other
      {{0, 0, 1, 1}, {0.25f, 0.25f, 0.5f, 0.5f}, true},  // inside
      {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, true},  // points
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VhCInstrumentsPaintManager::RectsOverlap(c.a, c.b), c.overlap);
    EXPECT_EQ(VhCInstrumentsPaintManager::RectsOverlap(c.b, c.a), c.overlap) << "symmetric";
  }
}

class PaintManager : public InstrumentsTest {
 protected:
  void SetUp() override {
    InstrumentsTest::SetUp();
    view_ = MakeView();
    other_ = MakeView();
    Observer("Free1")->AddCamera(view_->getCamera());
    Observer("Free2")->AddCamera(other_->getCamera());
    views_port_.views = {{Observer("Free1"), view_.get()}, {Observer("Free2"), other_.get()}};
  }
  void TearDown() override {
    scenorama::render::GetFullscreenState() = scenorama::render::FullscreenState{};
    InstrumentsTest::TearDown();
  }
  static osg::ref_ptr<osgViewer::View> MakeView() {
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    osg::Camera* camera = view->getCamera();
    camera->setViewport(0, 0, 200, 100);
    camera->setViewMatrix(osg::Matrixd::identity());
    camera->setProjectionMatrixAsOrtho2D(0, 200, 0, 100);
    return view;
  }
  // A plain instrument of extent (0.2, 0.1) shown by Free1, fixed at the offset or attached to
  // a body at the window point.
  VhCInstrument* Fixed(float x, float y) {
    VhCInstrument* instrument = Collection()->CreateInstrument(kPlainKind, "", true, true);
    instrument->StoreSize(0.2f, 0.1f);
    instrument->StoreObserver(Observer("Free1"));
    instrument->StoreOffset(x, y);
    return instrument;
  }
  VhCInstrument* Attached(float window_x, float window_y) {
    VhCInstrument* instrument = Fixed(0.0f, 0.0f);
    VhC3DMovableBody* body = AddBody("Body" + std::to_string(++bodies_));
    body->SetMatrix(osg::Matrixd::translate(window_x, window_y, 0.0));
    instrument->StoreAttachedBody(body);
    return instrument;
  }
  VhCInstrumentsPaintManager& Manager() { return *Collection()->GetInstrumentsPaintManager(); }

  osg::ref_ptr<osgViewer::View> view_;
  osg::ref_ptr<osgViewer::View> other_;
  int bodies_ = 0;
};

void ExpectAt(VhCInstrument* instrument, float x, float y) {
  EXPECT_NEAR(instrument->GetPosition().x(), x, 1e-5f);
  EXPECT_NEAR(instrument->GetPosition().y(), y, 1e-5f);
}

TEST_F(PaintManager, AttachedInstrumentsStackDownwards) {
  VhCInstrument* first = Attached(100, 50);   // (0.5, 0.5)
  VhCInstrument* second = Attached(100, 50);  // the same point
  VhCInstrument* touching = Attached(140, 50);  // x 0.7: touches the first's right edge
  VhCInstrument* apart = Attached(190, 90);   // (0.95, 0.9): clear of all
  Manager().SetTargetWindow(view_.get());
  EXPECT_EQ(Manager().GetTargetWindow(), view_.get());
  ExpectAt(first, 0.5f, 0.5f);
  ExpectAt(second, 0.5f, 0.4f);
  // Below the first, then it overlaps the second there and goes below the second.
  ExpectAt(touching, 0.5f, 0.3f);
  ExpectAt(apart, 0.95f, 0.9f);
  for (VhCInstrument* instrument : {first, second, touching, apart}) {
    EXPECT_TRUE(instrument->IsPlaced());
  }
}

TEST_F(PaintManager, MovedInstrumentIsNotMovedBackUp) {
  VhCInstrument* first = Attached(100, 50);   // (0.5, 0.5)-(0.7, 0.6)
  VhCInstrument* second = Attached(100, 30);  // (0.5, 0.3)-(0.7, 0.4): clear of the first
  // Overlaps the first, moves to (0.5, 0.4), which touches the second's top: moves to
  // (0.5, 0.2). There it is clear of the first, and is not compared with it again.
  VhCInstrument* third = Attached(120, 55);
  Manager().SetTargetWindow(view_.get());
  ExpectAt(first, 0.5f, 0.5f);
  ExpectAt(second, 0.5f, 0.3f);
  ExpectAt(third, 0.5f, 0.2f);
}

TEST_F(PaintManager, FixedInstrumentsNeverMove) {
  VhCInstrument* fixed = Fixed(0.5f, 0.5f);
  VhCInstrument* overlapping = Fixed(0.55f, 0.5f);
  VhCInstrument* attached = Attached(100, 50);
  Manager().SetTargetWindow(view_.get());
  ExpectAt(fixed, 0.5f, 0.5f);
  ExpectAt(overlapping, 0.55f, 0.5f);
  ExpectAt(attached, 0.5f, 0.5f);  // not moved away from fixed ones
}

TEST_F(PaintManager, HiddenAndUnshownInstrumentsStayWhereTheyWere) {
  VhCInstrument* hidden = Fixed(0.3f, 0.3f);
  VhCInstrument* elsewhere = Fixed(0.6f, 0.6f);
  elsewhere->StoreObserver(Observer("Free2"));
  Manager().SetTargetWindow(view_.get());
  EXPECT_TRUE(hidden->IsPlaced());
  EXPECT_FALSE(elsewhere->IsPlaced()) << "its observer is shown in the other view";
  hidden->StoreVisible(false);
  hidden->StoreOffset(0.1f, 0.1f);
  Manager().SetTargetWindow(view_.get());
  EXPECT_FALSE(hidden->IsPlaced());
  ExpectAt(hidden, 0.3f, 0.3f);
  Manager().SetTargetWindow(other_.get());
  EXPECT_TRUE(elsewhere->IsPlaced());
  EXPECT_FALSE(hidden->IsPlaced());
  // No view changes nothing.
  Manager().SetTargetWindow(nullptr);
  EXPECT_EQ(Manager().GetTargetWindow(), other_.get());
  EXPECT_TRUE(elsewhere->IsPlaced());
}

TEST_F(PaintManager, FullScreenShowsInstrumentsOnlyInTheFullScreenView) {
  VhCInstrument* instrument = Fixed(0.2f, 0.2f);
  osg::ref_ptr<osgViewer::View> full = MakeView();
  Observer("Free1")->AddCamera(full->getCamera());
  scenorama::render::FullscreenState& state = scenorama::render::GetFullscreenState();
  state.active = true;
  state.fullscreen_view = full;
  state.fullscreen_camera = full->getCamera();
  Manager().SetTargetWindow(view_.get());
  EXPECT_FALSE(instrument->IsPlaced()) << "the split views show nothing";
  Manager().SetTargetWindow(full.get());
  EXPECT_TRUE(instrument->IsPlaced());
  Manager().SetCullCamera(full->getCamera());
  EXPECT_EQ(Manager().GetCullCamera(), full->getCamera());
}

TEST_F(PaintManager, RefreshAllInvalidatesEveryInstrument) {
  VhCInstrument* instrument = Fixed(0.2f, 0.2f);
  instrument->SetNode(Collection()->GetOverlayNode());
  instrument->BuildViewNodes(view_.get());
  instrument->GetMapObject(view_.get())->m_built = true;
  Manager().RefreshAll();
  EXPECT_FALSE(instrument->GetMapObject(view_.get())->m_built);
}

using Drawables = std::set<const osg::Drawable*>;

// The drawables that a cull of the scene by the camera puts into the render graph (the
// overlay's cull callback runs the paint manager's pass for the camera's view first).
Drawables CullDrawables(osg::Node* scene, osg::Camera* camera) {
  osg::ref_ptr<osgUtil::CullVisitor> cull = new osgUtil::CullVisitor;
  osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
  osg::ref_ptr<osgUtil::StateGraph> graph = new osgUtil::StateGraph;
  stage->setCamera(camera);
  cull->reset();
  cull->setStateGraph(graph.get());
  cull->setRenderStage(stage.get());
  cull->setCullingMode(osg::CullSettings::NO_CULLING);
  cull->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
  cull->pushViewport(camera->getViewport());
  cull->pushProjectionMatrix(new osg::RefMatrix(camera->getProjectionMatrix()));
  cull->pushModelViewMatrix(new osg::RefMatrix(camera->getViewMatrix()),
                            osg::Transform::ABSOLUTE_RF);
  scene->accept(*cull);
  cull->popModelViewMatrix();
  cull->popProjectionMatrix();
  cull->popViewport();
  Drawables drawn;
  std::function<void(const osgUtil::StateGraph&)> collect = [&](const osgUtil::StateGraph& g) {
    for (const auto& leaf : g._leaves) drawn.insert(leaf->getDrawable());
    for (const auto& child : g._children) collect(*child.second);
  };
  collect(*graph);
  return drawn;
}

// The drawables a plain traversal reaches (a pick's way through the nodes).
class DrawableCollector : public osg::NodeVisitor {
 public:
  DrawableCollector() : osg::NodeVisitor(TRAVERSE_ACTIVE_CHILDREN) {}
  void apply(osg::Drawable& drawable) override { found.insert(&drawable); }
  Drawables found;
};

// Every view's roots hang below the one overlay group, and a view draws only its own: those its
// pass shows, never another view's (whatever their node masks), nor those of a view that is
// gone. Three views, two observers; culls in changing orders, the camera of a slave, a hidden
// instrument, a removed view.
TEST_F(PaintManager, EachViewDrawsOnlyItsOwnRoots) {
  osg::ref_ptr<osgViewer::View> third = MakeView();
  Observer("Free1")->AddCamera(third->getCamera());
  views_port_.views.push_back({Observer("Free1"), third.get()});
  VhCInstrument* one = Collection()->CreateInstrument(VhEInstrumentKind_Led, "One", true, true);
  one->StoreObserver(Observer("Free1"));
  one->StoreOffset(0.2f, 0.2f);
  VhCInstrument* two = Collection()->CreateInstrument(VhEInstrumentKind_Led, "Two", true, true);
  two->StoreObserver(Observer("Free2"));
  two->StoreOffset(0.6f, 0.6f);
  osg::Node* scene = scene_->GetRootNode();
  const auto lamp = [](VhCInstrument* instrument, osgViewer::View* view) -> const osg::Drawable* {
    auto* map = dynamic_cast<VhCInstrumentLedMapObject*>(instrument->GetMapObject(view));
    return map != nullptr ? map->m_fillGeometry.get() : nullptr;
  };
  // The lamps among the drawables.
  std::vector<const osg::Drawable*> lamps;
  const auto lamps_in = [&](const Drawables& drawn) {
    Drawables out;
    for (const osg::Drawable* d : lamps) {
      if (drawn.count(d) != 0) out.insert(d);
    }
    return out;
  };
  for (osgViewer::View* view : {view_.get(), other_.get(), third.get()}) {
    CullDrawables(scene, view->getCamera());
  }
  const osg::Drawable* one_first = lamp(one, view_.get());
  const osg::Drawable* one_third = lamp(one, third.get());
  const osg::Drawable* two_other = lamp(two, other_.get());
  ASSERT_NE(one_first, nullptr);
  ASSERT_NE(one_third, nullptr);
  ASSERT_NE(two_other, nullptr);
  EXPECT_EQ(lamp(two, view_.get()), nullptr) << "not shown there: no nodes";
  lamps = {one_first, one_third, two_other};
  struct Cull {
    osgViewer::View* view;
    Drawables expected;
  };
  const std::vector<Cull> orders[] = {
      {{view_.get(), {one_first}}, {other_.get(), {two_other}}, {third.get(), {one_third}}},
      {{third.get(), {one_third}}, {view_.get(), {one_first}}, {other_.get(), {two_other}}},
      {{other_.get(), {two_other}}, {third.get(), {one_third}}, {third.get(), {one_third}},
       {view_.get(), {one_first}}},
  };
  for (const std::vector<Cull>& order : orders) {
    for (const Cull& cull : order) {
      EXPECT_EQ(lamps_in(CullDrawables(scene, cull.view->getCamera())), cull.expected);
    }
  }
  // The roots of the other views keep their masks: they are not drawn here all the same.
  EXPECT_NE(one->GetMapObject(third.get())->m_root->getNodeMask(), 0u);
  // A pick from a view's camera reaches only that view's roots; a traversal from no view's
  // camera reaches the shown roots of every live view.
  view_->setSceneData(scene);
  DrawableCollector picked;
  view_->getCamera()->accept(picked);
  EXPECT_EQ(lamps_in(picked.found), Drawables{one_first});
  DrawableCollector everywhere;
  scene->accept(everywhere);
  EXPECT_EQ(lamps_in(everywhere.found), (Drawables{one_first, one_third, two_other}));
  // A slave camera of a view draws that view's roots.
  osg::ref_ptr<osg::Camera> slave = new osg::Camera;
  slave->setViewport(0, 0, 200, 100);
  slave->setProjectionMatrixAsOrtho2D(0, 200, 0, 100);
  third->addSlave(slave.get(), false);
  ASSERT_EQ(slave->getView(), third.get());
  EXPECT_EQ(lamps_in(CullDrawables(scene, slave.get())), Drawables{one_third});
  // Hidden: its view's pass hides it there; the view whose pass has not run yet does not draw
  // it elsewhere either.
  one->StoreVisible(false);
  EXPECT_EQ(lamps_in(CullDrawables(scene, view_->getCamera())), Drawables{});
  EXPECT_EQ(lamps_in(CullDrawables(scene, other_->getCamera())), Drawables{two_other});
  EXPECT_EQ(lamps_in(CullDrawables(scene, third->getCamera())), Drawables{});
  one->StoreVisible(true);
  for (osgViewer::View* view : {view_.get(), other_.get(), third.get()}) {
    CullDrawables(scene, view->getCamera());
  }
  // The third view goes while its roots stay below the overlay group, shown.
  views_port_.views.pop_back();
  Observer("Free1")->RemoveCamera(third->getCamera());
  third->removeSlave(0);
  third = nullptr;
  ASSERT_NE(one_third, nullptr);
  EXPECT_EQ(lamps_in(CullDrawables(scene, view_->getCamera())), Drawables{one_first});
  EXPECT_EQ(lamps_in(CullDrawables(scene, other_->getCamera())), Drawables{two_other});
  DrawableCollector after;
  scene->accept(after);
  EXPECT_EQ(lamps_in(after.found), (Drawables{one_first, two_other})) << "the gone view's root";
  view_->setSceneData(nullptr);
}

// What a drawn instrument shows in a view after a pass.
struct Shown {
  osg::Vec2f extent;
  osg::Vec2f position;
  osg::Vec3d translation;
  bool visible = false;
  bool built = false;
};

// The layouts remember what they measured (the ticks, the label measure); an instrument kept
// through many passes must show what a fresh one shows for the same inputs. Each case changes
// one input of a kept bar, gauge and LED between passes, runs the passes of both views, and
// compares the kept one with a fresh one made with the changed inputs.
TEST_F(PaintManager, KeptDrawnInstrumentsFollowEveryChangedInput) {
  VhC3DMovableBody* body = AddBody("Carrier");
  body->SetMatrix(osg::Matrixd::translate(60, 30, 0));
  struct Inputs {
    osg::Vec2f scale{0.0f, 100.0f};
    float delta = 25.0f;
    osg::Vec2f offset{0.3f, 0.2f};
    osg::Vec2f size{0.1f, 0.3f};
    bool visible = true;
    bool highlighted = false;
    bool subnumeric = false;
    const char* observer = "Free1";
    bool attached = false;
    osg::Vec2d body_at{60, 30};
    int view_width = 200;
    bool refresh = false;
  };
  struct Case {
    const char* name;
    std::function<void(Inputs&)> change;
  };
  const Case cases[] = {
      {"nothing", [](Inputs&) {}},
      {"wider labels", [](Inputs& in) { in.scale.set(0.0f, 100000.0f); }},
      {"label format of a small span", [](Inputs& in) { in.scale.set(0.0f, 0.5f); }},
      {"minus zero label", [](Inputs& in) { in.scale.set(-100.0f, -0.0f); }},
      {"no labels", [](Inputs& in) { in.delta = 0.0f; }},
      {"resized view", [](Inputs& in) { in.view_width = 500; }},
      {"offset", [](Inputs& in) { in.offset.set(0.6f, 0.5f); }},
      {"size", [](Inputs& in) { in.size.set(0.2f, 0.1f); }},
      {"hidden", [](Inputs& in) { in.visible = false; }},
      {"highlighted", [](Inputs& in) { in.highlighted = true; }},
      {"sub-numeric shown", [](Inputs& in) { in.subnumeric = true; }},
      {"other observer", [](Inputs& in) { in.observer = "Free2"; }},
      {"attached", [](Inputs& in) { in.attached = true; }},
      {"RefreshAll", [](Inputs& in) { in.refresh = true; }},
  };
  const auto apply = [&](VhCInstrument* instrument, const Inputs& in) {
    if (auto* scaled = dynamic_cast<VhCInstrumentScaled*>(instrument)) {
      scaled->StoreScaleRange(in.scale.x(), in.scale.y());
      scaled->StoreScaleDelta(in.delta);
    }
    instrument->StoreSize(in.size.x(), in.size.y());
    instrument->StoreOffset(in.offset.x(), in.offset.y());
    instrument->StoreVisible(in.visible);
    instrument->SetHighlighted(in.highlighted);
    instrument->StoreObserver(Observer(in.observer));
    instrument->StoreAttachedBody(in.attached ? body : nullptr);
    if (auto* group = dynamic_cast<VhCInstrumentGroup*>(instrument)) {
      if (group->IsAnyChildVisible() != in.subnumeric) {
        group->SetChildrenVisible(in.subnumeric);
        group->InvalidateViews();  // as the property setter does
      }
    }
    body->SetMatrix(osg::Matrixd::translate(in.body_at.x(), in.body_at.y(), 0.0));
    for (osgViewer::View* view : {view_.get(), other_.get()}) {
      view->getCamera()->setViewport(0, 0, in.view_width, 100);
      view->getCamera()->setProjectionMatrixAsOrtho2D(0, in.view_width, 0, 100);
    }
    if (in.refresh) Manager().RefreshAll();
  };
  const auto passes = [&](int count) {
    for (int i = 0; i < count; ++i) {
      Manager().SetTargetWindow(other_.get());
      Manager().SetTargetWindow(view_.get());
    }
  };
  const auto shown = [&](VhCInstrument* instrument) {
    Shown out;
    out.extent = instrument->GetExtent(view_.get());
    out.position = instrument->GetPosition();
    if (VhCInstrumentMapObject* map = instrument->GetMapObject(view_.get())) {
      out.translation = map->m_root->getMatrix().getTrans();
      out.visible = map->m_root->getNodeMask() != 0;
      out.built = map->m_built;
    }
    return out;
  };
  for (std::int32_t kind :
       {VhEInstrumentKind_Bar, VhEInstrumentKind_Gauge, VhEInstrumentKind_Led}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(kind));
      Inputs in;
      VhCInstrument* kept = Collection()->CreateInstrument(kind, "Kept", true, true);
      ASSERT_NE(kept, nullptr);
      apply(kept, in);
      passes(3);
      c.change(in);
      apply(kept, in);
      passes(2);
      const Shown after = shown(kept);
      Collection()->DeleteInstrument(kept);
      in.refresh = false;
      VhCInstrument* fresh = Collection()->CreateInstrument(kind, "Fresh", true, true);
      apply(fresh, in);
      passes(1);
      const Shown expected = shown(fresh);
      Collection()->DeleteInstrument(fresh);
      const bool shown_here = in.visible && std::string(in.observer) == "Free1";
      EXPECT_EQ(after.visible, shown_here) << "shown only in the views of its observer";
      EXPECT_EQ(expected.visible, shown_here);
      EXPECT_EQ(after.extent, expected.extent);
      // Where it is not shown, a kept instrument keeps its last place.
      if (!shown_here) continue;
      EXPECT_EQ(after.position, expected.position);
      EXPECT_EQ(after.translation, expected.translation);
      EXPECT_TRUE(after.built);
    }
  }
}

// A fixed instrument's roots keep their translation between passes and a changed offset moves
// the roots of every view; the body of an attached one moves its roots in the next pass.
TEST_F(PaintManager, RootsFollowOffsetsAndBodies) {
  VhCInstrument* fixed = Fixed(0.25f, 0.5f);
  VhCInstrument* attached = Attached(100, 50);
  for (VhCInstrument* instrument : {fixed, attached}) {
    instrument->SetNode(Collection()->GetOverlayNode());
    instrument->BuildViewNodes(view_.get());
    instrument->BuildViewNodes(other_.get());
  }
  const auto translation = [&](VhCInstrument* instrument, osgViewer::View* view) {
    const osg::Vec3d t = instrument->GetMapObject(view)->m_root->getMatrix().getTrans();
    return osg::Vec2f(static_cast<float>(t.x()), static_cast<float>(t.y()));
  };
  for (int pass = 0; pass < 2; ++pass) {
    Manager().SetTargetWindow(view_.get());
    Manager().SetTargetWindow(other_.get());
    EXPECT_EQ(translation(fixed, view_.get()), osg::Vec2f(0.25f, 0.5f));
    EXPECT_EQ(translation(fixed, other_.get()), osg::Vec2f(0.25f, 0.5f));
  }
  Manager().SetTargetWindow(view_.get());
  EXPECT_EQ(translation(attached, view_.get()), osg::Vec2f(0.5f, 0.5f));
  fixed->SetOffset(0.1f, 0.2f);
  attached->GetAttachedBody()->SetMatrix(osg::Matrixd::translate(20, 10, 0));
  for (osgViewer::View* view : {view_.get(), other_.get()}) {
    EXPECT_EQ(translation(fixed, view), osg::Vec2f(0.1f, 0.2f)) << "before any pass";
  }
  Manager().SetTargetWindow(view_.get());
  EXPECT_EQ(translation(fixed, view_.get()), osg::Vec2f(0.1f, 0.2f));
  EXPECT_EQ(translation(attached, view_.get()), osg::Vec2f(0.1f, 0.1f));
  ExpectAt(fixed, 0.1f, 0.2f);
  // A view whose nodes are made after the passes (a highlighted instrument builds them when it
  // is shown) puts them at the offset at once.
  osg::ref_ptr<osgViewer::View> third = MakeView();
  Observer("Free1")->AddCamera(third->getCamera());
  views_port_.views.push_back({Observer("Free1"), third.get()});
  fixed->SetHighlighted(true);
  Manager().SetTargetWindow(third.get());
  ASSERT_NE(fixed->GetMapObject(third.get()), nullptr);
  EXPECT_EQ(translation(fixed, third.get()), osg::Vec2f(0.1f, 0.2f));
  // The offset written into the model object moves the roots of every view.
  scenorama::access::SetAttributeValue(fixed->GetInstrumentModelObject(), "offset",
                                       kt::com::Variant("0.5 0.25"));
  for (osgViewer::View* view : {view_.get(), other_.get(), third.get()}) {
    EXPECT_EQ(translation(fixed, view), osg::Vec2f(0.5f, 0.25f));
  }
  Observer("Free1")->RemoveCamera(third->getCamera());
}

// A pass in which an instrument's value did not change writes nothing into its nodes: the value
// transform keeps what it holds and no colour array is touched; a new value is written, and so
// is the same value after RefreshAll (the nodes are made anew).
TEST_F(PaintManager, UnchangedValuesWriteNothing) {
  struct Probe {
    osg::MatrixTransform* transform = nullptr;
    std::vector<osg::Geometry*> coloured;
  };
  const auto probe = [&](VhCInstrument* instrument) {
    Probe out;
    VhCInstrumentMapObject* map = instrument->GetMapObject(view_.get());
    if (auto* bar = dynamic_cast<VhCInstrumentBarMapObject*>(map)) {
      out.transform = bar->m_valueTransform.get();
      out.coloured = {bar->m_fillGeometry.get(), bar->m_frameGeometry.get()};
    } else if (auto* gauge = dynamic_cast<VhCInstrumentGaugeMapObject*>(map)) {
      out.transform = gauge->m_needleTransform.get();
      out.coloured = {gauge->m_needleGeometry.get(), gauge->m_hubGeometry.get()};
    } else if (auto* led = dynamic_cast<VhCInstrumentLedMapObject*>(map)) {
      out.coloured = {led->m_fillGeometry.get()};
    }
    return out;
  };
  const auto modified = [](const Probe& p) {
    std::vector<unsigned> counts;
    for (osg::Geometry* geometry : p.coloured) {
      counts.push_back(geometry->getColorArray()->getModifiedCount());
    }
    return counts;
  };
  const osg::Matrixd sentinel = osg::Matrixd::scale(7, 7, 7);
  for (std::int32_t kind :
       {VhEInstrumentKind_Bar, VhEInstrumentKind_Gauge, VhEInstrumentKind_Led}) {
    SCOPED_TRACE(kind);
    VhCInstrument* instrument = Collection()->CreateInstrument(kind, "Probe", true, true);
    instrument->StoreObserver(Observer("Free1"));
    instrument->StoreOffset(0.2f, 0.2f);
    instrument->StoreRange(20, 80);
    instrument->SetValue(VhTInstrumentVariant::FromDouble(50));
    Manager().SetTargetWindow(view_.get());
    Probe p = probe(instrument);
    ASSERT_FALSE(p.coloured.empty());
    // The same value again.
    if (p.transform != nullptr) p.transform->setMatrix(sentinel);
    const std::vector<unsigned> before = modified(p);
    Manager().SetTargetWindow(other_.get());
    Manager().SetTargetWindow(view_.get());
    EXPECT_EQ(modified(p), before);
    if (p.transform != nullptr) {
      EXPECT_EQ(p.transform->getMatrix(), sentinel);
    }
    // A new value, over the range.
    instrument->SetValue(VhTInstrumentVariant::FromDouble(90));
    Manager().SetTargetWindow(view_.get());
    EXPECT_NE(modified(p), before);
    if (p.transform != nullptr) {
      EXPECT_NE(p.transform->getMatrix(), sentinel);
    }
    // RefreshAll makes the nodes anew, with the value's transform and range colour (the needle
    // and hub are made in the colour of the value 0, under the range).
    Manager().RefreshAll();
    Manager().SetTargetWindow(view_.get());
    const Probe fresh = probe(instrument);
    if (fresh.transform != nullptr) {
      EXPECT_FALSE(fresh.transform->getMatrix().isIdentity()) << "the value's transform";
    }
    for (osg::Geometry* geometry : fresh.coloured) {
      const auto* colours = dynamic_cast<const osg::Vec4Array*>(geometry->getColorArray());
      ASSERT_TRUE(colours != nullptr && colours->size() == 1);
      const bool fill_of_bar = kind == VhEInstrumentKind_Bar && geometry == fresh.coloured[0];
      EXPECT_EQ((*colours)[0], fill_of_bar ? instrument->GetInstrumentColor()
                                           : instrument->GetRangeColor(90));
    }
    Collection()->DeleteInstrument(instrument);
  }
}

}  // namespace
}  // namespace scenorama::instruments::testing
