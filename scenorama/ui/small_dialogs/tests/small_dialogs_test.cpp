// The observer assignment dialog and the save-track prompt, on the component's own templates
// and strings.
#include <gtest/gtest.h>

#include "kt/host/call_log.h"
#include "kt/ui/controls.h"
#include "scenorama/ids.h"
#include "scenorama/routing/store_track_dialog.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/small_dialogs/observer_assignment_dialog.h"
#include "views_fixture.h"

namespace scenorama::ui::testing {
namespace {

class SmallDialogsTest : public ViewsTest {
 protected:
  // The body is created with the main group as its parent and is not added anywhere else, so the
  // tests rely on the constructor to make it a member of that group. The raw pointer serves for
  // comparison and is not deleted here.
  VhC3DMovableBody* AddBody(const std::string& name) {
    return new VhC3DMovableBody(App().GetSceneDocument(), Scene()->GetMainMovableBodies(), name,
                                "", osg::Matrixd::identity(), 1, nullptr, "");
  }
  // A braced list is evaluated from left to right, so "Driver" is created before "Chase"; the
  // expected list rows depend on that order in the vector.
  std::vector<VhC3DObserver*> AddObservers() {
    VhC3DObservers* observers = Scene()->GetObserverCollection();
    return {observers->CreateObserver("Driver", true, true),
            observers->CreateObserver("Chase", true, true)};
  }
};

// Runs a new prompt for each way of closing it, so no answer carries over from one case to the
// next. Escape and a driver that presses nothing must both leave the initial answer, 2, in place.
TEST_F(SmallDialogsTest, TheSavePromptAnswersByButtonAndNoToAllOtherwise) {
  StartHost();
  struct Case {
    const char* name;
    std::function<void(kt::ui::Dialog&)> drive;
    std::int32_t answer;
  };
  const Case cases[] = {
      {"yes", [](kt::ui::Dialog& d) { d.PressButton(ids::ctl::kStoreTrackYes); }, 0},
      {"no", [](kt::ui::Dialog& d) { d.PressButton(ids::ctl::kStoreTrackNo); }, 1},
      {"no to all", [](kt::ui::Dialog& d) { d.PressButton(ids::ctl::kStoreTrackNoToAll); }, 2},
      {"escape",
       [](kt::ui::Dialog& d) {
         // The key is posted, so it passes through the message queue like real input instead of
         // being handled inside this call.
         kt::ui::PostMessage(d.GetHandle(), kt::ui::WM_KEYDOWN, kt::ui::VK_ESCAPE);
       },
       2},
      {"nobody", nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VhCStoreTrackFrameBuffersToMdfDlg prompt;
    EXPECT_EQ(prompt.GetAnswer(), 2);
    prompt.SetTrackName("Run 2");
    std::string shown;
    // The driver is queued before DoModal because that call blocks until the prompt closes. It
    // captures by reference, which works because the locals outlive the call.
    responder_.QueueDialogDriver(VhCStoreTrackFrameBuffersToMdfDlg::kTemplate,
                                 [&](kt::ui::Dialog& d) {
                                   shown = d.GetDlgItemText(ids::ctl::kStoreTrackText);
                                   // The "nobody" case has an empty function, and calling that
                                   // would throw.
                                   if (c.drive) c.drive(d);
                                 });
    prompt.DoModal();
    EXPECT_EQ(prompt.GetAnswer(), c.answer);
    EXPECT_EQ(shown, "Do you want to save the simulation data of track Run 2?");
  }
}

// Runs the dialog directly in connect mode. The driver copies what the controls show into locals,
// since the controls are gone once DoModal returns, and the checks follow afterwards.
TEST_F(SmallDialogsTest, ConnectingPreselectsTheLastBodyAndOkGivesTheChosenOne) {
  OpenWindow();
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DMovableBody* truck = AddBody("Truck");
  const std::vector<VhC3DObserver*> observers = AddObservers();
  VhCObserverReAssignmentDlg dialog(nullptr, VhCObserverReAssignmentDlg::kConnect);
  dialog.SetMovableBodies(Scene()->GetMainMovableBodies());
  dialog.SetObserverGroup(observers);
  EXPECT_EQ(dialog.GetHelpTopic(), 6226u);
  // No entry has index -1, so a driver that never ran cannot pass for a preselection.
  int preselected = -1;
  std::vector<std::string> rows;
  std::string text, heading;
  int column_width = 0, list_width = 0;
  kt::ui::ColorRef background = 0;
  responder_.QueueDialogDriver(VhCObserverReAssignmentDlg::kTemplate, [&](kt::ui::Dialog& d) {
    auto* combo = d.Control<kt::ui::ComboBox>(VhCObserverReAssignmentDlg::kComboId);
    auto* list = d.Control<kt::ui::ListCtrl>(VhCObserverReAssignmentDlg::kListId);
    // A failing ASSERT leaves only the lambda, not the test, so OK would then not be pressed.
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(list, nullptr);
    preselected = combo->GetCurSel();
    EXPECT_EQ(combo->GetCount(), 2);
    for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0));
    heading = list->GetColumnHeading(0);
    column_width = list->GetColumnWidth(0);
    list_width = list->GetClientRect().Width();
    background = list->GetBkColor();
    text = d.GetDlgItemText(VhCObserverReAssignmentDlg::kTextId);
    // Selecting index 0 moves away from the preselected index 1. The result must then be Car,
    // which shows that the choice is read when OK is pressed and not when the list is filled.
    combo->UserSelect(0);
    d.PressButton(kt::ui::IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), kt::ui::IDOK);
  EXPECT_EQ(preselected, 1) << "the last body";
  EXPECT_EQ(rows, (std::vector<std::string>{"Driver", "Chase"}));
  EXPECT_EQ(heading, "Observers");
  EXPECT_EQ(column_width, list_width - 20);
  EXPECT_EQ(background, kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  EXPECT_EQ(text, "The following observers will be connected with the selected movable object:");
  EXPECT_EQ(dialog.GetSelectedMovable(), car);
  // A new observer group forgets the choice; without OK nothing is chosen.
  dialog.SetObserverGroup(observers);
  EXPECT_EQ(dialog.GetSelectedMovable(), nullptr);
  (void)truck;
}

// Goes through the scene's port instead of building the dialog, so it also covers the installed
// callback: the mode, the inserted name and the returned body. OK is pressed without touching the
// combo box, so the preselected last body, Truck, is the expected result.
TEST_F(SmallDialogsTest, AMissingBodyNamesItAndTheSceneTakesTheChosenBody) {
  OpenWindow();
  AddBody("Car");
  VhC3DMovableBody* truck = AddBody("Truck");
  const std::vector<VhC3DObserver*> observers = AddObservers();
  std::string text;
  // Clears earlier entries so that the search below sees only calls logged from here on.
  kt::host::HostCallLog::Instance().Clear();
  responder_.QueueDialogDriver(VhCObserverReAssignmentDlg::kTemplate, [&](kt::ui::Dialog& d) {
    text = d.GetDlgItemText(VhCObserverReAssignmentDlg::kTextId);
    // Help leaves the dialog open, so OK can still be pressed after it.
    d.PressButton(VhCObserverReAssignmentDlg::kHelpId);
    d.PressButton(kt::ui::IDOK);
  });
  // The views install the dialog as the scene's choice.
  EXPECT_EQ(scenorama::scene::ChooseBodyForObservers(Scene()->GetMainMovableBodies(), "Bus",
                                                     observers),
            truck);
  EXPECT_EQ(text, "The following observers are attached to the missing object: Bus:");
  const auto calls = kt::host::HostCallLog::Instance().Take();
  EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& line) {
                           // Calling rfind with position 0 tests for a prefix. The space after
                           // 6225 keeps a longer number from matching, and the rest of the line is
                           // not compared.
                           return line.rfind("Kernel.DisplayHelp 6225 ", 0) == 0;
                         }),
            calls.end());
  // Closed without OK: no body.
  responder_.QueueDialogDriver(VhCObserverReAssignmentDlg::kTemplate,
                               [](kt::ui::Dialog& d) {
                                 kt::ui::PostMessage(d.GetHandle(), kt::ui::WM_KEYDOWN,
                                                     kt::ui::VK_ESCAPE);
                               });
  // Truck was preselected again when Escape arrived, so the null result shows that a preselection
  // without OK does not count as a choice.
  EXPECT_EQ(scenorama::scene::ChooseBodyForObservers(Scene()->GetMainMovableBodies(), "Bus",
                                                     observers),
            nullptr);
}

}  // namespace
}  // namespace scenorama::ui::testing
