// The data path against the physical limits of the loopback interface, measured in one run:
//   bench_datapath [--sustained-seconds S] [google benchmark options]
// Prints one line per figure at the end: name value baseline ratio goal-met.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "feedcore/simulation_data_frame.h"
#include "feedcore/simulation_data_frames.h"
#include "kt/base/clock.h"
#include "kt/base/cpu_time.h"
#include "kt/base/text.h"
#include "ktni/ktni_api.h"
#include "ktni/ktni_wire.h"
#include "udp_broadcast_receiver.h"

// Allocation counter for the frame-memory figure (C++ allocations of this process).
static std::atomic<std::uint64_t> g_allocations{0};
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using SimulationDataPoints::VhCSimulationDataFrame;
using Bytes = std::vector<std::uint8_t>;

constexpr int kBodies = 1000;
constexpr int kInstruments = 60;
constexpr int kFramesPerFill = 8;  // frames pre-filled into a socket per iteration
double g_sustained_seconds = 2.0;

double Now() { return kt::GetClock().MonotonicSeconds(); }

int BoundSocket(int* port, bool nonblocking = true) {
  const int fd =
      ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(*port));
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  const int big = 8 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big);
  return fd;
}

sockaddr_in Loopback(int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return to;
}

std::vector<Bytes> DrainAll(int fd) {
  std::vector<Bytes> out;
  std::vector<std::uint8_t> buffer(65536);
  while (true) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) break;
    out.emplace_back(buffer.begin(), buffer.begin() + n);
  }
  return out;
}

// The simulation: 1000 bodies (or another count) and 60 instruments of every wire type,
// streaming to a port of this process. Float 0 of a frame is its frame number.
struct Simulation {
  int bodies;
  std::string body_names, names, units;
  std::vector<int> types;
  std::vector<float> poses;
  int request_port = 0;

  explicit Simulation(int n) : bodies(n) {
    std::vector<std::string> b, i, u;
    for (int k = 0; k < n; ++k) b.push_back(kt::Format("Body%d", k));
    for (int k = 0; k < kInstruments; ++k) {
      i.push_back(kt::Format("Signal%d", k));
      u.push_back("-");
      types.push_back(1 + k % 13);
    }
    body_names = kt::Join(b, "|");
    names = kt::Join(i, "|");
    units = kt::Join(u, "|");
    poses.resize(static_cast<std::size_t>(n) * KTNI_FLOATS_PER_BODY);
    for (std::size_t k = 0; k < poses.size(); ++k) poses[k] = static_cast<float>(k) * 0.25f;
  }
  ~Simulation() { KTNIClose(); }

  bool Start(int anim_port, int reply_port) {
    KTNIClose();
    const int probe = BoundSocket(&request_port);
    ::close(probe);
    KTNISetupParameters p{};
    p.bodyNames = body_names.c_str();
    p.numBodies = bodies;
    p.ctrlOutBufferSize = 1472;
    p.ctrlInBufferSize = 64;
    p.ctrlSendPort = reply_port;
    p.ctrlReceivePort = request_port;
    p.instrumentNames = names.c_str();
    p.instrumentUnits = units.c_str();
    p.numInstruments = kInstruments;
    p.instrumentTypes = types.data();
    p.animationPort = anim_port;
    p.animationOutBufferSize = 1472;
    p.remoteIp = "127.0.0.1";
    p.localIp = "127.0.0.1";
    if (KTNISetup(&p) != 0) return false;
    for (int k = 0; k < kInstruments; ++k) {
      const std::uint64_t v = 0x0102030405060708ull + static_cast<std::uint64_t>(k);
      KTNISetInstrumentData(&v, types[static_cast<std::size_t>(k)],
                            kt::Format("Signal%d", k).c_str());
    }
    return true;
  }

  int Send(int frame) {
    poses[0] = static_cast<float>(frame);
    return KTNISendAnimationData(poses.data(), static_cast<int>(poses.size()), frame, frame * 0.001,
                                 0.0);
  }

  std::vector<std::uint8_t> WireTypes() const {
    return std::vector<std::uint8_t>(types.begin(), types.end());
  }
};

// The datagrams of kFramesPerFill frames of the 1000-body simulation, captured once.
const std::vector<Bytes>& CapturedFrames() {
  static std::vector<Bytes> datagrams = [] {
    int port = 0;
    const int sink = BoundSocket(&port);
    Simulation sim(kBodies);
    std::vector<Bytes> all;
    if (sim.Start(port, port)) {
      for (int f = 1; f <= kFramesPerFill; ++f) {
        sim.Send(f);
        for (auto& d : DrainAll(sink)) all.push_back(std::move(d));
      }
    }
    KTNIClose();
    ::close(sink);
    return all;
  }();
  return datagrams;
}

void Fill(int fd, int port, const std::vector<Bytes>& datagrams) {
  const sockaddr_in to = Loopback(port);
  for (const Bytes& d : datagrams) {
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
}

// ---- receiver against bare drains (CPU time per pre-filled socket of 8 frames)
//
// The receiver's work is split between two threads: the reader thread reads the datagrams from
// the socket and assembles the frames, the UI thread's data steps move the finished frames into
// the frame objects (the program's path, whichever thread comes late). Without the assembly on
// the reader thread (the path when the thread cannot run) the UI thread parses the datagrams,
// read by itself or taken from the thread's queue.
// What the receiver costs is the CPU time of both; the baselines are the CPU time of one thread
// that drains the same datagrams from the socket. CPU time, not wall time, so that the figures
// hold whatever else the machine runs (on a busy machine a thread waits for a core, which costs
// wall time but no work).

using kt::ThreadCpuSeconds;

// Where the receiving thread runs beside the sending one. On a virtual machine a receive costs
// up to twice as much on another core than on the sender's (the datagrams' buffers come from the
// sender's cache, and freeing them there takes an inter-processor interrupt every few dozen),
// and the scheduler puts a new thread on either: a figure then depends on where its run landed.
// The program's datagrams come from another process or computer, so the receiver and the drains
// it is held against read on a core of their own: the thread that starts a reading thread puts
// itself on the second core of its allowed set while it starts it (a thread inherits its
// creator's set), then on the first, where it sends. With a single core allowed nothing moves.
class ReadOnAnotherCore {
 public:
  ReadOnAnotherCore() {
    ::pthread_getaffinity_np(::pthread_self(), sizeof allowed_, &allowed_);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &allowed_)) cores.push_back(c);
    }
    if (cores.size() >= 2) {
      send_ = cores[0];
      Pin(cores[1]);  // the reading thread's core
    }
  }
  // After the reading thread started: the calling thread sends from the first core.
  void Started() {
    if (send_ >= 0) Pin(send_);
  }
  ~ReadOnAnotherCore() { ::pthread_setaffinity_np(::pthread_self(), sizeof allowed_, &allowed_); }

 private:
  static void Pin(int core) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
  }
  cpu_set_t allowed_{};
  int send_ = -1;
};

