// The observer and view dialogs on the scene window, opened through their items.
#include "dialogs_fixture.h"
#include "kt/host/call_log.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"
#include "scenorama/ids.h"
#include "scenorama/ui/dialogs/observer_dialog.h"
#include "scenorama/ui/dialogs/view_dialog.h"

namespace scenorama::ui::testing {
namespace {

// Drives the observer and view property dialogs through their items, buttons, lists and keys, and
// checks what reaches the edited observer or view. Each fixture opens the scene window first; its
// Open helper goes through the item and hands back the live dialog, which a test then edits,
// applies or cancels. Angle and behaviour edits act on the object while the dialog is open, and
// Close puts back the values of the snapshot. Two further tests compare the offset enables and the
// dialog templates with fixed lists, without opening a dialog.
class ObserverDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    OpenWindow();
    // The look-through test expects the edited observer to appear in the active view, so that view
    // is fixed here as View(1).
    Scene()->SetActiveView(View(1));
  }
  // Cancel makes the getter return null, so a test that has cancelled must call Open again and not
  // keep the old reference.
  VhCCameraPropertyDlg& Open(VhC3DObserver* observer) {
    observer->GetObserverItem().GetContextMenuItem()->ShowPropertiesDialog();
    VhCCameraPropertyDlg* dialog = GetObserverPropertyDialog();
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }
};

// The cases share one observer and their order matters: the first three expect the name to be
// Driver still, so Pilot, which really renames, comes last.
TEST_F(ObserverDialogTest, RenamingChecksTheOtherObserversIgnoringCase) {
  VhC3DObserver* mine = Observers().CreateObserver("Driver", true, true);
  Observers().CreateObserver("Chase", true, true);
  struct Case {
    const char* typed;
    bool accepted;
    const char* name_after;
  } cases[] = {
      {"chase", false, "Driver"},   // another observer's name, any case
      {"FREE1", false, "Driver"},   // a free observer's name
      {"dRIVER", true, "Driver"},   // its own name in another case: nothing changes
      {"Pilot", true, "Pilot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    VhCCameraPropertyDlg& d = Open(mine);
    // Cleared after opening, so the count below covers this case's Apply alone.
    responder_.message_boxes.clear();
    d.SetDlgItemText(VhCCameraPropertyDlg::kNameEdit, c.typed);
    EXPECT_TRUE(d.PressButton(ids::ctl::kPropertyApply));
    EXPECT_EQ(mine->GetName(), c.name_after);
    if (c.accepted) {
      EXPECT_TRUE(responder_.message_boxes.empty());
    } else {
      ASSERT_EQ(responder_.message_boxes.size(), 1u);
      EXPECT_EQ(responder_.message_boxes[0].text,
                "There allready exsists an observer with that name.\nPlease specify an unique "
                "name.");
      EXPECT_EQ(kt::ui::GetFocus(), d.GetDlgItemHandle(VhCCameraPropertyDlg::kNameEdit));
      // Sent while the refused text is still in the edit, and after the box count was checked, so
      // a further message cannot disturb that check.
      d.SendMessage(kt::ui::WM_COMMAND, kt::ui::IDOK);
      EXPECT_TRUE(d.IsWindow()) << "OK is refused too";
    }
    EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
    EXPECT_EQ(GetObserverPropertyDialog(), nullptr);
  }
}

TEST_F(ObserverDialogTest, AFreeObserversNameCannotBeEdited) {
  VhCCameraPropertyDlg& d = Open(Observers().GetFreeObserver1());
  EXPECT_FALSE(d.GetDlgItem(VhCCameraPropertyDlg::kNameEdit)->IsWindowEnabled());
  EXPECT_FALSE(d.GetDlgItem(VhCCameraPropertyDlg::kAttachedList)->IsWindowEnabled())
      << "a free observer follows no body";
}

// The behaviour list shows fewer rows than its nine behaviours: the wheel brings the last into
// view, and a click on it chooses "Follow_Y_Translation" for the observer.
TEST_F(ObserverDialogTest, TheLastBehaviourIsChosenInTheScrolledList) {
  VhC3DObserver* mine = Observers().CreateObserver("Driver", true, true);
  VhCCameraPropertyDlg& d = Open(mine);
  auto* list = d.Control<kt::ui::ComboBox>(VhCCameraPropertyDlg::kBehaviourList);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 9);
  // A press and release on the closed box drops the list, which is a window of its own; the later
  // wheel and mouse messages go to that window's handle.
  kt::ui::SimulateMouse(list->GetHandle(), kt::ui::WM_LBUTTONDOWN, {10, 5}, kt::ui::MK_LBUTTON);
  kt::ui::SimulateMouse(list->GetHandle(), kt::ui::WM_LBUTTONUP, {10, 5});
  kt::ui::Window* open = list->GetDroppedList();
  ASSERT_NE(open, nullptr);
  const int rows = list->GetDroppedVisibleRows();
  ASSERT_LT(rows, 9) << "the list shows fewer rows than behaviours";
  // The message is posted, so it takes effect only when PumpMessages runs. The high word carries
  // the delta in 16 bits; a negative one turns the wheel towards the user and moves the list down.
  kt::ui::PostMessage(open->GetHandle(), kt::ui::WM_MOUSEWHEEL,
                      kt::ui::MakeWParam(0, static_cast<std::uint16_t>(-kt::ui::WHEEL_DELTA)), 0);
  kt::ui::PumpMessages();
  // One notch must reach the last possible top row. With 6 visible rows, for instance, that is 9 -
  // 6 = 3, which shows behaviours 3 to 8.
  ASSERT_EQ(list->GetDroppedTopIndex(), 9 - rows);
  const int row = open->GetClientRect().Height() / rows;
  // Aims at the middle of the last visible row. With 6 rows of 16 pixels, y is 1 + 5 * 16 + 8 =
  // 89, and with the top index at 3 this hits entry 3 + 5 = 8. No release follows: the press alone
  // must choose the entry and close the list.
  kt::ui::SimulateMouse(open->GetHandle(), kt::ui::WM_LBUTTONDOWN,
                        {20, 1 + (rows - 1) * row + row / 2}, kt::ui::MK_LBUTTON);
  EXPECT_FALSE(list->GetDroppedState());
  std::string behaviour;
  mine->GetBehaviourName(behaviour);
  EXPECT_EQ(behaviour, "Follow_Y_Translation");
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
}

