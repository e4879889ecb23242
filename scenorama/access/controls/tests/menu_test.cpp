/*
 * Checks menu copying, searching, command updates and popup tracking, comparing most menus through
 * the text that Dump gives. Menus come either from the context menu resource in the English module
 * or from entries added by hand. A scripted responder stands in for the user's choice in a popup,
 * and the host frame singleton plays the host, so the tracking test can switch the host's popup
 * service between present, missing and failing.
 */
#include "scenorama/access/menu.h"

#include <gtest/gtest.h>

#include "kt/base/dynlib.h"
#include "kt/com/error.h"
#include "kt/host/host.h"
#include "kt/kernel/host_frame.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace {

// Resets the window system, the host and the resource chain around each test, because they are
// global and would carry state from one test into the next.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    kt::host::ResetHost();
    kt::res::ApplicationResources().Clear();
    std::string error;
    ASSERT_NE(kt::res::ApplicationResources().LoadModule("ScenoramaRCU_Eng.dll",
                                                         kt::ExecutableFolder(), &error),
              nullptr)
        << error;
  }
  void TearDown() override {
    // The installed source reaches into the host frame, so it is emptied before the frame is
    // destroyed.
    SetHostFrameSource(nullptr);
    kt::kernel::HostFrame::Instance().Destroy();
    kt::res::ApplicationResources().Clear();
    kt::ui::ResetWindowSystem();
  }
  // A popup of context menu 6202 in its own menu object.
  static void LoadPopup(VhCMenu& menu, int index) {
    const auto* resource = kt::res::ApplicationResources().FindMenu(ids::menu::kNavigatorContext);
    ASSERT_NE(resource, nullptr);
    kt::ui::Menu all = kt::ui::MenuFromTemplate(*resource);
    // The popup is taken out of the full menu and its content moved into the wrapper, so it
    // survives the full menu, which is destroyed on return. A null result means that the index
    // names no popup.
    auto popup = all.RemoveItem(index);
    ASSERT_NE(popup, nullptr);
    menu.Attach(std::move(*popup));
  }

  // Declared before scoped_, which refers to it: the responder is built first and destroyed last.
  kt::ui::ScriptedResponder responder_;
  kt::ui::ScopedResponder scoped_{responder_};
};

TEST_F(Menus, ACopiedPopupKeepsTextsAndIdsButNoStates) {
  VhCMenu source;
  LoadPopup(source, 4);  // "__MOVABLEBODY__": checked and grey entries in the resource
  VhCWFMenu copy;
  ASSERT_TRUE(copy.CreatePopupMenu());
  ASSERT_TRUE(copy.AppendMenuItems(&source, 0));
  // Three commands and two separators; the trailing separator is copied as well. Dump would append
  // "checked" or "grayed" to an entry, and none appears, because the copy passes on just the id
  // and the text.
  EXPECT_EQ(copy.GetMenuItemCount(), 5);
  EXPECT_EQ(copy.GetMenu()->Dump(),
            "Visible [38964]\n&Fly to Object [38955]\n----\nDelete [38966]\n----\n");
  EXPECT_NE(copy.GetSafeHmenu(), 0u);
  // The handle must lead back to the very menu object it was registered for.
  EXPECT_EQ(kt::ui::MenuFromHandle(copy.GetSafeHmenu()), copy.GetMenu());

  VhCMenu none;
  // A missing source and a source without a menu are both refused before anything is inserted.
  EXPECT_FALSE(copy.AppendMenuItems(nullptr, 0));
  EXPECT_FALSE(copy.AppendMenuItems(&none, 0));
}

