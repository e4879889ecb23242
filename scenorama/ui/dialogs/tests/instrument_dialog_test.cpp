// The instrument property dialog on the scene window, opened through the instruments' items.
#include "scenorama/ui/dialogs/instrument_dialog.h"

#include "dialogs_fixture.h"
#include "kt/host/call_log.h"
#include "kt/ui/canvas.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/instruments/install.h"
#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/instrument_bar.h"
#include "scenorama/instruments/instrument_gauge.h"
#include "scenorama/instruments/instrument_group.h"
#include "scenorama/instruments/instrument_kinds.h"
#include "scenorama/instruments/instrument_led.h"
#include "scenorama/instruments/instrument_numeric.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/ui/instrument_items.h"

namespace scenorama::ui::testing {
namespace {

using scenorama::ui::dialogs::GetInstrumentPropertyDialog;
using Appearance = VhCInstrumentAppearancePage;
using Numeric = VhCInstrumentNumericPage;
using Color = VhCInstrumentColorPage;
using Dlg = VhCInstrumentPropertyDlg;

// Drives the property dialog as a user would, through its buttons, lists and edits, and compares
// the instrument, the controls and the scene's collection after each step. A test adds an
// instrument to the collection, opens the dialog through the instrument's context menu item, works
// the controls and mostly ends with Close (IDCANCEL). Edits reach the instrument at once. Apply
// only moves the state that Close goes back to, so many tests check a value before and after
// Close. A change of kind replaces the instrument object, and pointers taken earlier must then be
// fetched again from the dialog or the collection.
class InstrumentDialogTest : public DialogsTest {
 protected:
  // The instruments are installed and the stream source is set before the window opens, so the
  // scene is built with both in place. The assertion stops here if the scene's collection is not a
  // VhCInstruments. A fatal failure in SetUp skips the test body, so tests use Collection()
  // without checking it.
  void SetUp() override {
    DialogsTest::SetUp();
    scenorama::instruments::InstallInstruments();
    scenorama::ui::dialogs::SetInstrumentStreamSource(&streams_);
    OpenWindow();
    ASSERT_NE(Collection(), nullptr);
  }
  // The source is a pointer to a member of this fixture, and gtest makes a new fixture for each
  // test. It is therefore taken back before the fixture goes. The instruments are uninstalled
  // after the base has torn down, so whatever the base destroys still finds them installed.
  void TearDown() override {
    scenorama::ui::dialogs::SetInstrumentStreamSource(nullptr);
    DialogsTest::TearDown();
    scenorama::instruments::UninstallInstruments();
  }
  // The cast gives null for a collection of another class, which is what SetUp asserts against.
  VhCInstruments* Collection() const {
    return dynamic_cast<VhCInstruments*>(Scene()->GetInstruments());
  }
  // Returns the base class pointer. A test that needs the methods of a bar, gauge, LED or group
  // casts it down itself.
  VhCInstrument* Add(std::int32_t kind, const std::string& name) {
    return Collection()->CreateInstrument(kind, name, true, true);
  }
  // Uses EXPECT because the ASSERT macros need a function that returns void. The request goes to
  // the one dialog of the process: if one is open for another instrument, it only comes to the
  // front and the reference is to that one. Tests therefore close a dialog before they open the
  // next.
  Dlg& Open(VhCInstrument* instrument) {
    instrument->GetInstrumentItem()->GetContextMenuItem()->ShowPropertiesDialog();
    Dlg* dialog = GetInstrumentPropertyDialog();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsWindow());
    return *dialog;
  }
  // True needs a page, a control with this id on it, and the control enabled. False can mean that
  // any of the three is missing, so an expected false does not tell a disabled control from an
  // absent one.
  static bool Enabled(kt::ui::Dialog* page, std::uint32_t id) {
    return page != nullptr && page->GetDlgItem(id) != nullptr &&
           page->GetDlgItem(id)->IsWindowEnabled();
  }
  // An id without a combo box gives an empty vector, so a comparison with the expected entries
  // fails without a crash.
  static std::vector<std::string> Entries(Dlg& d, std::uint32_t id) {
    std::vector<std::string> out;
    auto* list = d.Control<kt::ui::ComboBox>(id);
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) out.push_back(list->GetLBText(i));
    return out;
  }
  // Searches the whole list (start -1) for the exact text and selects it as a user does, so the
  // dialog reacts to it. A missing list or entry returns false, which callers assert on.
  static bool Choose(Dlg& d, std::uint32_t list, const std::string& text) {
    auto* combo = d.Control<kt::ui::ComboBox>(list);
    const int index = combo != nullptr ? combo->FindStringExact(-1, text) : -1;
    return index >= 0 && combo->UserSelect(index);
  }
  // Counts the pages and does not stop at the first, because a change of kind could leave the old
  // Scale page or add a second one. Each comparison adds 0 or 1.
  static int CountScalePages(Dlg& d) {
    int count = 0;
    for (const auto& entry : d.GetPages()) count += entry.key == VhCInstrumentScalePage::kTemplate;
    return count;
  }
  // Asks the item's own update handler, the way a menu does before it is shown. If no handler sets
  // the enabled state, the command counts as greyed.
  bool DeleteEnabled(VhCInstrument* instrument) {
    kt::ui::CmdUI ui(kCmdDeleteInstrument);
    ui.DoUpdate(*instrument->GetInstrumentItem()->GetContextMenuItem(), true);
    return ui.enabled.value_or(false);
  }

