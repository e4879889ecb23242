/*
 * Gathers lines about host calls in one process-wide list, which grows only while logging is
 * enabled and is emptied when it is disabled.
 */
#include "kt/host/call_log.h"

namespace kt::host {

HostCallLog& HostCallLog::Instance() {
  static HostCallLog* log = new HostCallLog;  // lives until the process ends
  return *log;
}

void HostCallLog::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) calls_.clear();
}

void HostCallLog::Record(std::string line) {
  if (enabled_) calls_.push_back(std::move(line));
}

std::vector<std::string> HostCallLog::Take() {
  std::vector<std::string> taken;
  // Swapping leaves calls_ empty, so no line is returned twice.
  taken.swap(calls_);
  return taken;
}

void RecordHostCall(std::string line) { HostCallLog::Instance().Record(std::move(line)); }

}  // namespace kt::host
