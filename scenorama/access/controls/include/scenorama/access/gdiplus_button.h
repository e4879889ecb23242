// Owner-drawn image buttons. A VhCGDIPlusButton shows a PNG image over the button face and
// derives its other looks from it (pressed: one pixel lower, hover: brighter, disabled: grey) and,
// with a second image, a checked set of the same looks. The looks are rendered once, on the first
// control-colour notification, into memory canvases and afterwards only copied.
// VhCGDIPlusCheckButton shows the checked looks while its owner says it is checked;
// VhCGDIPlusSpoolButton is a press-and-hold button that sends its command when pressed and again
// when the hold ends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kt/res/resources.h"
#include "kt/ui/canvas.h"
#include "kt/ui/controls.h"
#include "scenorama/access/gdiplus_bitmap.h"

// An off-screen buffer over a target canvas: drawing uses the target's coordinates and lands in
// the buffer (filled with the button face, or with a copy of the target's content); the
// destructor copies the buffer into the target at the rectangle.
class VhCMemDC : public kt::ui::Canvas {
 public:
  // An empty rectangle takes the target's clip box.
  VhCMemDC(kt::ui::Canvas* target, const kt::ui::Rect& rect, bool copy_background);
  ~VhCMemDC() override;
  VhCMemDC(const VhCMemDC&) = delete;
  VhCMemDC& operator=(const VhCMemDC&) = delete;
  const kt::ui::Rect& GetRect() const { return m_rect; }
  bool IsBuffered() const { return m_buffered; }

 private:
  kt::ui::Canvas* m_target;
  kt::ui::Rect m_rect;
  bool m_buffered = true;
};

// One look: offset, colour matrix (rows red, green, blue, alpha, constant; 0-1 values) and an
// optional remap of one opaque source colour (0xAARRGGBB) to another.
struct VhTButtonLook {
  int dx = 0;
  int dy = 0;
  std::array<std::array<float, 5>, 5> matrix{};
  bool remap = false;
  std::uint32_t remap_from = 0;
  std::uint32_t remap_to = 0;
};

// The look table of the buttons.
enum class VhEButtonLook { Normal, Pressed, Hover, NormalChecked, PressedChecked, HoverChecked,
                           Disabled, Count };
VhTButtonLook GetButtonLook(VhEButtonLook look, bool spool);
// Renders the image with the look: each source pixel is remapped, multiplied by the matrix on
// 0-1 values, clamped and rounded (alpha kept). The result has the image's size.
kt::ui::Bitmap ApplyButtonLook(const kt::res::Image& image, const VhTButtonLook& look);

// True when the window exists and holds the mouse capture.
bool HasMouseCapture(const kt::ui::Window* window);
// The main window of the user-interface thread (the host's main frame), null when none.
kt::ui::Window* GetAppMainWindow();

class VhCGDIPlusButton : public kt::ui::Button {
 public:
  VhCGDIPlusButton();
  ~VhCGDIPlusButton() override;

  // Loads the image (resource type "PNG") and sets the tooltip from the string whose id is the
  // button's control id. The result of the load; a failed load leaves the plain face.
  bool LoadBitmap(std::uint32_t resource_id, const std::string& resource_type);
  // Loads the checked image (no tooltip change).
  bool LoadCheckedBitmap(std::uint32_t resource_id, const std::string& resource_type);
  // Only with a checked image: a press switches between the plain and the checked looks.
  void SetCheck(bool toggle_on_press);
  // Sets the disabled look, then enables or disables the window.
  bool EnableWindow(bool enable = true) override;
  // Makes the button owner-drawn (call after creating or subclassing it).
  void PreSubclassWindow();

  // Draws the look for the record's state into the record's canvas.
  virtual void DrawItem(const kt::ui::DrawItemStruct& record);

  bool PreTranslateMessage(kt::ui::Message& msg) override;
  const kt::ui::MessageMap& GetMessageMap() const override;

