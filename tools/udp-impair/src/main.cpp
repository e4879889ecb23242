// udp-impair: relays UDP datagrams on the loopback interface with seeded impairments.
//   udp-impair --listen PORT --target PORT [--impair SPEC] [--duration S]
// SPEC is "name=value,..." (loss, duplicate, reorder, reorder_depth, truncate, bit_flip,
// oversize, zero_length, foreign, flood, flood_count, seed). Prints the counters at the end.
#include <cstdio>
#include <cstring>
#include <string>

#include "kt/base/clock.h"
#include "kt/base/text.h"
#include "kt/impair/udp_impair.h"

namespace {

// Returns the exit code for bad arguments, so that main can print the text and leave in one
// statement.
int Usage() {
  std::fprintf(stderr,
               "usage: udp-impair --listen PORT --target PORT [--impair SPEC] [--duration S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int listen_port = 0, target_port = 0;
  double duration = 0.0;
  // Filled by every --impair in turn: a second one adds to the first and overrides only the names
  // it repeats.
  kt::impair::ImpairSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes a value, so a last argument standing alone is an error whatever its name.
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--listen" || arg == "--target") {
      const auto n = kt::ParseUInt32(value);
      // Port 0 is refused here because 0 marks a port that was not given in the check after the
      // loop.
      if (!n || *n == 0 || *n > 65535) return Usage();
      (arg == "--listen" ? listen_port : target_port) = static_cast<int>(*n);
    } else if (arg == "--impair") {
      std::string error;
      if (!kt::impair::ParseImpairSpec(value, &settings, &error)) {
        std::fprintf(stderr, "udp-impair: %s\n", error.c_str());
        return 2;
      }
    } else if (arg == "--duration") {
      const auto d = kt::ParseDouble(value);
      if (!d || *d < 0) return Usage();
      duration = *d;
    } else {
      return Usage();
    }
  }
  if (!listen_port || !target_port) return Usage();
  kt::impair::UdpImpairRelay relay(settings);
  if (!relay.Open(target_port, listen_port)) {
    std::fprintf(stderr, "udp-impair: cannot open the relay sockets\n");
    return 1;
  }
  const double end = kt::GetClock().MonotonicSeconds() + duration;
  // A duration of 0, the default, relays until the process is stopped from outside.
  while (duration == 0.0 || kt::GetClock().MonotonicSeconds() < end) {
    // Sleeps only when nothing was waiting, so a steady stream is relayed without pauses.
    if (relay.Pump() == 0) kt::GetClock().Sleep(1);
  }
  // Held datagrams otherwise leave only when later ones arrive. Sending them before the counters
  // are read includes them in the forwarded number.
  relay.Flush();
  const auto& c = relay.Counters();
  std::printf(
      "received %llu forwarded %llu lost %llu duplicated %llu reordered %llu truncated %llu "
      "flipped %llu oversize %llu zero_length %llu foreign %llu floods %llu\n",
      (unsigned long long)c.received, (unsigned long long)c.forwarded, (unsigned long long)c.lost,
      (unsigned long long)c.duplicated, (unsigned long long)c.reordered,
      (unsigned long long)c.truncated, (unsigned long long)c.flipped,
      (unsigned long long)c.oversize, (unsigned long long)c.zero_length,
      (unsigned long long)c.foreign, (unsigned long long)c.floods);
  return 0;
}
