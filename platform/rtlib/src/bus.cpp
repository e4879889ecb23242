// Peripheral bus substitute: a map of simulated devices, replaceable hooks, recorded faults and
// the time-stamp counter.
#include "kt/rtlib/bus.h"

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/rtlib/rtlib.h"
#include "kt/rtlib/testing.h"

namespace kt::rtlib {
namespace {

// Keeps a loop that polls an unmapped address from growing the list without end; faults beyond the
// limit are still logged.
constexpr std::size_t kMaxFaults = 1000;
constexpr std::uint32_t kRegisterBase = 0x11000000;  // per slot: 64 bytes of board registers
constexpr std::uint32_t kRegisterStride = 64;
// The last of the 16 words in a slot's block. For slot 2 it lies at 0x11000000 + 2 x 64 + 0x3C =
// 0x110000BC.
constexpr std::uint32_t kIdWordOffset = 0x3C;
constexpr std::uint32_t kDpmWindowBase = 0x08000000;
constexpr std::uint32_t kDpmWindowStride = 0x800000;

struct Mapping {
  std::uint32_t start;
  std::uint32_t size;
  BusDevice* device;
};

struct Bus {
  // Recursive because device handlers run with the lock held and may access the bus again from the
  // same thread.
  std::recursive_mutex mutex;
  std::vector<Mapping> mappings;
  std::vector<BusFault> faults;
  BusHooks hooks;
  // Atomic so that StoreFenceCount can read it without taking the mutex.
  std::atomic<std::uint64_t> fences{0};
  bool tracing = false;
  std::vector<BusAccess> trace;
};

// About four million entries. Beyond that new accesses are dropped and the earliest ones stay.
constexpr std::size_t kMaxTrace = 1 << 22;

// Call with the bus mutex held, as it appends to the shared trace.
void Trace(Bus& bus, BusAccess::Kind kind, std::uint32_t address, std::uint32_t value) {
  if (bus.tracing && bus.trace.size() < kMaxTrace) bus.trace.push_back({kind, address, value});
}

Bus& GetBus() {
  static Bus bus;
  return bus;
}

// Subtracting the start avoids computing start + size, which would wrap for a range ending at the
// top of the address space. At most one mapping can match, since MapBusDevice refuses overlaps.
// The result points into the vector, so it holds only until the mappings change.
const Mapping* Find(Bus& bus, std::uint32_t address) {
  for (const Mapping& m : bus.mappings) {
    if (address >= m.start && address - m.start < m.size) return &m;
  }
  return nullptr;
}

void RecordFault(Bus& bus, bool write, std::uint32_t address, std::uint32_t value) {
  BusFault fault{write, address, value};
  Logf(LogLevel::kError, "rtlib", "bus fault: %s", fault.Describe().c_str());
  if (bus.faults.size() < kMaxFaults) bus.faults.push_back(fault);
}

// Goes through seconds to turn the clock's own frequency into processor ticks: at a period of
// 1e-9, half a second is about 500 million ticks.
std::uint64_t ClockTimeStamp() {
  Clock& clock = GetClock();
  const long double seconds =
      static_cast<long double>(clock.PerformanceCounter()) / clock.PerformanceFrequency();
  return static_cast<std::uint64_t>(seconds / cpb3310_cpu_prd);
}

// Not owned: the counter must outlive the ScopedFakeTimeStamp that sets this. Null selects the
// project clock.
FakeTimeStampCounter* g_fake_counter = nullptr;

}  // namespace

std::string BusFault::Describe() const {
  char text[96];
  if (write) {
    std::snprintf(text, sizeof(text), "write of 0x%08" PRIX32 " to unmapped address 0x%08" PRIX32,
                  value, address);
  } else {
    std::snprintf(text, sizeof(text), "read of unmapped address 0x%08" PRIX32, address);
  }
  return text;
}

bool MapBusDevice(std::uint32_t start, std::uint32_t size, BusDevice* device) {
  if (device == nullptr || size == 0) return false;
  Bus& bus = GetBus();
  std::lock_guard lock(bus.mutex);
  // Computed in 64 bits because a range may end at 2^32: 0xFFFFFF00 + 0x100 would wrap to 0 in 32
  // bits and hide an overlap.
  const std::uint64_t end = static_cast<std::uint64_t>(start) + size;
  for (const Mapping& m : bus.mappings) {
    const std::uint64_t m_end = static_cast<std::uint64_t>(m.start) + m.size;
    // Both ranges exclude their end, so neighbours such as [0, 64) and [64, 128) may coexist.
    if (start < m_end && m.start < end) return false;
  }
  bus.mappings.push_back(Mapping{start, size, device});
  return true;
}

void UnmapBusDevice(BusDevice* device) {
  Bus& bus = GetBus();
  std::lock_guard lock(bus.mutex);
  // Removes every range of the device, as one device may be mapped several times.
  std::erase_if(bus.mappings, [device](const Mapping& m) { return m.device == device; });
}

std::vector<BusFault> BusFaults() {
  Bus& bus = GetBus();
  std::lock_guard lock(bus.mutex);
  return bus.faults;
}

void ClearBusFaults() {
  Bus& bus = GetBus();
  std::lock_guard lock(bus.mutex);
  bus.faults.clear();
}

void SetBusHooks(BusHooks hooks) {
  Bus& bus = GetBus();
  std::lock_guard lock(bus.mutex);
  // Replaces the whole set: a function left empty in the new hooks goes back to its default, even
  // if the old set had one.
  bus.hooks = std::move(hooks);
}

void ResetBusHooks() { SetBusHooks(BusHooks{}); }

void EnableBusTrace(bool enabled) {
  Bus& bus = GetBus();
  std::lock_guard lock(bus.mutex);
  bus.tracing = enabled;
  // Clears on switching off as well as on, so take the trace before disabling it.
  bus.trace.clear();
}

std::vector<BusAccess> TakeBusTrace() {
  Bus& bus = GetBus();
  std::lock_guard lock(bus.mutex);
  return std::exchange(bus.trace, {});
}

std::uint64_t StoreFenceCount() { return GetBus().fences.load(); }

// The step is fixed with the clock period in force now: 100e-6 s at 1e-9 s per tick gives 100000
// ticks. Changing cpb3310_cpu_prd later does not rescale it. Rounding is needed since the quotient
// may fall just below the whole number.
FakeTimeStampCounter::FakeTimeStampCounter(double step_seconds, std::uint64_t start)
    : now_(start),
      step_(static_cast<std::uint64_t>(std::llround(step_seconds / cpb3310_cpu_prd))) {}

// Returns the value before the step, so the first read gives the start value.
std::uint64_t FakeTimeStampCounter::Read() {
  ++reads_;
  const std::uint64_t value = now_;
  now_ += step_;
  return value;
}

void FakeTimeStampCounter::AdvanceSeconds(double seconds) {
  now_ += static_cast<std::uint64_t>(std::llround(seconds / cpb3310_cpu_prd));
}

double FakeTimeStampCounter::Seconds() const { return static_cast<double>(now_) * cpb3310_cpu_prd; }

ScopedFakeTimeStamp::ScopedFakeTimeStamp(FakeTimeStampCounter& counter) {
  g_fake_counter = &counter;
}

// Goes back to the project clock, not to a counter installed earlier, so scopes should not be
// nested.
ScopedFakeTimeStamp::~ScopedFakeTimeStamp() { g_fake_counter = nullptr; }

std::uint64_t PeekTimeStamp() {
  if (g_fake_counter != nullptr) return g_fake_counter->Peek();
  return ClockTimeStamp();
}

}  // namespace kt::rtlib

