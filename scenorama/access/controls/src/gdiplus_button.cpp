/*
 * Draws image buttons from a cache of finished canvases. The load methods store decoded images;
 * the first colour notification after that makes RenderLooks build the looks into m_looks, once,
 * so images must be loaded before it. From then on a draw message picks a look from the button's
 * state, points m_currentLook at its canvas and copies that out. The check button puts its owner's
 * state in place of this choice, and the spool button ties it to the mouse capture.
 */
#include "scenorama/access/gdiplus_button.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "kt/res/chain.h"
#include "scenorama/access/component_string.h"
#include "kt/ui/resources.h"

namespace {

using kt::ui::Canvas;

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int kToolId = 1;
constexpr int kToolTipDelayMs = 2000;

VhTButtonLook Identity() {
  VhTButtonLook look;
  for (int i = 0; i < 5; ++i) look.matrix[i][i] = 1.0f;
  return look;
}

VhTButtonLook Scaled(float factor, float offset) {
  VhTButtonLook look = Identity();
  for (int i = 0; i < 3; ++i) {
    look.matrix[i][i] = factor;
    look.matrix[4][i] = offset;
  }
  return look;
}

void Remap(VhTButtonLook& look, std::uint32_t from, std::uint32_t to) {
  look.remap = true;
  look.remap_from = from;
  look.remap_to = to;
}

std::optional<kt::res::ResourceType> TypeOf(const std::string& type) {
  std::string upper = type;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (upper == "PNG") return kt::res::ResourceType::kPng;
  if (upper == "BITMAP") return kt::res::ResourceType::kBitmap;
  return std::nullopt;
}

constexpr int Index(VhEButtonLook look) { return static_cast<int>(look); }

}  // namespace

// ---- Looks ---------------------------------------------------------------------------------------

VhTButtonLook GetButtonLook(VhEButtonLook look, bool spool) {
  switch (look) {
    case VhEButtonLook::Normal: {
      VhTButtonLook result = Identity();
      Remap(result, kOpaqueBlack, kOpaqueBlack);
      return result;
    }
    case VhEButtonLook::Pressed: {
      VhTButtonLook result = spool ? Scaled(1.3f, 0.0f) : Identity();
      // The remap is what makes opaque black change when pressed: under scaling alone it would
      // stay black, since 0 times 1.3 is 0.
      Remap(result, kOpaqueBlack, spool ? 0xFF557355u : 0xFF101010u);
      result.dy = 1;
      return result;
    }
    case VhEButtonLook::Hover: {
      VhTButtonLook result = Scaled(1.05f, 0.15f);
      Remap(result, kOpaqueBlack, kOpaqueBlack);
      return result;
    }
    case VhEButtonLook::Disabled: {
      VhTButtonLook result = Identity();
      // The same weights go into all three colour columns, so red, green and blue come out equal,
      // which is grey. The constant 0.38 lifts the result: black becomes 97, pure red 0.21 + 0.38
      // = 0.59 or 150, and white 0.886 or 226.
      for (int column = 0; column < 3; ++column) {
        result.matrix[0][column] = 0.21f;
        result.matrix[1][column] = 0.26f;
        result.matrix[2][column] = 0.036f;
        result.matrix[4][column] = 0.38f;
      }
      return result;
    }
    case VhEButtonLook::NormalChecked:
      return Identity();
    case VhEButtonLook::PressedChecked: {
      VhTButtonLook result = Identity();
      result.dy = 1;
      return result;
    }
    case VhEButtonLook::HoverChecked:
      return Scaled(1.05f, 0.05f);
    case VhEButtonLook::Count:
      break;
  }
  return Identity();
}

