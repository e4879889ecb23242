/*
 * Draws on small canvases and reads single pixels back, so results are exact colours at chosen
 * coordinates. Some tests call the drawing methods directly; others build a window tree and let
 * PaintWindow size the canvas and ask the visible windows to paint, which reaches the test classes
 * as reflected button messages or as WM_PRINTCLIENT. Those classes record how often and in which
 * state they were asked. Windows outlive single calls in shared state, so tests that create them
 * reset the window system before and after.
 */
#include "kt/ui/canvas.h"

#include <gtest/gtest.h>

#include "kt/ui/controls.h"
#include "kt/ui/window.h"

namespace kt::ui {
namespace {

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetWindowSystem(); }
  void TearDown() override { ResetWindowSystem(); }
};

TEST_F(CanvasTest, FillCopyAndBlendHonourOriginAndClip) {
  Canvas canvas(8, 8, Rgb(240, 240, 240));
  canvas.SetOrigin({2, 2});
  // The clip is in drawing coordinates and its right and bottom are exclusive: with the origin at
  // (2, 2) it admits pixels 2 to 4 on both axes. GetPixel takes raw pixel positions instead.
  canvas.SetClip({0, 0, 3, 3});
  canvas.FillRect({-5, -5, 10, 10}, Rgb(255, 0, 0));
  EXPECT_EQ(canvas.GetPixel(2, 2), Rgb(255, 0, 0));
  EXPECT_EQ(canvas.GetPixel(4, 4), Rgb(255, 0, 0));
  EXPECT_EQ(canvas.GetPixel(5, 5), Rgb(240, 240, 240)) << "outside the clip";
  EXPECT_EQ(canvas.GetPixel(1, 1), Rgb(240, 240, 240)) << "before the origin";
  EXPECT_EQ(canvas.GetClipBox(), (Rect{0, 0, 3, 3}));

  // A half-transparent blue pixel over grey, a transparent one leaves it.
  Canvas target(2, 1, Rgb(200, 200, 200));
  // The bytes are red, green, blue and alpha, with the colour not premultiplied. At alpha 128 the
  // grey keeps 200 * 127 / 255, about 99.6, hence 100; blue adds 128 to that for about 227.6,
  // hence 228.
  target.AlphaBlend(0, 0, Bitmap{2, 1, {0, 0, 255, 128, 0, 0, 0, 0}});
  EXPECT_EQ(target.GetPixel(0, 0), Rgb(100, 100, 228));
  EXPECT_EQ(target.GetPixel(1, 0), Rgb(200, 200, 200));

  // Copying a rectangle, also onto the canvas itself.
  Canvas copy(4, 4, 0);
  copy.BitBlt(1, 1, 2, 2, canvas, 0, 0);  // the source's drawing point (0, 0) is pixel (2, 2)
  EXPECT_EQ(copy.GetPixel(1, 1), Rgb(255, 0, 0));
  EXPECT_EQ(copy.GetPixel(0, 0), 0u);
  copy.BitBlt(0, 0, 2, 2, copy, 1, 1);
  EXPECT_EQ(copy.GetPixel(0, 0), Rgb(255, 0, 0));
  EXPECT_EQ(copy.GetPixel(12, 0), 0u) << "outside the canvas";
}

// An owner-drawn button that fills its item with a colour it chose when the colour message came.
class PaintedButton final : public Button {
 public:
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = MessageMap(&Button::GetMessageMap())
                                      .On(OCM_CTLCOLORBTN, &PaintedButton::OnColor)
                                      .On(OCM_DRAWITEM, &PaintedButton::OnDraw);
    return map;
  }
  LResult OnColor(const Message&) {
    ++colours;
    return 0;
  }
  // The record arrives as a pointer in lparam and is read only during this call. Nonzero reports
  // the item as drawn.
  LResult OnDraw(const Message& msg) {
    const auto* record = reinterpret_cast<const DrawItemStruct*>(msg.lparam);
    states.push_back(record->item_state);
    record->dc->FillRect(record->rc_item, (record->item_state & ODS_SELECTED) ? Rgb(0, 0, 255)
                                                                                : Rgb(0, 255, 0));
    return 1;
  }
  int colours = 0;
  std::vector<std::uint32_t> states;
};

