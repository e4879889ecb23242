/*
 * Keeps a menu object together with a registered handle for it, copies entries between such menus,
 * and shows one as a popup. A VhCMenu owns its menu, and the handle is registered and released
 * along with it. Tracking asks an installed source for the host frame and walks from there to the
 * host's popup service; where that walk ends without a service, the class library tracks the menu
 * itself.
 */
#include "scenorama/access/menu.h"

#include "kt/com/error.h"
#include "kt/kernel/interfaces.h"
#include "kt/ui/window.h"

namespace {
HostFrameSource& FrameSource() {
  // Allocated once and not deleted, so static objects destroyed at exit can still reach it.
  static auto* source = new HostFrameSource();
  return *source;
}

// A menu text as the class library reads it by position: at most 1023 characters.
constexpr std::size_t kMaxMenuText = 1023;

// A null object and E_NOINTERFACE both give a null pointer, so the caller can fall back; other
// failures raise through Check.
template <typename I>
kt::com::ComPtr<I> QueryOrRaise(IUnknown* object) {
  kt::com::ComPtr<I> result;
  if (object == nullptr) return result;
  const HRESULT hr = object->QueryInterface(I::kIid, reinterpret_cast<void**>(result.Put()));
  if (FAILED(hr) && hr != E_NOINTERFACE) kt::com::Check(hr, I::kIid);
  return result;
}
}  // namespace

// ---- VhCMenu -------------------------------------------------------------------------------

VhCMenu::~VhCMenu() { DestroyMenu(); }

bool VhCMenu::CreatePopupMenu() {
  Attach(kt::ui::Menu());
  return true;
}

void VhCMenu::Attach(kt::ui::Menu menu) {
  // Releases the old menu and handle first, so at most one pair is held.
  DestroyMenu();
  m_menu = std::make_unique<kt::ui::Menu>(std::move(menu));
  m_handle = kt::ui::RegisterMenuHandle(m_menu.get());
}

bool VhCMenu::DestroyMenu() {
  if (!m_menu) return false;
  // The handle was registered for the raw pointer, so it is released before the menu behind it is
  // deleted.
  kt::ui::ReleaseMenuHandle(m_handle);
  m_handle = 0;
  m_menu.reset();
  return true;
}

bool VhCMenu::AppendMenuItems(VhCMenu* source, int insert_offset) {
  if (source == nullptr || source->m_menu == nullptr || m_menu == nullptr) return false;
  kt::ui::Menu& from = *source->m_menu;
  int position = 0;  // source position of the entry being copied (popups leave the source)
  int copied = 0;    // entries copied so far: the source position the entry had
  // With offset 2 and a source of item, popup, item, the entries land at 2, 3 and 4 while position
  // reads 0, 1, 1: removing the popup moves the last item down into its place.
  while (position < from.GetItemCount()) {
    const kt::ui::MenuItem* item = from.GetItem(position);
    std::string text = item->text.substr(0, kMaxMenuText);
    const int at = copied + insert_offset;
    if (item->IsPopup()) {
      std::unique_ptr<kt::ui::Menu> popup = from.RemoveItem(position);
      m_menu->InsertPopup(at, text, std::move(popup));
    } else if (item->IsSeparator() || item->id == 0) {
      m_menu->InsertSeparator(at);
      ++position;
    } else {
      m_menu->InsertItem(at, item->id, text);
      ++position;
    }
    ++copied;
  }
  return true;
}

int VhCMenu::FindItemPosition(std::uint32_t id, int start) const {
  if (!m_menu) return -1;
  return m_menu->FindItemPosition(id, start < 0 ? 0 : start);
}

void VhCMenu::UpdateCommandUI(kt::ui::CommandTarget& target, bool disable_if_no_handler) {
  if (m_menu) kt::ui::UpdateMenuCommandUI(*m_menu, target, disable_if_no_handler);
}

// ---- Host popup menus ---------------------------------------------------------------------------

void SetHostFrameSource(HostFrameSource source) { FrameSource() = std::move(source); }

bool IsHostFrameSourceInstalled() { return static_cast<bool>(FrameSource()); }

std::uint32_t TrackHostPopupMenu(VhCMenu* menu, std::uint32_t flags, int x, int y,
                                 kt::ui::Handle owner, const kt::ui::Rect* /*exclude*/) {
  if (menu == nullptr || menu->GetMenu() == nullptr) return 0;
  kt::com::ComPtr<IUnknown> frame_itf;
  if (FrameSource()) frame_itf = FrameSource()();
  kt::com::ComPtr<IWFMainFrame> main_frame = QueryOrRaise<IWFMainFrame>(frame_itf.Get());
  kt::com::ComPtr<IWFPopupMenu> popup;
  if (main_frame) {
    kt::com::ComPtr<IUnknown> bars_object;
    if (main_frame->get_CommandBars(bars_object.Put()) == S_OK && bars_object) {
      if (auto bars = bars_object.As<IWFCommandBars>()) {
        kt::com::ComPtr<IUnknown> popup_object;
        if (bars->get_PopupMenu(popup_object.Put()) == S_OK && popup_object) {
          popup = QueryOrRaise<IWFPopupMenu>(popup_object.Get());
        }
      }
    }
  }
  // From here a failed call raises and does not fall back to the library's tracking. With
  // TPM_RETURNCMD the result is the chosen command; otherwise 1 says that the host's call
  // succeeded.
  if (popup) {
    if ((flags & kt::ui::TPM_RETURNCMD) != 0) {
      std::uint32_t command = 0;
      kt::com::Check(popup->ShowPopupMenuEx(menu->GetSafeHmenu(), flags, x, y, owner, &command),
                     IWFPopupMenu::kIid);
      return command;
    }
    kt::com::Check(popup->ShowPopupMenu(menu->GetSafeHmenu(), x, y, owner), IWFPopupMenu::kIid);
    return 1;
  }
  return kt::ui::TrackPopupMenu(*menu->GetMenu(), flags, x, y, owner);
}