using kt::rtlib::GetBus;

std::uint32_t bus_read32(std::uint32_t address) {
  auto& bus = GetBus();
  std::unique_lock lock(bus.mutex);
  if (bus.hooks.read32) {
    // The hook is copied and called unlocked, so it may replace the hooks without destroying the
    // function that is running, and other threads are not held up by it.
    auto hook = bus.hooks.read32;
    lock.unlock();
    return hook(address);
  }
  const kt::rtlib::Mapping* m = kt::rtlib::Find(bus, address);
  if (m == nullptr) {
    kt::rtlib::RecordFault(bus, false, address, 0);
    // An unserved read yields all ones, and the trace shows that value, while the fault record
    // keeps 0.
    kt::rtlib::Trace(bus, kt::rtlib::BusAccess::kRead, address, 0xFFFFFFFF);
    return 0xFFFFFFFF;
  }
  // The lock stays held during the call, so another thread cannot unmap the device in the middle
  // of it.
  const std::uint32_t value = m->device->Read32(address - m->start);
  kt::rtlib::Trace(bus, kt::rtlib::BusAccess::kRead, address, value);
  return value;
}

void bus_write32(std::uint32_t address, std::uint32_t value) {
  auto& bus = GetBus();
  std::unique_lock lock(bus.mutex);
  if (bus.hooks.write32) {
    auto hook = bus.hooks.write32;
    lock.unlock();
    hook(address, value);
    return;
  }
  // Traced before the device runs, so accesses the device makes in response appear after the write
  // that caused them. A read can only be traced afterwards, once its value is known.
  kt::rtlib::Trace(bus, kt::rtlib::BusAccess::kWrite, address, value);
  const kt::rtlib::Mapping* m = kt::rtlib::Find(bus, address);
  if (m == nullptr) {
    kt::rtlib::RecordFault(bus, true, address, value);
    return;
  }
  m->device->Write32(address - m->start, value);
}

