#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kt/base/clock.h"
#include "kt/base/io_watch.h"
#include "kt/com/object.h"
#include "kt/host/host.h"

namespace {

using kt::com::ComPtr;

class IdleSink final : public kt::com::Object<IdleSink, IIdleProcessingEvents> {
 public:
  HRESULT OnIdle(std::int32_t, std::int16_t* more_idle) override {
    ++calls;
    if (action) action();
    *more_idle = wants_more ? 1 : 0;
    return S_OK;
  }
  int calls = 0;
  bool wants_more = true;
  std::function<void()> action;
  std::uint32_t cookie = 0;
};

class IdleLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    service_ = kt::host::GetService<IIdleProcessingService>(kt::host::SID_IdleProcessingService);
    ASSERT_TRUE(service_);
  }
  ComPtr<IdleSink> Register(bool wants_more) {
    ComPtr<IdleSink> sink = IdleSink::Create();
    sink->wants_more = wants_more;
    EXPECT_EQ(service_->RegisterIdleSink(sink->GetUnknown(), &sink->cookie), S_OK);
    EXPECT_NE(sink->cookie, 0u);
    return sink;
  }

  kt::FakeClock clock_;
  kt::ScopedClock scoped_{clock_};
  ComPtr<IIdleProcessingService> service_;
};

TEST_F(IdleLoop, SinksThatWantMoreTimeAndDidWorkRunWithoutWaiting) {
  ComPtr<IdleSink> sink = Register(true);
  ComPtr<IIdleWorkReport> report = service_.As<IIdleWorkReport>();
  ASSERT_TRUE(report);
  sink->action = [&] { report->ReportIdleWork(); };
  EXPECT_EQ(kt::host::RunIdleCycles(100), 100u);
  EXPECT_EQ(sink->calls, 100);
  EXPECT_EQ(clock_.SleepCalls(), 0u);
}

TEST_F(IdleLoop, QuietCyclesWaitEvenWhenSinksWantMoreTime) {
  // A sink that always asks for more but does nothing must not spin the loop.
  ComPtr<IdleSink> sink = Register(true);
  kt::host::RunIdleCycles(5);
  EXPECT_EQ(sink->calls, 5);
  EXPECT_EQ(clock_.SleptMilliseconds(), 50u);
  EXPECT_EQ(kt::host::GetIdleLoopStatistics().waits, 5u);
}

TEST_F(IdleLoop, WorkDueSoonShortensTheWait) {
  ComPtr<IdleSink> sink = Register(true);
  ComPtr<IIdleWorkReport> report = service_.As<IIdleWorkReport>();
  struct Case {
    std::vector<std::uint32_t> due;
    std::uint64_t slept;
  };
  for (const Case& c : {Case{{3}, 3u}, Case{{7, 2}, 2u}, Case{{40}, 10u}, Case{{0}, 0u}}) {
    const std::uint64_t before = clock_.SleptMilliseconds();
    sink->action = [&] {
      for (std::uint32_t ms : c.due) report->ReportIdleWorkDue(ms);
    };
    kt::host::RunIdleCycles(1);
    EXPECT_EQ(clock_.SleptMilliseconds() - before, c.slept) << c.due.front();
  }
}

TEST_F(IdleLoop, AMessageEndsTheWaitAndTheNextCycleRunsAtOnce) {
  ComPtr<IdleSink> sink = Register(true);
  kt::host::SetIdleWaitMilliseconds(40);
  int handled_at_calls = -1;
  // A message arrives 4 ms into the wait; the pump runs between the wait's 10 ms slices.
  kt::host::SetMessagePump([&] {
    if (handled_at_calls < 0 && clock_.MonotonicSeconds() >= 0.004) {
      handled_at_calls = sink->calls;
      return 1;
    }
    return 0;
  });
  kt::host::RunIdleCycles(2);
  EXPECT_EQ(handled_at_calls, 1);
  // The first wait ended with the slice in which the message came, the cycle after the message
  // did not wait, and a quiet cycle after that waits the whole idle wait.
  EXPECT_EQ(clock_.SleptMilliseconds(), 10u);
  kt::host::RunIdleCycles(1);
  EXPECT_EQ(clock_.SleptMilliseconds(), 50u);
  kt::host::SetMessagePump(nullptr);
}

