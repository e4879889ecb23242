// The instruments drawn by the rendering core (run under a display, e.g. xvfb-run with Mesa):
// two pbuffer views of one scene in one frame, each showing another observer, show only their
// own instruments; a value fed through the receiver's entry is drawn in the next frame; an
// instrument without a signal name, with texts without size or with a value that is no number
// is still drawn where it belongs.
#include <cstdlib>
#include <limits>
#include <osgViewer/View>

#include "instruments_fixture.h"
#include "pbuffer_support.h"
#include "scenorama/instruments/instrument_bar.h"
#include "scenorama/instruments/instrument_gauge.h"
#include "scenorama/instruments/instrument_group.h"
#include "scenorama/instruments/instrument_led.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/observer.h"

namespace scenorama::instruments::testing {
namespace {

using scenorama::render::testing::FrameGrab;
using scenorama::render::testing::HasDisplay;
using scenorama::render::testing::PbufferRendering;

constexpr int kWidth = 240;
constexpr int kHeight = 160;

class InstrumentsDisplay : public InstrumentsTest {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display";
    InstrumentsTest::SetUp();
    rendering_.Start();
  }
  void TearDown() override {
    rendering_.Stop();
    if (HasDisplay()) InstrumentsTest::TearDown();
  }
  osg::ref_ptr<osgViewer::View> MakeView(FrameGrab& grab) {
    osg::ref_ptr<osgViewer::View> view =
        CreateOsgView(rendering_.window(), {0, 0, kWidth, kHeight});
    osg::Camera* camera = view->getCamera();
    camera->setClearColor(osg::Vec4f(0, 0, 1, 1));
    camera->setFinalDrawCallback(new VhCOsgReadPixelCallback(&grab));
    view->setSceneData(scene_->GetRootNode());
    return view;
  }
  // A numeric on a filled background of the colour, fixed at the offset, for the observer.
  VhCInstrument* Numeric(const std::string& name, VhC3DObserver* observer, int r, int g, int b,
                         float x, float y) {
    VhCInstrument* instrument = Collection()->AddNumericInstrument(name, true, true, false);
    instrument->StoreSignalName(name);
    instrument->StoreUnit("km/h");
    instrument->StoreObserver(observer);
    instrument->StoreOffset(x, y);
    instrument->StoreBackgroundEnabled(true);
    instrument->StoreBackgroundColor(r, g, b);
    instrument->StoreInstrumentColor(255, 255, 255);
    const osg::Vec4f white(1, 1, 1, 1);
    instrument->StoreRangeColors(white, white, white);
    return instrument;
  }
  static int Count(const FrameGrab& grab, int r, int g, int b) {
    return CountIn(grab, r, g, b, 0, kHeight);
  }
  // The pixels of the colour in the rows from `from` to below `to` (counted from the bottom).
  static int CountIn(const FrameGrab& grab, int r, int g, int b, int from, int to) {
    int count = 0;
    for (int y = from; y < to; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto p = grab.Pixel(x, y);
        if (p.r == r && p.g == g && p.b == b) ++count;
      }
    }
    return count;
  }
  // The pixels of green shades: thin text strokes are blended with what lies below them.
  static int CountGreenish(const FrameGrab& grab) {
    int count = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto p = grab.Pixel(x, y);
        if (p.g >= 80 && 2 * p.r < p.g && 2 * p.b < p.g) ++count;
      }
    }
    return count;
  }
  // A view showing Free1's instruments, in the viewer.
  osg::ref_ptr<osgViewer::View> ShownView(FrameGrab& grab) {
    osg::ref_ptr<osgViewer::View> view = MakeView(grab);
    Observer("Free1")->AddCamera(view->getCamera());
    views_port_.views = {{Observer("Free1"), view.get()}};
    AddViewToViewer(view.get());
    return view;
  }
  void DropView(osgViewer::View* view) {
    Observer("Free1")->RemoveCamera(view->getCamera());
    RemoveViewFromViewer(view);
  }
  // A new instrument of the kind as the navigator's Create makes it (no signal: an empty signal
  // name), shown by Free1 at the offset, drawn in red (instrument colour) with green range
  // colours, its value 50 on the scale 0-100 without ticks.
  VhCInstrument* Unconnected(std::int32_t kind, float x, float y) {
    VhCInstrument* instrument = Collection()->CreateInstrument(kind, "", true, true);
    EXPECT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->GetSignalName(), "");
    instrument->StoreObserver(Observer("Free1"));
    instrument->StoreOffset(x, y);
    instrument->StoreInstrumentColor(255, 0, 0);
    const osg::Vec4f green(0, 1, 0, 1);
    instrument->StoreRangeColors(green, green, green);
    instrument->StoreRange(0, 100);
    if (auto* scaled = dynamic_cast<VhCInstrumentScaled*>(instrument)) {
      scaled->StoreScaleRange(0, 100);
      scaled->StoreScaleDelta(0);
    }
    instrument->SetValue(VhTInstrumentVariant::FromDouble(50));
    return instrument;
  }

  PbufferRendering rendering_{kWidth, kHeight};
};