// on_reader_thread: the reader thread assembles the frames (the program's path). Otherwise the
// UI thread parses: through_thread, the datagrams reach it through the reader thread's queue (the
// UI thread came late: the thread took the socket); else its data steps read the socket
// themselves.
// own_pace (with on_reader_thread): the reader thread takes the datagrams at its own pace, woken
// by its own timer as in the program (a stream's datagrams gather in the socket between its
// wake-ups), not by the benchmark; the benchmark's thread waits for the 8 frames outside the
// measured time, as the baselines' fills are outside theirs. Otherwise the benchmark wakes the
// thread after every fill (Settle, a test's facility the program never uses).
void ReceiverCpu(benchmark::State& state, bool on_reader_thread, bool through_thread,
                 bool own_pace = false) {
  const auto& datagrams = CapturedFrames();
  Simulation shape(kBodies);
  // The steady state of a stream: a queue of 8 MB (instead of 64) that the warm-up below fills
  // once, so that its pages are no longer touched for the first time while measured.
  Wirefeed::SetAnimationQueueBytes(8 << 20);
  Wirefeed::SetFrameAssemblyOnReaderThread(on_reader_thread);
  Wirefeed::VhCUdpBroadcastReceiver receiver(nullptr, kBodies, 4, shape.WireTypes());
  Wirefeed::SetAnimationQueueBytes(0);
  int port = 0;
  const int probe = BoundSocket(&port);
  ::close(probe);
  // The reader thread (Open starts it) reads on a core of its own; the benchmark's thread sends
  // and runs the data steps on the other (where the UI thread reads the socket itself, it reads
  // the datagrams it sent, as the same-thread drains do).
  ReadOnAnotherCore placement;
  const bool opened = receiver.Open(port, "") != 0;
  placement.Started();
  Wirefeed::SetFrameAssemblyOnReaderThread(true);
  if (!opened) {
    state.SkipWithError("open failed");
    return;
  }
  int port_out = 0;
  const int out = BoundSocket(&port_out);
  VhCSimulationDataFrame frame;
  // Data steps of at most 16 frames until the 8 frames are in.
  const auto drain = [&] {
    int taken = 0;
    for (int steps = 0; taken < kFramesPerFill && steps < 100000000; ++steps) {
      receiver.BeginDataStep();
      for (int call = 0; call < 16 && receiver.GetSimulationData(&frame); ++call) ++taken;
      receiver.EndDataStep();
    }
    return taken;
  };
  for (int lap = 0; lap < 32; ++lap) {
    Fill(out, port, datagrams);
    receiver.Settle();
    drain();
  }
  int frames = 0;
  double ui_seconds = 0.0, reader_seconds = 0.0;
  for (auto _ : state) {
    const double reader_before = receiver.ReaderCpuSeconds();
    Fill(out, port, datagrams);
    // The thread has moved them all into the queue, or assembled them.
    if (own_pace) {
      const double deadline = Now() + 1.0;
      while (receiver.FinishedFrames() < static_cast<std::size_t>(kFramesPerFill) &&
             Now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    } else if (through_thread || on_reader_thread) {
      receiver.Settle();
    }
    const double ui_before = ThreadCpuSeconds();
    frames += drain();
    const double ui = ThreadCpuSeconds() - ui_before;
    const double reader = receiver.ReaderCpuSeconds() - reader_before;
    ui_seconds += ui;
    reader_seconds += reader;
    state.SetIterationTime(ui + reader);
  }
  ::close(out);
  if (frames != state.iterations() * kFramesPerFill) state.SkipWithError("frames lost");
  const double n = static_cast<double>(state.iterations()) * static_cast<double>(datagrams.size());
  state.counters["datagrams"] = static_cast<double>(datagrams.size());
  state.counters["ui_ns"] = ui_seconds * 1e9 / n;
  state.counters["reader_ns"] = reader_seconds * 1e9 / n;
}

void BM_ReceiverGetSimulationData(benchmark::State& state) { ReceiverCpu(state, true, true); }
void BM_ReceiverAtItsOwnPace(benchmark::State& state) { ReceiverCpu(state, true, true, true); }
void BM_ReceiverUiThreadParses(benchmark::State& state) { ReceiverCpu(state, false, false); }
void BM_ReceiverThroughTheReaderThread(benchmark::State& state) { ReceiverCpu(state, false, true); }

// The receiver's own work without the socket: validation, assembly and the fill of the frames.
void BM_ReceiverParseOnly(benchmark::State& state) {
  const auto& datagrams = CapturedFrames();
  Simulation shape(kBodies);
  Wirefeed::VhCUdpBroadcastReceiver receiver(nullptr, kBodies, 4, shape.WireTypes());
  VhCSimulationDataFrame frame;
  int frames = 0;
  for (auto _ : state) {
    for (const Bytes& d : datagrams) {
      frames += receiver.ParseDatagram(d.data(), static_cast<int>(d.size()), &frame) ==
                Wirefeed::VhCUdpBroadcastReceiver::kCompleted;
    }
  }
  if (frames != state.iterations() * kFramesPerFill) state.SkipWithError("frames lost");
}

// A bare recvmmsg() loop: 64 datagrams of up to 2 KB a call until the socket is empty.
struct RecvmmsgBatch {
  static constexpr int kBatch = 64;
  std::vector<std::uint8_t> buffers = std::vector<std::uint8_t>(kBatch * 2048);
  mmsghdr messages[kBatch];
  iovec io[kBatch];
  RecvmmsgBatch() {
    for (int i = 0; i < kBatch; ++i) {
      io[i] = {buffers.data() + i * 2048, 2048};
      messages[i] = {};
      messages[i].msg_hdr.msg_iov = &io[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
  }
  std::size_t Drain(int socket) {
    std::size_t got = 0;
    int n;
    while ((n = ::recvmmsg(socket, messages, kBatch, MSG_DONTWAIT, nullptr)) > 0) got += n;
    return got;
  }
};

void BM_BareRecvDrain(benchmark::State& state) {
  const auto& datagrams = CapturedFrames();
  int port = 0;
  const int in = BoundSocket(&port);
  int port_out = 0;
  const int out = BoundSocket(&port_out);
  std::vector<std::uint8_t> buffer(65536);
  std::size_t got = 0;
  for (auto _ : state) {
    Fill(out, port, datagrams);
    const double before = ThreadCpuSeconds();
    while (::recv(in, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0) ++got;
    state.SetIterationTime(ThreadCpuSeconds() - before);
  }
  benchmark::DoNotOptimize(got);
  ::close(in);
  ::close(out);
}

void BM_BareRecvmmsgDrain(benchmark::State& state) {
  const auto& datagrams = CapturedFrames();
  int port = 0;
  const int in = BoundSocket(&port);
  int port_out = 0;
  const int out = BoundSocket(&port_out);
  RecvmmsgBatch batch;
  std::size_t got = 0;
  for (auto _ : state) {
    Fill(out, port, datagrams);
    const double before = ThreadCpuSeconds();
    got += batch.Drain(in);
    state.SetIterationTime(ThreadCpuSeconds() - before);
  }
  benchmark::DoNotOptimize(got);
  ::close(in);
  ::close(out);
}

// A bare recvmmsg() drain on a thread of its own, as the receiver's reader thread reads: the
// datagrams were sent from another thread on another core (ReadOnAnotherCore) and the thread is
// woken to read them. The drains above run on the thread that has just sent the
// datagrams, which no thread reading a network can do; these are the like-for-like baselines of
// the receiver's figures.
// own_pace false: the benchmark wakes the thread after each fill (an eventfd), as Settle wakes the
// reader thread. own_pace true: the thread sleeps the reader thread's gathering time between its
// passes (the queue's kGatherNanoseconds) and the benchmark waits for it outside the measured
// time.

class DrainThread {
 public:
  DrainThread(int socket, bool own_pace) : socket_(socket), own_pace_(own_pace) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
    while (clock_ready_.load(std::memory_order_acquire) == 0) std::this_thread::yield();
  }
  ~DrainThread() {
    stop_.store(true, std::memory_order_release);
    Wake();
    thread_.join();
    ::close(wake_);
  }
  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }
  std::size_t Read() const { return read_.load(std::memory_order_acquire); }
  double CpuSeconds() const { return kt::CpuClockSeconds(clock_); }

 private:
  void Run() {
    pthread_getcpuclockid(pthread_self(), &clock_);
    clock_ready_.store(1, std::memory_order_release);
    RecvmmsgBatch batch;
    const timespec gather{0, Wirefeed::VhCDatagramQueue::kGatherNanoseconds};
    while (!stop_.load(std::memory_order_acquire)) {
      pollfd wake{wake_, POLLIN, 0};
      ::ppoll(&wake, 1, own_pace_ ? &gather : nullptr, nullptr);
      if ((wake.revents & POLLIN) != 0) {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_, &value, sizeof value);
      }
      read_.fetch_add(batch.Drain(socket_), std::memory_order_release);
    }
  }

  const int socket_;
  const bool own_pace_;
  int wake_ = -1;
  clockid_t clock_{};
  std::atomic<int> clock_ready_{0};
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> read_{0};
  std::thread thread_;
};

void BareRecvmmsgDrainOnAThread(benchmark::State& state, bool own_pace) {
  const auto& datagrams = CapturedFrames();
  int port = 0;
  const int in = BoundSocket(&port);
  int port_out = 0;
  const int out = BoundSocket(&port_out);
  {
    ReadOnAnotherCore placement;
    DrainThread drain(in, own_pace);
    placement.Started();
    std::size_t expected = 0;
    const auto fill_and_wait = [&] {
      Fill(out, port, datagrams);
      expected += datagrams.size();
      if (!own_pace) drain.Wake();
      const double deadline = Now() + 1.0;
      while (drain.Read() < expected && Now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(own_pace ? 200 : 20));
      }
    };
    for (int lap = 0; lap < 32; ++lap) fill_and_wait();
    for (auto _ : state) {
      const double before = drain.CpuSeconds();
      fill_and_wait();
      state.SetIterationTime(drain.CpuSeconds() - before);
    }
    if (drain.Read() != expected) state.SkipWithError("datagrams lost");
  }
  ::close(in);
  ::close(out);
}

