// A clean window system, a fake clock and a scripted responder for every test.
#pragma once

#include <gtest/gtest.h>

#include "kt/base/clock.h"
#include "kt/ui/ui.h"

namespace kt::ui::testing {

class UiTest : public ::testing::Test {
 protected:
  UiTest() : clock_scope_(clock_), responder_scope_(responder_) { ResetWindowSystem(); }
  ~UiTest() override {
    ResetWindowSystem();
    SetResourceSource({});
  }

  kt::FakeClock clock_;
  kt::ScopedClock clock_scope_;
  ScriptedResponder responder_;
  ScopedResponder responder_scope_;
};

}  // namespace kt::ui::testing