kt::ui::Bitmap ApplyButtonLook(const kt::res::Image& image, const VhTButtonLook& look) {
  kt::ui::Bitmap out{image.width, image.height, std::vector<std::uint8_t>(image.rgba.size(), 0)};
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    std::uint8_t r = image.rgba[i];
    std::uint8_t g = image.rgba[i + 1];
    std::uint8_t b = image.rgba[i + 2];
    std::uint8_t a = image.rgba[i + 3];
    const std::uint32_t argb = (static_cast<std::uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
    // The comparison includes alpha, so half-transparent black, as on soft edges, does not match
    // an opaque black key. The replacement colour still goes through the matrix below.
    if (look.remap && argb == look.remap_from) {
      a = static_cast<std::uint8_t>(look.remap_to >> 24);
      r = static_cast<std::uint8_t>(look.remap_to >> 16);
      g = static_cast<std::uint8_t>(look.remap_to >> 8);
      b = static_cast<std::uint8_t>(look.remap_to);
    }
    const float in[5] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f, 1.0f};
    for (int column = 0; column < 3; ++column) {
      float value = 0.0f;
      // Rows are inputs and columns outputs; in[4] is 1, so row 4 acts as an offset. With the
      // Hover look a channel of 100 gives 0.392 * 1.05 + 0.15 = 0.562, stored as 143, while 255
      // gives 1.2 and is clamped to 255.
      for (int row = 0; row < 5; ++row) value += in[row] * look.matrix[row][column];
      value = std::clamp(value, 0.0f, 1.0f);
      out.rgba[i + column] = static_cast<std::uint8_t>(std::lround(value * 255.0f));
    }
    out.rgba[i + 3] = a;  // alpha kept
  }
  return out;
}

bool HasMouseCapture(const kt::ui::Window* window) {
  return window != nullptr && window->IsWindow() && kt::ui::GetCapture() == window->GetHandle();
}

kt::ui::Window* GetAppMainWindow() { return kt::ui::Window::FromHandle(kt::ui::GetMainWindow()); }

// ---- VhCMemDC --------------------------------------------------------------------------------

VhCMemDC::VhCMemDC(kt::ui::Canvas* target, const kt::ui::Rect& rect, bool copy_background)
    : m_target(target), m_rect(rect) {
  if (m_target == nullptr) {
    m_buffered = false;
    return;
  }
  if (m_rect.IsEmpty()) m_rect = m_target->GetClipBox();
  Create(m_rect.Width(), m_rect.Height(), kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  // Shifts target coordinates onto the buffer: for a rectangle starting at (10, 20), drawing at
  // (10, 20) lands on buffer pixel (0, 0).
  SetOrigin({-m_rect.left, -m_rect.top});
  SetClip(m_rect);
  if (copy_background) {
    BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), *m_target, m_rect.left,
           m_rect.top);
  }
}

VhCMemDC::~VhCMemDC() {
  if (!m_buffered || m_target == nullptr) return;
  m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), *this, m_rect.left,
                   m_rect.top);
}

// ---- VhCGDIPlusButton ----------------------------------------------------------------------------

VhCGDIPlusButton::VhCGDIPlusButton() = default;

VhCGDIPlusButton::~VhCGDIPlusButton() {
  m_image.reset();
  m_checkedImage.reset();
  m_toolTip.reset();
}

bool VhCGDIPlusButton::LoadInto(std::unique_ptr<VhCGDIPlusBitmapResource>& image,
                                std::uint32_t id, const std::string& type) {
  // The holder is replaced before the type is checked, so a failed call drops the earlier image
  // and leaves an empty holder, not null. RenderLooks then still runs and builds bare button
  // faces.
  image = std::make_unique<VhCGDIPlusBitmapResource>();
  const auto kind = TypeOf(type);
  if (!kind) return false;
  const kt::res::ResourceModule* module = kt::res::ApplicationResources().FindModule(*kind, id);
  return image->Load(id, type, module);
}

bool VhCGDIPlusButton::LoadBitmap(std::uint32_t resource_id, const std::string& resource_type) {
  m_image = std::make_unique<VhCGDIPlusBitmapResource>();
  if (const auto text = scenorama::access::FindComponentString(GetDlgCtrlID())) SetToolTipText(*text, true);
  return LoadInto(m_image, resource_id, resource_type);
}

