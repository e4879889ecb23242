/*
 * Runs the network settings page inside a modal property sheet, with a scripted responder standing
 * in for the user. The fixture publishes fresh settings, hooks up the dialog resources and creates
 * the data point that the page edits. Each test queues a driver that fills in controls or presses
 * buttons while DoModal is running, then checks message boxes, stored settings or the point
 * itself. Setup must come before the page is created, because the page shows the stored values and
 * takes its template from the resource source.
 */
#include "property_page_network.h"

#include <gtest/gtest.h>

#include <vector>

#include "kt/base/dynlib.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/host/interfaces.h"
#include "kt/res/chain.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "network_settings.h"
#include "wirefeed.h"

namespace Wirefeed {
namespace {

using kt::ui::ComboBox;
using kt::ui::Dialog;
using kt::ui::PropertySheet;

class NetworkPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    settings_ = kt::host::PublishDataPointBufferSettings();
    ASSERT_TRUE(settings_);
    // Ports of the settings; they are free, so the point's control link opens.
    WriteNetworkPort(0, 41001);
    WriteNetworkPort(1, 41002);
    WriteNetworkPort(2, 41003);
    WriteNetworkIpAddress("127.0.0");
    auto& chain = kt::res::ApplicationResources();
    // The chain can outlive one test, so the module is loaded only when no earlier test has done
    // so.
    if (!chain.FindModuleByName("ScenoramaRCU_Eng")) {
      std::string error;
      ASSERT_NE(chain.LoadModule("ScenoramaRCU_Eng.dll", kt::ExecutableFolder(), &error), nullptr)
          << error;
    }
    kt::ui::ResourceSource source;
    // These lambdas are called after SetUp has returned. They refer to the chain object itself,
    // not to a local copy.
    source.dialog = [&chain](std::uint32_t id) {
      return chain.FindDialog(kt::res::ResourceId(id));
    };
    source.dialog_init = [&chain](std::uint32_t id) {
      return chain.FindDialogInit(kt::res::ResourceId(id));
    };
    source.string = [&chain](std::uint32_t id) { return chain.LoadString(id); };
    kt::ui::SetResourceSource(source);
    point_ = std::make_unique<VhCWirefeed>("Network");
  }
  void TearDown() override {
    // The sheet was given a raw pointer to the page, and the page one to the point, so the three
    // are released in reverse order of creation.
    sheet_.reset();
    page_.reset();
    point_.reset();
    kt::ui::SetResourceSource({});
    kt::host::ResetHost();
  }

  // Shows a new page in a new sheet; the driver sees the page after its initialisation.
  void RunSheet(std::function<void(VhCSimulationDataCustomizePropertyPageNetwork&)> driver) {
    page_ = CreateNetworkPropertyPage(point_.get());
    sheet_ = std::make_unique<PropertySheet>("Customize");
    sheet_->AddPage(page_.get());
    // The driver is queued first because DoModal returns only once the sheet has ended. Capturing
    // by reference works since the driver runs inside that call.
    responder_.QueueDialogDriver(0, [&](Dialog&) {
      driver(static_cast<VhCSimulationDataCustomizePropertyPageNetwork&>(*page_));
      // A driver that pressed OK has already ended the sheet; otherwise Cancel is what lets
      // DoModal return.
      if (!sheet_->IsEnded()) sheet_->PressSheetButton(kt::ui::IDCANCEL);
    });
    sheet_->DoModal();
  }

  kt::com::ComPtr<IDataPointBufferSettingsService> settings_;
  kt::ui::ScriptedResponder responder_;
  // Refers to responder_, so it must stay declared after it.
  kt::ui::ScopedResponder scope_{responder_};
  std::unique_ptr<VhCWirefeed> point_;
  std::unique_ptr<kt::ui::PropertyPage> page_;
  std::unique_ptr<PropertySheet> sheet_;
};

TEST_F(NetworkPageTest, OpensWithStoredValuesAndPortFieldsDisabled) {
  RunSheet([&](VhCSimulationDataCustomizePropertyPageNetwork& page) {
    EXPECT_EQ(page.GetDlgItemText(kIdPort1), "41001");
    EXPECT_EQ(page.GetDlgItemText(kIdPort3), "41003");
    EXPECT_EQ(page.IsDlgButtonChecked(kIdEditNetworkSettings), 0);
    EXPECT_FALSE(page.GetDlgItem(kIdPort1)->IsWindowEnabled());
    // The stored "127.0.0" selects the first card beginning with it.
    auto* cards = page.Control<ComboBox>(kIdNetworkCard);
    // A failed ASSERT leaves only this lambda; RunSheet still cancels the sheet afterwards.
    ASSERT_NE(cards, nullptr);
    ASSERT_GE(cards->GetCurSel(), 0);
    // rfind from position 0 is a prefix test: it gives 0 for a card text starting with "127.0.0"
    // and npos otherwise.
    EXPECT_EQ(cards->GetLBText(cards->GetCurSel()).rfind("127.0.0", 0), 0u);
    page.CheckDlgButton(kIdEditNetworkSettings, 1);
    page.OnEditNetworkSettings();
    EXPECT_TRUE(page.GetDlgItem(kIdPort1)->IsWindowEnabled());
  });
}

