/*
 * Drives image buttons through simulated paint, mouse, focus and enable events, and checks the
 * rendered pixels, the look in use and the commands their owner receives. The button tests put
 * images into the application's resource chain, create the button, load from the chain and then
 * paint, because painting is what renders the looks. The owner window and the resource chain are
 * shared within a test, so loops over cases clear or destroy what the previous case left. The last
 * test exercises the image resource class directly, without a button.
 */
#include "scenorama/access/gdiplus_button.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kt/res/chain.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"

namespace {

using kt::ui::Rgb;

constexpr std::uint32_t kImage = 9001;
constexpr std::uint32_t kChecked = 9002;
constexpr std::uint32_t kBroken = 9003;
constexpr std::uint32_t kButtonId = 5001;

// The owner of the buttons: records the commands it receives and whether the sending button
// held the capture at that moment.
class Owner final : public kt::ui::Window {
 public:
  // What reaches the owner's command routing (a notification the button consumed does not).
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override {
    // Calls that pass info, and negative codes, are not recorded but still go on to the base
    // class, so routing works as usual.
    if (info == nullptr && code >= 0) {
      // The capture is read now, during the call, because a button may release it right afterwards
      // and the tests compare its state at the moment of sending.
      commands.push_back({id, static_cast<std::uint32_t>(code),
                          HasMouseCapture(kt::ui::Window::FromHandle(GetDlgItemHandle(kButtonId)))});
    }
    return kt::ui::Window::OnCmdMsg(id, code, extra, info);
  }
  struct Command {
    std::uint32_t id;
    std::uint32_t code;
    bool captured;
    // Lets a test compare the whole command list at once, including order and capture state.
    bool operator==(const Command&) const = default;
  };
  std::vector<Command> commands;
};

// Fixture with a fresh window system, an empty resource chain and a visible 100x100 owner for each
// test. TearDown runs while owner_ still exists; the member itself is destroyed afterwards.
class Buttons : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    kt::res::ApplicationResources().Clear();
    ASSERT_TRUE(owner_.Create("Owner", "", kt::ui::WS_VISIBLE, {0, 0, 100, 100}, 0));
  }
  void TearDown() override {
    kt::res::ApplicationResources().Clear();
    kt::ui::ResetWindowSystem();
  }
  // A module with a 1x1 image of the pixel (RGBA), its checked twin, a broken PNG and the
  // button's tooltip string.
  void AddImages(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // The checked image uses the same bytes as the normal one, so a checked look can differ from
    // its plain twin only through the way it is rendered.
    kt::res::Image image{1, 1, {r, g, b, a}};
    auto bytes = kt::res::EncodePng(image);
    ASSERT_TRUE(bytes);
    kt::res::ResourceSet set;
    set.AddPng({kImage, *bytes});
    set.AddPng({kChecked, *bytes});
    // Starts like a PNG signature but breaks off after a few bytes, so the resource is found and
    // its decoding fails.
    set.AddPng({kBroken, {0x89, 'P', 'N', 'G', 1, 2, 3}});
    set.AddString(kButtonId, "First Frame\nFirst Frame");
    // Clearing first means that a second call in one test replaces the earlier images; pointers to
    // the earlier module must not be used after it.
    kt::res::ApplicationResources().Clear();
    kt::res::ApplicationResources().Add(
        std::make_unique<kt::res::ResourceModule>("Test", std::move(set)));
  }
  template <typename B>
  void CreateButton(B& button, int size = 4) {
    // The button's top left corner is at (10, 10) in the owner, so its pixel (0, 0) appears at
    // (10, 10) on a canvas from Paint, while simulated mouse points such as {1, 1} count from the
    // button's own corner.
    ASSERT_TRUE(button.Create("", kt::ui::WS_VISIBLE | kt::ui::BS_PUSHBUTTON, {10, 10, 10 + size,
                                                                               10 + size},
                              owner_.GetHandle(), kButtonId));
    button.PreSubclassWindow();
  }
  // Paints the owner: the buttons render their looks (once) and draw the current one.
  kt::ui::Canvas Paint() {
    kt::ui::Canvas canvas;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(kt::ui::PaintWindow(owner_.GetHandle(), canvas));
    return canvas;
  }
  // Allows each channel to be off by 1, which absorbs rounding in the blending. The first message
  // prints all three actual channels, the others just the name of the case.
  static void ExpectColour(kt::ui::ColorRef actual, kt::ui::ColorRef expected, const char* what) {
    EXPECT_LE(std::abs(kt::ui::RedOf(actual) - kt::ui::RedOf(expected)), 1)
        << what << ": " << kt::ui::RedOf(actual) << "," << kt::ui::GreenOf(actual) << ","
        << kt::ui::BlueOf(actual);
    EXPECT_LE(std::abs(kt::ui::GreenOf(actual) - kt::ui::GreenOf(expected)), 1) << what;
    EXPECT_LE(std::abs(kt::ui::BlueOf(actual) - kt::ui::BlueOf(expected)), 1) << what;
  }

  Owner owner_;
};