bool VhCGDIPlusButton::LoadCheckedBitmap(std::uint32_t resource_id,
                                         const std::string& resource_type) {
  // Stays set if the load fails; the checked looks are then bare faces. SetCheck is ignored until
  // this is set, so load the checked image first.
  m_hasCheckedImage = true;
  return LoadInto(m_checkedImage, resource_id, resource_type);
}

void VhCGDIPlusButton::SetCheck(bool toggle_on_press) {
  if (m_hasCheckedImage) m_toggleOnPress = toggle_on_press;
}

bool VhCGDIPlusButton::EnableWindow(bool enable) {
  m_disabled = !enable;
  return kt::ui::Button::EnableWindow(enable);
}

void VhCGDIPlusButton::PreSubclassWindow() {
  // The button kinds share one value field, so the old kind must be cleared, not just combined
  // with the new one.
  ModifyStyle(kt::ui::BS_TYPEMASK, kt::ui::BS_OWNERDRAW);
}

void VhCGDIPlusButton::SetToolTipText(const std::string& text, bool activate) {
  if (text.empty()) return;
  if (!m_toolTip) {
    m_toolTip = std::make_unique<kt::ui::ToolTipCtrl>();
    if (!m_toolTip->Create(this)) {
      m_toolTip.reset();
      return;
    }
    m_toolTip->Activate(true);
  }
  m_toolTipText = text;
  if (m_toolTip->GetToolCount() == 0) m_toolTip->AddTool(this, text, GetClientRect(), kToolId);
  m_toolTip->UpdateTipText(text, this, kToolId);
  m_toolTip->SetDelayTime(kt::ui::TTDT_AUTOMATIC, kToolTipDelayMs);
  m_toolTip->Activate(activate);
}

const kt::ui::Canvas* VhCGDIPlusButton::GetLook(VhEButtonLook look) const {
  return m_looks[Index(look)].get();
}

void VhCGDIPlusButton::SetCurrentLook(VhEButtonLook look) {
  Canvas* canvas = m_looks[Index(look)].get();
  // A checked look that was never rendered falls back to its plain counterpart.
  if (canvas == nullptr) {
    switch (look) {
      case VhEButtonLook::NormalChecked: canvas = m_looks[Index(VhEButtonLook::Normal)].get(); break;
      case VhEButtonLook::PressedChecked:
        canvas = m_looks[Index(VhEButtonLook::Pressed)].get();
        break;
      case VhEButtonLook::HoverChecked: canvas = m_looks[Index(VhEButtonLook::Hover)].get(); break;
      default: break;
    }
  }
  // With no canvas found the previous look stays. Before the first rendering that is null, and the
  // draw methods then paint nothing.
  if (canvas != nullptr) m_currentLook = canvas;
}

VhEButtonLook VhCGDIPlusButton::SelectLook(bool pressed) {
  if (m_disabled) return VhEButtonLook::Disabled;
  if (pressed) {
    // Choosing a look changes state here: with toggling on, each pressed draw flips m_checkedLook,
    // so call this once per draw message. Draws after the release keep the flipped set.
    if (m_toggleOnPress) m_checkedLook = !m_checkedLook;
    return m_checkedLook ? VhEButtonLook::PressedChecked : VhEButtonLook::Pressed;
  }
  if (m_hover) return m_checkedLook ? VhEButtonLook::HoverChecked : VhEButtonLook::Hover;
  return m_checkedLook ? VhEButtonLook::NormalChecked : VhEButtonLook::Normal;
}

void VhCGDIPlusButton::DrawItem(const kt::ui::DrawItemStruct& record) {
  SetCurrentLook(SelectLook((record.item_state & kt::ui::ODS_SELECTED) != 0));
  if (m_currentLook == nullptr || record.dc == nullptr) return;
  const kt::ui::Rect client = GetClientRect();
  record.dc->BitBlt(0, 0, client.Width(), client.Height(), *m_currentLook, 0, 0);
}

