/*
 * Ties scene objects to entries of the navigator tree. An entry's item data points to its item,
 * the item keeps the entry's handle and a pointer to its object, and the object points back to the
 * item. The functions here share one registered tree pointer; while it is null, items can exist
 * and be bound, but no entry is made. Inserting and deleting pass through the VhCTreeNavigator
 * when that is the registered tree, so its placeholder stays correct. A click travels from the
 * item to the host's model service and the scene model by object id, and failures there are
 * logged.
 */
#include "scenorama/ui/navigator_item.h"

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/host/host.h"
#include "kt/host/model_service.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/menu.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/navigator_items.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/ui/tree_navigator.h"

namespace ids = scenorama::ids;

namespace {
// Not owned. VhCTreeNavigator registers itself here when its window is created and clears the
// pointer in its destructor.
kt::ui::TreeCtrl* g_tree = nullptr;

// Inserts an entry through the navigator tree (which drops its placeholder), or into a plain
// tree control.
kt::ui::TreeItem InsertEntry(const std::string& text, VhCNavigatorItem* item, int image,
                             kt::ui::TreeItem parent) {
  if (VhCTreeNavigator* navigator = GetNavigatorTree()) {
    return navigator->InsertItem(text, item, image, parent);
  }
  if (g_tree == nullptr) return 0;
  const kt::ui::TreeItem entry = g_tree->InsertItem(text, image, image, parent);
  // FromTreeEntry reads this pointer back. The navigator's own InsertItem stores it too, so
  // entries from both paths can be resolved the same way.
  if (entry != 0) g_tree->SetItemData(entry, reinterpret_cast<std::uintptr_t>(item));
  return entry;
}

// The navigator's DeleteItem also forgets a context item on that entry and shows the placeholder
// once the tree is empty; a plain tree control just deletes.
bool DeleteEntry(kt::ui::TreeItem entry) {
  if (VhCTreeNavigator* navigator = GetNavigatorTree()) return navigator->DeleteItem(entry);
  return g_tree != nullptr && g_tree->DeleteItem(entry);
}

// A part of a grouped static body selects its group.
VhC3DBody* GroupOfStaticPart(VhCKinetraAbstractNavigatorObject* object) {
  auto* body = dynamic_cast<VhC3DBody*>(object);
  if (body == nullptr || !body->IsGroupPart()) return nullptr;
  // The parent has to be a body but not a collection: a part directly below a collection has no
  // group to select.
  auto* group = dynamic_cast<VhC3DBody*>(body->GetParent());
  if (group == nullptr || dynamic_cast<VhC3DBodies*>(group) != nullptr) return nullptr;
  // A model object of the movable type rules the group out. If reading the type throws, or there
  // is no model object, the body counts as static and the group is still returned.
  if (auto model = body->GetModelObject()) {
    try {
      if (scenorama::access::GetObjectType(model.Get()) ==
          static_cast<std::int32_t>(VhESceneObjectType::MovableBody)) {
        return nullptr;
      }
    } catch (const kt::com::ComError&) {
    }
  }
  return group;
}

// Movable and static bodies (not their collections) tell the model service about a click.
bool IsSceneBody(VhCKinetraAbstractNavigatorObject* object) {
  return dynamic_cast<VhC3DBody*>(object) != nullptr &&
         dynamic_cast<VhC3DBodies*>(object) == nullptr;
}
}  // namespace

void SetNavigatorTreeControl(kt::ui::TreeCtrl* tree) { g_tree = tree; }
kt::ui::TreeCtrl* GetNavigatorTreeControl() { return g_tree; }
// Null when no tree is registered and also when the registered one is a plain tree control;
// callers use that to pick between the two paths.
VhCTreeNavigator* GetNavigatorTree() { return dynamic_cast<VhCTreeNavigator*>(g_tree); }

// ---- VhCContextMenuItem ----------------------------------------------------------------------

