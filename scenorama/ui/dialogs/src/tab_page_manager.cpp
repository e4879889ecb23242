/*
 * Runs dialogs that show one of several pages at a time, chosen by a tab control. Each page is a
 * child dialog owned by an entry in the manager's list, and a numeric key ties together the entry,
 * its tab and its dialog template. Pages fetch the edited object from the manager, which also
 * leads them through validation, applying and reverting. A page that fails validation blocks both
 * applying and leaving it. Handled commands and notifications request a redraw, since they may
 * change what the scene views show.
 */
#include "scenorama/ui/dialogs/tab_page_manager.h"

#include <iterator>

#include "kt/ui/controls.h"
#include "scenorama/scene/scene_ports.h"

using kt::ui::LResult;

// ---- VhCAbstractPage ---------------------------------------------------------------------------

VhCAbstractPage::VhCAbstractPage(std::uint32_t template_id, kt::ui::Window* parent)
    : Dialog(template_id, parent) {}

bool VhCAbstractPage::OnInitDialog() {
  Dialog::OnInitDialog();
  return true;
}

LResult VhCAbstractPage::WindowProc(const kt::ui::Message& msg) {
  const LResult result = Dialog::WindowProc(msg);
  // Control notifications (commands, notify records, the colour well's own message) may have
  // changed the edited object. Nothing of the page is touched after its handler ran.
  if (msg.id == kt::ui::WM_COMMAND || msg.id == kt::ui::WM_NOTIFY || msg.id >= kt::ui::WM_USER) {
    scenorama::scene::GetSceneHost().RequestRedraw();
  }
  return result;
}

// Relies on the page being a direct child of the manager, which AddPage enforces; with any other
// parent the result is null.
VhCAbstractPageManager* VhCAbstractPage::GetManager() const {
  return dynamic_cast<VhCAbstractPageManager*>(GetParent());
}

// The page keeps no copy, so a new object set on the manager is seen at the next call. Without a
// manager an empty object is returned.
VhCEditedObject VhCAbstractPage::GetEditedObject() const {
  VhCAbstractPageManager* manager = GetManager();
  return manager != nullptr ? manager->GetEditedObject() : VhCEditedObject();
}

// ---- VhCAbstractPageManager --------------------------------------------------------------------

VhCAbstractPageManager::VhCAbstractPageManager(std::uint32_t page_area_id,
                                               std::uint32_t template_id, kt::ui::Window* parent)
    : Dialog(template_id, parent), m_pageAreaId(page_area_id) {}

VhCAbstractPageManager::~VhCAbstractPageManager() {
  // A window that still exists goes first, so that its pages hear OnPageDestroyed while this
  // object is whole; the pages left over (never created) are deleted with the list.
  if (IsWindow()) DestroyWindow();
  m_pages.clear();
}

// Passing false for snapshot changes the object but keeps the data object's earlier contents as
// the state to revert to. An empty object leaves them alone as well.
void VhCAbstractPageManager::SetEditedObject(const VhCEditedObject& object, bool snapshot) {
  m_editedObject = object;
  if (object && m_dataObject != nullptr && snapshot) m_dataObject->ReadFrom(object);
}

// Validates all pages before telling the first one that it was applied, so one bad page leaves
// none of them notified. False means that a page refused; when CanApply refuses, the call ends
// early and returns true.
bool VhCAbstractPageManager::Apply() {
  if (!CanApply()) return true;
  for (PageEntry& entry : m_pages) {
    if (entry.page != nullptr && !entry.page->Validate()) return false;
  }
  for (PageEntry& entry : m_pages) {
    if (entry.page != nullptr) entry.page->OnApplied();
  }
  OnApply();
  return true;
}

void VhCAbstractPageManager::Close() {
  // The pages revert before the dialog does, so the dialog's OnRevert has the last word and can
  // refresh them.
  if (CanRevert()) {
    for (PageEntry& entry : m_pages) {
      if (entry.page != nullptr) entry.page->OnRevert();
    }
    OnRevert();
  }
  // Last: the concrete dialog ends here, and its owner may release it once the window is gone.
  OnCancel();
}

bool VhCAbstractPageManager::OnInitDialog() {
  Dialog::OnInitDialog();
  // Lets keyboard navigation with the Tab key move into the controls of the child pages.
  ModifyStyleEx(0, kt::ui::WS_EX_CONTROLPARENT);
  return true;
}

bool VhCAbstractPageManager::PreTranslateMessage(kt::ui::Message& msg) {
  if (msg.id == kt::ui::WM_KEYDOWN && msg.wparam == kt::ui::VK_ESCAPE) {
    // Returning true marks the key as handled, so the base class does not see it.
    EndDialog(kt::ui::IDCANCEL);
    return true;
  }
  return Dialog::PreTranslateMessage(msg);
}

const kt::ui::MessageMap& VhCAbstractPageManager::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&Dialog::GetMessageMap())
          .On(kt::ui::WM_DESTROY, &VhCAbstractPageManager::OnDestroy);
  return map;
}

