#include <string>
#include <utility>
#include <vector>

#include "kt/ui/draw.h"
#include "kt/ui/input.h"
#include "kt/ui/modal.h"
#include "ui_test_support.h"

namespace kt::ui {
namespace {

using testing::UiTest;

constexpr std::uint32_t kTemplate = 6686;
constexpr std::uint32_t kName = 100;
constexpr std::uint32_t kCount = 101;
constexpr std::uint32_t kCheck = 102;
constexpr std::uint32_t kCombo = 103;
constexpr std::uint32_t kRadio1 = 104;
constexpr std::uint32_t kRadio2 = 105;

DialogLayout SettingsTemplate() {
  DialogLayout layout;
  layout.id = kTemplate;
  layout.caption = "Settings";
  layout.rect = {0, 0, 300, 200};
  layout.Add(kName, "Edit", "", WS_VISIBLE | WS_TABSTOP, {10, 10, 200, 30})
      .Add(kCount, "Edit", "", WS_VISIBLE | WS_TABSTOP | ES_NUMBER, {10, 40, 200, 60})
      .Add(kCheck, "Button", "Fog", WS_VISIBLE | BS_AUTOCHECKBOX, {10, 70, 200, 90})
      .Add(kCombo, "ComboBox", "", WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, {10, 100, 200, 200})
      .Add(kRadio1, "Button", "A", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {10, 130, 50, 150})
      .Add(kRadio2, "Button", "B", WS_VISIBLE | BS_AUTORADIOBUTTON, {60, 130, 100, 150})
      .Add(IDOK, "Button", "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, {10, 160, 80, 185})
      .Add(IDCANCEL, "Button", "Cancel", WS_VISIBLE, {90, 160, 160, 185});
  layout.init_strings = {{static_cast<std::int32_t>(kCombo), "Quality"},
                         {static_cast<std::int32_t>(kCombo), "Performance"}};
  return layout;
}

class SettingsDialog : public Dialog {
 public:
  SettingsDialog() : Dialog(kTemplate) {}
  void DoDataExchange(DataExchange& dx) override {
    DdxText(dx, kName, name);
    DdxText(dx, kCount, count);
    DdvMinMax(dx, kCount, count, 1, 50);
    DdxCheck(dx, kCheck, fog);
    DdxCBIndex(dx, kCombo, mode);
    DdxRadio(dx, kRadio1, choice);
  }
  std::string name = "start";
  int count = 5;
  int fog = 0;
  int mode = 1;
  int choice = 0;
};

// Dialog answers as a stand-in host reads them from its command line: typed, chosen, pressed.
TEST_F(UiTest, ModalDialogDrivenByAnswerTexts) {
  RegisterDialogLayout(SettingsTemplate());
  ScriptedResponder answers;
  std::string error;
  ASSERT_TRUE(answers.LoadAnswers({"dialog=6686:100=observer; 101=12;103#0;102;1"}, &error))
      << error;
  ScopedResponder scope(answers);
  SettingsDialog dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.name, "observer");
  EXPECT_EQ(dlg.count, 12);
  EXPECT_EQ(dlg.mode, 0);
  EXPECT_EQ(dlg.fog, 1);

  // A refused step ends the driver: the dialog is left to end as cancelled.
  ASSERT_TRUE(answers.LoadAnswers({"dialog=6686:101=1x;1"}, &error)) << error;
  SettingsDialog refused;
  EXPECT_EQ(refused.DoModal(), IDCANCEL);
  EXPECT_EQ(refused.count, 5);

  for (const char* bad : {"dialog=x:1", "dialog=6686:abc", "dialog=6686:101#-1", "dialog=6686:0"}) {
    EXPECT_FALSE(answers.LoadAnswers({bad}, &error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

TEST_F(UiTest, ModalDialogDrivenByATest) {
  RegisterDialogLayout(SettingsTemplate());
  SettingsDialog dlg;
  responder_.QueueDialogDriver(kTemplate, [](Dialog& d) {
    EXPECT_EQ(d.GetDlgItemText(kName), "start");
    auto* combo = d.Control<ComboBox>(kCombo);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetLBText(0), "Performance") << "sorted";
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_TRUE(d.Control<Edit>(kName)->UserType("observer"));
    EXPECT_FALSE(d.Control<Edit>(kCount)->UserType("12a")) << "number-only edit";
    EXPECT_TRUE(d.Control<Edit>(kCount)->UserType("12"));
    EXPECT_TRUE(d.PressButton(kCheck));
    EXPECT_TRUE(combo->UserSelect(0));
    EXPECT_TRUE(d.PressButton(kRadio2));
    EXPECT_EQ(d.IsDlgButtonChecked(kRadio1), 0);
    EXPECT_TRUE(d.PressButton(IDOK));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(dlg.IsWindow());
  EXPECT_EQ(dlg.name, "observer");
  EXPECT_EQ(dlg.count, 12);
  EXPECT_EQ(dlg.fog, 1);
  EXPECT_EQ(dlg.mode, 0);
  EXPECT_EQ(dlg.choice, 1);
  EXPECT_EQ(responder_.modal_dialogs, (std::vector<std::uint32_t>{kTemplate}));
}

TEST_F(UiTest, ModalOkWithInvalidInputStaysOpenAndTellsTheUser) {
  RegisterDialogLayout(SettingsTemplate());
  SettingsDialog dlg;
  responder_.QueueDialogDriver(kTemplate, [&](Dialog& d) {
    d.Control<Edit>(kCount)->UserType("99");
    EXPECT_TRUE(d.PressButton(IDOK));
    EXPECT_FALSE(d.IsEnded());
    ASSERT_EQ(responder_.message_boxes.size(), 1u);
    EXPECT_EQ(responder_.message_boxes[0].text, "Please enter an integer between 1 and 50.");
    EXPECT_EQ(GetFocus(), d.GetDlgItemHandle(kCount));
    d.Control<Edit>(kCount)->UserType("50");
    d.PressButton(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.count, 50);
}

TEST_F(UiTest, EscapeCancelsEnterPressesTheDefaultButtonNoDriverCancels) {
  RegisterDialogLayout(SettingsTemplate());
  {
    SettingsDialog dlg;
    responder_.QueueDialogDriver(kTemplate, [](Dialog& d) {
      d.Control<Edit>(kName)->UserType("changed");
      SimulateKeyStroke(d.GetDlgItemHandle(kName), VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.name, "start") << "nothing exchanged on cancel";
  }
  {
    SettingsDialog dlg;
    responder_.QueueDialogDriver(
        kTemplate, [](Dialog& d) { SimulateKeyStroke(d.GetDlgItemHandle(kName), VK_RETURN); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
  {
    SettingsDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "a dialog nobody drives ends as cancelled";
  }
  {
    SettingsDialog dlg;
    responder_.QueueDialogDriver(kTemplate, [](Dialog& d) {
      d.SetDefaultButtonId(0);
      SimulateKeyStroke(d.GetDlgItemHandle(kName), VK_RETURN);
      EXPECT_FALSE(d.IsEnded()) << "no default button: Enter does nothing";
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  {
    Dialog missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);
  }
}

// A dialog that ends itself from its timer, as a recording dialog does.
class TickingDialog : public Dialog {
 public:
  TickingDialog() : Dialog(kTemplate) {}
  bool OnInitDialog() override {
    SetTimer(1, 50);
    return true;
  }
  LResult OnTimerMessage(const Message&) {
    if (++ticks == 3) EndDialog(IDOK);
    return 0;
  }
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map =
        MessageMap(&Dialog::GetMessageMap()).On(WM_TIMER, &TickingDialog::OnTimerMessage);
    return map;
  }
  int ticks = 0;
};

TEST_F(UiTest, ModalLoopWaitsForTimersThroughTheClock) {
  RegisterDialogLayout(SettingsTemplate());
  TickingDialog dlg;
  double before = clock_.MonotonicSeconds();
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.ticks, 3);
  EXPECT_NEAR(clock_.MonotonicSeconds() - before, 0.150, 0.002);
}

class Modeless : public Dialog {
 public:
  Modeless() : Dialog(kTemplate) {}
  void OnCancel() override {
    cancelled = true;
    DestroyWindow();
  }
  void PostNcDestroy() override { ++final_calls; }
  bool cancelled = false;
  int final_calls = 0;
};

TEST_F(UiTest, ModelessLifeCycle) {
  RegisterDialogLayout(SettingsTemplate());
  Window main;
  main.Create("Varnholt_Kinetra_WndClass", "", WS_VISIBLE, {0, 0, 800, 600}, 0);
  Modeless dlg;
  ASSERT_TRUE(dlg.CreateModeless(0, &main));
  EXPECT_TRUE(dlg.IsWindow());
  EXPECT_FALSE(dlg.IsModal());
  EXPECT_EQ(dlg.GetOwnerHandle(), main.GetHandle());
  EXPECT_TRUE(main.IsWindowEnabled()) << "a modeless dialog does not disable its owner";
  dlg.ShowWindow(SW_SHOW);
  EXPECT_TRUE(dlg.IsWindowVisible());

  SendMessage(dlg.GetHandle(), WM_CLOSE);  // the close box takes the cancel path
  EXPECT_TRUE(dlg.cancelled);
  EXPECT_FALSE(dlg.IsWindow());
  EXPECT_EQ(dlg.final_calls, 1);

  ASSERT_TRUE(dlg.CreateModeless());  // the object can create its window again
  dlg.ShowWindow(SW_SHOW);
  EXPECT_TRUE(dlg.PressButton(IDOK));
  EXPECT_TRUE(dlg.IsEnded());
  EXPECT_TRUE(dlg.IsWindow()) << "ending a modeless dialog only hides it";
  EXPECT_FALSE(dlg.IsWindowVisible());
  main.DestroyWindow();
  EXPECT_TRUE(dlg.IsWindow()) << "owned, not a child";
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.final_calls, 2);
}

// Templates leave a dialog's place open (0, 0): it opens centred on its owner, on the screen, as
// users expect; a template's own place and a place the dialog chose while it initialised stay.
TEST_F(UiTest, ADialogOpensCentredOnItsOwnerUnlessItsPlaceIsGiven) {
  class PlacesItself : public Dialog {
   public:
    PlacesItself() : Dialog(kTemplate) {}
    bool OnInitDialog() override {
      MoveWindow({20, 30, 320, 230});
      return true;
    }
  };
  struct Case {
    const char* what;
    Rect owner;
    Point template_place;
    bool places_itself;
    Point expected;
  };
  const Case cases[] = {
      {"centred on the owner", {100, 100, 900, 700}, {0, 0}, false, {350, 300}},
      {"an owner partly off the screen: kept on it", {-600, -500, 200, 100}, {0, 0}, false, {0, 0}},
      {"the template's own place", {100, 100, 900, 700}, {40, 50}, false, {40, 50}},
      {"placed while initialised", {100, 100, 900, 700}, {0, 0}, true, {20, 30}},
  };
  for (const Case& c : cases) {
    DialogLayout layout = SettingsTemplate();
    layout.rect = Rect::FromSize(c.template_place.x, c.template_place.y, 300, 200);
    layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    RegisterDialogLayout(layout);
    Window owner;
    // Shown where the case puts it (a window moved partly off the screen stays there).
    ASSERT_TRUE(owner.Create("Varnholt_Kinetra_WndClass", "", WS_VISIBLE, {0, 0, 10, 10}, 0));
    owner.MoveWindow(c.owner);
    Modeless plain;
    PlacesItself placing;
    Dialog& dialog = c.places_itself ? static_cast<Dialog&>(placing) : plain;
    ASSERT_TRUE(dialog.CreateModeless(0, &owner)) << c.what;
    EXPECT_EQ(dialog.GetWindowRect().TopLeft(), c.expected) << c.what;
    EXPECT_EQ(dialog.GetWindowRect().Width(), 300) << c.what;
    dialog.DestroyWindow();
    owner.DestroyWindow();
  }
}

// A window owned by a control (a colour well on a page of a dialog, a property grid's cell) or
// by nobody opens centred on its owner's window, in screen coordinates, on the screen's size:
// the control's top-level window, else the main window, else the screen.
TEST_F(UiTest, AnOwnedDialogOpensCentredOnItsOwnersWindowOnTheScreen) {
  SetScreenSize({1600, 1000});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1000);
  DialogLayout layout = SettingsTemplate();
  layout.rect = {0, 0, 300, 200};
  layout.style = WS_POPUP | WS_CAPTION;
  RegisterDialogLayout(layout);
  // The owning control sits in a page inside a dialog at 700, 500 (screen).
  Window body_dialog;
  ASSERT_TRUE(
      body_dialog.Create("#32770", "Body", WS_VISIBLE | WS_POPUP, {700, 500, 1100, 800}, 0));
  Window page;
  ASSERT_TRUE(page.Create("#32770", "", WS_VISIBLE | WS_CHILD, {10, 30, 390, 290},
                          body_dialog.GetHandle()));
  Window well;
  ASSERT_TRUE(
      well.Create("VHCColorWell", "", WS_VISIBLE | WS_CHILD, {20, 20, 120, 80}, page.GetHandle()));
  Modeless owned;
  ASSERT_TRUE(owned.CreateModeless(0, &well));
  EXPECT_EQ(owned.GetWindowRect(), Rect::FromSize(750, 550, 300, 200));
  owned.DestroyWindow();
  // Without an owner: centred on the main window, which owns it.
  Window main;
  ASSERT_TRUE(
      main.Create("Varnholt_Kinetra_WndClass", "Kinetra", WS_VISIBLE, {40, 30, 1240, 930}, 0));
  SetMainWindow(main.GetHandle());
  Modeless ownerless;
  ASSERT_TRUE(ownerless.CreateModeless(0, nullptr));
  EXPECT_EQ(ownerless.GetOwnerHandle(), main.GetHandle());
  EXPECT_EQ(ownerless.GetWindowRect(), Rect::FromSize(490, 380, 300, 200));
  ownerless.DestroyWindow();
  // With a hidden main window: centred on the screen.
  main.ShowWindow(SW_HIDE);
  Modeless on_screen;
  ASSERT_TRUE(on_screen.CreateModeless(0, nullptr));
  EXPECT_EQ(on_screen.GetWindowRect(), Rect::FromSize(650, 400, 300, 200));
}

// Every top-level window lies wholly on the screen when it comes up: moved in from the edges it
// crosses, and no larger than the screen.
TEST_F(UiTest, TopLevelWindowsComeUpWhollyOnTheScreen) {
  SetScreenSize({1024, 768});
  struct Case {
    Rect asked;
    Rect kept;
  };
  const Case cases[] = {
      {{100, 100, 500, 400}, {100, 100, 500, 400}},   {{-348, -295, 52, 5}, {0, 0, 400, 300}},
      {{900, 700, 1100, 800}, {824, 668, 1024, 768}}, {{0, 0, 1065, 674}, {0, 0, 1024, 674}},
      {{-10, 500, 1200, 1300}, {0, 0, 1024, 768}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeepOnScreen(c.asked), c.kept) << ToString(c.asked);
  // Made visible at once, or shown later: on the screen. A child window keeps its place.
  Window popup;
  ASSERT_TRUE(popup.Create("#32768", "", WS_POPUP | WS_VISIBLE, {900, 700, 1100, 800}, 0));
  EXPECT_EQ(popup.GetWindowRect(), (Rect{824, 668, 1024, 768}));
  Window main;
  ASSERT_TRUE(main.Create("Varnholt_Kinetra_WndClass", "Kinetra", 0, {0, 0, 1065, 674}, 0));
  EXPECT_EQ(main.GetWindowRect().Width(), 1065) << "hidden: as made";
  main.ShowWindow(SW_SHOW);
  EXPECT_EQ(main.GetWindowRect(), (Rect{0, 0, 1024, 674}));
  Window child;
  ASSERT_TRUE(child.Create("Static", "", WS_CHILD, {-20, -20, 2000, 40}, main.GetHandle()));
  child.ShowWindow(SW_SHOW);
  EXPECT_EQ(child.GetRectInParent(), (Rect{-20, -20, 2000, 40}));
}

// Escape with the focus in a page (a child dialog) reaches the dialog the page sits in; Enter
// stays the page's. Alt+letter chooses the tab whose caption has the letter.
TEST_F(UiTest, EscapeInAPageReachesItsDialogAndAltChoosesATab) {
  DialogLayout outer;
  outer.caption = "Atmospherics Properties";
  outer.style = WS_POPUP | WS_CAPTION;
  outer.rect = {0, 0, 400, 300};
  outer.Add(6554, "SysTabControl32", "", WS_VISIBLE | WS_TABSTOP, {5, 5, 395, 250});
  outer.Add(IDCANCEL, "Button", "Close", WS_VISIBLE | WS_TABSTOP, {300, 260, 390, 290});
  DialogLayout inner;
  inner.style = WS_CHILD;
  inner.rect = {0, 0, 300, 100};
  inner.Add(6533, "Edit", "", WS_VISIBLE | WS_TABSTOP, {10, 10, 100, 30});
  class Manager : public Dialog {
   public:
    void OnCancel() override {
      ++cancels;
      EndDialog(IDCANCEL);
    }
    int cancels = 0;
  };
  class Page : public Dialog {
   public:
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
    int oks = 0;
    int cancels = 0;
  };
  Manager manager;
  manager.SetTemplate(outer);
  ASSERT_TRUE(manager.CreateModeless(0, nullptr));
  manager.ShowWindow(SW_SHOW);
  auto* tabs = manager.Control<TabCtrl>(6554);
  tabs->InsertItem(0, "&Presets");
  tabs->InsertItem(1, "&Lights");
  tabs->InsertItem(2, "&Fog/Visibility");
  Page page;
  page.SetTemplate(inner);
  ASSERT_TRUE(page.CreateModeless(0, &manager));
  ASSERT_TRUE(page.GetStyle() & WS_CHILD);
  page.ShowWindow(SW_SHOW);
  Window* edit = page.GetDlgItem(6533);
  edit->SetFocus();
  // Alt+L: the "&Lights" tab.
  SetKeyDown(VK_MENU, true);
  SimulateKeyStroke(edit->GetHandle(), 'L');
  SetKeyDown(VK_MENU, false);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  edit->SetFocus();
  SimulateKeyStroke(edit->GetHandle(), VK_RETURN);
  EXPECT_EQ(page.oks, 1) << "Enter stays the page's";
  EXPECT_FALSE(manager.IsEnded());
  SimulateKeyStroke(edit->GetHandle(), VK_ESCAPE);
  EXPECT_EQ(page.cancels, 0);
  EXPECT_EQ(manager.cancels, 1) << "Escape reached the dialog";
  EXPECT_TRUE(manager.IsEnded());
}

TEST_F(UiTest, DialogFromResourceTemplateWithBoundAndSubclassedControls) {
  res::DialogTemplate t;
  t.id = 6205;
  t.caption = "Motion Player";
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = {0, 0, 200, 100};
  t.controls.push_back(
      {6241, "ComboBox", "", CBS_DROPDOWNLIST | CBS_SORT | WS_VISIBLE, 0, {4, 4, 150, 60}, 0});
  t.controls.push_back({6279, "Edit", "", ES_RIGHT | WS_VISIBLE, 0, {4, 30, 40, 12}, 0});
  t.controls.push_back({6655, "Edit", "", ES_READONLY | WS_VISIBLE, 0, {50, 30, 40, 12}, 0});
  t.controls.push_back({-1, "Static", "Frame", WS_VISIBLE, 0, {4, 50, 40, 12}, 0});
  res::DialogInitData init;
  init.id = 6205;
  init.entries.push_back({6241, res::DialogInitAction::kComboAddString, "<None>"});
  SetResourceSource({[&](std::uint32_t id) { return id == 6205 ? &t : nullptr; },
                     [&](std::uint32_t id) { return id == 6205 ? &init : nullptr; }, nullptr,
                     nullptr, nullptr});

  Dialog dlg(6205);
  VHCDoubleEdit frame_edit;
  VHCDoubleEdit speed_edit;
  dlg.BindControl(6279, frame_edit);
  ASSERT_TRUE(dlg.CreateModeless());
  EXPECT_EQ(dlg.GetWindowText(), "Motion Player");
  EXPECT_EQ(dlg.GetDlgItem(6279), &frame_edit);
  // Dialog units: a quarter of the dialog font's average character width, an eighth of its
  // line height.
  const Size base = GetDialogBaseUnits();
  const auto x = [&](int v) { return (v * base.cx + 2) / 4; };
  const auto y = [&](int v) { return (v * base.cy + 4) / 8; };
  EXPECT_EQ(frame_edit.GetRectInParent(), (Rect{x(4), y(30), x(44), y(42)})) << "dialog units";
  EXPECT_EQ(dlg.Control<ComboBox>(6241)->GetLBText(0), "<None>");
  EXPECT_NE(dlg.GetDlgItem(0xFFFF), nullptr) << "labels without id";

  EXPECT_TRUE(dlg.SubclassDlgItem(6655, speed_edit));
  EXPECT_EQ(dlg.GetDlgItem(6655), &speed_edit);
  EXPECT_TRUE(speed_edit.IsReadOnly());
  EXPECT_FALSE(dlg.SubclassDlgItem(6655, speed_edit)) << "already has a window";
}

class NumberPage : public PropertyPage {
 public:
  explicit NumberPage(std::uint32_t id) : PropertyPage(id) {
    SetCaption("Page " + std::to_string(id));
  }
  bool OnKillActive() override {
    ++kills;
    return valid;
  }
  void OnOK() override { ++oks; }
  std::int64_t OnWizardNext() override { return next; }
  bool valid = true;
  int kills = 0;
  int oks = 0;
  std::int64_t next = 0;
};

DialogLayout PageTemplate(std::uint32_t id) {
  DialogLayout layout;
  layout.id = id;
  layout.style = WS_CHILD;
  layout.rect = {0, 0, 200, 150};
  layout.Add(10, "Edit", "", WS_VISIBLE, {5, 5, 100, 20});
  return layout;
}

TEST_F(UiTest, PropertySheetApplyOkCancelAndActivation) {
  RegisterDialogLayout(PageTemplate(6677));
  RegisterDialogLayout(PageTemplate(6222));
  NumberPage first(6677), second(6222);
  PropertySheet sheet("Customize");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  responder_.QueueDialogDriver(0, [&](Dialog& d) {
    auto& s = dynamic_cast<PropertySheet&>(d);
    EXPECT_EQ(s.GetActiveIndex(), 0);
    EXPECT_TRUE(first.IsWindowVisible());
    EXPECT_FALSE(second.IsWindow()) << "created on first activation";
    EXPECT_EQ(s.Control<TabCtrl>(PropertySheet::kTabId)->GetItemText(1), "Page 6222");

    first.valid = false;
    EXPECT_FALSE(s.Control<TabCtrl>(PropertySheet::kTabId)->UserSelect(1)) << "vetoed";
    EXPECT_EQ(s.GetActiveIndex(), 0);
    first.valid = true;
    EXPECT_TRUE(s.Control<TabCtrl>(PropertySheet::kTabId)->UserSelect(1));
    EXPECT_EQ(s.GetActiveIndex(), 1);
    EXPECT_FALSE(first.IsWindowVisible());

    EXPECT_FALSE(s.IsApplyEnabled());
    EXPECT_FALSE(s.PressSheetButton(ID_APPLY_NOW));
    second.SetModified();
    EXPECT_TRUE(s.IsApplyEnabled());
    EXPECT_TRUE(s.PressSheetButton(ID_APPLY_NOW));
    EXPECT_EQ(first.oks + second.oks, 2) << "every created page applies";
    EXPECT_FALSE(second.IsModified());
    EXPECT_TRUE(s.PressButton(IDOK));
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(second.oks, 2);
}

// A page that does not name itself is named on its tab by its template's caption, also before
// it was first shown.
TEST_F(UiTest, APageWithoutItsOwnCaptionShowsItsTemplatesOnItsTab) {
  DialogLayout named = PageTemplate(6300);
  named.caption = "Network";
  RegisterDialogLayout(PageTemplate(6677));
  RegisterDialogLayout(named);
  NumberPage first(6677);
  PropertyPage second(6300);
  PropertySheet sheet("Customize");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  responder_.QueueDialogDriver(0, [&](Dialog& d) {
    auto* tab = d.Control<TabCtrl>(PropertySheet::kTabId);
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(second.IsWindow());
    EXPECT_EQ(tab->GetItemText(0), "Page 6677");
    EXPECT_EQ(tab->GetItemText(1), "Network");
    EXPECT_TRUE(d.PressButton(IDCANCEL));
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

// A sheet without Apply and with Help: the start page shows first, Help asks the active page.
class HelpPage : public NumberPage {
 public:
  using NumberPage::NumberPage;
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map =
        MessageMap(&PropertyPage::GetMessageMap()).On(WM_COMMANDHELP, &HelpPage::OnHelp);
    return map;
  }
  LResult OnHelp(const Message&) {
    ++helps;
    return 1;
  }
  int helps = 0;
};

TEST_F(UiTest, PropertySheetFlagsAndStartPage) {
  RegisterDialogLayout(PageTemplate(6677));
  RegisterDialogLayout(PageTemplate(6222));
  HelpPage first(6677), second(6222);
  PropertySheet sheet("Customize");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.SetFlags(PSH_NOAPPLYNOW | PSH_HASHELP);
  sheet.SetStartPage(1);
  responder_.QueueDialogDriver(0, [&](Dialog& d) {
    auto& s = dynamic_cast<PropertySheet&>(d);
    EXPECT_EQ(s.GetActiveIndex(), 1);
    EXPECT_FALSE(first.IsWindow()) << "the start page is the first one made";
    EXPECT_FALSE(s.GetDlgItem(ID_APPLY_NOW)->IsWindowVisible());
    EXPECT_TRUE(s.GetDlgItem(IDHELP)->IsWindowVisible());
    second.SetModified();
    EXPECT_FALSE(s.PressSheetButton(ID_APPLY_NOW)) << "no Apply";
    EXPECT_TRUE(s.PressButton(IDHELP));
    EXPECT_EQ(second.helps, 1);
    EXPECT_EQ(first.helps, 0);
    EXPECT_TRUE(s.PressButton(IDOK));
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  // Without the flags: Apply shown, no Help; a start page out of range starts at the first.
  PropertySheet plain("Plain");
  HelpPage only(6677);
  plain.AddPage(&only);
  plain.SetStartPage(5);
  responder_.QueueDialogDriver(0, [&](Dialog& d) {
    auto& s = dynamic_cast<PropertySheet&>(d);
    EXPECT_EQ(s.GetActiveIndex(), 0);
    EXPECT_TRUE(s.GetDlgItem(ID_APPLY_NOW)->IsWindowVisible());
    EXPECT_FALSE(s.GetDlgItem(IDHELP)->IsWindowVisible());
    EXPECT_FALSE(s.PressSheetButton(IDHELP));
    s.PressSheetButton(IDCANCEL);
  });
  EXPECT_EQ(plain.DoModal(), IDCANCEL);
}

// Help on a page without a help handler of its own shows the application's help for the page's
// template; a page with its own handler answers alone; without the application's help nothing
// is shown.
TEST_F(UiTest, APageWithoutItsOwnHelpGetsTheApplicationsHelpForItsTemplate) {
  RegisterDialogLayout(PageTemplate(6677));
  RegisterDialogLayout(PageTemplate(6222));
  std::vector<std::pair<std::uint32_t, Handle>> shown;
  SetApplicationHelp(
      [&](std::uint32_t topic, Handle window) { shown.emplace_back(topic, window); });
  NumberPage plain(6677);
  HelpPage own(6222);
  PropertySheet sheet("Customize");
  sheet.AddPage(&plain);
  sheet.AddPage(&own);
  sheet.SetFlags(PSH_NOAPPLYNOW | PSH_HASHELP);
  responder_.QueueDialogDriver(0, [&](Dialog& d) {
    auto& s = dynamic_cast<PropertySheet&>(d);
    EXPECT_TRUE(s.PressButton(IDHELP));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, 6677u);
    EXPECT_EQ(shown[0].second, plain.GetHandle());
    ASSERT_TRUE(s.SetActivePage(1));
    EXPECT_TRUE(s.PressButton(IDHELP));
    EXPECT_EQ(own.helps, 1);
    EXPECT_EQ(shown.size(), 1u) << "the page's own help alone";
    SetApplicationHelp(nullptr);
    ASSERT_TRUE(s.SetActivePage(0));
    EXPECT_TRUE(s.PressButton(IDHELP));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(s.PressButton(IDCANCEL));
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  SetApplicationHelp(nullptr);
}

TEST_F(UiTest, WizardNextBackFinish) {
  RegisterDialogLayout(PageTemplate(6687));
  RegisterDialogLayout(PageTemplate(6688));
  NumberPage a(6687), b(6688);
  PropertySheet wizard("Wizard");
  wizard.SetWizardMode();
  wizard.AddPage(&a);
  wizard.AddPage(&b);
  responder_.QueueDialogDriver(0, [&](Dialog& d) {
    auto& w = dynamic_cast<PropertySheet&>(d);
    EXPECT_FALSE(w.GetDlgItem(IDOK)->IsWindowVisible());
    a.next = -1;
    EXPECT_FALSE(w.PressSheetButton(ID_WIZNEXT));
    a.next = 0;
    EXPECT_TRUE(w.PressButton(ID_WIZNEXT));
    EXPECT_EQ(w.GetActivePage(), &b);
    EXPECT_TRUE(w.PressSheetButton(ID_WIZBACK));
    EXPECT_EQ(w.GetActivePage(), &a);
    EXPECT_TRUE(w.PressSheetButton(ID_WIZFINISH));
  });
  EXPECT_EQ(wizard.DoModal(), ID_WIZFINISH);
}

TEST_F(UiTest, DialogAnswersPressPageButtonsAndSheetButtonsInOrder) {
  DialogLayout layout = PageTemplate(6687);
  layout.Add(20, "Button", "Observers", WS_VISIBLE | BS_AUTOCHECKBOX, {5, 30, 100, 45});
  RegisterDialogLayout(layout);
  RegisterDialogLayout(PageTemplate(6688));
  struct Case {
    const char* answer;
    std::int64_t result;
    int checked;
  } const cases[] = {
      {"dialog=20, next, finish", ID_WIZFINISH, BST_CHECKED},
      {"dialog=Finish", ID_WIZFINISH, BST_UNCHECKED},
      {"dialog=99,finish", IDCANCEL, BST_UNCHECKED},  // nothing to press: the steps stop
      {"dialog=20,20,cancel", IDCANCEL, BST_UNCHECKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The first page tells the check box's state when the wizard leaves it.
    class CheckPage : public NumberPage {
     public:
      CheckPage() : NumberPage(6687) {}
      bool OnKillActive() override {
        checked = IsDlgButtonChecked(20);
        return NumberPage::OnKillActive();
      }
      int checked = BST_UNCHECKED;
    } a;
    NumberPage b(6688);
    PropertySheet wizard("Wizard");
    wizard.SetWizardMode();
    wizard.AddPage(&a);
    wizard.AddPage(&b);
    std::string error;
    ASSERT_TRUE(responder_.LoadAnswers({c.answer}, &error)) << error;
    EXPECT_EQ(wizard.DoModal(), c.result);
    EXPECT_EQ(a.checked, c.checked);
  }
  for (const char* bad : {"dialog=", "dialog=maybe", "dialog=0", "dialog=next,70000"}) {
    std::string error;
    EXPECT_FALSE(responder_.LoadAnswers({bad}, &error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kt::ui

namespace kt::ui {
namespace {

using testing::UiTest;

// Keyboard use of a dialog without a display: Tab and Shift+Tab walk the tab stops in order
// (wrapping), Alt+letter runs a caption's mnemonic.
TEST_F(UiTest, TabWalksTheTabStopsAndAltRunsMnemonics) {
  DialogLayout layout;
  layout.id = 7001;
  layout.rect = {0, 0, 300, 200};
  layout.Add(-1, "Static", "&Name:", WS_VISIBLE, {10, 10, 60, 30})
      .Add(11, "Edit", "abc", WS_VISIBLE | WS_TABSTOP, {70, 10, 200, 30})
      .Add(12, "Edit", "", WS_VISIBLE | WS_TABSTOP | WS_DISABLED, {70, 40, 200, 60})
      .Add(13, "Button", "&Fog", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, {70, 70, 200, 90})
      .Add(IDOK, "Button", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, {10, 160, 80, 185});
  RegisterDialogLayout(layout);
  Dialog dialog(7001);
  ASSERT_TRUE(dialog.CreateModeless());
  dialog.ShowWindow(SW_SHOW);
  dialog.GetDlgItem(11)->SetFocus();
  const Handle h = dialog.GetHandle();
  SimulateKeyStroke(GetFocus(), VK_TAB);
  EXPECT_EQ(GetFocus(), dialog.GetDlgItemHandle(13)) << "the disabled edit is skipped";
  SimulateKeyStroke(GetFocus(), VK_TAB);
  EXPECT_EQ(GetFocus(), dialog.GetDlgItemHandle(IDOK));
  SimulateKeyStroke(GetFocus(), VK_TAB);
  EXPECT_EQ(GetFocus(), dialog.GetDlgItemHandle(11)) << "Tab wraps";
  EXPECT_EQ(dialog.Control<Edit>(11)->GetSel(), (std::pair<int, int>{0, 3}))
      << "an edit reached by Tab has its text selected";
  SetKeyDown(VK_SHIFT, true);
  SimulateKeyStroke(GetFocus(), VK_TAB);
  SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(GetFocus(), dialog.GetDlgItemHandle(IDOK)) << "Shift+Tab goes back";
  // Alt+F clicks the check box; Alt+N focuses the edit after the label.
  SetKeyDown(VK_MENU, true);
  SimulateKeyStroke(GetFocus(), 'F');
  EXPECT_EQ(dialog.IsDlgButtonChecked(13), BST_CHECKED);
  SimulateKeyStroke(GetFocus(), 'N');
  SetKeyDown(VK_MENU, false);
  EXPECT_EQ(GetFocus(), dialog.GetDlgItemHandle(11));
  EXPECT_TRUE(IsWindow(h));
}

// Typed characters are Unicode code points kept as UTF-8; Backspace takes one character; the
// selection is replaced; copy and paste go through the clipboard's text.
TEST_F(UiTest, AnEditTakesCodePointsAndCopiesAndPastesText) {
  Window parent;
  ASSERT_TRUE(parent.Create("P", "", WS_VISIBLE, {0, 0, 300, 100}, 0));
  Edit edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_TABSTOP, {0, 0, 200, 20}, parent.GetHandle(), 5));
  for (const std::uint32_t c : {0x61u, 0xE9u, 0x20ACu, 0x08u, 0x62u}) {
    edit.SendMessage(WM_CHAR, c, 1);
  }
  EXPECT_EQ(edit.GetWindowText(),
            "a\xC3\xA9"
            "b");
  edit.SendMessage(WM_CHAR, 0x01u, 1);  // a control character types nothing
  EXPECT_EQ(edit.GetWindowText(),
            "a\xC3\xA9"
            "b");
  edit.SetSel(1, 3);  // "é"
  edit.SendMessage(WM_COPY);
  EXPECT_EQ(GetClipboardText(), std::optional<std::string>("\xC3\xA9"));
  edit.SendMessage(WM_CHAR, 'x', 1);
  EXPECT_EQ(edit.GetWindowText(), "axb") << "typing replaces the selection";
  SetKeyDown(VK_CONTROL, true);
  edit.SendMessage(WM_KEYDOWN, 'V', 1);
  SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(edit.GetWindowText(), "axb\xC3\xA9");
  // A password field gives nothing to the clipboard.
  Edit secret;
  ASSERT_TRUE(secret.Create(WS_VISIBLE | ES_PASSWORD, {0, 30, 200, 50}, parent.GetHandle(), 6));
  secret.SetWindowText("hidden");
  secret.SendMessage(WM_COPY);
  EXPECT_EQ(GetClipboardText(), std::optional<std::string>("\xC3\xA9"));
}

// The underlined letter of an item chooses it in an open menu, with or without Alt; a letter that
// several items share makes the next of them the hot item (Enter chooses it); the letter of a
// sub-menu's item opens the sub-menu, where the next letter chooses.
TEST_F(UiTest, AMenuItemIsChosenByItsUnderlinedLetter) {
  Window owner;
  ASSERT_TRUE(owner.Create("P", "", WS_VISIBLE, {0, 0, 300, 100}, 0));
  Menu menu;
  menu.AppendItem(11, "&Start\tF5");
  menu.AppendItem(12, "Export &Video...\t50");
  menu.AppendItem(13, "S&top");
  menu.AppendItem(14, "&Save");
  auto layout = std::make_unique<Menu>();
  layout->AppendItem(21, "&One View\tCtrl+1\t10");
  menu.AppendPopup("&Layout", std::move(layout));
  struct Case {
    std::vector<std::uint32_t> keys;
    bool alt;
    std::uint32_t chosen;
  };
  const std::vector<Case> cases = {
      {{'V'}, false, 12},
      {{'V'}, true, 12},
      {{'T'}, false, 13},
      {{'S', 'S', VK_RETURN}, false, 14},
      {{'S', VK_RETURN}, false, 11},
      {{'L', 'O'}, false, 21},
      {{'Q', VK_ESCAPE}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first key " << c.keys.front() << " of " << c.keys.size());
    std::size_t next = 0;
    int turns = 0;
    SetModalLoop([&] {
      PumpMessages();
      if (++turns > 100) PostQuitMessage(1);
      if (next < c.keys.size() && GetCapture() != 0) {
        if (c.alt) SetKeyDown(VK_MENU, true);
        SimulateKeyStroke(GetCapture(), c.keys[next++]);
        if (c.alt) SetKeyDown(VK_MENU, false);
      }
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, owner.GetHandle()), c.chosen);
    SetModalLoop(nullptr);
    EXPECT_EQ(next, c.keys.size()) << "every key was pressed in the open menu";
  }
}

// The tabs of a sheet by the keys alone: Ctrl+Tab and Ctrl+Page Down the next page, Ctrl+Shift+Tab
// and Ctrl+Page Up the one before (wrapping, also to a page without an underlined letter), and
// Left, Right, Home and End on the focused tabs; a letter alone on the focused tabs is a mnemonic.
TEST_F(UiTest, ASheetsPagesAreReachedByTheKeys) {
  RegisterDialogLayout(PageTemplate(6677));
  RegisterDialogLayout(PageTemplate(6222));
  RegisterDialogLayout(PageTemplate(6223));
  NumberPage first(6677), second(6222), third(6223);
  first.SetCaption("&Visualization");
  second.SetCaption("Single Fullscreen");
  third.SetCaption("&Renderer");
  PropertySheet sheet("Options");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.AddPage(&third);
  responder_.QueueDialogDriver(0, [&](Dialog& d) {
    auto& s = dynamic_cast<PropertySheet&>(d);
    auto* tabs = s.Control<TabCtrl>(PropertySheet::kTabId);
    struct Step {
      std::uint32_t key;
      bool ctrl, shift;
      bool on_tabs;  // into the focused tabs (else into the first page's field)
      int page;      // the active page after the key
    };
    const std::vector<Step> steps = {
        {VK_TAB, true, false, false, 1},  {VK_TAB, true, false, false, 2},
        {VK_TAB, true, false, false, 0},  {VK_TAB, true, true, false, 2},
        {VK_NEXT, true, false, false, 0}, {VK_PRIOR, true, false, false, 2},
        {VK_LEFT, false, false, true, 1}, {VK_LEFT, false, false, true, 0},
        {VK_LEFT, false, false, true, 0}, {VK_END, false, false, true, 2},
        {VK_HOME, false, false, true, 0}, {VK_RIGHT, false, false, true, 1},
        {'R', false, false, true, 2},     {'V', false, false, true, 0},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(::testing::Message() << "key " << step.key << " ctrl " << step.ctrl);
      Handle target = tabs->GetHandle();
      if (step.on_tabs) {
        tabs->SetFocus();
      } else {
        target = GetFocus() != 0 ? GetFocus() : s.GetHandle();
      }
      if (step.ctrl) SetKeyDown(VK_CONTROL, true);
      if (step.shift) SetKeyDown(VK_SHIFT, true);
      SimulateKeyStroke(target, step.key);
      SetKeyDown(VK_SHIFT, false);
      SetKeyDown(VK_CONTROL, false);
      EXPECT_EQ(s.GetActiveIndex(), step.page);
      EXPECT_EQ(tabs->GetCurSel(), step.page);
    }
    EXPECT_TRUE(s.PressButton(IDCANCEL));
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

// With a user (a modal loop installed) a popup menu waits and is chosen with the keys; without
// one it answers "nothing" at once.
TEST_F(UiTest, APopupMenuWaitsForTheUsersKeys) {
  Window owner;
  ASSERT_TRUE(owner.Create("P", "", WS_VISIBLE, {0, 0, 300, 100}, 0));
  Menu menu;
  menu.AppendItem(11, "One");
  menu.AppendSeparator();
  menu.AppendItem(12, "Two", MF_GRAYED);
  menu.AppendItem(13, "Three");
  std::vector<std::uint32_t> keys = {VK_DOWN, VK_DOWN, VK_RETURN, VK_DOWN, VK_RETURN};
  std::size_t next = 0;
  int turns = 0;
  SetModalLoop([&] {
    PumpMessages();
    ++turns;
    if (next < keys.size() && GetCapture() != 0) SimulateKeyStroke(GetCapture(), keys[next++]);
    if (turns > 100) PostQuitMessage(1);
  });
  // Down (One), Down (past the separator: Two, grey), Enter refuses it, Down (Three), Enter.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, owner.GetHandle()), 13u);
  EXPECT_EQ(GetCapture(), 0u);
  SetModalLoop(nullptr);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, owner.GetHandle()), 0u);
}

}  // namespace
}  // namespace kt::ui