// The row index is the behaviour number, so a moved behaviour needs its row moved too. Row 0
// enables nothing and row 1 all but the attached body; rows 5, 7 and 8 each lock one offset: z
// rotation, x translation and y translation.
TEST(OffsetEnables, TheNineBehaviours) {
  // attached, tx, ty, tz, rx, ry, rz
  const std::array<std::array<bool, 7>, 9> table = {{
      {false, false, false, false, false, false, false},  // Free
      {false, true, true, true, true, true, true},         // Fixed_Inertial
      {true, true, true, true, true, true, true},          // Fixed_to_Object
      {true, true, true, true, true, true, true},          // Follow_Driver
      {true, true, true, true, true, true, true},          // Follow_Driver_Smooth
      {true, true, true, true, true, true, false},         // Follow_Rotation
      {true, true, true, true, true, true, true},          // Follow_Translation
      {true, false, true, true, true, true, true},         // Follow_X_Translation
      {true, true, false, true, true, true, true},         // Follow_Y_Translation
  }};
  for (std::int32_t behaviour = 0; behaviour < 9; ++behaviour) {
    SCOPED_TRACE(behaviour);
    const VhTOffsetEnables e = OffsetEnablesForBehaviour(behaviour);
    // The flags are put in the table's column order so that one comparison covers them; the outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::array<bool, 7>{e.attachedBody, e.translationX, e.translationY, e.translationZ,
                                   e.rotationX, e.rotationY, e.rotationZ}),
              table[static_cast<std::size_t>(behaviour)]);
  }
}

// Opening switches the active view to the edited observer, and the button toggles between that one
// and the former. The former observer is therefore read before Open.
TEST_F(ObserverDialogTest, TheActiveViewLooksThroughTheObserverWhileOpen) {
  VhC3DObserver* previous = View(1)->GetObserver();
  ASSERT_NE(previous, nullptr);
  VhC3DObserver* mine = Observers().CreateObserver("Driver", true, true);
  VhCCameraPropertyDlg& d = Open(mine);
  EXPECT_EQ(View(1)->GetObserver(), mine);
  EXPECT_EQ(d.IsDlgButtonChecked(VhCCameraPropertyDlg::kViewThrough), 1);
  ASSERT_TRUE(d.Control<kt::ui::Button>(VhCCameraPropertyDlg::kViewThrough)->Click());
  EXPECT_EQ(View(1)->GetObserver(), previous);
  ASSERT_TRUE(d.Control<kt::ui::Button>(VhCCameraPropertyDlg::kViewThrough)->Click());
  EXPECT_EQ(View(1)->GetObserver(), mine);
  // The behaviour list switches the offset edits.
  auto* behaviours = d.Control<kt::ui::ComboBox>(VhCCameraPropertyDlg::kBehaviourList);
  // Entry 0 is the free behaviour, which enables no offset, so the x translation edit is disabled.
  // The change reaches the observer at once, without Apply.
  ASSERT_TRUE(behaviours->UserSelect(0));
  EXPECT_EQ(mine->GetBehaviour(), VhEObserver_Free);
  EXPECT_FALSE(Page(d, ids::dlg::kObserverOffsetPage)
                   ->GetDlgItem(ids::ctl::kObserverTranslationX)
                   ->IsWindowEnabled());
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(View(1)->GetObserver(), previous);
  EXPECT_NE(mine->GetBehaviour(), VhEObserver_Free) << "Close restored the behaviour";
  EXPECT_FALSE(Scene()->IsObserverDialogOpen());
}

class ViewDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    OpenWindow();
  }
  VhCWTViewPropertyDlg& Open(VhCScenoramaView* view) {
    view->GetNavigatorItem().OnDoubleClick();
    VhCWTViewPropertyDlg* dialog = GetViewPropertyDialogWindow();
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }
};

// Follows one angle through display, refusal, live edit and Close: 33.4 shows as 33, 19 and 61
// leave the view at 33.4, and 45 reaches the view before any Apply.
TEST_F(ViewDialogTest, AnglesOutsideTheRangeAreRefusedAndCloseRestoresTheRoundedAngle) {
  ASSERT_TRUE(View(1)->SetViewAngle(33.4f));
  VhCWTViewPropertyDlg& d = Open(View(1));
  ASSERT_TRUE(d.IsWindowVisible());
  kt::ui::Dialog& page = *Page(d, ids::dlg::kViewProjectionPage);
  EXPECT_EQ(page.GetDlgItemText(ids::ctl::kViewAngle), "33");
  for (const char* angle : {"19", "61"}) {
    SCOPED_TRACE(angle);
    responder_.message_boxes.clear();
    ASSERT_TRUE(Type(page, ids::ctl::kViewAngle, angle));
    // Still 33.4 and not 33: a refused text does not write the rounded number back either. Typing
    // and Apply together must give one message box, as the count is taken after both.
    EXPECT_FLOAT_EQ(View(1)->GetViewAngle(), 33.4f);
    EXPECT_TRUE(d.PressButton(ids::ctl::kViewApply));
    EXPECT_EQ(responder_.message_boxes.size(), 1u);
  }
  ASSERT_TRUE(Type(page, ids::ctl::kViewAngle, "45"));
  EXPECT_FLOAT_EQ(View(1)->GetViewAngle(), 45.0f);
  // Close: the snapshot (33, rounded) goes back and the window goes; the object outlives it.
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_FLOAT_EQ(View(1)->GetViewAngle(), 33.0f);
  EXPECT_FALSE(GetViewPropertyDialog()->HasWindow());
}

// Esc hides the window without destroying it, so the second double click finds the same dialog
// object. OK then removes the window and keeps the angle at 50, where Cancel would write the
// snapshot back.
TEST_F(ViewDialogTest, ApplyTakesNameAndAngleAndEscOnlyHides) {
  VhCWTViewPropertyDlg& d = Open(View(2));
  d.SetDlgItemText(VhCWTViewPropertyDlg::kNameEdit, "Top");
  ASSERT_TRUE(Type(*Page(d, ids::dlg::kViewProjectionPage), ids::ctl::kViewAngle, "50"));
  EXPECT_TRUE(d.PressButton(ids::ctl::kViewApply));
  EXPECT_EQ(View(2)->GetName(), "Top");
  kt::ui::SimulateKeyStroke(d.GetHandle(), kt::ui::VK_ESCAPE);
  EXPECT_FALSE(d.IsWindowVisible());
  EXPECT_TRUE(d.IsWindow());
  View(2)->GetNavigatorItem().OnDoubleClick();
  EXPECT_EQ(GetViewPropertyDialogWindow(), &d);
  EXPECT_TRUE(d.IsWindowVisible()) << "asking again shows the hidden dialog";
  d.SendMessage(kt::ui::WM_COMMAND, kt::ui::IDOK);
  EXPECT_FALSE(GetViewPropertyDialog()->HasWindow());
  EXPECT_FLOAT_EQ(View(2)->GetViewAngle(), 50.0f);
}

TEST_F(ViewDialogTest, TheHelpButtonAndTheHelpKeyShowTheDialogsTopic) {
  // Must exist before the first help request, or that call would be missing from the log.
  kt::host::ScopedHostCallRecording recording;
  VhCWTViewPropertyDlg& view = Open(View(1));
  view.PressButton(ids::ctl::kHelpButton);
  Observers().GetFreeObserver1()->GetObserverItem().GetContextMenuItem()->ShowPropertiesDialog();
  VhCCameraPropertyDlg* observer = GetObserverPropertyDialog();
  ASSERT_NE(observer, nullptr);
  // Sent to the page, yet the expected call carries the dialog's handle, so the request has to
  // travel from the page up to its dialog.
  Page(*observer, ids::dlg::kObserverOffsetPage)->SendMessage(kt::ui::WM_HELP);
  std::vector<std::string> help;
  // Searching with rfind at position 0 matches the prefix only at the start of a call, so other
  // host calls drop out while the order of the help calls is kept.
  for (const std::string& call : kt::host::HostCallLog::Instance().Take()) {
    if (call.rfind("Kernel.DisplayHelp", 0) == 0) help.push_back(call);
  }
  EXPECT_EQ(help, (std::vector<std::string>{
                      "Kernel.DisplayHelp 6566 " + std::to_string(view.GetHandle()),
                      "Kernel.DisplayHelp 6201 " + std::to_string(observer->GetHandle())}));
}

