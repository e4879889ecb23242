/*
 * Connects COM property pages to the window layer from both ends. RunPropertyPages creates each
 * page by class id, gives it the objects, wraps it in a ComPageHost and runs a modal sheet. When a
 * host's window is initialised, the host becomes the page's site and activates it, and
 * ComPropertyPage then creates its dialog as a child of the host. Changes travel back the same
 * way: the dialog reports itself dirty to the site, the host marks its own page modified, and
 * applying the host makes the dialog save into the objects.
 */
#include "kt/ui/com_pages.h"

#include "kt/base/log.h"
#include "kt/com/error.h"

namespace kt::ui {

using kt::com::ComPtr;

// ---- The dialog side ------------------------------------------------------------------------

OlePropertyPage::OlePropertyPage(std::uint32_t template_id, std::uint32_t caption_string_id)
    : PropertyPage(template_id, caption_string_id) {}

void OlePropertyPage::AddObject(IUnknown* object) {
  if (object != nullptr) objects_.emplace_back(object);
}

void OlePropertyPage::ReleaseObjects() { objects_.clear(); }

void OlePropertyPage::SetModifiedFlag(bool modified) {
  SetModified(modified);
  // Only a change to modified is reported. Clearing is silent, so the host resets its own flag
  // after a successful apply.
  if (modified && site_ != nullptr) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void OlePropertyPage::SetHelpInfo(const std::string&, const std::string& help_file,
                                  std::uint32_t help_context) {
  help_file_ = help_file;
  help_context_ = help_context;
}

bool OlePropertyPage::OnHelp(const std::string&) { return false; }

// ---- The COM object -------------------------------------------------------------------------

ComPropertyPage::~ComPropertyPage() {
  // Done in the destructor body, while the site and the object references are still held; the
  // members are released after it.
  if (page_ && page_->IsWindow()) page_->DestroyWindow();
}

// Returns null without a factory or when the factory yields nothing, so callers check the result.
OlePropertyPage* ComPropertyPage::GetPage() {
  if (!page_ && factory_) page_ = factory_();
  return page_.get();
}

HRESULT ComPropertyPage::SetPageSite(IPropertyPageSite* site) {
  // The dialog gets a plain pointer beside the reference kept here, so both are changed together;
  // a null site clears both.
  site_ = ComPtr<IPropertyPageSite>(site);
  if (OlePropertyPage* page = GetPage()) page->SetPageSite(site);
  return S_OK;
}

HRESULT ComPropertyPage::Activate(std::int64_t parent, const kt::ui::Rect& rect,
                                  VARIANT_BOOL) {
  OlePropertyPage* page = GetPage();
  if (page == nullptr) return E_UNEXPECTED;
  // A second activation changes nothing: the rectangle is not applied and the fields are not
  // reloaded.
  if (page->IsWindow()) return S_OK;
  // The dialog may already hold these objects from SetObjects, so the list is emptied first to
  // avoid duplicates. It is filled before the window exists, so that initialisation code can use
  // the objects.
  page->ReleaseObjects();
  for (const auto& object : objects_) page->AddObject(object.Get());
  Window* parent_window = Window::FromHandle(static_cast<Handle>(parent));
  if (!page->CreateModeless(0, parent_window)) return E_FAIL;
  page->MoveWindow(rect);
  // The page shows the objects' values.
  page->UpdateData(false);
  return S_OK;
}

HRESULT ComPropertyPage::Deactivate() {
  // Only the window goes; the dialog object stays, and a later Activate can create the window
  // again.
  if (page_ && page_->IsWindow()) page_->DestroyWindow();
  return S_OK;
}

HRESULT ComPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (info == nullptr) return E_POINTER;
  // Creates the dialog if needed, so a host can ask for the title before activation. The size
  // stays 0 x 0 when the template has no layout.
  OlePropertyPage* page = GetPage();
  if (page == nullptr) return E_UNEXPECTED;
  info->title = page->GetCaption();
  info->help_file = page->GetHelpFile();
  info->help_context = page->GetHelpContext();
  info->size = {0, 0};
  if (auto layout = FindDialogLayout(page->GetTemplateId())) {
    info->size = {layout->rect.Width(), layout->rect.Height()};
  }
  return S_OK;
}

HRESULT ComPropertyPage::SetObjects(std::uint32_t count, IUnknown* const* objects) {
  // A null array is accepted with a count of zero, which just empties the list.
  if (count > 0 && objects == nullptr) return E_POINTER;
  objects_.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (objects[i] != nullptr) objects_.emplace_back(objects[i]);
  }
  if (OlePropertyPage* page = GetPage()) {
    page->ReleaseObjects();
    for (const auto& object : objects_) page->AddObject(object.Get());
  }
  return S_OK;
}

HRESULT ComPropertyPage::Show(std::uint32_t command) {
  if (!page_ || !page_->IsWindow()) return E_UNEXPECTED;
  page_->ShowWindow(static_cast<int>(command));
  return S_OK;
}

HRESULT ComPropertyPage::Move(const kt::ui::Rect& rect) {
  if (!page_ || !page_->IsWindow()) return E_UNEXPECTED;
  page_->MoveWindow(rect);
  return S_OK;
}

