// The in-house drag-and-drop helpers: a drop source that carries a drag image with its hot spot,
// and a drop target for tree controls with automatic expanding and scrolling. The window layer
// draws no drag images and does not scroll: the image and hot spot are kept for the record, the
// expand and scroll switches are flags.
#pragma once

#include <cstdint>
#include <optional>

#include "kt/ui/canvas.h"
#include "kt/ui/clipboard.h"
#include "kt/ui/controls.h"

// A drop source whose cursor shows a drag image.
class VHCImageCursorDropSource {
 public:
  VHCImageCursorDropSource() = default;
  virtual ~VHCImageCursorDropSource() = default;
  VHCImageCursorDropSource(const VHCImageCursorDropSource&) = delete;
  VHCImageCursorDropSource& operator=(const VHCImageCursorDropSource&) = delete;

  // The image shown beside the cursor and the point of the image under the cursor.
  void SetDragImage(const kt::ui::Bitmap& image, kt::ui::Point hot_spot);
  bool HasDragImage() const { return m_image.has_value(); }
  const std::optional<kt::ui::Bitmap>& GetDragImage() const { return m_image; }
  kt::ui::Point GetHotSpot() const { return m_hotSpot; }

  // Runs the drag with this source: the window layer asks its drop responder where the user
  // drops. The effect of the drop.
  std::uint32_t DoDragDrop(const kt::ui::DataObject& data, std::uint32_t allowed_effects);
  // How many drags this source ran.
  int GetDragCount() const { return m_drags; }

 private:
  std::optional<kt::ui::Bitmap> m_image;
  kt::ui::Point m_hotSpot;
  int m_drags = 0;
};

// A drop target for a tree control. Enter forwards to OnDragOver; leave and drop clear the
// tree's drop highlight. Subclasses decide the effect in OnDragOver (the base accepts nothing)
// and act in OnDrop (the base takes a drop that kept an effect).
class VHCOleDropTarget : public kt::ui::DropTarget {
 public:
  VHCOleDropTarget() = default;
  ~VHCOleDropTarget() override;
  VHCOleDropTarget(const VHCOleDropTarget&) = delete;
  VHCOleDropTarget& operator=(const VHCOleDropTarget&) = delete;

  void EnableAutoExpand(int on) { m_autoExpand = on != 0; }
  void EnableAutoScroll(int on) { m_autoScroll = on != 0; }
  bool IsAutoExpandEnabled() const { return m_autoExpand; }
  bool IsAutoScrollEnabled() const { return m_autoScroll; }

  // Registers the target on the tree's window (the tree must exist); false otherwise. A tree
  // that registers its drop target itself (the navigator tree) needs no call.
  bool Register(kt::ui::TreeCtrl* tree);
  void Revoke();
  // The tree this target was registered on; null when none or when its window is gone.
  kt::ui::TreeCtrl* GetTree() const { return TreeOf(m_treeWindow); }

  std::uint32_t OnDragEnter(kt::ui::Handle window, const kt::ui::DataObject& data,
                            std::uint32_t keys, kt::ui::Point point) override;
  std::uint32_t OnDragOver(kt::ui::Handle window, const kt::ui::DataObject& data,
                           std::uint32_t keys, kt::ui::Point point) override;
  void OnDragLeave(kt::ui::Handle window) override;
  bool OnDrop(kt::ui::Handle window, const kt::ui::DataObject& data, std::uint32_t effect,
              kt::ui::Point point) override;

 protected:
  // The tree control of a window handle given to the callbacks; null when it is none.
  static kt::ui::TreeCtrl* TreeOf(kt::ui::Handle window);

 private:
  kt::ui::Handle m_treeWindow = 0;
  bool m_autoExpand = false;
  bool m_autoScroll = false;
};