  // ---- Inspection ----
  bool AreLooksRendered() const { return m_looksRendered; }
  // How often the looks were rendered (once per button).
  int GetRenderCount() const { return m_renderCount; }
  const kt::ui::Canvas* GetLook(VhEButtonLook look) const;
  const kt::ui::Canvas* GetCurrentLook() const { return m_currentLook; }
  bool IsHover() const { return m_hover; }
  bool IsCheckedLook() const { return m_checkedLook; }
  kt::ui::ToolTipCtrl* GetToolTip() const { return m_toolTip.get(); }
  const std::string& GetToolTipText() const { return m_toolTipText; }
  const VhCGDIPlusBitmapResource* GetImage() const { return m_image.get(); }

 protected:
  // The look for a state (pressed: the record's selected bit).
  virtual VhEButtonLook SelectLook(bool pressed);
  void SetCurrentLook(VhEButtonLook look);
  void SetToolTipText(const std::string& text, bool activate);
  // Whether the pressed look is the spool button's.
  virtual bool IsSpool() const { return false; }
  bool IsDisabledFlag() const { return m_disabled; }
  bool HasCheckedImage() const { return m_hasCheckedImage; }
  kt::ui::LResult OnMouseMove(const kt::ui::Message& msg);

 private:
  kt::ui::LResult OnMouseHover(const kt::ui::Message& msg);
  kt::ui::LResult OnMouseLeave(const kt::ui::Message& msg);
  kt::ui::LResult OnCtlColor(const kt::ui::Message& msg);
  kt::ui::LResult OnDrawItem(const kt::ui::Message& msg);
  void RenderLooks(kt::ui::Canvas& dc);
  bool LoadInto(std::unique_ptr<VhCGDIPlusBitmapResource>& image, std::uint32_t id,
                const std::string& type);

  bool m_hasCheckedImage = false;
  bool m_looksRendered = false;
  bool m_disabled = false;
  bool m_toggleOnPress = false;
  bool m_hover = false;
  bool m_tracking = false;
  bool m_checkedLook = false;
  std::unique_ptr<VhCGDIPlusBitmapResource> m_checkedImage;
  std::unique_ptr<VhCGDIPlusBitmapResource> m_image;
  std::string m_toolTipText;
  std::unique_ptr<kt::ui::ToolTipCtrl> m_toolTip;
  std::unique_ptr<kt::ui::Canvas> m_background;
  std::array<std::unique_ptr<kt::ui::Canvas>, static_cast<int>(VhEButtonLook::Count)> m_looks;
  kt::ui::Canvas* m_currentLook = nullptr;
  int m_renderCount = 0;
};

class VhCGDIPlusCheckButton : public VhCGDIPlusButton {
 public:
  // The owner invalidates the button to show the new state.
  void SetChecked(bool checked) { m_checked = checked; }
  bool IsChecked() const { return m_checked; }
  void DrawItem(const kt::ui::DrawItemStruct& record) override;

 private:
  bool m_checked = false;
};

class VhCGDIPlusSpoolButton : public VhCGDIPlusButton {
 public:
  bool IsHeld() const { return m_held; }
  bool EnableWindow(bool enable = true) override;
  void DrawItem(const kt::ui::DrawItemStruct& record) override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 protected:
  bool IsSpool() const override { return true; }

 private:
  kt::ui::LResult OnLButtonDown(const kt::ui::Message& msg);
  kt::ui::LResult OnLButtonUp(const kt::ui::Message& msg);
  kt::ui::LResult OnKillFocus(const kt::ui::Message& msg);
  kt::ui::LResult OnSpoolMouseMove(const kt::ui::Message& msg);
  kt::ui::LResult OnCaptureChanged(const kt::ui::Message& msg);
  void OnClicked() {}
  // Ends a hold: the normal look, the capture released, the owner told.
  void EndHold();
  void NotifyOwner();

  bool m_held = false;
};
