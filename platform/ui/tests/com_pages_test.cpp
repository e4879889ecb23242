// COM property pages on the window layer: a component's page edits its objects inside a host's
// property sheet, and marks the sheet modified through its site.
#include "kt/ui/com_pages.h"
#include "kt/ui/com_wizard.h"

#include <gtest/gtest.h>

#include "kt/base/clock.h"
#include "kt/com/registry.h"
#include "kt/ui/controls.h"
#include "kt/ui/responder.h"

namespace kt::ui {
namespace {

using kt::com::ComPtr;

struct IKtFlag : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{5A1C2E3D-4B5F-4A6B-8C7D-9E0F1A2B3C4D}");
  virtual HRESULT get_On(std::int32_t* on) = 0;
  virtual HRESULT put_On(std::int32_t on) = 0;
};

class Flag final : public kt::com::Object<Flag, IKtFlag, ISpecifyPropertyPages> {
 public:
  HRESULT get_On(std::int32_t* on) override {
    *on = on_;
    return S_OK;
  }
  HRESULT put_On(std::int32_t on) override {
    on_ = on;
    return S_OK;
  }
  // Defined further down, because it needs the page class id declared after this class.
  HRESULT GetPages(std::vector<CLSID>* pages) override;
  std::int32_t on_ = 0;
};

constexpr CLSID kPageClsid = kt::com::MakeGuid("{5A1C2E3D-4B5F-4A6B-8C7D-9E0F1A2B3C4E}");
constexpr std::uint32_t kTemplate = 47110;
constexpr std::uint32_t kCheck = 1001;

HRESULT Flag::GetPages(std::vector<CLSID>* pages) {
  // SetUp registers the first id and no test registers the second, so a list of ids holds two
  // entries while an opened sheet has one page.
  pages->assign({kPageClsid, kt::com::MakeGuid("{00000000-0000-0000-0000-00000000BAD0}")});
  return S_OK;
}

class FlagPage : public OlePropertyPage {
 public:
  FlagPage() : OlePropertyPage(kTemplate) { SetCaption("Flag"); }
  // Runs in both directions over all objects of the page. Loading copies each flag to the one
  // check box, so the last object decides what is shown; saving writes the box to every object
  // that offers IKtFlag and skips the others.
  void DoDataExchange(DataExchange& dx) override {
    for (const auto& object : GetObjects()) {
      ComPtr<IKtFlag> flag = object.As<IKtFlag>();
      if (!flag) continue;
      std::int32_t on = 0;
      if (dx.saving()) {
        flag->put_On(IsDlgButtonChecked(kCheck));
      } else {
        flag->get_On(&on);
        CheckDlgButton(kCheck, on);
      }
    }
  }
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map =
        MessageMap(&OlePropertyPage::GetMessageMap()).Command(kCheck, &FlagPage::OnClicked);
    return map;
  }
  // Marks the page as changed, which travels up to the sheet and enables Apply. Loading the box
  // must not count as a change: the test expects Apply to be off until the click.
  void OnClicked() { SetModifiedFlag(true); }
};

class PageObject final {
 public:
  // Creator for the class registry. It refuses aggregation, wraps a new FlagPage in a COM page
  // object and lets QueryInterface fill out, so an unsupported iid comes back as that call's
  // error.
  static HRESULT Instantiate(IUnknown* outer, const IID& iid, void** out) {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto page = ComPropertyPage::Create(
        []() -> std::unique_ptr<OlePropertyPage> { return std::make_unique<FlagPage>(); });
    return page->QueryInterface(iid, out);
  }
};

class ComPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    DialogLayout layout;
    // This id must equal the one FlagPage passes to its base, and the control id the one in its
    // message map and data exchange, or page, layout and check box would not find each other.
    layout.id = kTemplate;
    layout.style = WS_CHILD;
    layout.rect = {0, 0, 200, 100};
    layout.Add(kCheck, "Button", "On", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, {5, 5, 80, 20});
    RegisterDialogLayout(layout);
    kt::com::ClassRegistry::Instance().RegisterCreator(kPageClsid, &PageObject::Instantiate, {});
  }
  // Order matters here: members are built top to bottom and destroyed in reverse, so each scoped
  // object refers to a live clock or responder for its whole life.
  kt::FakeClock clock_;
  kt::ScopedClock scoped_clock_{clock_};
  ScriptedResponder responder_;
  ScopedResponder scoped_responder_{responder_};
};

