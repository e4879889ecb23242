// The cost of one KTNISendAnimationData call (cutting, packing, polling for requests, sending)
// against the bare sendto calls of the very same datagrams, on the loopback interface.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kt/base/text.h"
#include "ktni/ktni_api.h"
#include "ktni/ktni_wire.h"

namespace {

// Measures the library's send call against plain sends of the datagrams it produces. A Scene holds
// one body count's input and a local sink socket, and its Setup points the library at that socket.
// Each benchmark first sends frame 0 and drains the sink, either to count the datagrams or to keep
// them for replay, and only then enters its timed loop. The reporter stores the times by benchmark
// name, and main pairs them up by body count. The library calls take no handle, so Scenes must not
// overlap.
constexpr int kInstruments = 50;
// Must match the Arg values registered below, since main builds the names it looks up from these
// counts.
const int kBodyCounts[] = {10, 100, 1000};

// Binds with port 0, so the kernel picks a free port, which getsockname then reads back in network
// order.
int BoundSocket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  port = ntohs(a.sin_port);
  // Asks for 8 MiB so that a whole frame's burst can queue before Drain reads it; the kernel may
  // grant less.
  const int big = 8 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
  return fd;
}

// Returns the queued datagrams in arrival order, one vector each, or nothing if none arrives
// within a second.
std::vector<std::vector<std::uint8_t>> Drain(int fd) {
  std::vector<std::vector<std::uint8_t>> out;
  // Larger than any UDP payload over IPv4, so no datagram is cut short.
  std::vector<std::uint8_t> buffer(65536);
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    // Waits up to 1000 ms for the first datagram; after that the timeout is 0, so the loop ends as
    // soon as the queue is empty.
    if (::poll(&p, 1, out.empty() ? 1000 : 0) <= 0) break;
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) break;
    out.emplace_back(buffer.begin(), buffer.begin() + n);
  }
  return out;
}

// One sender set-up for a body count: the library streams to a local socket.
struct Scene {
  int bodies = 0;
  std::string bodyNames, names, units;
  std::vector<int> types;
  std::vector<float> poses;
  int sink = -1;
  int sinkPort = 0;

  explicit Scene(int n) : bodies(n) {
    std::vector<std::string> b, i, u;
    for (int k = 0; k < n; ++k) b.push_back(kt::Format("Body%d", k));
    for (int k = 0; k < kInstruments; ++k) {
      i.push_back(kt::Format("Signal%d", k));
      u.push_back("-");
      // Cycles through types 1 to 13: signal 12 gets 13, signal 13 gets 1 again.
      types.push_back(1 + k % 13);
    }
    bodyNames = kt::Join(b, "|");
    names = kt::Join(i, "|");
    units = kt::Join(u, "|");
    poses.resize(static_cast<size_t>(n) * KTNI_FLOATS_PER_BODY);
    for (size_t k = 0; k < poses.size(); ++k) poses[k] = static_cast<float>(k) * 0.25f;
    sink = BoundSocket(sinkPort);
  }
  ~Scene() {
    KTNIClose();
    ::close(sink);
  }

  bool Setup() {
    // Drops any earlier session, as the library's state is shared by the whole process.
    KTNIClose();
    int requestPort = 0;
    // Binds only to learn a free port number, then closes so that the port is not held when
    // KTNISetup receives it.
    const int probe = BoundSocket(requestPort);
    ::close(probe);
    KTNISetupParameters p{};
    p.bodyNames = bodyNames.c_str();
    p.numBodies = bodies;
    p.ctrlOutBufferSize = 1472;
    p.ctrlInBufferSize = 64;
    // Control and animation output share the sink's port, so Drain sees both.
    p.ctrlSendPort = sinkPort;
    p.ctrlReceivePort = requestPort;
    p.instrumentNames = names.c_str();
    p.instrumentUnits = units.c_str();
    p.numInstruments = kInstruments;
    p.instrumentTypes = types.data();
    p.animationPort = sinkPort;
    p.animationOutBufferSize = 1472;
    p.remoteIp = "127.0.0.1";
    p.localIp = "127.0.0.1";
    if (KTNISetup(&p) != 0) return false;
    for (int k = 0; k < kInstruments; ++k) {
      // Eight bytes are supplied whatever the type, and the value differs for each signal.
      const std::uint64_t v = 0x0102030405060708ull + static_cast<std::uint64_t>(k);
      KTNISetInstrumentData(&v, types[static_cast<size_t>(k)], kt::Format("Signal%d", k).c_str());
    }
    return true;
  }

  // The size passed is a count of floats, not bytes; the time advances 0.001 per frame, so frame
  // 1000 carries 1.0.
  int Send(int frame) {
    return KTNISendAnimationData(poses.data(), static_cast<int>(poses.size()), frame, frame * 0.001,
                                 0.0);
  }
};

void BM_SendAnimationData(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  if (!scene.Setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  int frame = 0;
  std::size_t datagrams = 0;
  scene.Send(frame);
  datagrams = Drain(scene.sink).size();
  // Nothing reads the sink in here, so draining costs no measured time; once its buffer is full,
  // the kernel drops further datagrams.
  for (auto _ : state) benchmark::DoNotOptimize(scene.Send(++frame));
  state.counters["datagrams"] = static_cast<double>(datagrams);
  state.SetItemsProcessed(state.iterations());
}

void BM_BareSendto(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  if (!scene.Setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  scene.Send(0);
  const auto datagrams = Drain(scene.sink);
  // The recorded datagrams are all the loop needs, so the library is closed before timing; the
  // sink stays open as the destination.
  KTNIClose();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(scene.sinkPort));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (auto _ : state) {
    for (const auto& d : datagrams) {
      benchmark::DoNotOptimize(
          ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
    }
  }
  ::close(fd);
  state.counters["datagrams"] = static_cast<double>(datagrams.size());
  // One item is a whole frame's set of datagrams, which matches one library call in the other
  // benchmark.
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SendAnimationData)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_BareSendto)->Arg(10)->Arg(100)->Arg(1000);

// Keeps the real time per iteration of every run for the comparison at the end.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Skips aggregates such as means and failed runs; a later run of the same name replaces the
      // earlier one.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& name) const {
    const auto it = ns_.find(name);
    // 0.0 stands for "no result", which main uses to leave a row out.
    return it == ns_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // name value baseline ratio goal-met (goal: at most twice the bare sends; the library polls
  // the control socket once before every datagram, one more system call per datagram)
  std::printf("\n");
  for (const int bodies : kBodyCounts) {
    const std::string arg = "/" + std::to_string(bodies);
    const double library = reporter.Get("BM_SendAnimationData" + arg);
    const double bare = reporter.Get("BM_BareSendto" + arg);
    // A benchmark that was filtered out or failed has no time, so its row is skipped and the
    // division never sees zero.
    if (library <= 0 || bare <= 0) continue;
    // For example, 3000 ns against 2000 ns gives 1.500 and "yes"; exactly 2.0 still meets the
    // goal.
    const double ratio = library / bare;
    std::printf("send_animation_%d_bodies_%d_instruments %.0f %.0f %.3f %s\n", bodies, kInstruments,
                library, bare, ratio, ratio <= 2.0 ? "yes" : "no");
  }
  return 0;
}