TEST_F(CanvasTest, PaintingDrawsOwnerDrawnButtonsAtTheirPlace) {
  Window dialog;
  ASSERT_TRUE(dialog.Create("#32770", "", WS_VISIBLE, {0, 0, 40, 30}, 0));
  PaintedButton button;
  // Right and bottom are exclusive, so the button covers x 10 to 13 and y 5 to 8; (14, 8) already
  // belongs to the dialog.
  ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, {10, 5, 14, 9}, dialog.GetHandle(), 7));
  Button plain;
  ASSERT_TRUE(plain.Create("", WS_VISIBLE | BS_PUSHBUTTON, {20, 5, 24, 9}, dialog.GetHandle(), 8));
  Canvas canvas;
  ASSERT_TRUE(PaintWindow(dialog.GetHandle(), canvas));
  EXPECT_EQ(canvas.Width(), 40);
  EXPECT_EQ(canvas.GetPixel(10, 5), Rgb(0, 255, 0));
  EXPECT_EQ(canvas.GetPixel(13, 8), Rgb(0, 255, 0));
  EXPECT_EQ(canvas.GetPixel(14, 8), GetSysColor(COLOR_BTNFACE)) << "clipped to the button";
  EXPECT_NE(canvas.GetPixel(20, 5), GetSysColor(COLOR_BTNFACE))
      << "plain buttons draw themselves (their border)";
  EXPECT_EQ(button.colours, 1);
  // Held down, the record says selected; disabled, it says so.
  SimulateMouse(button.GetHandle(), WM_LBUTTONDOWN, {1, 1});
  PaintWindow(dialog.GetHandle(), canvas);
  EXPECT_EQ(canvas.GetPixel(10, 5), Rgb(0, 0, 255));
  SimulateMouse(button.GetHandle(), WM_LBUTTONUP, {1, 1});
  button.EnableWindow(false);
  PaintWindow(dialog.GetHandle(), canvas);
  // Three paints ran: index 0 is normal, 1 held down, 2 disabled. The size is asserted first
  // because the indexing below would otherwise run past the end.
  ASSERT_EQ(button.states.size(), 3u);
  EXPECT_EQ(button.states[1] & ODS_SELECTED, ODS_SELECTED);
  EXPECT_EQ(button.states[2] & ODS_DISABLED, ODS_DISABLED);
  EXPECT_FALSE(PaintWindow(0, canvas));
}

TEST_F(CanvasTest, IconsTooltipsAndUpdateLocks) {
  Window frame;
  ASSERT_TRUE(frame.Create("Frame", "", WS_VISIBLE, {0, 0, 40, 30}, 0));
  auto icon = std::make_shared<Icon>();
  icon->color = Bitmap{1, 1, {1, 2, 3, 255}};
  // SetIcon returns the icon it replaces, null for the first. The flag selects one of two separate
  // slots, so filling one leaves the other empty.
  EXPECT_EQ(frame.SetIcon(icon, false), nullptr);
  EXPECT_EQ(frame.GetIcon(false), icon.get());
  EXPECT_EQ(frame.GetIcon(true), nullptr);

  ToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&frame));
  EXPECT_FALSE(tip.IsWindowVisible());
  ASSERT_TRUE(tip.AddTool(&frame, "Play", frame.GetClientRect(), 1));
  // Id 1 is already taken for this window, so the tool is refused and keeps its text;
  // UpdateTipText in turn refuses an id that was not added.
  EXPECT_FALSE(tip.AddTool(&frame, "Again", frame.GetClientRect(), 1));
  EXPECT_TRUE(tip.UpdateTipText("Pause", &frame, 1));
  EXPECT_FALSE(tip.UpdateTipText("x", &frame, 2));
  EXPECT_EQ(tip.GetToolText(1), "Pause");
  EXPECT_EQ(tip.GetDelayTime(TTDT_AUTOMATIC), -1);
  tip.SetDelayTime(TTDT_AUTOMATIC, 2000);
  EXPECT_EQ(tip.GetDelayTime(TTDT_AUTOMATIC), 2000);

  Window other;
  ASSERT_TRUE(other.Create("Other", "", 0, {0, 0, 1, 1}, 0));
  EXPECT_TRUE(LockWindowUpdate(frame.GetHandle()));
  EXPECT_FALSE(LockWindowUpdate(other.GetHandle())) << "one locked window at a time";
  EXPECT_EQ(GetLockedWindow(), frame.GetHandle());
  EXPECT_TRUE(LockWindowUpdate(0));
  EXPECT_EQ(GetLockedWindow(), 0u);
}

}  // namespace
}  // namespace kt::ui

