/*
 * Drives the runtime library through its plain C-style calls and checks the outcome through the
 * inspection functions of kt::rtlib. Those calls take no context argument, so their state is
 * shared and the fixture resets it around each test. Bus tests map in-memory devices or install
 * hooks, then go through bus_read32 and bus_write32. Devices and hooks refer to locals of the test
 * body, so those locals must stay alive while accesses are made.
 */
#include "kt/rtlib/rtlib.h"

#include <gtest/gtest.h>

#include <map>

#include "kt/base/clock.h"
#include "kt/rtlib/bus.h"
#include "kt/rtlib/testing.h"

namespace {

class RtlibTest : public ::testing::Test {
 protected:
  void SetUp() override { kt::rtlib::ResetRuntime(); }
  void TearDown() override { kt::rtlib::ResetRuntime(); }
};

// A device of plain memory words.
class MemoryDevice : public kt::rtlib::BusDevice {
 public:
  // operator[] inserts a zero for a word that was not written before, so such a read returns 0 and
  // leaves an entry in the map.
  std::uint32_t Read32(std::uint32_t offset) override { return words[offset]; }
  void Write32(std::uint32_t offset, std::uint32_t value) override { words[offset] = value; }
  void StoreFence() override { ++fences; }
  std::map<std::uint32_t, std::uint32_t> words;
  int fences = 0;
};

TEST_F(RtlibTest, MessagesAreCapturedWithSourceNumberAndFormattedText) {
  // The cast matches %08lX, since a variadic call does not convert the argument itself; 0x1234 is
  // padded to eight digits as 0x00001234.
  msg_error_printf(5, 201, "%s(): invalid ZLB-bus base address 0x%08lX!", "etb7720_init",
                   static_cast<unsigned long>(0x1234));
  msg_info_printf(0, 0, "-%s: HOST_FLAG: 0x%02x", "f", 0xC1);
  msg_warning_printf(33, -1056, "Unpredictable bahaviour may accur!");
  msg_error_set(5, 201, "hint");
  const auto messages = kt::rtlib::Messages();
  // Asserted rather than expected, because the indexing below would run past the end of a shorter
  // list.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].kind, kt::rtlib::MessageKind::kError);
  EXPECT_EQ(messages[0].text, "etb7720_init(): invalid ZLB-bus base address 0x00001234!");
  EXPECT_TRUE(kt::rtlib::HasMessage(0, 0, "-f: HOST_FLAG: 0xc1"));
  EXPECT_EQ(messages[2].kind, kt::rtlib::MessageKind::kWarning);
  EXPECT_EQ(messages[3].kind, kt::rtlib::MessageKind::kErrorText);
  kt::rtlib::ClearMessages();
  EXPECT_TRUE(kt::rtlib::Messages().empty());
}

TEST_F(RtlibTest, ModuleRegistry) {
  // The test has not registered 0x3000, so the root module must already exist after a reset.
  vcm_module_type* root = vcm_module_find(0x3000, nullptr);
  ASSERT_NE(root, nullptr);
  vcm_module_type* a = vcm_module_register(0x3020, root, "Fieldbus Interface Board", 2, 3, 1, 15, 0,
                                           0, 0, 0, 0x08000000, 0);
  vcm_module_type* b = vcm_module_register(0x3020, root, "Fieldbus Interface Board", 2, 3, 1, 15, 0,
                                           0, 0, 0, 0x08800000, 0);
  // The second argument is the module to continue after: null starts at the beginning, a leads on
  // to b with the same number, and b ends the search with null.
  EXPECT_EQ(vcm_module_find(0x3020, nullptr), a);
  EXPECT_EQ(vcm_module_find(0x3020, a), b);
  EXPECT_EQ(vcm_module_find(0x3020, b), nullptr);
  EXPECT_EQ(vcm_module_status_set(a, 1), 0);
  EXPECT_EQ(a->status, 1);
  EXPECT_EQ(vcm_module_status_set(nullptr, 1), -1);
}

TEST_F(RtlibTest, BusDispatchesToMappedDevicesAndRecordsFaults) {
  MemoryDevice device;
  ASSERT_TRUE(kt::rtlib::MapBusDevice(0x08000000, 0x8000, &device));
  // The first device covers 0x08000000 to 0x08007FFF, so a range starting at 0x08007000 shares its
  // last 0x1000 bytes and is refused.
  EXPECT_FALSE(kt::rtlib::MapBusDevice(0x08007000, 0x2000, &device));  // overlaps
  // The device sees the offset from its base, here 0x08000010 - 0x08000000 = 0x10.
  bus_write32(0x08000010, 0xABCD);
  EXPECT_EQ(device.words[0x10], 0xABCDu);
  EXPECT_EQ(bus_read32(0x08000010), 0xABCDu);
  bus_store_fence();
  EXPECT_EQ(device.fences, 1);
  EXPECT_TRUE(kt::rtlib::BusFaults().empty());

  // 0x08000000 + 0x8000 is the first address after the device, which pins the end of the range as
  // exclusive. The access is recorded and the test goes on.
  bus_write32(0x08008000, 1);
  EXPECT_EQ(bus_read32(0x20000000), 0xFFFFFFFFu);
  const auto faults = kt::rtlib::BusFaults();
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_TRUE(faults[0].write);
  EXPECT_EQ(faults[0].Describe(), "write of 0x00000001 to unmapped address 0x08008000");
  EXPECT_EQ(faults[1].Describe(), "read of unmapped address 0x20000000");
  // Once the device is unmapped, an address that worked above counts as a fault. Clearing the list
  // first makes the expected count exactly one.
  kt::rtlib::UnmapBusDevice(&device);
  kt::rtlib::ClearBusFaults();
  bus_read32(0x08000010);
  EXPECT_EQ(kt::rtlib::BusFaults().size(), 1u);
  kt::rtlib::ClearBusFaults();
}

TEST_F(RtlibTest, HooksReplaceTheBus) {
  std::uint32_t written = 0;
  kt::rtlib::BusHooks hooks;
  hooks.read32 = [](std::uint32_t address) { return address + 1; };
  hooks.write32 = [&](std::uint32_t, std::uint32_t value) { written = value; };
  hooks.time_stamp = [] { return std::uint64_t{42}; };
  kt::rtlib::SetBusHooks(hooks);
  // Nothing is mapped at 0x100, so the value 0x101 can only come from the hook, and the empty
  // fault list below shows that the hooks bypass the mapping check.
  EXPECT_EQ(bus_read32(0x100), 0x101u);
  bus_write32(0x100, 7);
  EXPECT_EQ(written, 7u);
  EXPECT_EQ(rt_time_stamp_read(), 42u);
  EXPECT_TRUE(kt::rtlib::BusFaults().empty());
}

TEST_F(RtlibTest, PeripheralAddressOfTheNthBoard) {
  MemoryDevice slot1;
  MemoryDevice slot4;
  MemoryDevice other;
  // The word at 0x3C identifies the board. A search for 0xED040000 finds both 0xED040001 and
  // 0xED040002, so the lowest bits do not take part in the match.
  slot1.words[0x3C] = 0xED040001;
  slot4.words[0x3C] = 0xED040002;
  other.words[0x3C] = 0x12340000;
  ASSERT_TRUE(kt::rtlib::MapBusDevice(0x11000000 + 1 * 64, 64, &slot1));
  ASSERT_TRUE(kt::rtlib::MapBusDevice(0x11000000 + 3 * 64, 64, &other));
  ASSERT_TRUE(kt::rtlib::MapBusDevice(0x11000000 + 4 * 64, 64, &slot4));
  // The index counts matching boards only, so the other board in slot 3 is passed over. The
  // results fit 0x08000000 + slot * 0x800000: slot 1 gives 0x08800000 and slot 4 gives 0x0A000000.
  // A missing third match gives 0.
  EXPECT_EQ(get_peripheral_addr(0xED040000, 0), 0x08800000u);
  EXPECT_EQ(get_peripheral_addr(0xED040000, 1), 0x0A000000u);
  EXPECT_EQ(get_peripheral_addr(0xED040000, 2), 0u);
  EXPECT_EQ(get_peripheral_addr(0x12340000, 0), 0x09800000u);
  EXPECT_TRUE(kt::rtlib::BusFaults().empty());  // empty slots are not probed
  kt::rtlib::UnmapBusDevice(&slot1);
  kt::rtlib::UnmapBusDevice(&slot4);
  kt::rtlib::UnmapBusDevice(&other);
}

TEST_F(RtlibTest, ExitIsObservable) {
  {
    // While the trap is in scope rt_exit throws instead of ending the process. The inner block
    // ends the trap before the real exit is tested below.
    kt::rtlib::ScopedExitTrap trap;
    try {
      rt_exit(3);
      ADD_FAILURE();
    } catch (const kt::rtlib::ExitCalled& e) {
      EXPECT_EQ(e.code, 3);
    }
  }
  EXPECT_EXIT(rt_exit(1), ::testing::ExitedWithCode(1), "");
}

TEST_F(RtlibTest, AllocationFailures) {
  kt::rtlib::FailNextAllocations(1);
  EXPECT_EQ(rt_malloc(16), nullptr);
  void* p = rt_malloc(16);
  ASSERT_NE(p, nullptr);
  rt_memset(p, 0x5A, 16);
  char copy[16];
  rt_memcpy(copy, p, 16);
  // The last byte shows that the whole length was filled and copied; 0x5A fits a signed char, so
  // the comparison does not depend on the signedness of char.
  EXPECT_EQ(copy[15], 0x5A);
  rt_free(p);
}

TEST_F(RtlibTest, FakeTimeStampCounterAdvancesOnEveryRead) {
  kt::rtlib::FakeTimeStampCounter counter(0.001);
  kt::rtlib::ScopedFakeTimeStamp scoped(counter);
  EXPECT_EQ(rt_time_stamp_read(), 0u);
  // Each read returns the current value and then advances by 0.001 s, which is 1000000 ticks.
  // Peeking does not advance, so two reads plus one second make 1.002 s.
  EXPECT_EQ(rt_time_stamp_read(), 1000000u);
  EXPECT_EQ(kt::rtlib::PeekTimeStamp(), 2000000u);
  counter.AdvanceSeconds(1.0);
  EXPECT_DOUBLE_EQ(counter.Seconds(), 1.002);
  EXPECT_EQ(counter.Reads(), 2u);
}

TEST_F(RtlibTest, TimeStampFollowsTheProcessClock) {
  kt::FakeClock clock;
  kt::ScopedClock scoped(clock);
  const std::uint64_t start = rt_time_stamp_read();
  clock.Advance(0.5);
  // The difference is in ticks, and cpb3310_cpu_prd scales it to seconds.
  const double elapsed = static_cast<double>(rt_time_stamp_read() - start) * cpb3310_cpu_prd;
  EXPECT_NEAR(elapsed, 0.5, 1e-6);
}

}  // namespace