void BM_BareRecvmmsgDrainOnAWokenThread(benchmark::State& state) {
  BareRecvmmsgDrainOnAThread(state, false);
}
void BM_BareRecvmmsgDrainAtTheReadersPace(benchmark::State& state) {
  BareRecvmmsgDrainOnAThread(state, true);
}

// ---- sender against bare poll + send of the same datagrams

struct SenderScene {
  Simulation sim{kBodies};
  int sink = -1;
  int port = 0;
  SenderScene() { sink = BoundSocket(&port); }
  ~SenderScene() {
    KTNIClose();
    ::close(sink);
  }
};

void BM_SendAnimationData(benchmark::State& state) {
  SenderScene scene;
  if (!scene.sim.Start(scene.port, scene.port)) {
    state.SkipWithError("setup failed");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.sim.Send(++frame));
    state.PauseTiming();
    DrainAll(scene.sink);
    state.ResumeTiming();
  }
}

void BM_BarePollAndSend(benchmark::State& state) {
  SenderScene scene;
  if (!scene.sim.Start(scene.port, scene.port)) {
    state.SkipWithError("setup failed");
    return;
  }
  scene.sim.Send(1);
  const auto datagrams = DrainAll(scene.sink);
  KTNIClose();
  int control_port = 0;
  const int control = BoundSocket(&control_port);
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int big = 8 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big);
  const sockaddr_in to = Loopback(scene.port);
  for (auto _ : state) {
    for (const Bytes& d : datagrams) {
      pollfd p{control, POLLIN, 0};
      benchmark::DoNotOptimize(::poll(&p, 1, 0));
      benchmark::DoNotOptimize(
          ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    }
    state.PauseTiming();
    DrainAll(scene.sink);
    state.ResumeTiming();
  }
  ::close(fd);
  ::close(control);
}

