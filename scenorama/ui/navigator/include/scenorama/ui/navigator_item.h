// The navigator items of the scene tree and the context-menu items behind them.
//
// A navigator object (scenorama/scene/abstract_object.h) is shown in the "Scene Navigator" tree
// by one VhCKinetraNavigatorItem: the item inserts a tree entry under its parent's entry, binds
// itself to the object (the object then knows its item) and keeps the entry's text and image up
// to date. What the item offers on a right click is its VhCContextMenuItem: a command target
// whose message map handles the popup's commands, with a default command for a double click and
// the object's property dialog.
//
// The items work on the navigator tree through one process-wide pointer
// (SetNavigatorTreeControl; the navigator's VhCTreeNavigator installs itself when its window is
// created). While there is none, items keep their label and image but have no tree entry.
// The tree's item data of an entry is the VhCNavigatorItem that owns it.
#pragma once

#include <cstdint>
#include <string>

#include "kt/ui/controls.h"
#include "kt/ui/menu.h"
#include "kt/ui/window.h"

class VhCKinetraAbstractNavigatorObject;
class VhCMenu;
class VhCTreeNavigator;

// The items' popups are those of the context-menu resource ids::menu::kNavigatorContext.
// The command of a double click on the placeholder item (the host opens a file).
inline constexpr std::uint32_t kNavigatorFileOpenCommand = 57601;
// The tree adds the entry "&Properties..." (ids::cmd::kNavigatorProperties) to the popup of an
// item with a property dialog.

class VhCNavigatorItem;

// The command-target base of the context-menu items. A context-menu item is embedded in its
// navigator item; its message map holds the popup's command and update handlers.
class VhCContextMenuItem : public kt::ui::CommandTarget {
 public:
  VhCContextMenuItem() = default;
  explicit VhCContextMenuItem(VhCNavigatorItem* owner) : m_owner(owner) {}
  ~VhCContextMenuItem() override = default;

  // The navigator item that embeds this item (null until a concrete item binds it).
  VhCNavigatorItem* GetOwner() const { return m_owner; }
  void SetOwner(VhCNavigatorItem* owner) { m_owner = owner; }

  // ---- Virtual operations, in their fixed order ----
  // The command a double click runs and the popup shows as its default entry; 0 for none.
  virtual std::uint32_t GetDefaultCommandId() const { return 0; }
  // Routes the default command through the item's own command map; false when there is none or
  // the map has no handler for it.
  virtual bool ExecuteDefaultCommand();
  // Opens (or brings to the front) and closes the kind's property dialog; nothing in the base.
  virtual void ShowPropertiesDialog() {}
  virtual void ClosePropertiesDialog() {}
  // Whether the kind has a property dialog (the tree's popup then offers "&Properties...").
  virtual bool HasPropertiesDialog() const { return false; }
  // Adjusts the popup copied for the item (check marks, enabling, added entries) before it is
  // shown; (x, y) is the request point or (-1, -1). Nothing in the base.
  virtual void UpdateMenu(kt::ui::Menu& menu, int x, int y);

  // Earlier names of the dialog operations (they forward).
  virtual void ShowProperties() { ShowPropertiesDialog(); }
  virtual void CloseProperties() { ClosePropertiesDialog(); }
  // Prepares a popup completely, as a test or a view does before showing it without the tree:
  // the kind's UpdateMenu, the default command as default entry and every entry the state of
  // its update handler (entries without any handler are disabled).
  void UpdateMenu(kt::ui::Menu& menu);

 private:
  VhCNavigatorItem* m_owner = nullptr;
};

// The base of every entry of the navigator tree.
class VhCNavigatorItem {
 public:
  explicit VhCNavigatorItem(kt::ui::TreeItem parent_tree_item = 0);
  virtual ~VhCNavigatorItem();
  VhCNavigatorItem(const VhCNavigatorItem&) = delete;
  VhCNavigatorItem& operator=(const VhCNavigatorItem&) = delete;

  // ---- Virtual operations, in their fixed order ----
  // true: the entry gets the selected state and is scrolled into view; false: the state is
  // cleared. The tree's caret does not move.
  virtual void Select(bool select);
  virtual bool IsSelected() const;
  virtual void OnDoubleClick() {}
  virtual void OnClick() {}
  virtual VhCContextMenuItem* GetContextMenuItem() = 0;
  // Fills the popup for the item; false (nothing added) in the base.
  virtual bool BuildContextMenu(VhCMenu& menu, int x, int y);
  // A drag of the entry starts: OnBeginDrag.
  virtual void StartDrag(int x, int y, std::uint32_t flags) { OnBeginDrag(x, y, flags); }
  virtual void OnBeginDrag(int /*x*/, int /*y*/, std::uint32_t /*flags*/) {}
  virtual void UpdateItem() {}

  kt::ui::TreeItem GetTreeItem() const { return m_treeItem; }
  // The entry under which the item was inserted (before that, the value given at construction).
  kt::ui::TreeItem GetInsertedUnder() const { return m_insertedUnder; }
  const std::string& GetTooltipText() const { return m_tooltip; }
  void SetTooltipText(const std::string& text) { m_tooltip = text; }
  // The tree tells the item that its entry is gone (the entry was deleted with its parent).
  void ForgetTreeItem() { m_treeItem = 0; }

