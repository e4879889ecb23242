/*
 * Converts resource templates for menus, dialogs and toolbars into the layer's own Menu,
 * DialogLayout and ToolBar objects. One shared source holds the lookup callbacks: each Load
 * function asks its callback for an id and, for menus and toolbars, passes the template it finds
 * to the matching converter. Until a callback is set, its Load function returns nullopt. The
 * converters never touch the source, so they also work on a template obtained elsewhere.
 */
#include "kt/ui/resources.h"

#include "kt/ui/draw.h"

namespace kt::ui {

namespace {
ResourceSource& Source() {
  // Created on first use and never deleted, so it stays valid for code that runs during static
  // destruction.
  static auto* source = new ResourceSource();
  return *source;
}

// Bits without a line here are dropped.
std::uint32_t MenuFlags(std::uint32_t res_flags) {
  std::uint32_t flags = 0;
  if (res_flags & res::kMenuChecked) flags |= MF_CHECKED;
  if (res_flags & res::kMenuGrayed) flags |= MF_GRAYED;
  if (res_flags & res::kMenuDisabled) flags |= MF_DISABLED;
  if (res_flags & res::kMenuDefault) flags |= MF_DEFAULT;
  if (res_flags & res::kMenuRadio) flags |= MF_RADIOCHECK;
  return flags;
}
}  // namespace

void SetResourceSource(ResourceSource source) { Source() = std::move(source); }
const ResourceSource& GetResourceSource() { return Source(); }

Menu MenuFromItems(const std::vector<res::MenuItem>& items) {
  Menu menu;
  for (const auto& item : items) {
    if (item.IsSeparator()) {
      menu.AppendSeparator();
    } else if (item.IsPopup()) {
      auto popup = std::make_unique<Menu>(MenuFromItems(item.children));
      menu.AppendPopup(item.text, std::move(popup));
      // The popup's flags are merged in after appending, into the last item, because AppendPopup
      // is not given them.
      if (MenuItem* added = menu.GetItem(menu.GetItemCount() - 1)) {
        added->flags |= MenuFlags(item.flags);
      }
    } else {
      menu.AppendItem(item.id, item.text, MenuFlags(item.flags));
    }
  }
  return menu;
}

Menu MenuFromTemplate(const res::MenuTemplate& menu) { return MenuFromItems(menu.items); }

Rect DialogUnitsToPixels(const res::DialogRect& r) {
  // A dialog unit is a quarter of the dialog font's average character width across and an
  // eighth of its line height down, so a template's texts fit at the font the layer draws with.
  const Size base = GetDialogBaseUnits();
  // Adding half the divisor rounds to nearest: with base.cx 7, 10 units give (70 + 2) / 4 = 18,
  // not 17.
  const auto x = [&](int v) { return (v * base.cx + 2) / 4; };
  const auto y = [&](int v) { return (v * base.cy + 4) / 8; };
  const int left = x(r.x);
  const int top = y(r.y);
  // The far edges are converted from the sums, so touching controls share an edge: with base.cx 7,
  // x 2 and cx 2 end at pixel 7, where a control at x 4 starts.
  return {left, top, x(r.x + r.cx), y(r.y + r.cy)};
}

DialogLayout DialogLayoutFromTemplate(const res::DialogTemplate& dialog,
                                      const res::DialogInitData* init) {
  DialogLayout layout;
  // A template identified by something other than a number gets id 0.
  layout.id = dialog.id.IsNumber() ? dialog.id.Number() : 0;
  layout.caption = dialog.caption;
  layout.style = dialog.style;
  layout.ex_style = dialog.ex_style;
  layout.rect = DialogUnitsToPixels(dialog.rect);
  for (const auto& c : dialog.controls) {
    ControlLayout control;
    control.id = c.id;
    control.class_name = c.class_name;
    control.text = c.text;
    control.style = c.style | WS_CHILD;
    control.ex_style = c.ex_style;
    control.rect = DialogUnitsToPixels(c.rect);
    layout.controls.push_back(std::move(control));
  }
  if (init) {
    for (const auto& e : init->entries) layout.init_strings.push_back({e.control_id, e.text});
  }
  return layout;
}

ToolBar ToolBarFromTemplate(const res::ToolbarTemplate& toolbar) {
  ToolBar bar;
  bar.resource_id = toolbar.id.IsNumber() ? toolbar.id.Number() : 0;
  bar.button_size = {toolbar.button_width, toolbar.button_height};
  // Separators use up no image: commands 10, 0, 11 give the two buttons images 0 and 1.
  int image = 0;
  for (std::uint32_t command : toolbar.commands) {
    ToolBarButton button;
    button.id = command;
    if (command == 0) {
      button.style = TBSTYLE_SEP;
    } else {
      button.image = image++;
    }
    bar.buttons.push_back(button);
  }
  return bar;
}

std::optional<Menu> LoadMenu(std::uint32_t id) {
  if (!Source().menu) return std::nullopt;
  const res::MenuTemplate* t = Source().menu(id);
  if (!t) return std::nullopt;
  return MenuFromTemplate(*t);
}

std::optional<ToolBar> LoadToolBar(std::uint32_t id) {
  if (!Source().toolbar) return std::nullopt;
  const res::ToolbarTemplate* t = Source().toolbar(id);
  if (!t) return std::nullopt;
  return ToolBarFromTemplate(*t);
}

std::optional<std::string> LoadString(std::uint32_t id) {
  if (!Source().string) return std::nullopt;
  return Source().string(id);
}

}  // namespace kt::ui
