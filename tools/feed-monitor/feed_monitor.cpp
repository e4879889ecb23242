// feed-monitor: receives a running simulation through the network data point plug-in, the way
// the visualisation does, and prints what arrives once per second. The demo runs it against
// tools/demo-sim until the visualisation runs the data path itself.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "feedcore/simulation_data_point.h"
#include "kt/base/clock.h"
#include "kt/base/dynlib.h"
#include "kt/base/io_watch.h"
#include "kt/base/text.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/host/interfaces.h"

namespace {

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataPoint;
using SimulationDataPoints::VhTInstrumentVariant;

// Holds what the command line may change; the values here apply to each option that is not given,
// and kUsage repeats them as text.
struct Options {
  // The order is animation, request, reply. ParseOptions picks the slot by this index and main
  // passes the slots on in the same order, so all three must change together.
  int ports[3] = {50101, 50102, 50103};
  double seconds = 10.0;
};

// A configuration request that fails is asked again only after the time the control link itself
// waits for a reply: a simulation whose replies the point rejects is not flooded with requests.
constexpr double kRetrySeconds = 5.0;
// The usage text and the error for --seconds both spell this limit out as 1000000, so a new value
// has to be put there too.
constexpr double kMaxSeconds = 1e6;

constexpr const char* kUsage =
    "usage: feed-monitor [options]\n"
    "  --anim-port P      local port of the animation datagrams, 1 to 65535 (default 50101)\n"
    "  --request-port P   the simulation's port for control requests (default 50102)\n"
    "  --reply-port P     local port of the control replies (default 50103)\n"
    "  --seconds S        wall-clock seconds to run in all, waiting for the simulation\n"
    "                     included; more than 0, at most 1000000 (default 10)\n"
    "  --help             this text\n";

// 0: run; 1: --help; 2: a bad argument (the reason in *error).
int ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  // Options are read from left to right and a repeated one overwrites the earlier value.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help ends the parsing at once, so faulty arguments after it are not looked at, while a
    // faulty one before it has already returned 2.
    if (arg == "--help" || arg == "-h") return 1;
    // The index serves both as the slot in ports and as a marker: -1 stands for --seconds or for
    // an unknown name, which the next check tells apart.
    const int index = arg == "--anim-port"      ? 0
                      : arg == "--request-port" ? 1
                      : arg == "--reply-port"   ? 2
                                                : -1;
    if (index < 0 && arg != "--seconds") {
      *error = "unknown option " + arg;
      return 2;
    }
    // The name is checked before this, so "--frobnicate" alone is reported as unknown and not as
    // lacking a value.
    if (i + 1 >= argc) {
      *error = "missing value for " + arg;
      return 2;
    }
    // Whatever follows is taken as the value, even another option: "--seconds --help" ends as a
    // bad value.
    const std::string value = argv[++i];
    if (index < 0) {
      const auto seconds = kt::ParseDouble(value);
      // The range is tested in its negated form because comparisons with NaN are false: "nan"
      // fails the inner test and is rejected, where "<= 0 or > max" would let it through.
      if (!seconds || !(*seconds > 0.0 && *seconds <= kMaxSeconds)) {
        *error = "bad value for --seconds: " + value + " (more than 0, at most 1000000)";
        return 2;
      }
      options->seconds = *seconds;
      continue;
    }
    const auto port = kt::ParseInt32(value);
    if (!port || *port <= 0 || *port > 65535) {
      *error = "bad value for " + arg + ": " + value + " (a port, 1 to 65535)";
      return 2;
    }
    options->ports[index] = *port;
  }
  return 0;
}

}  // namespace

