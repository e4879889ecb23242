// The collection (naming, captions, kind changes, the scene build, persistence), the grouped and
// scaled instruments, and the navigator items.
#include <fstream>
#include <limits>
#include <sstream>

#include "feedcore/string_converter.h"
#include "instruments_fixture.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/instruments/instrument_bar.h"
#include "scenorama/instruments/instrument_group.h"
#include "scenorama/instruments/instrument_kinds.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/ui/instrument_items.h"

namespace scenorama::instruments::testing {
namespace {

// A stand-in bar: a scaled instrument of class kind 2 with a hidden numeric child.
class TestBar : public VhCInstrumentScaled {
 public:
  // Mirrors what the tests need of a group: its kind is set, it holds one hidden numeric named
  // after it ("Bar" gives "Bar_sub"), and its type is stored in the model. The count of
  // constructions lets a test tell how often the factory ran.
  TestBar(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
          const std::string& name, bool show, bool persistent)
      : VhCInstrumentScaled(document, parent, name, show, persistent) {
    ++constructed;
    SetKind(VhEInstrumentKind_Bar);
    auto* child = new VhCInstrumentNumeric(document, this, name + "_sub", false, persistent);
    child->StoreVisible(false);
    AddChildInstrument(child);
    // A bar made without a model object has nowhere to keep its type, so the write is skipped.
    if (ModelObject() != nullptr) {
      ScopedModelWrite writing(*this);
      StoreAttribute("instrument_type", kt::com::Variant::Int(VhEInstrumentKind_Bar));
    }
  }
  std::int32_t GetClassKind() const override { return VhEInstrumentKind_Bar; }
  static inline int constructed = 0;
};

// Fixture that puts TestBar behind the bar kind for the length of one test.
class Instruments : public InstrumentsTest {
 protected:
  void SetUp() override {
    InstrumentsTest::SetUp();
    // The counter is static and outlives a test, so each test has to start it from zero.
    TestBar::constructed = 0;
    // Registered after the base SetUp has installed the instruments, so this factory is the one in
    // force for the bar kind when the test body runs.
    VhCInstruments::RegisterInstrumentKind(
        VhEInstrumentKind_Bar,
        [](VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
           const std::string& name, bool show,
           bool persistent) { return new TestBar(document, parent, name, show, persistent); });
  }
  void TearDown() override {
    // The real bar comes back for the tests that follow.
    VhCInstruments::RegisterInstrumentKind(
        VhEInstrumentKind_Bar,
        [](VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
           const std::string& name, bool show, bool persistent) {
          return new VhCInstrumentBar(document, parent, name, show, persistent);
        });
    InstrumentsTest::TearDown();
  }
  // Adds a numeric instrument to the collection; with the default empty name the collection picks
  // the name itself.
  VhCInstrument* Numeric(const std::string& name = "") {
    return Collection()->AddNumericInstrument(name, true, true, false);
  }
  // Returns the names in the collection's own order, which the tests use to check where a new
  // instrument is put.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (VhCInstrument* instrument : Collection()->GetInstrumentList()) {
      names.push_back(instrument->GetName());
    }
    return names;
  }
};

using Strings = std::vector<std::string>;

TEST_F(Instruments, EmptyNamesTakeTheFirstFreeNumber) {
  Numeric();
  Numeric();
  Numeric();
  EXPECT_EQ(Names(), (Strings{"Instrument_1", "Instrument_2", "Instrument_3"}));
  // The name is matched without regard to case, and the result is the number removed: 1 here, 0
  // for a name that nothing has.
  EXPECT_EQ(Collection()->DeleteInstrumentByName("instrument_2"), 1);
  EXPECT_EQ(Collection()->DeleteInstrumentByName("Instrument_9"), 0);
  // Number 2 is free again, so the new instrument takes it instead of 4. It still goes to the end
  // of the list, which is why the expected order is 1, 3, 2.
  Numeric();
  EXPECT_EQ(Names(), (Strings{"Instrument_1", "Instrument_3", "Instrument_2"}));
  // A given name is used even when taken; the uniqueness test ignores case.
  Collection()->DeleteAll();
  Numeric("instrument_1");
  Numeric("instrument_1");
  // Both existing names count as "Instrument_1" once case is ignored, so the first free number is
  // 2.
  Numeric();
  EXPECT_EQ(Names(), (Strings{"instrument_1", "instrument_1", "Instrument_2"}));
}

