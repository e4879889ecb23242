/*
 * Runs the navigator's tree window: it turns mouse and keyboard messages into calls on the item
 * stored in the entry, builds the popup menus and routes their commands. The entry chosen for a
 * popup is remembered as the context item, which gets the commands before the tree does. An empty
 * tree shows a placeholder entry, which disappears when a real one is inserted. Creation registers
 * the window as the shared tree, and the placeholder depends on that. Items are not owned by their
 * entries, so a deleted entry is reported to its item, which then forgets the handle.
 */
#include "scenorama/ui/tree_navigator.h"

#include <cstdlib>

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/gdiplus_bitmap.h"
#include "scenorama/access/menu.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"

namespace ids = scenorama::ids;

namespace {
constexpr std::uint32_t kPlaceholderString = ids::str::kNoScenePlaceholder;
}  // namespace

// ---- Placeholder ------------------------------------------------------------------------------

bool VhCEmptyContextMenuItem::ExecuteDefaultCommand() {
  const kt::ui::Handle main = kt::ui::GetMainWindow();
  if (main == 0) return false;
  // Posted, not sent: the click handler returns before the main window acts on the command.
  return kt::ui::PostMessage(main, kt::ui::WM_COMMAND, kNavigatorFileOpenCommand, 0);
}

VhCEmptyNavigatorItem::VhCEmptyNavigatorItem()
    : VhCKinetraNavigatorItem(nullptr, 0, 0, kt::ui::TVI_ROOT) {}

// The base destructor removes the entry too; by then the handle is forgotten and its call finds
// nothing to do.
VhCEmptyNavigatorItem::~VhCEmptyNavigatorItem() { RemoveFromTree(); }

bool VhCEmptyNavigatorItem::InsertIntoTree() {
  VhCTreeNavigator* tree = GetNavigatorTree();
  if (tree == nullptr || GetTreeItem() != 0) return false;
  const std::string text = scenorama::access::ComponentString(kPlaceholderString);
  // The entry shows the first line of the string: "Open\r\nMore" gives "Open". A string without a
  // line break gives no placeholder at all.
  const auto line_break = text.find('\n');
  if (line_break == std::string::npos) return false;
  std::string first = text.substr(0, line_break);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  SetLabel(first);
  const kt::ui::TreeItem entry = tree->InsertItem(first, this, 0, kt::ui::TVI_ROOT);
  if (entry == 0) return false;
  SetTreeItem(entry);
  SetInsertedUnder(kt::ui::TVI_ROOT);
  // Reported after InsertItem has returned, so that call does not yet see a placeholder it would
  // have to drop.
  tree->SetEmptyItem(entry);
  return true;
}

// ---- VhCTreeNavigator ---------------------------------------------------------------------------

const std::vector<std::uint32_t>& VhCTreeNavigator::ImageResources() {
  // The position in this list is the image number that the items use, for example 8 for the static
  // objects and 11 for a static body. New images must not shift these, and the last four, 16 to
  // 19, serve as overlays.
  static const std::vector<std::uint32_t> images = {
      ids::img::kNavigatorPlaceholder,   ids::img::kNavigatorReserve,
      ids::img::kNavigatorObserver,      ids::img::kNavigatorView,
      ids::img::kNavigatorViews,         ids::img::kNavigatorAtmospherics,
      ids::img::kNavigatorLight,         ids::img::kNavigatorObservers,
      ids::img::kNavigatorStaticObjects, ids::img::kNavigatorMovableObjects,
      ids::img::kNavigatorMovableBody,   ids::img::kNavigatorStaticBody,
      ids::img::kNavigatorTracks,        ids::img::kNavigatorTrack,
      ids::img::kNavigatorInstruments,   ids::img::kNavigatorInstrument,
      ids::img::kNavigatorOverlayCross,  ids::img::kNavigatorOverlayLink,
      ids::img::kNavigatorOverlayDot,    ids::img::kNavigatorOverlayArrow};
  return images;
}