TEST_F(Menus, AnOffsetKeepsTheSourceOrderAndPopupsMove) {
  VhCMenu target;
  target.CreatePopupMenu();
  target.GetMenu()->AppendItem(1, "First");
  target.GetMenu()->AppendItem(2, "Second");
  VhCMenu source;
  source.CreatePopupMenu();
  source.GetMenu()->AppendItem(10, "Ten");
  auto sub = std::make_unique<kt::ui::Menu>();
  sub->AppendItem(30, "Thirty");
  source.GetMenu()->AppendPopup("Sub", std::move(sub));
  source.GetMenu()->AppendSeparator();
  source.GetMenu()->AppendItem(11, std::string(1500, 'x'));
  // Offset 2 skips "First" and "Second": ten goes to position 2, the popup to 3, the separator to
  // 4 and the long text to 5. Without the offset the four entries would come first.
  ASSERT_TRUE(target.AppendMenuItems(&source, 2));
  const kt::ui::Menu& menu = *target.GetMenu();
  ASSERT_EQ(menu.GetItemCount(), 6);
  EXPECT_EQ(menu.GetItemText(0), "First");
  EXPECT_EQ(menu.GetItemText(1), "Second");
  EXPECT_EQ(menu.GetItemId(2), 10u);
  ASSERT_NE(menu.GetSubMenu(3), nullptr);
  EXPECT_EQ(menu.GetSubMenu(3)->GetItemId(0), 30u);
  EXPECT_TRUE(menu.GetItem(4)->IsSeparator());
  EXPECT_EQ(menu.GetItemText(5).size(), 1023u) << "a text is read with 1024 characters room";
  EXPECT_EQ(source.GetMenuItemCount(), 3) << "the popup moved out of the source";
}

TEST_F(Menus, FindItemPositionSearchesFromTheStart) {
  VhCMenu menu;
  LoadPopup(menu, 5);  // "__STATICBODY__"
  EXPECT_EQ(menu.FindItemPosition(ids::cmd::kFlyToObject, 0), 1);
  // The entry is at position 1, so a search from 2 misses it; the search does not wrap around to
  // the beginning.
  EXPECT_EQ(menu.FindItemPosition(ids::cmd::kFlyToObject, 2), -1);
  EXPECT_EQ(menu.FindItemPosition(12345, 0), -1);
  VhCMenu empty;
  EXPECT_EQ(empty.FindItemPosition(ids::cmd::kFlyToObject, 0), -1);
}

// A command target with one command handler, one update handler and a system command.
class Target final : public kt::ui::CommandTarget {
 public:
  const kt::ui::MessageMap& GetMessageMap() const override {
    // Built once and chained to the base class map. Id 100 has a command handler only, 101 and 102
    // have update handlers only, and 103 is left out on purpose.
    static const kt::ui::MessageMap map = kt::ui::MessageMap(&CommandTarget::GetMessageMap())
                                              .Command(100, &Target::OnHandled)
                                              .Update(101, &Target::OnUpdateChecked)
                                              .Update(102, &Target::OnUpdateDisabled);
    return map;
  }
  void OnHandled() {}
  void OnUpdateChecked(kt::ui::CmdUI& ui) { ui.SetCheck(1); }
  void OnUpdateDisabled(kt::ui::CmdUI& ui) { ui.Enable(false); }
};

TEST_F(Menus, UpdateCommandUIAppliesHandlersAndDisablesOnlyWhenAsked) {
  // The two dumps differ in entry 103 alone, which has no handler and is grayed just when that is
  // asked for. Entry 100 stays enabled since a command handler exists. "Close" is 0xF060, or
  // 61536, in the range of system commands, and is left as it is in both cases.
  struct Case {
    bool disable_without_handler;
    const char* dump;
  } cases[] = {
      {true,
       "Handled [100]\nChecked [101] checked\nDisabled [102] grayed\nNobody [103] grayed\n----\n"
       "Close [61536]\n"},
      {false,
       "Handled [100]\nChecked [101] checked\nDisabled [102] grayed\nNobody [103]\n----\n"
       "Close [61536]\n"},
  };
  for (const Case& c : cases) {
    VhCMenu menu;
    menu.CreatePopupMenu();
    menu.GetMenu()->AppendItem(100, "Handled");
    menu.GetMenu()->AppendItem(101, "Checked");
    menu.GetMenu()->AppendItem(102, "Disabled");
    menu.GetMenu()->AppendItem(103, "Nobody");
    menu.GetMenu()->AppendSeparator();
    menu.GetMenu()->AppendItem(0xF060, "Close");
    Target target;
    menu.UpdateCommandUI(target, c.disable_without_handler);
    EXPECT_EQ(menu.GetMenu()->Dump(), c.dump);
  }
}

