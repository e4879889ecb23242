// The run-time library substitute: messages, module registry, init mask, exit, clock period and
// memory.
#include "kt/rtlib/rtlib.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kt/base/log.h"
#include "kt/rtlib/bus.h"
#include "kt/rtlib/testing.h"

std::uint32_t zlb_peripheral_init = 0;
int zlb_avoid_exit = 0;
int zlb_exit_val = 0;
// Tick conversions divide by this period, so it must not be zero.
double cpb3310_cpu_prd = 1.0e-9;

namespace kt::rtlib {
namespace {

// Has to match the initial value of cpb3310_cpu_prd, since ResetRuntime restores the period from
// here.
constexpr double kDefaultCpuPeriod = 1.0e-9;  // a 1 GHz time-stamp counter
constexpr std::size_t kMaxMessages = 10000;   // the oldest are dropped beyond this
// The root module counts too, which leaves room for 63 registered ones.
constexpr std::size_t kMaxModules = 64;

struct State {
  std::mutex mutex;
  std::deque<Message> messages;
  ExitHook exit_hook;
  int failing_allocations = 0;
  // Callers hold pointers to these elements, and appending to a deque leaves them valid. Clearing
  // it in ResetRuntime ends them.
  std::deque<vcm_module_descriptor> modules;  // stable addresses
};

State& GetState() {
  static State state;
  return state;
}

// Call with the mutex held. Find and register both run this first, so the root comes back on the
// next use after ResetRuntime has emptied the registry.
void EnsureRootModule(State& s) {
  if (s.modules.empty()) {
    vcm_module_descriptor root;
    root.id = 0x3000;
    std::snprintf(root.name, sizeof(root.name), "%s", "I/O");
    root.status = 1;
    s.modules.push_back(root);
  }
}

void Capture(MessageKind kind, int source, int number, std::string text) {
  const LogLevel level = kind == MessageKind::kInfo      ? LogLevel::kInfo
                         : kind == MessageKind::kWarning ? LogLevel::kWarning
                                                         : LogLevel::kError;
  // Logged before the lock is taken, so the logger does not run while the state is held.
  Logf(level, "rtlib", "[%d/%d] %s", source, number, text.c_str());
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (s.messages.size() >= kMaxMessages) s.messages.pop_front();
  s.messages.push_back(Message{kind, source, number, std::move(text)});
}

std::string Format(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures. It uses a copy because vsnprintf consumes its argument list and
  // the second pass needs the original.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // Covers both a formatting error (negative) and an empty result.
  if (n <= 0) return std::string();
  // One extra character for the terminator that vsnprintf writes: "abc" needs 4, and the resize
  // below cuts the text back to 3.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

std::vector<Message> Messages() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return {s.messages.begin(), s.messages.end()};
}

void ClearMessages() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.messages.clear();
}

// The kind is not compared, so a warning and an error with the same source, number and text both
// match. The search runs on a copy of the messages, without the lock.
bool HasMessage(int source, int number, const std::string& text) {
  for (const Message& m : Messages()) {
    if (m.source == source && m.number == number && m.text == text) return true;
  }
  return false;
}

void SetExitHook(ExitHook hook) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.exit_hook = std::move(hook);
}

ScopedExitTrap::ScopedExitTrap() {
  // The exception travels out through rt_exit, which keeps that function's promise not to return.
  SetExitHook([](int code) { throw ExitCalled{code}; });
}

// Leaves no hook at all, rather than restoring one that was set before the trap.
ScopedExitTrap::~ScopedExitTrap() { SetExitHook(nullptr); }

void FailNextAllocations(int count) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  // Replaces the remaining count instead of adding to it; 0 cancels pending failures.
  s.failing_allocations = count;
}

void ResetRuntime() {
  zlb_peripheral_init = 0;
  zlb_avoid_exit = 0;
  zlb_exit_val = 0;
  cpb3310_cpu_prd = kDefaultCpuPeriod;
  {
    // This block releases the state lock before the bus functions below take the bus mutex, so the
    // two are not held together.
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.messages.clear();
    s.exit_hook = nullptr;
    s.failing_allocations = 0;
    // Module pointers obtained earlier are invalid from here on.
    s.modules.clear();
  }
  ResetBusHooks();
  ClearBusFaults();
  // Also discards what has been traced so far.
  EnableBusTrace(false);
}

}  // namespace kt::rtlib