TEST_F(InstrumentsDisplay, EachViewShowsOnlyItsInstruments) {
  FrameGrab first_grab(kWidth, kHeight);
  FrameGrab second_grab(kWidth, kHeight);
  osg::ref_ptr<osgViewer::View> first = MakeView(first_grab);
  osg::ref_ptr<osgViewer::View> second = MakeView(second_grab);
  VhC3DObserver* free1 = Observer("Free1");
  VhC3DObserver* free2 = Observer("Free2");
  free1->AddCamera(first->getCamera());
  free2->AddCamera(second->getCamera());
  views_port_.views = {{free1, first.get()}, {free2, second.get()}};
  VhCInstrument* red = Numeric("Speed", free1, 255, 0, 0, 0.1f, 0.2f);
  VhCInstrument* green = Numeric("Force", free2, 0, 255, 0, 0.4f, 0.6f);
  AddViewToViewer(first.get());
  AddViewToViewer(second.get());
  RenderFrame();
  ASSERT_EQ(first_grab.frames, 1);
  ASSERT_EQ(second_grab.frames, 1);
  EXPECT_GT(Count(first_grab, 255, 0, 0), 50) << "the first view shows its background";
  EXPECT_EQ(Count(first_grab, 0, 255, 0), 0) << "and not the other view's";
  EXPECT_GT(Count(second_grab, 0, 255, 0), 50);
  EXPECT_EQ(Count(second_grab, 255, 0, 0), 0);
  EXPECT_TRUE(red->IsPlaced() || green->IsPlaced());

  // A hidden instrument leaves its view at the next frame.
  red->StoreVisible(false);
  RenderFrame();
  EXPECT_EQ(Count(first_grab, 255, 0, 0), 0);
  EXPECT_GT(Count(second_grab, 0, 255, 0), 50);

  // A value given through the receiver's entry is drawn: wider text covers more background.
  const int before = Count(second_grab, 0, 255, 0);
  green->SetValue(VhTInstrumentVariant::FromDouble(-88888.8));
  RenderFrame();
  const int after = Count(second_grab, 0, 255, 0);
  EXPECT_NE(after, before) << "the value text changed on the background";
  free1->RemoveCamera(first->getCamera());
  free2->RemoveCamera(second->getCamera());
  RemoveViewFromViewer(first.get());
  RemoveViewFromViewer(second.get());
}

