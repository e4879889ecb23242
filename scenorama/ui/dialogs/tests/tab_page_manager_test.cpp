// The tab-page framework with fake pages whose validation a test scripts: tab changes, Apply,
// Close, Esc, page removal and the snapshot's life.
#include "scenorama/ui/dialogs/tab_page_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kt/ui/controls.h"
#include "kt/ui/responder.h"
#include "scenorama/ui/property_dialog.h"

namespace {

using kt::ui::DialogLayout;
using kt::ui::Rect;

// Runs the tab-page manager on registered dialog layouts, with pages whose answers a test sets and
// whose callbacks go to a shared log. Opening reads the Thing into the snapshot, Apply reads it
// again, and Close writes the snapshot back. Tests change the Thing directly, as a live edit
// would, then check its value, the read count and the order of the log lines. The log is reached
// through a global pointer that the fixture sets in SetUp and clears in TearDown, after the dialog
// has gone.
constexpr std::uint32_t kDialog = 7100;
constexpr std::uint32_t kTab = 7101;
constexpr std::uint32_t kApply = 7102;
constexpr std::uint32_t kArea = 7103;
constexpr std::uint32_t kPageA = 7110;
constexpr std::uint32_t kPageB = 7111;
constexpr std::uint32_t kPageC = 7112;
// Registered below without the child style, so that AddPage meets a template that exists and must
// still be refused.
constexpr std::uint32_t kNotAChild = 7113;

// The edited object: one value.
struct Thing {
  int value = 0;
};

// The snapshot of a Thing; counts its reads and tells when it is deleted.
class ThingSnapshot : public VhCAbstractPageDataObject {
 public:
  explicit ThingSnapshot(bool* deleted = nullptr) : deleted_(deleted) {}
  ~ThingSnapshot() override {
    if (deleted_ != nullptr) *deleted_ = true;
  }
  // An object of another type reads as null; then nothing is copied and the count stays, so reads
  // equals the snapshots really taken.
  void ReadFrom(const VhCEditedObject& object) override {
    if (Thing* thing = object.As<Thing>()) {
      value = thing->value;
      ++reads;
    }
  }
  void WriteTo(const VhCEditedObject& object) override {
    if (Thing* thing = object.As<Thing>()) thing->value = value;
  }
  int value = 0;
  int reads = 0;
  std::vector<std::string> names{"a", "b"};  // something to free

 private:
  // Not owned, and null when nobody watches the deletion. The target must outlive the snapshot, as
  // the destructor writes to it.
  bool* deleted_;
};

std::vector<std::string>* g_log = nullptr;
void Log(const std::string& line) {
  if (g_log != nullptr) g_log->push_back(line);
}

// Writes one line per callback, so the order across pages and manager can be compared as text.
// Validate logs before it answers, which shows the pages that were asked even when they refuse.
class FakePage : public VhCAbstractPage {
 public:
  FakePage(std::uint32_t key, kt::ui::Window* parent, std::string name)
      : VhCAbstractPage(key, parent), name_(std::move(name)) {}
  ~FakePage() override { Log(name_ + " deleted"); }
  void OnPageShown() override { Log(name_ + " shown"); }
  void OnPageHidden() override { Log(name_ + " hidden"); }
  void OnPageCreated() override { Log(name_ + " created"); }
  void OnPageDestroyed() override { Log(name_ + " destroyed"); }
  bool Validate() override {
    Log(name_ + " validate");
    return valid;
  }
  void OnRevert() override { Log(name_ + " revert"); }
  void OnApplied() override { Log(name_ + " applied"); }
  bool valid = true;

