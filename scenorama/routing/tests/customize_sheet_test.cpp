// The Customize Data Source sheet: the General page's frame limits (their sum is kept), the
// restart notice, the sheet's pages and start page, and the announcements after OK.
#include "scenorama/routing/customize_sheet.h"

#include <algorithm>

#include "data_windows_fixture.h"
#include "kt/host/host.h"
#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace scenorama::routing::testing::data_windows {
namespace {

using Page = VhCSimulationDataCustomizePropertyPage;

// The id links PluginPage to the layout registered in SetUp; the two must stay the same.
constexpr std::uint32_t kPluginPageTemplate = 9901;
// Counts the plug-in pages that exist, so the tests can tell that a closed sheet has deleted its
// pages.
int g_pages_alive = 0;

class PluginPage : public kt::ui::PropertyPage {
 public:
  explicit PluginPage(const std::string& caption) : PropertyPage(kPluginPageTemplate) {
    SetCaption(caption);
    ++g_pages_alive;
  }
  ~PluginPage() override { --g_pages_alive; }
};

// A source that offers a settings page (or none).
class PagePoint : public FakePoint {
 public:
  PagePoint(const std::string& name, bool source, bool page)
      : FakePoint(name, source), page_(page) {}
  // Each call makes a new page that the caller owns. The caption is the point's name, by which the
  // tests recognise the pages and their order.
  std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage() override {
    if (!page_) return nullptr;
    return std::make_unique<PluginPage>(GetName());
  }