TEST_F(NetworkPageTest, PortChecksTable) {
  // Each rejected row breaks one rule: 1024 is just below the range, and the duplicate pair is
  // ports 1 and 3, which are not neighbours. The accepted row uses both ends, 65535 and 1025.
  const struct {
    int p1, p2, p3;
    const char* message;  // empty: accepted
  } cases[] = {
      {1024, 2000, 2001,
       "You entered an invalid port number. Valid port numbers range from 1025 to 65535"},
      {2000, 2001, 2000, "You entered duplicate ports. Each port must be unique."},
      {-5, 2001, 2002,
       "You entered an invalid port number. Valid port numbers range from 1025 to 65535"},
      {65535, 1025, 1026, ""},
  };
  for (const auto& c : cases) {
    // All rows share one responder, so boxes left from the row before would spoil the count of one
    // below.
    responder_.message_boxes.clear();
    RunSheet([&](VhCSimulationDataCustomizePropertyPageNetwork& page) {
      page.SetDlgItemText(kIdPort1, std::to_string(c.p1));
      page.SetDlgItemText(kIdPort2, std::to_string(c.p2));
      page.SetDlgItemText(kIdPort3, std::to_string(c.p3));
      page.SetDlgItemText(kIdStreamBufferSize, "0");
      EXPECT_EQ(page.OnKillActive(), std::string(c.message).empty()) << c.p1;
    });
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(responder_.message_boxes.empty());
    } else {
      // Counted after the sheet has closed, so this also shows that Cancel does not validate
      // again.
      ASSERT_EQ(responder_.message_boxes.size(), 1u);
      EXPECT_EQ(responder_.message_boxes[0].text, c.message);
      EXPECT_EQ(responder_.message_boxes[0].caption, "Invalid input");
    }
  }
}

TEST_F(NetworkPageTest, StreamBufferAboveTheFrameBufferLimit) {
  point_->SetFrameBufferSize(500);
  RunSheet([&](VhCSimulationDataCustomizePropertyPageNetwork& page) {
    page.SetDlgItemText(kIdPort1, "2000");
    page.SetDlgItemText(kIdPort2, "2001");
    page.SetDlgItemText(kIdPort3, "2002");
    // One above the limit of 500, with valid ports, so only the buffer size can cause the refusal.
    page.SetDlgItemText(kIdStreamBufferSize, "501");
    EXPECT_FALSE(page.OnKillActive());
  });
  ASSERT_EQ(responder_.message_boxes.size(), 1u);
  EXPECT_NE(responder_.message_boxes[0].text.find("500"), std::string::npos);
  // The limit must have replaced the placeholder in the message text.
  EXPECT_EQ(responder_.message_boxes[0].text.find("%1"), std::string::npos);
}

TEST_F(NetworkPageTest, OkWritesTheSettingsAndRebuildsTheLink) {
  RunSheet([&](VhCSimulationDataCustomizePropertyPageNetwork& page) {
    page.SetDlgItemText(kIdPort1, "42001");
    page.SetDlgItemText(kIdPort2, "42002");
    page.SetDlgItemText(kIdPort3, "42003");
    page.SetDlgItemText(kIdStreamBufferSize, "0");
    // No card selected: OK then stores an empty address, which is checked below.
    page.Control<ComboBox>(kIdNetworkCard)->SetCurSel(-1);
    EXPECT_TRUE(sheet_->PressSheetButton(kt::ui::IDOK));
  });
  EXPECT_EQ(ReadNetworkPort(0), 42001);
  EXPECT_EQ(ReadNetworkPort(2), 42003);
  // Starts with other text so that an empty result proves the read wrote to it.
  std::string ip = "unchanged";
  ASSERT_EQ(ReadNetworkIpAddress(ip), 1);
  EXPECT_EQ(ip, "");
  EXPECT_EQ(point_->GetPort(0), 42001);
  ASSERT_NE(point_->GetChannel()->GetControlLink(), nullptr);
  // The reply port is the third port, so 42003 shows the link was built from the new values.
  EXPECT_EQ(point_->GetChannel()->GetControlLink()->GetReplyPort(), 42003);
}

// The sheet's Help on the page shows the application's help for the page's template.
TEST_F(NetworkPageTest, HelpShowsTheApplicationsHelpForThePage) {
  std::vector<std::uint32_t> topics;
  kt::ui::SetApplicationHelp([&](std::uint32_t topic, kt::ui::Handle) { topics.push_back(topic); });
  page_ = CreateNetworkPropertyPage(point_.get());
  sheet_ = std::make_unique<PropertySheet>("Customize Data Source");
  sheet_->SetFlags(kt::ui::PSH_NOAPPLYNOW | kt::ui::PSH_HASHELP);
  sheet_->AddPage(page_.get());
  responder_.QueueDialogDriver(0, [&](Dialog&) {
    // Help leaves the sheet open, hence the Cancel after it.
    EXPECT_TRUE(sheet_->PressSheetButton(kt::ui::IDHELP));
    sheet_->PressSheetButton(kt::ui::IDCANCEL);
  });
  sheet_->DoModal();
  // The handler holds a reference to the local topics, so it is removed before the test returns.
  kt::ui::SetApplicationHelp(nullptr);
  EXPECT_EQ(topics, std::vector<std::uint32_t>{6677});
}

}  // namespace
}  // namespace Wirefeed
