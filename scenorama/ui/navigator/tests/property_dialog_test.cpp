/*
 * Checks that a property dialog holder keeps one dialog and reuses it, makes a new one once the
 * window is destroyed, and reports a failed creation. Each test hands Show a factory and a
 * template id; the fixture registers layout 7001 beforehand and counts factory calls to tell reuse
 * from creation.
 */
#include "scenorama/ui/property_dialog.h"

#include <gtest/gtest.h>

#include "kt/ui/responder.h"
#include "kt/ui/window.h"

namespace {

class PropertyDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    kt::ui::DialogLayout layout;
    layout.id = 7001;
    layout.caption = "Properties";
    layout.rect = {0, 0, 100, 80};
    kt::ui::RegisterDialogLayout(layout);
  }
  void TearDown() override {
    // The holder closes its dialog first, while the layouts and the window system are still in
    // place.
    holder_.Close();
    kt::ui::ClearRegisteredDialogLayouts();
    kt::ui::ResetWindowSystem();
  }
  VhCPropertyDialogHolder::Factory Maker() {
    return [this] {
      ++made_;
      return std::make_unique<kt::ui::Dialog>(7001);
    };
  }

  kt::ui::ScriptedResponder responder_;
  // Declared after responder_, which it refers to, so it is built later and destroyed earlier.
  kt::ui::ScopedResponder scoped_{responder_};
  VhCPropertyDialogHolder holder_;
  int made_ = 0;
};

TEST_F(PropertyDialog, ASecondOpenRaisesTheDialogAndShowsAHiddenOne) {
  ASSERT_TRUE(holder_.Show(Maker(), 7001));
  kt::ui::Dialog* first = holder_.Get();
  ASSERT_TRUE(holder_.IsOpen());
  EXPECT_TRUE(first->IsWindowVisible());
  first->ShowWindow(kt::ui::SW_HIDE);  // the user closed it: a modeless dialog only hides
  ASSERT_TRUE(holder_.Show(Maker(), 7001));
  EXPECT_EQ(holder_.Get(), first);
  EXPECT_TRUE(first->IsWindowVisible());
  EXPECT_EQ(made_, 1);
}

TEST_F(PropertyDialog, AStaleDialogIsMadeAgain) {
  ASSERT_TRUE(holder_.Show(Maker(), 7001));
  // Only the window goes, not through the holder, so the next Show has to call the factory again
  // and made_ rises from 1 to 2.
  holder_.Get()->DestroyWindow();
  EXPECT_FALSE(holder_.IsOpen());
  ASSERT_TRUE(holder_.Show(Maker(), 7001));
  EXPECT_TRUE(holder_.IsOpen());
  EXPECT_EQ(made_, 2);
  holder_.Close();
  EXPECT_EQ(holder_.Get(), nullptr);
}

TEST_F(PropertyDialog, AFailedCreationIsReported) {
  // Creation fails in three ways: the factory returns null, the dialog has no layout for 7999, or
  // there is no factory.
  struct Case {
    VhCPropertyDialogHolder::Factory make;
    std::uint32_t template_id;
  } cases[] = {{[] { return std::unique_ptr<kt::ui::Dialog>(); }, 7001},
               {[] { return std::make_unique<kt::ui::Dialog>(); }, 7999},  // no template
               {nullptr, 7001}};
  for (const Case& c : cases) {
    responder_.message_boxes.clear();
    EXPECT_FALSE(holder_.Show(c.make, c.template_id));
    ASSERT_EQ(responder_.message_boxes.size(), 1u);
    EXPECT_EQ(responder_.message_boxes[0].text, "Error Creating Dialog Object");
    EXPECT_EQ(holder_.Get(), nullptr);
  }
}

}  // namespace