VhCTreeNavigator::VhCTreeNavigator() = default;

VhCTreeNavigator::~VhCTreeNavigator() {
  // Switched off first: removing the placeholder empties the tree, and DeleteItem would otherwise
  // put up a new one.
  m_emptyItemEnabled = false;
  DropPlaceholder();
  // Another tree may have registered itself since; its registration is left alone.
  if (GetNavigatorTreeControl() == this) SetNavigatorTreeControl(nullptr);
}

bool VhCTreeNavigator::Create(std::uint32_t style, const kt::ui::Rect& rect, kt::ui::Handle parent,
                              std::uint32_t id) {
  return kt::ui::TreeCtrl::Create(style | kt::ui::TVS_HASBUTTONS | kt::ui::TVS_HASLINES |
                                      kt::ui::TVS_LINESATROOT | kt::ui::TVS_SHOWSELALWAYS,
                                  rect, parent, id);
}

kt::ui::TreeItem VhCTreeNavigator::InsertItem(const std::string& text, VhCNavigatorItem* item,
                                              int image, kt::ui::TreeItem parent) {
  const kt::ui::TreeItem entry = kt::ui::TreeCtrl::InsertItem(text, image, image, parent);
  if (entry == 0) return 0;
  SetItemData(entry, reinterpret_cast<std::uintptr_t>(item));
  // The placeholder goes after the new entry exists. In the other order the tree would be empty
  // for a moment and a fresh placeholder would appear.
  if (m_emptyItem != 0 && m_emptyItem != entry && item != m_placeholder) DropPlaceholder();
  return entry;
}

bool VhCTreeNavigator::DeleteItem(kt::ui::TreeItem item) {
  if (item == 0) return false;
  // The popup's item must not receive commands for an entry that is going away.
  if (m_contextItem != nullptr && m_contextItem->GetTreeItem() == item) m_contextItem = nullptr;
  const bool deleted = kt::ui::TreeCtrl::DeleteItem(item);
  // The placeholder's entry went with others: its item object goes too.
  if (m_emptyItem != 0 && !ItemExists(m_emptyItem)) DropPlaceholder();
  // If the last entry was deleted, the placeholder comes back here.
  ShowPlaceholderIfEmpty();
  return deleted;
}

VhCKinetraNavigatorItem* VhCTreeNavigator::GetSelectedItem() const {
  const kt::ui::TreeItem caret = GetCaretItem();
  if (caret == 0 || !ItemExists(caret)) return nullptr;
  // Cast back to VhCNavigatorItem first, the type whose pointer was stored; the dynamic cast then
  // sorts out items of another class.
  return dynamic_cast<VhCKinetraNavigatorItem*>(
      reinterpret_cast<VhCNavigatorItem*>(GetItemData(caret)));
}