HRESULT ComPropertyPage::IsPageDirty() {
  return page_ && page_->IsModified() ? S_OK : S_FALSE;
}

HRESULT ComPropertyPage::Apply() {
  // A page without a window has no edited fields to save, so applying it succeeds and does not
  // hold up the sheet.
  if (!page_ || !page_->IsWindow()) return S_OK;
  return kt::com::Boundary(IPropertyPage::kIid, [&] {
    // A failed save returns before the flag is cleared, so the page stays dirty.
    if (!page_->UpdateData(true)) return E_FAIL;
    page_->SetModified(false);
    return S_OK;
  });
}

HRESULT ComPropertyPage::Help(const BSTR& help_folder) {
  if (!page_) return E_UNEXPECTED;
  return page_->OnHelp(help_folder) ? S_OK : E_NOTIMPL;
}

HRESULT ComPropertyPage::TranslateAccelerator(kt::ui::Message*) { return S_FALSE; }

// ---- Host side ------------------------------------------------------------------------------

namespace {
// The host has no controls of its own; this blank child only provides the area that the COM page
// fills.
DialogLayout EmptyPageLayout() {
  DialogLayout layout;
  layout.style = WS_CHILD;
  layout.rect = {0, 0, 400, 280};
  return layout;
}
}  // namespace

ComPageHost::ComPageHost(ComPtr<IPropertyPage> page) : PropertyPage(0), page_(std::move(page)) {
  SetTemplate(EmptyPageLayout());
  PROPPAGEINFO info;
  if (page_ && SUCCEEDED(page_->GetPageInfo(&info))) SetCaption(info.title);
}

ComPageHost::~ComPageHost() {
  if (page_) {
    // The window is destroyed first, then the site is cleared, because this host is the site and
    // other references may keep the page alive after it.
    page_->Deactivate();
    page_->SetPageSite(nullptr);
  }
}

bool ComPageHost::OnInitDialog() {
  PropertyPage::OnInitDialog();
  if (!page_) return true;
  // The site is set before activation so that a change reported while the page loads already
  // reaches the host.
  page_->SetPageSite(this);
  if (FAILED(page_->Activate(static_cast<std::int64_t>(GetHandle()), GetClientRect(),
                             VARIANT_TRUE))) {
    kt::Log(kt::LogLevel::kWarning, "ui", "a property page could not be activated");
  }
  return true;
}

bool ComPageHost::OnSetActive() {
  if (page_) page_->Show(SW_SHOW);
  return true;
}

bool ComPageHost::OnKillActive() {
  // A wizard page writes its objects when it is left (Next or Finish): the wizard has no Apply.
  if (PropertySheet* sheet = GetSheet(); sheet != nullptr && sheet->IsWizardMode()) {
    return OnApply();
  }
  return true;
}

bool ComPageHost::OnApply() {
  // Returning false leaves the modified flag set and, through OnKillActive, keeps a wizard on this
  // page.
  if (page_ && FAILED(page_->Apply())) return false;
  SetModified(false);
  return true;
}

HRESULT ComPageHost::OnStatusChange(std::uint32_t flags) {
  if ((flags & PROPPAGESTATUS_DIRTY) != 0) SetModified(true);
  return S_OK;
}

std::vector<CLSID> GetPropertyPageIds(IUnknown* object) {
  std::vector<CLSID> pages;
  ComPtr<ISpecifyPropertyPages> specify;
  if (object == nullptr ||
      FAILED(object->QueryInterface(ISpecifyPropertyPages::kIid, specify.PutVoid())) ||
      !specify) {
    return pages;
  }
  // Drops whatever a failing GetPages had already written, so callers see a complete list or an
  // empty one.
  if (FAILED(specify->GetPages(&pages))) pages.clear();
  return pages;
}

std::int64_t RunPropertyPages(const std::vector<IUnknown*>& objects,
                              const std::vector<CLSID>& pages, const std::string& caption,
                              bool wizard) {
  // Declared before the sheet and so destroyed after it, since the sheet is given plain pointers
  // to these hosts.
  std::vector<std::unique_ptr<ComPageHost>> hosts;
  for (const CLSID& clsid : pages) {
    ComPtr<IPropertyPage> page;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IPropertyPage::kIid,
                                page.PutVoid())) ||
        !page) {
      kt::Log(kt::LogLevel::kWarning, "ui",
              "property page " + kt::com::FormatGuid(clsid) + " could not be created");
      // One page that cannot be created is skipped; -1 is returned only when none is left.
      continue;
    }
    // The objects are handed over before the sheet runs, because activation copies them into the
    // dialog and loads its fields from them.
    page->SetObjects(static_cast<std::uint32_t>(objects.size()), objects.data());
    hosts.push_back(std::make_unique<ComPageHost>(page));
  }
  if (hosts.empty()) return -1;
  PropertySheet sheet(caption);
  sheet.SetWizardMode(wizard);
  for (const auto& host : hosts) sheet.AddPage(host.get());
  const std::int64_t result = sheet.DoModal();
  if (sheet.IsWindow()) sheet.DestroyWindow();
  return result;
}

}  // namespace kt::ui