 private:
  std::string name_;
};

class TestDialog : public VhCAbstractTabPageManager {
 public:
  explicit TestDialog(ThingSnapshot* snapshot)
      : VhCAbstractTabPageManager(kTab, kt::ui::IDCANCEL, kApply, kArea, kDialog, nullptr) {
    SetDataObject(snapshot);
  }
  ~TestDialog() override {
    // The window goes while this object is still a TestDialog; in the base destructor, virtual
    // calls would no longer reach the overrides here.
    if (IsWindow()) DestroyWindow();
  }
  // Adds at most count_ pages in the order A, B, C and uses the count up. A count of 1 gives A
  // alone; with 0 the final SelectPage has no page to show.
  bool OnInitDialog() override {
    VhCAbstractTabPageManager::OnInitDialog();
    for (auto [key, name] : {std::pair{kPageA, "A"}, std::pair{kPageB, "B"}, {kPageC, "C"}}) {
      if (count_ == 0) break;
      --count_;
      std::unique_ptr<VhCAbstractPage> page = std::make_unique<FakePage>(key, this, name);
      // Taken before AddPage, which takes the page over when it accepts it. The map does not own,
      // so an entry is good only while the manager keeps that page.
      pages[name] = static_cast<FakePage*>(page.get());
      AddPage(key, page, name);
    }
    SelectPage(kPageA);
    return true;
  }
  bool CanRevert() override { return can_revert; }
  bool CanApply() override { return can_apply; }
  // Copies from snapshot to object, the reverse of OnApply. Opened at 5, applied at 7 and then
  // edited to 8, the Thing goes back to 7 on Close.
  void OnRevert() override {
    Log("manager revert");
    GetDataObject()->WriteTo(GetEditedObject());
  }
  void OnApply() override {
    Log("manager apply");
    GetDataObject()->ReadFrom(GetEditedObject());
  }
  void OnPageShown(std::uint32_t key, bool shown) override {
    Log("manager page " + std::to_string(key) + (shown ? " shown" : " hidden"));
  }
  // Reached by the Close button and by WM_CLOSE. Escape hides the dialog without coming here, so
  // it leaves no cancel line in the log.
  void OnCancel() override {
    Log("cancel");
    EndDialog(kt::ui::IDCANCEL);
    DestroyWindow();
  }
  kt::ui::TabCtrl* Tabs() { return Control<kt::ui::TabCtrl>(kTab); }
  // Must be called before the window is created, because OnInitDialog reads the count.
  void SetPageCount(int count) { count_ = count; }

  std::map<std::string, FakePage*> pages;
  // With this false, Close skips the revert calls but still ends the dialog; with can_apply false,
  // Apply asks no page and still reports success.
  bool can_revert = true;
  bool can_apply = true;

 private:
  int count_ = 3;
};

class TabPageManager : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    DialogLayout dialog;
    dialog.id = kDialog;
    dialog.rect = {0, 0, 300, 240};
    // The area control has no visible style and just marks a place: its corner at 10, 30 is where
    // the pages are expected.
    dialog.Add(kTab, "SysTabControl32", "", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE, {5, 5, 295, 200})
        .Add(kArea, "Static", "", kt::ui::WS_CHILD, {10, 30, 290, 190})
        .Add(kt::ui::IDCANCEL, "Button", "Close", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE,
             {100, 210, 150, 230})
        .Add(kApply, "Button", "Apply", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE,
             {160, 210, 210, 230});
    kt::ui::RegisterDialogLayout(dialog);
    for (std::uint32_t key : {kPageA, kPageB, kPageC}) {
      DialogLayout page;
      page.id = key;
      page.style = kt::ui::WS_CHILD;
      page.rect = {0, 0, 280, 160};
      page.Add(1, "Button", "OK", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE, {5, 5, 50, 20});
      kt::ui::RegisterDialogLayout(page);
    }
    DialogLayout popup;
    popup.id = kNotAChild;
    kt::ui::RegisterDialogLayout(popup);
    g_log = &log_;
  }
  // The dialog goes first, while the log and the window system still exist, because its pages log
  // their own deletion.
  void TearDown() override {
    dialog_.reset();
    g_log = nullptr;
    kt::ui::ClearRegisteredDialogLayouts();
    kt::ui::ResetWindowSystem();
  }
  // The log is cleared last, so a test sees none of the lines written while opening.
  TestDialog& Open(int pages = 3) {
    dialog_ = std::make_unique<TestDialog>(&snapshot_);
    dialog_->SetPageCount(pages);
    dialog_->SetEditedObject(&thing_, true);
    EXPECT_TRUE(dialog_->CreateModeless(kDialog));
    dialog_->ShowWindow(kt::ui::SW_SHOW);
    log_.clear();
    return *dialog_;
  }
  bool Shown(const char* name) { return dialog_->pages.at(name)->IsWindowVisible(); }

  kt::ui::ScriptedResponder responder_;
  kt::ui::ScopedResponder scoped_{responder_};
  Thing thing_{5};
  ThingSnapshot snapshot_;
  // Declared after thing_ and snapshot_, which it points to, so they outlive it. log_ is declared
  // later and would be destroyed earlier, which is why TearDown drops the dialog explicitly.
  std::unique_ptr<TestDialog> dialog_;
  std::vector<std::string> log_;
};