TEST_F(InstrumentsDisplay, BarFillFollowsTheValue) {
  FrameGrab grab(kWidth, kHeight);
  osg::ref_ptr<osgViewer::View> view = MakeView(grab);
  VhC3DObserver* free1 = Observer("Free1");
  free1->AddCamera(view->getCamera());
  views_port_.views = {{free1, view.get()}};
  auto* bar = dynamic_cast<VhCInstrumentBar*>(
      Collection()->CreateInstrument(VhEInstrumentKind_Bar, "Throttle", true, true));
  ASSERT_NE(bar, nullptr);
  bar->StoreObserver(free1);
  bar->StoreOffset(0.1f, 0.1f);
  bar->StoreSize(0.3f, 0.6f);
  bar->StoreScaleRange(0, 100);
  bar->StoreScaleDelta(0);  // fill and frame only
  bar->StoreInstrumentColor(255, 0, 0);
  const osg::Vec4f white(1, 1, 1, 1);
  bar->StoreRangeColors(white, white, white);
  AddViewToViewer(view.get());
  bar->SetValue(VhTInstrumentVariant::FromDouble(0));
  RenderFrame();
  ASSERT_EQ(grab.frames, 1);
  EXPECT_EQ(Count(grab, 255, 0, 0), 0) << "an empty bar";
  EXPECT_GT(Count(grab, 255, 255, 255), 100) << "its frame";
  bar->SetValue(VhTInstrumentVariant::FromDouble(50));
  RenderFrame();
  const int half = Count(grab, 255, 0, 0);
  EXPECT_GT(half, 500);
  // The fill grows from the bottom: the lower half is red, the upper half is not.
  const osg::Vec2f o = bar->GetBarOffset(view.get());
  const int x = static_cast<int>((0.1f + o.x() + 0.15f) * kWidth);
  const auto below = grab.Pixel(x, static_cast<int>((0.1f + o.y() + 0.15f) * kHeight));
  const auto above = grab.Pixel(x, static_cast<int>((0.1f + o.y() + 0.45f) * kHeight));
  EXPECT_EQ(below.r, 255);
  EXPECT_EQ(below.g, 0);
  EXPECT_NE(above.r == 255 && above.g == 0 && above.b == 0, true);
  bar->SetValue(VhTInstrumentVariant::FromDouble(150));
  RenderFrame();
  EXPECT_GT(Count(grab, 255, 0, 0), half + half / 2) << "above the scale the bar is full";
  free1->RemoveCamera(view->getCamera());
  RemoveViewFromViewer(view.get());
}

TEST_F(InstrumentsDisplay, GaugeNeedleFollowsTheValue) {
  FrameGrab grab(kWidth, kHeight);
  osg::ref_ptr<osgViewer::View> view = MakeView(grab);
  VhC3DObserver* free1 = Observer("Free1");
  free1->AddCamera(view->getCamera());
  views_port_.views = {{free1, view.get()}};
  auto* gauge = dynamic_cast<VhCInstrumentGauge*>(
      Collection()->CreateInstrument(VhEInstrumentKind_Gauge, "Rpm", true, true));
  ASSERT_NE(gauge, nullptr);
  gauge->StoreObserver(free1);
  gauge->StoreOffset(0.1f, 0.1f);
  gauge->StoreWidth(0.5f);
  gauge->StoreScaleRange(-100, 100);
  gauge->StoreScaleDelta(0);  // needle and hub only
  gauge->StoreInstrumentColor(255, 255, 255);
  const osg::Vec4f red(1, 0, 0, 1);
  gauge->StoreRangeColors(red, red, red);
  AddViewToViewer(view.get());
  const osg::Vec2f c = gauge->GetPivot(view.get()) + osg::Vec2f(0.1f, 0.1f);
  const float reach = 0.45f * 0.5f * VhCInstrumentGauge::GetViewAspect(view.get()) * 0.7f;
  // Straight up at 0: a pixel on the needle's line above the pivot is red.
  const auto red_at = [&](float x, float y) {
    const auto p = grab.Pixel(static_cast<int>(x * kWidth), static_cast<int>(y * kHeight));
    return p.r == 255 && p.g == 0 && p.b == 0;
  };
  gauge->SetValue(VhTInstrumentVariant::FromDouble(0));
  RenderFrame();
  ASSERT_EQ(grab.frames, 1);
  EXPECT_GT(Count(grab, 255, 0, 0), 20) << "needle and hub";
  EXPECT_TRUE(red_at(c.x(), c.y() + reach) || red_at(c.x() + 1.0f / kWidth, c.y() + reach));
  gauge->SetValue(VhTInstrumentVariant::FromDouble(100));
  RenderFrame();
  EXPECT_FALSE(red_at(c.x(), c.y() + reach)) << "the needle turned away";
  EXPECT_TRUE(red_at(c.x(), c.y())) << "the hub stays";
  free1->RemoveCamera(view->getCamera());
  RemoveViewFromViewer(view.get());
}