  // The dialog reads its streams from here. Tests fill it before Open, and left untouched it
  // stands for a scene without a data point.
  FakeInstrumentStreams streams_;
};

// Needs no window, so it runs without the fixture. The split is at the last "[" unless that is the
// first character, and the blanks before it are dropped from the signal. "Ratio [a] [b]" splits
// before "[b]" and gives "Ratio [a]" and "b", while "[bar]" stays whole with an empty unit.
TEST(InstrumentStreamEntries, ParsedIntoSignalAndUnit) {
  struct Case {
    const char* text;
    const char* signal;
    const char* unit;
  } cases[] = {
      {"Speed [km/h]", "Speed", "km/h"},
      {"Engine speed [1/min]", "Engine speed", "1/min"},
      {"Instrument Data Stream #3", "Instrument Data Stream #3", ""},  // no "["
      {"[bar]", "[bar]", ""},                                          // "[" first: all name
      {"Pressure [bar", "Pressure", "bar"},                            // no "]": to the end
      {"Ratio [a] [b]", "Ratio [a]", "b"},                             // the last "["
      {"Empty []", "Empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto choice = scenorama::ui::dialogs::ParseInstrumentStreamEntry(c.text);
    EXPECT_EQ(choice.signal, c.signal);
    EXPECT_EQ(choice.unit, c.unit);
  }
  // The way back: joining the parts of the first row gives its text again, so an entry put into
  // the list can be parsed when it is chosen.
  EXPECT_EQ(scenorama::ui::dialogs::InstrumentStreamEntry("Speed", "km/h"), "Speed [km/h]");
}

// The source's names and units are paired by position. The third name has no unit and still gets
// its brackets, "Gear []".
TEST_F(InstrumentDialogTest, TheStreamListOffersThePointsNamesAndSetsSignalAndUnit) {
  streams_.point = "Network";
  streams_.names = {"Speed", "Engine speed", "Gear"};
  streams_.units = {"km/h", "1/min"};  // the units run out before the names
  VhCInstrument* speed = Add(VhEInstrumentKind_Numeric, "Speedo");
  // Only a lower case beginning of "Engine speed". With "Not connected" at index 0 and "Speed" at
  // 1, the match is index 2.
  speed->StoreSignalName("engine");
  Dlg& d = Open(speed);
  EXPECT_EQ(Entries(d, Dlg::kStreamList),
            (std::vector<std::string>{"Not connected", "Speed [km/h]", "Engine speed [1/min]",
                                      "Gear []"}));
  EXPECT_EQ(d.Control<kt::ui::ComboBox>(Dlg::kStreamList)->GetCurSel(), 2)
      << "the first entry that begins with the signal name, in any case";
  // The choice is written to the instrument without Apply, split into signal and unit as the
  // parser does it.
  ASSERT_TRUE(Choose(d, Dlg::kStreamList, "Speed [km/h]"));
  EXPECT_EQ(speed->GetSignalName(), "Speed");
  EXPECT_EQ(speed->GetUnit(), "km/h");
  // The first entry is no stream name: it clears signal and unit, and its own text is not stored.
  ASSERT_TRUE(Choose(d, Dlg::kStreamList, "Not connected"));
  EXPECT_EQ(speed->GetSignalName(), "");
  EXPECT_EQ(speed->GetUnit(), "");
}

// In this mode the list has a fixed length: "Not connected" and 24 numbered streams, 25 entries in
// all. Entry n stands for stream n.
TEST_F(InstrumentDialogTest, TheLegacyStreamListShowsTheStreamsInUse) {
  streams_.point = "Legacy";  // an active point that names no instruments
  Collection()->SetMode(1);
  VhCInstrument* speed = Add(VhEInstrumentKind_Numeric, "Speedo");
  speed->StoreSignalName("Speed");
  speed->StoreUnit("km/h");
  // Stream numbers start at 1, so index 3 is seen at entries[3], where "Speed [km/h]" takes the
  // place of the numbered name.
  speed->StoreLegacyStreamIndex(3);
  // The dialog is opened for this second instrument, which shows that the list covers the streams
  // used by others in the collection as well.
  VhCInstrument* other = Add(VhEInstrumentKind_Numeric, "Other");
  Dlg& d = Open(other);
  const std::vector<std::string> entries = Entries(d, Dlg::kStreamList);
  ASSERT_EQ(entries.size(), 25u);
  EXPECT_EQ(entries[0], "Not connected");
  EXPECT_EQ(entries[1], "Instrument Data Stream #1");
  EXPECT_EQ(entries[3], "Speed [km/h]");
  EXPECT_EQ(entries[24], "Instrument Data Stream #24");
  // Stream 5 is unused, so its entry is the numbered name. That text has no "[", so all of it
  // becomes the signal name and the unit stays empty.
  ASSERT_TRUE(Choose(d, Dlg::kStreamList, "Instrument Data Stream #5"));
  EXPECT_EQ(other->GetLegacyStreamIndex(), 5);
  EXPECT_EQ(other->GetSignalName(), "Instrument Data Stream #5");
  EXPECT_EQ(other->GetUnit(), "");
}

// With no names from a source, the list still has to show what the instrument is connected to. It
// is built from the stored signal and unit and selected at index 1.
TEST_F(InstrumentDialogTest, WithoutADataPointTheInstrumentsOwnStreamIsOffered) {
  VhCInstrument* speed = Add(VhEInstrumentKind_Numeric, "Speedo");
  speed->StoreSignalName("Speed");
  speed->StoreUnit("km/h");
  Dlg& d = Open(speed);
  EXPECT_EQ(Entries(d, Dlg::kStreamList),
            (std::vector<std::string>{"Not connected", "Speed [km/h]"}));
  EXPECT_EQ(d.Control<kt::ui::ComboBox>(Dlg::kStreamList)->GetCurSel(), 1);
  // Every kind of the table is offered, by its caption.
  std::vector<std::string> captions;
  // The captions come from the collection and are compared with both the kind table and the
  // dialog's list, so a kind missing from either side is noticed, as is a different order in the
  // list.
  Collection()->GetKindCaptions(&captions);
  EXPECT_EQ(captions.size(), scenorama::instruments::InstrumentKinds().size());
  EXPECT_EQ(Entries(d, Dlg::kKindList), captions);
  EXPECT_TRUE(speed->IsHighlighted()) << "while the dialog is open";
  // Close ends the highlight too. No kind was changed here, so the pointer still names the same
  // instrument.
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_FALSE(speed->IsHighlighted());
}

// A bar is used because it has all five pages, with Scale last. Its observer and offset are set
// before the dialog opens, so they are the state that Close has to bring back.
TEST_F(InstrumentDialogTest, PagesHelpAndTheBodyAndObserverLists) {
  VhC3DMovableBody* car = AddBody("Car");
  AddBody("Truck");
  VhCInstrument* speed = Add(VhEInstrumentKind_Bar, "Speed");
  speed->StoreOffset(0.3f, 0.4f);
  VhC3DObserver* free1 = Observers().FindObserver("Free1");
  speed->StoreObserver(free1);
  Dlg& d = Open(speed);
  auto* tabs = d.Control<kt::ui::TabCtrl>(ids::ctl::kPropertyTabs);
  ASSERT_EQ(tabs->GetItemCount(), 5);
  EXPECT_EQ(tabs->GetItemText(0), "&Appearance");
  EXPECT_EQ(tabs->GetItemText(3), "&Color");
  EXPECT_EQ(tabs->GetItemText(4), "&Scale");
  // Recording starts after the dialog is open, so calls made while opening are not in the log.
  kt::host::ScopedHostCallRecording recording;
  d.PressButton(ids::ctl::kHelpButton);
  std::vector<std::string> help;
  for (const std::string& call : kt::host::HostCallLog::Instance().Take()) {
    // rfind with position 0 matches only at the start of the text, so this keeps the help calls
    // and drops other host calls.
    if (call.rfind("Kernel.DisplayHelp", 0) == 0) help.push_back(call);
  }
  EXPECT_EQ(help, (std::vector<std::string>{"Kernel.DisplayHelp 6684 " +
                                            std::to_string(d.GetHandle())}));
  // Bodies: "static" first; choosing a body of a fixed instrument clears its offset.
  EXPECT_EQ(Entries(d, Dlg::kAttachedList), (std::vector<std::string>{"static", "Car", "Truck"}));
  EXPECT_EQ(d.Control<kt::ui::ComboBox>(Dlg::kAttachedList)->GetCurSel(), 0);
  // The offset was 0.3, 0.4. Attaching the body sets it to zero in the instrument, and the edit on
  // the Appearance page has to follow.
  ASSERT_TRUE(Choose(d, Dlg::kAttachedList, "Car"));
  EXPECT_EQ(speed->GetAttachedBodyConst(), car);
  EXPECT_EQ(speed->GetOffset(), osg::Vec2f(0.0f, 0.0f));
  EXPECT_EQ(d.GetAppearancePage()->GetDlgItemText(Appearance::kOffsetX), "0.0");
  // "static" stands for no attached body, which the instrument reports as null.
  ASSERT_TRUE(Choose(d, Dlg::kAttachedList, "static"));
  EXPECT_EQ(speed->GetAttachedBodyConst(), nullptr);
  // Observers: the instrument's own first, then the others.
  const std::vector<std::string> observers = Entries(d, Dlg::kObserverList);
  // The check on the size comes first because entries[0] is read next.
  ASSERT_GE(observers.size(), 2u);
  EXPECT_EQ(observers[0], "Free1");
  // The instrument's own observer is moved to the front and must not appear a second time among
  // the others.
  EXPECT_EQ(std::count(observers.begin(), observers.end(), "Free1"), 1);
  ASSERT_TRUE(Choose(d, Dlg::kObserverList, "Free2"));
  EXPECT_EQ(speed->GetObserver(), Observers().FindObserver("Free2"));
  // Nothing was applied, so Close goes back to the state at opening: the first observer, and also
  // the offset that the choice of a body had cleared.
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(speed->GetObserver(), free1) << "Close restores";
  EXPECT_EQ(speed->GetOffset(), osg::Vec2f(0.3f, 0.4f));
}

TEST_F(InstrumentDialogTest, TheControlsFollowTheKind) {
  // One row gives the expected state of the controls for a kind and form. The two LED rows differ
  // in their form and in height alone: a round LED leaves only its width to edit. first_caption is
  // compared only where radios is true, so its text in the numeric and gauge rows has no effect.
  struct Case {
    const char* name;
    std::int32_t kind;
    // The kind's form (SetForm): LED 1 round, 0 rectangular; bar 1 vertical, 0 horizontal; 0
    // for a kind without forms.
    int form;
    bool scale_page, width, height, radios, alignment, formats, background;
    const char* first_caption;
  } cases[] = {
      {"numeric", VhEInstrumentKind_Numeric, 0, false, false, false, false, false, true, true,
       "Horizontal"},
      {"gauge", VhEInstrumentKind_Gauge, 0, true, true, false, false, false, false, false,
       "Horizontal"},
      {"bar", VhEInstrumentKind_Bar, 1, true, true, true, true, false, false, false, "Horizontal"},
      {"round LED", VhEInstrumentKind_Led, 1, false, true, false, true, false, false, false,
       "Rectangle"},
      {"rectangular LED", VhEInstrumentKind_Led, 0, false, true, true, true, false, false, false,
       "Rectangle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VhCInstrument* instrument = Add(c.kind, c.name);
    // The form is set before the dialog opens and then read back. A kind without forms must report
    // 0.
    instrument->SetForm(c.form);
    ASSERT_EQ(instrument->GetForm(), c.form);
    Dlg& d = Open(instrument);
    EXPECT_EQ(CountScalePages(d), c.scale_page ? 1 : 0);
    kt::ui::Dialog* appearance = d.GetAppearancePage();
    kt::ui::Dialog* numeric = d.GetNumericPage();
    kt::ui::Dialog* color = d.GetColorPage();
    EXPECT_EQ(Enabled(appearance, Appearance::kWidth), c.width);
    EXPECT_EQ(Enabled(appearance, Appearance::kHeight), c.height);
    EXPECT_EQ(Enabled(appearance, Appearance::kFirstRadio), c.radios);
    EXPECT_EQ(Enabled(appearance, Appearance::kSecondRadio), c.radios);
    EXPECT_EQ(Enabled(numeric, Numeric::kFirstAlignment), c.alignment);
    EXPECT_EQ(Enabled(numeric, Numeric::kPredecimal), c.formats);
    // The sub-numeric check box belongs to the kinds that contain a numeric. A numeric itself does
    // not offer it.
    EXPECT_EQ(Enabled(numeric, Numeric::kSubNumeric), c.kind != VhEInstrumentKind_Numeric);
    EXPECT_EQ(Enabled(color, Color::kBackground), c.background);
    if (c.radios) {
      EXPECT_EQ(appearance->GetDlgItemText(Appearance::kFirstRadio), c.first_caption);
    }
    // With the sub-numeric shown, the format edits and the alignment buttons of a bar or LED
    // follow.
    if (c.kind != VhEInstrumentKind_Numeric) {
      // The page is brought up before its check box is clicked, as a user would have to do.
      d.SelectPage(Numeric::kTemplate);
      ASSERT_TRUE(numeric->Control<kt::ui::Button>(Numeric::kSubNumeric)->Click());
      EXPECT_TRUE(dynamic_cast<VhCInstrumentGroup*>(instrument)->IsAnyChildVisible());
      EXPECT_TRUE(Enabled(numeric, Numeric::kPredecimal));
      EXPECT_TRUE(Enabled(color, Color::kBackground));
      // The radios column serves again here: it is true for the bar and LED rows, whose alignment
      // can be chosen, and false for the gauge, whose alignment buttons stay disabled.
      EXPECT_EQ(Enabled(numeric, Numeric::kFirstAlignment), c.radios);
    }
    EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  }
}

// Takes its expectations from the kind table itself, so a kind added to the table is tested
// without a change here. The test before it holds fixed values and notices when the table changes.
TEST_F(InstrumentDialogTest, EveryKindShowsThePagesAndControlsOfItsRow) {
  for (const auto& row : scenorama::instruments::InstrumentKinds()) {
    SCOPED_TRACE(row.caption);
    VhCInstrument* instrument = Add(row.kind, row.caption);
    ASSERT_NE(instrument, nullptr);
    Dlg& d = Open(instrument);
    auto* kinds = d.Control<kt::ui::ComboBox>(Dlg::kKindList);
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->GetLBText(kinds->GetCurSel()), row.caption);
    EXPECT_EQ(CountScalePages(d), row.dialog.scale_page ? 1 : 0);
    kt::ui::Dialog* appearance = d.GetAppearancePage();
    EXPECT_EQ(Enabled(appearance, Appearance::kWidth), row.dialog.width);
    // The row says whether the kind has a height at all. An instrument that keeps itself square
    // still has the edit disabled.
    EXPECT_EQ(Enabled(appearance, Appearance::kHeight),
              row.dialog.height && !instrument->KeepsSquare());
    // An empty first caption in the row means a kind without forms, for which both radio buttons
    // are disabled.
    const bool forms = !row.dialog.first_form.empty();
    EXPECT_EQ(Enabled(appearance, Appearance::kFirstRadio), forms);
    EXPECT_EQ(Enabled(appearance, Appearance::kSecondRadio), forms);
    if (forms) {
      EXPECT_EQ(appearance->GetDlgItemText(Appearance::kFirstRadio), row.dialog.first_form);
      EXPECT_EQ(appearance->GetDlgItemText(Appearance::kSecondRadio), row.dialog.second_form);
      // Form 1 belongs to the second radio button and form 0 to the first.
      const std::uint32_t checked =
          instrument->GetForm() == 1 ? Appearance::kSecondRadio : Appearance::kFirstRadio;
      EXPECT_EQ(appearance->IsDlgButtonChecked(checked), 1);
    }
    EXPECT_EQ(Enabled(d.GetNumericPage(), Numeric::kSubNumeric), row.sub_numeric);
    EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  }
}

// The instrument is replaced twice, bar to gauge to LED, and Close has to make a bar again. After
// the first choice the test works with what the dialog and the collection return and no longer
// uses the bar pointer.
TEST_F(InstrumentDialogTest, AKindChangeReplacesTheInstrumentAndKeepsOneScalePage) {
  VhCInstrument* bar = Add(VhEInstrumentKind_Bar, "Level");
  bar->SetBackgroundEnabled(true);
  Dlg& d = Open(bar);
  ASSERT_EQ(CountScalePages(d), 1);
  ASSERT_TRUE(Choose(d, Dlg::kKindList, "Gauge"));
  auto* gauge = dynamic_cast<VhCInstrumentGauge*>(d.GetInstrument());
  ASSERT_NE(gauge, nullptr) << "the collection made a gauge";
  EXPECT_EQ(gauge->GetName(), "Level");
  // The list holds the gauge alone: the new instrument takes the place of the old one and keeps
  // its name.
  EXPECT_EQ(Collection()->GetInstrumentList(), (std::vector<VhCInstrument*>{gauge}));
  EXPECT_EQ(CountScalePages(d), 1) << "bar to gauge adds no second Scale page";
  EXPECT_EQ(d.GetColorPage()->IsDlgButtonChecked(Color::kBackground), 0)
      << "the sub-numeric of a gauge is hidden: the background check box is off";
  EXPECT_TRUE(gauge->IsBackgroundEnabled()) << "the old instrument's flag, read before it went";
  EXPECT_TRUE(gauge->IsHighlighted());
  ASSERT_TRUE(Choose(d, Dlg::kKindList, "LED"));
  EXPECT_NE(dynamic_cast<VhCInstrumentLed*>(d.GetInstrument()), nullptr);
  EXPECT_EQ(CountScalePages(d), 0) << "gauge to LED removes it";
  // The page that is removed could be the one on show, so some page must still be visible
  // afterwards.
  EXPECT_NE(d.GetVisiblePage(), nullptr);
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  // Close restores the kind and the settings of the opening.
  ASSERT_EQ(Collection()->GetInstrumentList().size(), 1u);
  // Close creates the bar again, so it is fetched from the collection. Name and background flag
  // are those from before the first change of kind.
  auto* restored = dynamic_cast<VhCInstrumentBar*>(Collection()->GetInstrumentList()[0]);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetName(), "Level");
  EXPECT_TRUE(restored->IsBackgroundEnabled());
  EXPECT_FALSE(restored->IsHighlighted());
}

