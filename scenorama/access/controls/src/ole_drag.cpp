/*
 * Starts and counts drags, and manages the drop registration of one tree window at a time.
 * Register and Revoke keep the stored window handle in step with that registration; OnDragEnter
 * and OnDragOver answer with no effect, and leaving or dropping clears the tree's drop highlight.
 */
#include "scenorama/access/ole_drag.h"

void VHCImageCursorDropSource::SetDragImage(const kt::ui::Bitmap& image, kt::ui::Point hot_spot) {
  m_image = image;
  m_hotSpot = hot_spot;
}

std::uint32_t VHCImageCursorDropSource::DoDragDrop(const kt::ui::DataObject& data,
                                                   std::uint32_t allowed_effects) {
  ++m_drags;
  return kt::ui::DoDragDrop(data, allowed_effects);
}

VHCOleDropTarget::~VHCOleDropTarget() { Revoke(); }

bool VHCOleDropTarget::Register(kt::ui::TreeCtrl* tree) {
  if (tree == nullptr || !tree->IsWindow()) return false;
  // Gives up an earlier registration first; if the new one then fails, the handle stays 0 and no
  // window is remembered.
  Revoke();
  if (!kt::ui::RegisterDropTarget(tree->GetHandle(), this)) return false;
  m_treeWindow = tree->GetHandle();
  return true;
}

void VHCOleDropTarget::Revoke() {
  kt::ui::Handle found = 0;
  // Revokes only a registration that is still this object's own and sits on this very window; a
  // window that is gone or has another target is left alone.
  if (m_treeWindow != 0 && kt::ui::IsWindow(m_treeWindow) &&
      kt::ui::FindDropTarget(m_treeWindow, &found) == this && found == m_treeWindow) {
    kt::ui::RevokeDropTarget(m_treeWindow);
  }
  m_treeWindow = 0;
}

// Null when the handle belongs to no tree control, which the callers test before touching the
// highlight.
kt::ui::TreeCtrl* VHCOleDropTarget::TreeOf(kt::ui::Handle window) {
  return dynamic_cast<kt::ui::TreeCtrl*>(kt::ui::Window::FromHandle(window));
}

std::uint32_t VHCOleDropTarget::OnDragEnter(kt::ui::Handle window, const kt::ui::DataObject& data,
                                            std::uint32_t keys, kt::ui::Point point) {
  return OnDragOver(window, data, keys, point);
}

std::uint32_t VHCOleDropTarget::OnDragOver(kt::ui::Handle, const kt::ui::DataObject&, std::uint32_t,
                                           kt::ui::Point) {
  return kt::ui::DROPEFFECT_NONE;
}

void VHCOleDropTarget::OnDragLeave(kt::ui::Handle window) {
  if (kt::ui::TreeCtrl* tree = TreeOf(window)) tree->SelectDropTarget(0);
}

bool VHCOleDropTarget::OnDrop(kt::ui::Handle window, const kt::ui::DataObject&,
                              std::uint32_t effect, kt::ui::Point) {
  if (kt::ui::TreeCtrl* tree = TreeOf(window)) tree->SelectDropTarget(0);
  return effect != kt::ui::DROPEFFECT_NONE;
}
