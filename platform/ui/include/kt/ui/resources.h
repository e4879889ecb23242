// The resource side of the window system: menus, dialog templates and toolbars built from the
// resource library's data (kt/res/resources.h), and the source that dialogs and menus load
// their templates from by id.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kt/res/resources.h"
#include "kt/ui/dialog.h"
#include "kt/ui/menu.h"

namespace kt::ui {

// Where templates come from. The component wires its resource chain in here; each function may
// be empty (nothing found).
struct ResourceSource {
  std::function<const res::DialogTemplate*(std::uint32_t id)> dialog;
  std::function<const res::DialogInitData*(std::uint32_t id)> dialog_init;
  std::function<const res::MenuTemplate*(std::uint32_t id)> menu;
  std::function<const res::ToolbarTemplate*(std::uint32_t id)> toolbar;
  std::function<std::optional<std::string>(std::uint32_t id)> string;
};
void SetResourceSource(ResourceSource source);
const ResourceSource& GetResourceSource();

// Conversions. Dialog units become pixels with the base units of the layer's dialog font
// (GetDialogBaseUnits: x * average character width / 4, y * line height / 8). Init data adds its
// strings to the combo and list boxes.
Menu MenuFromTemplate(const res::MenuTemplate& menu);
Menu MenuFromItems(const std::vector<res::MenuItem>& items);
DialogLayout DialogLayoutFromTemplate(const res::DialogTemplate& dialog,
                                      const res::DialogInitData* init = nullptr);
ToolBar ToolBarFromTemplate(const res::ToolbarTemplate& toolbar);
Rect DialogUnitsToPixels(const res::DialogRect& rect);

// A control whose text does not fit its rectangle at the layer's font: the space the text needs
// (as the control lays it out: one line, or wrapped at the control's width) and the rectangle.
struct TextOverflow {
  std::int32_t control_id = -1;
  std::string text;
  Size needed;
  Rect rect;
};
// The controls of the layout (statics, buttons, check boxes, radio buttons, group boxes) whose
// texts overflow their rectangles; empty when everything fits.
std::vector<TextOverflow> FindTextOverflows(const DialogLayout& layout);

// Two visible controls of one layout whose rectangles share pixels (each text may fit its own
// rectangle and still run into its neighbour's). Frames that hold other controls (group boxes,
// tab controls, etched and black or grey frames and lines) are left out; a combo box counts with
// its field's height, a spin button with its buddy (the control before it) beside it may touch
// that one.
struct ControlOverlap {
  std::int32_t first_id = -1;
  std::string first_text;
  Rect first;
  std::int32_t second_id = -1;
  std::string second_text;
  Rect second;
};
std::vector<ControlOverlap> FindControlOverlaps(const DialogLayout& layout);

// Lookups through the resource source; nullopt when absent.
std::optional<Menu> LoadMenu(std::uint32_t id);
std::optional<ToolBar> LoadToolBar(std::uint32_t id);
std::optional<std::string> LoadString(std::uint32_t id);

}  // namespace kt::ui