void bus_store_fence() {
  auto& bus = GetBus();
  // Counted and traced ahead of the hook check, so fences show up even when a hook replaces the
  // default handling.
  bus.fences.fetch_add(1);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  std::unique_lock lock(bus.mutex);
  kt::rtlib::Trace(bus, kt::rtlib::BusAccess::kFence, 0, 0);
  if (bus.hooks.store_fence) {
    auto hook = bus.hooks.store_fence;
    lock.unlock();
    hook();
    return;
  }
  // Works on a copy because a handler may map or unmap devices, which would upset a loop over the
  // mappings. A device with two ranges is listed, and called, twice.
  std::vector<kt::rtlib::BusDevice*> devices;
  for (const auto& m : bus.mappings) devices.push_back(m.device);
  for (auto* device : devices) device->StoreFence();
}

std::uint64_t rt_time_stamp_read() {
  auto& bus = GetBus();
  {
    std::unique_lock lock(bus.mutex);
    // Source order: the hook first, then a fake counter, then the project clock.
    if (bus.hooks.time_stamp) {
      auto hook = bus.hooks.time_stamp;
      lock.unlock();
      return hook();
    }
  }
  if (kt::rtlib::g_fake_counter != nullptr) return kt::rtlib::g_fake_counter->Read();
  return kt::rtlib::ClockTimeStamp();
}

std::uint32_t get_peripheral_addr(std::uint32_t board_id, std::uint8_t index) {
  auto& bus = GetBus();
  unsigned found = 0;
  for (std::uint32_t slot = 0; slot < 16; ++slot) {
    const std::uint32_t id_address =
        kt::rtlib::kRegisterBase + slot * kt::rtlib::kRegisterStride + kt::rtlib::kIdWordOffset;
    {
      // Probe only occupied slots: an empty slot is no bus fault of the caller.
      std::lock_guard lock(bus.mutex);
      // With a read hook installed every slot is probed, because the mappings do not tell which
      // addresses the hook serves.
      if (!bus.hooks.read32 && kt::rtlib::Find(bus, id_address) == nullptr) continue;
    }
    if ((bus_read32(id_address) & 0xFFFF0000u) != (board_id & 0xFFFF0000u)) continue;
    // Counts matching boards, not slots: with matches in slots 2 and 5, index 1 selects slot 5 and
    // returns 0x08000000 + 5 x 0x800000 = 0x0A800000.
    if (found++ == index) {
      return kt::rtlib::kDpmWindowBase + slot * kt::rtlib::kDpmWindowStride;
    }
  }
  return 0;
}