void VhCGDIPlusButton::RenderLooks(kt::ui::Canvas& dc) {
  // Without a holder the flag stays clear, so a later notification can still do the work. Once it
  // is set, neither a new image nor a new button size changes the looks.
  if (!m_image || m_looksRendered) return;
  const kt::ui::Rect client = GetClientRect();
  const int width = client.Width();
  const int height = client.Height();
  // Serves as the drawing surface for one look after another. When it goes out of scope, its last
  // content is copied into dc.
  VhCMemDC buffer(&dc, client, false);
  if (!m_background) {
    m_background =
        std::make_unique<Canvas>(width, height, kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  }
  // Read before build fills these slots; afterwards both tests would come out false.
  const bool normal_missing = !m_looks[Index(VhEButtonLook::Normal)];
  const bool normal_checked_missing = !m_looks[Index(VhEButtonLook::NormalChecked)];
  const auto build = [&](VhEButtonLook look, const VhCGDIPlusBitmapResource* image) {
    if (m_looks[Index(look)]) return;
    // Wipes the previous look. The image is blended, so leftovers would show through its
    // transparent pixels and in the row that a one-pixel shift uncovers.
    buffer.BitBlt(0, 0, width, height, *m_background, 0, 0);
    if (image != nullptr && image->GetImage() != nullptr) {
      const VhTButtonLook spec = GetButtonLook(look, IsSpool());
      buffer.AlphaBlend(spec.dx, spec.dy, ApplyButtonLook(*image->GetImage(), spec));
    }
    auto canvas = std::make_unique<Canvas>(width, height);
    canvas->BitBlt(0, 0, width, height, buffer, 0, 0);
    m_looks[Index(look)] = std::move(canvas);
  };
  build(VhEButtonLook::Normal, m_image.get());
  build(VhEButtonLook::Pressed, m_image.get());
  build(VhEButtonLook::Hover, m_image.get());
  if (normal_missing) build(VhEButtonLook::Disabled, m_image.get());
  if (m_hasCheckedImage) {
    // The checked image is drawn with the plain image's size.
    build(VhEButtonLook::NormalChecked, m_checkedImage.get());
    build(VhEButtonLook::PressedChecked, m_checkedImage.get());
    if (normal_checked_missing) build(VhEButtonLook::HoverChecked, m_checkedImage.get());
  }
  if (m_currentLook == nullptr) m_currentLook = m_looks[Index(VhEButtonLook::Normal)].get();
  m_looksRendered = true;
  ++m_renderCount;
}

bool VhCGDIPlusButton::PreTranslateMessage(kt::ui::Message& msg) {
  // A quick second click is a second press.
  if (msg.window == GetHandle() && msg.id == kt::ui::WM_LBUTTONDBLCLK) {
    // Changed in place, so the tooltip and the base class see a plain press too. The spool button
    // depends on this: it handles WM_LBUTTONDOWN and has no double-click entry.
    msg.id = kt::ui::WM_LBUTTONDOWN;
  }
  if (m_toolTip) m_toolTip->RelayEvent(msg);
  return kt::ui::Button::PreTranslateMessage(msg);
}

const kt::ui::MessageMap& VhCGDIPlusButton::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::Button::GetMessageMap())
          .On(kt::ui::WM_MOUSEMOVE, &VhCGDIPlusButton::OnMouseMove)
          .On(kt::ui::WM_MOUSEHOVER, &VhCGDIPlusButton::OnMouseHover)
          .On(kt::ui::WM_MOUSELEAVE, &VhCGDIPlusButton::OnMouseLeave)
          .On(kt::ui::OCM_CTLCOLORBTN, &VhCGDIPlusButton::OnCtlColor)
          .On(kt::ui::OCM_DRAWITEM, &VhCGDIPlusButton::OnDrawItem);
  return map;
}

