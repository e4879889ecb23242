// The numeric instrument without GL: texts, the width template, the background descent, the
// colours, the alignment placement and the nodes of a view. Glyph metrics come from the bundled
// font; the tests assert relations between them, not their sizes.
#include <osgViewer/View>

#include "instruments_fixture.h"
#include "scenorama/instruments/instrument_group.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/scene/observer.h"

namespace scenorama::instruments::testing {
namespace {

class Numeric : public InstrumentsTest {
 protected:
  void SetUp() override {
    InstrumentsTest::SetUp();
    view_ = new osgViewer::View;
    view_->getCamera()->setViewport(0, 0, 400, 300);
    numeric_ = dynamic_cast<VhCInstrumentNumeric*>(
        Collection()->AddNumericInstrument("Speed", true, true, false));
    ASSERT_NE(numeric_, nullptr);
    numeric_->StoreSignalName("Speed");
    numeric_->StoreUnit("km/h");
  }
  VhCInstrumentNumericMapObject* Map() {
    return dynamic_cast<VhCInstrumentNumericMapObject*>(numeric_->GetMapObject(view_.get()));
  }
  osg::ref_ptr<osgViewer::View> view_;
  VhCInstrumentNumeric* numeric_ = nullptr;
};

TEST_F(Numeric, WidthTemplateFollowsTheFormat) {
  struct Case {
    float predecimal;
    float decimals;
    const char* text;
  };
  for (const Case& c : {Case{6, 1, "5555555.5"}, Case{6, 0, "5555555"}, Case{0, 2, "5.55"},
                        Case{-3, -1, "5"}}) {
    numeric_->StoreFormat(c.predecimal, c.decimals);
    EXPECT_EQ(numeric_->GetWidthTemplate(), c.text);
  }
  numeric_->StoreFormat(1e30f, 1e30f);
  EXPECT_EQ(numeric_->GetWidthTemplate().size(), 51u + 1u + 50u) << "clamped to 50";
}

TEST_F(Numeric, BackgroundDescendsForDescendingLetters) {
  EXPECT_FLOAT_EQ(VhCInstrumentNumeric::BackgroundDescent("Speedkm/h", 1.0f), 0.23f);
  EXPECT_FLOAT_EQ(VhCInstrumentNumeric::BackgroundDescent("ForceN", 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(VhCInstrumentNumeric::BackgroundDescent("TorQue", 2.0f), 0.46f);
  EXPECT_FLOAT_EQ(VhCInstrumentNumeric::BackgroundDescent("", 2.0f), 0.0f);
}

TEST_F(Numeric, ColoursOfTheSubNumerics) {
  // A plain numeric: labels in the instrument colour, the value in its range colour.
  numeric_->StoreRange(0, 10);
  numeric_->SetValue(VhTInstrumentVariant::FromDouble(11));
  EXPECT_EQ(numeric_->GetLabelColor(), numeric_->GetInstrumentColor());
  EXPECT_EQ(numeric_->GetValueColor(), osg::Vec4f(1, 0, 0, 1));

  VhCInstrumentScaled bar(Document(), nullptr, "Bar", false, false);
  bar.SetKind(VhEInstrumentKind_Bar);
  auto* sub = new VhCInstrumentNumeric(Document(), &bar, "Sub", false, false);
  bar.AddChildInstrument(sub);
  ASSERT_EQ(sub->GetGroupKind(), VhEInstrumentKind_Bar);
  sub->StoreInstrumentColor(255, 255, 255);
  sub->StoreAlignment(4);
  const osg::Vec4f contrast = ContrastColor(sub->GetInstrumentColor());
  EXPECT_EQ(sub->GetLabelColor(), contrast);
  EXPECT_EQ(sub->GetValueColor(), contrast);
  sub->StoreBackgroundEnabled(true);
  EXPECT_EQ(sub->GetLabelColor(), sub->GetInstrumentColor());
  EXPECT_EQ(sub->GetValueColor(), sub->GetRangeColor(sub->GetValue()));

  VhCInstrumentGroup led(Document(), nullptr, "Led", false, false);
  led.SetKind(VhEInstrumentKind_Led);
  auto* led_sub = new VhCInstrumentNumeric(Document(), &led, "Sub", false, false);
  led.AddChildInstrument(led_sub);
  led_sub->StoreAlignment(4);
  EXPECT_EQ(led_sub->GetValueColor(), led_sub->GetInstrumentColor());
}

TEST_F(Numeric, AlignmentPlacesAroundTheParent) {
  // Without nodes the numeric's own extent is (0, 0); the parent's extent (0.4, 0.2) and size
  // (0.2, 0.1) put its body from (0.1, 0.05) to (0.3, 0.15).
  struct Case {
    int alignment;
    float x;
    float y;
  };
  const Case cases[] = {{0, 0.095f, 0.15f}, {1, 0.2f, 0.155f}, {2, 0.305f, 0.15f},
                        {3, 0.095f, 0.1f},  {4, 0.2f, 0.1f},   {5, 0.305f, 0.1f},
                        {6, 0.095f, 0.05f}, {7, 0.2f, 0.045f}, {8, 0.305f, 0.05f},
                        {9, 0.2f, 0.1f},    {-1, 0.2f, 0.1f}};
  for (const Case& c : cases) {
    numeric_->StoreAlignment(c.alignment);
    const osg::Vec2f p = numeric_->PlaceRelativeTo(view_.get(), {0.7f, 0.7f}, {0.4f, 0.2f},
                                                   {0.2f, 0.1f});
    EXPECT_NEAR(p.x(), c.x, 1e-6f) << c.alignment;
    EXPECT_NEAR(p.y(), c.y, 1e-6f) << c.alignment;
  }
  // With its texts built, below-centred (7) and centred (4) take its own extent into account.
  numeric_->SetNode(Collection()->GetOverlayNode());
  numeric_->BuildViewNodes(view_.get());
  const osg::Vec2f own = numeric_->GetExtent(view_.get());
  ASSERT_GT(own.x(), 0.0f);
  ASSERT_GT(own.y(), 0.0f);
  numeric_->StoreAlignment(7);
  osg::Vec2f p = numeric_->PlaceRelativeTo(view_.get(), {0, 0}, {0.4f, 0.2f}, {0.2f, 0.1f});
  EXPECT_NEAR(p.x(), 0.2f - own.x() / 2, 1e-6f);
  EXPECT_NEAR(p.y(), 0.05f - own.y() - 0.005f, 1e-6f);
  numeric_->StoreAlignment(4);
  p = numeric_->PlaceRelativeTo(view_.get(), {0, 0}, {0.4f, 0.2f}, {0.2f, 0.1f});
  EXPECT_NEAR(p.y(), 0.1f - own.y() / 2, 1e-6f);
}

TEST_F(Numeric, NodesOfAView) {
  numeric_->SetNode(Collection()->GetOverlayNode());
  numeric_->StoreFormat(6, 1);
  numeric_->SetValue(VhTInstrumentVariant::FromDouble(3.14159));
  numeric_->BuildViewNodes(view_.get());
  VhCInstrumentNumericMapObject* map = Map();
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->m_built);
  EXPECT_EQ(map->m_root->getNodeMask(), 0u) << "hidden until shown";
  EXPECT_TRUE(Collection()->GetOverlayNode()->containsNode(map->m_root.get()));
  ASSERT_TRUE(map->m_valueText.valid());
  EXPECT_EQ(map->m_valueText->getText().createUTF8EncodedString(), "3.1");
  EXPECT_EQ(map->m_valueText->getAlignment(), osgText::Text::RIGHT_BOTTOM_BASE_LINE);
  ASSERT_TRUE(map->m_unitGeode.valid());
  auto* unit = dynamic_cast<osgText::Text*>(map->m_unitGeode->getDrawable(0));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->getText().createUTF8EncodedString(), "[km/h]");
  // The value's right edge and the unit's left edge are one point: the name's width plus the
  // template's.
  EXPECT_FLOAT_EQ(unit->getPosition().x(), map->m_valueText->getPosition().x());
  auto* name = dynamic_cast<osgText::Text*>(map->m_nameGeode->getDrawable(0));
  float name_width = 0, name_height = 0, template_width = 0, template_height = 0;
  GetTextExtent(name, name_width, name_height);
  MeasureTextGlyphs(numeric_->GetWidthTemplate(), template_width, template_height, view_.get(),
                    14.0f);
  EXPECT_NEAR(unit->getPosition().x(), name_width + template_width, 1e-6f);
  EXPECT_FALSE(map->m_backgroundGeode.valid());

  // The per-frame update changes the value text only.
  numeric_->SetValue(VhTInstrumentVariant::FromDouble(1234.56));
  numeric_->UpdateView(view_.get());
  EXPECT_EQ(map->m_valueText->getText().createUTF8EncodedString(), "1234.6");
  EXPECT_FLOAT_EQ(unit->getPosition().x(), map->m_valueText->getPosition().x());

  // No unit: no brackets. A background below "Speed" descends by 0.23 of the extent height.
  numeric_->StoreUnit("");
  numeric_->StoreBackgroundEnabled(true);
  numeric_->BuildViewNodes(view_.get());
  map = Map();
  EXPECT_FALSE(map->m_unitGeode.valid());
  ASSERT_TRUE(map->m_backgroundGeode.valid());
  const osg::Vec2f extent = numeric_->GetExtent(view_.get());
  const osg::BoundingBox box = map->m_backgroundGeode->getBoundingBox();
  EXPECT_NEAR(box.yMin(), -0.23f * extent.y(), 1e-6f);
  EXPECT_NEAR(box.xMax(), extent.x(), 1e-6f);
  numeric_->StoreSignalName("Force");
  numeric_->BuildViewNodes(view_.get());
  EXPECT_NEAR(Map()->m_backgroundGeode->getBoundingBox().yMin(), 0.0f, 1e-6f);
}

// A text without characters takes no room: an instrument without a signal (a new one, or one
// "Not connected") measures its value and unit, and its background covers them; a font size that
// is not positive makes no texts at all.
TEST_F(Numeric, TextsWithoutCharactersOrSizeTakeNoRoom) {
  numeric_->SetNode(Collection()->GetOverlayNode());
  numeric_->StoreBackgroundEnabled(true);
  numeric_->SetValue(VhTInstrumentVariant::FromDouble(12.5));
  numeric_->BuildViewNodes(view_.get());
  const osg::Vec2f named = numeric_->GetExtent(view_.get());
  struct Case {
    const char* signal;
    const char* unit;
    std::int32_t font_size;
    bool texts;
  };
  for (const Case& c : {Case{"", "km/h", 14, true}, Case{"", "", 14, true},
                        Case{"Speed", "km/h", 0, false}, Case{"", "km/h", -14, false}}) {
    SCOPED_TRACE(std::string("\"") + c.signal + "\" [" + c.unit + "] " +
                 std::to_string(c.font_size));
    numeric_->StoreSignalName(c.signal);
    numeric_->StoreUnit(c.unit);
    numeric_->StoreFontSize(c.font_size);
    numeric_->BuildViewNodes(view_.get());
    const osg::Vec2f extent = numeric_->GetExtent(view_.get());
    const osg::BoundingSphere bound = Map()->m_root->getBound();
    ASSERT_TRUE(bound.valid() || !c.texts);
    if (bound.valid()) {
      EXPECT_LT(bound.radius(), 1.0f) << "the nodes stay near the origin";
    }
    if (!c.texts) {
      EXPECT_EQ(extent, osg::Vec2f(0, 0));
      EXPECT_FALSE(Map()->m_backgroundGeode.valid()) << "no background round nothing";
      continue;
    }
    EXPECT_GT(extent.x(), 0.0f);
    EXPECT_LT(extent.x(), named.x()) << "narrower than with its name";
    EXPECT_NEAR(extent.y(), named.y(), 0.5f * named.y()) << "one line high";
    // From the origin (where the name would begin) past the value and the unit.
    const osg::BoundingBox value = Map()->m_valueGeode->getBoundingBox();
    EXPECT_NEAR(extent.x(),
                c.unit[0] == '\0' ? value.xMax() : Map()->m_unitGeode->getBoundingBox().xMax(),
                1e-6f);
    ASSERT_TRUE(Map()->m_backgroundGeode.valid());
    const osg::BoundingBox background = Map()->m_backgroundGeode->getBoundingBox();
    EXPECT_NEAR(background.xMin(), 0.0f, 1e-6f);
    EXPECT_NEAR(background.xMax(), extent.x(), 1e-6f);
    EXPECT_NEAR(background.yMax() - background.yMin(), extent.y(), 1e-6f);
  }
}

TEST_F(Numeric, ShownWhereTheViewShowsItsObserver) {
  numeric_->SetNode(Collection()->GetOverlayNode());
  numeric_->StoreObserver(Observer("Free1"));
  numeric_->StoreOffset(0.1f, 0.1f);
  numeric_->ShowInView(view_.get());
  EXPECT_EQ(Map(), nullptr) << "the view does not show Free1: nothing is built";
  Observer("Free1")->AddCamera(view_->getCamera());
  numeric_->ShowInView(view_.get());
  ASSERT_NE(Map(), nullptr) << "built at the first show";
  EXPECT_NE(Map()->m_root->getNodeMask(), 0u);
  EXPECT_EQ(Map()->m_root->getMatrix().getTrans(), osg::Vec3d(0.1f, 0.1f, 0.0));
  // Outside the view it stays as it was (hidden by the paint manager before).
  numeric_->SetPlaced(false);
  numeric_->StoreOffset(2.0f, 0.1f);
  numeric_->ShowInView(view_.get());
  EXPECT_EQ(Map()->m_root->getNodeMask(), 0u);
  Observer("Free1")->RemoveCamera(view_->getCamera());
}

}  // namespace
}  // namespace scenorama::instruments::testing