TEST_F(Buttons, EachLookTurnsAnInputPixelIntoItsOutput) {
  const kt::ui::ColorRef face = kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE);  // 240, 240, 240
  // One row per input pixel and look. In "normal half", black at alpha 128 over the face of 240
  // leaves 240 * 127 / 255 = 119.5 per channel, so 120 passes with the tolerance of 1. The
  // transparent rows must give the bare face, also in the hover look, which shows that the
  // brightening does not touch pixels without coverage.
  struct Case {
    const char* what;
    std::uint8_t r, g, b, a;
    VhEButtonLook look;
    bool spool;
    kt::ui::ColorRef expected;  // at the image's place: (0, 0), or (0, 1) for pressed looks
  } cases[] = {
      {"normal", 100, 150, 200, 255, VhEButtonLook::Normal, false, Rgb(100, 150, 200)},
      {"normal black", 0, 0, 0, 255, VhEButtonLook::Normal, false, Rgb(0, 0, 0)},
      {"normal transparent", 0, 0, 0, 0, VhEButtonLook::Normal, false, face},
      {"normal half", 0, 0, 0, 128, VhEButtonLook::Normal, false, Rgb(120, 120, 120)},
      {"pressed", 100, 150, 200, 255, VhEButtonLook::Pressed, false, Rgb(100, 150, 200)},
      {"pressed black", 0, 0, 0, 255, VhEButtonLook::Pressed, false, Rgb(16, 16, 16)},
      {"hover", 100, 150, 200, 255, VhEButtonLook::Hover, false, Rgb(143, 196, 248)},
      {"hover black", 0, 0, 0, 255, VhEButtonLook::Hover, false, Rgb(38, 38, 38)},
      {"hover transparent", 0, 0, 0, 0, VhEButtonLook::Hover, false, face},
      {"disabled", 100, 150, 200, 255, VhEButtonLook::Disabled, false, Rgb(164, 164, 164)},
      {"normal checked", 100, 150, 200, 255, VhEButtonLook::NormalChecked, false,
       Rgb(100, 150, 200)},
      {"pressed checked black", 0, 0, 0, 255, VhEButtonLook::PressedChecked, false, Rgb(0, 0, 0)},
      {"hover checked", 100, 150, 200, 255, VhEButtonLook::HoverChecked, false,
       Rgb(118, 170, 223)},
      {"spool pressed", 100, 150, 200, 255, VhEButtonLook::Pressed, true, Rgb(130, 195, 255)},
      {"spool pressed black", 0, 0, 0, 255, VhEButtonLook::Pressed, true, Rgb(111, 150, 111)},
      {"spool hover", 100, 150, 200, 255, VhEButtonLook::Hover, true, Rgb(143, 196, 248)},
  };
  for (const Case& c : cases) {
    AddImages(c.r, c.g, c.b, c.a);
    VhCGDIPlusButton plain;
    VhCGDIPlusSpoolButton spool;
    // Both buttons are constructed, but the one picked through the base reference is the only one
    // that gets a window.
    VhCGDIPlusButton& button = c.spool ? spool : plain;
    CreateButton(button);
    ASSERT_TRUE(button.LoadBitmap(kImage, "PNG")) << c.what;
    // The type name is in lower case here and in upper case above; both must be accepted.
    ASSERT_TRUE(button.LoadCheckedBitmap(kChecked, "png")) << c.what;
    Paint();
    const kt::ui::Canvas* look = button.GetLook(c.look);
    ASSERT_NE(look, nullptr) << c.what;
    // The offset comes from the same table of looks the button uses, chosen by look and by the
    // spool flag, so the test reads the pixel where the 1x1 image was placed.
    const VhTButtonLook spec = GetButtonLook(c.look, c.spool);
    ExpectColour(look->GetPixel(spec.dx, spec.dy), c.expected, c.what);
    // Everything else is the button face; a pressed look has the face above the image.
    ExpectColour(look->GetPixel(3, 3), face, c.what);
    if (spec.dy == 1) ExpectColour(look->GetPixel(0, 0), face, c.what);
    button.DestroyWindow();
  }
}