TEST_F(IdleLoop, InputEndsTheWaitAtOnceNotAtTheEndOfItsSlice) {
  ComPtr<IdleSink> sink = Register(true);
  kt::host::SetIdleWaitMilliseconds(40);
  // The display's connection: input arrives while the sink runs (a click during a frame); the
  // pump takes it.
  bool input = false;
  int pumped = 0;
  const kt::IoWatchId display = kt::AddWakeSource(-1, [&] { return input; });
  kt::host::SetMessagePump([&] {
    ++pumped;
    const int handled = input ? 1 : 0;
    input = false;
    return handled;
  });
  sink->action = [&] { input = sink->calls == 1; };
  kt::host::RunIdleCycles(1);
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u) << "the wait ended before its first slice";
  EXPECT_EQ(pumped, 2);
  // The cycle after the input does not wait; a quiet cycle after it waits the whole idle wait.
  kt::host::RunIdleCycles(2);
  EXPECT_EQ(clock_.SleptMilliseconds(), 40u);
  kt::host::SetMessagePump(nullptr);
  kt::RemoveIoWatch(display);
}

TEST_F(IdleLoop, InputThatThePumpDoesNotTakeStillLetsTheWaitEnd) {
  ComPtr<IdleSink> sink = Register(true);
  const kt::IoWatchId display = kt::AddWakeSource(-1, [] { return true; });
  int pumped = 0;
  kt::host::SetMessagePump([&] { return ++pumped, 0; });
  kt::host::RunIdleCycles(1);
  // Each turn of the 10 ms wait counts at least a millisecond: ten turns, then the wait ends.
  EXPECT_EQ(pumped, 1 + 10);
  EXPECT_EQ(kt::host::GetIdleLoopStatistics().waited_ms, 10u);
  kt::host::SetMessagePump(nullptr);
  kt::RemoveIoWatch(display);
}

TEST_F(IdleLoop, WaitsThroughTheClockWhenNoSinkWantsMoreTime) {
  ComPtr<IdleSink> sink = Register(false);
  kt::host::SetIdleWaitMilliseconds(20);
  kt::host::RunIdleCycles(5);
  EXPECT_EQ(sink->calls, 5);
  EXPECT_EQ(clock_.SleptMilliseconds(), 100u);
  EXPECT_DOUBLE_EQ(clock_.MonotonicSeconds(), 0.1);

  // One sink that wants more time and does work is enough to keep the loop busy.
  ComPtr<IdleSink> busy = Register(true);
  busy->action = [&] { service_.As<IIdleWorkReport>()->ReportIdleWork(); };
  kt::host::RunIdleCycles(5);
  EXPECT_EQ(clock_.SleptMilliseconds(), 100u);
}

TEST_F(IdleLoop, NoSinksStillWait) {
  kt::host::RunIdleCycles(3);
  EXPECT_EQ(clock_.SleptMilliseconds(), 30u);
  EXPECT_EQ(kt::host::IdleSinkCount(), 0u);
}

TEST_F(IdleLoop, UnregisterDuringACycleIsSafe) {
  ComPtr<IdleSink> first = Register(true);
  ComPtr<IdleSink> second = Register(true);
  // The first unregisters the second and itself; the second is not called in that cycle.
  first->action = [&] {
    EXPECT_EQ(service_->UnregisterIdleSink(second->cookie), S_OK);
    EXPECT_EQ(service_->UnregisterIdleSink(first->cookie), S_OK);
  };
  kt::host::RunIdleCycle();
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 0);
  EXPECT_EQ(kt::host::IdleSinkCount(), 0u);
  EXPECT_EQ(service_->UnregisterIdleSink(first->cookie), E_INVALIDARG);
}