TEST_F(TabPageManager, OpeningTakesTheSnapshotAndShowsTheFirstPageOnTheArea) {
  TestDialog& d = Open();
  EXPECT_EQ(snapshot_.reads, 1);
  EXPECT_EQ(snapshot_.value, 5);
  EXPECT_EQ(d.GetEditedObject().As<Thing>(), &thing_);
  EXPECT_EQ(d.GetEditedObject().As<ThingSnapshot>(), nullptr) << "another type reads as null";
  EXPECT_TRUE(d.GetExStyle() & kt::ui::WS_EX_CONTROLPARENT);
  ASSERT_EQ(d.Tabs()->GetItemCount(), 3);
  EXPECT_EQ(d.Tabs()->GetItemText(1), "B");
  // Each tab carries its page's key, which ties a tab to its page whatever its position.
  EXPECT_EQ(d.Tabs()->GetItemData(2), kPageC);
  EXPECT_EQ(d.Tabs()->GetCurSel(), 0);
  EXPECT_TRUE(Shown("A"));
  EXPECT_FALSE(Shown("B"));
  EXPECT_EQ(d.pages["B"]->GetRectInParent().left, 10);
  EXPECT_EQ(d.pages["B"]->GetRectInParent().top, 30);
  EXPECT_EQ(d.pages["B"]->GetManager(), &d);
  EXPECT_EQ(d.pages["B"]->GetEditedObject().As<Thing>(), &thing_);
}

TEST_F(TabPageManager, AVetoedTabChangeKeepsPageAndTab) {
  TestDialog& d = Open();
  d.pages["A"]->valid = false;
  EXPECT_FALSE(d.Tabs()->UserSelect(1));
  EXPECT_EQ(d.Tabs()->GetCurSel(), 0);
  EXPECT_TRUE(Shown("A"));
  EXPECT_FALSE(Shown("B"));
  d.pages["A"]->valid = true;
  EXPECT_TRUE(d.Tabs()->UserSelect(1));
  EXPECT_FALSE(Shown("A"));
  EXPECT_TRUE(Shown("B"));
  EXPECT_EQ(d.GetVisiblePage(), d.pages["B"]);
  EXPECT_NE(std::find(log_.begin(), log_.end(), "manager page 7111 shown"), log_.end());
}

// Pages are asked in tab order up to the first refusal, so C is not asked. The snapshot still
// holds 5 while the Thing keeps 9.
TEST_F(TabPageManager, ApplyWithOneInvalidPageAppliesNothing) {
  TestDialog& d = Open();
  thing_.value = 9;  // a live edit
  d.pages["B"]->valid = false;
  EXPECT_FALSE(d.Apply());
  EXPECT_EQ(log_, (std::vector<std::string>{"A validate", "B validate"}))
      << "later pages are not asked; nothing is applied";
  EXPECT_EQ(snapshot_.reads, 1) << "no new snapshot";
  EXPECT_EQ(thing_.value, 9) << "the live edit stays";
  // The Apply button does the same.
  log_.clear();
  // True although nothing is applied: the press itself succeeds, and the unchanged read count
  // shows the refusal.
  EXPECT_TRUE(d.PressButton(kApply));
  EXPECT_EQ(snapshot_.reads, 1);
}