// The receiver and its baselines run five times each (0.2 s per run), the repetitions of all of
// them interleaved in random order (main); the figures take the fastest run of each, which on a
// shared machine is the one least disturbed by other work. The goal's pair (the reader thread at
// its own pace and the drain at its pace) runs ten times each: a run of theirs costs a thread's
// sleep and wake-up per fill, which varies by tens of microseconds from one thread to the next.
BENCHMARK(BM_ReceiverGetSimulationData)->UseManualTime()->MinTime(0.2)->Repetitions(5);
// (Each fill waits for the thread's next wake-up, up to 8 ms: a fixed count of fills.)
BENCHMARK(BM_ReceiverAtItsOwnPace)->UseManualTime()->Iterations(300)->Repetitions(10);
BENCHMARK(BM_ReceiverUiThreadParses)->UseManualTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_ReceiverThroughTheReaderThread)->UseManualTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_ReceiverParseOnly)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_BareRecvDrain)->UseManualTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_BareRecvmmsgDrain)->UseManualTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_BareRecvmmsgDrainOnAWokenThread)->UseManualTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_BareRecvmmsgDrainAtTheReadersPace)->UseManualTime()->Iterations(300)->Repetitions(10);
BENCHMARK(BM_SendAnimationData)->MinTime(0.5);
BENCHMARK(BM_BarePollAndSend)->MinTime(0.5);

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // By function name; of repeated runs the fastest (with its counters).
        const std::string& name = run.run_name.function_name;
        const double ns = run.GetAdjustedRealTime();
        const auto it = ns_.find(name);
        if (it == ns_.end() || ns < it->second) {
          ns_[name] = ns;
          for (const auto& [counter, value] : run.counters) counters_[name + "." + counter] = value;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& name) const {
    const auto it = ns_.find(name);
    return it == ns_.end() ? 0.0 : it->second;
  }
  double Counter(const std::string& name) const {
    const auto it = counters_.find(name);
    return it == counters_.end() ? 0.0 : static_cast<double>(it->second);
  }

 private:
  std::map<std::string, double> ns_;
  std::map<std::string, double> counters_;
};

struct Figure {
  std::string name;
  double value;
  double baseline;
  double goal;  // highest ratio that meets the goal; 0: no goal
};

// ---- sustained stream: 1 kHz for the given seconds; the data step at the idle loop's pace
// (at most every 2 ms, at most 16 frames per step).
struct Sustained {
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  std::uint64_t lost = 0;
  std::uint64_t kernel_drops = 0;
};

Sustained RunSustained(double seconds) {
  Sustained result;
  Simulation sim(kBodies);
  int port = 0;
  const int probe = BoundSocket(&port);
  ::close(probe);
  Wirefeed::VhCUdpBroadcastReceiver receiver(nullptr, kBodies, 4, sim.WireTypes());
  if (!receiver.Open(port, "") || !sim.Start(port, port)) return result;
  VhCSimulationDataFrame frame;
  std::vector<char> seen(static_cast<std::size_t>(seconds * 1000) + 16, 0);
  const double start = Now();
  double last_step = start;
  int frame_number = 0;
  const int total = static_cast<int>(seconds * 1000);
  bool settled = false;
  while (true) {
    const double now = Now();
    const int due = std::min(total, static_cast<int>((now - start) * 1000.0) + 1);
    while (frame_number < due) sim.Send(++frame_number);
    if (now - last_step > 0.002 || frame_number >= total) {
      last_step = now;
      int taken = 0;
      while (taken < 16 && receiver.GetSimulationData(&frame)) {
        ++taken;
        const float f = frame.GetSimulationData(0)->GetMatrix4x4()[0][0];
        const int n = static_cast<int>(f);
        if (n > 0 && n <= total && !seen[static_cast<std::size_t>(n)]) {
          seen[static_cast<std::size_t>(n)] = 1;
          ++result.received;
        }
      }
      if (frame_number >= total && taken == 0) {
        // The reader thread gathers datagrams for some milliseconds before it hands frames
        // over: the last frames sent may still be in the socket. Once it has read them all,
        // nothing more comes.
        if (settled) break;
        receiver.Settle();
        settled = true;
      }
    }
  }
  result.sent = static_cast<std::uint64_t>(frame_number);
  result.lost = result.sent - result.received;
  result.kernel_drops = receiver.Counters().kernel_drops;
  KTNIClose();
  return result;
}

// ---- a flood at the animation port: junk datagrams (from the simulation's own address, so the
// reader thread cannot drop them as foreign) at `rate` a second beside a 500-body stream at
// 1 kHz, sent by a thread of its own (the simulation). The benchmark's thread stands for the
// window's: it runs the idle loop's data steps (every 2 ms, at most 16 frames each, and while
// data waits further steps within 20 ms, as the idle loop does) and draws a picture whenever
// one is due at 60 a second (a picture costs kPictureSeconds of CPU). Figures: the longest
// time between two pictures and between two turns of the loop (what input waits for at most),
// the longest data step, the time the reader thread takes to stop while the flood goes on, and
// the stream's frames recorded and whether each frame taken is the one sent. The flood's
// threads and the simulation run on flood_cores when given (other cores than the benchmark's,
// so that the flood reaches its rate), else beside the benchmark.
struct Flood {
  double longest_step_ms = 0.0;
  double longest_step_cpu_ms = 0.0;
  double longest_between_pictures_ms = 0.0;
  double longest_between_turns_ms = 0.0;
  double longest_between_turns_wait_ms = 0.0;  // of it waiting for a core
  double pictures_per_second = 0.0;
  double stop_ms = 0.0;
  double rate = 0.0;              // datagrams a second the flood reached
  double reader_cpu_share = 0.0;  // the reader thread's CPU time, of one core
  double read_rate = 0.0;         // datagrams a second the reader thread read
  // Of the longest data step: waiting for a core, and its own CPU time (the rest the thread was
  // neither running nor waiting: its virtual core was not running).
  double longest_step_wait_ms = 0.0;
  double longest_step_own_cpu_ms = 0.0;
  double window_wait_share = 0.0;  // the window's thread waiting for a core, of the time
  std::uint64_t frames = 0;
  std::uint64_t sent_frames = 0;
  std::uint64_t frames_taken = 0;      // by the data steps
  std::uint64_t frames_not_whole = 0;  // of them, not bit for bit what was sent
  std::uint64_t budget_stops = 0;
};

constexpr double kPictureSeconds = 0.004;

// The calling thread's time spent waiting for a core so far (seconds; the scheduler's count, 0
// where the system does not keep it).
double ThreadRunqueueWaitSeconds() {
  std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (f == nullptr) return 0.0;
  unsigned long long run = 0, wait = 0;
  const int n = std::fscanf(f, "%llu %llu", &run, &wait);
  std::fclose(f);
  return n == 2 ? static_cast<double>(wait) * 1e-9 : 0.0;
}

