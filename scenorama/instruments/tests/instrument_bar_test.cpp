// The bar instrument without GL: the tick tables of the scale, the labels, the extent, the fill
// and the colours per view, the orientation keys, and the bar built from a stored kind.
#include "scenorama/instruments/instrument_bar.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <osgViewer/View>
#include <sstream>

#include "instruments_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/instruments/instrument_led.h"
#include "scenorama/scene/observer.h"

namespace scenorama::instruments::testing {
namespace {

// ---- Ticks
// ---------------------------------------------------------------------------------------

struct TickCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and hold only
  // characters that GoogleTest accepts in a name.
  const char* name;
  // The arguments of ComputeScaleTicks in their order, in units of the scale; the expected values
  // below are shares of the span from minimum to maximum.
  float minimum, maximum, start, delta, count;
  // An expected count of 0 stands for a set without ticks; its first and step are then not
  // compared.
  std::int32_t majors;
  float major_first, major_step;
  std::int32_t minors;
  float minor_first, minor_step;
};

// "Quarters" traced: the span is 100, so the major step is 25 / 100 = 0.25 and floor(1.001 / 0.25)
// = 4 gives 4 + 1 = 5 ticks. A count of 1 halves the step to 0.125, and floor(1.001 / 0.125) = 8
// gives 9 minor ticks. In "MaximumKeptDespiteRounding" the 1.001 keeps the tick at the maximum:
// 1.001 * 7 = 7.007 still floors to 7, so 8 ticks. A count of 0 there makes the minor ticks equal
// to the major ones. "CountMinusTwo" stops at the divisor -1, "CountHuge" at a minor step below
// 0.001.
const TickCase kTickCases[] = {
    {"Quarters", 0, 100, 0, 25, 1, 5, 0.0f, 0.25f, 9, 0.0f, 0.125f},
    // The minor ticks start below the first major tick, down to the minimum.
    {"StartTen", 0, 100, 10, 20, 1, 5, 0.1f, 0.2f, 11, 0.0f, 0.1f},
    {"DeltaZero", 0, 100, 0, 0, 3, 0, 0, 0, 0, 0, 0},
    {"EmptySpan", 50, 50, 0, 10, 3, 0, 0, 0, 0, 0, 0},
    {"TwoHundred", 0, 200, 0, 20, 3, 11, 0.0f, 0.1f, 41, 0.0f, 0.025f},
    {"MaximumKeptDespiteRounding", 0, 0.7f, 0, 0.1f, 0, 8, 0.0f, 1 / 7.0f, 8, 0.0f, 1 / 7.0f},
    {"CountMinusTwo", 0, 100, 0, 25, -2, 5, 0.0f, 0.25f, 0, 0, 0},
    {"CountHuge", 0, 100, 0, 25, 1e9f, 5, 0.0f, 0.25f, 0, 0, 0},
    // Far beyond the maximum: no major ticks; the minor ones moved down in closed form.
    {"StartFarAway", 0, 100, 1e9f, 25, 1, 0, 0, 0, 9, 0.0f, 0.125f},
    {"StartFarBelow", 0, 100, -1e9f, 25, 1, 0, 0, 0, 0, 0, 0},
    {"NotFinite", 0, std::numeric_limits<float>::infinity(), 0, 25, 1, 0, 0, 0, 0, 0, 0},
};

class BarTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(BarTicks, Table) {
  const TickCase& c = GetParam();
  // The last argument is the smallest number of ticks a set may have: a scale with room for a
  // single tick would give an empty set.
  const VhTScaleTicks ticks = ComputeScaleTicks(c.minimum, c.maximum, c.start, c.delta, c.count, 2);
  EXPECT_EQ(ticks.major.count, c.majors);
  EXPECT_EQ(ticks.minor.count, c.minors);
  if (c.majors > 0) {
    EXPECT_NEAR(ticks.major.first, c.major_first, 1e-5);
    EXPECT_NEAR(ticks.major.step, c.major_step, 1e-5);
  }
  if (c.minors > 0) {
    EXPECT_NEAR(ticks.minor.first, c.minor_first, 1e-5);
    EXPECT_NEAR(ticks.minor.step, c.minor_step, 1e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BarTicks, ::testing::ValuesIn(kTickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The instrument
// ------------------------------------------------------------------------------

class Bar : public InstrumentsTest {
 protected:
  // The common starting point: a scale from 0 to 100 with a major tick at each 25 and one minor
  // tick between, and a range of 20 to 80 for the colours. The tests change single settings from
  // here, so their expected numbers depend on these. A failed ASSERT in SetUp keeps the test body
  // from running with a null bar_.
  void SetUp() override {
    InstrumentsTest::SetUp();
    view_ = new osgViewer::View;
    view_->getCamera()->setViewport(0, 0, 800, 400);
    VhCInstrument* made =
        Collection()->CreateInstrument(VhEInstrumentKind_Bar, "Speed", true, true);
    ASSERT_NE(made, nullptr);
    bar_ = dynamic_cast<VhCInstrumentBar*>(made);
    ASSERT_NE(bar_, nullptr);
    bar_->StoreSignalName("Speed");
    bar_->StoreScaleRange(0, 100);
    bar_->StoreScaleStart(0);
    bar_->StoreScaleDelta(25);
    bar_->StoreScaleCount(1);
    bar_->StoreRange(20, 80);
    bar_->StoreInstrumentColor(255, 255, 255);
  }
  // Without an argument it answers for view_. The result is null when the view has no map object
  // or one of another class.
  VhCInstrumentBarMapObject* Map(osgViewer::View* view = nullptr) {
    return dynamic_cast<VhCInstrumentBarMapObject*>(
        bar_->GetMapObject(view != nullptr ? view : view_.get()));
  }
  // Reads the first colour only. A missing, empty or differently typed array gives (0, 0, 0, 0),
  // which matches none of the opaque range colours, so the comparison fails instead of reading
  // past the array.
  static osg::Vec4f Colour(osg::Geometry* geometry) {
    auto* colours = dynamic_cast<osg::Vec4Array*>(geometry->getColorArray());
    return colours != nullptr && !colours->empty() ? (*colours)[0] : osg::Vec4f();
  }
  // Keeps the order of the drawables, so the comparisons also check the order of the labels. A
  // null geode, as after a build without a scale, gives an empty list.
  static std::vector<std::string> Labels(osg::Geode* geode) {
    std::vector<std::string> out;
    for (unsigned i = 0; geode != nullptr && i < geode->getNumDrawables(); ++i) {
      auto* text = dynamic_cast<osgText::Text*>(geode->getDrawable(i));
      if (text != nullptr) out.push_back(text->getText().createUTF8EncodedString());
    }
    return out;
  }
  // A tick is a line of two vertices and all ticks of a set share the first drawable: 10 vertices
  // are 5 ticks. A null or empty geode counts as 0.
  static unsigned Ticks(osg::Geode* geode) {
    if (geode == nullptr || geode->getNumDrawables() == 0) return 0;
    auto* geometry = geode->getDrawable(0)->asGeometry();
    return static_cast<unsigned>(geometry->getVertexArray()->getNumElements() / 2);
  }
  osg::ref_ptr<osgViewer::View> view_;
  // Set in SetUp from the collection's new instrument; the fixture takes no reference of its own
  // and does not release it.
  VhCInstrumentBar* bar_ = nullptr;
};

TEST_F(Bar, ConstructionAndStoredKind) {
  EXPECT_EQ(bar_->GetKind(), VhEInstrumentKind_Bar);
  EXPECT_EQ(bar_->GetKindCaption(), "Bar");
  EXPECT_EQ(bar_->GetSize(), osg::Vec2f(0.05f, 0.2f));
  EXPECT_FALSE(bar_->IsHorizontal());
  ASSERT_EQ(bar_->GetChildInstrumentCount(), 1);
  EXPECT_EQ(bar_->GetChildInstruments()[0]->GetKind(), VhEInstrumentKind_Numeric);
  EXPECT_FALSE(bar_->GetChildInstruments()[0]->IsVisible()) << "the sub-numeric starts hidden";
  EXPECT_EQ(bar_->GetChildInstruments()[0]->GetInstrumentModelObject(), nullptr);
  // A numeric whose kind becomes 2 is replaced by a bar.
  VhCInstrument* numeric = Collection()->AddNumericInstrument("Other", true, true, false);
  // Changing the kind cannot change the class of an existing object, so ReplaceInstrument has to
  // hand back another one; the cast below checks the class of that result.
  numeric->SetKind(VhEInstrumentKind_Bar);
  VhCInstrument* replaced = Collection()->ReplaceInstrument(numeric);
  EXPECT_NE(dynamic_cast<VhCInstrumentBar*>(replaced), nullptr);
}

TEST_F(Bar, LabelsAndTicksOfAView) {
  bar_->BuildViewNodes(view_.get());
  ASSERT_NE(Map(), nullptr);
  EXPECT_EQ(Labels(Map()->m_labelGeode.get()),
            (std::vector<std::string>{"0", "25", "50", "75", "100"}));
  EXPECT_EQ(Ticks(Map()->m_majorTickGeode.get()), 5u);
  // Minor ticks also stand where major ones do: nine at steps of 0.125 from 0 to 1, five of them
  // on the quarters.
  EXPECT_EQ(Ticks(Map()->m_minorTickGeode.get()), 9u);

  bar_->StoreScaleStart(10);
  bar_->StoreScaleDelta(20);
  bar_->InvalidateViews();
  bar_->BuildViewNodes(view_.get());
  // Start 10 and delta 20 give shares 0.1, 0.3, 0.5, 0.7 and 0.9; the next one, 1.1, lies past the
  // maximum, so 90 is the last label.
  EXPECT_EQ(Labels(Map()->m_labelGeode.get()),
            (std::vector<std::string>{"10", "30", "50", "70", "90"}));

  // No delta: fill and frame only, and no label space.
  const osg::Vec2f with_labels = bar_->GetExtent(view_.get());
  // ComputeScaleTicks returns before it makes a set when delta is 0. The extent with labels had to
  // be read before this line, because GetExtent follows the settings of the moment.
  bar_->StoreScaleDelta(0);
  bar_->BuildViewNodes(view_.get());
  EXPECT_EQ(Map()->m_labelGeode, nullptr);
  EXPECT_EQ(Ticks(Map()->m_majorTickGeode.get()), 0u);
  EXPECT_TRUE(Map()->m_fillGeometry.valid());
  EXPECT_TRUE(Map()->m_frameGeometry.valid());
  EXPECT_LT(bar_->GetExtent(view_.get()).x(), with_labels.x());
}

// The labels come from the scale and not from the size: a label value that was divided by the
// width or height would print as inf or nan here. Both orientations are tried, since they use
// different sides as the length.
TEST_F(Bar, ZeroWidthPrintsNumbers) {
  for (const bool horizontal : {false, true}) {
    bar_->StoreVertical(horizontal ? 0 : 1);
    bar_->StoreSize(0.0f, 0.0f);
    bar_->BuildViewNodes(view_.get());
    EXPECT_EQ(Labels(Map()->m_labelGeode.get()),
              (std::vector<std::string>{"0", "25", "50", "75", "100"}));
  }
}

TEST_F(Bar, ExtentReservesTheLabels) {
  bar_->BuildViewNodes(view_.get());
  const osg::Vec2f vertical = bar_->GetExtent(view_.get());
  const osg::Vec2f offset = bar_->GetBarOffset(view_.get());
  // Vertical: labels on the right, half a label height above and below.
  EXPECT_GT(vertical.x(), 0.05f + VhCInstrumentBar::kTickGap + VhCInstrumentBar::kMajorTickLength);
  // The offset is the gap between the instrument's origin and the bar. For a vertical bar its y
  // part is the room below, and the same room is kept above, hence twice.
  EXPECT_NEAR(vertical.y(), 0.2f + 2 * offset.y(), 1e-6);
  bar_->StoreVertical(0);
  bar_->StoreSize(0.2f, 0.05f);
  const osg::Vec2f horizontal = bar_->GetExtent(view_.get());
  const osg::Vec2f h_offset = bar_->GetBarOffset(view_.get());
  // For a horizontal bar the scale lies below, so the y offset holds the gap, the tick and the
  // labels, while half a label hangs over at both ends in x.
  EXPECT_GT(h_offset.y(), VhCInstrumentBar::kTickGap + VhCInstrumentBar::kMajorTickLength);
  EXPECT_NEAR(horizontal.x(), 0.2f + 2 * h_offset.x(), 1e-6);
}

// The range 20 to 80 picks the frame's colour and the scale 0 to 100 the fill, independently of
// each other: 10 fills a tenth but is under the range, and 150 is cut to a full bar. The fill
// itself keeps the instrument's colour throughout.
TEST_F(Bar, FillAndColoursFollowTheValue) {
  struct Case {
    double value;
    float fill;
    osg::Vec4f frame;
  };
  const osg::Vec4f under(1, 1, 0, 1), inside(0, 1, 0, 1), over(1, 0, 0, 1);
  bar_->StoreRangeColors(under, inside, over);
  osg::ref_ptr<osgViewer::View> second = new osgViewer::View;
  second->getCamera()->setViewport(0, 0, 400, 300);
  bar_->BuildViewNodes(view_.get());
  // Two views of different size have their own map objects and offsets, so a matrix or colour
  // stored for one view only would show up in the other.
  bar_->BuildViewNodes(second.get());
  for (const Case& c : {Case{-5, 0.0f, under}, Case{10, 0.1f, under}, Case{50, 0.5f, inside},
                        Case{90, 0.9f, over}, Case{150, 1.0f, over}}) {
    // The value is set once on the instrument; UpdateView then carries it into the nodes of one
    // view at a time, without a new build.
    bar_->SetValue(VhTInstrumentVariant::FromDouble(c.value));
    for (osgViewer::View* view : {view_.get(), second.get()}) {
      bar_->UpdateView(view);
      VhCInstrumentBarMapObject* map = Map(view);
      const osg::Matrixd m = map->m_valueTransform->getMatrix();
      const osg::Vec2f o = bar_->GetBarOffset(view);
      // The fill's top edge moves to f of the height; the bottom stays.
      const osg::Vec3d top = osg::Vec3d(o.x(), o.y() + 0.2, 0) * m;
      const osg::Vec3d bottom = osg::Vec3d(o.x(), o.y(), 0) * m;
      // Example: 90 gives a share of 0.9, so the top edge stands 0.2 * 0.9 = 0.18 above the bottom
      // edge.
      EXPECT_NEAR(top.y() - o.y(), 0.2 * c.fill, 1e-5) << c.value;
      EXPECT_NEAR(bottom.y(), o.y(), 1e-6);
      EXPECT_EQ(Colour(map->m_frameGeometry.get()), c.frame) << c.value;
      EXPECT_EQ(Colour(map->m_fillGeometry.get()), bar_->GetInstrumentColor());
    }
  }
  // Empty scale: only a value above the maximum fills.
  bar_->StoreScaleRange(50, 50);
  // With minimum and maximum both 50 there is no span to divide by, so the result must be exactly
  // 0 or 1 and not nan.
  EXPECT_FLOAT_EQ(bar_->GetNormalizedValue(50), 0.0f);
  EXPECT_FLOAT_EQ(bar_->GetNormalizedValue(51), 1.0f);
}

// OSG multiplies row vectors from the left, so the leftmost matrix acts first: the fixed edge goes
// to the origin, the bar is scaled along its length, and the edge goes back. The direct form has
// to give the same numbers. In the second case y is scaled by 0.5 and moved by 0.0137 * (1 - 0.5)
// = 0.00685, and x stays as it is.
TEST(BarValueMatrix, EqualsTheProductOfItsThreeSteps) {
  struct Case {
    float x, y, share;
    bool horizontal;
  };
  // Covers an empty and a full bar, a share close to 0, and an edge far from the origin, where
  // rounding shows first.
  const Case cases[] = {{0.0f, 0.0f, 0.0f, false},   {0.05f, 0.0137f, 0.5f, false},
                        {0.05f, 0.0137f, 0.5f, true}, {0.3f, 0.1f, 1.0f, true},
                        {-2.5f, 1e5f, 0.123f, false}, {0.0f, 0.02f, 1e-7f, true}};
  for (const Case& c : cases) {
    const osg::Matrixd scale = c.horizontal ? osg::Matrixd::scale(c.share, 1.0, 1.0)
                                            : osg::Matrixd::scale(1.0, c.share, 1.0);
    const osg::Matrixd three = osg::Matrixd::translate(-c.x, -c.y, 0.0) * scale *
                               osg::Matrixd::translate(c.x, c.y, 0.0);
    const osg::Matrixd one = VhCInstrumentBar::ValueMatrix(c.x, c.y, c.share, c.horizontal);
    ExpectSameMatrix(one, three, "share " + std::to_string(c.share));
  }
}

// The fill grows from the edge it was made at, also when the layout has moved since the nodes
// were built (wider labels move a horizontal bar's offset; the nodes follow at the next build).
TEST_F(Bar, FillGrowsFromTheEdgeItWasMadeAt) {
  bar_->StoreVertical(0);
  bar_->StoreSize(0.2f, 0.05f);
  bar_->BuildViewNodes(view_.get());
  const osg::Vec2f built = bar_->GetBarOffset(view_.get());
  // The range changes without a build after it, so the nodes keep the old layout while
  // GetBarOffset already answers for the new one. The assertion below makes sure the two really
  // differ; otherwise the test would prove nothing.
  bar_->StoreScaleRange(0, 1e7f);
  ASSERT_NE(bar_->GetBarOffset(view_.get()), built);
  // 5e6 on a scale up to 1e7 is a share of one half, whatever the layout.
  bar_->SetValue(VhTInstrumentVariant::FromDouble(5e6));
  bar_->UpdateView(view_.get());
  const auto* vertices =
      dynamic_cast<const osg::Vec3Array*>(Map()->m_fillGeometry->getVertexArray());
  ASSERT_NE(vertices, nullptr);
  const osg::Matrixd m = Map()->m_valueTransform->getMatrix();
  // Start values beyond any vertex, so the first vertex replaces both.
  float left = 1e30f;
  float right = -1e30f;
  for (const osg::Vec3f& v : *vertices) {
    left = std::min(left, v.x());
    right = std::max(right, v.x());
  }
  // The made edge must be the fixed point of the matrix. Scaling about the new offset instead
  // would shift it by half the distance between the two.
  EXPECT_NEAR((osg::Vec3d(left, 0, 0) * m).x(), left, 1e-6);
  EXPECT_NEAR((osg::Vec3d(right, 0, 0) * m).x(), left + 0.5 * (right - left), 1e-6);
}

TEST_F(Bar, HorizontalOrientationKey) {
  // Every key a bar writes, so that the scale's part of the load succeeds.
  const auto save = [&](bool horizontal) {
    bar_->StoreVertical(horizontal ? 0 : 1);
    const std::string path = TempPath("bar.ini");
    {
      // The inner block closes the file before it is read back, so the text is complete on disk.
      VhCIniAccessObject ini;
      EXPECT_EQ(ini.Open(path, VhCIniAccessObject::kModeWrite), S_OK);
      EXPECT_EQ(bar_->SaveIni("INSTRUMENT_1", &ini), S_OK);
      ini.Close();
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  for (const bool horizontal : {true, false}) {
    const std::string text = save(horizontal);
    EXPECT_NE(text.find(horizontal ? "HorizontalOrientation=1" : "HorizontalOrientation=0"),
              std::string::npos)
        << text;
  }
  // A complete bar without its orientation key; the cases append their own. If the key were not
  // found, erase would throw, so the text must come from a vertical bar.
  std::string stored = save(false);
  stored.erase(stored.find("HorizontalOrientation=0"),
               std::string("HorizontalOrientation=0").size());
  struct Case {
    const char* text;
    bool horizontal;
  };
  // Only the text 1, with or without blanks around it, means horizontal. Other numbers, words and
  // an empty value mean vertical.
  for (const Case& c : {Case{"1", true}, Case{" 1 ", true}, Case{"0", false}, Case{"2", false},
                        Case{"1.0", false}, Case{"abc", false}, Case{"", false}}) {
    // Sets the opposite of the expected orientation, so a load that leaves it untouched fails the
    // case.
    bar_->StoreVertical(c.horizontal ? 1 : 0);
    // The key lands in whatever section the saved text ends with, which has to be the one LoadIni
    // reads.
    auto ini = OpenIni(stored + "\nHorizontalOrientation=" + c.text + "\n");
    EXPECT_EQ(bar_->LoadIni("INSTRUMENT_1", ini.get()), S_OK);
    EXPECT_EQ(bar_->IsHorizontal(), c.horizontal) << '"' << c.text << '"';
  }
}

TEST_F(Bar, VerticalPropertyAndCopy) {
  // The nodes are built first, so that m_built turning false below can only come from the
  // property.
  bar_->BuildViewNodes(view_.get());
  ASSERT_TRUE(Map()->m_built);
  bar_->SetProperty(bar_->GetId(), "vertical", kt::com::Variant::Int(0));
  EXPECT_TRUE(bar_->IsHorizontal());
  EXPECT_FALSE(Map()->m_built) << "the views are rebuilt";
  VhCInstrumentBar* other = dynamic_cast<VhCInstrumentBar*>(
      Collection()->CreateInstrument(VhEInstrumentKind_Bar, "Copy", true, true));
  ASSERT_NE(other, nullptr);
  bar_->StoreSize(0.3f, 0.04f);
  // bar_ is horizontal since the property was set above, so both the orientation and the changed
  // size have to arrive in the copy.
  other->CopySettings(bar_);
  EXPECT_TRUE(other->IsHorizontal());
  EXPECT_EQ(other->GetSize(), osg::Vec2f(0.3f, 0.04f));
  // From a numeric: the bar's own default size.
  VhCInstrument* numeric = Collection()->AddNumericInstrument("N", true, true, false);
  other->CopySettings(numeric);
  EXPECT_EQ(other->GetSize(), osg::Vec2f(0.05f, 0.2f));
}

}  // namespace
}  // namespace scenorama::instruments::testing

namespace scenorama::instruments::testing {
namespace {

// The orientation of a bar and the form of an LED have no attribute in the type-4 schema: the
// instruments add theirs to their own model objects when they store their settings, and a stored
// object brings them back; an object without them reads as before (vertical, round).
TEST_F(Bar, OrientationAndFormLiveInTheirOwnModelObjects) {
  struct Case {
    std::int32_t kind;
    const char* attribute;
    // 0 is the value that differs from the default of both kinds, which is 1, so a setting that
    // was not carried over is noticed.
    std::int32_t set;
  } cases[] = {{VhEInstrumentKind_Bar, "vertical", 0}, {VhEInstrumentKind_Led, "form", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    VhCInstrument* source = Collection()->CreateInstrument(c.kind, "", true, true);
    VhCInstrument* fresh = Collection()->CreateInstrument(c.kind, "", true, true);
    // Reads the setting under test from either class. Whatever is not a bar is taken for an LED,
    // so another kind in the table needs its own branch.
    const auto shape = [](VhCInstrument* instrument) {
      if (auto* bar = dynamic_cast<VhCInstrumentBar*>(instrument)) return bar->GetVertical();
      return dynamic_cast<VhCInstrumentLed*>(instrument)->GetForm();
    };
    // Fetched before the settings are stored and used again afterwards: the attribute must be
    // added to this object and not to a replacement.
    kt::com::ComPtr<IModelObject> object = scenorama::access::GetObject(Model(), source->GetId());
    ASSERT_TRUE(object);
    EXPECT_FALSE(scenorama::access::HasAttribute(object.Get(), c.attribute))
        << "not before it is stored";
    source->SetProperty(source->GetId(), c.attribute, kt::com::Variant::Int(c.set));
    source->StoreSettingsInModel();
    auto attribute = scenorama::access::GetAttribute(object.Get(), c.attribute);
    ASSERT_TRUE(attribute);
    EXPECT_EQ(scenorama::access::GetValueText(attribute.Get()), "0");
    EXPECT_EQ(scenorama::access::GetTypeName(attribute.Get()), "int");
    // A copy of the stored object takes it back.
    EXPECT_EQ(shape(fresh), 1);
    fresh->CopyModelAttributes(object.Get());
    EXPECT_EQ(shape(fresh), 0);
    // A working copy without the attribute gives and takes settings all the same.
    VhCInstrument* copy = VhCInstruments::CreateByKind(c.kind, Document(), nullptr, "Copy", false,
                                                       false);
    copy->CopySettings(source);
    EXPECT_EQ(shape(copy), 0);
    // Turned back to 1 first, so that the 0 expected below can only have come from the copy.
    source->SetProperty(source->GetId(), c.attribute, kt::com::Variant::Int(1));
    EXPECT_NO_THROW(source->CopySettings(copy));
    EXPECT_EQ(shape(source), 0);
    // Made by CreateByKind and not through the collection, so the test gives up the reference
    // itself.
    copy->Release();
  }
}

}  // namespace
}  // namespace scenorama::instruments::testing
