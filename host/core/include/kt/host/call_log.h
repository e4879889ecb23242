// The recording of host calls, for tests.
//
// Host objects record every call a component makes into them as one line ("Kernel.AddMenuResource
// 6201", "Registry.GetService {...}", "UserData.GetUserDataObject {...} create"). Recording is off
// unless a test switches it on, so a long run of the host keeps no record at all. Tests take the
// lines of each step and compare them with the expected list.
#pragma once

#include <string>
#include <vector>

namespace kt::host {

class HostCallLog {
 public:
  static HostCallLog& Instance();

  // Off by default; switching it off also forgets the recorded lines.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }

  // Appends the line while recording is on; nothing otherwise.
  void Record(std::string line);
  std::vector<std::string> Calls() const { return calls_; }
  // The recorded lines; the log is empty afterwards.
  std::vector<std::string> Take();
  void Clear() { calls_.clear(); }

 private:
  HostCallLog() = default;
  bool enabled_ = false;
  std::vector<std::string> calls_;
};

// HostCallLog::Instance().Record(line), without building the line's text when recording is off
// (the overload taking a callable).
void RecordHostCall(std::string line);
template <typename MakeLine>
  requires requires(MakeLine make) { std::string(make()); }
void RecordHostCall(MakeLine&& make) {
  if (HostCallLog::Instance().IsEnabled()) HostCallLog::Instance().Record(std::string(make()));
}

// Switches recording on for the life of a scope (a test fixture) and off again afterwards.
class ScopedHostCallRecording {
 public:
  ScopedHostCallRecording() { HostCallLog::Instance().SetEnabled(true); }
  ~ScopedHostCallRecording() { HostCallLog::Instance().SetEnabled(false); }
  ScopedHostCallRecording(const ScopedHostCallRecording&) = delete;
  ScopedHostCallRecording& operator=(const ScopedHostCallRecording&) = delete;
};

}  // namespace kt::host