bool VhCContextMenuItem::ExecuteDefaultCommand() {
  // Sends the default command through the item's own message map, so a double click runs the same
  // handler as the menu entry. The result tells whether a handler took it.
  const std::uint32_t id = GetDefaultCommandId();
  if (id == 0) return false;  // command 0: no handler takes it
  return OnCmdMsg(id, kt::ui::CN_COMMAND, nullptr, nullptr);
}

// Does nothing here. Derived menu items override it to set the state of their entries before the
// popup is shown.
void VhCContextMenuItem::UpdateMenu(kt::ui::Menu& /*menu*/, int /*x*/, int /*y*/) {}

void VhCContextMenuItem::UpdateMenu(kt::ui::Menu& menu) {
  // The coordinates -1, -1 stand for a menu without a position. The virtual overload runs first,
  // then the default entry is marked, then the command updates run with this item as their target.
  UpdateMenu(menu, -1, -1);
  if (const std::uint32_t id = GetDefaultCommandId(); id != 0) menu.SetDefaultItem(id);
  kt::ui::UpdateMenuCommandUI(menu, *this, true);
}

// ---- VhCNavigatorItem ------------------------------------------------------------------------

VhCNavigatorItem::VhCNavigatorItem(kt::ui::TreeItem parent_tree_item)
    : m_insertedUnder(parent_tree_item) {}

VhCNavigatorItem::~VhCNavigatorItem() {
  // A navigator item never outlives its entry's item data.
  if (HasLiveEntry() && g_tree->GetItemData(m_treeItem) == reinterpret_cast<std::uintptr_t>(this)) {
    // The entry is cleared just when it still carries this item's pointer, since another item's
    // data must stay. Afterwards FromTreeEntry yields null for the entry instead of a pointer to a
    // destroyed item.
    g_tree->SetItemData(m_treeItem, 0);
  }
}

// The handle alone is not enough, because an entry can vanish together with its parent. A true
// result also means that g_tree is set, which is why callers use it without a test of their own.
bool VhCNavigatorItem::HasLiveEntry() const {
  return g_tree != nullptr && m_treeItem != 0 && g_tree->ItemExists(m_treeItem);
}

// Changes the highlight bit and nothing else: the last argument is the mask, so other state bits
// keep their values. The tree's caret does not move and the scene model hears nothing.
void VhCNavigatorItem::Select(bool select) {
  if (!HasLiveEntry()) return;
  if (select) {
    g_tree->SetItemState(m_treeItem, kt::ui::TVIS_SELECTED, kt::ui::TVIS_SELECTED);
    g_tree->EnsureVisible(m_treeItem);
  } else {
    g_tree->SetItemState(m_treeItem, 0, kt::ui::TVIS_SELECTED);
  }
}

// Reads the highlight bit, not the caret. After a click on a part of a group the two differ: the
// group's entry is highlighted although the caret went to the part.
bool VhCNavigatorItem::IsSelected() const {
  return HasLiveEntry() &&
         (g_tree->GetItemState(m_treeItem, kt::ui::TVIS_SELECTED) & kt::ui::TVIS_SELECTED) != 0;
}

// False tells the tree's ShowContextMenu that the item contributed no popup.
bool VhCNavigatorItem::BuildContextMenu(VhCMenu& /*menu*/, int /*x*/, int /*y*/) { return false; }

// Gives null for a missing entry and for one whose data is 0. The cast relies on the data holding
// a VhCNavigatorItem pointer, so no other kind of value may be stored in this tree's entries.
VhCNavigatorItem* VhCNavigatorItem::FromTreeEntry(kt::ui::TreeItem entry) {
  if (g_tree == nullptr || entry == 0 || !g_tree->ItemExists(entry)) return nullptr;
  return reinterpret_cast<VhCNavigatorItem*>(g_tree->GetItemData(entry));
}

// ---- VhCKinetraNavigatorItem -----------------------------------------------------------------