TEST_F(IdleLoop, RunUntilAConditionOrTheLimit) {
  ComPtr<IdleSink> sink = Register(true);
  EXPECT_TRUE(kt::host::RunUntil([&] { return sink->calls == 7; }, 100));
  EXPECT_EQ(sink->calls, 7);
  EXPECT_FALSE(kt::host::RunUntil([] { return false; }, 3));
  EXPECT_EQ(sink->calls, 10);
}

TEST_F(IdleLoop, MainLoopRunsUntilQuit) {
  ComPtr<IdleSink> sink = Register(false);
  sink->action = [&] {
    if (sink->calls == 4) kt::host::QuitMainLoop();
  };
  kt::host::RunMainLoop();
  EXPECT_EQ(sink->calls, 4);
}

TEST_F(IdleLoop, MessagePumpRunsBeforeTheSinks) {
  std::vector<std::string> order;
  ComPtr<IdleSink> sink = Register(true);
  sink->action = [&] { order.push_back("idle"); };
  kt::host::SetMessagePump([&] {
    order.push_back("pump");
    return 1;  // a message each time: no waits between the cycles
  });
  kt::host::RunIdleCycles(2);
  EXPECT_EQ(order, (std::vector<std::string>{"pump", "idle", "pump", "idle"}));
  kt::host::SetMessagePump(nullptr);
  kt::host::RunIdleCycle();
  EXPECT_EQ(order.size(), 5u);
}

TEST_F(IdleLoop, RegistrationErrors) {
  std::uint32_t cookie = 5;
  EXPECT_EQ(service_->RegisterIdleSink(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(service_->RegisterIdleSink(service_.Get(), &cookie), E_NOINTERFACE);
  ComPtr<IdleSink> sink = IdleSink::Create();
  EXPECT_EQ(service_->RegisterIdleSink(sink->GetUnknown(), nullptr), E_POINTER);
}

TEST_F(IdleLoop, AWaitInsideACallKeepsTheOtherSinksRunningButNeverReentersTheWaitingOne) {
  EXPECT_TRUE(kt::host::WhileWaiting()) << "without a handler a wait goes on";
  ComPtr<IdleSink> waiting = Register(true);
  ComPtr<IdleSink> drawing = Register(true);
  ComPtr<IIdleWorkReport> report = service_.As<IIdleWorkReport>();
  int pumped = 0;
  kt::host::SetMessagePump([&] { return ++pumped, 0; });
  drawing->action = [&] { report->ReportIdleWork(); };  // a frame drawn
  int handler_calls = 0;
  int frames_meanwhile = 0;
  bool inside = false;
  kt::host::SetWaitHandler([&] {
    ++handler_calls;
    inside = kt::host::IsInsideWait();
    EXPECT_TRUE(kt::host::WhileWaiting()) << "a wait inside the handler's work goes on";
    frames_meanwhile += kt::host::RunIdleSinksWhileWaiting();
    return handler_calls < 3;
  });
  // The first sink waits inside its idle step (as a data source waiting for its reply would),
  // calling the host between its polls until the host says to end the wait.
  std::vector<bool> answers;
  waiting->action = [&] {
    if (waiting->calls != 1) return;
    for (int poll = 0; poll < 5; ++poll) {
      answers.push_back(kt::host::WhileWaiting());
      if (!answers.back()) break;
    }
  };
  const int pumped_before = pumped;
  kt::host::RunIdleCycle();
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
  EXPECT_TRUE(inside);
  EXPECT_FALSE(kt::host::IsInsideWait());
  EXPECT_EQ(waiting->calls, 1) << "never re-entered";
  EXPECT_EQ(drawing->calls, 4) << "three cycles inside the wait, then its own turn";
  EXPECT_EQ(frames_meanwhile, 3);
  EXPECT_EQ(pumped - pumped_before, 1) << "inside the wait the message pump does not run";
  kt::host::SetWaitHandler(nullptr);
  kt::host::SetMessagePump(nullptr);
}

}  // namespace