TEST_F(Instruments, CaptionsAndKinds) {
  // One caption per row of the kind table: the component's caption string where it has one
  // for the kind, else the row's own.
  const std::vector<InstrumentKindDescriptor>& rows = InstrumentKinds();
  const std::int32_t kinds = static_cast<std::int32_t>(rows.size());
  // The entry put in beforehand must disappear: the size check below would find one caption too
  // many if the call appended to the list.
  Strings captions{"stale"};
  EXPECT_EQ(Collection()->GetKindCaptions(&captions), kinds);
  // A null list is allowed and gives just the count.
  EXPECT_EQ(Collection()->GetKindCaptions(nullptr), kinds);
  ASSERT_EQ(captions.size(), rows.size());
  Strings shipped;
  SimulationDataPoints::VhCStringConverter::tokenizeAll(
      scenorama::access::ComponentString(ids::str::kInstrumentKinds), shipped, "|");
  // The component's string may hold fewer captions than the table has rows, so each kind past its
  // end is compared with the row's own caption. Every caption must also lead back to its kind
  // number, which requires the captions to be distinct.
  for (std::int32_t kind = 0; kind < kinds; ++kind) {
    const std::string& caption = captions[static_cast<std::size_t>(kind)];
    SCOPED_TRACE(caption);
    EXPECT_EQ(caption, static_cast<std::size_t>(kind) < shipped.size()
                           ? shipped[static_cast<std::size_t>(kind)]
                           : rows[static_cast<std::size_t>(kind)].caption);
    EXPECT_EQ(Collection()->KindFromCaption(caption), kind);
    EXPECT_EQ(Collection()->CaptionFromKind(kind), caption);
  }
  // Captions match exactly; an unknown one is the numeric kind.
  for (const char* unknown : {"led", "Dial", ""}) {
    EXPECT_EQ(Collection()->KindFromCaption(unknown), VhEInstrumentKind_Numeric) << unknown;
  }
  // These are the two numbers just outside the valid range of 0 to kinds - 1. Both must give an
  // empty caption and no instrument.
  for (std::int32_t none : {-1, kinds}) {
    EXPECT_EQ(Collection()->CaptionFromKind(none), "") << none;
    EXPECT_EQ(VhCInstruments::CreateByKind(none, Document(), Collection(), "x", true, true),
              nullptr)
        << none;
    EXPECT_EQ(Collection()->CreateInstrument(none, "Dial", true, true), nullptr)
        << "no kind " << none << " is in the table";
  }
  // The format comes back with its placeholder unfilled; with 1 it yields "INSTRUMENT_1", the
  // section name used in the legacy ini test below.
  EXPECT_EQ(Collection()->GetLegacySectionFormat(), "INSTRUMENT_%d");
  VhCInstrument* numeric = Numeric();
  EXPECT_EQ(numeric->GetKindCaption(), captions[VhEInstrumentKind_Numeric]);
  // Storing a caption changes only the kind number of the same object, so the pointer stays
  // usable. Writing "instrument_type" to the model is different: it replaces the instrument, as
  // the next test shows.
  numeric->StoreKindCaption(captions[VhEInstrumentKind_Led]);
  EXPECT_EQ(numeric->GetKind(), VhEInstrumentKind_Led);
  // No kind has this caption, so the instrument falls back from the LED kind to numeric.
  numeric->StoreKindCaption("Dial");
  EXPECT_EQ(numeric->GetKind(), VhEInstrumentKind_Numeric);
}

