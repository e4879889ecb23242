// demo-sim: streams a running simulation to the visualisation through kt_network_w32.
//
//   demo-sim [--address A] [--local A] [--anim-port P] [--request-port P] [--reply-port P]
//            [--rate HZ] [--bodies N] [--instruments M] [--duration S]
//
// The library answers the visualisation's configuration, start and stop requests while the
// frames stream (it polls for them before every datagram).
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "demo_scene.h"
#include "kt/base/clock.h"
#include "kt/base/text.h"
#include "ktni/ktni_api.h"

namespace {

// Defaults and ranges are repeated here as text. Keep them in step with Options and the limits in
// ParseArguments.
constexpr const char* kUsage =
    "usage: demo-sim [options]\n"
    "  --address A        visualisation computer's address (default 127.0.0.1)\n"
    "  --local A          this computer's address (default 127.0.0.1)\n"
    "  --anim-port P      animation port of the visualisation (default 50101)\n"
    "  --request-port P   port on which control requests arrive (default 50102)\n"
    "  --reply-port P     port to which control replies go (default 50103)\n"
    "  --rate HZ          frames per second, 0.1 to 10000 (default 50)\n"
    "  --bodies N         bodies, 0 to 2730; the first seven are a car, its four wheels, its "
    "trailer and a crane arm (default 7)\n"
    "  --instruments M    instruments, 0 to 4096, cycling through all 13 value types "
    "(default 13)\n"
    "  --duration S       wall-clock seconds to stream, 0 for until interrupted (default 10)\n"
    "  --help             this text\n";

struct Options {
  std::string address = "127.0.0.1";
  std::string local = "127.0.0.1";
  int animPort = 50101;
  int requestPort = 50102;
  int replyPort = 50103;
  double rate = 50.0;
  int bodies = 7;
  int instruments = 13;
  double duration = 10.0;
};

// A signal handler may do very little; setting a volatile sig_atomic_t is allowed. The frame loop
// reads it before each frame, so a frame already begun is still sent and KTNIClose still runs.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// On failure out keeps its old value, so a rejected argument leaves the default in place.
bool ParseInt(std::string_view text, int low, int high, int& out) {
  const auto v = kt::ParseInt32(text);
  if (!v || *v < low || *v > high) return false;
  out = *v;
  return true;
}

bool ParseDouble(std::string_view text, double low, double high, double& out) {
  const auto v = kt::ParseDouble(text);
  // Written as a negated range test so that NaN, which fails every comparison, is rejected as
  // well.
  if (!v || !(*v >= low && *v <= high)) return false;
  out = *v;
  return true;
}

// Returns 0 to run, 1 after --help, 2 on a bad argument (with a message).
int ParseArguments(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Tested before a value is looked for, since help takes none. It ends the parsing at once, so
    // later arguments are not checked, while an earlier bad one has already returned 2.
    if (arg == "--help" || arg == "-h") return 1;
    std::string value;
    const auto eq = arg.find('=');
    // Both "--rate=25" and "--rate 25" are accepted. The split is at the first '=', so the value
    // itself may contain more of them.
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (i + 1 < argc) {
      // Advancing i consumes the value, so the loop does not read it as the next option.
      value = argv[++i];
    } else {
      error = "missing value for " + arg;
      return 2;
    }
    bool ok = true;
    if (arg == "--address") {
      o.address = value;
      ok = KTNIUIsValidIP(value.c_str()) != 0;
    } else if (arg == "--local") {
      o.local = value;
      ok = KTNIUIsValidIP(value.c_str()) != 0;
    } else if (arg == "--anim-port") {
      ok = ParseInt(value, 1, 65535, o.animPort);
    } else if (arg == "--request-port") {
      ok = ParseInt(value, 1, 65535, o.requestPort);
    } else if (arg == "--reply-port") {
      ok = ParseInt(value, 1, 65535, o.replyPort);
    } else if (arg == "--rate") {
      ok = ParseDouble(value, 0.1, 10000.0, o.rate);
    } else if (arg == "--bodies") {
      ok = ParseInt(value, 0, 2730, o.bodies);
    } else if (arg == "--instruments") {
      ok = ParseInt(value, 0, 4096, o.instruments);
    } else if (arg == "--duration") {
      // 0 is allowed and switches off both end conditions in the frame loop, leaving only a signal
      // to stop the run.
      ok = ParseDouble(value, 0.0, 1e7, o.duration);
    } else {
      error = "unknown option " + arg;
      return 2;
    }
    if (!ok) {
      error = "bad value for " + arg + ": " + value;
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  const int parsed = ParseArguments(argc, argv, o, error);
  if (parsed == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Exit codes: 0 after a run or help, 1 when the library cannot be set up, 2 for bad arguments.
  if (parsed == 2) {
    std::fprintf(stderr, "demo-sim: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  const demo::DemoScene scene(o.bodies, o.instruments);
  // The joined lists need named variables because the parameters below hold only raw pointers into
  // them. Pointers into temporaries would dangle before KTNISetup reads them.
  const std::string bodyNames = scene.BodyNames();
  const std::string names = scene.InstrumentNames();
  const std::string units = scene.InstrumentUnits();
  const std::vector<int>& types = scene.TypeCodes();

  KTNISetupParameters p{};
  p.bodyNames = bodyNames.c_str();
  p.numBodies = scene.bodyCount();
  p.ctrlOutBufferSize = 1472;
  p.ctrlInBufferSize = 256;
  p.ctrlSendPort = o.replyPort;
  p.ctrlReceivePort = o.requestPort;
  p.instrumentNames = names.c_str();
  p.instrumentUnits = units.c_str();
  p.numInstruments = scene.instrumentCount();
  p.instrumentTypes = types.empty() ? nullptr : types.data();
  p.animationPort = o.animPort;
  p.animationOutBufferSize = 1472;
  p.remoteIp = o.address.c_str();
  p.localIp = o.local.c_str();
  // Every frame is sent, in order and unpaced (no limit on packets), so the stream can be
  // recorded into tracks frame for frame.
  p.trackSafe = 1;
  const int setup = KTNISetup(&p);
  if (setup != 0) {
    std::fprintf(stderr, "demo-sim: the sender library could not be set up (%d)\n", setup);
    return 1;
  }
  std::printf(
      "demo-sim: %d bodies, %d instruments, %s Hz to %s (animation %d, requests %d, "
      "replies %d)\n",
      scene.bodyCount(), scene.instrumentCount(), kt::FormatDouble(o.rate).c_str(),
      o.address.c_str(), o.animPort, o.requestPort, o.replyPort);
  // Output to a pipe or file is normally buffered in full; without the flush this line might
  // appear only when the run ends.
  std::fflush(stdout);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  KTNIStartAnimationNotify();

  // Frame n carries the simulated time n / rate and is due at that time after the start. The
  // run ends after --duration seconds of wall time even when the frames cannot keep up; then the
  // program says so (at most once a second) instead of silently stretching the run.
  kt::Clock& clock = kt::GetClock();
  // Monotonic time keeps the schedule steady when the system's clock is set during the run.
  const double start = clock.MonotonicSeconds();
  const double interval = 1.0 / o.rate;
  // Lateness below 10 ms is never counted, however high the rate. At 50 Hz the limit is one
  // interval, 20 ms; at 1000 Hz it is 10 ms rather than 1.
  const double lateLimit = interval > 0.01 ? interval : 0.01;
  double nextWarning = start;
  int lateFrames = 0;
  std::vector<float> poses;
  int frame = 0;
  for (; !g_stop; ++frame) {
    // Dividing the frame number, instead of adding the interval each time, keeps rounding errors
    // from piling up: frame 150 at 50 Hz is at 3.0 s.
    const double t = frame / o.rate;
    const double now = clock.MonotonicSeconds();
    // At 50 Hz for 10 s, frames 0 to 499 are sent, and frame 500 has t = 10 and ends the loop.
    if (o.duration > 0 && (t >= o.duration || now - start >= o.duration)) break;
    const double due = start + t;
    if (due > now) {
      // The cast cuts to whole milliseconds, so 19.7 ms asks for 19 and a frame may go out
      // slightly early. The error does not add up, since every due time is counted from start.
      clock.Sleep(static_cast<std::uint32_t>((due - now) * 1000.0));
    } else if (now - due > lateLimit) {
      // A late frame is still sent, not skipped. The following due times stay as they were, so the
      // loop runs without sleeping until it has caught up. Every late frame is counted, even when
      // no warning is printed.
      ++lateFrames;
      if (now >= nextWarning) {
        std::fprintf(stderr, "demo-sim: cannot keep %s Hz: frame %d is %.0f ms late\n",
                     kt::FormatDouble(o.rate).c_str(), frame, (now - due) * 1000.0);
        nextWarning = now + 1.0;
      }
    }
    scene.Poses(t, poses);
    // All instruments are set for the same t and frame as the poses, and before the send, so that
    // one frame carries matching data.
    for (int i = 0; i < scene.instrumentCount(); ++i) {
      const std::uint64_t value = scene.InstrumentValue(i, t, frame);
      const auto& in = scene.instruments()[static_cast<size_t>(i)];
      // The value's bytes sit at the start of the word, so its address suits every type code,
      // whatever the width.
      KTNISetInstrumentData(&value, in.typeCode, in.name.c_str());
    }
    // The count passed is the number of floats, 12 per body, not the number of bodies.
    KTNISendAnimationData(poses.data(), static_cast<int>(poses.size()), frame, t, 0.0);
  }
  // Read before KTNIClose so that the time for shutting down does not lower the reported rate.
  // frame equals the number of frames sent, because it is raised only after a send.
  const double elapsed = clock.MonotonicSeconds() - start;
  KTNIClose();
  std::printf("demo-sim: sent %d frames in %.2f s\n", frame, elapsed);
  if (lateFrames > 0) {
    std::fprintf(stderr, "demo-sim: %d of %d frames were late (%.0f of %s Hz reached)\n",
                 lateFrames, frame, elapsed > 0 ? frame / elapsed : 0.0,
                 kt::FormatDouble(o.rate).c_str());
  }
  return 0;
}
