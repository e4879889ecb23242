/*
 * Fills and runs the main window's menu bar, toolbar, status bar and property grid from the state
 * of the host. Chosen commands go to the main window as WM_COMMAND, and their enable and check
 * states come back through its command routing. The toolbar, the status bar and the grid each keep
 * a copy of what they show, compare it with the present state when refreshed, and repaint on a
 * difference. The grid reads the selected objects from the attribute model, writes through
 * SetValue and then reads again. While one of its in-place editors is open its rows stand still.
 */
#include "kt/kernel/main_frame.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/variant.h"
#include "kt/host/automation_objects.h"
#include "kt/host/host.h"
#include "kt/host/model_service.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/kernel.h"
#include "kt/res/chain.h"
#include "kt/res/resources.h"
#include "kt/ui/controls.h"
#include "kt/ui/draw.h"
#include "kt/ui/input.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"

namespace kt::kernel {

using kt::com::ComPtr;
using kt::ui::Canvas;
using kt::ui::Point;
using kt::ui::Rect;

namespace {

// The position packs x in the low word and y in the high word, both signed. The cast to 16 bits
// keeps the sign: a low word of 0xFFFE is x = -2, a point left of the window, and not 65534.
Point PointOf(kt::ui::LParam lparam) {
  return {static_cast<std::int16_t>(kt::ui::LoWord(static_cast<std::uint64_t>(lparam))),
          static_cast<std::int16_t>(kt::ui::HiWord(static_cast<std::uint64_t>(lparam)))};
}

// The right and bottom edges do not belong to the rectangle, so neighbours that share an edge
// never both contain a point. An empty rectangle contains none, which keeps buttons left out of a
// narrow toolbar from being clicked.
bool Contains(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The enable and check state of a command as the main window's routing reports it (a command
// without an update handler is enabled when some target handles it, or always when
// `disable_without_handler` is false).
kt::ui::CmdUI CommandState(std::uint32_t command, bool disable_without_handler = true) {
  // Without a main window the answer stays empty, and callers fall back on their own defaults
  // through value_or.
  kt::ui::CmdUI ui(command);
  if (HostMainWindow* main = HostFrame::Instance().MainWindow()) {
    ui.DoUpdate(*main, disable_without_handler);
  }
  return ui;
}

// The PNG of a toolbar resource as an image (empty when there is none).
kt::ui::Bitmap ToolbarIcon(std::int32_t resource) {
  // Every failure here, from a missing module to data that does not decode, gives an empty bitmap.
  // Its width of 0 is what the toolbar later takes as "no icon".
  const kt::res::ResourceModule* module = kt::res::ApplicationResources().FindModule(
      kt::res::ResourceType::kPng, static_cast<std::uint32_t>(resource));
  if (module == nullptr) return {};
  const kt::res::ImageData* data = module->Resources().Png(static_cast<std::uint32_t>(resource));
  if (data == nullptr || data->bytes.empty()) return {};
  std::string error;
  auto image = kt::res::DecodePng(data->bytes.data(), data->bytes.size(), &error);
  if (!image) return {};
  return kt::ui::Bitmap{image->width, image->height, std::move(image->rgba)};
}

// What a drop-down shows while none of its entries is checked.
constexpr const char* kNoEntryText = "None";
// How often a drop-down's list is read again for the text it shows (the components fill it
// when it opens; the check marks are asked every time).
constexpr double kDropDownListSeconds = 2.0;

std::string WithoutMnemonics(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An ampersand is dropped and the character after it kept as it is, so "&Open" gives "Open"
    // and "R&&D" gives "R&D". A lone ampersand at the end of the text has nothing to mark and
    // stays.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    plain.push_back(text[i]);
  }
  const std::size_t tab = plain.find('\t');
  // What follows the first tab, such as the key in "Open\tCtrl+O", is cut off.
  return tab == std::string::npos ? plain : plain.substr(0, tab);
}

// The title of the popup of the menu that holds the command ("Sources"), empty when none does.
std::string MenuTitleOf(const kt::ui::Menu& menu, std::uint32_t command, int depth = 0) {
  // Looks at a popup's own items before it goes deeper, so the title comes from the menu that
  // holds the command directly. The depth limit ends the walk in a menu nested unusually deep.
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    const kt::ui::Menu* sub = menu.GetSubMenu(i);
    if (sub == nullptr || depth > 8) continue;
    for (int k = 0; k < sub->GetItemCount(); ++k) {
      if (sub->GetSubMenu(k) == nullptr && sub->GetItemId(k) == command) {
        return WithoutMnemonics(kt::ui::ParseMergeLabel(menu.GetItemText(i)).label);
      }
    }
    const std::string inner = MenuTitleOf(*sub, command, depth + 1);
    if (!inner.empty()) return inner;
  }
  return {};
}

// The tool tip of a drop-down without an icon: its menu's title and its current entry.
std::string DropDownTip(const HostToolButton& button) {
  const std::string title = button.menu_title.empty() ? std::string("Choice") : button.menu_title;
  return title + ": " + button.current;
}

}  // namespace

// ---- Menu bar ------------------------------------------------------------------------------

namespace {

// The command user-interface update of a popup and of its sub-menus, as each is updated when it
// opens (a component fills a sub-menu, such as the data sources, in its update handler).
void UpdateMenuTree(kt::ui::Menu& menu, kt::ui::CommandTarget& target, int depth = 0) {
  // The popup is updated before its sub-menus are looked up, because an update handler may add or
  // remove items; the count in the loop is read anew each time.
  kt::ui::UpdateMenuCommandUI(menu, target, true);
  if (depth >= 8) return;
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    if (kt::ui::Menu* sub = menu.GetSubMenu(i)) UpdateMenuTree(*sub, target, depth + 1);
  }
}

// A menu item whose command is a toolbar drop-down control (the data sources) stands for the
// control's list: the entries the components put into the list when it opens take the item's
// place, one item each (their own update handlers then give their texts and check marks). An
// empty list leaves no item.
void ExpandDropDownItems(kt::ui::Menu& menu, int depth = 0) {
  HostFrame& frame = HostFrame::Instance();
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    if (kt::ui::Menu* sub = menu.GetSubMenu(i)) {
      if (depth < 8) ExpandDropDownItems(*sub, depth + 1);
      continue;
    }
    const std::uint32_t id = menu.GetItemId(i);
    if (id == 0 || id > 0xFFFF || !frame.IsDropDownControl(static_cast<std::int32_t>(id))) {
      continue;
    }
    // The new items take over the old item's flags except checked and greyed. Those describe the
    // list control, not its entries, whose own states are set by the update that OpenMenu runs
    // afterwards.
    const std::uint32_t flags = menu.GetItem(i)->flags & ~(kt::ui::MF_CHECKED | kt::ui::MF_GRAYED);
    const auto entries = frame.OpenDropDown(static_cast<std::int32_t>(id));
    menu.DeleteItem(i);
    for (const auto& [text, command] : entries) {
      // Each insertion moves the index on, and the step back below makes up for the loop's own
      // increment. With the item at 2 and three entries, the entries go to 2, 3 and 4, the index
      // ends at 4, and the loop goes on at 5. With no entries the loop looks at position 2 again,
      // where the following item now stands.
      menu.InsertItem(i++, static_cast<std::uint32_t>(command), text, flags);
    }
    --i;
  }
}

}  // namespace

// Gives the index of the item under the point, or -1 when there is no menu or the point lies
// beside the items.
int HostMenuBar::HitTest(Point client_point) const {
  if (GetMenu() == nullptr) return -1;
  for (int i = 0; i < GetMenu()->GetItemCount(); ++i) {
    if (Contains(GetItemRect(i), client_point)) return i;
  }
  return -1;
}