TEST_F(Buttons, LooksAreRenderedOnceAndThenOnlyCopied) {
  AddImages(10, 20, 30, 255);
  VhCGDIPlusButton button;
  CreateButton(button);
  ASSERT_TRUE(button.LoadBitmap(kImage, "PNG"));
  EXPECT_EQ(button.GetToolTipText(), "First Frame\nFirst Frame");
  ASSERT_NE(button.GetToolTip(), nullptr);
  EXPECT_TRUE(button.GetToolTip()->IsActive());
  EXPECT_EQ(button.GetToolTip()->GetDelayTime(kt::ui::TTDT_AUTOMATIC), 2000);
  // Three paints in a row must draw the same pixel and leave the render count at 1.
  for (int i = 0; i < 3; ++i) {
    const kt::ui::Canvas canvas = Paint();
    ExpectColour(canvas.GetPixel(10, 10), Rgb(10, 20, 30), "the normal look at the button");
  }
  EXPECT_EQ(button.GetRenderCount(), 1);
  // Compares addresses: the current look is one of the stored canvases and not a copy with equal
  // pixels.
  EXPECT_EQ(button.GetCurrentLook(), button.GetLook(VhEButtonLook::Normal));

  // Hovering shows the hover look and rebuilds the tooltip; leaving ends it.
  kt::ui::SimulateMouse(button.GetHandle(), kt::ui::WM_MOUSEMOVE, {1, 1});
  ASSERT_TRUE(kt::ui::SimulateMouseHover(button.GetHandle(), {1, 1}));
  EXPECT_TRUE(button.IsHover());
  EXPECT_EQ(button.GetToolTip()->GetToolText(1), "First Frame\nFirst Frame");
  EXPECT_EQ(button.GetToolTip()->GetUpdateCount(), 1);
  Paint();
  EXPECT_EQ(button.GetCurrentLook(), button.GetLook(VhEButtonLook::Hover));
  ASSERT_TRUE(kt::ui::SimulateMouseLeave(button.GetHandle()));
  EXPECT_FALSE(button.IsHover());
  // The hover look was among those rendered by the first paint, so showing it added no rendering.
  EXPECT_EQ(button.GetRenderCount(), 1);
}