TEST_F(Menus, TheHostShowsThePopupWithOrWithoutReturningTheCommand) {
  auto& frame = kt::kernel::HostFrame::Instance();
  ASSERT_TRUE(frame.Create());
  // The frame is looked up on each call, so the source itself holds no reference to it.
  SetHostFrameSource([] { return kt::kernel::HostFrame::Instance().GetComponentList(); });
  kt::ui::Window owner;
  ASSERT_TRUE(owner.Create("Owner", "", 0, {0, 0, 10, 10}, 0));
  VhCWFMenu menu;
  LoadPopup(menu, 2);  // "__OBSERVER__": &Delete 38953
  // With TPM_RETURNCMD the chosen id is the result and nothing is posted; without it the result is
  // 1 and the command waits as one posted message. The rows for a missing service expect the same,
  // so the library's own tracking must match the host's behaviour.
  struct Case {
    kt::kernel::PopupMenuService service;
    std::uint32_t flags;
    std::uint32_t result;
    std::size_t posted;
  } cases[] = {
      {kt::kernel::PopupMenuService::kPresent, kt::ui::TPM_RETURNCMD, ids::cmd::kDeleteObserver, 0},
      {kt::kernel::PopupMenuService::kPresent, kt::ui::TPM_RIGHTBUTTON, 1, 1},
      {kt::kernel::PopupMenuService::kMissing, kt::ui::TPM_RETURNCMD, ids::cmd::kDeleteObserver, 0},
      {kt::kernel::PopupMenuService::kMissing, 0, 1, 1},
  };
  for (const Case& c : cases) {
    frame.SetPopupMenuService(c.service);
    responder_.QueuePopupChoice(ids::cmd::kDeleteObserver);
    EXPECT_EQ(TrackHostPopupMenu(&menu, c.flags, 5, 6, owner.GetHandle()), c.result);
    EXPECT_EQ(kt::ui::PendingMessageCount(), c.posted);
    // Empties the message queue, so that the count in the next case starts from zero.
    kt::ui::PumpMessages();
    ASSERT_FALSE(responder_.popup_requests.empty());
    EXPECT_EQ(responder_.popup_requests.back().x, 5);
    EXPECT_EQ(responder_.popup_requests.back().owner, owner.GetHandle());
  }
  // A failing host raises; no menu and no command.
  frame.SetPopupMenuService(kt::kernel::PopupMenuService::kFailing);
  // The number of menus shown so far; it must not grow, which proves that a failing host does not
  // lead to the library showing the menu instead.
  const std::size_t shown = responder_.popup_menus.size();
  EXPECT_THROW(TrackHostPopupMenu(&menu, kt::ui::TPM_RETURNCMD, 5, 6, owner.GetHandle()),
               kt::com::ComError);
  EXPECT_THROW(TrackHostPopupMenu(&menu, 0, 5, 6, owner.GetHandle()), kt::com::ComError);
  EXPECT_EQ(responder_.popup_menus.size(), shown);
  // Without a menu nothing is shown.
  VhCWFMenu empty;
  // The service is still set to fail, so a result of 0 instead of an exception shows that a
  // missing menu is caught before the host is asked to show it.
  EXPECT_EQ(TrackHostPopupMenu(&empty, kt::ui::TPM_RETURNCMD, 0, 0, owner.GetHandle()), 0u);
  EXPECT_EQ(TrackHostPopupMenu(nullptr, 0, 0, 0, owner.GetHandle()), 0u);
}

}  // namespace