// Opens the popup below its item, waits until it closes and sends the chosen command to the main
// window. Returns that command, or 0 when nothing was chosen. With by_keys set, the popup opens
// with its first item hot, so that the keyboard can go on from there.
std::uint32_t HostMenuBar::OpenMenu(int index, bool by_keys) {
  kt::ui::Menu& bar = HostFrame::Instance().MenuBar();
  const kt::ui::Handle self = GetHandle();
  // Left and Right in an open menu go on to its neighbours (a bounded walk).
  for (int step = 0; step < 64; ++step) {
    kt::ui::Menu* popup = bar.GetSubMenu(index);
    HostMainWindow* main = HostFrame::Instance().MainWindow();
    if (popup == nullptr || main == nullptr) return 0;
    // The window list is brought up to date before the update handlers run, so that its items get
    // their states in the same pass.
    HostFrame::Instance().UpdateWindowMenu();
    UpdateMenuTree(*popup, *main);
    // The menu shown is a copy with the drop-down lists in place of their items, so that the
    // menu bar keeps its items for the next time.
    kt::ui::Menu shown(*popup);
    ExpandDropDownItems(shown);
    // The second update is for the entries just put in: they came with plain texts and flags, and
    // their handlers now set the names and check marks.
    UpdateMenuTree(shown, *main);
    SetHotItem(index);
    const Rect item = GetItemRect(index);
    const Point at = ClientToScreen(Point{item.left, item.bottom});
    const std::uint32_t command = kt::ui::TrackPopupMenu(
        shown,
        kt::ui::TPM_RETURNCMD | kt::ui::TPM_LEFTALIGN | kt::ui::TPM_KT_MENUBAR |
            (by_keys ? kt::ui::TPM_KT_FIRSTHOT : 0u),
        at.x, at.y, self);
    // Tells whether the popup was left with Left or Right. It is read straight after the popup
    // closes, because it belongs to the popup that was just shown.
    const int sidestep = kt::ui::TakePopupMenuSidestep();
    // Other code runs while the popup is open and may destroy this window, so the handle, saved in
    // a local variable, is tested before a member is used again.
    if (!kt::ui::IsWindow(self)) return 0;
    SetHotItem(-1);
    if (command != 0) {
      main->SendMessage(kt::ui::WM_COMMAND, command, 0);
      return command;
    }
    const int count = bar.GetItemCount();
    if (sidestep == 0 || count == 0) return 0;
    // Adding count before the remainder keeps the index from going negative: with 5 items, a step
    // of -1 from item 0 gives (0 - 1 + 5) % 5 = 4, the last item, and a step of 1 from item 4
    // gives 0.
    index = (index + sidestep + count) % count;
    by_keys = true;
  }
  return 0;
}

// Finds the item for an Alt key. Letters are compared in upper case, and a disabled item is passed
// over so that a later item with the same letter can answer. Returns -1 when no item matches.
int HostMenuBar::FindMnemonic(std::uint32_t key) const {
  if (GetMenu() == nullptr) return -1;
  if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
  for (int i = 0; i < GetMenu()->GetItemCount(); ++i) {
    const std::string text = GetMenu()->GetItemText(i);
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
      if (text[at] != '&') continue;
      // A doubled ampersand is a literal one, so both are skipped: in "R&&D &Tools" the mnemonic
      // is T and not D.
      if (text[at + 1] == '&') {
        ++at;
        continue;
      }
      std::uint32_t c = static_cast<unsigned char>(text[at + 1]);
      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
      if (c == key && GetMenu()->GetItem(i)->IsEnabled()) return i;
      // The first single ampersand decides; a further one in the same text is not looked at.
      break;
    }
  }
  return -1;
}

// Handles the request to open a menu by keys, whose wparam is the item's index, then clicks and
// the hover highlight. What is left goes to the base menu bar. OpenMenu returns after the popup
// has closed, so a click is finished when this returns.
kt::ui::LResult HostMenuBar::DefWindowProc(const kt::ui::Message& msg) {
  if (msg.id == kOpenMenuByKeys) {
    OpenMenu(static_cast<int>(msg.wparam), true);
    return 0;
  }
  if (msg.id == kt::ui::WM_LBUTTONDOWN) {
    const int index = HitTest(PointOf(msg.lparam));
    if (index >= 0) OpenMenu(index);
    return 0;
  }
  if (msg.id == kt::ui::WM_MOUSEMOVE) {
    const int index = HitTest(PointOf(msg.lparam));
    if (index != GetHotItem()) SetHotItem(index);
    return 0;
  }
  return MenuBarCtrl::DefWindowProc(msg);
}

// ---- Toolbar -------------------------------------------------------------------------------

void HostToolBar::Rebuild() {
  buttons_.clear();
  const HostFrame& frame = HostFrame::Instance();
  // Resource -> the command of its one button.
  const auto command_of = [](std::int32_t resource) -> std::uint32_t {
    const auto toolbar = kt::ui::LoadToolBar(static_cast<std::uint32_t>(resource));
    if (!toolbar) return 0;
    // Items with id 0 are separators in the resource and are passed over; the result 0 says that
    // the resource holds no command.
    for (const auto& button : toolbar->buttons) {
      if (button.id != 0) return button.id;
    }
    return 0;
  };
  std::vector<std::int32_t> resources = frame.ToolbarResources();
  std::vector<std::uint32_t> placed;
  const auto add = [&](std::uint32_t command, std::int32_t resource) {
    // A command gets one button, at the first place that names it. That is why the later parts can
    // go through all resources and controls without asking what the groups have placed.
    if (command == 0 || std::find(placed.begin(), placed.end(), command) != placed.end()) return;
    placed.push_back(command);
    HostToolButton button;
    button.command = command;
    button.resource = resource;
    button.drop_down = frame.IsDropDownControl(static_cast<std::int32_t>(command));
    if (resource != 0) button.icon = ToolbarIcon(resource);
    button.tool_tip = kt::ui::LoadString(command).value_or("");
    // A command's string holds a long text and a short one split by a line break: "Opens a
    // file\nOpen" gives the tip "Open". Without a break the whole text is the tip.
    const std::size_t newline = button.tool_tip.find('\n');
    if (newline != std::string::npos) button.tool_tip = button.tool_tip.substr(newline + 1);
    // A drop-down without an icon is shown as a list field. The same test of drop_down and a zero
    // icon width is repeated wherever these fields need their own layout, text or painting.
    if (button.drop_down && button.icon.width == 0) {
      button.menu_title = MenuTitleOf(HostFrame::Instance().MenuBar(), command);
      button.current = kNoEntryText;
      button.tool_tip = DropDownTip(button);
    }
    buttons_.push_back(std::move(button));
  };
  const auto separator = [&] {
    // A default button with command 0 stands for a separator. The test keeps one from coming first
    // or directly after another, as when a group adds no button.
    if (!buttons_.empty() && buttons_.back().command != 0) buttons_.push_back(HostToolButton{});
  };
  // A group's commands with the resources registered for them.
  std::map<std::uint32_t, std::int32_t> resource_of;
  for (std::int32_t resource : resources) {
    // emplace keeps the first resource when two of them name the same command.
    if (const std::uint32_t command = command_of(resource)) resource_of.emplace(command, resource);
  }
  for (const CommandGroupState& group : frame.CommandGroups()) {
    separator();
    for (std::int32_t command : group.commands) {
      const auto found = resource_of.find(static_cast<std::uint32_t>(command));
      add(static_cast<std::uint32_t>(command), found != resource_of.end() ? found->second : 0);
    }
  }
  separator();
  for (std::int32_t resource : resources) add(command_of(resource), resource);
  // The drop-down controls that no resource names (the data source list).
  for (std::int32_t command : frame.DropDownControls()) {
    separator();
    add(static_cast<std::uint32_t>(command), 0);
  }
  PlaceButtons();
  // The tip window needs this window as its parent, so before the toolbar has been created it is
  // left out and a later Rebuild makes it.
  if (!tips_ && IsWindow()) {
    tips_ = std::make_unique<kt::ui::ToolTipCtrl>();
    if (tips_->Create(this)) {
      tips_->Activate(true);
    } else {
      tips_.reset();
    }
  }
  // A time far in the past makes the lists count as out of date, so the texts below come from
  // freshly opened lists.
  lists_read_ = -1e300;
  for (HostToolButton& button : buttons_) {
    if (button.drop_down && button.icon.width == 0) UpdateDropDownText(button);
  }
  if (tips_) {
    // The tools of the buttons that stay keep their state (a tip that shows or is due).
    std::vector<std::uint32_t> kept;
    for (const HostToolButton& button : buttons_) {
      if (button.command == 0 || button.tool_tip.empty()) continue;
      kept.push_back(button.command);
      // The command serves as the tool's id. A false result is taken to mean that the tip window
      // does not know the tool yet, and it is added.
      if (!tips_->SetToolRect(button.command, button.rect)) {
        tips_->AddTool(this, button.tool_tip, button.rect, button.command);
      }
      tips_->UpdateTipText(button.tool_tip, this, button.command);
    }
    // Tools whose button has gone are removed; otherwise their tips would still appear over the
    // old places.
    for (const std::uint32_t tool : tool_ids_) {
      if (std::find(kept.begin(), kept.end(), tool) == kept.end()) tips_->DelTool(tool);
    }
    tool_ids_ = std::move(kept);
  }
  UpdateStates();
  Invalidate();
}