// Exit codes: 0 for --help or a run that counted frames, 1 when a service, the plug-in, the
// simulation or the frames are missing, 2 for bad arguments.
int main(int argc, char** argv) {
  Options options;
  std::string error;
  const int parsed = ParseOptions(argc, argv, &options, &error);
  if (parsed == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (parsed == 2) {
    std::fprintf(stderr, "feed-monitor: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  kt::Clock& clock = kt::GetClock();
  // Taken before the plug-in is loaded and the simulation is asked, so that all waiting counts
  // against --seconds.
  const double deadline = clock.MonotonicSeconds() + options.seconds;

  // The host's network settings, as the visualisation component publishes them.
  const auto settings = kt::host::PublishDataPointBufferSettings();
  // The ports go in before the factory runs, because no later call here hands them to the point.
  if (!settings ||
      !kt::host::SetNetworkSettings(options.ports[0], options.ports[1], options.ports[2],
                                    "127.0.0.1")) {
    std::fprintf(stderr, "feed-monitor: the host's settings service is not available\n");
    return 1;
  }

  // The plug-in, loaded by module name from the program's folder.
  kt::DynamicLibrary plugin;
  if (!plugin.Load("WirefeedU.dll", kt::ExecutableFolder())) {
    std::fprintf(stderr, "feed-monitor: %s\n", plugin.LastError().c_str());
    return 1;
  }
  auto factory = plugin.Function<SimulationDataPoints::VhTCreateSimulationDataPointFactory>(
      SimulationDataPoints::kSimulationDataPointFactoryName);
  if (!factory) {
    std::fprintf(stderr, "feed-monitor: %s\n", plugin.LastError().c_str());
    return 1;
  }
  // No request of the point waits past the end of the run.
  if (auto limit = plugin.Function<void (*)(double)>("WirefeedSetReplyWaitDeadline")) limit(deadline);
  // Declared after plugin and therefore destroyed before it on every return, so the point is
  // deleted while the library object still exists.
  std::unique_ptr<VhCSimulationDataPoint> point(factory());
  point->InitializeMessageHandler(3);

  std::string bodies;
  int requests = 0;
  while (true) {
    const double attempt = clock.MonotonicSeconds();
    ++requests;
    if (point->GetBodies(&bodies, 1)) break;
    // The pause is counted from the start of the request, not from its failure, and is cut off at
    // the deadline. With --seconds 0.6 the first retry time is 0.6 s and not 5 s, so the run ends
    // after one request.
    const double retry = attempt + kRetrySeconds < deadline ? attempt + kRetrySeconds : deadline;
    while (clock.MonotonicSeconds() < retry) {
      const double rest = retry - clock.MonotonicSeconds();
      // Sleeps in steps of at most 50 ms. The added 1 keeps the last step from being cut to zero:
      // 0.0004 s left gives 1 ms, not a loop that spins.
      clock.Sleep(static_cast<std::uint32_t>(rest >= 0.05 ? 50 : rest * 1000.0 + 1.0));
    }
    if (clock.MonotonicSeconds() >= deadline) {
      std::fprintf(stderr,
                   "feed-monitor: no simulation gave a usable configuration on port %d "
                   "(%d requests in %s s)\n",
                   options.ports[1], requests, kt::FormatDouble(options.seconds).c_str());
      return 1;
    }
  }
  // The order of the names matters below: name i belongs to the i-th instrument sample of a frame.
  VhCSimulationDataPoint::StringList names;
  point->getInstrumentNames(names, false);
  std::printf("simulation: bodies %s; %zu instruments\n", bodies.c_str(), names.size());
  if (!point->OpenConnection()) {
    std::fprintf(stderr, "feed-monitor: the simulation did not start its animation\n");
    return 1;
  }

  std::uint64_t frames = 0;
  double next_report = clock.MonotonicSeconds() + 1.0;
  // Kept across passes, so a report can show the last frame even when its own pass brought none;
  // it is not deleted here.
  VhCSimulationDataFrame* newest = nullptr;
  while (clock.MonotonicSeconds() < deadline) {
    kt::PollIoWatches();
    std::uint32_t id = 0;
    std::uint32_t before = point->GetFrameBufferSizeEx();
    if (VhCSimulationDataFrame* frame = point->GetSimulationData(id)) {
      newest = frame;
      // Counts frames by the growth of the buffer during the call: from 3 to 5 adds 2. When the
      // buffer shrank the growth is unknown and the frame just returned counts as 1.
      frames += point->GetFrameBufferSizeEx() >= before ? point->GetFrameBufferSizeEx() - before : 1;
    }
    if (clock.MonotonicSeconds() >= next_report) {
      // Advances from the planned time and not from now, so that the delay of each pass does not
      // add up over the run.
      next_report += 1.0;
      std::string line = kt::Format("frames %llu, buffered %u", static_cast<unsigned long long>(frames),
                                    point->GetFrameBufferSizeEx());
      if (newest && newest->GetCount() > 0) {
        // The position is read from the fourth column of the matrix, rows 0 to 2.
        const auto* m = newest->GetSimulationData(0)->GetMatrix4x4();
        line += kt::Format(", t %.3f s, body 0 at (%.2f, %.2f, %.2f)", newest->GetTimestamp(),
                           m[0][3], m[1][3], m[2][3]);
        VhTInstrumentVariant value;
        // Bodies come first in a frame and instruments after them. With 20 entries and 13 names,
        // body_count is 7 and the first instrument is entry 7.
        const std::size_t body_count = newest->GetCount() - names.size();
        for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
          const auto* sample = newest->GetSimulationData(static_cast<std::int32_t>(body_count + i));
          if (sample && sample->getInstrumentValue(value) == 0)
            line += kt::Format(", %s %.3f", names[i].c_str(), value.ToDouble());
        }
      }
      std::printf("%s\n", line.c_str());
      // Without the flush, lines would wait in the buffer when stdout is a file or a pipe.
      std::fflush(stdout);
    }
    clock.Sleep(5);
  }
  point->CloseConnection();
  std::printf("received %llu frames\n", static_cast<unsigned long long>(frames));
  return frames > 0 ? 0 : 1;
}
