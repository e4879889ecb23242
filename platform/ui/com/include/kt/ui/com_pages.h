// COM property pages on the window layer: a page of a component is a COM object (IPropertyPage)
// created by its class id; an object names its pages through ISpecifyPropertyPages. The host
// shows pages in a property sheet (an options dialog or a wizard) through ComPageHost.
//
// Component side: derive the dialog from OlePropertyPage and expose it with
// ComPropertyPage::Make(factory). Host side: RunPropertyPages(objects, page ids, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/object.h"
#include "kt/com/ptr.h"
#include "kt/ui/dialog.h"

struct PROPPAGEINFO {
  std::string title;
  kt::ui::Size size;
  std::string help_file;
  std::uint32_t help_context = 0;
};

// Status flags of IPropertyPageSite::OnStatusChange.
inline constexpr std::uint32_t PROPPAGESTATUS_DIRTY = 1;
inline constexpr std::uint32_t PROPPAGESTATUS_VALIDATE = 2;

struct IPropertyPageSite : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{B196B28C-BAB4-101A-B69C-00AA00341D07}");

  virtual HRESULT OnStatusChange(std::uint32_t flags) = 0;
};

struct IPropertyPage : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");

  virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
  // Creates the page's window as a child of the parent window.
  virtual HRESULT Activate(std::int64_t parent, const kt::ui::Rect& rect, VARIANT_BOOL modal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  virtual HRESULT SetObjects(std::uint32_t count, IUnknown* const* objects) = 0;
  virtual HRESULT Show(std::uint32_t command) = 0;
  virtual HRESULT Move(const kt::ui::Rect& rect) = 0;
  // S_OK when dirty, S_FALSE when not.
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT Help(const BSTR& help_folder) = 0;
  virtual HRESULT TranslateAccelerator(kt::ui::Message* message) = 0;
};

struct ISpecifyPropertyPages : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");

  virtual HRESULT GetPages(std::vector<CLSID>* pages) = 0;
};

namespace kt::ui {

// The dialog side of a COM property page: it edits the objects handed to the page.
class OlePropertyPage : public PropertyPage {
 public:
  explicit OlePropertyPage(std::uint32_t template_id = 0, std::uint32_t caption_string_id = 0);

  // The objects the page edits (set before its window is created and on every SetObjects).
  const std::vector<kt::com::ComPtr<IUnknown>>& GetObjects() const { return objects_; }
  // Keeps an object / releases them all (the wizard framework's hand-over).
  virtual void AddObject(IUnknown* object);
  virtual void ReleaseObjects();
  // Marks the page modified and tells the site (status dirty).
  void SetModifiedFlag(bool modified = true);
  void SetPageSite(IPropertyPageSite* site) { site_ = site; }
  IPropertyPageSite* GetPageSite() const { return site_; }
  void SetHelpInfo(const std::string& doc_string, const std::string& help_file,
                   std::uint32_t help_context);
  const std::string& GetHelpFile() const { return help_file_; }
  std::uint32_t GetHelpContext() const { return help_context_; }
  // The page's help request; false when it has no help.
  virtual bool OnHelp(const std::string& help_folder);

 private:
  std::vector<kt::com::ComPtr<IUnknown>> objects_;
  IPropertyPageSite* site_ = nullptr;  // not owned (the site outlives the page's window)
  std::string help_file_;
  std::uint32_t help_context_ = 0;
};

// The COM object of a page: creates the dialog on Activate (and loads it from the objects);
// Apply saves it into the objects.
class ComPropertyPage final : public kt::com::Object<ComPropertyPage, IPropertyPage> {
 public:
  using Factory = std::function<std::unique_ptr<OlePropertyPage>()>;
  explicit ComPropertyPage(Factory factory) : factory_(std::move(factory)) {}
  ~ComPropertyPage() override;

  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(std::int64_t parent, const kt::ui::Rect& rect, VARIANT_BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT SetObjects(std::uint32_t count, IUnknown* const* objects) override;
  HRESULT Show(std::uint32_t command) override;
  HRESULT Move(const kt::ui::Rect& rect) override;
  HRESULT IsPageDirty() override;
  HRESULT Apply() override;
  HRESULT Help(const BSTR& help_folder) override;
  HRESULT TranslateAccelerator(kt::ui::Message* message) override;

  // The dialog (made on first use).
  OlePropertyPage* GetPage();

 private:
  Factory factory_;
  std::unique_ptr<OlePropertyPage> page_;
  kt::com::ComPtr<IPropertyPageSite> site_;
  std::vector<kt::com::ComPtr<IUnknown>> objects_;
};

// A COM page as a page of a property sheet (host side).
class ComPageHost : public PropertyPage,
                    private kt::com::Embedded<IPropertyPageSite> {
 public:
  explicit ComPageHost(kt::com::ComPtr<IPropertyPage> page);
  ~ComPageHost() override;

  IPropertyPage* GetComPage() const { return page_.Get(); }
  bool OnInitDialog() override;
  bool OnSetActive() override;
  // In a wizard, leaving the page (Next, Finish) applies it; a failing page stays.
  bool OnKillActive() override;
  bool OnApply() override;
  void OnOK() override {}

 private:
  HRESULT OnStatusChange(std::uint32_t flags) override;
  kt::com::ComPtr<IPropertyPage> page_;
};

// The page class ids an object names (empty without ISpecifyPropertyPages).
std::vector<CLSID> GetPropertyPageIds(IUnknown* object);

// Shows the pages (created by class id, given the objects) in a property sheet, as a wizard or
// as a tabbed sheet; returns the sheet's result (IDOK, ID_WIZFINISH, IDCANCEL) or -1 when no
// page could be created. Applied pages have written their objects on IDOK / ID_WIZFINISH.
std::int64_t RunPropertyPages(const std::vector<IUnknown*>& objects,
                              const std::vector<CLSID>& pages, const std::string& caption,
                              bool wizard);

}  // namespace kt::ui