namespace kt::ui {
namespace {

// A window that prints a colour over its client area (and records where it was asked to).
class PrintingWindow : public Window {
 public:
  explicit PrintingWindow(ColorRef color) : color_(color) {}
  LResult WindowProc(const Message& msg) override {
    if (msg.id == WM_PRINTCLIENT) {
      auto* canvas = reinterpret_cast<Canvas*>(msg.wparam);
      canvas->FillRect({-5, -5, 1000, 1000}, color_);  // clipped to the client area
      ++prints;
      return 0;
    }
    return Window::WindowProc(msg);
  }
  int prints = 0;

 private:
  ColorRef color_;
};

TEST(PrintClient, ParentsPrintBeforeChildrenAtTheirPlacesAndHiddenOnesNot) {
  ResetWindowSystem();
  PrintingWindow frame(Rgb(0, 0, 255));
  PrintingWindow pane(Rgb(0, 255, 0));
  PrintingWindow hidden(Rgb(255, 0, 0));
  ASSERT_TRUE(frame.Create("F", "", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 40, 30}, 0));
  ASSERT_TRUE(pane.Create("P", "", WS_CHILD | WS_VISIBLE, Rect{10, 5, 20, 15}, frame.GetHandle()));
  // Created last and as large as the frame, but without WS_VISIBLE: if it printed, its red could
  // cover the pixels checked below.
  ASSERT_TRUE(hidden.Create("H", "", WS_CHILD, Rect{0, 0, 40, 30}, frame.GetHandle()));
  Canvas canvas;
  ASSERT_TRUE(PaintWindow(frame.GetHandle(), canvas));
  EXPECT_EQ(canvas.Width(), 40);
  EXPECT_EQ(canvas.GetPixel(0, 0), Rgb(0, 0, 255));
  EXPECT_EQ(canvas.GetPixel(10, 5), Rgb(0, 255, 0));
  EXPECT_EQ(canvas.GetPixel(19, 14), Rgb(0, 255, 0));
  EXPECT_EQ(canvas.GetPixel(20, 14), Rgb(0, 0, 255));
  EXPECT_EQ(hidden.prints, 0);
  EXPECT_EQ(pane.prints, 1);
  ResetWindowSystem();
}

TEST(PrintClient, CopyImageCopiesRowsWithinTheClip) {
  Canvas canvas(4, 3, Rgb(0, 0, 0));
  // A 2 x 2 image: red, green / blue, white.
  const std::vector<std::uint8_t> image = {255, 0, 0, 255, 0, 255, 0, 255,
                                           0, 0, 255, 255, 255, 255, 255, 255};
  // Admits rows 0 and 1. The image's first row lands on y 1, its second would land on y 2 and is
  // cut, and its second column falls at x 4, past the canvas.
  canvas.SetClip({0, 0, 4, 2});
  canvas.CopyImage(3, 1, 2, 2, image.data());
  EXPECT_EQ(canvas.GetPixel(3, 1), Rgb(255, 0, 0));
  EXPECT_EQ(canvas.GetPixel(3, 2), Rgb(0, 0, 0)) << "clipped below";
  // The clip has to go before the next copy, or row 2 would stay black. With the origin at (-1,
  // 0), drawing point (1, 1) is pixel (0, 1), so the image's last pixel, white, ends at (1, 2).
  canvas.ClearClip();
  canvas.SetOrigin({-1, 0});
  canvas.CopyImage(1, 1, 2, 2, image.data());
  EXPECT_EQ(canvas.GetPixel(0, 1), Rgb(255, 0, 0));
  EXPECT_EQ(canvas.GetPixel(1, 2), Rgb(255, 255, 255));
}

}  // namespace
}  // namespace kt::ui