// Gives the buttons their rectangles from left to right, starting at 4 with a gap of 1, and a
// separator takes 6. A button without an icon that drops down gets the wider text face, and any
// drop-down gets room for its arrow.
void HostToolBar::PlaceButtons() {
  const auto is_list = [](const HostToolButton& b) { return b.drop_down && b.icon.width == 0; };
  int x = 4;
  for (HostToolButton& button : buttons_) {
    if (button.command == 0) {
      button.rect = {x + 2, 4, x + 4, kToolBarHeight - 4};
      x += 6;
      continue;
    }
    const int face = is_list(button) ? kToolDropDownTextWidth : kToolButtonSize;
    const int width = face + (button.drop_down ? kToolDropDownWidth : 0);
    button.rect = {x, (kToolBarHeight - kToolButtonSize) / 2, x + width,
                   (kToolBarHeight + kToolButtonSize) / 2};
    x += width + 1;
  }
  // A bar narrower than its buttons (a small main window) keeps its lists (the data source
  // list): they go to its right end, and the buttons they would cover are left out (empty).
  const int right = IsWindow() ? GetClientRect().right : 0;
  // A width of 0 means there is no window or no size yet; the plain layout is then kept, and
  // WM_SIZE calls this again. The same layout holds when everything fits.
  if (right <= 0 || x <= right) return;
  int lists = 0;
  for (const HostToolButton& button : buttons_) {
    if (is_list(button)) lists += button.rect.Width() + 1;
  }
  if (lists == 0) return;
  // With a client width of 400 and one list 150 wide, lists is 151 and limit is 400 - 151 - 2 =
  // 247. The list then covers 247 to 397, and other buttons that reach beyond 245 get an empty
  // rectangle. The lower bound of 4 keeps the lists inside the left margin.
  const int limit = std::max(4, right - lists - 2);
  int at = limit;
  for (HostToolButton& button : buttons_) {
    if (is_list(button)) {
      const int width = button.rect.Width();
      button.rect = {at, button.rect.top, at + width, button.rect.bottom};
      at += width + 1;
    } else if (button.rect.right > limit - 2) {
      button.rect = {};
    }
  }
}

// Sets the field's text to its first checked entry, or to "None", and returns true when the text
// has changed. The entries are kept between calls and read again when there are none or the last
// reading is older than the limit, while the check marks are asked each time.
bool HostToolBar::UpdateDropDownText(HostToolButton& button) {
  const double now = kt::GetClock().MonotonicSeconds();
  if (button.entries.empty() || now - lists_read_ > kDropDownListSeconds) {
    button.entries = HostFrame::Instance().OpenDropDown(static_cast<std::int32_t>(button.command));
    lists_read_ = now;
  }
  std::string current = kNoEntryText;
  for (const auto& [text, id] : button.entries) {
    const kt::ui::CmdUI ui = CommandState(static_cast<std::uint32_t>(id));
    if (ui.check.value_or(0) != 0) {
      // An entry's update handler may give a text of its own, and this goes before the text the
      // entry had in the list.
      current = ui.text.value_or(text);
      break;
    }
  }
  current = WithoutMnemonics(current);
  if (current == button.current) return false;
  button.current = current;
  button.tool_tip = DropDownTip(button);
  if (tips_) tips_->UpdateTipText(button.tool_tip, this, button.command);
  Invalidate();
  return true;
}

// Asks the routing for the state of each button and repaints once if any differs. Returns whether
// something changed. Separators have no command and are skipped.
bool HostToolBar::UpdateStates() {
  bool changed = false;
  for (HostToolButton& button : buttons_) {
    if (button.command == 0) continue;
    if (button.drop_down && button.icon.width == 0 && UpdateDropDownText(button)) changed = true;
    // A drop-down opens its list whether or not a component handles its own command.
    const kt::ui::CmdUI ui = CommandState(button.command, !button.drop_down);
    // Without an answer a button counts as enabled and not checked, so a toolbar without a main
    // window is not greyed out.
    const bool enabled = ui.enabled.value_or(true);
    const bool checked = ui.check.value_or(0) != 0;
    if (enabled != button.enabled || checked != button.checked) changed = true;
    button.enabled = enabled;
    button.checked = checked;
  }
  if (changed) Invalidate();
  return changed;
}

// Returns the button under the point, or -1 for a separator or an empty place. When on_arrow is
// given it is written for a hit and left alone otherwise, so the caller sets it beforehand.
int HostToolBar::HitTest(Point p, bool* on_arrow) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const HostToolButton& button = buttons_[i];
    if (button.command == 0 || !Contains(button.rect, p)) continue;
    if (on_arrow != nullptr) {
      // A list field (a drop-down without an icon) opens its list wherever it is clicked.
      *on_arrow = button.drop_down &&
                  (button.icon.width == 0 || p.x >= button.rect.right - kToolDropDownWidth);
    }
    return static_cast<int>(i);
  }
  return -1;
}

// Clicks the button of a command wherever it stands, and returns 0 when the toolbar has none.
std::uint32_t HostToolBar::Click(std::uint32_t command, bool arrow) {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].command == command) return ClickButton(static_cast<int>(i), arrow);
  }
  return 0;
}