TEST_F(Buttons, ADoubleClickCountsAsTwoPresses) {
  AddImages(10, 20, 30, 255);
  VhCGDIPlusButton button;
  CreateButton(button);
  button.LoadBitmap(kImage, "PNG");
  kt::ui::SimulateMouse(button.GetHandle(), kt::ui::WM_LBUTTONDOWN, {1, 1});
  kt::ui::SimulateMouse(button.GetHandle(), kt::ui::WM_LBUTTONUP, {1, 1});
  // Windows sends a double click in place of the second button down. If the button did not treat
  // it as a press, the following button up would complete no click and there would be one command
  // instead of two.
  kt::ui::SimulateMouse(button.GetHandle(), kt::ui::WM_LBUTTONDBLCLK, {1, 1});
  kt::ui::SimulateMouse(button.GetHandle(), kt::ui::WM_LBUTTONUP, {1, 1});
  ASSERT_EQ(owner_.commands.size(), 2u);
  EXPECT_EQ(owner_.commands[0].code, kt::ui::BN_CLICKED);
  EXPECT_EQ(owner_.commands[1].code, kt::ui::BN_CLICKED);
}

TEST_F(Buttons, ASpoolButtonSendsItsCommandOnPressAndOnEveryEndOfAHold) {
  AddImages(10, 20, 30, 255);
  // A sibling that can take the focus away from the button; it lies apart from it at (60, 60).
  kt::ui::Window other;
  ASSERT_TRUE(other.Create("Other", "", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE, {60, 60, 70, 70},
                           owner_.GetHandle(), 7));
  struct Case {
    const char* end;
    std::function<void(VhCGDIPlusSpoolButton&)> action;
  } cases[] = {
      {"button up",
       [](VhCGDIPlusSpoolButton& b) {
         kt::ui::SimulateMouse(b.GetHandle(), kt::ui::WM_LBUTTONUP, {1, 1});
       }},
      {"focus lost", [&](VhCGDIPlusSpoolButton&) { other.SetFocus(); }},
      {"mouse leaves",
       [](VhCGDIPlusSpoolButton& b) {
         // The point (40, 40) is outside the 4x4 button, so this move counts as leaving it during
         // the hold.
         kt::ui::SimulateMouse(b.GetHandle(), kt::ui::WM_MOUSEMOVE, {40, 40});
       }},
      {"disabled", [](VhCGDIPlusSpoolButton& b) { b.EnableWindow(false); }},
  };
  for (const Case& c : cases) {
    owner_.commands.clear();
    VhCGDIPlusSpoolButton button;
    CreateButton(button);
    button.LoadBitmap(kImage, "PNG");
    // The button needs the focus before the press, or the "focus lost" case would have nothing to
    // lose.
    button.SetFocus();
    kt::ui::SimulateMouse(button.GetHandle(), kt::ui::WM_LBUTTONDOWN, {1, 1});
    EXPECT_TRUE(button.IsHeld()) << c.end;
    Paint();
    EXPECT_EQ(button.GetCurrentLook(), button.GetLook(VhEButtonLook::Pressed)) << c.end;
    c.action(button);
    // Three of the cases end the hold without a button up, so the key state is put back before the
    // next case presses again.
    kt::ui::SetKeyDown(kt::ui::VK_LBUTTON, false);
    EXPECT_FALSE(button.IsHeld()) << c.end;
    // The press command arrives while the button holds the capture and the second one after it has
    // let go. A click notification that got through to the owner would add a third entry and fail
    // the comparison.
    const std::vector<Owner::Command> expected = {{kButtonId, 0, true}, {kButtonId, 0, false}};
    EXPECT_EQ(owner_.commands, expected) << c.end << ": no BN_CLICKED, press then release";
    // Removes the child with this id, so the owner's lookup by kButtonId finds the button of the
    // next case.
    button.DestroyWindow();
  }
}