 private:
  bool page_;
};

class CustomizeSheetTest : public DataWindowsTest {
 protected:
  void SetUp() override {
    // Has to be set before the base SetUp runs. Each test then calls Start itself, after
    // SetFrameLimits where it needs limits of its own.
    start_in_test_ = true;
    DataWindowsTest::SetUp();
    kt::ui::DialogLayout layout;
    layout.id = kPluginPageTemplate;
    layout.style = kt::ui::WS_CHILD;
    // The layout must be known before a sheet creates a PluginPage, which refers to it by its id
    // alone.
    kt::ui::RegisterDialogLayout(layout);
    // The counter is a global, so a page left over by a failed test would otherwise spoil the
    // counts of the next one.
    g_pages_alive = 0;
  }
  PagePoint* AddPagePoint(const std::string& name, bool source, bool page) {
    auto point = std::make_unique<PagePoint>(name, source, page);
    // The pointer is taken before the move: the router owns the point from then on, and the
    // returned pointer is valid as long as the router keeps it.
    PagePoint* raw = point.get();
    Router().AddCreatedDataPoint(std::move(point));
    return raw;
  }
  // The General page as a window of its own.
  std::unique_ptr<Page> OpenPage() {
    auto page = std::make_unique<Page>(&Controller());
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function has
    // to return the page.
    EXPECT_TRUE(page->CreateModeless(Page::kTemplate, App().GetMainWindow()));
    return page;
  }
  std::string Text(Page& page, std::uint32_t id) { return page.GetDlgItemText(id); }
  // Reads the limits through the host's service and not from the page, so it shows what was really
  // written. If the service fails the arguments keep their values, which is why callers preset
  // them to something other than the expected result.
  void ReadLimits(std::uint32_t& simulation, std::uint32_t& track) {
    auto service = kt::host::GetService<IDataPointBufferSettingsService>(
        kt::host::SID_DataPointBufferSettingsService);
    ASSERT_TRUE(service);
    kt::com::ComPtr<IDataPointBufferSettings> settings;
    ASSERT_EQ(service->GetBufferSettings(settings.Put()), S_OK);
    settings->get_MaxSimulationFrames(&simulation);
    settings->get_MaxTrackFrames(&track);
  }
};

TEST_F(CustomizeSheetTest, TheSumOfBothLimitsIsKept) {
  SetFrameLimits(5000, 3000);
  Start();
  auto page = OpenPage();
  // The sum is 5000 + 3000 = 8000, and 1000 of it must remain for the track frames, so the
  // simulation frames can reach 7000.
  EXPECT_EQ(page->GetUpperBound(), 7000);
  EXPECT_EQ(page->GetSimulationFramesEdit().GetMin(), 1000);
  EXPECT_EQ(page->GetSimulationFramesEdit().GetMax(), 7000);
  EXPECT_EQ(Text(*page, Page::kSimulationFrames), "5000");
  EXPECT_EQ(Text(*page, Page::kTrackFrames), "3000");
  EXPECT_EQ(Text(*page, Page::kTotalTrackFrames), "0");
  EXPECT_FALSE(page->GetDlgItem(Page::kTrackFrames)->IsWindowEnabled());
  EXPECT_FALSE(page->GetDlgItem(Page::kTotalTrackFrames)->IsWindowEnabled());
  // The rows run one after the other on the same page. 6000 gives 8000 - 6000 = 2000; 7500 and 999
  // are out of range, so the 2000 stays. 1000 gives 7000, "abc" leaves that, and 7000 gives 1000.
  // Reordering the rows changes what the refused ones expect.
  const struct {
    const char* typed;
    const char* track;
  } rows[] = {{"6000", "2000"}, {"7500", "2000"}, {"999", "2000"},
              {"1000", "7000"}, {"abc", "7000"},  {"7000", "1000"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    ASSERT_TRUE(page->GetSimulationFramesEdit().UserType(row.typed));
    EXPECT_EQ(Text(*page, Page::kTrackFrames), row.track);
  }
  // OK writes both and tells the user to restart.
  page->OnOK();
  std::uint32_t simulation = 0;
  std::uint32_t track = 0;
  ReadLimits(simulation, track);
  // The last row typed is the one that gets written: 7000 and 1000, still 8000 together.
  EXPECT_EQ(simulation, 7000u);
  EXPECT_EQ(track, 1000u);
  // Asserted before the box is read, since indexing an empty vector is undefined.
  ASSERT_EQ(responder_.message_boxes.size(), 1u);
  EXPECT_EQ(responder_.message_boxes[0].caption, "Frame buffer sizes");
  EXPECT_EQ(responder_.message_boxes[0].text,
            "You must restart Kinetra for the changes to take effect.");
  EXPECT_EQ(responder_.message_boxes[0].flags & kt::ui::MB_ICONINFORMATION,
            kt::ui::MB_ICONINFORMATION);
}

TEST_F(CustomizeSheetTest, OkWithoutChangeShowsNoNotice) {
  SetFrameLimits(5000, 3000);
  Start();
  auto page = OpenPage();
  // The edit still holds the 5000 it was opened with, so there is no change that would call for a
  // restart.
  page->OnOK();
  EXPECT_TRUE(responder_.message_boxes.empty());
}

TEST_F(CustomizeSheetTest, UnreadableLimitsLeaveNothingToEditOrWrite) {
  // Limits of 0 stand for values that could not be read: the page then offers nothing to edit and
  // must not write its own idea of them.
  SetFrameLimits(0, 0);
  Start();
  auto page = OpenPage();
  EXPECT_FALSE(page->IsEditable());
  EXPECT_TRUE(page->GetSimulationFramesEdit().IsReadOnly());
  EXPECT_FALSE(page->GetSimulationFramesEdit().UserType("2000"));
  // Validation must pass although 0 lies outside the usual range; otherwise the read-only field
  // would block OK for the whole sheet.
  EXPECT_TRUE(page->UpdateData(true));
  page->OnOK();
  // Preset to 1 so that the zeros expected below must come from the service.
  std::uint32_t simulation = 1;
  std::uint32_t track = 1;
  ReadLimits(simulation, track);
  EXPECT_EQ(simulation, 0u);
  EXPECT_EQ(track, 0u);
  EXPECT_TRUE(responder_.message_boxes.empty());
  // The sheet still closes with OK.
  AddPagePoint("A", true, true);
  bool closed = false;
  // The driver is queued before the sheet is shown because the call that shows it is modal: the
  // presses have to happen while it runs.
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    closed = dynamic_cast<kt::ui::PropertySheet&>(dialog).PressSheetButton(kt::ui::IDOK);
  });
  EXPECT_TRUE(ShowCustomizeSheet(&Router()));
  EXPECT_TRUE(closed);
}