// Carries out a click and returns the command that was sent, or 0 when nothing was: a bad index, a
// disabled button, no main window, an empty list or a menu closed without a choice.
std::uint32_t HostToolBar::ClickButton(int index, bool arrow) {
  if (index < 0 || static_cast<std::size_t>(index) >= buttons_.size()) return 0;
  // The stored state may be old, so it is read again before the button is judged enabled.
  UpdateStates();
  // A copy, because the calls below run other code, which may rebuild the button list and make a
  // reference into it invalid.
  const HostToolButton button = buttons_[static_cast<std::size_t>(index)];
  if (!button.enabled) return 0;
  HostMainWindow* main = HostFrame::Instance().MainWindow();
  if (main == nullptr) return 0;
  std::uint32_t command = button.command;
  // A drop-down opens its list when the arrow was hit, and also when no component handles its own
  // command, since sending that would have no effect. A drop-down with a handler acts as a plain
  // button on its face.
  if (button.drop_down && (arrow || !HostFrame::Instance().HasCommandHandler(command))) {
    // The components fill the list; the chosen entry's command is sent.
    const auto entries = HostFrame::Instance().OpenDropDown(static_cast<std::int32_t>(command));
    kt::ui::Menu menu;
    for (const auto& [text, id] : entries) {
      menu.AppendItem(static_cast<std::uint32_t>(id), text);
      // The entries take their check mark and enable state from the same routing as the menus, so
      // the list agrees with what a menu shows for these commands.
      const kt::ui::CmdUI ui = CommandState(static_cast<std::uint32_t>(id));
      if (ui.check.value_or(0) != 0) menu.CheckItem(static_cast<std::uint32_t>(id), true);
      if (!ui.enabled.value_or(true)) menu.EnableItem(static_cast<std::uint32_t>(id), false);
    }
    if (menu.GetItemCount() == 0) return 0;
    const Point at = ClientToScreen(Point{button.rect.left, button.rect.bottom});
    command = kt::ui::TrackPopupMenu(menu, kt::ui::TPM_RETURNCMD | kt::ui::TPM_LEFTALIGN, at.x,
                                     at.y, GetHandle());
    if (command == 0) return 0;
  }
  main->SendMessage(kt::ui::WM_COMMAND, command, 0);
  // The message was sent and not posted, so the handler has finished and the new states can be
  // read here.
  UpdateStates();
  return command;
}

// Draws the stored state without asking the components for anything, so the buttons are as current
// as the last UpdateStates.
void HostToolBar::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  canvas.FillRect(client, kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  kt::ui::DrawLine(canvas, {client.left, client.bottom - 1}, {client.right - 1, client.bottom - 1},
                   kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW));
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const HostToolButton& button = buttons_[i];
    if (button.rect.right <= button.rect.left) continue;  // left out of a narrow bar
    if (button.command == 0) {
      kt::ui::DrawLine(canvas, {button.rect.left, button.rect.top},
                       {button.rect.left, button.rect.bottom - 1},
                       kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW));
      continue;
    }
    // pressed_ is set during a mouse click, and since ClickButton waits for its popup, the button
    // stays highlighted while its list is open.
    if (button.checked || static_cast<int>(i) == pressed_) {
      canvas.FillRect(button.rect, kt::ui::Rgb(204, 228, 247));
      kt::ui::FrameRect(canvas, button.rect, kt::ui::Rgb(0, 120, 215));
    }
    const Rect face{button.rect.left, button.rect.top, button.rect.left + kToolButtonSize,
                    button.rect.bottom};
    if (button.icon.width > 0) {
      // The icon is centred in the square face, which leaves out the arrow's part of a drop-down
      // button.
      kt::ui::DrawBitmap(canvas, face.left + (face.Width() - button.icon.width) / 2,
                         face.top + (face.Height() - button.icon.height) / 2, button.icon,
                         !button.enabled);
    } else if (button.drop_down) {
      // A list without an icon: a field with its current entry, as a drop-down list box.
      const Rect field{button.rect.left, button.rect.top + 1, button.rect.right,
                       button.rect.bottom - 1};
      canvas.FillRect(field, button.enabled ? kt::ui::GetSysColor(kt::ui::COLOR_WINDOW)
                                            : kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
      kt::ui::FrameRect(canvas, field, kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW));
      Rect text{field.left + 5, field.top, field.right - kToolDropDownWidth - 2, field.bottom};
      kt::ui::DrawText(canvas, button.current, text,
                       kt::ui::DT_SINGLELINE | kt::ui::DT_VCENTER | kt::ui::DT_END_ELLIPSIS |
                           kt::ui::DT_NOPREFIX,
                       button.enabled ? kt::ui::GetSysColor(kt::ui::COLOR_WINDOWTEXT)
                                      : kt::ui::GetSysColor(kt::ui::COLOR_GRAYTEXT));
    } else {
      // A command without an icon: a small grey square.
      Rect square{face.left + 6, face.top + 6, face.right - 6, face.bottom - 6};
      kt::ui::FrameRect(canvas, square, kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW));
    }
    if (button.drop_down) {
      const Rect arrow{button.rect.right - kToolDropDownWidth, button.rect.top, button.rect.right,
                       button.rect.bottom};
      kt::ui::DrawArrow(canvas, arrow, kt::ui::Arrow::kDown,
                        button.enabled ? kt::ui::GetSysColor(kt::ui::COLOR_BTNTEXT)
                                       : kt::ui::GetSysColor(kt::ui::COLOR_GRAYTEXT));
    }
  }
}

// The tips see each message first, since they follow the mouse by it, and they are dropped when
// the window is destroyed.
kt::ui::LResult HostToolBar::DefWindowProc(const kt::ui::Message& msg) {
  if (tips_) tips_->RelayEvent(msg);
  if (msg.id == kt::ui::WM_DESTROY) tips_.reset();
  if (msg.id == kt::ui::WM_SIZE) {
    // A new width can leave buttons out or bring them back, so the tools get the new rectangles
    // too. A tool with an empty rectangle covers no point.
    PlaceButtons();
    if (tips_) {
      for (const HostToolButton& button : buttons_) {
        if (button.command != 0 && !button.tool_tip.empty()) {
          tips_->SetToolRect(button.command, button.rect);
        }
      }
    }
    Invalidate();
  }
  if (msg.id == kt::ui::WM_LBUTTONDOWN) {
    bool arrow = false;
    pressed_ = HitTest(PointOf(msg.lparam), &arrow);
    Invalidate();
    // The index is kept in a local variable, so the click acts on the button that was hit even if
    // a further mouse message changes pressed_ first.
    const int index = pressed_;
    if (index >= 0) ClickButton(index, arrow);
    pressed_ = -1;
    Invalidate();
    return 0;
  }
  return Window::DefWindowProc(msg);
}

// ---- Status bar ----------------------------------------------------------------------------

namespace {
// The commands whose enabled state tells what the program is doing. SetRunStateCommands stores
// them; a command of 0 is treated as not set.
RunStateCommands& TheRunStateCommands() {
  static RunStateCommands commands;
  return commands;
}

// Both tests are needed for a certain answer: the state must say enabled outright, a missing one
// counts as no, and a component must really handle the command.
bool IsEnabledAndHandled(std::uint32_t command) {
  return command != 0 && CommandState(command).enabled.value_or(false) &&
         HostFrame::Instance().HasCommandHandler(command);
}
}  // namespace

void SetRunStateCommands(RunStateCommands commands) { TheRunStateCommands() = commands; }

// Works out the run state from what can be stopped: an enabled stop command means that the thing
// it stops is running. The suspended state comes first, because the stop commands may be enabled
// then too, and a simulation goes before a replay.
std::string RunStateText() {
  if (kt::host::GetRunState() == kt::host::kRunStateSuspended) return "Suspended";
  if (IsEnabledAndHandled(TheRunStateCommands().stop_simulation)) return "Running";
  if (IsEnabledAndHandled(TheRunStateCommands().stop_replay)) return "Replaying";
  return "Stopped";
}

// Takes the prefix off a source name, so "SimulationDataPoint-Wing" is shown as "Wing". An empty
// value, the text for no source and the bare prefix with nothing behind it all give "No data
// source"; any other text is shown unchanged.
std::string DataSourceStatusText(const std::string& value) {
  static const std::string kPrefix = "SimulationDataPoint-";
  if (value.compare(0, kPrefix.size(), kPrefix) == 0 && value.size() > kPrefix.size()) {
    return value.substr(kPrefix.size());
  }
  if (value.empty() || value == "No SimulationDataPoint" || value == kPrefix) {
    return "No data source";
  }
  return value;
}

std::string DataRateStatusText(const std::string& value) {
  // "DAQ: %4.0fx/s" pads the number: the bar shows it without the padding.
  std::string text;
  for (const char c : kt::Trim(value)) {
    // A blank is dropped when the text so far already ends in one, so a run shrinks to one blank:
    // "DAQ:   12x/s" becomes "DAQ: 12x/s".
    if (c == ' ' && !text.empty() && text.back() == ' ') continue;
    text.push_back(c);
  }
  return text;
}

