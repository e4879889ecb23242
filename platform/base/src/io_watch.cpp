/*
 * Keeps a table of file descriptors to watch for input. WaitForInput blocks until one may have
 * something, and PollIoWatches then calls the callbacks of those that are ready without waiting.
 * Wake sources only end the wait; their input is read elsewhere. The table has no lock, so its
 * functions must not run at the same time on several threads.
 */
#include "kt/base/io_watch.h"

#include <poll.h>

#include <algorithm>
#include <map>
#include <vector>

#include "kt/base/clock.h"

namespace kt {
namespace {

struct Watch {
  int fd;
  std::function<void()> callback;  // empty: a wake source
  std::function<bool()> queued;
};

struct WatchState {
  std::map<IoWatchId, Watch> watches;
  IoWatchId next_id = 1;
  bool polling = false;
};

WatchState& Watches() {
  static WatchState state;
  return state;
}

}  // namespace

IoWatchId AddIoWatch(int fd, std::function<void()> on_readable) {
  WatchState& state = Watches();
  // Ids count up and are not reused after a removal, so an old id cannot match a newer watch.
  const IoWatchId id = state.next_id++;
  state.watches.emplace(id, Watch{fd, std::move(on_readable), {}});
  return id;
}

IoWatchId AddWakeSource(int fd, std::function<bool()> queued) {
  WatchState& state = Watches();
  const IoWatchId id = state.next_id++;
  state.watches.emplace(id, Watch{fd, {}, std::move(queued)});
  return id;
}

bool WaitForInput(std::uint32_t milliseconds) {
  std::vector<int> fds;
  for (const auto& [id, watch] : Watches().watches) {
    // Input already taken from the descriptor into a queue would not show up in poll, and the wait
    // would sleep over it.
    if (watch.queued && watch.queued()) return true;
    fds.push_back(watch.fd);
  }
  return GetClock().WaitForReadable(fds.data(), fds.size(), milliseconds);
}

// Only forgets the watch; the descriptor stays open.
void RemoveIoWatch(IoWatchId id) { Watches().watches.erase(id); }

int IoWatchCount() {
  const auto& watches = Watches().watches;
  return static_cast<int>(std::count_if(watches.begin(), watches.end(), [](const auto& entry) {
    return bool(entry.second.callback);
  }));
}

int PollIoWatches() {
  WatchState& state = Watches();
  // A callback that polls again gets 0 instead of starting a nested round.
  if (state.polling || state.watches.empty()) return 0;
  state.polling = true;
  std::vector<IoWatchId> ids;
  std::vector<pollfd> fds;
  for (const auto& [id, watch] : state.watches) {
    if (!watch.callback) continue;  // a wake source: its reader takes its input
    ids.push_back(id);
    fds.push_back(pollfd{watch.fd, POLLIN, 0});
  }
  int called = 0;
  if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Hang-ups and errors count as ready too, so the callback can notice the end of its input.
      if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
      auto it = state.watches.find(ids[i]);
      if (it == state.watches.end()) continue;               // removed by an earlier callback
      std::function<void()> callback = it->second.callback;  // survives its own removal
      callback();
      ++called;
    }
  }
  state.polling = false;
  return called;
}

}  // namespace kt
