// The observer and view dialogs on the scene window, opened through their items.
#include "scenorama/ui/dialogs/observer_dialog.h"
#include "scenorama/ui/dialogs/view_dialog.h"

#include "dialogs_fixture.h"
#include "kt/host/call_log.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"

namespace scenorama::ui::testing {
namespace {

class ObserverDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    OpenWindow();
    Scene()->SetActiveView(View(1));
  }
  VhCCameraPropertyDlg& Open(VhC3DObserver* observer) {
    observer->GetObserverItem().GetContextMenuItem()->ShowPropertiesDialog();
    VhCCameraPropertyDlg* dialog = GetObserverPropertyDialog();
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }
};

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
    responder_.message_boxes.clear();
    d.SetDlgItemText(VhCCameraPropertyDlg::kNameEdit, c.typed);
    EXPECT_TRUE(d.PressButton(6299));
    EXPECT_EQ(mine->GetName(), c.name_after);
    if (c.accepted) {
      EXPECT_TRUE(responder_.message_boxes.empty());
    } else {
      ASSERT_EQ(responder_.message_boxes.size(), 1u);
      EXPECT_EQ(responder_.message_boxes[0].text,
                "There allready exsists an observer with that name.\nPlease specify an unique "
                "name.");
      EXPECT_EQ(kt::ui::GetFocus(), d.GetDlgItemHandle(VhCCameraPropertyDlg::kNameEdit));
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
    EXPECT_EQ((std::array<bool, 7>{e.attachedBody, e.translationX, e.translationY, e.translationZ,
                                   e.rotationX, e.rotationY, e.rotationZ}),
              table[static_cast<std::size_t>(behaviour)]);
  }
}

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
  ASSERT_TRUE(behaviours->UserSelect(0));
  EXPECT_EQ(mine->GetBehaviour(), VhEObserver_Free);
  EXPECT_FALSE(Page(d, 6202)->GetDlgItem(6229)->IsWindowEnabled());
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

TEST_F(ViewDialogTest, AnglesOutsideTheRangeAreRefusedAndCloseRestoresTheRoundedAngle) {
  ASSERT_TRUE(View(1)->SetViewAngle(33.4f));
  VhCWTViewPropertyDlg& d = Open(View(1));
  ASSERT_TRUE(d.IsWindowVisible());
  kt::ui::Dialog& page = *Page(d, 6207);
  EXPECT_EQ(page.GetDlgItemText(6223), "33");
  for (const char* angle : {"19", "61"}) {
    SCOPED_TRACE(angle);
    responder_.message_boxes.clear();
    ASSERT_TRUE(Type(page, 6223, angle));
    EXPECT_FLOAT_EQ(View(1)->GetViewAngle(), 33.4f);
    EXPECT_TRUE(d.PressButton(6219));
    EXPECT_EQ(responder_.message_boxes.size(), 1u);
  }
  ASSERT_TRUE(Type(page, 6223, "45"));
  EXPECT_FLOAT_EQ(View(1)->GetViewAngle(), 45.0f);
  // Close: the snapshot (33, rounded) goes back and the window goes; the object outlives it.
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_FLOAT_EQ(View(1)->GetViewAngle(), 33.0f);
  EXPECT_FALSE(GetViewPropertyDialog()->HasWindow());
}

TEST_F(ViewDialogTest, ApplyTakesNameAndAngleAndEscOnlyHides) {
  VhCWTViewPropertyDlg& d = Open(View(2));
  d.SetDlgItemText(VhCWTViewPropertyDlg::kNameEdit, "Top");
  ASSERT_TRUE(Type(*Page(d, 6207), 6223, "50"));
  EXPECT_TRUE(d.PressButton(6219));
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
  kt::host::ScopedHostCallRecording recording;
  VhCWTViewPropertyDlg& view = Open(View(1));
  view.PressButton(6563);
  Observers().GetFreeObserver1()->GetObserverItem().GetContextMenuItem()->ShowPropertiesDialog();
  VhCCameraPropertyDlg* observer = GetObserverPropertyDialog();
  ASSERT_NE(observer, nullptr);
  Page(*observer, 6202)->SendMessage(kt::ui::WM_HELP);
  std::vector<std::string> help;
  for (const std::string& call : kt::host::HostCallLog::Instance().Take()) {
    if (call.rfind("Kernel.DisplayHelp", 0) == 0) help.push_back(call);
  }
  EXPECT_EQ(help, (std::vector<std::string>{
                      "Kernel.DisplayHelp 6566 " + std::to_string(view.GetHandle()),
                      "Kernel.DisplayHelp 6201 " + std::to_string(observer->GetHandle())}));
}

// Every control the dialogs use is in the resource library's templates.
TEST_F(ViewDialogTest, TheTemplatesHaveEveryControl) {
  const std::vector<std::pair<std::uint32_t, std::vector<std::int32_t>>> templates = {
      {6541, {6554, 2, 6552, 6555, 6564}},
      {6544, {6570, 6571, 6572, 6573}},
      {6543, {6533, 6535, 6577, 6578, 6579}},
      {6542, {6583, 6582, 6576, 6575}},
      {6204, {6261, 2, 6259, 6262, 6563, 6263, 6264}},
      {6210, {6254, 6255, 6256, 6257, 6258, 6260}},
      {6212, {6276, 6277, 6278}},
      {6211, {6272, 6273, 6271, 6270, 6274, 6275, 6674}},
      {6201, {6208, 2, 6299, 6218, 6563, 6209, 6232, 6233, 6529}},
      {6202, {6229, 6231, 6220, 6225, 6226, 6227}},
      {6566, {6208, 2, 6219, 6218, 6563, 6209}},
      {6207, {6223}},
      {6684, {6208, 2, 6299, 6218, 6563, 6209}},  // the instrument dialog's framework controls
  };
  for (const auto& [id, controls] : templates) {
    SCOPED_TRACE(id);
    const std::optional<kt::ui::DialogLayout> layout = kt::ui::FindDialogLayout(id);
    ASSERT_TRUE(layout.has_value());
    for (std::int32_t control : controls) EXPECT_NE(layout->Find(control), nullptr) << control;
  }
}

}  // namespace
}  // namespace scenorama::ui::testing