TEST_F(InstrumentsDisplay, LedLampTakesTheRangeColour) {
  FrameGrab grab(kWidth, kHeight);
  osg::ref_ptr<osgViewer::View> view = MakeView(grab);
  VhC3DObserver* free1 = Observer("Free1");
  free1->AddCamera(view->getCamera());
  views_port_.views = {{free1, view.get()}};
  auto* led = dynamic_cast<VhCInstrumentLed*>(
      Collection()->CreateInstrument(VhEInstrumentKind_Led, "Lamp", true, true));
  ASSERT_NE(led, nullptr);
  led->StoreObserver(free1);
  led->StoreOffset(0.3f, 0.2f);
  led->StoreWidth(0.3f);
  led->StoreRange(0, 10);
  led->StoreInstrumentColor(255, 255, 255);
  led->StoreRangeColors({1, 1, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1});
  AddViewToViewer(view.get());
  led->SetValue(VhTInstrumentVariant::FromDouble(5));
  RenderFrame();
  ASSERT_EQ(grab.frames, 1);
  EXPECT_GT(Count(grab, 0, 255, 0), 500) << "the lamp inside the range";
  EXPECT_EQ(Count(grab, 255, 0, 0), 0);
  led->SetValue(VhTInstrumentVariant::FromDouble(10.5));
  RenderFrame();
  EXPECT_EQ(Count(grab, 0, 255, 0), 0);
  EXPECT_GT(Count(grab, 255, 0, 0), 500) << "over the range";
  free1->RemoveCamera(view->getCamera());
  RemoveViewFromViewer(view.get());
}

// A numeric without a signal name measures its value and unit only: its background is a band
// round them, not a column up to the top of the view; with a font size that is not positive it
// draws nothing at all.
TEST_F(InstrumentsDisplay, ANumericWithoutSignalNameKeepsItsSize) {
  FrameGrab grab(kWidth, kHeight);
  osg::ref_ptr<osgViewer::View> view = ShownView(grab);
  VhCInstrument* numeric = Unconnected(VhEInstrumentKind_Numeric, 0.1f, 0.2f);
  numeric->StoreUnit("km/h");
  numeric->StoreBackgroundEnabled(true);
  numeric->StoreBackgroundColor(0, 0, 255);
  view->getCamera()->setClearColor(osg::Vec4f(0, 0, 0, 1));
  RenderFrame();
  ASSERT_EQ(grab.frames, 1);
  const int band = CountIn(grab, 0, 0, 255, 0, kHeight / 2);
  EXPECT_GT(band, 100) << "the background round value and unit";
  EXPECT_EQ(CountIn(grab, 0, 0, 255, kHeight / 2, kHeight), 0) << "and nothing above";
  EXPECT_GT(CountGreenish(grab), 10) << "the value";
  const osg::Vec2f extent = numeric->GetExtent(view.get());
  EXPECT_GT(extent.y(), 0.0f);
  EXPECT_LT(extent.y(), 0.2f);
  for (const std::int32_t size : {0, -14}) {
    numeric->StoreFontSize(size);
    numeric->InvalidateViews();
    RenderFrame();
    EXPECT_EQ(Count(grab, 0, 0, 255), 0) << size;
    EXPECT_EQ(Count(grab, 0, 255, 0), 0) << size;
    EXPECT_EQ(numeric->GetExtent(view.get()), osg::Vec2f(0, 0)) << size;
  }
  DropView(view.get());
}

// A bar, a gauge and an LED without a signal name, their sub-numeric shown: each is drawn where
// it was placed, and its sub-numeric beside it (the value in the range colour); a sub-numeric
// whose font size is not positive takes no room.
TEST_F(InstrumentsDisplay, GroupsWithoutSignalNameShowThemselvesAndTheirSubNumeric) {
  FrameGrab grab(kWidth, kHeight);
  osg::ref_ptr<osgViewer::View> view = ShownView(grab);
  view->getCamera()->setClearColor(osg::Vec4f(0, 0, 0, 1));
  struct Case {
    std::int32_t kind;
    const char* what;
    float width;
    int own;  // least pixels of the kind itself (fill, frame, lamp, needle and hub)
  };
  for (const Case& c : {Case{VhEInstrumentKind_Bar, "bar", 0.15f, 1000},
                        Case{VhEInstrumentKind_Gauge, "gauge", 0.5f, 40},
                        Case{VhEInstrumentKind_Led, "LED", 0.15f, 500}}) {
    SCOPED_TRACE(c.what);
    Collection()->DeleteAll();
    auto* group = dynamic_cast<VhCInstrumentGroup*>(Unconnected(c.kind, 0.25f, 0.3f));
    ASSERT_NE(group, nullptr);
    group->StoreSize(c.width, 0.4f);
    group->SetChildrenVisible(false);
    RenderFrame();
    const int alone_green = CountGreenish(grab);
    const int alone_red = Count(grab, 255, 0, 0);
    EXPECT_GT(alone_green + alone_red, c.own) << "the instrument itself";
    group->SetChildrenVisible(true);
    group->InvalidateViews();
    RenderFrame();
    EXPECT_GE(Count(grab, 255, 0, 0), alone_red * 9 / 10) << "still drawn with its sub-numeric";
    EXPECT_GT(CountGreenish(grab), alone_green + 15) << "the sub-numeric's value";
    // The value sits next to the instrument: below it (alignment 7; the gauge: below its
    // pivot), inside the view's lower half.
    const VhCInstrument* sub = group->GetChildInstruments()[0];
    EXPECT_GT(sub->GetPosition().y(), 0.0f);
    EXPECT_LT(sub->GetPosition().y(), 0.5f);
    EXPECT_GT(sub->GetPosition().x(), 0.2f);
    EXPECT_LT(sub->GetPosition().x(), 0.8f);
    const osg::Vec2f extent = group->GetExtent(view.get());
    EXPECT_LT(extent.y(), 1.0f);
    EXPECT_LT(extent.x(), 1.0f);
    // The sub-numeric's texts without size: the instrument alone again.
    group->GetChildInstruments()[0]->StoreFontSize(-14);
    group->InvalidateViews();
    RenderFrame();
    EXPECT_GE(Count(grab, 255, 0, 0), alone_red * 9 / 10);
    EXPECT_LE(CountGreenish(grab), alone_green + 5);
  }
  DropView(view.get());
}