namespace {
// What the scene objects do with the item bound to them.
class BoundItemOperations final : public scenorama::scene::BoundNavigatorItemPort {
 public:
  // Cuts the link to the object; the entry itself stays in the tree until RemoveFromTree or the
  // item's destructor.
  void Unbind(VhCKinetraNavigatorItem& item) override { item.Unbind(); }
  void SetText(VhCKinetraNavigatorItem& item, const std::string& text) override {
    item.SetText(text);
  }
  bool IsSelectedInTree(VhCKinetraNavigatorItem& item) override {
    kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
    // Without the test for 0, an item that has no entry would match a tree that has no selection.
    return tree != nullptr && item.GetTreeItem() != 0 &&
           tree->GetSelectedItem() == item.GetTreeItem();
  }
  VhCKinetraAbstractNavigatorObject* GetSelectedObject() override {
    kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
    if (tree == nullptr) return nullptr;
    return GetObjectOfTreeItem(tree->GetSelectedItem());
  }
  kt::ui::TreeCtrl* GetTreeControl() override { return GetNavigatorTreeControl(); }
  VhCKinetraAbstractNavigatorObject* GetObjectOfTreeItem(kt::ui::TreeItem entry) override {
    VhCKinetraNavigatorItem* item = VhCKinetraNavigatorItem::FromTreeItem(entry);
    return item != nullptr ? item->GetObject() : nullptr;
  }
};
// Both constructors call this, so the port is in place before InsertAndBind can link an object to
// an item. Repeated calls hand over the same static object.
void InstallBoundItemOperations() {
  static BoundItemOperations operations;
  scenorama::scene::SetBoundNavigatorItemPort(&operations);
}
}  // namespace

VhCKinetraNavigatorItem::VhCKinetraNavigatorItem(VhCKinetraAbstractNavigatorObject* object,
                                                 std::uint32_t label_id, std::int32_t image,
                                                 kt::ui::TreeItem parent_tree_item)
    : VhCNavigatorItem(parent_tree_item),
      m_object(object),
      m_labelId(label_id),
      m_image(image),
      m_parentEntry(parent_tree_item) {
  // The label stays empty here; InsertIntoTree looks it up from the label id.
  InstallBoundItemOperations();
}

VhCKinetraNavigatorItem::VhCKinetraNavigatorItem(const std::string& label,
                                                 VhCKinetraAbstractNavigatorObject* object,
                                                 std::int32_t image)
    : m_object(object), m_image(image), m_label(label) {
  // This form names no parent entry; InsertIntoTree finds one through the object's parent.
  InstallBoundItemOperations();
}

VhCKinetraNavigatorItem::~VhCKinetraNavigatorItem() {
  // The object is released first so that it keeps no pointer to a dying item. The entry is deleted
  // while this item still exists, because the tree's delete notification reads the item pointer
  // from the entry.
  Unbind();
  RemoveFromTree();
  m_menuIndex = -1;
  m_label.clear();
}

// Unlike the base class, this selects the object in the scene model by id and leaves the entry's
// highlight alone. OnClick therefore sets the highlight itself when it redirects to a group. A
// failing host call is logged and goes no further.
void VhCKinetraNavigatorItem::Select(bool /*select*/) {
  if (m_object == nullptr) return;
  try {
    auto model = scenorama::scene::GetSceneAttributeModel();
    if (model) scenorama::access::SelectObjects(model.Get(), {m_object->GetId()});
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kDebug, "Navigator", std::string("selection: ") + error.what());
  }
}

void VhCKinetraNavigatorItem::OnDoubleClick() {
  if (VhCContextMenuItem* item = GetContextMenuItem()) item->ExecuteDefaultCommand();
}

