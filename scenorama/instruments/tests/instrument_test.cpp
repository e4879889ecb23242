// The instrument base: values by type code, texts, range colours, the view test, the full-screen
// shift, the setters' modified rules and the construction rules of the model object.
#include <cmath>
#include <cstring>
#include <limits>
#include <osgViewer/View>

#include "instruments_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/instruments/instrument_group.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"

namespace scenorama::instruments::testing {
namespace {

// Drives one instrument at a time through the fixture's document, collection and scene and checks
// what its getters return. Bit-pattern helpers build tagged values, so numeric reading is tested
// on exact bytes, while the other tests change offsets, sizes, colours or shared full-screen state
// and read back the result. Tests on the modified flag clear it just before the call they check,
// and the full-screen test puts the shared state back to its defaults at its end.
VhTInstrumentVariant Raw(std::int32_t code, std::uint64_t bits) {
  VhTInstrumentVariant v;
  std::memcpy(v.value, &bits, sizeof(bits));
  v.type = code;
  return v;
}

// Widens the four float bytes with zeros above them. On a little-endian host they land at the
// start of the value buffer once Raw has copied the pattern, which is where a float read looks.
std::uint64_t FloatBits(float f) {
  std::uint32_t b = 0;
  std::memcpy(&b, &f, sizeof(b));
  return b;
}

std::uint64_t DoubleBits(double d) {
  std::uint64_t b = 0;
  std::memcpy(&b, &d, sizeof(b));
  return b;
}

class InstrumentBase : public InstrumentsTest {
 protected:
  // The fixture's collection creates the instrument, and the tests use the returned pointer
  // without deleting it.
  VhCInstrument* Plain(const std::string& name = "") {
    return Collection()->CreateInstrument(kPlainKind, name, true, true);
  }
};

TEST_F(InstrumentBase, ValueReadsByTypeCode) {
  struct Case {
    std::int32_t code;
    std::uint64_t bits;
    double expected;
  };
  // The unused high bytes are zero, so reading too many bytes shows up: 0xFF as one signed byte is
  // -1, but as a wider integer it is 255. Patterns with the top bit set tell signed from unsigned:
  // 0x8000000000000000 must give 2^63, not -2^63.
  const Case cases[] = {
      {0, 0xFF, -1.0},                              // 8-bit signed
      {1, 0xFF, 255.0},                             // 8-bit unsigned
      {2, 0x8000, -32768.0},                        // 16-bit signed
      {3, 0xFFFF, 65535.0},                         // 16-bit unsigned
      {4, 0xFFFFFFFF, -1.0},                        // 32-bit signed
      {5, 0xFFFFFFFF, 4294967295.0},                // 32-bit unsigned: top bit set
      {6, 0xFFFFFFFFFFFFFFFFull, -1.0},             // 64-bit signed
      {7, 0x8000000000000000ull, 9223372036854775808.0},  // 64-bit unsigned: top bit
      {8, FloatBits(2.5f), 2.5},
      {9, FloatBits(-0.25f), -0.25},
      {10, DoubleBits(3.125), 3.125},
      {11, DoubleBits(-7.5), -7.5},
      {12, 1, 1.0},   // boolean: first byte 1
      {12, 2, 0.0},   // any other byte is false
      {13, 5, 0.0},   // unknown codes
      {-1, 5, 0.0},
  };
  // One instrument takes every case in turn, so each SetValue must replace both the bytes and the
  // type code left by the case before.
  VhCInstrument* instrument = Plain();
  for (const Case& c : cases) {
    instrument->SetValue(Raw(c.code, c.bits));
    EXPECT_DOUBLE_EQ(instrument->GetValue(), c.expected) << "code " << c.code;
  }
}

TEST_F(InstrumentBase, ValueTextFollowsTheFormat) {
  struct Case {
    float predecimal;
    float decimals;
    double value;
    const char* text;
  };
  // The first number is a minimum width that never cuts digits: 12345 with 2 predecimals still
  // prints as 12345.00. The second rounds: -12.25 lies exactly between two one-decimal texts and
  // goes to the even digit, -12.2. A null text means that just the length is checked.
  const Case cases[] = {
      {6, 1, 3.14159, "3.1"},     {8, 3, 3.14159, "3.142"},   {6, 0, 3.14159, "3"},
      {6, 1, -12.25, "-12.2"},    {2, 2, 12345.0, "12345.00"},
      // Counts from files are clamped before they reach the format.
      {1e9f, 1e9f, 1.0, nullptr}, {-5, -3, 2.0, "2"},
  };
  VhCInstrument* instrument = Plain();
  for (const Case& c : cases) {
    instrument->StoreFormat(c.predecimal, c.decimals);
    instrument->SetValue(VhTInstrumentVariant::FromDouble(c.value));
    const std::string text = instrument->GetValueText();
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    } else {
      // The decimals are limited to 50, so the value 1 gives 1 + 1 + 50 = 52 characters. The huge
      // predecimal count adds no padding.
      EXPECT_EQ(text.size(), 52u) << "1 digit, the point and 50 decimals";
    }
  }
}

TEST_F(InstrumentBase, BoundsOfTheRangeAreInside) {
  VhCInstrument* instrument = Plain();
  instrument->StoreRange(0.0f, 100.0f);
  osg::Vec4f under, inside, over;
  // Fetches the default colours, checks them below, then uses them as the expected results for
  // single values.
  instrument->GetRangeColors(under, inside, over);
  EXPECT_EQ(under, osg::Vec4f(1, 1, 0, 1));
  EXPECT_EQ(inside, osg::Vec4f(0, 1, 0, 1));
  EXPECT_EQ(over, osg::Vec4f(1, 0, 0, 1));
  EXPECT_EQ(instrument->GetRangeColor(100.0), inside);
  EXPECT_EQ(instrument->GetRangeColor(0.0), inside);
  // The closest misses on either side prove that both bounds are inclusive and that no tolerance
  // is applied.
  EXPECT_EQ(instrument->GetRangeColor(100.0001), over);
  EXPECT_EQ(instrument->GetRangeColor(-0.0001), under);
}

TEST_F(InstrumentBase, InViewWhenTheExtentTouchesTheView) {
  struct Case {
    float x;
    float y;
    bool in;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With the size 0.2 x 0.1, x = -0.2 puts the right edge at exactly 0, which still touches the
  // view, while -0.21 leaves it at -0.01, outside. On the far side the offset itself decides: 1.0
  // touches, 1.01 does not. NaN fails every ordered comparison, so the check must demand being
  // inside rather than look for being outside.
  const Case cases[] = {{-0.2f, 0.5f, true},  {-0.21f, 0.5f, false}, {1.0f, 1.0f, true},
                        {1.01f, 0.5f, false}, {0.5f, -0.1f, true},   {0.5f, -0.11f, false},
                        {nan, 0.5f, false},   {0.5f, INFINITY, false}};
  VhCInstrument* instrument = Plain();
  instrument->StoreSize(0.2f, 0.1f);
  for (const Case& c : cases) {
    instrument->StoreOffset(c.x, c.y);
    EXPECT_EQ(instrument->IsInView(nullptr), c.in) << c.x << ", " << c.y;
  }
  // A size that is not a number keeps it out as well.
  instrument->StoreOffset(0.5f, 0.5f);
  instrument->StoreSize(nan, 0.1f);
  EXPECT_FALSE(instrument->IsInView(nullptr));
}

TEST_F(InstrumentBase, FixedInstrumentSpansTheFullScreenSlaves) {
  osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
  osg::ref_ptr<osg::Camera> left = new osg::Camera;
  osg::ref_ptr<osg::Camera> right = new osg::Camera;
  // The order of adding gives the slave index that the shift uses: left is 0, right is 1.
  view->addSlave(left.get(), false);
  view->addSlave(right.get(), false);
  VhCInstrument* instrument = Plain();
  instrument->SetNode(new osg::Group);
  // The per-view nodes must exist before root_x can read a matrix from the view's map object.
  instrument->BuildViewNodes(view.get());
  instrument->StoreOffset(0.75f, 0.25f);
  const auto root_x = [&] {
    return instrument->GetMapObject(view.get())->m_root->getMatrix().getTrans().x();
  };
  EXPECT_FLOAT_EQ(root_x(), 0.75f) << "not in full-screen mode";

  // This is a reference to state shared with the rendering code, so the assignments below take
  // effect directly. The instrument's nodes follow when UpdatePosition is called after each
  // change.
  scenorama::render::FullscreenState& state = scenorama::render::GetFullscreenState();
  state.active = true;
  state.use_all_screens = false;
  state.screens = {0, 1};
  state.fullscreen_view = view;
  state.recorded_camera = right.get();
  instrument->UpdatePosition();
  // The root's x is offset x screens - s, where s is the index of the slave being drawn. For 0.75
  // on two screens that gives 1.5 - 1 = 0.5 on the right, 1.5 - 0 = 1.5 on the left and 1.5 + 1 =
  // 2.5 without a match.
  EXPECT_FLOAT_EQ(root_x(), 0.5f) << "second screen: 0.75 x 2 - 1";
  state.recorded_camera = left.get();
  instrument->UpdatePosition();
  EXPECT_FLOAT_EQ(root_x(), 1.5f) << "outside the first screen";
  state.recorded_camera = nullptr;
  instrument->UpdatePosition();
  EXPECT_FLOAT_EQ(root_x(), 2.5f) << "no slave matches: s = -1";
  // One screen: no shift.
  state.screens = {0};
  // The recorded camera is still null here, so the missing match has no effect once a single
  // screen is listed.
  instrument->UpdatePosition();
  EXPECT_FLOAT_EQ(root_x(), 0.75f);
  // The state outlives this test; without the reset, later tests would start in full-screen mode
  // with this view and its screens.
  scenorama::render::GetFullscreenState() = scenorama::render::FullscreenState{};
}

TEST_F(InstrumentBase, SettersMarkTheSceneModifiedOnlyOnAChange) {
  VhCInstrument* instrument = Plain("Speed");
  instrument->SetSignalName("Speed");
  // Clears whatever creation and the first SetSignalName left behind, so the next check sees the
  // effect of the repeated call alone.
  Document()->SetModifiedFlag(false);
  instrument->SetSignalName("Speed");
  EXPECT_FALSE(Document()->IsModified()) << "same text";
  instrument->SetSignalName("speed");
  EXPECT_TRUE(Document()->IsModified()) << "letter case counts";
  EXPECT_EQ(instrument->GetSignalName(), "speed");

  instrument->SetLegacyStreamIndex(3);
  Document()->SetModifiedFlag(false);
  instrument->SetLegacyStreamIndex(3);
  EXPECT_TRUE(Document()->IsModified()) << "stored and marked without comparing";

  Document()->SetModifiedFlag(false);
  // 192, 192, 192 is the colour a new instrument already has, so setting it counts as no change.
  instrument->SetInstrumentColor(192, 192, 192);
  EXPECT_FALSE(Document()->IsModified());
  instrument->SetInstrumentColor(10, 20, 30);
  EXPECT_TRUE(Document()->IsModified());
  // Red sits in the lowest byte, then green, then blue: 10 + 20 x 256 + 30 x 65536 = 1971210.
  EXPECT_EQ(instrument->GetInstrumentColorRef(), 10u | (20u << 8) | (30u << 16));
  EXPECT_FLOAT_EQ(instrument->GetInstrumentColor().g(), 20.0f / 255.0f);

  // The float form packs each channel truncated.
  instrument->StoreBackgroundColorF(osg::Vec4f(0.5f, 1.0f, 0.0f, 0.25f));
  // 0.5 x 255 = 127.5 is cut to 127, not rounded to 128. The packed form has no alpha, which is
  // read back from the float form below.
  EXPECT_EQ(instrument->GetBackgroundColorRef(), 127u | (255u << 8));
  EXPECT_FLOAT_EQ(instrument->GetBackgroundColor().a(), 0.25f);

  // SetPosition moves the nodes but does not mark the scene.
  Document()->SetModifiedFlag(false);
  instrument->SetPosition(0.3f, 0.4f);
  EXPECT_FALSE(Document()->IsModified());
  EXPECT_EQ(instrument->GetPosition(), osg::Vec2f(0.3f, 0.4f));
}

TEST_F(InstrumentBase, ConstructionTakesTheActiveViewsObserverAndMakesAModelObject) {
  // Must be set before the instrument is created, because the constructor picks up the observer at
  // that moment.
  views_port_.active_observer = Observer("Free1");
  VhCInstrument* instrument = Plain("Speed");
  EXPECT_EQ(instrument->GetObserver(), Observer("Free1"));
  EXPECT_EQ(instrument->GetKindCaption(), "Numeric") << "every instrument starts as kind 0";
  EXPECT_EQ(instrument->GetOffset(), osg::Vec2f(0.4f, 0.4f));
  EXPECT_EQ(instrument->GetFontSize(), 14);
  EXPECT_EQ(instrument->GetValueVariant().type, VhTInstrumentVariant::kFloat);
  IModelObject* object = instrument->GetInstrumentModelObject();
  ASSERT_NE(object, nullptr);
  // Looking the id up in the model must give the very same object, not a copy.
  EXPECT_EQ(scenorama::access::GetObject(Model(), instrument->GetId()).Get(), object);
  EXPECT_EQ(
      scenorama::access::GetValueText(scenorama::access::RequireAttribute(object, "name").Get()),
      "Speed");
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::RequireAttribute(object, "observer").Get()),
            "Free1");
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::RequireAttribute(object, "font_size").Get()),
            "14");

  // Without a document there is no observer; a group's child has no model object.
  VhCInstrumentNumeric loose(nullptr, nullptr, "Loose", false, false);
  // Free1 is still the active observer, so the null result comes from the missing document.
  EXPECT_EQ(loose.GetObserver(), nullptr);
  EXPECT_NE(loose.GetInstrumentModelObject(), nullptr) << "a working copy has its own object";
  EXPECT_EQ(scenorama::access::GetObject(Model(), loose.GetId()).Get(), nullptr)
      << "but keeps it out of the model";
  auto* group = new VhCInstrumentScaled(Document(), Collection(), "Group", false, true);
  // The group, not the collection, is passed as the parent, and that is what leaves the child
  // without a model object even though it has a document.
  auto* child = new VhCInstrumentNumeric(Document(), group, "Sub", false, true);
  group->AddChildInstrument(child);
  EXPECT_EQ(child->GetInstrumentModelObject(), nullptr);
  EXPECT_TRUE(child->IsInView(nullptr)) << "a child lies in its parent";
}