// Size 0.05 by 0.2 becomes 0.2 by 0.05 with the click, so the bar keeps its long side along its
// direction. The edits show hundredths of the stored values: 0.2 reads "20.0" and 0.05 reads
// "5.0".
TEST_F(InstrumentDialogTest, AVerticalBarTurnedHorizontalSwapsItsSize) {
  auto* bar = dynamic_cast<VhCInstrumentBar*>(Add(VhEInstrumentKind_Bar, "Level"));
  bar->StoreSize(0.05f, 0.2f);
  bar->StoreVertical(1);
  Dlg& d = Open(bar);
  VhCInstrumentAppearancePage* page = d.GetAppearancePage();
  EXPECT_EQ(page->IsDlgButtonChecked(Appearance::kSecondRadio), 1);
  ASSERT_TRUE(page->Control<kt::ui::Button>(Appearance::kFirstRadio)->Click());
  EXPECT_TRUE(bar->IsHorizontal());
  EXPECT_FLOAT_EQ(bar->GetSize().x(), 0.2f);
  EXPECT_FLOAT_EQ(bar->GetSize().y(), 0.05f);
  EXPECT_EQ(page->GetDlgItemText(Appearance::kWidth), "20.0");
  EXPECT_EQ(page->GetDlgItemText(Appearance::kHeight), "5.0");
  // Apply stores the orientation in the model object, so a save keeps it.
  EXPECT_TRUE(d.PressButton(ids::ctl::kPropertyApply));
  // Looks the object up by id in the model, so the check is on what a save would write and not on
  // the instrument's own state.
  auto object = scenorama::access::GetObject(Model(), bar->GetId());
  ASSERT_TRUE(object);
  auto vertical = scenorama::access::GetAttribute(object.Get(), "vertical");
  ASSERT_TRUE(vertical);
  EXPECT_EQ(scenorama::access::GetValueText(vertical.Get()), "0");
  // Turned back to vertical after the Apply. Close must return to the applied horizontal state and
  // not to the vertical one the dialog was opened with.
  ASSERT_TRUE(page->Control<kt::ui::Button>(Appearance::kSecondRadio)->Click());
  EXPECT_FALSE(bar->IsHorizontal());
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_TRUE(bar->IsHorizontal()) << "Close restores the applied state";
  EXPECT_FLOAT_EQ(bar->GetSize().x(), 0.2f);
}

