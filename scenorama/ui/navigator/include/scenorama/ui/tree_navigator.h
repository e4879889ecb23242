// The scene navigator tree: one tree control in a host pane that shows every navigator item,
// its placeholder while the tree is empty ("No scene open."), and that routes clicks, double
// clicks, drags and context menus to the items. The application owns it; once its window exists
// it is the process-wide navigator tree that the items work on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kt/ui/clipboard.h"
#include "kt/ui/controls.h"
#include "scenorama/ui/navigator_item.h"

// The placeholder's context-menu item: its default command opens a file.
class VhCEmptyContextMenuItem : public VhCContextMenuItem {
 public:
  using VhCContextMenuItem::VhCContextMenuItem;
  // Posts WM_COMMAND ID_FILE_OPEN (57601, lParam 0) to the main window of the user-interface
  // thread; false when there is none.
  bool ExecuteDefaultCommand() override;
};

// The placeholder item of an empty tree: the first line of str::kNoScenePlaceholder at the root,
// image 0.
class VhCEmptyNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  VhCEmptyNavigatorItem();
  ~VhCEmptyNavigatorItem() override;
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menuItem; }
  // Inserts the text before the first line break of str::kNoScenePlaceholder at the root and
  // registers the entry as the tree's placeholder; nothing when the string has no line break or
  // there is no navigator tree. True when inserted.
  bool InsertIntoTree() override;

 private:
  VhCEmptyContextMenuItem m_menuItem{this};
};

class VhCTreeNavigator : public kt::ui::TreeCtrl {
 public:
  // The navigator's images: PNG resources of the resource library, in image-list order;
  // images 16-19 are overlays 1-4.
  static const std::vector<std::uint32_t>& ImageResources();

  VhCTreeNavigator();
  ~VhCTreeNavigator() override;

  // Creates the tree window with buttons, lines, lines at the root and the selection always
  // shown.
  bool Create(std::uint32_t style, const kt::ui::Rect& rect, kt::ui::Handle parent,
              std::uint32_t id);

  // Inserts an entry for the navigator item (its item data) as the last child of `parent`,
  // with the image as normal and selected image; the placeholder goes when it was shown.
  kt::ui::TreeItem InsertItem(const std::string& text, VhCNavigatorItem* item, int image,
                              kt::ui::TreeItem parent);
  using kt::ui::TreeCtrl::InsertItem;
  // Deletes the entry (the context item is forgotten when it is the entry's); a tree left empty
  // shows the placeholder again (until the window is destroyed). False for a null handle.
  bool DeleteItem(kt::ui::TreeItem item);
  bool DeleteAllItems() { return DeleteItem(kt::ui::TVI_ROOT); }
  // The Kinetra item of the caret entry; null when none.
  VhCKinetraNavigatorItem* GetSelectedItem() const;
  kt::ui::TreeItem GetCaretItem() const { return kt::ui::TreeCtrl::GetSelectedItem(); }
  bool IsEmpty() const { return GetCount() == 0; }
  // Builds the context item's popup and shows it through the host at (x, y) (screen
  // coordinates) with the tree as owner. A failing host call raises kt::com::ComError.
  void ShowContextMenu(int x, int y);
  void SetEmptyItem(kt::ui::TreeItem item) { m_emptyItem = item; }
  kt::ui::TreeItem GetEmptyItem() const { return m_emptyItem; }
  // The item whose context menu was built last (null when none or when its entry went).
  VhCKinetraNavigatorItem* GetContextItem() const { return m_contextItem; }
  // The image list (built when the window is created).
  const kt::ui::ImageList& GetImages() const { return m_images; }
  // The drop target registered on the tree when its window is created (not owned).
  void SetDropTarget(kt::ui::DropTarget* target) { m_dropTarget = target; }
  kt::ui::DropTarget* GetDropTarget() const { return m_dropTarget; }

  // Commands go first to the context item's context-menu item, then to the tree's own map.
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  kt::ui::LResult OnCreate(const kt::ui::Message& msg);
  kt::ui::LResult OnLButtonDown(const kt::ui::Message& msg);
  kt::ui::LResult OnLButtonDblClk(const kt::ui::Message& msg);
  kt::ui::LResult OnRButtonDown(const kt::ui::Message& msg);
  kt::ui::LResult OnMouseMove(const kt::ui::Message& msg);
  kt::ui::LResult OnContextMenu(const kt::ui::Message& msg);
  kt::ui::LResult OnSetFocus(const kt::ui::Message& msg);
  kt::ui::LResult OnDestroy(const kt::ui::Message& msg);
  void OnDeleteItem(const kt::ui::NotifyHeader& header, kt::ui::LResult& result);
  void BuildImageList();
  // Shows a new placeholder when the tree is empty and placeholders are enabled.
  void ShowPlaceholderIfEmpty();
  // Deletes the placeholder item object (its entry goes with it).
  void DropPlaceholder();

  kt::ui::ImageList m_images{16, 16, 0, 0, 10};
  kt::ui::DropTarget* m_dropTarget = nullptr;
  kt::ui::Point m_buttonDown;
  bool m_emptyItemEnabled = true;
  bool m_keyboardRequest = false;
  VhCKinetraNavigatorItem* m_contextItem = nullptr;
  kt::ui::TreeItem m_emptyItem = 0;
  VhCEmptyNavigatorItem* m_placeholder = nullptr;
};
