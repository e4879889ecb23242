// The gauge instrument without GL: the needle on a screen circle in a non-square view, the
// ticks and labels of the scale, the equal width and height, and the construction.
#include "scenorama/instruments/instrument_gauge.h"

#include <cmath>
#include <cstdint>
#include <osgViewer/View>

#include "instruments_fixture.h"

namespace scenorama::instruments::testing {
namespace {

// The viewport is twice as wide as high, on purpose for these tests: positions are shares of the
// width and of the height, so a needle turned without regard to the aspect would run on an
// ellipse, which a square view would hide.
class Gauge : public InstrumentsTest {
 protected:
  void SetUp() override {
    InstrumentsTest::SetUp();
    view_ = new osgViewer::View;
    view_->getCamera()->setViewport(0, 0, 800, 400);
    VhCInstrument* made =
        Collection()->CreateInstrument(VhEInstrumentKind_Gauge, "Rpm", true, true);
    ASSERT_NE(made, nullptr);
    gauge_ = dynamic_cast<VhCInstrumentGauge*>(made);
    ASSERT_NE(gauge_, nullptr);
    gauge_->StoreInstrumentColor(255, 255, 255);
  }
  VhCInstrumentGaugeMapObject* Map() {
    return dynamic_cast<VhCInstrumentGaugeMapObject*>(gauge_->GetMapObject(view_.get()));
  }
  // The labels come in drawable order, which the tests rely on when they take the first and the
  // last one by index.
  static std::vector<std::string> Labels(osg::Geode* geode) {
    std::vector<std::string> out;
    for (unsigned i = 0; geode != nullptr && i < geode->getNumDrawables(); ++i) {
      auto* text = dynamic_cast<osgText::Text*>(geode->getDrawable(i));
      if (text != nullptr) out.push_back(text->getText().createUTF8EncodedString());
    }
    return out;
  }
  // Two vertices make one tick. Null and empty geodes both count as 0, so a test that needs to
  // tell them apart looks at the geode itself.
  static unsigned Ticks(osg::Geode* geode) {
    if (geode == nullptr || geode->getNumDrawables() == 0) return 0;
    return static_cast<unsigned>(
        geode->getDrawable(0)->asGeometry()->getVertexArray()->getNumElements() / 2);
  }
  // The needle's tip after the value's transform, in pixels relative to the pivot.
  osg::Vec2d TipInPixels() {
    // Vertex 1 of the needle is its tip, so this helper depends on the order in which the needle's
    // vertices are made. Pixels are needed to compare lengths: 0.1 of the width and 0.2 of the
    // height are both 80 pixels.
    VhCInstrumentGaugeMapObject* map = Map();
    const auto* vertices =
        dynamic_cast<const osg::Vec3Array*>(map->m_needleGeometry->getVertexArray());
    const osg::Vec3d tip = osg::Vec3d((*vertices)[1]) * map->m_needleTransform->getMatrix();
    const osg::Vec2f c = gauge_->GetPivot(view_.get());
    return {(tip.x() - c.x()) * 800.0, (tip.y() - c.y()) * 400.0};
  }
  osg::ref_ptr<osgViewer::View> view_;
  VhCInstrumentGauge* gauge_ = nullptr;
};

TEST_F(Gauge, Construction) {
  EXPECT_EQ(gauge_->GetKind(), VhEInstrumentKind_Gauge);
  EXPECT_EQ(gauge_->GetKindCaption(), "Gauge");
  EXPECT_EQ(gauge_->GetSize(), osg::Vec2f(0.25f, 0.25f));
  ASSERT_EQ(gauge_->GetChildInstrumentCount(), 1);
  EXPECT_FALSE(gauge_->GetChildInstruments()[0]->IsVisible());
  // SetWidth and StoreWidth both have to change the height too, since a gauge keeps its two sides
  // equal.
  gauge_->SetWidth(0.3f);
  EXPECT_EQ(gauge_->GetSize(), osg::Vec2f(0.3f, 0.3f));
  gauge_->StoreWidth(0.1f);
  EXPECT_EQ(gauge_->GetSize(), osg::Vec2f(0.1f, 0.1f));
}

// The needle sweeps 240 degrees clockwise, from 210 at the minimum to -30 at the maximum. For 50
// on -100 to 100 the share is 0.75, so the angle is 210 - 0.75 * 240 = 30. Values outside the
// scale stop at its ends.
TEST_F(Gauge, NeedleTurnsOnAScreenCircle) {
  gauge_->StoreScaleRange(-100, 100);
  gauge_->BuildViewNodes(view_.get());
  struct Case {
    double value;
    double degrees;
  };
  // Negative until the first case has been measured; the length found there is the one the other
  // cases are held to.
  double radius = -1.0;
  for (const Case& c : {Case{0, 90}, Case{-100, 210}, Case{100, -30}, Case{-500, 210},
                        Case{500, -30}, Case{50, 30}}) {
    gauge_->SetValue(VhTInstrumentVariant::FromDouble(c.value));
    gauge_->UpdateView(view_.get());
    const osg::Vec2d tip = TipInPixels();
    double angle = osg::RadiansToDegrees(std::atan2(tip.y(), tip.x()));
    // atan2 answers between -180 and 180, so 210 degrees arrives as -150 and is brought up by a
    // full turn. The expected -30 is left alone.
    if (c.degrees > 180 && angle < 0) angle += 360;
    EXPECT_NEAR(angle, c.degrees, 0.05) << c.value;
    if (radius < 0) radius = tip.length();
    EXPECT_NEAR(tip.length(), radius, 0.01) << "a circle on the screen: " << c.value;
  }
}

// From left to right: the pivot goes to the origin, y is brought to the unit of x, the needle
// turns, and the last two steps undo the first two. With aspect 2 and a quarter turn, the point
// (1, 0) beside the pivot becomes (0, 2), which on 800 by 400 is 800 pixels both times.
TEST(GaugeNeedleMatrix, EqualsTheProductOfItsFiveSteps) {
  struct Case {
    float cx, cy, aspect;
    double radians;
  };
  // Mixes turns of both signs, a negative zero and nearly a full turn with views wider and
  // narrower than high, and with pivots on the axes and far away.
  const Case cases[] = {
      {0.0f, 0.0f, 1.0f, 0.0},           {0.1376f, 0.2104f, 2.0f, 0.7f},
      {0.1376f, 0.2104f, 0.5f, -2.3f},   {0.3f, 0.1f, 1.7777778f, 3.14159265},
      {-0.25f, 4.5f, 0.3333f, -4.1887902}, {1e-7f, -3e5f, 123.456f, 1e-9},
      {0.5f, 0.4f, 1.25f, -1.5707963},   {0.0f, 0.2f, 1.0f, 6.2831853},
      {0.2f, 0.0f, 2.0f, -0.0},          {0.0f, 0.0f, 0.75f, -3.0},
  };
  for (const Case& c : cases) {
    const osg::Matrixd five =
        osg::Matrixd::translate(-c.cx, -c.cy, 0.0) * osg::Matrixd::scale(1.0, 1.0 / c.aspect, 1.0) *
        osg::Matrixd::rotate(c.radians, osg::Vec3d(0, 0, 1)) *
        osg::Matrixd::scale(1.0, c.aspect, 1.0) * osg::Matrixd::translate(c.cx, c.cy, 0.0);
    const osg::Matrixd one = VhCInstrumentGauge::NeedleMatrix(c.cx, c.cy, c.aspect, c.radians);
    ExpectSameMatrix(one, five, "radians " + std::to_string(c.radians));
  }
}

TEST_F(Gauge, TicksAndLabels) {
  // The major step is 20 / 200 = 0.1, which gives 10 + 1 ticks. Three minor ticks between two
  // major ones divide it by 4 to 0.025, and floor(1.001 / 0.025) = 40 gives 41.
  gauge_->StoreScaleRange(0, 200);
  gauge_->StoreScaleStart(0);
  gauge_->StoreScaleDelta(20);
  gauge_->StoreScaleCount(3);
  gauge_->BuildViewNodes(view_.get());
  EXPECT_EQ(Labels(Map()->m_labelGeode.get()),
            (std::vector<std::string>{"0", "20", "40", "60", "80", "100", "120", "140", "160",
                                      "180", "200"}));
  EXPECT_EQ(Ticks(Map()->m_majorTickGeode.get()), 11u);
  EXPECT_EQ(Ticks(Map()->m_minorTickGeode.get()), 41u) << "every 5";
  // The leftmost label ends left of the pivot, the rightmost starts right of it.
  auto* first = dynamic_cast<osgText::Text*>(Map()->m_labelGeode->getDrawable(0));
  auto* last = dynamic_cast<osgText::Text*>(Map()->m_labelGeode->getDrawable(10));
  EXPECT_EQ(first->getAlignment(), osgText::Text::RIGHT_BASE_LINE);
  EXPECT_EQ(last->getAlignment(), osgText::Text::LEFT_BASE_LINE);

  // An empty scale: needle and hub only.
  gauge_->StoreScaleRange(50, 50);
  // The span of 0 ends the tick computation at once. The geodes from the earlier build must be
  // gone, not merely empty, so no old label stays on the screen.
  gauge_->BuildViewNodes(view_.get());
  EXPECT_EQ(Map()->m_labelGeode, nullptr);
  EXPECT_EQ(Map()->m_majorTickGeode, nullptr);
  EXPECT_TRUE(Map()->m_needleGeometry.valid());
  EXPECT_TRUE(Map()->m_hubGeometry.valid());
  // A far scale start or a huge tick count returns at once.
  gauge_->StoreScaleRange(0, 100);
  // The start lies at a share of 1e7, so no major tick fits below the maximum. The huge count
  // makes the minor step far smaller than 0.001, which gives none either; neither case walks over
  // the ticks one by one.
  gauge_->StoreScaleStart(1e9f);
  gauge_->StoreScaleCount(1e9f);
  gauge_->BuildViewNodes(view_.get());
  EXPECT_EQ(Ticks(Map()->m_majorTickGeode.get()), 0u);
  EXPECT_EQ(Ticks(Map()->m_minorTickGeode.get()), 0u);
}

// Unlike a bar, whose fill keeps the instrument's colour, the gauge colours the needle and the hub
// alike by the range: 10 is under 20, 50 is inside, 90 is over 80.
TEST_F(Gauge, NeedleAndHubTakeTheRangeColour) {
  gauge_->StoreScaleRange(0, 100);
  gauge_->StoreRange(20, 80);
  const osg::Vec4f under(1, 1, 0, 1), inside(0, 1, 0, 1), over(1, 0, 0, 1);
  gauge_->StoreRangeColors(under, inside, over);
  gauge_->BuildViewNodes(view_.get());
  for (const auto& [value, colour] :
       {std::pair{10.0, under}, std::pair{50.0, inside}, std::pair{90.0, over}}) {
    gauge_->SetValue(VhTInstrumentVariant::FromDouble(value));
    // The nodes are built once before the loop, so the new colour must reach the existing
    // geometries through the update alone.
    gauge_->UpdateView(view_.get());
    for (osg::Geometry* geometry : {Map()->m_needleGeometry.get(), Map()->m_hubGeometry.get()}) {
      const auto* colours = dynamic_cast<const osg::Vec4Array*>(geometry->getColorArray());
      ASSERT_NE(colours, nullptr);
      EXPECT_EQ((*colours)[0], colour) << value;
    }
  }
}

}  // namespace
}  // namespace scenorama::instruments::testing