TEST_F(Instruments, KindChangeThroughTheModelReplacesOnce) {
  VhCInstrument* numeric = Numeric("Speed");
  numeric->StoreSignalName("Speed");
  // The offset is set through the model, so that the check on the bar shows that a value written
  // there survives the replacement.
  scenorama::access::SetAttributeValue(numeric->GetInstrumentModelObject(), "offset",
                                       kt::com::Variant("0.2 0.3"));
  // A second instrument behind "Speed" makes the move visible: the replacement must end up after
  // "Other", not in the old first place.
  Numeric("Other");
  // The id is copied now because the next write replaces this instrument; numeric is not used
  // after it.
  const std::string old_id = numeric->GetId();
  scenorama::access::SetAttributeValue(numeric->GetInstrumentModelObject(), "instrument_type",
                                       kt::com::Variant::Int(2));
  // TestBar's constructor writes "instrument_type" itself. A count of 1 shows that this inner
  // write does not start a second replacement.
  EXPECT_EQ(TestBar::constructed, 1);
  const auto list = Collection()->GetInstrumentList();
  ASSERT_EQ(list.size(), 2u);
  auto* bar = dynamic_cast<TestBar*>(list.back());
  ASSERT_NE(bar, nullptr) << "the new instrument is the last child";
  EXPECT_EQ(bar->GetName(), "Speed");
  EXPECT_EQ(bar->GetKind(), 2);
  EXPECT_EQ(bar->GetOffset(), osg::Vec2f(0.2f, 0.3f));
  EXPECT_EQ(bar->GetSize(), osg::Vec2f(0.05f, 0.2f));
  EXPECT_EQ(scenorama::access::GetObject(Model(), old_id).Get(), nullptr);
  EXPECT_NE(scenorama::access::GetObject(Model(), bar->GetId()).Get(), nullptr);
  // The two objects are those of "Other" and the bar. The bar's numeric child has no model object
  // of its own and adds nothing to the count.
  EXPECT_EQ(CountInstrumentObjects(), 2);
  // Writing the kind it has changes nothing.
  scenorama::access::SetAttributeValue(bar->GetInstrumentModelObject(), "instrument_type",
                                       kt::com::Variant::Int(2));
  EXPECT_EQ(TestBar::constructed, 1);
  EXPECT_EQ(Collection()->GetChildCount(), 2);
}

