// udp-flood: sends junk datagrams (random bytes, 1 to 200 of them) to a UDP port, for the data
// path's benchmarks under a flood:
//   udp-flood --port P [--rate N] [--seconds S] [--threads T] [--from ADDRESS]
// --rate is the datagrams a second of all threads together (default 1000000), --seconds how long
// (default 10), --from the address the datagrams come from (default 127.0.0.1). Prints the rate
// it reached at the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Loads a loopback port with UDP traffic from several threads at a set overall pace. main reads
// the options, gives each thread an equal part of the rate and its own seed, and joins them before
// it works out the reached rate. Each Flood opens its own socket, builds one batch of datagrams
// and sends it again and again until its time is up. The threads share only the counter of sent
// datagrams.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Flood(int port, const std::string& from, double rate, double seconds, unsigned seed,
           std::atomic<std::uint64_t>* sent) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int big = 8 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  constexpr int kBatch = 64;
  // The headers point into io, io into junk, and each header at the one destination, so none of
  // these may be resized or moved once the loop below has linked them.
  std::vector<std::vector<std::uint8_t>> junk(kBatch);
  std::vector<iovec> io(kBatch);
  std::vector<mmsghdr> messages(kBatch);
  unsigned state = seed;
  const auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (std::size_t i = 0; i < kBatch; ++i) {
    // The remainder is 0 to 199, so no datagram is empty. Seed 31 gives 4144213868 first,
    // remainder 68, hence 69 bytes.
    junk[i].resize(1 + next() % 200);
    // The low bits of this kind of generator repeat after short periods, so the byte comes from
    // higher ones.
    for (auto& b : junk[i]) b = static_cast<std::uint8_t>(next() >> 16);
    io[i] = {junk[i].data(), junk[i].size()};
    messages[i] = {};
    messages[i].msg_hdr.msg_name = &to;
    messages[i].msg_hdr.msg_namelen = sizeof to;
    messages[i].msg_hdr.msg_iov = &io[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  const double start = Now();
  double mine = 0.0;
  while (true) {
    const double now = Now();
    if (now - start >= seconds) break;
    // At 500000 a second, 64 sent datagrams are due 128 us after the start. A thread that
    // overslept sends batches without a pause until it has caught up.
    if (now < start + mine / rate) {  // ahead of the rate
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    const int n = ::sendmmsg(fd, messages.data(), kBatch, 0);
    // The call may send fewer than 64, so only the number it returns counts towards the pace and
    // the total.
    if (n > 0) {
      mine += n;
      sent->fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  double rate = 1e6;
  double seconds = 10.0;
  int threads = 2;
  std::string from = "127.0.0.1";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--port") {
      port = std::atoi(value);
    } else if (name == "--rate") {
      rate = std::atof(value);
    } else if (name == "--seconds") {
      seconds = std::atof(value);
    } else if (name == "--threads") {
      threads = std::atoi(value);
    } else if (name == "--from") {
      from = value;
    } else {
      std::fprintf(stderr, "udp-flood: unknown option %s\n", name.c_str());
      return 2;
    }
  }
  // A missing --port leaves 0, and atoi turns text without a number into 0, so both end here.
  if (port <= 0 || port > 65535 || rate <= 0 || seconds <= 0 || threads <= 0) {
    std::fprintf(stderr,
                 "usage: udp-flood --port P [--rate N] [--seconds S] [--threads T] [--from A]\n");
    return 2;
  }
  std::atomic<std::uint64_t> sent{0};
  std::vector<std::thread> workers;
  const double start = Now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back(Flood, port, from, rate / threads, seconds, 31u + static_cast<unsigned>(t),
                         &sent);
  }
  // Joining makes every relaxed addition visible to the loads below.
  for (std::thread& w : workers) w.join();
  const double elapsed = Now() - start;
  std::printf("udp-flood: %llu datagrams in %.1f s (%.0f a second)\n",
              static_cast<unsigned long long>(sent.load()), elapsed,
              static_cast<double>(sent.load()) / elapsed);
  return 0;
}