// Every control the dialogs use is in the resource library's templates.
TEST_F(ViewDialogTest, TheTemplatesHaveEveryControl) {
  // Pairs each template with the control ids it must contain. Dialogs and their pages have
  // separate entries because a page's controls live in its own template.
  const std::vector<std::pair<std::uint32_t, std::vector<std::int32_t>>> templates = {
      {ids::dlg::kAtmosphericsProperties,
       {ids::ctl::kAtmosphericsTabs, 2, ids::ctl::kAtmosphericsApply,
        ids::ctl::kAtmosphericsPageArea, ids::ctl::kAtmosphericsHelp}},
      {ids::dlg::kAtmosphericsPresetsPage,
       {ids::ctl::kPresetSunny, ids::ctl::kPresetHazy, ids::ctl::kPresetFoggy,
        ids::ctl::kPresetSunset}},
      {ids::dlg::kAtmosphericsLightsPage,
       {ids::ctl::kSunElevation, ids::ctl::kSunAzimuth, ids::ctl::kHeadLight, ids::ctl::kSunLight,
        ids::ctl::kSunColour}},
      {ids::dlg::kAtmosphericsFogPage,
       {ids::ctl::kFogCheck, ids::ctl::kFogRange, ids::ctl::kFogMode, ids::ctl::kFogColour}},
      {ids::dlg::kBodyProperties,
       {ids::ctl::kBodyTabs, 2, ids::ctl::kBodyApply, ids::ctl::kBodyPageArea,
        ids::ctl::kHelpButton, ids::ctl::kBodyStreamList, ids::ctl::kBodyNameLabel}},
      {ids::dlg::kBodyCentrePage,
       {ids::ctl::kBodyTranslationX, ids::ctl::kBodyTranslationY, ids::ctl::kBodyTranslationZ,
        ids::ctl::kBodyRotationX, ids::ctl::kBodyRotationY, ids::ctl::kBodyRotationZ}},
      {ids::dlg::kBodyScalePage,
       {ids::ctl::kBodyScaleX, ids::ctl::kBodyScaleY, ids::ctl::kBodyScaleZ}},
      {ids::dlg::kBodyRenderPage,
       {ids::ctl::kBodyGouraud, ids::ctl::kBodyTextured, ids::ctl::kBodyFlat,
        ids::ctl::kBodyWireFrame, ids::ctl::kBodyTransparent, ids::ctl::kBodyTransparency,
        ids::ctl::kBodyDyeWell}},
      {ids::dlg::kObserverProperties,
       {ids::ctl::kPropertyTabs, 2, ids::ctl::kPropertyApply, ids::ctl::kPropertyPageArea,
        ids::ctl::kHelpButton, ids::ctl::kPropertyName, ids::ctl::kAttachedBodyList,
        ids::ctl::kObserverBehaviourList, ids::ctl::kObserverViewThrough}},
      {ids::dlg::kObserverOffsetPage,
       {ids::ctl::kObserverTranslationX, ids::ctl::kObserverTranslationY,
        ids::ctl::kObserverTranslationZ, ids::ctl::kObserverRotationX, ids::ctl::kObserverRotationY,
        ids::ctl::kObserverRotationZ}},
      {ids::dlg::kViewProperties,
       {ids::ctl::kPropertyTabs, 2, ids::ctl::kViewApply, ids::ctl::kPropertyPageArea,
        ids::ctl::kHelpButton, ids::ctl::kPropertyName}},
      {ids::dlg::kViewProjectionPage, {ids::ctl::kViewAngle}},
      {ids::dlg::kInstrumentProperties,
       {ids::ctl::kPropertyTabs, 2, ids::ctl::kPropertyApply, ids::ctl::kPropertyPageArea,
        ids::ctl::kHelpButton,
        ids::ctl::kPropertyName}},  // the instrument dialog's framework controls
  };
  for (const auto& [id, controls] : templates) {
    SCOPED_TRACE(id);
    const std::optional<kt::ui::DialogLayout> layout = kt::ui::FindDialogLayout(id);
    // A missing template ends the test, since the layout is dereferenced below; a missing control
    // is only reported, and the loop goes on to the next.
    ASSERT_TRUE(layout.has_value());
    for (std::int32_t control : controls) EXPECT_NE(layout->Find(control), nullptr) << control;
  }
}

}  // namespace
}  // namespace scenorama::ui::testing