using kt::rtlib::MessageKind;

void msg_error_printf(int source, int number, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = kt::rtlib::Format(format, args);
  va_end(args);
  kt::rtlib::Capture(MessageKind::kError, source, number, std::move(text));
}

void msg_warning_printf(int source, int number, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = kt::rtlib::Format(format, args);
  va_end(args);
  kt::rtlib::Capture(MessageKind::kWarning, source, number, std::move(text));
}

void msg_info_printf(int source, int number, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = kt::rtlib::Format(format, args);
  va_end(args);
  kt::rtlib::Capture(MessageKind::kInfo, source, number, std::move(text));
}

void msg_error_set(int source, int number, const char* text) {
  // A null text is captured as an empty one, since a std::string cannot be built from null.
  kt::rtlib::Capture(MessageKind::kErrorText, source, number, text ? text : "");
}

vcm_module_type* vcm_module_find(std::uint32_t id, vcm_module_type* start) {
  auto& s = kt::rtlib::GetState();
  std::lock_guard lock(s.mutex);
  kt::rtlib::EnsureRootModule(s);
  bool searching = start == nullptr;
  // The id is tested before the start check, so start itself is not returned even if it has the
  // wanted id. To walk all modules with one id, pass each result back in as start. A start that is
  // not in the registry yields null.
  for (auto& module : s.modules) {
    if (searching && module.id == id) return &module;
    if (&module == start) searching = true;
  }
  return nullptr;
}

vcm_module_type* vcm_module_register(std::uint32_t id, vcm_module_type* parent, const char* name,
                                     int v1, int v2, int v3, int v4, int v5, int v6, int, int,
                                     std::uint32_t address, int) {
  auto& s = kt::rtlib::GetState();
  std::lock_guard lock(s.mutex);
  kt::rtlib::EnsureRootModule(s);
  if (s.modules.size() >= kt::rtlib::kMaxModules) return nullptr;
  vcm_module_descriptor module;
  module.id = id;
  module.parent = parent;
  // Names longer than 63 characters are cut, and the array stays terminated.
  std::snprintf(module.name, sizeof(module.name), "%s", name ? name : "");
  const int versions[6] = {v1, v2, v3, v4, v5, v6};
  std::memcpy(module.version, versions, sizeof(versions));
  module.address = address;
  s.modules.push_back(module);
  return &s.modules.back();
}

int vcm_module_status_set(vcm_module_type* module, int status) {
  if (module == nullptr) return -1;
  auto& s = kt::rtlib::GetState();
  std::lock_guard lock(s.mutex);
  module->status = status;
  return 0;
}

void rt_exit(int code) {
  kt::rtlib::ExitHook hook;
  {
    auto& s = kt::rtlib::GetState();
    std::lock_guard lock(s.mutex);
    // Copied so that the hook runs without the lock. The mutex is not recursive, so a hook that
    // printed a message or set another hook would otherwise block on it.
    hook = s.exit_hook;
  }
  // A throwing hook leaves the function here; one that returns lets the process end below.
  if (hook) hook(code);
  kt::Logf(kt::LogLevel::kError, "rtlib", "application ends with exit code %d", code);
  std::exit(code);
}

void* rt_malloc(std::size_t size) {
  {
    auto& s = kt::rtlib::GetState();
    std::lock_guard lock(s.mutex);
    // The size plays no part: after FailNextAllocations(2) the next two calls return null and the
    // third allocates.
    if (s.failing_allocations > 0) {
      --s.failing_allocations;
      return nullptr;
    }
  }
  return std::malloc(size);
}

void rt_free(void* pointer) { std::free(pointer); }

void* rt_memcpy(void* destination, const void* source, std::size_t count) {
  // With a count of 0 memcpy is not called, because null pointers are not valid arguments for it
  // even when nothing is copied.
  return count ? std::memcpy(destination, source, count) : destination;
}

void* rt_memset(void* destination, int value, std::size_t count) {
  // A zero count skips memset for the same reason, and a null destination then comes back
  // unchanged.
  return count ? std::memset(destination, value, count) : destination;
}