TEST_F(TabPageManager, ApplyThenCloseRestoresTheAppliedValues) {
  TestDialog& d = Open();
  thing_.value = 7;
  EXPECT_TRUE(d.PressButton(kApply));
  // The three validations are complete before the first page is applied, and the manager comes
  // last, when it takes the new snapshot.
  EXPECT_EQ(log_, (std::vector<std::string>{"A validate", "B validate", "C validate", "A applied",
                                            "B applied", "C applied", "manager apply"}));
  EXPECT_EQ(snapshot_.value, 7);
  thing_.value = 8;
  log_.clear();
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(thing_.value, 7);
  // Compares just the first five lines, because the lines from destroying the pages follow them.
  const std::vector<std::string> head(log_.begin(), log_.begin() + 5);
  EXPECT_EQ(head, (std::vector<std::string>{"A revert", "B revert", "C revert", "manager revert",
                                            "cancel"}));
  EXPECT_FALSE(d.IsWindow());
  // The window's destruction destroyed every page.
  EXPECT_NE(std::find(log_.begin(), log_.end(), "C destroyed"), log_.end());
  EXPECT_NE(std::find(log_.begin(), log_.end(), "C deleted"), log_.end());
  EXPECT_TRUE(d.GetPages().empty());
}

TEST_F(TabPageManager, CanApplyFalseEndsApplyAsSuccess) {
  TestDialog& d = Open();
  d.can_apply = false;
  // A would refuse, so the success below shows that its answer is not consulted.
  d.pages["A"]->valid = false;
  EXPECT_TRUE(d.Apply());
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(snapshot_.reads, 1);
}

TEST_F(TabPageManager, CloseWithoutRevertStillEndsTheDialog) {
  TestDialog& d = Open();
  d.can_revert = false;
  thing_.value = 11;
  d.SendMessage(kt::ui::WM_CLOSE);  // the close box reaches the close path too
  EXPECT_EQ(thing_.value, 11);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.front(), "cancel");
  EXPECT_FALSE(d.IsWindow());
}