Flood RunFlood(double seconds, double rate, const std::vector<int>& flood_cores,
               int threads_per_core) {
  Flood result;
  constexpr int kFloodBodies = 500;
  Simulation sim(kFloodBodies);
  int port = 0;
  const int probe = BoundSocket(&port);
  ::close(probe);
  auto receiver = std::make_unique<Wirefeed::VhCUdpBroadcastReceiver>(nullptr, kFloodBodies, 4,
                                                                      sim.WireTypes());
  if (!receiver->Open(port, "") || !sim.Start(port, port)) return result;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> sent{0};
  const double flood_start = Now();
  const auto flooder = [&](unsigned seed, int core) {
    if (core >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(core, &one);
      ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int big = 8 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big);
    sockaddr_in to = Loopback(port);
    // Connected: the kernel looks the route up once, not for every datagram.
    ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    constexpr int kBatch = 64;
    std::vector<Bytes> junk(kBatch);
    std::vector<iovec> io(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    unsigned state = seed;
    const auto next = [&] { return state = state * 1103515245u + 12345u; };
    for (int i = 0; i < kBatch; ++i) {
      junk[static_cast<std::size_t>(i)].resize(1 + next() % 200);
      for (auto& b : junk[static_cast<std::size_t>(i)]) b = static_cast<std::uint8_t>(next() >> 16);
      io[static_cast<std::size_t>(i)] = {junk[static_cast<std::size_t>(i)].data(),
                                         junk[static_cast<std::size_t>(i)].size()};
      messages[static_cast<std::size_t>(i)] = {};
      messages[static_cast<std::size_t>(i)].msg_hdr.msg_iov = &io[static_cast<std::size_t>(i)];
      messages[static_cast<std::size_t>(i)].msg_hdr.msg_iovlen = 1;
    }
    // The threads keep the rate together: a thread that falls behind (its core taken by other
    // work) is made up for by the others.
    while (!stop.load(std::memory_order_relaxed)) {
      if (static_cast<double>(sent.load(std::memory_order_relaxed)) >=
          rate * (Now() - flood_start)) {  // ahead of the rate
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        continue;
      }
      const int n = ::sendmmsg(fd, messages.data(), kBatch, 0);
      if (n > 0) sent.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
    ::close(fd);
  };
  std::vector<std::thread> flooders;
  // threads_per_core on each of flood_cores, or two beside the benchmark. On loopback a sending
  // thread also does the kernel's receive work for its datagrams (into the receiver's socket,
  // whose lock the threads share): one thread per core reached 0.79-0.97 M a second, two reach
  // the million.
  const int threads =
      flood_cores.empty() ? 2 : static_cast<int>(flood_cores.size()) * threads_per_core;
  for (int t = 0; t < threads; ++t) {
    flooders.emplace_back(
        flooder, 17u + static_cast<unsigned>(t),
        flood_cores.empty() ? -1 : flood_cores[static_cast<std::size_t>(t) % flood_cores.size()]);
  }
  // The simulation: its own thread (it stands for another computer), on the flood's cores when
  // given. On the loopback interface the sending thread also puts each datagram into the
  // receiver's socket (in the kernel's receive processing on its core), where it waits for the
  // socket's lock behind the flood's threads: the window's thread must not pay for that.
  std::atomic<bool> stop_stream{false};
  std::atomic<int> frame_number{0};
  const double start = Now();
  std::thread simulation([&] {
    if (!flood_cores.empty()) {
      cpu_set_t cores;
      CPU_ZERO(&cores);
      for (int c : flood_cores) CPU_SET(c, &cores);
      ::pthread_setaffinity_np(::pthread_self(), sizeof cores, &cores);
    }
    int sent_frames = 0;
    while (!stop_stream.load(std::memory_order_relaxed)) {
      const int due = static_cast<int>((Now() - start) * 1000.0) + 1;
      while (sent_frames < due) sim.Send(++sent_frames);
      frame_number.store(sent_frames, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  VhCSimulationDataFrame frame;
  double last_step = start;
  double last_picture = -1.0;
  double first_picture = -1.0;
  double last_turn = start;
  double last_turn_wait = ThreadRunqueueWaitSeconds();
  const double wait_start = last_turn_wait;
  const double reader_cpu_start = receiver->ReaderCpuSeconds();
  const auto read_count = [&] {
    const Wirefeed::VhTReceiverCounters c = receiver->Counters();
    return static_cast<double>(c.datagrams + c.foreign + c.empty + c.truncated);
  };
  const double read_start = read_count();
  std::uint64_t pictures = 0;
  // Whether a frame taken is one the simulation sent, bit for bit: every body's pose (float 0 of
  // the frame is its number, float k of the rest k / 4) and its time.
  const auto whole = [&](const VhCSimulationDataFrame& f) {
    const auto* first = f.GetSimulationData(0);
    if (first == nullptr) return false;
    const float number = first->GetMatrix4x4()[0][0];
    if (!(number >= 1.0f) || number != std::floor(number)) return false;
    for (int b = 0; b < kFloodBodies; ++b) {
      const auto* sample = f.GetSimulationData(b);
      if (sample == nullptr) return false;
      const auto* m = sample->GetMatrix4x4();
      for (int k = 0; k < KTNI_FLOATS_PER_BODY; ++k) {
        const float sent =
            b == 0 && k == 0 ? number : static_cast<float>(b * KTNI_FLOATS_PER_BODY + k) * 0.25f;
        const float got = k < 9 ? m[k % 3][k / 3] : m[k - 9][3];
        if (std::memcmp(&got, &sent, sizeof got) != 0) return false;
      }
    }
    return f.GetTimestamp() == VhCSimulationDataFrame::RoundTimeStamp(number * 0.001);
  };
  // One data step as the idle loop runs it; true when data still waits after it. (The check of
  // the frames taken is not counted in the step's times.)
  const auto step = [&] {
    const double step_start = Now();
    const double step_cpu = ThreadCpuSeconds();
    const double step_wait = ThreadRunqueueWaitSeconds();
    double check_seconds = 0.0, check_cpu = 0.0;
    receiver->BeginDataStep();
    int taken = 0;
    while (taken < 16 && receiver->GetSimulationData(&frame) == 1) {
      ++taken;
      const double check_start = Now(), check_cpu_start = ThreadCpuSeconds();
      ++result.frames_taken;
      if (!whole(frame)) ++result.frames_not_whole;
      check_seconds += Now() - check_start;
      check_cpu += ThreadCpuSeconds() - check_cpu_start;
    }
    receiver->EndDataStep();
    const double step_ms = (Now() - step_start - check_seconds) * 1e3;
    const double cpu_ms = (ThreadCpuSeconds() - step_cpu - check_cpu) * 1e3;
    if (step_ms > result.longest_step_ms) {
      result.longest_step_ms = step_ms;
      result.longest_step_wait_ms = (ThreadRunqueueWaitSeconds() - step_wait) * 1e3;
      result.longest_step_own_cpu_ms = cpu_ms;
    }
    result.longest_step_cpu_ms = std::max(result.longest_step_cpu_ms, cpu_ms);
    return taken == 16 || receiver->StoppedAtBudget();
  };
  while (Now() - start < seconds) {
    double now = Now();
    const double wait = ThreadRunqueueWaitSeconds();
    if ((now - last_turn) * 1e3 > result.longest_between_turns_ms) {
      result.longest_between_turns_ms = (now - last_turn) * 1e3;
      result.longest_between_turns_wait_ms = (wait - last_turn_wait) * 1e3;
    }
    last_turn = now;
    last_turn_wait = wait;
    if (now - last_step > 0.002) {
      last_step = now;
      const double chain = Now();
      while (step() && Now() - chain < 0.02) {
      }
    }
    now = Now();
    if (last_picture < 0.0 || now - last_picture >= 1.0 / 60.0) {
      // The picture: CPU work of a fixed length.
      const double cpu = ThreadCpuSeconds();
      while (ThreadCpuSeconds() - cpu < kPictureSeconds) {
      }
      const double drawn = Now();
      if (last_picture >= 0.0) {
        result.longest_between_pictures_ms =
            std::max(result.longest_between_pictures_ms, (drawn - last_picture) * 1e3);
      } else {
        first_picture = drawn;
      }
      last_picture = drawn;
      ++pictures;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  const double flood_end = Now();
  const double flood_seconds = flood_end - start;
  stop_stream = true;
  simulation.join();
  result.reader_cpu_share = (receiver->ReaderCpuSeconds() - reader_cpu_start) / flood_seconds;
  result.window_wait_share = (ThreadRunqueueWaitSeconds() - wait_start) / flood_seconds;
  result.read_rate = (read_count() - read_start) / flood_seconds;
  result.rate = static_cast<double>(sent.load()) / (flood_end - flood_start);
  if (last_picture > first_picture) {
    result.pictures_per_second = static_cast<double>(pictures - 1) / (last_picture - first_picture);
  }
  // The reader thread stops while the flood goes on.
  const double stop_start = Now();
  receiver->StopReader();
  result.stop_ms = (Now() - stop_start) * 1e3;
  stop = true;
  for (std::thread& t : flooders) t.join();
  result.frames = receiver->Counters().frames;
  result.sent_frames = static_cast<std::uint64_t>(frame_number.load());
  result.budget_stops = receiver->Counters().budget_stops;
  KTNIClose();
  return result;
}

// ---- frame memory: bytes and allocations per frame appended to a frame buffer.
void FrameMemory(double* bytes_per_frame, double* allocations_per_frame) {
  const auto& datagrams = CapturedFrames();
  Simulation shape(kBodies);
  Wirefeed::VhCUdpBroadcastReceiver receiver(nullptr, kBodies, 4, shape.WireTypes());
  SimulationDataPoints::VhCSimulationDataFrames buffer;
  constexpr int kRounds = 8;
  // One round first so that the buffer's own growth does not count.
  const auto append_round = [&] {
    for (const Bytes& d : datagrams) {
      auto frame = std::make_unique<VhCSimulationDataFrame>();
      if (receiver.ParseDatagram(d.data(), static_cast<int>(d.size()), frame.get()) ==
          Wirefeed::VhCUdpBroadcastReceiver::kCompleted) {
        std::uint32_t id = 0;
        buffer.Append(std::move(frame), id);
      }
    }
  };
  append_round();
  const std::size_t heap_before = mallinfo2().uordblks;
  const std::uint64_t allocations_before = g_allocations.load();
  for (int r = 0; r < kRounds; ++r) append_round();
  const double frames = kRounds * kFramesPerFill;
  *bytes_per_frame = static_cast<double>(mallinfo2().uordblks - heap_before) / frames;
  *allocations_per_frame = static_cast<double>(g_allocations.load() - allocations_before) / frames;
}

// ---- latency: send call to frame complete in the receiver, against a loopback round trip.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void Latency(int bodies, std::vector<double>* e2e, std::vector<double>* rtt) {
  Simulation sim(bodies);
  int port = 0;
  const int probe = BoundSocket(&port);
  ::close(probe);
  Wirefeed::VhCUdpBroadcastReceiver receiver(nullptr, bodies, 4, sim.WireTypes());
  if (!receiver.Open(port, "") || !sim.Start(port, port)) return;
  VhCSimulationDataFrame frame;
  for (int i = 1; i <= 2000; ++i) {
    const double t0 = Now();
    sim.Send(i);
    while (!receiver.GetSimulationData(&frame)) {
    }
    if (i > 100) e2e->push_back(Now() - t0);
  }
  KTNIClose();
  // The round trip of one datagram of the same first-datagram size between two sockets.
  int pa = 0, pb = 0;
  const int a = BoundSocket(&pa), b = BoundSocket(&pb);
  std::vector<std::uint8_t> d(
      bodies >= 30 ? 1472 : static_cast<std::size_t>(32 + bodies * 48 + 8 * kInstruments));
  std::vector<std::uint8_t> buffer(65536);
  const sockaddr_in to_a = Loopback(pa), to_b = Loopback(pb);
  for (int i = 0; i < 2000; ++i) {
    const double t0 = Now();
    ::sendto(a, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_b), sizeof to_b);
    while (::recv(b, buffer.data(), buffer.size(), MSG_DONTWAIT) < 0) {
    }
    ::sendto(b, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_a), sizeof to_a);
    while (::recv(a, buffer.data(), buffer.size(), MSG_DONTWAIT) < 0) {
    }
    if (i > 100) rtt->push_back(Now() - t0);
  }
  ::close(a);
  ::close(b);
}

}  // namespace

// ---- busy cores: the process is pinned to the first n cores it may use, and one process per
// core spins beside it (killed at the end).
std::vector<pid_t> StartBusyCores(int n) {
  std::vector<pid_t> busy;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (n <= 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return busy;
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE && static_cast<int>(cores.size()) < n; ++c) {
    if (CPU_ISSET(c, &allowed)) cores.push_back(c);
  }
  cpu_set_t mine;
  CPU_ZERO(&mine);
  for (int c : cores) CPU_SET(c, &mine);
  ::sched_setaffinity(0, sizeof mine, &mine);  // before any thread is made: they inherit it
  for (int c : cores) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(c, &one);
      ::sched_setaffinity(0, sizeof one, &one);
      volatile std::uint64_t spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) busy.push_back(pid);
  }
  std::printf("pinned to %zu cores, one busy process on each\n", cores.size());
  return busy;
}

void StopBusyCores(const std::vector<pid_t>& busy) {
  for (pid_t pid : busy) ::kill(pid, SIGKILL);
  for (pid_t pid : busy) ::waitpid(pid, nullptr, 0);
}

void PrintFigures(const std::vector<Figure>& figures) {
  std::printf("\nname value baseline ratio goal-met\n");
  for (const Figure& f : figures) {
    const double ratio = f.baseline > 0 ? f.value / f.baseline : 0.0;
    const char* met = "-";
    if (f.goal > 0) met = ratio <= f.goal ? "yes" : "no";
    if (f.goal == -1.0) met = f.value == 0 ? "yes" : "no";  // nothing may be lost
    if (f.goal == -2.0)
      met = f.value < 0.5 * f.baseline ? "yes" : "no";  // no per-sample allocation
    std::printf("%s %.1f %.1f %.3f %s\n", f.name.c_str(), f.value, f.baseline, ratio, met);
  }
}

void AddFloodFigures(const Flood& flood, double flood_seconds, double flood_rate,
                     std::vector<Figure>* figures) {
  std::printf(
      "flood: %.1f s of junk at %.0f datagrams a second beside 1 kHz x 500 bodies: %llu "
      "of %llu frames recorded, %llu steps ended by their budget, %.1f pictures a "
      "second\n",
      flood_seconds, flood.rate, static_cast<unsigned long long>(flood.frames),
      static_cast<unsigned long long>(flood.sent_frames),
      static_cast<unsigned long long>(flood.budget_stops), flood.pictures_per_second);
  figures->push_back({"flood_longest_time_between_two_pictures_ms_vs_goal",
                      flood.longest_between_pictures_ms, 100.0, 1.0});
  figures->push_back({"flood_longest_time_between_two_loop_turns_ms_vs_goal",
                      flood.longest_between_turns_ms, 100.0, 1.0});
  figures->push_back({"flood_longest_time_between_two_loop_turns_waiting_for_a_core_ms",
                      flood.longest_between_turns_wait_ms, 100.0, 0.0});
  figures->push_back({"flood_longest_data_step_ms_vs_goal", flood.longest_step_ms, 20.0, 1.0});
  figures->push_back(
      {"flood_longest_data_step_cpu_ms_vs_goal", flood.longest_step_cpu_ms, 20.0, 0.0});
  figures->push_back(
      {"flood_longest_data_step_waiting_for_a_core_ms", flood.longest_step_wait_ms, 20.0, 0.0});
  figures->push_back({"flood_longest_data_step_neither_running_nor_waiting_ms",
                      std::max(0.0, flood.longest_step_ms - flood.longest_step_wait_ms -
                                        flood.longest_step_own_cpu_ms),
                      20.0, 0.0});
  figures->push_back({"flood_reader_thread_stop_ms_vs_goal", flood.stop_ms, 100.0, 1.0});
  figures->push_back({"flood_frames_recorded_vs_sent", static_cast<double>(flood.frames),
                      static_cast<double>(flood.sent_frames), 0.0});
  figures->push_back({"flood_frames_taken_not_whole_vs_taken",
                      static_cast<double>(flood.frames_not_whole),
                      static_cast<double>(flood.frames_taken), -1.0});
  figures->push_back({"flood_datagrams_per_second_vs_goal", flood.rate, flood_rate, 0.0});
  figures->push_back({"flood_datagrams_read_per_second", flood.read_rate, flood.rate, 0.0});
  figures->push_back(
      {"flood_reader_thread_cpu_percent_of_a_core", 100.0 * flood.reader_cpu_share, 100.0, 0.0});
  figures->push_back({"flood_window_thread_waiting_for_a_core_percent_of_the_time",
                      100.0 * flood.window_wait_share, 100.0, 0.0});
}

int main(int argc, char** argv) {
  std::vector<char*> args;
  int busy_cores = 0;
  double flood_seconds = 5.0;
  double flood_rate = 1e6;
  bool receiver_only = false;
  bool flood_only = false;
  std::vector<int> flood_cores;
  int flood_threads_per_core = 2;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--receiver-only") {  // the receiver's figures and their baselines only
      receiver_only = true;
      args.push_back(const_cast<char*>(
          "--benchmark_filter=BM_ReceiverGetSimulationData/|BM_ReceiverAtItsOwnPace/|"
          "BM_ReceiverThroughTheReaderThread/|"
          "BM_ReceiverUiThreadParses/|"
          "BM_ReceiverParseOnly/|BM_BareRecvmmsgDrain/|BM_BareRecvDrain/|"
          "BM_BareRecvmmsgDrainOnAWokenThread/|BM_BareRecvmmsgDrainAtTheReadersPace/"));
      continue;
    }
    if (arg == "--sustained-seconds" && i + 1 < argc) {
      g_sustained_seconds = std::atof(argv[++i]);
      continue;
    }
    if (arg == "--busy-cores" && i + 1 < argc) {
      busy_cores = std::atoi(argv[++i]);
      continue;
    }
    if (arg == "--flood-seconds" && i + 1 < argc) {
      flood_seconds = std::atof(argv[++i]);
      continue;
    }
    if (arg == "--flood-cores" && i + 1 < argc) {  // e.g. 2,3,4,5
      for (const std::string& c : kt::Split(argv[++i], ','))
        flood_cores.push_back(std::atoi(c.c_str()));
      continue;
    }
    if (arg == "--flood-threads-per-core" && i + 1 < argc) {  // with --flood-cores
      flood_threads_per_core = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    if (arg == "--flood-only") {  // the flood's figures only
      flood_only = true;
      continue;
    }
    if (arg == "--flood-rate" && i + 1 < argc) {
      flood_rate = std::atof(argv[++i]);
      continue;
    }
    args.push_back(argv[i]);
  }
  const std::vector<pid_t> busy = StartBusyCores(busy_cores);
  if (flood_only) {
    std::vector<Figure> figures;
    AddFloodFigures(RunFlood(flood_seconds, flood_rate, flood_cores, flood_threads_per_core),
                    flood_seconds, flood_rate, &figures);
    StopBusyCores(busy);
    PrintFigures(figures);
    return 0;
  }
  // Repetitions interleaved (a flag given on the command line comes later and wins).
  args.insert(args.begin() + 1, const_cast<char*>("--benchmark_enable_random_interleaving=true"));
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::vector<Figure> figures;
  const double datagrams = static_cast<double>(CapturedFrames().size());
  const double receiver = reporter.Get("BM_ReceiverGetSimulationData") / datagrams;
  const double recv = reporter.Get("BM_BareRecvDrain") / datagrams;
  const double recvmmsg = reporter.Get("BM_BareRecvmmsgDrain") / datagrams;
  // CPU time of the UI thread and of the reader thread, per datagram.
  figures.push_back({"receiver_ns_per_datagram_vs_recv", receiver, recv, 1.5});
  // (The benchmark wakes the reader thread after every fill: reported.)
  figures.push_back({"receiver_ns_per_datagram_vs_recvmmsg", receiver, recvmmsg, 0.0});
  // The program's path: the reader thread at its own pace, against the drain on the sending
  // thread (reported: no receiving thread reads the datagrams where they were sent; its goal is
  // held against the drain at the reader's pace below).
  figures.push_back({"receiver_at_its_own_pace_ns_per_datagram_vs_recvmmsg",
                     reporter.Get("BM_ReceiverAtItsOwnPace") / datagrams, recvmmsg, 0.0});
  figures.push_back({"receiver_at_its_own_pace_reader_thread_ns_per_datagram_vs_recvmmsg",
                     reporter.Counter("BM_ReceiverAtItsOwnPace.reader_ns"), recvmmsg, 0.0});
  figures.push_back({"receiver_ui_thread_ns_per_datagram_vs_recvmmsg",
                     reporter.Counter("BM_ReceiverGetSimulationData.ui_ns"), recvmmsg, 0.0});
  figures.push_back({"receiver_reader_thread_ns_per_datagram_vs_recvmmsg",
                     reporter.Counter("BM_ReceiverGetSimulationData.reader_ns"), recvmmsg, 0.0});
  // Without the assembly on the reader thread: the UI thread parses what it reads itself, or
  // what the reader thread queued (both threads' CPU time).
  figures.push_back({"receiver_ui_thread_parsing_ns_per_datagram_vs_recvmmsg",
                     reporter.Get("BM_ReceiverUiThreadParses") / datagrams, recvmmsg, 0.0});
  figures.push_back({"receiver_through_reader_thread_ns_per_datagram_vs_recvmmsg",
                     reporter.Get("BM_ReceiverThroughTheReaderThread") / datagrams, recvmmsg, 0.0});
  // Against a drain that reads as the reader thread does (a thread of its own on another core,
  // woken after each fill, or at the reader thread's pace): what the receiver adds to reading
  // the datagrams. The goal's figure is the program's path, the reader thread at its own pace.
  // (Woken after each fill the reader thread also answers the benchmark's Settle, a wake-up of
  // the waiting thread that the drain does not pay and the program never asks for: reported.)
  const double drain_woken = reporter.Get("BM_BareRecvmmsgDrainOnAWokenThread") / datagrams;
  const double drain_paced = reporter.Get("BM_BareRecvmmsgDrainAtTheReadersPace") / datagrams;
  figures.push_back(
      {"receiver_ns_per_datagram_vs_recvmmsg_on_a_woken_thread", receiver, drain_woken, 0.0});
  figures.push_back({"receiver_at_its_own_pace_ns_per_datagram_vs_recvmmsg_at_its_pace",
                     reporter.Get("BM_ReceiverAtItsOwnPace") / datagrams, drain_paced, 1.5});
  figures.push_back(
      {"recvmmsg_on_a_woken_thread_ns_per_datagram_vs_recvmmsg", drain_woken, recvmmsg, 0.0});
  figures.push_back(
      {"recvmmsg_at_the_readers_pace_ns_per_datagram_vs_recvmmsg", drain_paced, recvmmsg, 0.0});
  const double parse = reporter.Get("BM_ReceiverParseOnly") / datagrams;
  figures.push_back({"receiver_parse_ns_per_datagram_vs_recvmmsg", parse, recvmmsg, 0.0});
  const double send = reporter.Get("BM_SendAnimationData");
  const double bare_send = reporter.Get("BM_BarePollAndSend");
  figures.push_back({"sender_ns_per_1000_body_frame_vs_poll_send", send, bare_send, 1.2});
  if (receiver_only) {
    figures.pop_back();
    PrintFigures(figures);
    StopBusyCores(busy);
    return 0;
  }

  const Sustained s = RunSustained(g_sustained_seconds);
  std::printf(
      "sustained: %.1f s at 1 kHz, %d bodies, %d instruments: sent %llu, received %llu, "
      "kernel drops %llu\n",
      g_sustained_seconds, kBodies, kInstruments, (unsigned long long)s.sent,
      (unsigned long long)s.received, (unsigned long long)s.kernel_drops);
  figures.push_back({"sustained_1khz_frames_lost", static_cast<double>(s.lost),
                     static_cast<double>(s.sent), -1.0});

  double bytes = 0, allocations = 0;
  FrameMemory(&bytes, &allocations);
  const double payload = 64.0 * (kBodies + kInstruments);
  figures.push_back({"frame_bytes_per_buffered_frame_vs_payload", bytes, payload, 1.3});
  figures.push_back({"allocations_per_appended_frame_vs_samples", allocations,
                     static_cast<double>(kBodies + kInstruments), -2.0});

  for (int bodies : {1, kBodies}) {
    std::vector<double> e2e, rtt;
    Latency(bodies, &e2e, &rtt);
    for (double p : {0.5, 0.99}) {
      figures.push_back({kt::Format("latency_p%d_us_%d_bodies_vs_loopback_rtt",
                                    static_cast<int>(p * 100), bodies),
                         Percentile(e2e, p) * 1e6, Percentile(rtt, p) * 1e6, 0.0});
    }
  }

  AddFloodFigures(RunFlood(flood_seconds, flood_rate, flood_cores, flood_threads_per_core),
                  flood_seconds, flood_rate, &figures);
  StopBusyCores(busy);
  PrintFigures(figures);
  return 0;
}
