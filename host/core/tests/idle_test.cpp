#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kt/base/clock.h"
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

TEST_F(IdleLoop, SinksThatWantMoreTimeRunWithoutWaiting) {
  ComPtr<IdleSink> sink = Register(true);
  EXPECT_EQ(kt::host::RunIdleCycles(100), 100u);
  EXPECT_EQ(sink->calls, 100);
  EXPECT_EQ(clock_.SleepCalls(), 0u);
}

TEST_F(IdleLoop, WaitsThroughTheClockWhenNoSinkWantsMoreTime) {
  ComPtr<IdleSink> sink = Register(false);
  kt::host::SetIdleWaitMilliseconds(20);
  kt::host::RunIdleCycles(5);
  EXPECT_EQ(sink->calls, 5);
  EXPECT_EQ(clock_.SleptMilliseconds(), 100u);
  EXPECT_DOUBLE_EQ(clock_.MonotonicSeconds(), 0.1);

  // One sink that wants more time is enough to keep the loop busy.
  ComPtr<IdleSink> busy = Register(true);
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
  kt::host::SetMessagePump([&] { order.push_back("pump"); });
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

}  // namespace