// The tab before the removed current one takes over; the first tab has none before it, so the one
// after it does. From A, B, C, removing B shows A, removing C shows B and removing A shows B.
// Removing a page that is not current keeps the selection.
TEST_F(TabPageManager, RemovePageSelectsTheFormerNeighbour) {
  struct Case {
    const char* what;
    int pages;
    std::uint32_t current;  // the key shown before
    std::uint32_t removed;
    int tabs_after;
    const char* shown_after;  // null: no page shown
  } cases[] = {
      {"first and current", 3, kPageA, kPageA, 2, "B"},
      {"middle and current", 3, kPageB, kPageB, 2, "A"},
      {"last and current", 3, kPageC, kPageC, 2, "B"},
      {"not current", 3, kPageA, kPageC, 2, "A"},
      {"the only page", 1, kPageA, kPageA, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDialog& d = Open(c.pages);
    d.SelectPage(c.current);
    // Fetched before the removal, since RemovePage wants both key and page and FindPage gives null
    // afterwards.
    const VhCAbstractPage* page = d.FindPage(c.removed)->page.get();
    EXPECT_TRUE(d.RemovePage(c.removed, page));
    EXPECT_EQ(d.Tabs()->GetItemCount(), c.tabs_after);
    EXPECT_EQ(d.FindPage(c.removed), nullptr);
    if (c.shown_after == nullptr) {
      EXPECT_EQ(d.GetVisiblePage(), nullptr);
    } else {
      EXPECT_EQ(d.GetVisiblePage(), d.pages[c.shown_after]);
      EXPECT_EQ(d.Tabs()->GetItemData(d.Tabs()->GetCurSel()), d.GetVisiblePage()->GetTemplateId());
    }
    EXPECT_FALSE(d.RemovePage(c.removed, page)) << "no such tab any more";
    // A null page is refused even while A still has its tab, as in the cases that remove B or C.
    EXPECT_FALSE(d.RemovePage(kPageA, nullptr));
    // Drops this dialog before the next Open, which would otherwise build the new one while the
    // old still exists.
    dialog_.reset();
  }
}

// The page is passed as a unique_ptr that stays filled on failure, so the caller still owns it and
// can free or reuse it. Opening with no pages makes a wrongly added tab show up in the final
// counts.
TEST_F(TabPageManager, AFailedAddPageLeavesThePageWithTheCaller) {
  TestDialog& d = Open(0);
  std::unique_ptr<VhCAbstractPage> missing = std::make_unique<FakePage>(7999, &d, "missing");
  EXPECT_EQ(d.AddPage(7999, missing, "Missing"), nullptr) << "no such template";
  EXPECT_NE(missing, nullptr);
  std::unique_ptr<VhCAbstractPage> popup = std::make_unique<FakePage>(kNotAChild, &d, "popup");
  EXPECT_EQ(d.AddPage(kNotAChild, popup, "Popup"), nullptr) << "not a child template";
  EXPECT_NE(popup, nullptr);
  std::unique_ptr<VhCAbstractPage> none;
  EXPECT_EQ(d.AddPage(kPageA, none, "None"), nullptr);
  EXPECT_EQ(d.Tabs()->GetItemCount(), 0);
  EXPECT_TRUE(d.GetPages().empty());
}

// Enter inside a page does nothing; Escape inside a page reaches the dialog, which ends (hidden,
// with the cancel result, nothing reverted) as for Escape on the dialog itself.
TEST_F(TabPageManager, EnterInsideAPageDoesNothingEscapeReachesTheDialog) {
  TestDialog& d = Open();
  kt::ui::SimulateKeyStroke(d.pages["A"]->GetHandle(), kt::ui::VK_RETURN);
  EXPECT_TRUE(d.IsWindowVisible());
  EXPECT_FALSE(d.IsEnded());
  EXPECT_TRUE(log_.empty());
  kt::ui::SimulateKeyStroke(d.pages["A"]->GetHandle(), kt::ui::VK_ESCAPE);
  EXPECT_FALSE(d.IsWindowVisible());
  EXPECT_TRUE(d.IsEnded());
  EXPECT_EQ(d.GetResult(), kt::ui::IDCANCEL);
  EXPECT_TRUE(log_.empty()) << "nothing reverted";
}

// Esc only hides the dialog; the one-dialog holder shows it again with its edits, and Close then
// reverts.
TEST_F(TabPageManager, EscHidesAndTheHolderShowsTheDialogAgain) {
  VhCPropertyDialogHolder holder;
  TestDialog* made = nullptr;
  auto make = [&]() -> std::unique_ptr<kt::ui::Dialog> {
    auto d = std::make_unique<TestDialog>(&snapshot_);
    d->SetEditedObject(&thing_, true);
    made = d.get();
    return d;
  };
  ASSERT_TRUE(holder.Show(make, kDialog));
  thing_.value = 42;
  log_.clear();
  kt::ui::SimulateKeyStroke(made->GetHandle(), kt::ui::VK_ESCAPE);
  EXPECT_FALSE(made->IsWindowVisible());
  EXPECT_EQ(made->GetResult(), kt::ui::IDCANCEL);
  EXPECT_EQ(thing_.value, 42) << "nothing reverted";
  EXPECT_TRUE(log_.empty());
  // The dialog was hidden, not destroyed, so its snapshot still holds 5. A newly made one would
  // have read 42, and Close could not bring back 5.
  ASSERT_TRUE(holder.Show(make, kDialog));
  EXPECT_EQ(holder.Get(), made) << "the same dialog";
  EXPECT_TRUE(made->IsWindowVisible());
  EXPECT_TRUE(made->PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(thing_.value, 5);
  holder.Close();
}

// Depends on a virtual destructor in the base class; without one, deleting through the base
// pointer would be undefined and the strings might not be freed.
TEST(PageDataObject, DeletingThroughTheBaseRunsTheSnapshotsDestructor) {
  bool deleted = false;
  std::unique_ptr<VhCAbstractPageDataObject> snapshot = std::make_unique<ThingSnapshot>(&deleted);
  snapshot.reset();
  EXPECT_TRUE(deleted);
}

}  // namespace