void VhCKinetraNavigatorItem::OnClick() {
  if (m_object == nullptr) return;
  // For a part of a static group, the group's id is what the host receives.
  VhC3DBody* group = GroupOfStaticPart(m_object);
  const std::string id = group != nullptr ? group->GetId() : m_object->GetId();
  try {
    // The application's service comes first; the host's service lookup is the fallback. With
    // neither, the steps on the tree below still run.
    kt::com::ComPtr<IUnknown> unknown = scenorama::routing::GetAppServices().GetModelService();
    if (!unknown) unknown = kt::host::GetService<IUnknown>(kt::host::SID_ModelService);
    if (unknown) {
      if (auto service = unknown.As<IHostModelService>()) {
        // Cleared for every clicked object, even one that is not selected afterwards, so an
        // earlier choice does not linger in the service.
        kt::com::Check(service->ClearSelection(), IHostModelService::kIid);
        // A body, and any other object with attributes (a track, an observer): the property
        // grid shows what was chosen (a track used to leave "Select an object in the navigator").
        if (IsSceneBody(m_object) || m_object->GetModelObject()) {
          kt::com::Check(service->SelectObject(id, 1), IHostModelService::kIid);
        }
      }
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kDebug, "Navigator", std::string("model service: ") + error.what());
  }
  // Select on the group's item reaches just the model, so the highlight is moved by hand: set on
  // the group's entry, cleared on this part's. A group without an item ends the click here, and
  // the part is not selected in its place.
  if (group != nullptr) {
    if (VhCKinetraNavigatorItem* group_item = group->GetNavigatorItem()) {
      group_item->Select(true);
      if (g_tree != nullptr && group_item->GetTreeItem() != 0 &&
          g_tree->ItemExists(group_item->GetTreeItem())) {
        g_tree->SetItemState(group_item->GetTreeItem(), kt::ui::TVIS_SELECTED,
                             kt::ui::TVIS_SELECTED);
      }
      if (HasLiveEntry()) g_tree->SetItemState(GetTreeItem(), 0, kt::ui::TVIS_SELECTED);
      group_item->UpdateItem();
    }
    return;
  }
  Select(true);
}

// The popup is taken by position from the shared context menu resource and its entries are copied
// into the caller's menu. A negative index means that the item has no popup.
bool VhCKinetraNavigatorItem::BuildContextMenu(VhCMenu& menu, int x, int y) {
  if (m_menuIndex < 0) return false;
  const kt::res::MenuTemplate* resource =
      kt::res::ApplicationResources().FindMenu(ids::menu::kNavigatorContext);
  std::optional<kt::ui::Menu> loaded;
  if (resource != nullptr) {
    loaded = kt::ui::MenuFromTemplate(*resource);
  } else {
    loaded = kt::ui::LoadMenu(ids::menu::kNavigatorContext);
  }
  if (!loaded) {
    kt::Log(kt::LogLevel::kWarning, "Navigator",
            "the navigator's context menu resource is missing");
    return false;
  }
  // Positions count from 0: index 5 needs at least six entries, and with five the test 5 >= 5
  // gives up here.
  if (m_menuIndex >= loaded->GetItemCount()) return false;
  // Removing the popup transfers its ownership, first to this pointer and then to the source menu,
  // so it does not depend on the loaded menu any more.
  std::unique_ptr<kt::ui::Menu> popup = loaded->RemoveItem(m_menuIndex);
  if (!popup) return false;  // the position holds no popup
  VhCMenu source;
  source.Attach(std::move(*popup));
  const bool copied = menu.AppendMenuItems(&source, 0);
  VhCContextMenuItem* item = GetContextMenuItem();
  if (item != nullptr && menu.GetMenu() != nullptr) {
    item->UpdateMenu(*menu.GetMenu(), x, y);
    if (const std::uint32_t id = item->GetDefaultCommandId(); id != 0) {
      menu.GetMenu()->SetDefaultItem(id);
    }
  }
  return copied;
}

std::string VhCKinetraNavigatorItem::GetTreeText() const {
  // An item with a label of its own (the groups: "Static Objects", "Movable Objects", the
  // observers, the atmospherics) shows it; the object's name is a node name for the scene
  // graph, not a text for the user.
  if (m_labelId != 0 && !m_label.empty()) return m_label;
  // The object's current name goes before the stored label, so a renamed object shows its new name
  // at the next UpdateItem.
  if (m_object != nullptr && !m_object->GetName().empty()) return m_object->GetName();
  return m_label;
}