// WM_DESTROY reaches a parent before its children are destroyed, so the pages still have windows
// here and can be told in order. The list is cleared only after the loop has passed over it.
LResult VhCAbstractPageManager::OnDestroy(const kt::ui::Message&) {
  for (PageEntry& entry : m_pages) DestroyPageEntry(entry);
  m_pages.clear();
  return Default();
}

// SelectPageEntry hides the visible page before it shows another, so at most one entry is marked
// as shown.
VhCAbstractPage* VhCAbstractPageManager::GetVisiblePage() const {
  for (const PageEntry& entry : m_pages) {
    if (entry.shown) return entry.page.get();
  }
  return nullptr;
}

const VhCAbstractPageManager::PageEntry* VhCAbstractPageManager::FindPage(std::uint32_t key) const {
  for (const PageEntry& entry : m_pages) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

// The flags are cleared and the page is moved out before any callback runs. A nested call for the
// same entry then returns at once, and GetVisiblePage no longer finds the dying page. The entry
// itself stays in the list with a null page until the caller erases it, and the page object is
// deleted on return, after its window.
void VhCAbstractPageManager::DestroyPageEntry(PageEntry& entry) {
  if (!entry.created) return;
  entry.created = false;
  entry.shown = false;
  std::unique_ptr<VhCAbstractPage> page = std::move(entry.page);
  if (page == nullptr) return;
  page->OnPageHidden();
  page->OnPageDestroyed();
  if (page->IsWindow()) page->DestroyWindow();
}

// Hides the visible page, then shows the wanted one. If the visible page fails validation nothing
// changes, and callers can tell only by the shown flag. An unknown key still hides the visible
// page and leaves none shown; the key of the visible page hides it and shows it again.
void VhCAbstractPageManager::SelectPageEntry(std::uint32_t key) {
  PageEntry* wanted = nullptr;
  PageEntry* visible = nullptr;
  for (PageEntry& entry : m_pages) {
    if (wanted == nullptr && entry.key == key) wanted = &entry;
    if (visible == nullptr && entry.shown) visible = &entry;
  }
  if (visible != nullptr && visible->page != nullptr) {
    if (!visible->page->Validate()) return;
    visible->page->OnPageHidden();
    visible->page->ShowWindow(kt::ui::SW_HIDE);
    visible->shown = false;
    OnPageShown(visible->key, false);
  }
  if (wanted != nullptr && wanted->page != nullptr) {
    // Above the tab control it lies on, so that it is drawn (and hit) over the tab's panel.
    wanted->page->BringWindowToTop();
    wanted->page->ShowWindow(kt::ui::SW_SHOW);
    wanted->page->Invalidate(true);
    wanted->page->UpdateWindow();
    wanted->page->OnPageShown();
    wanted->shown = true;
    OnPageShown(key, true);
  }
}

// ---- VhCAbstractTabPageManager -----------------------------------------------------------------

VhCAbstractTabPageManager::VhCAbstractTabPageManager(std::uint32_t tab_control_id,
                                                     std::uint32_t close_command_id,
                                                     std::uint32_t apply_command_id,
                                                     std::uint32_t page_area_id,
                                                     std::uint32_t template_id,
                                                     kt::ui::Window* parent)
    : VhCAbstractPageManager(page_area_id, template_id, parent),
      m_tabControlId(tab_control_id),
      m_closeCommandId(close_command_id),
      m_applyCommandId(apply_command_id) {}

// Takes ownership only on success: the page is moved out of the caller's pointer once its window
// and parent have been checked. Whenever null is returned the caller still owns it. The manager's
// window must already exist, and the key also serves as the template id for creating the page.
const VhCAbstractPageManager::PageEntry* VhCAbstractTabPageManager::AddPage(
    std::uint32_t key, std::unique_ptr<VhCAbstractPage>& page, const std::string& caption) {
  if (page == nullptr || !IsWindow()) return nullptr;
  page->SetParentWindow(this);
  if (!page->IsWindow() && !page->CreateModeless(key, this)) return nullptr;
  if (page->GetParent() != this || (page->GetStyle() & kt::ui::WS_CHILD) == 0) {
    // A page template that is not a child template cannot live on the dialog.
    page->DestroyWindow();
    return nullptr;
  }
  PageEntry& entry = Pages().emplace_back();
  entry.key = key;
  entry.page = std::move(page);
  entry.manager = this;
  if (kt::ui::Window* area = GetDlgItem(GetPageAreaId())) {
    // The placeholder control gives the position only; SWP_NOSIZE makes the zero width and height
    // irrelevant. Child windows are placed in client coordinates: with the client origin at (200,
    // 150) on screen and the area at (212, 190), the page goes to (12, 40).
    const kt::ui::Rect rect = ScreenToClient(area->GetWindowRect());
    entry.page->SetWindowPos(0, rect.left, rect.top, 0, 0,
                             kt::ui::SWP_NOSIZE | kt::ui::SWP_NOZORDER | kt::ui::SWP_NOACTIVATE);
  }
  entry.page->ShowWindow(kt::ui::SW_HIDE);
  entry.page->EnableWindow(true);
  entry.page->OnPageCreated();
  // DestroyPageEntry skips an entry without this flag, so it is set only once the page has heard
  // OnPageCreated.
  entry.created = true;
  if (auto* tabs = Control<kt::ui::TabCtrl>(m_tabControlId)) {
    const int index = tabs->InsertItem(tabs->GetItemCount(), caption);
    // The key is stored with the tab because tab indices shift when a page is removed.
    tabs->SetItemData(index, key);
  }
  // A std::list does not move its elements, so this pointer stays valid until this entry itself is
  // removed.
  return &entry;
}

// Finds the page by its key alone; the page argument is only tested for null. Returns false when
// no tab carries the key.
bool VhCAbstractTabPageManager::RemovePage(std::uint32_t key, const VhCAbstractPage* page) {
  auto* tabs = Control<kt::ui::TabCtrl>(m_tabControlId);
  if (page == nullptr || tabs == nullptr) return false;
  for (int index = 0; index < tabs->GetItemCount(); ++index) {
    if (tabs->GetItemData(index) != key) continue;
    // Has to be read before the tab is deleted, since that changes the selection.
    const bool was_current = tabs->GetCurSel() == index;
    std::list<PageEntry>& pages = Pages();
    for (auto it = pages.begin(); it != pages.end(); ++it) {
      if (it->key == key) {
        DestroyPageEntry(*it);
        pages.erase(it);
        break;
      }
    }
    tabs->DeleteItem(index);
    if (was_current && tabs->GetItemCount() > 0) {
      // The tab that stood beside it: the previous one, or the next one (now at this index).
      const int neighbour = index > 0 ? index - 1 : 0;
      tabs->SetCurSel(neighbour);
      // Setting the selection from code sends no TCN_SELCHANGE, so the page has to be switched
      // explicitly.
      SelectPage(static_cast<std::uint32_t>(tabs->GetItemData(neighbour)));
    }
    return true;
  }
  return false;
}

// Switches the page first and moves the tab only if that worked. When the visible page refuses to
// go, the wanted entry is not shown and the tab control is left alone.
void VhCAbstractTabPageManager::SelectPage(std::uint32_t key) {
  SelectPageEntry(key);
  const PageEntry* entry = FindPage(key);
  auto* tabs = Control<kt::ui::TabCtrl>(m_tabControlId);
  if (entry == nullptr || !entry->shown || tabs == nullptr) return;
  for (int index = 0; index < tabs->GetItemCount(); ++index) {
    if (tabs->GetItemData(index) == key) {
      if (tabs->GetCurSel() != index) tabs->SetCurSel(index);
      return;
    }
  }
}

bool VhCAbstractTabPageManager::OnCommand(kt::ui::WParam wparam, kt::ui::LParam lparam) {
  // The dialog's own controls (a body's stream list, Apply, Close) change what the views show.
  scenorama::scene::GetSceneHost().RequestRedraw();
  // The high word is the notification code, and zero covers button clicks and menu commands. Other
  // notifications from a control go straight to the base class.
  if (kt::ui::HiWord(wparam) == 0) {
    const std::uint32_t id = kt::ui::LoWord(wparam);
    if (id == m_closeCommandId) {
      // The dialog may be released once Close has destroyed its window: nothing after this.
      Close();
      return true;
    }
    // Unlike Close, Apply leaves the dialog alive, so the command goes on to the base class
    // afterwards.
    if (id == m_applyCommandId) Apply();
  }
  return VhCAbstractPageManager::OnCommand(wparam, lparam);
}

bool VhCAbstractTabPageManager::OnNotify(kt::ui::WParam wparam, kt::ui::LParam lparam,
                                         kt::ui::LResult* result) {
  const auto* header = reinterpret_cast<const kt::ui::NotifyHeader*>(lparam);
  if (header != nullptr && header->id == m_tabControlId) {
    if (header->code == kt::ui::TCN_SELCHANGING) {
      VhCAbstractPage* visible = GetVisiblePage();
      if (visible != nullptr && !visible->Validate()) {
        // A result of 1 for TCN_SELCHANGING tells the tab control to keep its present tab, so the
        // tab and the page that failed validation stay together.
        if (result != nullptr) *result = 1;
        return true;
      }
    } else if (header->code == kt::ui::TCN_SELCHANGE) {
      if (auto* tabs = Control<kt::ui::TabCtrl>(m_tabControlId)) {
        // By the time TCN_SELCHANGE arrives the control has already moved, so this is the new tab,
        // and its key names the page to show.
        const int current = tabs->GetCurSel();
        if (current >= 0 && current < tabs->GetItemCount()) {
          SelectPage(static_cast<std::uint32_t>(tabs->GetItemData(current)));
        }
      }
    }
  }
  return VhCAbstractPageManager::OnNotify(wparam, lparam, result);
}
