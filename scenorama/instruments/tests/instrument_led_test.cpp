// The LED instrument without GL: the lamp colour by range, the round lamp's height in a
// non-square view, the "Round" key, the extent and the sub-numeric properties.
#include "scenorama/instruments/instrument_led.h"

#include <fstream>
#include <osgViewer/View>
#include <sstream>

#include "instruments_fixture.h"
#include "scenorama/instruments/instrument_gauge.h"
#include "scenorama/render/fullscreen_state.h"

namespace scenorama::instruments::testing {
namespace {

class Led : public InstrumentsTest {
 protected:
  void SetUp() override {
    InstrumentsTest::SetUp();
    view_ = new osgViewer::View;
    view_->getCamera()->setViewport(0, 0, 800, 400);
    VhCInstrument* made = Collection()->CreateInstrument(VhEInstrumentKind_Led, "Lamp", true, true);
    ASSERT_NE(made, nullptr);
    led_ = dynamic_cast<VhCInstrumentLed*>(made);
    ASSERT_NE(led_, nullptr);
  }
  VhCInstrumentLedMapObject* Map(osgViewer::View* view) {
    return dynamic_cast<VhCInstrumentLedMapObject*>(led_->GetMapObject(view));
  }
  osg::ref_ptr<osgViewer::View> view_;
  VhCInstrumentLed* led_ = nullptr;
};

TEST_F(Led, ConstructionAndColoursByRange) {
  EXPECT_EQ(led_->GetKindCaption(), "LED");
  EXPECT_EQ(led_->GetSize(), osg::Vec2f(0.1f, 0.1f));
  EXPECT_TRUE(led_->IsRound());
  ASSERT_EQ(led_->GetChildInstrumentCount(), 1);
  EXPECT_FALSE(led_->GetChildInstruments()[0]->IsVisible());
  const osg::Vec4f under(1, 1, 0, 1), inside(0, 1, 0, 1), over(1, 0, 0, 1);
  led_->StoreRange(0, 10);
  led_->StoreRangeColors(under, inside, over);
  osg::ref_ptr<osgViewer::View> second = new osgViewer::View;
  second->getCamera()->setViewport(0, 0, 300, 300);
  led_->BuildViewNodes(view_.get());
  led_->BuildViewNodes(second.get());
  for (const auto& [value, colour] : {std::pair{-0.1, under}, std::pair{0.0, inside},
                                      std::pair{10.0, inside}, std::pair{10.5, over}}) {
    led_->SetValue(VhTInstrumentVariant::FromDouble(value));
    for (osgViewer::View* view : {view_.get(), second.get()}) {
      led_->UpdateView(view);
      const auto* colours =
          dynamic_cast<const osg::Vec4Array*>(Map(view)->m_fillGeometry->getColorArray());
      ASSERT_NE(colours, nullptr);
      EXPECT_EQ((*colours)[0], colour) << value;
    }
  }
}

TEST_F(Led, RoundLampIsACircleOnTheScreen) {
  EXPECT_NEAR(led_->GetLampHeight(view_.get()), 0.2f, 1e-6);
  led_->StoreWidth(0.05f);
  EXPECT_EQ(led_->GetSize(), osg::Vec2f(0.05f, 0.05f)) << "a round LED keeps width = height";
  led_->SetProperty(led_->GetId(), "form", kt::com::Variant::Int(0));
  EXPECT_FALSE(led_->IsRound());
  led_->StoreWidth(0.2f);
  EXPECT_EQ(led_->GetSize(), osg::Vec2f(0.2f, 0.05f)) << "a rectangle keeps its height";
  EXPECT_NEAR(led_->GetLampHeight(view_.get()), 0.05f, 1e-6);
  // Alignment 4 reserves no space: the lamp plus twice the margin.
  led_->SetProperty(led_->GetId(), "subnumeric_alignment", kt::com::Variant::Int(4));
  led_->SetProperty(led_->GetId(), "subnumeric_enable", kt::com::Variant::Int(1));
  EXPECT_TRUE(led_->IsAnyChildVisible());
  led_->BuildViewNodes(view_.get());
  const osg::Vec2f extent = led_->GetExtent(view_.get());
  EXPECT_NEAR(extent.x(), 0.2f + 2 * VhCInstrumentLed::kMargin, 1e-6);
  EXPECT_NEAR(extent.y(), 0.05f + 2 * VhCInstrumentLed::kMargin, 1e-6);
}

// A round lamp (and a gauge's dial) is a circle in any view: a pane (its viewport) and the
// full-screen view, whose master camera has no viewport and whose slaves draw one screen each
// (the lamp took the screen's aspect there: 157 x 98 pixels on a screen of 1600 x 1000).
TEST_F(Led, RoundLampIsACircleInAnyViewAndInFullScreen) {
  scenorama::render::FullscreenState& fullscreen = scenorama::render::GetFullscreenState();
  const struct {
    const char* what;
    int width, height;  // of the pane's viewport, or of each full-screen slave's
    int slaves;         // 0: a pane
  } cases[] = {
      {"a wide pane", 800, 400, 0},
      {"a tall pane", 300, 600, 0},
      {"full screen on one screen", 1600, 1000, 1},
      {"full screen on two screens", 1280, 1024, 2},
  };
  for (const auto& c : cases) {
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    if (c.slaves == 0) {
      view->getCamera()->setViewport(0, 0, c.width, c.height);
    } else {
      view->getCamera()->setViewport(nullptr);
      for (int i = 0; i < c.slaves; ++i) {
        osg::ref_ptr<osg::Camera> slave = new osg::Camera;
        slave->setViewport(0, 0, c.width, c.height);
        view->addSlave(slave.get(), true);
      }
    }
    fullscreen.active = c.slaves > 0;
    const float lamp_width = led_->GetSize().x();
    // On the screen: width w * pixel width, height h * pixel height.
    EXPECT_NEAR(led_->GetLampHeight(view.get()) * static_cast<float>(c.height),
                lamp_width * static_cast<float>(c.width), 1e-3)
        << c.what;
    EXPECT_NEAR(VhCInstrumentGauge::GetViewAspect(view.get()),
                static_cast<float>(c.width) / static_cast<float>(c.height), 1e-6)
        << c.what;
  }
  fullscreen.active = false;
}

TEST_F(Led, RoundKey) {
  const auto save = [&](bool round) {
    led_->StoreForm(round ? 1 : 0);
    const std::string path = TempPath("led.ini");
    {
      VhCIniAccessObject ini;
      EXPECT_EQ(ini.Open(path, VhCIniAccessObject::kModeWrite), S_OK);
      EXPECT_EQ(led_->SaveIni("INSTRUMENT_1", &ini), S_OK);
      ini.Close();
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  EXPECT_NE(save(true).find("Round=1"), std::string::npos);
  std::string stored = save(false);
  const auto at = stored.find("Round=0");
  ASSERT_NE(at, std::string::npos);
  stored.erase(at, 7);
  struct Case {
    const char* line;
    bool round;
  };
  for (const Case& c : {Case{"Round=1", true}, Case{"Round= 1 ", true}, Case{"Round=0", false},
                        Case{"Round=abc", false}, Case{"Round=", true}, Case{"", true}}) {
    led_->StoreForm(c.round ? 0 : 1);
    auto ini = OpenIni(stored + "\n" + c.line + "\n");
    EXPECT_EQ(led_->LoadIni("INSTRUMENT_1", ini.get()), S_OK);
    EXPECT_EQ(led_->IsRound(), c.round) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace scenorama::instruments::testing