// Rewrites text and image from the item's own state, which also replaces a text set through
// SetText.
void VhCKinetraNavigatorItem::UpdateItem() {
  if (!HasLiveEntry()) return;
  g_tree->SetItemText(GetTreeItem(), GetTreeText());
  g_tree->SetItemImage(GetTreeItem(), m_image, m_image);
}

// Gives 0 when the object, its parent or the parent's item is missing, and when that item has no
// entry yet. A parent must therefore be in the tree before its children are inserted.
kt::ui::TreeItem VhCKinetraNavigatorItem::GetParentTreeItem() const {
  if (m_object == nullptr || m_object->GetParent() == nullptr) return 0;
  VhCKinetraNavigatorItem* parent_item = m_object->GetParent()->GetNavigatorItem();
  return parent_item != nullptr ? parent_item->GetTreeItem() : 0;
}

bool VhCKinetraNavigatorItem::InsertIntoTree() {
  // The label is settled once, in the order component string, object name, "Unnamed". If the
  // string of the label id is missing and the object is called "Car", the label becomes "Car".
  if (m_label.empty()) {
    std::optional<std::string> text;
    if (m_labelId != 0) text = scenorama::access::FindComponentString(m_labelId);
    if (text && !text->empty()) {
      m_label = *text;
    } else if (m_object != nullptr) {
      m_label = m_object->GetName();
    }
    if (m_label.empty()) m_label = "Unnamed";
  }
  // If the parent has no entry yet, this stays 0 and a later call looks again.
  if (m_parentEntry == 0) m_parentEntry = GetParentTreeItem();
  bool inserted = false;
  // An item that already has an entry is not inserted twice; the call then just refreshes the
  // entry and returns false.
  if (m_parentEntry != 0 && g_tree != nullptr && GetTreeItem() == 0) {
    const kt::ui::TreeItem entry = InsertEntry(GetTreeText(), this, m_image, m_parentEntry);
    if (entry != 0) {
      SetTreeItem(entry);
      SetInsertedUnder(m_parentEntry);
      g_tree->EnsureVisible(entry);
      inserted = true;
    }
  }
  UpdateItem();
  return inserted;
}

bool VhCKinetraNavigatorItem::InsertAndBind(kt::ui::TreeItem /*after*/) {
  if (m_object == nullptr) return false;
  // An object has one bound item. An earlier one loses its object here but keeps its own entry.
  if (m_object->GetNavigatorItem() != nullptr && m_object->GetNavigatorItem() != this) {
    m_object->GetNavigatorItem()->m_object = nullptr;
  }
  m_object->SetNavigatorItem(this);
  // The result is not passed on: true from InsertAndBind means that the item is bound, not that it
  // has an entry.
  InsertIntoTree();
  return true;
}

void VhCKinetraNavigatorItem::SetImage(std::int32_t image) {
  m_image = image;
  UpdateItem();
}

// Changes the shown text without touching the label, so the next UpdateItem puts GetTreeText back.
void VhCKinetraNavigatorItem::SetText(const std::string& text) {
  if (!HasLiveEntry()) return;
  g_tree->SetItemText(GetTreeItem(), text);
}

bool VhCKinetraNavigatorItem::RemoveFromTree() {
  const kt::ui::TreeItem entry = GetTreeItem();
  // Forgotten before the deletion, so the item never holds the handle of a deleted entry while the
  // tree sends its notifications.
  ForgetTreeItem();
  if (g_tree == nullptr || entry == 0 || !g_tree->ItemExists(entry)) return false;
  return DeleteEntry(entry);
}

void VhCKinetraNavigatorItem::Unbind() {
  // The object may have been bound to a newer item meanwhile; that link must survive.
  if (m_object != nullptr && m_object->GetNavigatorItem() == this) {
    m_object->SetNavigatorItem(nullptr);
  }
  m_object = nullptr;
}

VhCKinetraNavigatorItem* VhCKinetraNavigatorItem::FromTreeItem(kt::ui::TreeItem entry) {
  return dynamic_cast<VhCKinetraNavigatorItem*>(FromTreeEntry(entry));
}
