// The navigator items of the scene tree and the context-menu items behind them.
//
// A navigator object (scenorama/scene/abstract_object.h) is shown in the "Scene Navigator" tree
// by one VhCKinetraNavigatorItem: the item inserts a tree entry under its parent's entry, binds
// itself to the object (the object then knows its item) and keeps the entry's text and image up
// to date. What the item offers on a right click is its VhCContextMenuItem: a command target
// whose message map handles the popup's commands, with a default command for a double click and
// the object's property dialog.
//
// The tree control belongs to the navigator window; until one is installed
// (SetNavigatorTreeControl) items keep their label and image but have no tree entry.
#pragma once

#include <cstdint>
#include <string>

#include "kt/ui/controls.h"
#include "kt/ui/menu.h"
#include "kt/ui/window.h"

class VhCKinetraAbstractNavigatorObject;

// The context-menu resource whose popups the items use.
inline constexpr std::uint32_t kNavigatorContextMenuResource = 6202;

// The command-target base of the context-menu items.
class VhCContextMenuItem : public kt::ui::CommandTarget {
 public:
  VhCContextMenuItem() = default;
  ~VhCContextMenuItem() override = default;

  // The command a double click runs; 0 for none.
  virtual std::uint32_t GetDefaultCommandId() const { return 0; }
  // Runs the default command through the item's own command map; false when there is none or
  // the map has no handler for it.
  virtual bool ExecuteDefaultCommand();
  // Opens and closes the object's property dialog (none in the base).
  virtual void ShowProperties() {}
  virtual void CloseProperties() {}
  // Prepares the popup before it is shown: the default command is marked as the menu's default
  // entry and every entry gets the state of its update handler (entries without any handler are
  // disabled).
  virtual void UpdateMenu(kt::ui::Menu& menu);
};

class VhCKinetraNavigatorItem {
 public:
  // A label from the string table; a null parent entry inserts at the tree root.
  VhCKinetraNavigatorItem(VhCKinetraAbstractNavigatorObject* object, std::uint32_t label_id,
                          std::int32_t image, kt::ui::TreeItem parent_entry);
  // A label text; the parent entry is the entry of the object's parent's item (the root when the
  // object has no parent or the parent no item).
  VhCKinetraNavigatorItem(const std::string& label, VhCKinetraAbstractNavigatorObject* object,
                          std::int32_t image);
  // Unbinds the item from its object and removes its tree entry.
  virtual ~VhCKinetraNavigatorItem();
  VhCKinetraNavigatorItem(const VhCKinetraNavigatorItem&) = delete;
  VhCKinetraNavigatorItem& operator=(const VhCKinetraNavigatorItem&) = delete;

  // ---- Virtual operations, in their fixed order ----
  // A double click: the context-menu item's default command.
  virtual void OnDoubleClick();
  // The context-menu item (the embedded base item unless a kind has its own).
  virtual VhCContextMenuItem* GetContextMenuItem() { return &m_contextMenuItem; }
  // The start of a drag of the entry (nothing in the base).
  virtual void OnBeginDrag() {}
  // Refreshes the entry's text and image.
  virtual void UpdateItem();
  // Inserts the entry into the tree (after `after` among its siblings) and binds the item to its
  // object. Without a tree control the item is bound only. True when bound.
  virtual bool InsertAndBind(kt::ui::TreeItem after = kt::ui::TVI_LAST);

  // The popup of context-menu resource 6202 used for the item (-1: none).
  void SetMenuIndex(std::int32_t index) { m_menuIndex = index; }
  std::int32_t GetMenuIndex() const { return m_menuIndex; }
  VhCKinetraAbstractNavigatorObject* GetObject() const { return m_object; }
  // The object's display name, else the label.
  std::string GetTreeText() const;
  const std::string& GetLabel() const { return m_label; }
  std::int32_t GetImage() const { return m_image; }
  void SetImage(std::int32_t image);
  kt::ui::TreeItem GetTreeItem() const { return m_treeItem; }
  kt::ui::TreeItem GetParentTreeItem() const { return m_parentEntry; }
  // Sets the entry's text (nothing without an entry).
  void SetText(const std::string& text);
  // Deletes the entry and forgets it.
  void RemoveFromTree();
  // The object forgets the item and the item the object.
  void Unbind();

  // The item of a tree entry (null when the entry is not an item's).
  static VhCKinetraNavigatorItem* FromTreeItem(kt::ui::TreeItem entry);

 private:
  VhCKinetraAbstractNavigatorObject* m_object = nullptr;
  std::string m_label;
  std::int32_t m_image = 0;
  kt::ui::TreeItem m_parentEntry = 0;
  kt::ui::TreeItem m_treeItem = 0;
  std::int32_t m_menuIndex = -1;
  VhCContextMenuItem m_contextMenuItem;
};

// The navigator's tree control (not owned; null when the navigator has none).
void SetNavigatorTreeControl(kt::ui::TreeCtrl* tree);
kt::ui::TreeCtrl* GetNavigatorTreeControl();
