// The instrument's settings: the property setter, the offset memory of the attachment switch,
// the legacy ini reader and writer, and the copy of settings.
#include <fstream>
#include <sstream>

#include "instruments_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/instruments/instrument_led.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"

namespace scenorama::instruments::testing {
namespace {

// Packs two floats into the array variant that the two-part attributes take: size, range and
// offset.
kt::com::Variant Floats(float a, float b) {
  VhCSafeArrayValue array;
  array.FromFloat2(a, b);
  kt::com::Variant out;
  array.ToVariant(&out);
  return out;
}

// The same for three integers, used for colours as red, green and blue from 0 to 255.
kt::com::Variant Ints3(int a, int b, int c) {
  VhCSafeArrayValue array;
  array.FromInt3(a, b, c);
  kt::com::Variant out;
  array.ToVariant(&out);
  return out;
}

// Reads the attribute from the model object, not the instrument's getter, so a test can check that
// both hold the same value. Arrays come out separated by blanks, such as "0.1 0.1".
std::string Text(IModelObject* object, const char* name) {
  return scenorama::access::GetValueText(scenorama::access::RequireAttribute(object, name).Get());
}

class InstrumentProperties : public InstrumentsTest {
 protected:
  // Made by the collection, so the instrument has a parent and a place in the model. The loading
  // tests leave the name empty because the section supplies it.
  VhCInstrument* Numeric(const std::string& name = "") {
    return Collection()->AddNumericInstrument(name, true, true, false);
  }
  // Writes the attribute as the host's property grid does (a change event follows).
  void Write(VhCInstrument* instrument, const char* name, const kt::com::Variant& value) {
    // Starts from the model attribute and leaves it to the change event to reach the instrument;
    // tests that call SetProperty directly leave out that step.
    scenorama::access::SetAttributeValue(instrument->GetInstrumentModelObject(), name, value);
  }
};

// Calls the setter directly and reads each value back through its getter, without going through
// the host's attribute.
TEST_F(InstrumentProperties, PropertySetterAppliesEachAttribute) {
  VhCInstrument* instrument = Numeric("Speed");
  instrument->SetProperty("", "signal_name", kt::com::Variant("Speed"));
  EXPECT_EQ(instrument->GetSignalName(), "Speed");
  // This text stands for no signal: it is not stored as a name, and it clears the unit in the
  // instrument and in the model.
  instrument->SetProperty("", "signal_name", kt::com::Variant("Not connected"));
  EXPECT_EQ(instrument->GetSignalName(), "");
  EXPECT_EQ(instrument->GetUnit(), "");
  EXPECT_EQ(Text(instrument->GetInstrumentModelObject(), "unit"), "");

  instrument->SetProperty("", "visible", kt::com::Variant::Int(0));
  EXPECT_FALSE(instrument->IsVisible());
  // Any value but 0 is meant to show the instrument here, whereas Visible=2 in an ini section
  // leaves it hidden (see VisibleTwoIsHidden).
  instrument->SetProperty("", "visible", kt::com::Variant::Int(2));
  EXPECT_TRUE(instrument->IsVisible());
  instrument->SetProperty("", "font_size", kt::com::Variant::Int(22));
  EXPECT_EQ(instrument->GetFontSize(), 22);
  instrument->SetProperty("", "size", Floats(0.3f, 0.1f));
  EXPECT_EQ(instrument->GetSize(), osg::Vec2f(0.3f, 0.1f));
  instrument->SetProperty("", "range", Floats(-5.0f, 5.0f));
  EXPECT_EQ(instrument->GetRange(), osg::Vec2f(-5.0f, 5.0f));
  instrument->SetProperty("", "instrument_color", Ints3(1, 2, 3));
  // Red sits in the lowest byte: the colour 1, 2, 3 packs to 0x030201.
  EXPECT_EQ(instrument->GetInstrumentColorRef(), 1u | (2u << 8) | (3u << 16));
  instrument->SetProperty("", "color_range_under", Ints3(255, 0, 0));
  osg::Vec4f under, inside, over;
  instrument->GetRangeColors(under, inside, over);
  // Channels are divided by 255 on the way to the float colour, so 255 becomes 1; alpha is 1.
  EXPECT_EQ(under, osg::Vec4f(1, 0, 0, 1));
  EXPECT_EQ(inside, osg::Vec4f(0, 1, 0, 1)) << "the others stay";
  instrument->SetProperty("", "observer", kt::com::Variant("free2"));
  EXPECT_EQ(instrument->GetObserver(), Observer("Free2")) << "names without case";
  // The setter falls back to an observer, while the ini reader leaves an unknown name without one
  // (see UnknownObserverIsNone).
  instrument->SetProperty("", "observer", kt::com::Variant("Nobody"));
  EXPECT_EQ(instrument->GetObserver(), Observer("Free1")) << "unknown: the first free observer";
}

TEST_F(InstrumentProperties, KindSetsTheKindsSizeAndCaption) {
  struct Case {
    int kind;
    const char* caption;
    osg::Vec2f size;
  };
  // Kind 7 has no row in the kind table: it gets the caption "Numeric" and, as that kind has no
  // size of its own, keeps the size stored before the call.
  const Case cases[] = {{1, "Gauge", {0.25f, 0.25f}}, {2, "Bar", {0.05f, 0.2f}},
                        {3, "LED", {0.1f, 0.1f}},     {7, "Numeric", {0.05f, 0.2f}},
                        {2, "Bar", {0.05f, 0.2f}}};
  VhCInstrument* instrument = Numeric("Speed");
  for (const Case& c : cases) {
    // Puts the size back before each case, so that Gauge and LED must overwrite it and Numeric
    // must leave it alone.
    instrument->StoreSize(0.05f, 0.2f);
    instrument->SetProperty("", "instrument_type", kt::com::Variant::Int(c.kind));
    EXPECT_EQ(instrument->GetKindCaption(), c.caption) << c.kind;
    EXPECT_EQ(instrument->GetSize(), c.size) << c.kind;
  }
  // The size is written also when the caption was already "Bar".
  scenorama::access::SetAttributeValue(instrument->GetInstrumentModelObject(), "size",
                                       Floats(0.5f, 0.5f));
  // The instrument is still a Bar from the last case, so the caption does not change, yet 0.5 0.5
  // in the model must give way to the Bar's size.
  instrument->SetProperty("", "instrument_type", kt::com::Variant::Int(2));
  EXPECT_EQ(Text(instrument->GetInstrumentModelObject(), "size"), "0.05 0.2");
}

// An instrument has two offsets, one while it is fixed on the screen and one while it follows a
// body. Changing attached_to puts the current one aside and brings the other back: (0.1, 0.1)
// fixed, (0, 0.05) on the car, then each again in turn.
TEST_F(InstrumentProperties, AttachmentSwitchRemembersBothOffsets) {
  AddBody("Car");
  VhCInstrument* instrument = Numeric("Speed");
  Write(instrument, "offset", Floats(0.1f, 0.1f));
  Write(instrument, "attached_to", kt::com::Variant("car"));
  ASSERT_NE(instrument->GetAttachedBody(), nullptr) << "body names without case";
  Write(instrument, "offset", Floats(0.0f, 0.05f));
  // "static" is the attribute's text for an instrument that follows no body.
  Write(instrument, "attached_to", kt::com::Variant("static"));
  EXPECT_EQ(instrument->GetAttachedBody(), nullptr);
  EXPECT_EQ(instrument->GetOffset(), osg::Vec2f(0.1f, 0.1f));
  // The model must follow the switch too, or the property grid would go on showing the offset of
  // the car.
  EXPECT_EQ(Text(instrument->GetInstrumentModelObject(), "offset"), "0.1 0.1");
  Write(instrument, "attached_to", kt::com::Variant("Car"));
  EXPECT_EQ(instrument->GetOffset(), osg::Vec2f(0.0f, 0.05f)) << "the attached offset returns";

  // Empty text names no body: the instrument is fixed and takes its fixed offset back (not
  // the stale attached one).
  Write(instrument, "attached_to", kt::com::Variant(""));
  EXPECT_EQ(instrument->GetAttachedBody(), nullptr);
  EXPECT_EQ(instrument->GetOffset(), osg::Vec2f(0.1f, 0.1f));
}

// ---- Legacy sections -------------------------------------------------------------------------------

struct IniCase {
  // Becomes the last part of the test's name, so googletest needs it unique and made of letters
  // and digits only.
  const char* name;
  const char* keys;  // the section's lines
  // Called with the instrument after the section has been read into it.
  std::function<void(VhCInstrument&, InstrumentsTest&)> check;
};

// Each case runs as a test of its own with a fresh fixture, so a mode or setting changed by one
// section cannot reach the next.
class LoadIniTable : public InstrumentProperties,
                     public ::testing::WithParamInterface<IniCase> {};

TEST_P(LoadIniTable, ReadsTheSection) {
  const IniCase& c = GetParam();
  // Every section begins with a name, and the check on it below shows that the section was found
  // before the case looks at its own keys.
  auto ini = OpenIni(std::string("[INSTRUMENT_1]\nName=Speed\n") + c.keys);
  VhCInstrument* instrument = Numeric();
  // The result is not checked here: a section that lacks base keys does not return S_OK, although
  // its values are read.
  instrument->LoadIni("INSTRUMENT_1", ini.get());
  EXPECT_EQ(instrument->GetName(), "Speed");
  c.check(*instrument, *this);
}

const IniCase kIniCases[] = {
    {"Defaults", "",
     [](VhCInstrument& i, InstrumentsTest&) {
       // The instrument was created shown, so the missing key is read as hidden and does not keep
       // the state from before.
       EXPECT_FALSE(i.IsVisible());
       EXPECT_EQ(i.GetOffset(), osg::Vec2f(0, 0));
       EXPECT_EQ(i.GetSize(), osg::Vec2f(0.2f, 0.2f));
       EXPECT_EQ(i.GetRange(), osg::Vec2f(0, 0));
       // The digits before the decimal point come first, then the decimals.
       EXPECT_EQ(i.GetFormat(), osg::Vec2f(8, 3));
       EXPECT_EQ(i.GetLegacyStreamIndex(), 0);
       // Colours differ from the visibility above: without a key the colour the instrument already
       // had remains.
       EXPECT_EQ(i.GetInstrumentColorRef(), 0xC0C0C0u) << "missing colours stay";
       EXPECT_FALSE(i.IsBackgroundEnabled());
     }},
    {"VisibleTwoIsHidden", "Visible=2\n",
     [](VhCInstrument& i, InstrumentsTest&) { EXPECT_FALSE(i.IsVisible()); }},
    {"VisibleOne", "Visible=1\nBackground=1\n",
     [](VhCInstrument& i, InstrumentsTest&) {
       EXPECT_TRUE(i.IsVisible());
       EXPECT_TRUE(i.IsBackgroundEnabled());
     }},
    {"CaptionServesAsSignal", "Caption=Speed\n",
     [](VhCInstrument& i, InstrumentsTest&) { EXPECT_EQ(i.GetSignalName(), "Speed"); }},
    {"SignalNameWins", "Caption=Speed\nSignalName=Force\nUnit=N\n",
     [](VhCInstrument& i, InstrumentsTest&) {
       EXPECT_EQ(i.GetSignalName(), "Force");
       EXPECT_EQ(i.GetUnit(), "N");
     }},
    {"NotANumberReadsZero", "SizeX=abc\nSizeY=\nOffsetX=0.5x\nFormatDecimal=two\n",
     [](VhCInstrument& i, InstrumentsTest&) {
       EXPECT_EQ(i.GetSize(), osg::Vec2f(0.0f, 0.2f)) << "abc reads 0, empty the default";
       // The whole text must be a number: "0.5x" gives 0, not the 0.5 it begins with.
       EXPECT_EQ(i.GetOffset().x(), 0.0f);
       // The word "two" reads as 0 decimals, while the missing key for the digits before the point
       // gives its default, 8.
       EXPECT_EQ(i.GetFormat(), osg::Vec2f(8, 0));
     }},
    {"Colours",
     "RangeColorUnder=255 0 0\nRangeColorOver=0 0\nInstrumentColor=1 x 3\n"
     "BackgroundColor=10 20 30 40\n",
     [](VhCInstrument& i, InstrumentsTest&) {
       osg::Vec4f under, inside, over;
       i.GetRangeColors(under, inside, over);
       EXPECT_EQ(under, osg::Vec4f(1, 0, 0, 1));
       // The section has no key for this range, so its green stays.
       EXPECT_EQ(inside, osg::Vec4f(0, 1, 0, 1));
       EXPECT_EQ(over, osg::Vec4f(0, 0, 0, 1)) << "missing channels read 0";
       // The channel that is no number reads 0 and the next one keeps its place: "1 x 3" gives red
       // 1, green 0, blue 3.
       EXPECT_EQ(i.GetInstrumentColorRef(), 1u | (3u << 16)) << "a token that is no number";
       // A fourth number is ignored: 40 appears nowhere in the packed colour.
       EXPECT_EQ(i.GetBackgroundColorRef(), 10u | (20u << 8) | (30u << 16));
     }},
    {"ObserverAndBody", "ConnectedObserver=free2\nConnectedMovable=Nowhere\n",
     [](VhCInstrument& i, InstrumentsTest&) {
       EXPECT_NE(i.GetObserver(), nullptr);
       EXPECT_EQ(i.GetObserver()->GetName(), "Free2");
       // An unknown body name leaves the instrument unattached.
       EXPECT_EQ(i.GetAttachedBody(), nullptr);
     }},
    {"UnknownObserverIsNone", "ConnectedObserver=Nobody\n",
     [](VhCInstrument& i, InstrumentsTest&) { EXPECT_EQ(i.GetObserver(), nullptr); }},
    {"LegacyIndexSwitchesTheMode", "IDS=13\n",
     [](VhCInstrument& i, InstrumentsTest&) {
       EXPECT_EQ(i.GetLegacyStreamIndex(), 13);
       // The setting belongs to the collection, not to the instrument: one section with a legacy
       // index switches the mode for the whole collection.
       EXPECT_EQ(dynamic_cast<VhCInstruments*>(i.GetParent())->GetMode(), 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Keys, LoadIniTable, ::testing::ValuesIn(kIniCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Loading a section changes the instrument in place, even when the section names another kind;
// only the settings and their model attributes change.
TEST_F(InstrumentProperties, LoadIniWritesTheModelWithoutReplacingTheInstrument) {
  auto ini = OpenIni(
      "[INSTRUMENT_1]\nName=Gear\nInstrumentType=Bar\nSignalName=Gear\nOffsetX=0.25\n"
      "OffsetY=0.5\nVisible=1\nBackgroundColor=1 2 3\n");
  VhCInstrument* instrument = Numeric();
  // Taken before the load, so that the lookup below can show that the same object still answers to
  // the same id.
  const std::string id = instrument->GetId();
  EXPECT_EQ(instrument->LoadIni("INSTRUMENT_1", ini.get()), S_OK);
  // The kind is read (kind 2), but the numeric that loads is still the collection's.
  EXPECT_EQ(instrument->GetKind(), 2);
  ASSERT_EQ(Collection()->GetChildCount(), 1);
  EXPECT_EQ(Collection()->FindObjectById(id), instrument);
  IModelObject* object = instrument->GetInstrumentModelObject();
  EXPECT_EQ(Text(object, "name"), "Gear");
  // The section gives the kind by caption, the model holds its number: "Bar" becomes 2.
  EXPECT_EQ(Text(object, "instrument_type"), "2");
  EXPECT_EQ(Text(object, "offset"), "0.25 0.5");
  // Without a ConnectedMovable key the attribute says "static".
  EXPECT_EQ(Text(object, "attached_to"), "static");
  EXPECT_EQ(Text(object, "background_color"), "1 2 3");
  // The last base key decides the result; without an accessor -1.
  auto short_ini = OpenIni("[INSTRUMENT_1]\nName=Gear\n");
  EXPECT_NE(instrument->LoadIni("INSTRUMENT_1", short_ini.get()), S_OK);
  EXPECT_EQ(instrument->LoadIni("INSTRUMENT_1", nullptr), -1);
}

// Saves one instrument, looks at the raw text of some keys, then loads the file into a second
// instrument and compares. The values differ from the reader's defaults, so a key that was not
// written would show.
TEST_F(InstrumentProperties, SaveIniRoundTrip) {
  VhCInstrument* instrument = Numeric("Speed");
  instrument->StoreSignalName("Speed");
  instrument->StoreUnit("km/h");
  // The floats are compared exactly after loading, so choose values that survive the six decimals
  // of the file, as 0.125 does when written as 0.125000.
  instrument->StoreOffset(0.125f, 0.75f);
  instrument->StoreSize(0.3f, 0.05f);
  instrument->StoreRange(-10.0f, 250.0f);
  instrument->StoreFormat(5.0f, 2.0f);
  instrument->StoreRangeColors({1, 0, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1});
  instrument->StoreInstrumentColor(10, 20, 30);
  instrument->StoreBackgroundEnabled(true);
  instrument->StoreBackgroundColor(40, 50, 60);
  instrument->StoreObserver(Observer("Free2"));
  const std::string path = TempPath("out.ini");
  {
    VhCIniAccessObject ini;
    ASSERT_EQ(ini.Open(path, VhCIniAccessObject::kModeWrite), S_OK);
    EXPECT_EQ(instrument->SaveIni("INSTRUMENT_1", &ini), S_OK);
    // The file is read right below, so it must be closed first for the text to be complete.
    ini.Close();
  }
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("OffsetX=0.125000"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("FormatPredecimal=5"), std::string::npos);
  // Colours are written as whole numbers from 0 to 255: the blue {0, 0, 1, 1} becomes 0 0 255,
  // without its alpha.
  EXPECT_NE(text.str().find("RangeColorInside=0 0 255"), std::string::npos);

  VhCIniAccessObject ini;
  ASSERT_EQ(ini.Open(path, VhCIniAccessObject::kModeRead), S_OK);
  VhCInstrument* copy = Numeric();
  EXPECT_EQ(copy->LoadIni("INSTRUMENT_1", &ini), S_OK);
  EXPECT_EQ(copy->GetName(), "Speed");
  EXPECT_EQ(copy->GetKindCaption(), "Numeric");
  EXPECT_EQ(copy->GetSignalName(), "Speed");
  EXPECT_EQ(copy->GetUnit(), "km/h");
  // A missing key would read as hidden, so this also shows that Visible was written.
  EXPECT_TRUE(copy->IsVisible());
  EXPECT_EQ(copy->GetOffset(), osg::Vec2f(0.125f, 0.75f));
  EXPECT_EQ(copy->GetSize(), osg::Vec2f(0.3f, 0.05f));
  EXPECT_EQ(copy->GetRange(), osg::Vec2f(-10.0f, 250.0f));
  EXPECT_EQ(copy->GetFormat(), osg::Vec2f(5.0f, 2.0f));
  osg::Vec4f under, inside, over;
  copy->GetRangeColors(under, inside, over);
  EXPECT_EQ(inside, osg::Vec4f(0, 0, 1, 1));
  EXPECT_EQ(copy->GetInstrumentColorRef(), instrument->GetInstrumentColorRef());
  EXPECT_TRUE(copy->IsBackgroundEnabled());
  EXPECT_EQ(copy->GetBackgroundColorRef(), instrument->GetBackgroundColorRef());
  EXPECT_EQ(copy->GetObserver(), Observer("Free2"));

  // A working copy writes nothing.
  VhCInstrumentNumeric working(Document(), nullptr, "Copy", false, false);
  EXPECT_EQ(working.SaveIni("INSTRUMENT_2", &ini), -1);
}

// An import starts from an empty collection: "Old" must be gone from the list and from the model.
// Sections are numbered from 1 and read until a number is missing.
TEST_F(InstrumentProperties, LegacyImportReplacesTheInstruments) {
  Numeric("Old");
  auto ini = OpenIni(
      "[INSTRUMENT_1]\nName=Speed\nInstrumentType=Numeric\nSignalName=Speed\nVisible=1\n"
      "ConnectedObserver=Free1\nOffsetX=0.1\nOffsetY=0.9\n"
      "[INSTRUMENT_2]\nName=Rpm\nInstrumentType=LED\nSignalName=EngineSpeed\nVisible=1\n"
      "[INSTRUMENT_4]\nName=Unreached\n");
  // The LED's class is left out here.
  VhCInstruments::RegisterInstrumentKind(VhEInstrumentKind_Led, nullptr);
  Collection()->ImportLegacyInstruments(*ini);
  // The registration is static and outlasts this test, so the LED's factory returns before the
  // first check: an ASSERT that failed earlier would leave later tests without the LED kind.
  VhCInstruments::RegisterInstrumentKind(
      VhEInstrumentKind_Led,
      [](VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
         const std::string& name, bool show, bool persistent) {
        return new VhCInstrumentLed(document, parent, name, show, persistent);
      });
  const std::vector<VhCInstrument*> list = Collection()->GetInstrumentList();
  // Sections 1 and 2 have names and there is no section 3, so the import ends before it gets to
  // INSTRUMENT_4.
  ASSERT_EQ(list.size(), 2u) << "up to the first section without a name";
  EXPECT_EQ(list[0]->GetName(), "Speed");
  EXPECT_EQ(list[0]->GetOffset(), osg::Vec2f(0.1f, 0.9f));
  EXPECT_EQ(list[0]->GetObserver(), Observer("Free1"));
  // The import also gives each instrument its overlay node, which the viewer nodes are later
  // attached to.
  EXPECT_EQ(list[0]->GetNode(), Collection()->GetOverlayNode());
  // A kind that is not built here stays a numeric that knows its kind.
  EXPECT_EQ(list[1]->GetName(), "Rpm");
  // The kind number 3 is kept from the section's "LED", although no LED class was registered
  // during the import.
  EXPECT_EQ(list[1]->GetKind(), 3);
  // Had the model object of "Old" been left behind, this would count 3.
  EXPECT_EQ(CountInstrumentObjects(), 2) << "one model object per instrument";
}

// ---- CopySettings ------------------------------------------------------------------------------------

TEST_F(InstrumentProperties, CopyTakesEverySettingAndKeepsItsIdentity) {
  VhCInstrument* source = Numeric("Source");
  // Written through the model, so the source's attributes and its members both carry the values to
  // be copied.
  Write(source, "visible", kt::com::Variant::Int(0));
  Write(source, "size", Floats(0.4f, 0.3f));
  Write(source, "font_size", kt::com::Variant::Int(30));
  Write(source, "signal_name", kt::com::Variant("Speed"));
  VhCInstrument* copy = Numeric("Copy");
  const std::string source_id = source->GetId();
  // Takes the settings but not the name or the id; with a copied internal_id, two model objects
  // would answer to one id.
  copy->CopySettings(source);
  EXPECT_FALSE(copy->IsVisible());
  EXPECT_EQ(copy->GetSize(), osg::Vec2f(0.4f, 0.3f));
  EXPECT_EQ(copy->GetFontSize(), 30);
  EXPECT_EQ(copy->GetSignalName(), "Speed");
  // The copy keeps its own identity; the source is unchanged.
  EXPECT_EQ(copy->GetName(), "Copy");
  EXPECT_EQ(Text(copy->GetInstrumentModelObject(), "name"), "Copy");
  EXPECT_EQ(Text(copy->GetInstrumentModelObject(), "internal_id"), copy->GetId());
  EXPECT_EQ(source->GetName(), "Source");
  EXPECT_EQ(source->GetId(), source_id);
  EXPECT_EQ(Text(source->GetInstrumentModelObject(), "name"), "Source");

  // A working copy (outside the model) gives its settings the same way.
  VhCInstrumentNumeric working(Document(), nullptr, "Working", false, false);
  // First from the collection's instrument to the working copy, which gets the 30 that came from
  // the source.
  working.CopySettings(copy);
  EXPECT_EQ(working.GetFontSize(), 30);
  // The new size is set on the working copy's own model object, and copying back must bring this
  // 12 to the collection's instrument.
  scenorama::access::SetAttributeValue(working.GetInstrumentModelObject(), "font_size",
                                       kt::com::Variant::Int(12));
  copy->CopySettings(&working);
  EXPECT_EQ(copy->GetFontSize(), 12);
  EXPECT_EQ(copy->GetName(), "Copy");
}

}  // namespace
}  // namespace scenorama::instruments::testing