// Picks the context item, lets it fill the menu and shows the result at x, y. The context item
// stays set after the return, so a command that arrives later still finds its target.
void VhCTreeNavigator::ShowContextMenu(int x, int y) {
  VhCWFMenu menu;
  menu.CreatePopupMenu();
  m_contextItem = nullptr;
  // The flag counts for one request. From the keyboard the menu belongs to the caret's entry,
  // wherever the mouse is.
  if (m_keyboardRequest) {
    m_keyboardRequest = false;
    m_contextItem = GetSelectedItem();
  } else {
    // The entry is found from the cursor's present position; x and y just place the menu.
    const kt::ui::Point at = ScreenToClient(kt::ui::GetCursorPos());
    const kt::ui::TreeItem hit = HitTest(at);
    if (hit != 0) {
      // A right click selects the entry, so that the menu and the highlight refer to the same
      // item. A click beside the entries leaves no context item and shows no menu.
      SelectItem(hit, kt::ui::TVC_BYMOUSE);
      m_contextItem = GetSelectedItem();
    }
  }
  if (m_contextItem == nullptr) return;
  const bool built = m_contextItem->BuildContextMenu(menu, -1, -1);
  // An item whose kind has a property dialog offers it last in its popup (the atmospherics,
  // whose popup is empty, offer only it).
  VhCContextMenuItem* item = m_contextItem->GetContextMenuItem();
  const bool properties = item != nullptr && item->HasPropertiesDialog();
  if (!built && !properties) return;
  if (properties && menu.GetMenu() != nullptr) {
    kt::ui::Menu& popup = *menu.GetMenu();
    const int count = popup.GetItemCount();
    if (count > 0 && !popup.GetItem(count - 1)->IsSeparator()) popup.AppendSeparator();
    popup.AppendItem(ids::cmd::kNavigatorProperties, "&Properties...");
  }
  // The separators that frame a popup's blocks, not at its top or twice in a row (the view's
  // popup starts with one).
  if (kt::ui::Menu* popup = menu.GetMenu()) {
    // Runs backwards, so a deletion does not shift the positions still to be visited. With
    // separator, A, separator, separator, B, position 3 goes because a separator precedes it,
    // position 2 stays after A, and position 0 goes: A, separator, B remain.
    for (int i = popup->GetItemCount() - 1; i >= 0; --i) {
      if (!popup->GetItem(i)->IsSeparator()) continue;
      if (i == 0 || i == popup->GetItemCount() - 1 || popup->GetItem(i - 1)->IsSeparator()) {
        popup->DeleteItem(i);
      }
    }
  }
  // The updates are routed through this tree, whose OnCmdMsg asks the context item first.
  menu.UpdateCommandUI(*this, false);
  TrackHostPopupMenu(&menu, kt::ui::TPM_RIGHTBUTTON, x, y, GetHandle());
}

// The context item has the first chance at a command; what it does not take goes to the tree's own
// map.
bool VhCTreeNavigator::OnCmdMsg(std::uint32_t id, int code, void* extra,
                                kt::ui::HandlerInfo* info) {
  if (m_contextItem != nullptr) {
    if (VhCContextMenuItem* item = m_contextItem->GetContextMenuItem()) {
      if (id == ids::cmd::kNavigatorProperties && item->HasPropertiesDialog()) {
        if (code == kt::ui::CN_UPDATE_COMMAND_UI && extra != nullptr) {
          static_cast<kt::ui::CmdUI*>(extra)->Enable(true);
        } else if (code == kt::ui::CN_COMMAND && info == nullptr) {
          item->ShowPropertiesDialog();
        }
        return true;
      }
      if (item->OnCmdMsg(id, code, extra, info)) return true;
    }
  }
  return kt::ui::TreeCtrl::OnCmdMsg(id, code, extra, info);
}

const kt::ui::MessageMap& VhCTreeNavigator::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::TreeCtrl::GetMessageMap())
          .On(kt::ui::WM_CREATE, &VhCTreeNavigator::OnCreate)
          .On(kt::ui::WM_LBUTTONDOWN, &VhCTreeNavigator::OnLButtonDown)
          .On(kt::ui::WM_LBUTTONDBLCLK, &VhCTreeNavigator::OnLButtonDblClk)
          .On(kt::ui::WM_RBUTTONDOWN, &VhCTreeNavigator::OnRButtonDown)
          .On(kt::ui::WM_MOUSEMOVE, &VhCTreeNavigator::OnMouseMove)
          .On(kt::ui::WM_CONTEXTMENU, &VhCTreeNavigator::OnContextMenu)
          .On(kt::ui::WM_SETFOCUS, &VhCTreeNavigator::OnSetFocus)
          .On(kt::ui::WM_DESTROY, &VhCTreeNavigator::OnDestroy)
          .ReflectNotify(kt::ui::TVN_DELETEITEM, &VhCTreeNavigator::OnDeleteItem);
  return map;
}