// Turns the stored rate into the field's text: "59.94" gives "59.9 fps", a blank value gives an
// empty field, and a text that is not a number is shown as it is with the unit.
std::string FrameRateStatusText(const std::string& value) {
  if (kt::Trim(value).empty()) return {};
  const std::optional<double> rate = kt::ParseDouble(kt::Trim(value));
  if (!rate) return value + " fps";
  // No frame drawn for a while: the picture is still, not broken.
  if (*rate < 0.05) return "0 fps (still)";
  return kt::Format("%.1f fps", *rate);
}

// Collects the texts of all fields, in the order that FieldRect and the widths there expect, and
// repaints when one differs from what is shown. Returns whether that was so, which makes frequent
// calls cheap on the screen.
bool HostStatusBar::Refresh() {
  std::vector<std::string> fields;
  const std::vector<std::int32_t> activities = VhCKinetraProgressBarManager::ConnectedActivities();
  if (activities.empty()) {
    fields.push_back("Ready");
  } else {
    // With several activities connected, the newest is the one shown.
    const std::int32_t id = activities.back();
    const std::int32_t count = VhCKinetraProgressBarManager::GetProgressStepCount(id);
    // A count of 3 after one step gives "Working... 1/3". Without a count the numbers are left
    // out.
    fields.push_back(count > 0
                         ? kt::Format("Working... %d/%d",
                                      VhCKinetraProgressBarManager::GetProgressPosition(id), count)
                         : std::string("Working..."));
  }
  fields.push_back(RunStateText());
  const auto& variables = kt::host::ApplicationVariables::Instance();
  fields.push_back(DataSourceStatusText(variables.Get("simulationDatapointInfo").value_or("")));
  fields.push_back(DataRateStatusText(variables.Get("DaqPerSecond").value_or("")));
  // Frames a stream lost on the way ("48 frames lost since 12:03:05"), while there are any.
  fields.push_back(variables.Get("simulationDataLoss").value_or(""));
  fields.push_back(FrameRateStatusText(variables.Get("fps").value_or("")));
  if (fields == fields_) return false;
  fields_ = std::move(fields);
  Invalidate();
  return true;
}

// With a client 1000 wide and no lost frames the fixed fields need 90 + 210 + 130 + 90 = 520 and
// keep their widths: the frame rate covers 910 to 1000, the data rate 780 to 910, the source 570
// to 780, the run state 480 to 570, and the first field the rest.
Rect HostStatusBar::FieldRect(std::size_t index) const {
  // Fixed widths from the right: frame rate, lost frames (only while there are any), data rate,
  // data source, run state; the first field takes the rest.
  static const int kWidths[] = {0, 90, 210, 130, 200, 90};
  // The first field ("Ready", "Working... 1/3") keeps this much in a narrow window; the fixed
  // fields then share the rest in their proportions (their texts end in "...").
  constexpr int kFirstLeast = 70;
  const auto full_width = [&](std::size_t i) {
    // The field for lost frames takes no width while its text is empty, so its neighbours close
    // up.
    if (i == kLossField && (fields_.size() <= kLossField || fields_[kLossField].empty())) return 0;
    return kWidths[i];
  };
  const Rect client = GetClientRect();
  int fixed = 0;
  for (std::size_t i = 1; i < kFieldCount; ++i) fixed += full_width(i);
  const int room = std::max(0, client.Width() - kFirstLeast);
  const auto width = [&](std::size_t i) {
    // In a client 330 wide the room is 330 - 70 = 260, half of the 520 needed, so the fixed fields
    // shrink to 45, 105, 65 and 45 and the first keeps its 70. The multiplication comes before the
    // division, since room / fixed in whole numbers would be 0.
    return fixed > room ? full_width(i) * room / fixed : full_width(i);
  };
  int right = client.right;
  // Walks in from the right edge past the fields that lie to the right of the wanted one.
  for (std::size_t i = kFieldCount - 1; i > index; --i) right -= width(i);
  const int left = index == 0 ? client.left : right - width(index);
  return {left, client.top, right, client.bottom};
}

void HostStatusBar::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  canvas.FillRect(client, kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  kt::ui::DrawLine(canvas, {client.left, client.top}, {client.right - 1, client.top},
                   kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW));
  for (std::size_t i = 0; i < fields_.size() && i < kFieldCount; ++i) {
    Rect field = FieldRect(i);
    // An empty field, such as that of lost frames without a text, gets neither a dividing line nor
    // a text.
    if (field.right <= field.left) continue;
    field.top += 3;
    field.bottom -= 2;
    if (i > 0) {
      kt::ui::DrawLine(canvas, {field.left, field.top}, {field.left, field.bottom - 1},
                       kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW));
    }
    Rect text{field.left + 6, field.top, field.right - 4, field.bottom};
    // Lost frames are an alarm: dark red.
    const kt::ui::ColorRef color =
        i == kLossField ? kt::ui::Rgb(176, 0, 0) : kt::ui::GetSysColor(kt::ui::COLOR_BTNTEXT);
    kt::ui::DrawText(
        canvas, fields_[i], text,
        kt::ui::DT_SINGLELINE | kt::ui::DT_VCENTER | kt::ui::DT_END_ELLIPSIS | kt::ui::DT_NOPREFIX,
        color);
  }
}

// ---- Property grid -------------------------------------------------------------------------

