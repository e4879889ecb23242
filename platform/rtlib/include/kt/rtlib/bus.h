// Access to the processor board's peripheral bus: 32-bit words at physical addresses, the store
// fence, and the time-stamp counter.
//
// Drivers use only the four functions below. On Linux they dispatch to simulated devices that
// register an address range (platform/boardsim does so for its boards); a test may also replace
// them wholesale with SetBusHooks. An access that no device serves is recorded as a bus fault.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reads the 32-bit word at a physical bus address.
std::uint32_t bus_read32(std::uint32_t address);
// Writes the 32-bit word at a physical bus address.
void bus_write32(std::uint32_t address, std::uint32_t value);
// Orders every earlier bus store before every later one.
void bus_store_fence();

namespace kt::rtlib {

// A simulated peripheral that serves an address range. Offsets are relative to the range start.
class BusDevice {
 public:
  virtual ~BusDevice() = default;
  virtual std::uint32_t Read32(std::uint32_t offset) = 0;
  virtual void Write32(std::uint32_t offset, std::uint32_t value) = 0;
  virtual void StoreFence() {}
};

// Maps [start, start + size) to a device (not owned). Returns false when the range overlaps one
// already mapped. The device must unmap itself before it dies.
bool MapBusDevice(std::uint32_t start, std::uint32_t size, BusDevice* device);
void UnmapBusDevice(BusDevice* device);

// One access that no device served.
struct BusFault {
  bool write = false;
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  std::string Describe() const;
};
// The faults recorded so far (oldest first) and clearing them.
std::vector<BusFault> BusFaults();
void ClearBusFaults();

// Replaceable bus hooks. An empty function keeps the default (the device map; the time-stamp
// counter of kt::GetClock()).
struct BusHooks {
  std::function<std::uint32_t(std::uint32_t)> read32;
  std::function<void(std::uint32_t, std::uint32_t)> write32;
  std::function<void()> store_fence;
  std::function<std::uint64_t()> time_stamp;
};
void SetBusHooks(BusHooks hooks);
void ResetBusHooks();

// A trace of the bus accesses that went to devices or faulted (not those of replaced hooks), and
// of store fences, in order. Off until enabled.
struct BusAccess {
  enum Kind { kRead, kWrite, kFence } kind = kRead;
  std::uint32_t address = 0;
  std::uint32_t value = 0;
};
void EnableBusTrace(bool enabled);
std::vector<BusAccess> TakeBusTrace();

// Counts store fences (tests check the ordering around mailbox hand-overs with it).
std::uint64_t StoreFenceCount();

}  // namespace kt::rtlib