// The order matters: the images must be set before entries show them, and ShowPlaceholderIfEmpty
// needs this tree to be registered. A failed creation leaves all of that undone.
kt::ui::LResult VhCTreeNavigator::OnCreate(const kt::ui::Message&) {
  const kt::ui::LResult result = Default();
  if (result == -1) return result;
  BuildImageList();
  SetImageList(&m_images);
  SetNavigatorTreeControl(this);
  ShowPlaceholderIfEmpty();
  if (m_dropTarget != nullptr) kt::ui::RegisterDropTarget(GetHandle(), m_dropTarget);
  return result;
}

kt::ui::LResult VhCTreeNavigator::OnLButtonDown(const kt::ui::Message& msg) {
  m_buttonDown = {kt::ui::XOf(msg.lparam), kt::ui::YOf(msg.lparam)};
  // Tested before the default handling, which may expand, collapse or scroll and so move another
  // entry under the point. OnClick follows afterwards, when the control's own selection is done.
  const kt::ui::TreeItem hit = HitTest(m_buttonDown);
  const kt::ui::LResult result = Default();
  if (VhCNavigatorItem* item = VhCNavigatorItem::FromTreeEntry(hit)) item->OnClick();
  // A host failure here is logged and does not undo the click.
  try {
    scenorama::routing::GetAppServices().UpdateRunningTrackSelectionState();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Navigator",
            std::string("running-track selection: ") + error.what());
  }
  return result;
}

kt::ui::LResult VhCTreeNavigator::OnLButtonDblClk(const kt::ui::Message& msg) {
  const kt::ui::TreeItem hit = HitTest({kt::ui::XOf(msg.lparam), kt::ui::YOf(msg.lparam)});
  if (VhCNavigatorItem* item = VhCNavigatorItem::FromTreeEntry(hit)) item->OnDoubleClick();
  return 0;  // a double click neither expands nor collapses
}

kt::ui::LResult VhCTreeNavigator::OnRButtonDown(const kt::ui::Message& msg) {
  m_buttonDown = {kt::ui::XOf(msg.lparam), kt::ui::YOf(msg.lparam)};
  // The press is in client coordinates, but a context menu message carries screen coordinates.
  const kt::ui::Point screen = ClientToScreen(m_buttonDown);
  SendMessage(kt::ui::WM_CONTEXTMENU, GetHandle(), kt::ui::MakeLParam(screen.x, screen.y));
  // The popup runs inside the call above and a command may destroy this window; the default
  // handling needs a live one.
  if (!IsWindow()) return 0;
  return Default();
}

kt::ui::LResult VhCTreeNavigator::OnMouseMove(const kt::ui::Message& msg) {
  const kt::ui::Point at{kt::ui::XOf(msg.lparam), kt::ui::YOf(msg.lparam)};
  const bool held = (msg.wparam & (kt::ui::MK_LBUTTON | kt::ui::MK_RBUTTON)) != 0;
  // A drag needs more than one pixel in either direction from the press. After a press at (10,
  // 10), moving to (11, 11) does nothing, while (12, 10) starts it.
  if (held && (std::abs(at.x - m_buttonDown.x) > 1 || std::abs(at.y - m_buttonDown.y) > 1)) {
    // The item is the one under the pointer now, which need not be the one that was pressed.
    if (VhCNavigatorItem* item = VhCNavigatorItem::FromTreeEntry(HitTest(at))) {
      item->OnBeginDrag(at.x, at.y, 0);
    }
  }
  if (!IsWindow()) return 0;
  return Default();
}

kt::ui::LResult VhCTreeNavigator::OnContextMenu(const kt::ui::Message& msg) {
  int x = kt::ui::XOf(msg.lparam);
  int y = kt::ui::YOf(msg.lparam);
  // Windows sends -1, -1 when the menu was requested from the keyboard.
  if (x == -1 && y == -1) {
    m_keyboardRequest = true;
    kt::ui::Rect text;
    const kt::ui::TreeItem caret = GetCaretItem();
    if (caret != 0 && GetItemRect(caret, text, true)) {
      const kt::ui::Point centre = ClientToScreen(text.Center());
      x = centre.x;
      y = centre.y;
    } else {
      // Without a visible caret entry the menu opens one icon size inside the window's corner: a
      // window at (100, 200) and a 32 by 32 icon give (132, 232).
      const kt::ui::Rect window = GetWindowRect();
      x = window.left + kt::ui::GetSystemMetrics(kt::ui::SM_CXICON);
      y = window.top + kt::ui::GetSystemMetrics(kt::ui::SM_CYICON);
    }
  }
  try {
    ShowContextMenu(x, y);
  } catch (const kt::com::ComError& error) {
    // The host's popup menu failed: no menu this time.
    kt::Log(kt::LogLevel::kWarning, "Navigator",
            std::string("the context menu could not be shown: ") + error.what());
  }
  if (!IsWindow()) return 0;
  return Default();
}