namespace {

// The attribute model is asked for at each use, and the result is empty when no component offers
// it, so callers test it.
ComPtr<IAttributeModel> Model() {
  return kt::host::GetService<IAttributeModel>(IAttributeModel::kIid);
}

// Finds an attribute by the ids that a row keeps. The grid holds no attribute pointers between
// calls, so a row whose object has since gone ends here with an empty result.
ComPtr<IModelAttribute> FindAttribute(const std::string& object_id, const std::string& name) {
  ComPtr<IAttributeModel> model = Model();
  if (!model) return {};
  ComPtr<IModelObject> object;
  if (FAILED(model->GetObject(object_id, object.Put())) || !object) return {};
  ComPtr<IModelAttribute> attribute;
  if (FAILED(object->GetAttribute(name, attribute.Put()))) return {};
  return attribute;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  for (const std::string& part : kt::Split(text, ' ')) {
    // Several blanks in a row give empty parts, which are dropped: "10  20 30" gives three words.
    const std::string word = kt::Trim(part);
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// Short names of the model's object types (the heading of an object's rows).
constexpr const char* kObjectTypeNames[] = {
    "atmospherics", "window layout", "render settings", "view",  "instrument",
    "observer",     "static body",   "movable body",    "track", "free observer"};

// Both the type and the ending of the name must fit: an intTupel3 named "background_color" is a
// colour, while another intTupel3 stays plain text.
bool IsColorAttribute(const std::string& name, const std::string& type_name) {
  return (type_name == "intTupel3" || type_name == "intTupel4") && name.size() >= 5 &&
         name.compare(name.size() - 5, 5, "color") == 0;
}

// Reads the first three numbers as red, green and blue. Missing or unreadable ones count as 0 and
// the others are held to 0 to 255: "300 -5 12 7" gives 255, 0, 12, and the fourth number plays no
// part.
kt::ui::ColorRef ParseColor(const std::string& text) {
  const std::vector<std::string> parts = SplitWords(text);
  int rgb[3] = {0, 0, 0};
  for (std::size_t i = 0; i < 3 && i < parts.size(); ++i) {
    rgb[i] = std::clamp(kt::ParseInt32(parts[i]).value_or(0), 0, 255);
  }
  return kt::ui::Rgb(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

// Asks the provider for the values a property can be chosen from. An empty result means that the
// property has no list and is edited as text. Type 5 is the observer in the table of type names,
// and "attached_to" has a list for that type alone.
std::vector<std::string> PropertyChoices(const std::string& name, std::int32_t object_type) {
  ComPtr<IPropertyGridInfoProvider> provider =
      kt::host::GetService<IPropertyGridInfoProvider>(IPropertyGridInfoProvider::kIid);
  if (!provider) return {};
  SAFEARRAY list(VT_BSTR);
  // Stays a failure for a name that none of the branches know, which leads to the empty result
  // below.
  HRESULT hr = E_NOTIMPL;
  if (name == "simulation_data_index") {
    hr = provider->GetBodyStreamChoices(&list);
  } else if (name == "signal_name") {
    hr = provider->GetInstrumentSignalChoices(&list);
  } else if (name == "observer") {
    hr = provider->GetObserverNames(&list);
  } else if (name == "attached_to" && object_type == 5) {
    hr = provider->GetMovableBodyNames(&list);
  }
  std::vector<std::string> choices;
  if (FAILED(hr) || FAILED(list.ToStrings(&choices))) return {};
  // Put in front of the body names, so that the user can also choose to attach to nothing.
  if (name == "attached_to" && object_type == 5) choices.insert(choices.begin(), "Not connected");
  return choices;
}

// Makes the object the whole selection and returns false if that does not succeed. The object is
// looked up before the selection is cleared, so an unknown id leaves the present selection as it
// is.
bool SelectModelObject(const std::string& id) {
  ComPtr<IAttributeModel> model = Model();
  ComPtr<IModelObject> object;
  if (id.empty() || !model || FAILED(model->GetObject(id, object.Put())) || !object) return false;
  ComPtr<IHostModelService> service =
      kt::host::GetService<IHostModelService>(kt::host::SID_ModelService);
  return service && SUCCEEDED(service->ClearSelection()) && SUCCEEDED(service->SelectObject(id, 1));
}

// Reads the selected objects and their attributes into new rows, and replaces the shown rows when
// the selection, an object id, a name or a value differs. Returns whether it did. Without a model
// the new list is empty; an object that can no longer be read is skipped.
bool PropertyGrid::Refresh() {
  if (editing_) return false;  // the values stay while the user edits one
  std::vector<PropertyRow> rows;
  ComPtr<IAttributeModel> model = Model();
  const std::vector<std::string> selection = kt::host::GetModelSelection();
  if (model) {
    for (const std::string& id : selection) {
      ComPtr<IModelObject> object;
      if (FAILED(model->GetObject(id, object.Put())) || !object) continue;
      std::int32_t type = -1;
      object->GetObjectType(&type);
      SAFEARRAY attributes;
      if (FAILED(object->GetAttributes(&attributes))) continue;
      // A heading is a read-only row without a type name, and PaintClient knows it by that. It is
      // completed after the loop, because the object's display name turns up among the attributes.
      PropertyRow heading;
      heading.object_id = id;
      heading.read_only = true;
      // Collected apart from rows so that the heading, finished later, can still go in before
      // them.
      std::vector<PropertyRow> object_rows;
      for (std::int32_t i = 0; i < static_cast<std::int32_t>(attributes.Count()); ++i) {
        ComPtr<IModelAttribute> attribute;
        if (const auto* element = attributes.At(i)) attribute.QueryFrom(element->AsUnknown());
        if (!attribute) continue;
        PropertyRow row;
        row.object_id = id;
        BSTR text;
        if (SUCCEEDED(attribute->GetName(&text))) row.name = text;
        if (SUCCEEDED(attribute->GetTypeName(&text))) row.type_name = text;
        if (SUCCEEDED(attribute->GetValueText(&text))) row.value = text;
        // These two identify the object and are not for the user to change. The object_type row is
        // also where the type for the choices is read below.
        row.read_only = row.name == "internal_id" || row.name == "object_type";
        row.color = IsColorAttribute(row.name, row.type_name);
        if (row.name == "name") heading.value = row.value;
        object_rows.push_back(std::move(row));
      }
      heading.name = kt::Format("%s (%s)", id.c_str(),
                                type >= 0 && type <= 9 ? kObjectTypeNames[type] : "object");
      rows.push_back(std::move(heading));
      for (PropertyRow& row : object_rows) rows.push_back(std::move(row));
    }
  }
  const bool same =
      selection == selection_ && rows.size() == rows_.size() &&
      std::equal(rows.begin(), rows.end(), rows_.begin(),
                 [](const PropertyRow& a, const PropertyRow& b) {
                   return a.object_id == b.object_id && a.name == b.name && a.value == b.value;
                 });
  if (same) return false;
  // Choices are asked only for a changed selection (the provider builds its lists anew).
  for (PropertyRow& row : rows) {
    if (row.read_only || row.color) continue;
    std::int32_t type = -1;
    for (const PropertyRow& other : rows) {
      if (other.object_id == row.object_id && other.name == "object_type") {
        type = kt::ParseInt32(other.value).value_or(-1);
      }
    }
    row.choices = PropertyChoices(row.name, type);
  }
  selection_ = selection;
  rows_ = std::move(rows);
  ScrollTo(selection_ != selection ? 0 : scroll_);
  Invalidate();
  return true;
}

kt::ui::ScrollBar* PropertyGrid::VerticalBar() const { return bar_.get(); }

// The width left for the rows beside the scroll bar, when that is visible. Painting, hit testing
// and the editor's place all build on it, so they agree when the bar comes or goes.
int PropertyGrid::RowsWidth() const {
  const int width = GetClientRect().Width();
  return bar_ && bar_->IsWindowVisible() ? std::max(0, width - kScrollBarWidth) : width;
}

// Moves the rows to a position in pixels, held between 0 and the last one that still fills the
// grid, and brings the scroll bar in line. Calling it with the present position is how the other
// methods adapt to a new row count or size.
void PropertyGrid::ScrollTo(int position) {
  const Rect client = GetClientRect();
  const int content = static_cast<int>(rows_.size()) * kRowHeight;
  const int most = std::max(0, content - client.Height());
  const int next = std::clamp(position, 0, most);
  // The editor is a child window at a fixed place, so it would stay behind while its row moves
  // away. The edit is therefore finished, with its value taken over, before the rows move.
  if (next != scroll_ && editing_) EndEdit(true);
  scroll_ = next;
  if (!IsWindow()) return;
  if (!bar_) {
    bar_ = std::make_unique<kt::ui::ScrollBar>();
    if (!bar_->Create(kt::ui::SBS_VERT, {0, 0, kScrollBarWidth, 1}, GetHandle(), kScrollBarId)) {
      bar_.reset();
      return;
    }
  }
  const bool needed = content > client.Height() && client.Height() > 0;
  // The range ends at the last pixel. By the usual Windows rule the thumb reaches end - page + 1:
  // with a content of 400 and a height of 150 that is 399 - 150 + 1 = 250, the same as most above.
  bar_->SetScrollRange(0, std::max(0, content - 1));
  bar_->SetPageSize(client.Height());
  bar_->SetScrollPos(scroll_);
  const Rect place{client.right - kScrollBarWidth, 0, client.right, client.bottom};
  if (bar_->GetRectInParent() != place) bar_->MoveWindow(place);
  if (bar_->IsWindowVisible() != needed) {
    bar_->ShowWindow(needed ? kt::ui::SW_SHOW : kt::ui::SW_HIDE);
  }
  Invalidate();
}

// The names take 45 percent of the row's width but at least 80: rows 300 wide put the column at
// 135, rows 100 wide at 80.
int PropertyGrid::ValueColumn() const { return std::max(80, RowsWidth() * 45 / 100); }

// The row's place in the client area after scrolling. Rows above the visible part get a negative
// top, which callers can use as it is.
Rect PropertyGrid::RowRect(std::size_t index) const {
  const int top = static_cast<int>(index) * kRowHeight - scroll_;
  return {0, top, RowsWidth(), top + kRowHeight};
}

// Finds the next row with this name at or behind a position, so a caller can step through several
// selected objects by passing the last result plus one. Returns -1 when there is none.
int PropertyGrid::FindRow(const std::string& name, std::size_t after) const {
  for (std::size_t i = after; i < rows_.size(); ++i) {
    if (rows_[i].name == name && !rows_[i].object_id.empty()) return static_cast<int>(i);
  }
  return -1;
}

// The editor is kept by its handle and looked up when needed, so a window that has gone gives no
// stale pointer.
kt::ui::Window* PropertyGrid::Editor() const { return kt::ui::Window::FromHandle(editor_); }

// Starts editing a row, after dropping an edit that is still open. A colour opens the colour
// dialog, a row with choices gets a drop-down list, and any other row a text field. Returns false
// for headings, read-only rows and an editor that could not be created; a cancelled colour dialog
// still counts as handled.
bool PropertyGrid::BeginEdit(std::size_t index) {
  EndEdit(false);
  if (index >= rows_.size() || rows_[index].read_only || rows_[index].name.empty()) return false;
  const PropertyRow& row = rows_[index];
  Rect cell = RowRect(index);
  cell.left = ValueColumn() + 1;
  if (row.color) {
    kt::ui::ColorDialog dialog(ParseColor(row.value), GetHandle());
    if (dialog.DoModal() != static_cast<int>(kt::ui::IDOK)) return true;
    const kt::ui::ColorRef color = dialog.GetColor();
    std::string text =
        kt::Format("%d %d %d", kt::ui::RedOf(color), kt::ui::GreenOf(color), kt::ui::BlueOf(color));
    if (row.type_name == "intTupel4") {
      const std::vector<std::string> parts = SplitWords(row.value);
      // The dialog knows three parts, so the fourth of an intTupel4 is carried over from the old
      // value, or set to 255 when there is none: "10 20 30 128" with a new red becomes "255 0 0
      // 128".
      text += " " + (parts.size() > 3 ? parts[3] : std::string("255"));
    }
    SetValue(index, text);
    return true;
  }
  editing_ = index;
  if (!row.choices.empty()) {
    auto* combo = new kt::ui::ComboBox;
    combo->SetAutoDelete(true);
    // The height of a combo box includes its opened list, so the cell is made eight rows high,
    // though the closed box covers about one.
    cell.bottom = cell.top + kRowHeight * 8;
    if (!combo->Create(kt::ui::WS_CHILD | kt::ui::WS_VISIBLE | kt::ui::CBS_DROPDOWNLIST, cell,
                       GetHandle(), kComboId)) {
      delete combo;
      // Without this reset Refresh would return at once from now on, and the grid would no longer
      // follow the selection.
      editing_.reset();
      return false;
    }
    for (const std::string& choice : row.choices) combo->AddString(choice);
    combo->SetCurSel(combo->FindStringExact(-1, row.value));
    // The handle is stored before the focus moves, because the key handling recognises the
    // editor's messages by it.
    editor_ = combo->GetHandle();
    combo->SetFocus();
    return true;
  }
  auto* edit = new kt::ui::Edit;
  edit->SetAutoDelete(true);
  if (!edit->Create(kt::ui::WS_CHILD | kt::ui::WS_VISIBLE | kt::ui::ES_AUTOHSCROLL, cell,
                    GetHandle(), kEditId)) {
    delete edit;
    editing_.reset();
    return false;
  }
  edit->SetWindowText(row.value);
  // The whole text is selected, so that typing replaces the old value.
  edit->SetSel(0, static_cast<int>(row.value.size()));
  editor_ = edit->GetHandle();
  edit->SetFocus();
  return true;
}

// Closes the editor and, with commit set, writes its text if it differs from the row's value. Does
// nothing when no edit is open, so callers need not ask first.
void PropertyGrid::EndEdit(bool commit) {
  if (!editing_) return;
  const std::size_t index = *editing_;
  std::optional<std::string> text;
  if (kt::ui::Window* editor = Editor()) {
    if (auto* combo = dynamic_cast<kt::ui::ComboBox*>(editor)) {
      // A list with no chosen entry leaves the text unset, and then the row keeps its value even
      // with commit.
      if (combo->GetCurSel() >= 0) text = combo->GetLBText(combo->GetCurSel());
    } else {
      text = editor->GetWindowText();
    }
  }
  // The state is cleared before the window is destroyed. Destroying a focused text field can
  // report the loss of focus, which leads through OnCommand back into this method, and that inner
  // call then returns at once. The cleared state also lets the Refresh in SetValue work.
  editing_.reset();
  const kt::ui::Handle editor = editor_;
  editor_ = 0;
  if (kt::ui::Window* window = kt::ui::Window::FromHandle(editor)) window->DestroyWindow();
  if (commit && text && index < rows_.size() && *text != rows_[index].value) SetValue(index, *text);
  Invalidate();
}

bool PropertyGrid::SetValue(std::size_t index, const std::string& text) {
  if (index >= rows_.size() || rows_[index].read_only) return false;
  // A copy, since Refresh replaces the rows while the name and the id are still needed for the
  // messages.
  const PropertyRow row = rows_[index];
  ComPtr<IModelAttribute> attribute = FindAttribute(row.object_id, row.name);
  if (!attribute) return false;
  // A value that is not taken is told where the user looks, and the row shows what it keeps.
  const auto refuse = [&](const std::string& why) {
    kt::Log(kt::LogLevel::kWarning, "Host",
            "the property " + row.name + " of " + row.object_id + " refused \"" + text + "\"" +
                (why.empty() ? std::string() : ": " + why));
    // The rows are read again first, so that the message can name the value the attribute really
    // has now. The row may have moved or gone by then, so it is used only if name and object still
    // match; otherwise the old value is shown.
    Refresh();
    const std::string value = index < rows_.size() && rows_[index].name == row.name &&
                                      rows_[index].object_id == row.object_id
                                  ? rows_[index].value
                                  : row.value;
    kt::ui::MessageBox(GetHandle(),
                       "\"" + text + "\" is not a valid value of " + row.name +
                           (why.empty() ? std::string() : ": " + why) + ".\n\n" + row.name +
                           " keeps its value \"" + value + "\".",
                       "Kinetra", kt::ui::MB_OK | kt::ui::MB_ICONWARNING);
    return false;
  };
  // The value in the attribute's own type: numbers as numbers, tuples and texts as text.
  kt::com::Variant value(text);
  if (row.type_name == "int") {
    const auto number = kt::ParseInt32(kt::Trim(text));
    if (!number) return refuse("it is not a whole number");
    value = kt::com::Variant(*number);
  } else if (row.type_name == "float") {
    const auto number = kt::ParseDouble(kt::Trim(text));
    if (!number) return refuse("it is not a number");
    value = kt::com::Variant(*number);
  }
  // The error description is taken before refuse starts its own work, since the model calls in
  // Refresh could put another error in its place.
  if (FAILED(attribute->SetValue(value))) return refuse(kt::com::TakeErrorDescription());
  RecordHostCall("PropertyGrid.SetValue " + row.object_id + " " + row.name + "=" + text);
  // Reads the value back from the model, so the row shows what the attribute made of the input and
  // not merely what was typed.
  Refresh();
  return true;
}

void PropertyGrid::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  canvas.FillRect(client, kt::ui::GetSysColor(kt::ui::COLOR_WINDOW));
  const int column = ValueColumn();
  const kt::ui::ColorRef grid = kt::ui::Rgb(225, 225, 225);
  if (rows_.empty()) {
    Rect text{client.left + 6, client.top + 4, client.right - 4, client.top + 4 + kRowHeight};
    kt::ui::DrawText(canvas, "Select an object in the navigator", text,
                     kt::ui::DT_SINGLELINE | kt::ui::DT_VCENTER | kt::ui::DT_NOPREFIX,
                     kt::ui::GetSysColor(kt::ui::COLOR_GRAYTEXT));
    return;
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Rect r = RowRect(i);
    // Rows outside the visible part are skipped; the loop still goes through all of them because
    // their places follow from the index.
    if (r.bottom < client.top || r.top > client.bottom) continue;
    const PropertyRow& row = rows_[i];
    const bool heading = row.read_only && row.type_name.empty();
    if (heading) {
      canvas.FillRect(r, kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
      Rect text{r.left + 4, r.top, r.right - 4, r.bottom};
      // The display name goes first when the object has one, as in "Left wing  b7 (static body)";
      // otherwise the id and type stand alone.
      const std::string title = row.value.empty() ? row.name : row.value + "  " + row.name;
      kt::ui::DrawText(canvas, title, text,
                       kt::ui::DT_SINGLELINE | kt::ui::DT_VCENTER | kt::ui::DT_END_ELLIPSIS |
                           kt::ui::DT_NOPREFIX,
                       kt::ui::GetSysColor(kt::ui::COLOR_BTNTEXT), kt::ui::BoldFont());
      continue;
    }
    if (editing_ && *editing_ == i) {
      canvas.FillRect({r.left, r.top, column, r.bottom},
                      kt::ui::GetSysColor(kt::ui::COLOR_HIGHLIGHT));
    }
    kt::ui::DrawLine(canvas, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, grid);
    kt::ui::DrawLine(canvas, {column, r.top}, {column, r.bottom - 1}, grid);
    Rect name{r.left + 14, r.top, column - 2, r.bottom};
    kt::ui::DrawText(
        canvas, row.name, name,
        kt::ui::DT_SINGLELINE | kt::ui::DT_VCENTER | kt::ui::DT_END_ELLIPSIS | kt::ui::DT_NOPREFIX,
        editing_ && *editing_ == i ? kt::ui::GetSysColor(kt::ui::COLOR_HIGHLIGHTTEXT)
                                   : kt::ui::GetSysColor(kt::ui::COLOR_WINDOWTEXT));
    Rect value{column + 4, r.top, r.right - 4, r.bottom};
    if (row.color) {
      const Rect swatch{value.left, r.top + 4, value.left + 20, r.bottom - 4};
      canvas.FillRect(swatch, ParseColor(row.value));
      kt::ui::FrameRect(canvas, swatch, kt::ui::Rgb(0, 0, 0));
      // Moves the text to the right of the colour sample, which is 20 wide, with a gap of 6.
      value.left += 26;
    }
    kt::ui::DrawText(
        canvas, row.value, value,
        kt::ui::DT_SINGLELINE | kt::ui::DT_VCENTER | kt::ui::DT_END_ELLIPSIS | kt::ui::DT_NOPREFIX,
        row.read_only ? kt::ui::GetSysColor(kt::ui::COLOR_GRAYTEXT)
                      : kt::ui::GetSysColor(kt::ui::COLOR_WINDOWTEXT));
    if (!row.choices.empty()) {
      kt::ui::DrawArrow(canvas, {r.right - 16, r.top, r.right - 2, r.bottom}, kt::ui::Arrow::kDown,
                        kt::ui::GetSysColor(kt::ui::COLOR_BTNTEXT));
    }
  }
}

kt::ui::LResult PropertyGrid::DefWindowProc(const kt::ui::Message& msg) {
  if (msg.id == kt::ui::WM_LBUTTONDOWN || msg.id == kt::ui::WM_LBUTTONDBLCLK) {
    const Point p = PointOf(msg.lparam);
    // The rows of what is chosen now: the grid follows the choice when the program is next idle,
    // and a click that comes before (a busy program, a quick user) would edit the object chosen
    // before it.
    Refresh();
    // Taking the focus makes an open text field lose it, and OnCommand then takes its value over.
    // This comes before the search below, so the click is matched with the rows as they are after
    // that change.
    SetFocus();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (Contains(RowRect(i), p)) {
        // A single click edits in the value column, while a double click edits from the name as
        // well. A single click on a name, or one below the rows, just finishes an open edit.
        if (p.x >= ValueColumn() || msg.id == kt::ui::WM_LBUTTONDBLCLK) {
          BeginEdit(i);
        } else {
          EndEdit(true);
        }
        return 0;
      }
    }
    EndEdit(true);
    return 0;
  }
  if (msg.id == kt::ui::WM_MOUSEWHEEL) {
    const int delta = static_cast<std::int16_t>(kt::ui::HiWord(msg.wparam));
    // One notch of the wheel is 120 and moves three rows: a delta of 120 scrolls up by three row
    // heights, and -240 scrolls down by six. The cast above keeps the sign of a turn towards the
    // user.
    ScrollTo(scroll_ - delta / 120 * 3 * kRowHeight);
    return 0;
  }
  if (msg.id == kt::ui::WM_VSCROLL) {
    // The scroll bar: a row a line, the grid's height a page, the thumb where it is dragged.
    const int page = std::max(kRowHeight, GetClientRect().Height() - kRowHeight);
    switch (kt::ui::LoWord(msg.wparam)) {
      case kt::ui::SB_LINEUP:
        ScrollTo(scroll_ - kRowHeight);
        break;
      case kt::ui::SB_LINEDOWN:
        ScrollTo(scroll_ + kRowHeight);
        break;
      case kt::ui::SB_PAGEUP:
        ScrollTo(scroll_ - page);
        break;
      case kt::ui::SB_PAGEDOWN:
        ScrollTo(scroll_ + page);
        break;
      case kt::ui::SB_THUMBTRACK:
      case kt::ui::SB_THUMBPOSITION:
        ScrollTo(static_cast<int>(kt::ui::HiWord(msg.wparam)));
        break;
      default:
        break;
    }
    return 0;
  }
  if (msg.id == kt::ui::WM_SIZE) {
    // A taller grid allows less scrolling, so the position is checked again and the bar gets its
    // new place and page size.
    ScrollTo(scroll_);
    return Window::DefWindowProc(msg);
  }
  return Window::DefWindowProc(msg);
}

// The keys go to the editor's window and not to the grid, so they are caught here before they are
// delivered. Return takes the value over and Escape drops it; returning true keeps the editor from
// seeing the key as well.
bool PropertyGrid::PreTranslateMessage(kt::ui::Message& msg) {
  if (msg.id == kt::ui::WM_KEYDOWN && editing_ && msg.window == editor_) {
    if (msg.wparam == kt::ui::VK_RETURN) {
      EndEdit(true);
      return true;
    }
    if (msg.wparam == kt::ui::VK_ESCAPE) {
      EndEdit(false);
      return true;
    }
  }
  return Window::PreTranslateMessage(msg);
}

// A choice from the list is taken over at once, and a text field is taken over when it loses the
// focus. EndEdit ignores a notice that comes after the edit has ended.
bool PropertyGrid::OnCommand(kt::ui::WParam wparam, kt::ui::LParam lparam) {
  if (kt::ui::LoWord(wparam) == kComboId && kt::ui::HiWord(wparam) == kt::ui::CBN_SELCHANGE) {
    EndEdit(true);
    return true;
  }
  if (kt::ui::LoWord(wparam) == kEditId && kt::ui::HiWord(wparam) == kt::ui::EN_KILLFOCUS) {
    EndEdit(true);
    return true;
  }
  return Window::OnCommand(wparam, lparam);
}

// Gives the path of the file for the main window's settings in the user's settings folder. It only
// builds the path and does not create or check the file.
std::string FrameSettingsPath() {
  return (std::filesystem::path(kt::host::GetHostFolderPaths().user_settings) / "main-frame.ini")
      .string();
}

}  // namespace kt::kernel