TEST_F(ComPagesTest, APageLoadsItsObjectsMarksTheSheetAndSavesOnOk) {
  auto flag = Flag::Create();
  bool apply_enabled = false;
  // Queued before RunPropertyPages, which is modal and returns only when the sheet is closed. The
  // driver runs inside that call and inspects the sheet while it exists; apply_enabled carries one
  // answer out.
  responder_.QueueDialogDriver(0, [&](Dialog& dialog) {
    auto& sheet = dynamic_cast<PropertySheet&>(dialog);
    ASSERT_EQ(sheet.GetPageCount(), 1);  // the page class that does not exist is skipped
    auto* host = dynamic_cast<ComPageHost*>(sheet.GetPage(0));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetCaption(), "Flag");
    auto* page = dynamic_cast<ComPropertyPage*>(host->GetComPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetPage()->IsDlgButtonChecked(kCheck), 0);
    EXPECT_FALSE(sheet.IsApplyEnabled());
    page->GetPage()->Control<Button>(kCheck)->Click();
    apply_enabled = sheet.IsApplyEnabled();
    sheet.PressSheetButton(IDOK);
  });
  const auto pages = GetPropertyPageIds(flag->GetUnknown());
  EXPECT_EQ(RunPropertyPages({flag->GetUnknown()}, pages, "Options", false), IDOK);
  EXPECT_TRUE(apply_enabled);
  EXPECT_EQ(flag->on_, 1);
}

TEST_F(ComPagesTest, CancelLeavesTheObjectsAndNoPagesGiveMinusOne) {
  auto flag = Flag::Create();
  responder_.QueueDialogDriver(0, [&](Dialog& dialog) {
    auto& sheet = dynamic_cast<PropertySheet&>(dialog);
    auto* host = dynamic_cast<ComPageHost*>(sheet.GetPage(0));
    dynamic_cast<ComPropertyPage*>(host->GetComPage())->GetPage()->Control<Button>(kCheck)->Click();
    sheet.PressSheetButton(IDCANCEL);
  });
  // The click changed only the check box. Objects are written when the sheet saves, so after
  // Cancel the flag still holds its old 0.
  EXPECT_EQ(RunPropertyPages({flag->GetUnknown()}, {kPageClsid}, "Options", false), IDCANCEL);
  EXPECT_EQ(flag->on_, 0);
  // Without page ids no sheet opens, so no driver is queued, and -1 differs from both button
  // answers.
  EXPECT_EQ(RunPropertyPages({flag->GetUnknown()}, {}, "Options", false), -1);
  EXPECT_TRUE(GetPropertyPageIds(nullptr).empty());
}

// The dialog library's wizard: the objects' pages in order, each page once; Finish and Cancel
// are the wizard's answers, and without pages nothing runs.
TEST_F(ComPagesTest, TheWizardShowsEachObjectsPagesOnceAndAnswersFinishOrCancel) {
  auto first = Flag::Create();
  auto second = Flag::Create();
  VHCCOMPropSheetWizard wizard("Create");
  EXPECT_EQ(wizard.DoModal(), -1);  // no objects
  wizard.SetWizardMode(VHCCOMPropSheetWizard::kOperationWizard);
  wizard.AddPropertyObject(first->GetUnknown());
  // A null object is ignored, which leaves two in the list.
  wizard.AddPropertyObject(nullptr);
  wizard.AddPropertyObject(second->GetUnknown());
  ASSERT_EQ(wizard.GetPropertyObjects().size(), 2u);
  EXPECT_EQ(wizard.CollectPages().size(), 2u);  // the page and the missing class, each once
  bool wizard_mode = false;
  int page_count = 0;
  responder_.QueueDialogDriver(0, [&](Dialog& dialog) {
    auto& sheet = dynamic_cast<PropertySheet&>(dialog);
    wizard_mode = sheet.IsWizardMode();
    page_count = sheet.GetPageCount();
    auto* host = dynamic_cast<ComPageHost*>(sheet.GetPage(0));
    dynamic_cast<ComPropertyPage*>(host->GetComPage())->GetPage()->Control<Button>(kCheck)->Click();
    sheet.PressSheetButton(ID_WIZFINISH);
  });
  EXPECT_EQ(wizard.DoModal(), ID_WIZFINISH);
  EXPECT_TRUE(wizard_mode);
  EXPECT_EQ(page_count, 1);
  EXPECT_EQ(first->on_, 1);
  EXPECT_EQ(second->on_, 1);  // one page edits all objects

  // The second sheet needs a driver of its own. The wizard kept its objects after the first run,
  // so it opens again; once they are removed it answers -1.
  responder_.QueueDialogDriver(0, [](Dialog& dialog) {
    dynamic_cast<PropertySheet&>(dialog).PressSheetButton(IDCANCEL);
  });
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  wizard.RemoveAllPropertyObjects();
  EXPECT_EQ(wizard.DoModal(), -1);
}

}  // namespace
}  // namespace kt::ui