kt::ui::LResult VhCTreeNavigator::OnSetFocus(const kt::ui::Message&) { return Default(); }

kt::ui::LResult VhCTreeNavigator::OnDestroy(const kt::ui::Message&) {
  // The placeholder is removed while the window still exists, and the flag stays off so that
  // entries deleted during destruction bring none back.
  m_emptyItemEnabled = false;
  DropPlaceholder();
  if (m_dropTarget != nullptr) kt::ui::RevokeDropTarget(GetHandle());
  return Default();
}

// Arrives for children that go with their parent as well, so their items also learn that the entry
// is gone.
void VhCTreeNavigator::OnDeleteItem(const kt::ui::NotifyHeader& header, kt::ui::LResult&) {
  const auto& notify = reinterpret_cast<const kt::ui::TreeViewNotify&>(header);
  auto* item = reinterpret_cast<VhCNavigatorItem*>(notify.old_item.param);
  if (item == nullptr) return;
  if (item == m_contextItem) m_contextItem = nullptr;
  // The item may have forgotten this entry already or hold a different one; a different handle
  // must be kept.
  if (item->GetTreeItem() == notify.old_item.item) item->ForgetTreeItem();
}

void VhCTreeNavigator::BuildImageList() {
  m_images = kt::ui::ImageList(16, 16, 0, 0, 10);
  const auto& resources = ImageResources();
  for (std::size_t i = 0; i < resources.size(); ++i) {
    kt::ui::Bitmap image;
    VhCGDIPlusBitmapResource png;
    if (!png.LoadPngResource(resources[i]) || !png.CreateGdiBitmap(image)) {
      kt::Log(kt::LogLevel::kWarning, "Navigator",
              "navigator image " + std::to_string(resources[i]) + " is missing or unreadable");
      // A blank image of 16 * 16 * 4 = 1024 bytes takes the place, since a skipped one would shift
      // the numbers of the images after it.
      image = kt::ui::Bitmap{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0)};
    }
    m_images.Add(image, kt::ui::Rgb(0, 0, 0));
  }
  // Overlays 1 to 4 are the images 15 + 1 to 15 + 4, that is 16 to 19, the last four of the list.
  for (int overlay = 1; overlay <= 4; ++overlay) m_images.SetOverlayImage(15 + overlay, overlay);
}

void VhCTreeNavigator::ShowPlaceholderIfEmpty() {
  if (!m_emptyItemEnabled || !IsEmpty() || m_placeholder != nullptr) return;
  // The placeholder inserts itself into the registered tree, so with another tree registered its
  // entry would land there.
  if (GetNavigatorTree() != this) return;
  auto* placeholder = new VhCEmptyNavigatorItem();
  // Recorded before the insertion, because InsertItem compares the new item with it.
  m_placeholder = placeholder;
  if (!placeholder->InsertIntoTree()) {
    m_placeholder = nullptr;
    delete placeholder;
  }
}

void VhCTreeNavigator::DropPlaceholder() {
  // Both members are cleared before the delete: the destructor comes back through DeleteItem,
  // which would otherwise find the entry gone and drop the same placeholder again.
  VhCEmptyNavigatorItem* placeholder = m_placeholder;
  m_placeholder = nullptr;
  m_emptyItem = 0;
  delete placeholder;  // its destructor removes its entry (when it still exists)
}