// The rows run in order on the same instrument. The first two leave its name as "Speed", which the
// second row needs for its change of case only.
TEST_F(InstrumentDialogTest, TheNameMustBeUniqueAndACaseOnlyChangeIsNotApplied) {
  VhCInstrument* mine = Add(VhEInstrumentKind_Numeric, "Speed");
  Add(VhEInstrumentKind_Numeric, "Gear");
  struct Case {
    const char* typed;
    bool refused;
    const char* name_after;
  } cases[] = {
      {"GEAR", true, "Speed"},
      {"sPEED", false, "Speed"},  // its own name in another case: not applied
      {"Velocity", false, "Velocity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Dlg& d = Open(mine);
    // Cleared for each row, so the count below holds only the messages of this Apply.
    responder_.message_boxes.clear();
    d.SetDlgItemText(Dlg::kNameEdit, c.typed);
    // True here says that the button was there and could be pressed. It is true for the refused
    // name as well, and the result is read from the instrument.
    EXPECT_TRUE(d.PressButton(ids::ctl::kPropertyApply));
    EXPECT_EQ(mine->GetName(), c.name_after);
    if (c.refused) {
      ASSERT_EQ(responder_.message_boxes.size(), 1u);
      EXPECT_EQ(responder_.message_boxes[0].text,
                "There allready exsists an instrument with that name.\nPlease specify an unique "
                "name.");
      // The refusal leaves the user in the name edit, and the dialog stays open until the Close
      // below.
      EXPECT_EQ(kt::ui::GetFocus(), d.GetDlgItemHandle(Dlg::kNameEdit));
    } else {
      EXPECT_TRUE(responder_.message_boxes.empty());
    }
    EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  }
}

// A renamed bar, gauge or LED takes its sub-numeric along: the old name is free for others.
TEST_F(InstrumentDialogTest, ARenamedGroupFreesItsOldName) {
  for (std::int32_t kind :
       {VhEInstrumentKind_Bar, VhEInstrumentKind_Gauge, VhEInstrumentKind_Led}) {
    SCOPED_TRACE(kind);
    // Each kind starts from an empty collection, so the names "Old" and "New" are free again.
    Collection()->DeleteAll();
    auto* group = dynamic_cast<VhCInstrumentGroup*>(Add(kind, "Old"));
    ASSERT_NE(group, nullptr);
    // The group has one child, the sub-numeric, which carries a name of its own in the same
    // collection.
    ASSERT_EQ(group->GetChildInstruments().size(), 1u);
    VhCInstrument* other = Add(VhEInstrumentKind_Numeric, "Other");
    Dlg& d = Open(group);
    d.SetDlgItemText(Dlg::kNameEdit, "New");
    EXPECT_TRUE(d.PressButton(ids::ctl::kPropertyApply));
    EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
    EXPECT_EQ(group->GetName(), "New");
    EXPECT_EQ(group->GetChildInstruments()[0]->GetName(), "New") << "the sub-numeric follows";
    // True only if neither the group nor its child still holds the old name.
    EXPECT_TRUE(Collection()->IsNameUnique("Old"));
    // Another instrument takes the old name without a complaint.
    Dlg& again = Open(other);
    responder_.message_boxes.clear();
    again.SetDlgItemText(Dlg::kNameEdit, "Old");
    EXPECT_TRUE(again.PressButton(ids::ctl::kPropertyApply));
    EXPECT_TRUE(responder_.message_boxes.empty());
    EXPECT_EQ(other->GetName(), "Old");
    EXPECT_TRUE(again.PressButton(kt::ui::IDCANCEL));
    // A name set in the host model reaches the sub-numeric as well.
    scenorama::access::SetAttributeValue(
        scenorama::access::GetObject(Model(), group->GetId()).Get(), "name",
        kt::com::Variant("Renamed"));
    // This change came through the model attribute, with no dialog and no Apply, and has to rename
    // group and child just the same.
    EXPECT_EQ(group->GetName(), "Renamed");
    EXPECT_EQ(group->GetChildInstruments()[0]->GetName(), "Renamed");
    EXPECT_TRUE(Collection()->IsNameUnique("New"));
  }
}

// The maximum goes live from 100 to 250. A minimum of 300 is above it, so the instrument keeps 0
// while the edit still holds the text. That text then makes Apply fail.
TEST_F(InstrumentDialogTest, InvalidInputIsRefusedAndNothingIsApplied) {
  VhCInstrument* speed = Add(VhEInstrumentKind_Numeric, "Speed");
  speed->StoreRange(0.0f, 100.0f);
  Dlg& d = Open(speed);
  kt::ui::Dialog* range = d.GetRangePage();
  ASSERT_TRUE(Type(*range, VhCInstrumentRangePage::kMaximum, "250"));
  EXPECT_FLOAT_EQ(speed->GetRange().y(), 250.0f) << "a change is live";
  ASSERT_TRUE(Type(*range, VhCInstrumentRangePage::kMinimum, "300"));
  EXPECT_FLOAT_EQ(speed->GetRange().x(), 0.0f) << "above the maximum: refused";
  // Drops messages from the typing, so the one expected below comes from Apply.
  responder_.message_boxes.clear();
  d.SelectPage(VhCInstrumentRangePage::kTemplate);
  EXPECT_FALSE(d.Apply());
  EXPECT_FALSE(responder_.message_boxes.empty()) << "the edit's own message";
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_FLOAT_EQ(speed->GetRange().y(), 100.0f) << "never applied: Close restores";
}

// Three decimal counts tell the states apart: 1 at opening, 3 applied, 0 typed later. Close must
// give 3. The second half looks at instruments that are new when the dialog opens.
TEST_F(InstrumentDialogTest, CloseRestoresTheLastAppliedStateAndRemovesANeverAppliedNewOne) {
  VhCInstrument* speed = Add(VhEInstrumentKind_Numeric, "Speed");
  speed->StoreFormat(6.0f, 1.0f);
  Dlg& d = Open(speed);
  kt::ui::Dialog* numeric = d.GetNumericPage();
  ASSERT_TRUE(Type(*numeric, Numeric::kDecimals, "3"));
  EXPECT_FLOAT_EQ(speed->GetFormat().y(), 3.0f);
  EXPECT_TRUE(d.PressButton(ids::ctl::kPropertyApply));
  ASSERT_TRUE(Type(*numeric, Numeric::kDecimals, "0"));
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_FLOAT_EQ(speed->GetFormat().y(), 3.0f) << "the applied state";

  // A new instrument of the Create command that is never applied goes again.
  VhCInstrument* fresh = Collection()->AddNumericInstrument("", true, true, true);
  ASSERT_NE(fresh, nullptr);
  Open(fresh);
  EXPECT_TRUE(GetInstrumentPropertyDialog()->PressButton(kt::ui::IDCANCEL));
  // Only pointers are compared here; the instrument that went is not used again.
  EXPECT_EQ(Collection()->GetInstrumentList(), (std::vector<VhCInstrument*>{speed}));
  // Applied once, it stays.
  VhCInstrument* kept = Collection()->AddNumericInstrument("", true, true, true);
  Dlg& again = Open(kept);
  EXPECT_TRUE(again.PressButton(ids::ctl::kPropertyApply));
  EXPECT_TRUE(again.PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(Collection()->GetInstrumentList(), (std::vector<VhCInstrument*>{speed, kept}));
}

// Follows one dialog through its states: shown, hidden with Esc, closed by a Delete command and
// made anew. Delete must stay greyed for every instrument until the dialog is closed, not merely
// out of sight.
TEST_F(InstrumentDialogTest, OneDialogInTheProcessAndDeleteGreyedWhileItIsOpen) {
  VhCInstrument* speed = Add(VhEInstrumentKind_Numeric, "Speed");
  VhCInstrument* gear = Add(VhEInstrumentKind_Numeric, "Gear");
  EXPECT_TRUE(DeleteEnabled(gear));
  Dlg& d = Open(speed);
  EXPECT_TRUE(IsPropertyDialogOpen());
  EXPECT_FALSE(DeleteEnabled(gear)) << "greyed while the dialog is shown";
  gear->GetInstrumentItem()->GetContextMenuItem()->ShowPropertiesDialog();
  EXPECT_EQ(GetInstrumentPropertyDialog(), &d) << "the open dialog only comes to the front";
  EXPECT_EQ(d.GetInstrument(), speed);
  // Esc hides it: it is still open, and Delete stays greyed.
  d.SetDlgItemText(Dlg::kNameEdit, "Changed");
  // Replaces the instrument, so from here on the dialog's current one is used and no longer the
  // first pointer.
  ASSERT_TRUE(Choose(d, Dlg::kKindList, "Gauge"));
  VhCInstrument* gauge = d.GetInstrument();
  kt::ui::SimulateKeyStroke(d.GetHandle(), kt::ui::VK_ESCAPE);
  EXPECT_FALSE(d.IsWindowVisible());
  EXPECT_TRUE(IsPropertyDialogOpen());
  EXPECT_FALSE(DeleteEnabled(gauge)) << "greyed while the dialog is hidden";
  EXPECT_FALSE(DeleteEnabled(gear));
  // A Delete that reaches the item all the same runs the dialog's Close path first.
  responder_.QueueMessageBoxAnswer(kt::ui::IDYES);
  // Sends the command straight to the item, past the greyed state that would stop a menu.
  ASSERT_TRUE(gauge->GetInstrumentItem()->GetContextMenuItem()->OnCmdMsg(kCmdDeleteInstrument, 0,
                                                                         nullptr, nullptr));
  EXPECT_FALSE(IsPropertyDialogOpen());
  // Close turns the gauge back into the numeric it was, and that one is then deleted. If Delete
  // had removed only the gauge, the restored instrument would be left beside "Gear".
  EXPECT_EQ(Collection()->GetInstrumentList(), (std::vector<VhCInstrument*>{gear}))
      << "the restored instrument is the one deleted";
  EXPECT_TRUE(DeleteEnabled(gear)) << "no dialog any more";
  // A new request makes a new dialog.
  Dlg& next = Open(gear);
  EXPECT_EQ(next.GetInstrument(), gear);
  EXPECT_TRUE(next.PressButton(kt::ui::IDCANCEL));
}

// The instrument is deleted from outside the dialog. The window has to close and the dialog has to
// drop its pointer, which would otherwise name a deleted instrument.
TEST_F(InstrumentDialogTest, AnInstrumentThatGoesWhileTheDialogIsOpenIsLetGo) {
  VhCInstrument* speed = Add(VhEInstrumentKind_Bar, "Speed");
  Dlg& d = Open(speed);
  Collection()->DeleteAll();
  EXPECT_FALSE(d.IsWindow());
  EXPECT_EQ(d.GetInstrument(), nullptr);
  EXPECT_FALSE(IsPropertyDialogOpen());
}

TEST_F(InstrumentDialogTest, TheAlignmentButtonsCarryIconsAndShowTheAlignmentPressed) {
  auto* led = dynamic_cast<VhCInstrumentLed*>(Add(VhEInstrumentKind_Led, "Lamp"));
  // The alignment buttons of an LED are enabled only while its sub-numeric is shown.
  led->SetChildrenVisible(true);
  led->SetChildAlignment(7);
  Dlg& d = Open(led);
  VhCInstrumentNumericPage* page = d.GetNumericPage();
  // The nine buttons have consecutive ids, and the offset from the first is the alignment value.
  // Alignment 7 is therefore the eighth button.
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    auto* button = page->Control<kt::ui::Button>(Numeric::kFirstAlignment + i);
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->GetButtonIcon(), nullptr);
    EXPECT_EQ(button->GetButtonIcon(), page->GetAlignmentIcon(i));
    EXPECT_EQ((button->GetState() & kt::ui::BST_PUSHED) != 0, i == 7);
  }
  // The page is brought to the front before it is painted below.
  d.SelectPage(Numeric::kTemplate);
  // Drawn: each button shows its icon, the current alignment's pressed.
  kt::ui::Canvas picture;
  ASSERT_TRUE(kt::ui::PaintWindow(page->GetHandle(), picture));
  // Trims 3 pixels from each side, so the button's border is not counted as part of the icon.
  const auto inside = [&](int i) {
    const kt::ui::Rect r =
        page->Control<kt::ui::Button>(Numeric::kFirstAlignment + i)->GetRectInParent();
    return kt::ui::Rect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
  };
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    int drawn = 0;
    const kt::ui::Rect r = inside(i);
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const kt::ui::ColorRef c = picture.GetPixel(x, y);
        // Counts dark pixels by the sum of the three channels: a grey of 100 sums to 300 and
        // counts, while a light grey of 200 sums to 600 and does not.
        drawn += kt::ui::RedOf(c) + kt::ui::GreenOf(c) + kt::ui::BlueOf(c) < 400 ? 1 : 0;
      }
    }
    EXPECT_GT(drawn, 4) << "the icon";
  }
  // Compares the same corner inside a pressed and an unpressed button.
  EXPECT_NE(picture.GetPixel(inside(7).left, inside(7).top),
            picture.GetPixel(inside(0).left, inside(0).top))
      << "the pressed button's face";
  // A click on the third button (the mouse, as the user's).
  auto* third = page->Control<kt::ui::Button>(Numeric::kFirstAlignment + 2);
  // Mouse positions are in the button's own client area, since the messages go to the button's
  // handle.
  const kt::ui::Point centre = third->GetClientRect().Center();
  kt::ui::SimulateMouse(third->GetHandle(), kt::ui::WM_LBUTTONDOWN, centre, kt::ui::MK_LBUTTON);
  kt::ui::SimulateMouse(third->GetHandle(), kt::ui::WM_LBUTTONUP, centre);
  EXPECT_EQ(led->GetChildAlignment(), 2);
  // The buttons work as a group: pressing the new one releases the one before.
  EXPECT_EQ(page->Control<kt::ui::Button>(Numeric::kFirstAlignment + 7)->GetState(), 0);
  EXPECT_EQ(page->Control<kt::ui::Button>(Numeric::kFirstAlignment + 2)->GetState(),
            kt::ui::BST_PUSHED);
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(led->GetChildAlignment(), 7) << "Close restores";
}