// A value that is not a number: the bar is drawn empty within its frame, the needle points at
// the scale's start; a number again fills and turns them.
TEST_F(InstrumentsDisplay, AValueThatIsNoNumberDrawsAtTheScalesStart) {
  FrameGrab grab(kWidth, kHeight);
  osg::ref_ptr<osgViewer::View> view = ShownView(grab);
  view->getCamera()->setClearColor(osg::Vec4f(0, 0, 0, 1));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto* bar = dynamic_cast<VhCInstrumentBar*>(Unconnected(VhEInstrumentKind_Bar, 0.05f, 0.1f));
  ASSERT_NE(bar, nullptr);
  bar->StoreSize(0.1f, 0.6f);
  bar->SetValue(VhTInstrumentVariant::FromDouble(nan));
  RenderFrame();
  EXPECT_EQ(Count(grab, 255, 0, 0), 0) << "an empty bar";
  EXPECT_GT(Count(grab, 0, 255, 0), 100) << "in its frame";
  bar->SetValue(VhTInstrumentVariant::FromDouble(50));
  RenderFrame();
  EXPECT_GT(Count(grab, 255, 0, 0), 300) << "filled again";
  Collection()->DeleteAll();

  auto* gauge = dynamic_cast<VhCInstrumentGauge*>(Unconnected(VhEInstrumentKind_Gauge, 0.2f, 0.1f));
  ASSERT_NE(gauge, nullptr);
  gauge->StoreWidth(0.5f);
  const osg::Vec4f red(1, 0, 0, 1);
  gauge->StoreRangeColors(red, red, red);
  const osg::Vec2f c = gauge->GetPivot(view.get()) + osg::Vec2f(0.2f, 0.1f);
  const float a = VhCInstrumentGauge::GetViewAspect(view.get());
  const float reach = 0.45f * 0.5f * 0.7f;
  // A red pixel on the needle's line at the angle (degrees), or right beside it.
  const auto needle_at = [&](float degrees) {
    const float r = osg::DegreesToRadians(degrees);
    const int x = static_cast<int>((c.x() + reach * std::cos(r)) * kWidth);
    const int y = static_cast<int>((c.y() + reach * a * std::sin(r)) * kHeight);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        const auto p = grab.Pixel(x + dx, y + dy);
        if (p.r == 255 && p.g == 0 && p.b == 0) return true;
      }
    }
    return false;
  };
  gauge->SetValue(VhTInstrumentVariant::FromDouble(nan));
  RenderFrame();
  EXPECT_TRUE(needle_at(210.0f)) << "at the scale's start";
  EXPECT_FALSE(needle_at(90.0f));
  gauge->SetValue(VhTInstrumentVariant::FromDouble(50));
  RenderFrame();
  EXPECT_TRUE(needle_at(90.0f)) << "half the scale: straight up";
  EXPECT_FALSE(needle_at(210.0f));
  DropView(view.get());
}

}  // namespace
}  // namespace scenorama::instruments::testing