TEST_F(CustomizeSheetTest, AValueOutOfRangeKeepsTheSheetOpen) {
  SetFrameLimits(5000, 3000);
  Start();
  AddPagePoint("A", true, false);
  bool refused = false;
  bool cancelled = false;
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
    auto* page = dynamic_cast<Page*>(sheet.GetPage(0));
    ASSERT_NE(page, nullptr);
    // The field accepts the typing of 7500 although the bound is 7000; the refusal comes with OK.
    ASSERT_TRUE(page->GetSimulationFramesEdit().UserType("7500"));
    refused = !sheet.PressSheetButton(kt::ui::IDOK);
    // The refused OK leaves the modal sheet open, so the driver has to cancel it or the call below
    // would not return.
    cancelled = sheet.PressSheetButton(kt::ui::IDCANCEL);
  });
  // The result is true after a cancel too: it tells that a sheet was shown, not that it was
  // accepted.
  EXPECT_TRUE(ShowCustomizeSheet(&Router()));
  EXPECT_TRUE(refused);
  EXPECT_TRUE(cancelled);
  ASSERT_FALSE(responder_.message_boxes.empty());
  // The message has to name the upper bound, 8000 - 1000 = 7000.
  EXPECT_NE(responder_.message_boxes[0].text.find("7000"), std::string::npos);
  std::uint32_t simulation = 0;
  std::uint32_t track = 0;
  ReadLimits(simulation, track);
  EXPECT_EQ(simulation, 5000u);
}

TEST_F(CustomizeSheetTest, OkAnnouncesEveryPointThenTheActiveOne) {
  Start();
  // A has a page but is no source. It must be missing from the sheet and still be announced after
  // OK.
  AddPagePoint("A", false, true);
  AddPagePoint("B", true, true);
  AddPagePoint("C", true, true);
  ASSERT_TRUE(Controller().ActivateDataPoint("C"));
  scenorama::routing::testing::RecordingListener listener;
  Router().AddListener(&listener);
  int start_page = -1;
  std::vector<std::string> captions;
  bool no_apply = false;
  bool help = false;
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
    EXPECT_EQ(sheet.GetWindowText(), "Customize Data Source");
    start_page = sheet.GetActiveIndex();
    for (int i = 0; i < sheet.GetPageCount(); ++i)
      captions.push_back(sheet.GetPage(i)->GetCaption());
    no_apply = !sheet.GetDlgItem(kt::ui::ID_APPLY_NOW)->IsWindowVisible();
    help = sheet.GetDlgItem(kt::ui::IDHELP)->IsWindowVisible();
    // The pages of B and C exist while the sheet is open. A third would mean that A had been asked
    // for its page as well.
    EXPECT_EQ(g_pages_alive, 2);
    sheet.PressSheetButton(kt::ui::IDOK);
  });
  // Adding the listener may already have logged something, so the log is emptied just before the
  // sheet is shown.
  listener.log.clear();
  EXPECT_TRUE(ShowCustomizeSheet(&Router()));
  // The general page first, then the sources' pages (A is no source); the sheet opens on C's.
  EXPECT_EQ(captions, (std::vector<std::string>{"General", "B", "C"}));
  // Page 0 is General, 1 is B and 2 is C, the active point.
  EXPECT_EQ(start_page, 2);
  EXPECT_TRUE(no_apply);
  EXPECT_TRUE(help);
  EXPECT_EQ(g_pages_alive, 0);
  // Three entries for the points in the order they were added, then C once more as the active one,
  // so that the windows end up showing it.
  EXPECT_EQ(listener.log,
            (std::vector<std::string>{"selected A : Fake : stream", "selected B : Fake : stream",
                                      "selected C : Fake : stream", "selected C : Fake : stream"}));
  EXPECT_EQ(Controller().GetActiveDataPointName(0), "C");
  // The listener is a local object and the router outlives it, so it must be removed before the
  // test returns.
  Router().RemoveListener(&listener);
}

// OK announces the active point last, also one that gave no page (the file point): the windows
// keep showing it as the source. Only without an active point is the last word "none selected".
TEST_F(CustomizeSheetTest, AnActivePointWithoutPageIsAnnouncedLastAndNoneOnlyWithoutOne) {
  Start();
  AddPagePoint("A", true, false);
  AddPagePoint("B", true, true);
  ASSERT_TRUE(Controller().ActivateDataPoint("A"));
  scenorama::routing::testing::RecordingListener listener;
  Router().AddListener(&listener);
  listener.log.clear();
  responder_.QueueDialogDriver(0, [](kt::ui::Dialog& dialog) {
    dynamic_cast<kt::ui::PropertySheet&>(dialog).PressSheetButton(kt::ui::IDOK);
  });
  EXPECT_TRUE(ShowCustomizeSheet(&Router()));
  // The last entry is A again, though it has no page on the sheet: the closing announcement
  // follows the active point, not the pages.
  EXPECT_EQ(listener.log,
            (std::vector<std::string>{"selected A : Fake : stream", "selected B : Fake : stream",
                                      "selected A : Fake : stream"}));
  EXPECT_EQ(Controller().GetActiveDataPointName(0), "A") << "it stays active";
  // Without an active point, the last word is that none is selected.
  Controller().DeactivateDataPoint("A");
  // Deactivating the point may log an entry too, so the log is emptied before the second sheet.
  listener.log.clear();
  responder_.QueueDialogDriver(0, [](kt::ui::Dialog& dialog) {
    dynamic_cast<kt::ui::PropertySheet&>(dialog).PressSheetButton(kt::ui::IDOK);
  });
  EXPECT_TRUE(ShowCustomizeSheet(&Router()));
  // Asserted because back() on an empty log is undefined.
  ASSERT_FALSE(listener.log.empty());
  EXPECT_EQ(listener.log.back(), "none selected");
  Router().RemoveListener(&listener);
}

