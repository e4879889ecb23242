#include "scenorama/ui/navigator_item.h"

#include <map>

#include "kt/ui/resources.h"
#include "scenorama/scene/abstract_object.h"

namespace {
kt::ui::TreeCtrl* g_tree = nullptr;
}  // namespace

void SetNavigatorTreeControl(kt::ui::TreeCtrl* tree) { g_tree = tree; }
kt::ui::TreeCtrl* GetNavigatorTreeControl() { return g_tree; }

// ---- VhCContextMenuItem ----------------------------------------------------------------------

bool VhCContextMenuItem::ExecuteDefaultCommand() {
  const std::uint32_t id = GetDefaultCommandId();
  if (id == 0) return false;
  return OnCmdMsg(id, kt::ui::CN_COMMAND, nullptr, nullptr);
}

void VhCContextMenuItem::UpdateMenu(kt::ui::Menu& menu) {
  if (const std::uint32_t id = GetDefaultCommandId(); id != 0) menu.SetDefaultItem(id);
  kt::ui::UpdateMenuCommandUI(menu, *this, true);
}

// ---- VhCKinetraNavigatorItem -----------------------------------------------------------------

VhCKinetraNavigatorItem::VhCKinetraNavigatorItem(VhCKinetraAbstractNavigatorObject* object,
                                                 std::uint32_t label_id, std::int32_t image,
                                                 kt::ui::TreeItem parent_entry)
    : m_object(object),
      m_label(kt::ui::LoadString(label_id).value_or(std::string())),
      m_image(image),
      m_parentEntry(parent_entry) {}

VhCKinetraNavigatorItem::VhCKinetraNavigatorItem(const std::string& label,
                                                 VhCKinetraAbstractNavigatorObject* object,
                                                 std::int32_t image)
    : m_object(object), m_label(label), m_image(image) {
  if (object != nullptr && object->GetParent() != nullptr &&
      object->GetParent()->GetNavigatorItem() != nullptr) {
    m_parentEntry = object->GetParent()->GetNavigatorItem()->GetTreeItem();
  }
}

VhCKinetraNavigatorItem::~VhCKinetraNavigatorItem() {
  Unbind();
  RemoveFromTree();
}

void VhCKinetraNavigatorItem::OnDoubleClick() {
  if (VhCContextMenuItem* item = GetContextMenuItem()) item->ExecuteDefaultCommand();
}

std::string VhCKinetraNavigatorItem::GetTreeText() const {
  if (m_object != nullptr && !m_object->GetName().empty()) return m_object->GetName();
  return m_label;
}

void VhCKinetraNavigatorItem::UpdateItem() {
  if (g_tree == nullptr || m_treeItem == 0 || !g_tree->ItemExists(m_treeItem)) return;
  g_tree->SetItemText(m_treeItem, GetTreeText());
  g_tree->SetItemImage(m_treeItem, m_image, m_image);
}

bool VhCKinetraNavigatorItem::InsertAndBind(kt::ui::TreeItem after) {
  if (m_object == nullptr) return false;
  if (g_tree != nullptr && m_treeItem == 0) {
    kt::ui::TreeItem parent = m_parentEntry;
    if (parent == 0 || !g_tree->ItemExists(parent)) parent = kt::ui::TVI_ROOT;
    m_treeItem = g_tree->InsertItem(GetTreeText(), m_image, m_image, parent, after);
    if (m_treeItem != 0) g_tree->SetItemData(m_treeItem, reinterpret_cast<std::uintptr_t>(this));
  }
  if (m_object->GetNavigatorItem() != nullptr && m_object->GetNavigatorItem() != this) {
    m_object->GetNavigatorItem()->m_object = nullptr;
  }
  m_object->SetNavigatorItem(this);
  return true;
}

void VhCKinetraNavigatorItem::SetImage(std::int32_t image) {
  m_image = image;
  UpdateItem();
}

void VhCKinetraNavigatorItem::SetText(const std::string& text) {
  if (g_tree == nullptr || m_treeItem == 0 || !g_tree->ItemExists(m_treeItem)) return;
  g_tree->SetItemText(m_treeItem, text);
}

void VhCKinetraNavigatorItem::RemoveFromTree() {
  if (g_tree != nullptr && m_treeItem != 0 && g_tree->ItemExists(m_treeItem)) {
    g_tree->DeleteItem(m_treeItem);
  }
  m_treeItem = 0;
}

void VhCKinetraNavigatorItem::Unbind() {
  if (m_object != nullptr && m_object->GetNavigatorItem() == this) {
    m_object->SetNavigatorItem(nullptr);
  }
  m_object = nullptr;
}

VhCKinetraNavigatorItem* VhCKinetraNavigatorItem::FromTreeItem(kt::ui::TreeItem entry) {
  if (g_tree == nullptr || entry == 0 || !g_tree->ItemExists(entry)) return nullptr;
  return reinterpret_cast<VhCKinetraNavigatorItem*>(g_tree->GetItemData(entry));
}
