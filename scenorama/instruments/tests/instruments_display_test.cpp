// The instruments drawn by the rendering core (run under a display, e.g. xvfb-run with Mesa):
// two pbuffer views of one scene in one frame, each showing another observer, show only their
// own instruments; a value fed through the receiver's entry is drawn in the next frame.
#include <osgViewer/View>

#include "instruments_fixture.h"
#include "pbuffer_support.h"
#include "scenorama/instruments/instrument_bar.h"
#include "scenorama/instruments/instrument_gauge.h"
#include "scenorama/instruments/instrument_led.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/observer.h"

namespace scenorama::instruments::testing {
namespace {

using kt::render::testing::FrameGrab;
using kt::render::testing::HasDisplay;
using kt::render::testing::PbufferRendering;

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
    int count = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto p = grab.Pixel(x, y);
        if (p.r == r && p.g == g && p.b == b) ++count;
      }
    }
    return count;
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

}  // namespace
}  // namespace scenorama::instruments::testing