// "..." of a source other than the file point: a sheet with that point's page only (no Apply,
// with Help); OK announces the point again; the page is deleted with the sheet. A point without
// a page shows nothing.
TEST_F(CustomizeSheetTest, TheBrowseButtonOfAnotherSourceShowsItsOwnPageOnly) {
  Start();
  AddPagePoint("A", true, true);
  AddPagePoint("B", true, true);
  AddPagePoint("C", true, false);
  ASSERT_TRUE(Controller().ActivateDataPoint("B"));
  scenorama::routing::testing::RecordingListener listener;
  Router().AddListener(&listener);
  listener.log.clear();
  std::vector<std::string> captions;
  std::uint32_t flags = 0;
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
    flags = sheet.GetFlags();
    for (int i = 0; i < sheet.GetPageCount(); ++i)
      captions.push_back(sheet.GetPage(i)->GetCaption());
    sheet.PressSheetButton(kt::ui::IDOK);
  });
  EXPECT_EQ(Controller().OpenMotionDataFile("B"), 1);
  EXPECT_EQ(captions, (std::vector<std::string>{"B"}));
  EXPECT_NE(flags & kt::ui::PSH_NOAPPLYNOW, 0u);
  EXPECT_NE(flags & kt::ui::PSH_HASHELP, 0u);
  // One entry alone: unlike the Customize sheet, this one leaves the other points unannounced.
  EXPECT_EQ(listener.log, (std::vector<std::string>{"selected B : Fake : stream"}));
  EXPECT_EQ(g_pages_alive, 0);
  // A point without a page: nothing is shown.
  ASSERT_TRUE(Controller().ActivateDataPoint("C"));
  // OpenMotionDataFile returns 1 for C as it did for B, so the number of dialogs shown is what
  // tells the two cases apart.
  const std::size_t shown = responder_.modal_dialogs.size();
  EXPECT_EQ(Controller().OpenMotionDataFile("C"), 1);
  EXPECT_EQ(responder_.modal_dialogs.size(), shown);
  Router().RemoveListener(&listener);
}

TEST_F(CustomizeSheetTest, TheCommandRunsTheSheetAndCancelAnnouncesNothing) {
  Start();
  AddPagePoint("A", true, true);
  scenorama::routing::testing::RecordingListener listener;
  Router().AddListener(&listener);
  listener.log.clear();
  responder_.QueueDialogDriver(0, [](kt::ui::Dialog& dialog) {
    dynamic_cast<kt::ui::PropertySheet&>(dialog).PressSheetButton(kt::ui::IDCANCEL);
  });
  // The command must count as handled although the user cancels the sheet it opens.
  EXPECT_TRUE(Controller().RouteCommand(ids::cmd::kCustomizeDataSource));
  EXPECT_EQ(responder_.modal_dialogs.size(), 1u);
  // Cancel leaves the log empty, while OK would announce the points again.
  EXPECT_TRUE(listener.log.empty());
  EXPECT_EQ(g_pages_alive, 0);
  Router().RemoveListener(&listener);
}

TEST_F(CustomizeSheetTest, NoDataPointNoSheet) {
  Start();
  // With no point registered there is nothing to customize, so no dialog opens and the result is
  // false. That is why the other sheet tests add at least one point first.
  EXPECT_FALSE(ShowCustomizeSheet(&Router()));
  EXPECT_TRUE(responder_.modal_dialogs.empty());
}

}  // namespace
}  // namespace scenorama::routing::testing::data_windows