TEST_F(Instruments, ModelSavedBesideAWorkingCopyHoldsOneInstrument) {
  VhCInstrument* numeric = Numeric("Speed");
  // A working copy has no parent and is not persistent, so it must not add an object to the model,
  // even after it has taken over the settings of a stored instrument.
  VhCInstrumentNumeric working(Document(), nullptr, "Speed", false, false);
  working.CopySettings(numeric);
  EXPECT_EQ(CountInstrumentObjects(), 1);
  const std::string path = TempPath("scene.xml");
  ASSERT_TRUE(scenorama::access::SaveFile(Model(), path));
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  std::size_t count = 0;
  // Looks for the type attribute of the Object elements. An "object_type" attribute holds its 4 as
  // element text and so does not match. Each search starts one character past the last hit, or it
  // would find the same one forever.
  for (std::size_t at = text.str().find("type=\"4\""); at != std::string::npos;
       at = text.str().find("type=\"4\"", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
}

TEST_F(Instruments, RecreateMakesTheKindAndKeepsTheSettings) {
  VhCInstrument* numeric = Numeric("Throttle");
  // The object is still a numeric after this, only with the bar's kind number. RecreateInstrument
  // below reads that number and builds the matching class. The caption must match exactly, since
  // an unknown one would give the numeric kind again.
  numeric->StoreKindCaption("Bar");
  // The model takes the range as text; "0 1" comes back from the new bar as the floats 0 and 1.
  scenorama::access::SetAttributeValue(numeric->GetInstrumentModelObject(), "range",
                                       kt::com::Variant("0 1"));
  VhCInstrument* bar = Collection()->RecreateInstrument(numeric);
  ASSERT_NE(dynamic_cast<TestBar*>(bar), nullptr);
  EXPECT_EQ(bar->GetName(), "Throttle");
  EXPECT_EQ(bar->GetRange(), osg::Vec2f(0.0f, 1.0f));
  // The old instrument has left the collection, so the bar is its only child.
  EXPECT_EQ(Collection()->GetChildCount(), 1);
}

TEST_F(Instruments, StoredInstrumentsAreBuiltAndUnknownKindsKept) {
  // The first number without a row: a new kind's row does not make it known.
  const std::int32_t kUnknownKind = VhEInstrumentKind_Count;
  // The first object carries the settings checked below, among them an empty "attached_to" and an
  // observer that the base scene provides. The second is a well-formed object whose only oddity is
  // its kind number.
  const std::string path =
      WriteFile("scene.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n"
                "  <Object type=\"4\">\n"
                "    <Attribute name=\"internal_id\" type=\"string\">instrument-a</Attribute>\n"
                "    <Attribute name=\"name\" type=\"string\">Speed</Attribute>\n"
                "    <Attribute name=\"object_type\" type=\"int\">4</Attribute>\n"
                "    <Attribute name=\"instrument_type\" type=\"int\">0</Attribute>\n"
                "    <Attribute name=\"signal_name\" type=\"string\">Speed</Attribute>\n"
                "    <Attribute name=\"unit\" type=\"string\">km/h</Attribute>\n"
                "    <Attribute name=\"attached_to\" type=\"string\"></Attribute>\n"
                "    <Attribute name=\"observer\" type=\"string\">Free2</Attribute>\n"
                "    <Attribute name=\"offset\" type=\"floatTupel2\">0.02 0.9</Attribute>\n"
                "  </Object>\n"
                "  <Object type=\"4\">\n"
                "    <Attribute name=\"internal_id\" type=\"string\">instrument-b</Attribute>\n"
                "    <Attribute name=\"name\" type=\"string\">Rpm</Attribute>\n"
                "    <Attribute name=\"object_type\" type=\"int\">4</Attribute>\n"
                "    <Attribute name=\"instrument_type\" type=\"int\">" +
                    std::to_string(kUnknownKind) +
                    "</Attribute>\n"
                    "  </Object>\n"
                    "</SceneConfiguration>\n");
  ASSERT_TRUE(scene_->BuildFromModel(path, false));
  const auto list = Collection()->GetInstrumentList();
  // Two stored objects give one instrument: "Rpm" has a kind without a row and is passed over
  // without failing the build.
  ASSERT_EQ(list.size(), 1u);
  VhCInstrument* speed = list[0];
  EXPECT_EQ(speed->GetName(), "Speed");
  EXPECT_EQ(speed->GetSignalName(), "Speed");
  EXPECT_EQ(speed->GetUnit(), "km/h") << "the stored unit, before any data point names units";
  // The stored observer name is resolved to the scene's own observer object, hence the comparison
  // of pointers.
  EXPECT_EQ(speed->GetObserver(), Observer("Free2"));
  EXPECT_EQ(speed->GetOffset(), osg::Vec2f(0.02f, 0.9f));
  EXPECT_EQ(speed->GetAttachedBody(), nullptr);
  // The numeric keeps its own object under the stored id, in the stored object's place (a
  // save writes the id it was read with). The unknown kind is not built here: its stored object
  // stays for the next save.
  EXPECT_EQ(speed->GetId(), "instrument-a");
  EXPECT_EQ(scenorama::access::GetObject(Model(), "instrument-a").Get(),
            speed->GetModelObject().Get());
  EXPECT_NE(scenorama::access::GetObject(Model(), "instrument-b").Get(), nullptr);
  // The count stays at two, because "Rpm" keeps its object in the model although no instrument
  // stands for it.
  EXPECT_EQ(CountInstrumentObjects(), 2);
}

TEST_F(Instruments, ReceiverFeedsTheCollectionsInstruments) {
  VhCInstrument* numeric = Numeric("Speed");
  numeric->StoreSignalName("Speed");
  auto receiver = scenorama::routing::MakeScene3DReceiver(scene_);
  EXPECT_TRUE(receiver->HasInstruments());
  // Counts the calls, because the checks inside the callback would pass unnoticed if it were never
  // run.
  int visited = 0;
  receiver->ForEachInstrument([&](scenorama::routing::ReceiverInstrument& instrument) {
    ++visited;
    EXPECT_EQ(instrument.GetSignalName(), "Speed");
    // The value goes in through the receiver's interface and is read back from the collection's
    // own instrument, which shows that both are connected.
    instrument.SetValue(VhTInstrumentVariant::FromDouble(42.5));
  });
  EXPECT_EQ(visited, 1);
  EXPECT_DOUBLE_EQ(numeric->GetValue(), 42.5);
  // The mode is held by the collection; the receiver passes it on and reads it back from there.
  receiver->SetInstrumentMode(1);
  EXPECT_EQ(Collection()->GetMode(), 1);
  EXPECT_EQ(receiver->GetInstrumentMode(), 1);
}

// ---- Groups and scales
// -----------------------------------------------------------------------------

TEST_F(Instruments, ScaleLabelsAndNormalisedValues) {
  // Made without a parent and not persistent: labels and normalising need neither the collection
  // nor a model object.
  VhCInstrumentScaled scaled(Document(), nullptr, "Scale", false, false);
  struct Label {
    float max;
    double v;
    const char* text;
  };
  // The upper end of the scale sets the number of decimals: 240 gives none, 5 one, 0.5 two, 0.05
  // three and 0.005 four, and so does a negative end. So 12.25 reads "12" on a scale to 240, and 3
  // reads "3.0000" on one to -1. The sign is decided after rounding: -0.3 becomes "0" on the 240
  // scale, while -0.6 becomes "-1".
  for (const Label& c :
       {Label{240, 100, "100"}, Label{5, 2.5, "2.5"}, Label{0.5f, 0.25, "0.25"},
        Label{0.05f, 0.025, "0.025"}, Label{0.005f, 0.0025, "0.0025"}, Label{240, 12.25, "12"},
        Label{-1, 3, "3.0000"},
        // A zero has no sign, however it was reached.
        Label{240, -0.3, "0"}, Label{240, -1e-14, "0"}, Label{5, -0.04, "0.0"},
        Label{-1, -0.00001, "0.0000"}, Label{240, -0.6, "-1"}, Label{5, -0.06, "-0.1"}}) {
    scaled.StoreScaleRange(0.0f, c.max);
    EXPECT_EQ(scaled.GetScaleLabel(c.v), c.text) << c.max << " " << c.v;
  }
  struct Normal {
    float min;
    float max;
    double v;
    float expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The result is the value's share of the scale, (60 - 0) / 240 = 0.25, held between 0 and 1, so
  // 300 gives 1 and -5 gives 0. A scale from 10 to 10 has no width to divide by and gives 0.
  for (const Normal& c : {Normal{0, 240, 60, 0.25f}, Normal{0, 240, 300, 1.0f},
                          Normal{0, 240, -5, 0.0f}, Normal{10, 10, 10, 0.0f},
                          // Not a number: the scale's start; infinities: its ends.
                          Normal{0, 240, nan, 0.0f}, Normal{10, 10, nan, 0.0f},
                          Normal{0, 240, inf, 1.0f}, Normal{0, 240, -inf, 0.0f}}) {
    scaled.StoreScaleRange(c.min, c.max);
    EXPECT_FLOAT_EQ(scaled.GetNormalizedValue(c.v), c.expected) << c.v;
  }
  // A separate instance is needed here, since the loops above have overwritten the scale range of
  // the other one.
  VhCInstrumentScaled fresh(Document(), nullptr, "Fresh", false, false);
  EXPECT_EQ(fresh.GetScaleRange(), osg::Vec2f(0, 240));
}

TEST_F(Instruments, GroupAlignmentAndSubNumeric) {
  VhCInstrumentScaled empty(Document(), nullptr, "Empty", false, false);
  EXPECT_EQ(empty.GetChildAlignment(), 7) << "no numeric child";
  // Kind 2 goes through the factory registered in SetUp, so the result is a TestBar with its
  // numeric child already in place.
  auto* bar = dynamic_cast<TestBar*>(Collection()->CreateInstrument(2, "Bar", true, true));
  ASSERT_NE(bar, nullptr);
  auto* sub = dynamic_cast<VhCInstrumentNumeric*>(bar->GetChildInstruments().front());
  ASSERT_NE(sub, nullptr);
  // The child is a numeric itself but reports the kind of the group it belongs to. It has no model
  // object, so its settings reach it through the bar.
  EXPECT_EQ(sub->GetGroupKind(), VhEInstrumentKind_Bar);
  EXPECT_EQ(sub->GetInstrumentModelObject(), nullptr);
  EXPECT_EQ(bar->GetChildAlignment(), 7);
  // The child starts hidden. It is shown first, so that the empty extent below comes from the
  // centred alignment, 4, and not from a hidden child.
  bar->SetChildrenVisible(true);
  bar->SetChildAlignment(4);
  EXPECT_EQ(bar->GetChildrenExtent(nullptr), osg::Vec2f(0, 0)) << "centred: no space reserved";

  // The model's integer, all of it: 65536 has zero low 16 bits and still shows the child.
  scenorama::access::SetAttributeValue(bar->GetInstrumentModelObject(), "subnumeric_enable",
                                       kt::com::Variant::Int(0));
  // Zero hides the child, which makes the write of 65536 a real change from hidden to shown.
  EXPECT_FALSE(bar->IsAnyChildVisible());
  scenorama::access::SetAttributeValue(bar->GetInstrumentModelObject(), "subnumeric_enable",
                                       kt::com::Variant::Int(65536));
  EXPECT_TRUE(bar->IsAnyChildVisible());
  scenorama::access::SetAttributeValue(bar->GetInstrumentModelObject(), "subnumeric_alignment",
                                       kt::com::Variant::Int(2));
  // The alignment is written to the bar's model object and must arrive at the child.
  EXPECT_EQ(sub->GetAlignment(), 2);
  // The group passes its stores to its children.
  bar->StoreRange(5.0f, 6.0f);
  EXPECT_EQ(sub->GetRange(), osg::Vec2f(5.0f, 6.0f));

  // Legacy keys: "SubNumeric" 2 hides, an empty "Alignment" reads 7, a missing "ScaleMax" 200.
  auto ini = OpenIni(
      "[INSTRUMENT_1]\nName=Bar\nSubNumeric=2\nAlignment=\nScaleMin=1\nBackgroundColor=0 0 0\n");
  EXPECT_EQ(bar->LoadIni("INSTRUMENT_1", ini.get()), S_FALSE) << "the last key is missing";
  // The ini value is read by another rule than the model's integer: here 2 means hidden, whereas
  // in the model a number such as 65536 shows the child.
  EXPECT_FALSE(bar->IsAnyChildVisible());
  // The alignment was 2 from the model write above, so 7 must come from the empty key and is not a
  // leftover.
  EXPECT_EQ(bar->GetChildAlignment(), 7);
  EXPECT_EQ(bar->GetScaleRange(), osg::Vec2f(1, 200));
  // Loading the section also writes the scale range to the model, as text, including the 200 that
  // stands in for the missing key.
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::RequireAttribute(bar->GetInstrumentModelObject(), "scale_range")
                    .Get()),
            "1 200");
}

// ---- Navigator items
// -------------------------------------------------------------------------------

TEST_F(Instruments, InstrumentMenuFollowsVisibility) {
  VhCInstrument* numeric = Numeric("Speed");
  VhCInstrumentNavigatorItem* item = scenorama::ui::GetInstrumentNavigatorItem(numeric);
  ASSERT_NE(item, nullptr);
  VhCContextMenuItem* menu_item = item->GetContextMenuItem();
  // Zero means that the menu has no default command.
  EXPECT_EQ(menu_item->GetDefaultCommandId(), 0u);
  kt::ui::Menu menu;
  menu.AppendItem(kCmdInstrumentVisible, "Visible");
  menu.AppendItem(kCmdDeleteInstrument, "Delete");
  // The test supplies the entries; UpdateMenu only sets their check marks and greys them, and has
  // to be called again after each change of state.
  menu_item->UpdateMenu(menu);
  EXPECT_TRUE(menu.IsItemChecked(kCmdInstrumentVisible));
  EXPECT_TRUE(menu.IsItemEnabled(kCmdDeleteInstrument));
  // "Visible" hides it; "Delete" of a hidden instrument is greyed.
  ASSERT_TRUE(menu_item->OnCmdMsg(kCmdInstrumentVisible, 0, nullptr, nullptr));
  EXPECT_FALSE(numeric->IsVisible());
  menu_item->UpdateMenu(menu);
  EXPECT_FALSE(menu.IsItemChecked(kCmdInstrumentVisible));
  EXPECT_FALSE(menu.IsItemEnabled(kCmdDeleteInstrument));
  // An open property dialog greys "Delete" for every instrument, also while Esc has hidden it.
  menu_item->OnCmdMsg(kCmdInstrumentVisible, 0, nullptr, nullptr);
  // The command has been sent a second time and shows the instrument again. "Delete" is therefore
  // enabled, and only the dialog can grey it in the next steps.
  menu_item->UpdateMenu(menu);
  EXPECT_TRUE(menu.IsItemEnabled(kCmdDeleteInstrument));
  bool open = true;
  VhTInstrumentDialogPort port;
  // The flag is captured by reference and asked for at each menu update, so changing it below
  // takes effect without setting the port again.
  port.is_open = [&open] { return open; };
  SetInstrumentDialogPort(port);
  menu_item->UpdateMenu(menu);
  EXPECT_FALSE(menu.IsItemEnabled(kCmdDeleteInstrument));
  open = false;
  menu_item->UpdateMenu(menu);
  EXPECT_TRUE(menu.IsItemEnabled(kCmdDeleteInstrument)) << "the dialog's window is gone";
  // The port must be emptied before the test ends, because its function refers to the local flag.
  // Without a function the dialog counts as closed.
  SetInstrumentDialogPort({});
  EXPECT_FALSE(IsPropertyDialogOpen());
}

TEST_F(Instruments, CreateTwiceGivesTheNextNames) {
  // The given name takes number 1, so the two menu commands have to arrive at 2 and 3.
  Numeric("Instrument_1");
  VhCInstrumentsNavigatorItem* item = scenorama::ui::GetInstrumentsNavigatorItem(Collection());
  ASSERT_NE(item, nullptr);
  // Cleared after the setup above, so that the flag found set below can only come from the menu
  // commands.
  Document()->SetModifiedFlag(false);
  ASSERT_TRUE(item->GetContextMenuItem()->OnCmdMsg(kCmdCreateInstrument, 0, nullptr, nullptr));
  ASSERT_TRUE(item->GetContextMenuItem()->OnCmdMsg(kCmdCreateInstrument, 0, nullptr, nullptr));
  EXPECT_EQ(Names(), (Strings{"Instrument_1", "Instrument_2", "Instrument_3"}));
  EXPECT_TRUE(Collection()->GetInstrumentList().back()->IsNew());
  EXPECT_TRUE(Document()->IsModified());
  // Instruments made from the menu are stored in the model at once: one object for the first and
  // one for each command.
  EXPECT_EQ(CountInstrumentObjects(), 3);
}

TEST_F(Instruments, DeleteRemovesTheClickedInstrumentAmongNamesakes) {
  VhCInstrument* first = Numeric("Speed");
  VhCInstrument* second = Numeric("Speed");
  // Both ids are read while both instruments exist; second must not be used once its deletion has
  // been confirmed.
  const std::string first_id = first->GetId();
  const std::string second_id = second->GetId();
  // No keeps both.
  responder_.QueueMessageBoxAnswer(kt::ui::IDNO);
  // The command asks before it deletes, and the answer has to be queued before the command is
  // sent. The item belongs to the second instrument, so the name alone cannot decide which one
  // goes.
  second->GetInstrumentItem()->GetContextMenuItem()->OnCmdMsg(kCmdDeleteInstrument, 0, nullptr,
                                                              nullptr);
  EXPECT_EQ(Collection()->GetChildCount(), 2);
  responder_.QueueMessageBoxAnswer(kt::ui::IDYES);
  second->GetInstrumentItem()->GetContextMenuItem()->OnCmdMsg(kCmdDeleteInstrument, 0, nullptr,
                                                              nullptr);
  const auto list = Collection()->GetInstrumentList();
  ASSERT_EQ(list.size(), 1u);
  // A deletion that looked up the name and took the first match would leave the wrong instrument.
  // The pointer shows which one stayed, and the two ids show that the model agrees.
  EXPECT_EQ(list[0], first);
  EXPECT_NE(scenorama::access::GetObject(Model(), first_id).Get(), nullptr);
  EXPECT_EQ(scenorama::access::GetObject(Model(), second_id).Get(), nullptr);
}

}  // namespace
}  // namespace scenorama::instruments::testing