TEST_F(InstrumentBase, DeletedBodyFixesItsInstruments) {
  VhC3DMovableBody* body = AddBody("Car");
  VhCInstrument* instrument = Plain("Speed");
  // Set while the instrument is still fixed, so this is the offset that must come back after the
  // body is gone.
  instrument->SetOffset(0.1f, 0.1f);
  auto* object = instrument->GetInstrumentModelObject();
  scenorama::access::SetAttributeValue(object, "attached_to", kt::com::Variant("Car"));
  ASSERT_EQ(instrument->GetAttachedBody(), body);
  // While attached, the offset attribute writes a separate offset relative to the body, and the
  // fixed 0.1, 0.1 stays stored beside it.
  scenorama::access::SetAttributeValue(object, "offset", kt::com::Variant("0.02 -0.05"));
  // The instrument is not told directly: deleting the body by its id must reach it and detach it.
  // The body pointer is not used after this call.
  scene_->GetMainMovableBodies()->DeleteBodyById(body->GetId());
  EXPECT_EQ(instrument->GetAttachedBody(), nullptr);
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::RequireAttribute(object, "attached_to").Get()),
            "static");
  EXPECT_EQ(instrument->GetOffset(), osg::Vec2f(0.1f, 0.1f)) << "the fixed offset returns";
}

TEST_F(InstrumentBase, ObserverThatGoesAwayIsForgotten) {
  VhCInstrument* instrument = Plain("Speed");
  auto* observer = new VhC3DObserver(Document(), scene_->GetObserverCollection(), "Rear", 1, 1);
  instrument->SetObserver(observer);
  // Removal from the collection must clear the instrument's pointer, which would otherwise still
  // refer to an observer no longer in the scene.
  scene_->GetObserverCollection()->RemoveChild(observer);
  EXPECT_EQ(instrument->GetObserver(), nullptr);
}

}  // namespace
}  // namespace scenorama::instruments::testing