TEST_F(Buttons, ACheckedDisabledButtonShowsTheDisabledLook) {
  AddImages(10, 20, 30, 255);
  VhCGDIPlusCheckButton button;
  CreateButton(button);
  button.LoadBitmap(kImage, "PNG");
  button.LoadCheckedBitmap(kChecked, "PNG");
  button.SetChecked(true);
  Paint();
  EXPECT_EQ(button.GetCurrentLook(), button.GetLook(VhEButtonLook::NormalChecked));
  // Disabled wins over checked, though the check state is kept: enabling the button again brings
  // back the checked look without another SetChecked.
  button.EnableWindow(false);
  Paint();
  EXPECT_EQ(button.GetCurrentLook(), button.GetLook(VhEButtonLook::Disabled));
  button.EnableWindow(true);
  Paint();
  EXPECT_EQ(button.GetCurrentLook(), button.GetLook(VhEButtonLook::NormalChecked));
  button.SetChecked(false);
  Paint();
  EXPECT_EQ(button.GetCurrentLook(), button.GetLook(VhEButtonLook::Normal));
}

TEST_F(Buttons, AMissingOrBrokenImageLeavesThePlainFace) {
  AddImages(10, 20, 30, 255);
  const kt::ui::ColorRef face = kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE);
  // The first id exists but cannot be decoded, the second is not in the module at all. Both loads
  // fail, yet the next paint still renders looks, made of the face alone.
  for (std::uint32_t id : {kBroken, 4242u}) {
    VhCGDIPlusButton button;
    CreateButton(button);
    EXPECT_FALSE(button.LoadBitmap(id, "PNG"));
    const kt::ui::Canvas canvas = Paint();
    ExpectColour(canvas.GetPixel(10, 10), face, "the face only");
    ASSERT_NE(button.GetLook(VhEButtonLook::Normal), nullptr);
    button.DestroyWindow();
  }
  // A button whose image was never loaded paints nothing of its own.
  VhCGDIPlusButton bare;
  CreateButton(bare);
  Paint();
  EXPECT_EQ(bare.GetRenderCount(), 0);
  EXPECT_EQ(bare.GetCurrentLook(), nullptr);
}

// Each image and its block are freed exactly once: after Free, after a failed Load that
// followed a good one, and in the destructor (ASan reports any second free).
TEST_F(Buttons, ImagesAndBlocksAreFreedOnce) {
  AddImages(1, 2, 3, 255);
  // Borrowed from the chain, so it is valid only until the chain is cleared again.
  const kt::res::ResourceModule* module = kt::res::ApplicationResources().ModuleAt(0);
  {
    VhCGDIPlusBitmapResource image;
    ASSERT_TRUE(image.Load(kImage, "PNG", module));
    EXPECT_FALSE(image.GetBlock().empty());
    image.Free();
    // A second Free on an already empty resource must do nothing.
    image.Free();
    EXPECT_FALSE(image.HasImage());
    EXPECT_TRUE(image.GetBlock().empty());
  }
  {
    VhCGDIPlusBitmapResource image;
    ASSERT_TRUE(image.LoadPngResource(kImage));
    // A failed load does not keep the earlier image: the resource ends up empty, as after Free.
    EXPECT_FALSE(image.Load(kBroken, "PNG", module));
    EXPECT_FALSE(image.HasImage());
    EXPECT_TRUE(image.GetBlock().empty());
    // An unknown type and a missing module both report failure through the result, even for an id
    // that would otherwise load.
    EXPECT_FALSE(image.Load(kImage, "GIF", module));
    EXPECT_FALSE(image.Load(kImage, "PNG", nullptr));
  }
  // The icon: colour and a mask of the same size, set where the colour is transparent.
  AddImages(1, 2, 3, 0);
  VhCGDIPlusBitmapResource image;
  ASSERT_TRUE(image.LoadPngResource(kImage));
  kt::ui::Icon icon;
  ASSERT_TRUE(image.CreateIcon(icon));
  EXPECT_EQ(icon.color.width, 1);
  EXPECT_EQ(icon.mask.height, 1);
  // The pixel was added with alpha 0, so its mask byte is fully set.
  EXPECT_EQ(icon.mask.rgba[0], 0xFF);
  EXPECT_TRUE(icon.is_icon);
  VhCGDIPlusBitmapResource none;
  EXPECT_FALSE(none.CreateIcon(icon));
}

}  // namespace