kt::ui::LResult VhCGDIPlusButton::OnMouseMove(const kt::ui::Message&) {
  // One request covers a whole visit of the mouse. If it fails, m_tracking stays false and the
  // next move asks again; OnMouseLeave clears it for the next visit.
  if (!m_tracking) {
    m_tracking = kt::ui::TrackMouseEvent(GetHandle(), kt::ui::TME_HOVER | kt::ui::TME_LEAVE, 1);
  }
  return Default();
}

kt::ui::LResult VhCGDIPlusButton::OnMouseHover(const kt::ui::Message&) {
  m_hover = true;
  Invalidate(true);
  // Each hover builds a new tooltip control, which registers the tool with the present client
  // rectangle. With no stored text none is made, hence the null test below.
  m_toolTip.reset();
  const std::string text = m_toolTipText;
  SetToolTipText(text, true);
  if (m_toolTip) m_toolTip->Update();
  return 0;
}

kt::ui::LResult VhCGDIPlusButton::OnMouseLeave(const kt::ui::Message&) {
  m_hover = false;
  m_tracking = false;
  Invalidate(true);
  return 0;
}

kt::ui::LResult VhCGDIPlusButton::OnCtlColor(const kt::ui::Message& msg) {
  if (auto* dc = reinterpret_cast<kt::ui::Canvas*>(msg.wparam)) RenderLooks(*dc);
  return 0;  // no brush: the colour handling goes on as usual
}

kt::ui::LResult VhCGDIPlusButton::OnDrawItem(const kt::ui::Message& msg) {
  if (const auto* record = reinterpret_cast<const kt::ui::DrawItemStruct*>(msg.lparam)) {
    DrawItem(*record);
  }
  return 1;
}

// ---- VhCGDIPlusCheckButton -----------------------------------------------------------------------

void VhCGDIPlusCheckButton::DrawItem(const kt::ui::DrawItemStruct& record) {
  if (m_checked && !IsDisabledFlag()) {
    // The owner's m_checked takes the place of the base class's toggling: this path does not call
    // SelectLook, and the other switches toggling off first, so painting does not flip the checked
    // look.
    SetCheck(true);
    VhEButtonLook look = VhEButtonLook::NormalChecked;
    if ((record.item_state & kt::ui::ODS_SELECTED) != 0) {
      look = VhEButtonLook::PressedChecked;
    } else if (IsHover()) {
      look = VhEButtonLook::HoverChecked;
    }
    SetCurrentLook(look);
    if (GetCurrentLook() == nullptr || record.dc == nullptr) return;
    const kt::ui::Rect client = GetClientRect();
    record.dc->BitBlt(0, 0, client.Width(), client.Height(), *GetCurrentLook(), 0, 0);
    return;
  }
  SetCheck(false);
  VhCGDIPlusButton::DrawItem(record);
}

// ---- VhCGDIPlusSpoolButton -----------------------------------------------------------------------

const kt::ui::MessageMap& VhCGDIPlusSpoolButton::GetMessageMap() const {
  // The WM_MOUSEMOVE entry takes the place of the base one, so OnSpoolMouseMove must call
  // OnMouseMove itself or hover tracking would stop. The click handler is empty because the owner
  // is told through NotifyOwner.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCGDIPlusButton::GetMessageMap())
          .On(kt::ui::WM_LBUTTONDOWN, &VhCGDIPlusSpoolButton::OnLButtonDown)
          .On(kt::ui::WM_LBUTTONUP, &VhCGDIPlusSpoolButton::OnLButtonUp)
          .On(kt::ui::WM_KILLFOCUS, &VhCGDIPlusSpoolButton::OnKillFocus)
          .On(kt::ui::WM_MOUSEMOVE, &VhCGDIPlusSpoolButton::OnSpoolMouseMove)
          .On(kt::ui::WM_CAPTURECHANGED, &VhCGDIPlusSpoolButton::OnCaptureChanged)
          .ReflectCommand(kt::ui::BN_CLICKED, &VhCGDIPlusSpoolButton::OnClicked);
  return map;
}