  // The item of a tree entry of the navigator tree (null when the entry is not an item's).
  static VhCNavigatorItem* FromTreeEntry(kt::ui::TreeItem entry);

 protected:
  void SetTreeItem(kt::ui::TreeItem item) { m_treeItem = item; }
  void SetInsertedUnder(kt::ui::TreeItem item) { m_insertedUnder = item; }
  // True when the tree exists and holds the item's entry.
  bool HasLiveEntry() const;

 private:
  std::string m_tooltip;
  kt::ui::TreeItem m_treeItem = 0;
  kt::ui::TreeItem m_insertedUnder = 0;
};

class VhCKinetraNavigatorItem : public VhCNavigatorItem {
 public:
  // A label from the string table (0: none) and the entry to insert under: TVI_ROOT for a
  // top-level item; 0 means the entry of the object's parent's item (nothing is inserted while
  // that has none).
  VhCKinetraNavigatorItem(VhCKinetraAbstractNavigatorObject* object, std::uint32_t label_id,
                          std::int32_t image, kt::ui::TreeItem parent_tree_item);
  // A label text; the parent entry is the entry of the object's parent's item.
  VhCKinetraNavigatorItem(const std::string& label, VhCKinetraAbstractNavigatorObject* object,
                          std::int32_t image);
  // Unbinds the item from its object and removes its tree entry.
  ~VhCKinetraNavigatorItem() override;

  // ---- Overrides ----
  // Publishes the object as the host's selection (the attribute model's SelectObjects); the
  // flag is not used. Host failures are ignored.
  void Select(bool select) override;
  // The context-menu item's default command.
  void OnDoubleClick() override;
  // A left click: the host's model service hears of it and the object (the group for a part of
  // a grouped static body) becomes the host's selection.
  void OnClick() override;
  // The context-menu item (the embedded base item unless a kind has its own).
  VhCContextMenuItem* GetContextMenuItem() override { return &m_contextMenuItem; }
  // The popup of menu::kNavigatorContext at the menu index, adjusted by the context-menu item, with
  // its default command as default entry. False when the index is negative or holds no popup.
  bool BuildContextMenu(VhCMenu& menu, int x, int y) override;
  // Refreshes the entry's text and image.
  void UpdateItem() override;

  // ---- Virtual operations, after the base's ----
  // The entry of the navigator item of the object's parent; 0 when there is none.
  virtual kt::ui::TreeItem GetParentTreeItem() const;
  // Inserts the entry (label: the label, else the label string, else the object's name, else
  // "Unnamed"; under the parent entry, resolved through GetParentTreeItem when 0), then
  // UpdateItem. True when an entry was made.
  virtual bool InsertIntoTree();
  virtual void SetObject(VhCKinetraAbstractNavigatorObject* object) { m_object = object; }
  // Binds the item to its object (the object then knows its item) and inserts the entry. True
  // when bound. `after` is accepted for older callers; entries always go last.
  virtual bool InsertAndBind(kt::ui::TreeItem after = kt::ui::TVI_LAST);

  // The popup of context-menu resource menu::kNavigatorContext used for the item (-1: none).
  void SetMenuIndex(std::int32_t index) { m_menuIndex = index; }
  std::int32_t GetMenuIndex() const { return m_menuIndex; }
  VhCKinetraAbstractNavigatorObject* GetObject() const { return m_object; }
  std::uint32_t GetLabelId() const { return m_labelId; }
  // The label of an item with a label string (once inserted), else the object's display name,
  // else the label.
  std::string GetTreeText() const;
  const std::string& GetLabel() const { return m_label; }
  void SetLabel(const std::string& label) { m_label = label; }
  std::int32_t GetImage() const { return m_image; }
  void SetImage(std::int32_t image);
  // The entry under which the item is inserted (the value given at construction until then).
  kt::ui::TreeItem GetParentEntry() const { return m_parentEntry; }
  // Sets the entry's text (nothing without an entry).
  void SetText(const std::string& text);
  // Deletes the entry through the tree and forgets it; false without tree or entry.
  bool RemoveFromTree();
  // The object forgets the item and the item the object.
  void Unbind();

  // The Kinetra item of a tree entry (null when the entry is not such an item's).
  static VhCKinetraNavigatorItem* FromTreeItem(kt::ui::TreeItem entry);

 private:
  VhCKinetraAbstractNavigatorObject* m_object = nullptr;
  std::uint32_t m_labelId = 0;
  std::int32_t m_image = 0;
  kt::ui::TreeItem m_parentEntry = 0;
  std::string m_label;
  std::int32_t m_menuIndex = -1;
  VhCContextMenuItem m_contextMenuItem{this};
};

// The navigator's tree control (not owned; null when the navigator has none). A
// VhCTreeNavigator installs itself; tests may install a plain tree control.
void SetNavigatorTreeControl(kt::ui::TreeCtrl* tree);
kt::ui::TreeCtrl* GetNavigatorTreeControl();
// The installed tree when it is the navigator tree, else null.
VhCTreeNavigator* GetNavigatorTree();