TEST_F(InstrumentDialogTest, ColourWellsAndTheScalePageEditTheInstrumentLive) {
  auto* gauge = dynamic_cast<VhCInstrumentGauge*>(Add(VhEInstrumentKind_Gauge, "Rpm"));
  gauge->StoreScaleRange(0.0f, 200.0f);
  gauge->StoreScaleDelta(20.0f);
  Dlg& d = Open(gauge);
  // The range wells: a pick becomes the range colour.
  auto* over = d.GetRangePage()->Control<kt::ui::VHCColorWell>(VhCInstrumentRangePage::kOverWell);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->GetPalette().size(), 9u);
  EXPECT_EQ(over->GetPalette()[5], kt::ui::Rgb(200, 0, 29));
  EXPECT_EQ(over->GetColor(), kt::ui::Rgb(255, 0, 0));
  ASSERT_TRUE(over->UserChooseColor(kt::ui::Rgb(0, 0, 255)));
  osg::Vec4f under, inside, over_colour;
  gauge->GetRangeColors(under, inside, over_colour);
  // Channels from 0 to 255 are stored as 0 to 1, so blue 255 becomes 1, with full alpha.
  EXPECT_EQ(over_colour, osg::Vec4f(0, 0, 1, 1));
  // The scale: the minimum is bounded by the maximum, the tick count by the delta.
  d.SelectPage(VhCInstrumentScalePage::kTemplate);
  kt::ui::Dialog* scale = d.GetScalePage();
  ASSERT_NE(scale, nullptr);
  ASSERT_TRUE(Type(*scale, VhCInstrumentScalePage::kMinimum, "50"));
  EXPECT_FLOAT_EQ(gauge->GetScaleRange().x(), 50.0f);
  // With a delta of 20 at most 19 ticks are allowed, so 25 is refused and 4 is taken.
  ASSERT_TRUE(Type(*scale, VhCInstrumentScalePage::kCount, "25"));
  EXPECT_NE(gauge->GetScaleCount(), 25.0f) << "more than delta - 1 ticks: refused";
  ASSERT_TRUE(Type(*scale, VhCInstrumentScalePage::kCount, "4"));
  EXPECT_FLOAT_EQ(gauge->GetScaleCount(), 4.0f);
  EXPECT_TRUE(d.PressButton(ids::ctl::kPropertyApply));
  // Close after Apply leaves both the scale and the colour as they were applied.
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_FLOAT_EQ(gauge->GetScaleRange().x(), 50.0f) << "applied";
  gauge->GetRangeColors(under, inside, over_colour);
  EXPECT_EQ(over_colour, osg::Vec4f(0, 0, 1, 1));
}

}  // namespace
}  // namespace scenorama::ui::testing