void VhCGDIPlusSpoolButton::NotifyOwner() {
  kt::ui::Handle owner = GetOwnerHandle();
  if (owner == 0) owner = GetParentHandle();
  if (owner == 0) return;
  // Sent, not posted: the owner's handler has finished when this returns and may have disabled or
  // destroyed the button meanwhile.
  kt::ui::SendMessage(owner, kt::ui::WM_COMMAND, kt::ui::MakeWParam(GetDlgCtrlID(), 0), 0);
}

void VhCGDIPlusSpoolButton::EndHold() {
  // Several events can end the same hold, such as button up followed by focus loss; the flag lets
  // the first one notify and the rest do nothing.
  if (!m_held) return;
  SetCurrentLook(VhEButtonLook::Normal);
  // OnCaptureChanged just repaints, so releasing the capture here does not lead back into EndHold.
  if (HasMouseCapture(this)) kt::ui::ReleaseCapture();
  // Cleared before the owner is told: if its handler disables the button or takes the focus, a
  // nested EndHold finds no hold and sends no second command.
  m_held = false;
  Invalidate(true);
  NotifyOwner();
}

kt::ui::LResult VhCGDIPlusSpoolButton::OnLButtonDown(const kt::ui::Message&) {
  const kt::ui::LResult result = Default();
  if (!IsWindow() || !IsWindowEnabled()) return result;
  if (!m_held) {
    SetCurrentLook(VhEButtonLook::Pressed);
    SetCapture();
    m_held = true;
  }
  Invalidate(false);
  // Comes last, with the hold fully set up, because the owner may end it from inside its handler.
  // Nothing of the object is used afterwards.
  NotifyOwner();
  return result;
}

kt::ui::LResult VhCGDIPlusSpoolButton::OnLButtonUp(const kt::ui::Message&) {
  const kt::ui::LResult result = Default();
  if (IsWindow()) EndHold();
  return result;
}

kt::ui::LResult VhCGDIPlusSpoolButton::OnKillFocus(const kt::ui::Message&) {
  const kt::ui::LResult result = Default();
  if (IsWindow()) EndHold();
  return result;
}

kt::ui::LResult VhCGDIPlusSpoolButton::OnSpoolMouseMove(const kt::ui::Message& msg) {
  const kt::ui::Point at{kt::ui::XOf(msg.lparam), kt::ui::YOf(msg.lparam)};
  // Dragging off the button counts as letting go. The capture is what still delivers moves from
  // outside the client area.
  if (!GetClientRect().Contains(at) && HasMouseCapture(this)) EndHold();
  // EndHold has called the owner, which may have destroyed the window.
  if (!IsWindow()) return 0;
  return OnMouseMove(msg);
}

kt::ui::LResult VhCGDIPlusSpoolButton::OnCaptureChanged(const kt::ui::Message&) {
  const kt::ui::LResult result = Default();
  Invalidate(false);
  return result;
}

bool VhCGDIPlusSpoolButton::EnableWindow(bool enable) {
  // Noted before the base call, since disabling can itself cost the button the capture. EndHold
  // comes after it, so the owner hears of the end when the button is already disabled.
  const bool holding = !enable && m_held && HasMouseCapture(this);
  const bool result = VhCGDIPlusButton::EnableWindow(enable);
  if (holding) EndHold();
  return result;
}

void VhCGDIPlusSpoolButton::DrawItem(const kt::ui::DrawItemStruct& record) {
  // The capture decides here, not the selected bit, so the button looks pressed for as long as it
  // has the mouse. Skipping SelectLook also keeps these repaints from flipping the checked look.
  if (HasMouseCapture(this)) {
    SetCurrentLook(IsCheckedLook() ? VhEButtonLook::PressedChecked : VhEButtonLook::Pressed);
    if (GetCurrentLook() == nullptr || record.dc == nullptr) return;
    const kt::ui::Rect client = GetClientRect();
    record.dc->BitBlt(0, 0, client.Width(), client.Height(), *GetCurrentLook(), 0, 0);
    return;
  }
  VhCGDIPlusButton::DrawItem(record);
}
