/*
 * Relays UDP datagrams from a listening port to a target port and spoils some on the way. Pump
 * hands each waiting datagram to Forward, which first ages those held back, then may send extras,
 * and last drops, cuts, flips, holds or sends the datagram itself. SendTo does all the sending and
 * counts what went out. One seeded generator serves every decision, so a result depends on the
 * seed, the settings and the arriving datagrams. Open must succeed before Pump reads anything, and
 * Flush must come before Close, which discards what is still held.
 */
#include "kt/impair/udp_impair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "kt/base/text.h"

namespace kt::impair {

namespace {

constexpr std::size_t kOversizeBytes = 60000;
// Header bytes a flip may hit: frame number, first and last float index, instrument offset and
// count, reserved. The time fields are left alone: the wire carries no checksum of its own, so a
// flipped time is indistinguishable from a real one (the UDP checksum guards against it).
constexpr int kFlippableBytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 28, 29, 30, 31};

// Gives a non-blocking socket bound to the address, or -1 with nothing left open. Port 0 lets the
// system choose, and bound_port then receives the choice.
int UdpSocket(const char* address, int port, int* bound_port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = ::inet_addr(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  if (bound_port) {
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *bound_port = ntohs(a.sin_port);
  }
  return fd;
}

}  // namespace

// Writes each item into the settings as soon as it is read, so after a failure the items before
// the bad one stay applied.
bool ParseImpairSpec(const std::string& text, ImpairSettings* s, std::string* error) {
  for (const std::string& item : kt::Split(text, ',')) {
    // Empty items are skipped, which allows an empty text and a trailing comma.
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) {
      *error = "expected name=value: " + item;
      return false;
    }
    const std::string name = item.substr(0, eq);
    const std::string value = item.substr(eq + 1);
    if (name == "seed" || name == "reorder_depth" || name == "flood_count") {
      const auto n = kt::ParseUInt32(value);
      if (!n) {
        *error = "bad number for " + name + ": " + value;
        return false;
      }
      if (name == "seed") s->seed = *n;
      else if (name == "reorder_depth") s->reorder_depth = static_cast<int>(*n);
      else s->flood_count = static_cast<int>(*n);
      continue;
    }
    const auto p = kt::ParseDouble(value);
    // The value is checked before the name: "foo=2" is reported as a bad probability, "foo=0.5" as
    // an unknown impairment.
    if (!p || *p < 0.0 || *p > 1.0) {
      *error = "bad probability for " + name + ": " + value;
      return false;
    }
    double* target = nullptr;
    if (name == "loss") target = &s->loss;
    else if (name == "duplicate") target = &s->duplicate;
    else if (name == "reorder") target = &s->reorder;
    else if (name == "truncate") target = &s->truncate;
    else if (name == "bit_flip") target = &s->bit_flip;
    else if (name == "oversize") target = &s->oversize;
    else if (name == "zero_length") target = &s->zero_length;
    else if (name == "foreign") target = &s->foreign;
    else if (name == "flood") target = &s->flood;
    if (!target) {
      *error = "unknown impairment: " + name;
      return false;
    }
    *target = *p;
  }
  return true;
}

// The two frame maps hold 2^24 flags each, about 2 MiB apiece in a vector<bool>. The 65536-byte
// buffer is larger than any UDP payload over IPv4, so recv cuts nothing.
UdpImpairRelay::UdpImpairRelay(const ImpairSettings& settings)
    : settings_(settings),
      random_(settings.seed),
      buffer_(65536),
      flipped_frames_(static_cast<std::size_t>(kFlipMapSize), false),
      damaged_frames_(static_cast<std::size_t>(kFlipMapSize), false) {}

// Must run before the datagram is cut, while its first four bytes still carry the frame number;
// shorter datagrams have none to mark.
void UdpImpairRelay::MarkDamaged(const std::vector<std::uint8_t>& datagram) {
  if (datagram.size() < 4) return;
  std::int32_t frame = 0;
  std::memcpy(&frame, datagram.data(), 4);
  if (frame >= 0 && frame < kFlipMapSize) damaged_frames_[static_cast<std::size_t>(frame)] = true;
}

void UdpImpairRelay::MarkFlipped(std::int32_t frame) {
  if (frame >= 0 && frame < kFlipMapSize) flipped_frames_[static_cast<std::size_t>(frame)] = true;
}

UdpImpairRelay::~UdpImpairRelay() { Close(); }

bool UdpImpairRelay::Open(int target_port, int listen_port) {
  // Lets an open relay be opened again. Counters, frame maps and the replay store carry over,
  // since Close clears only the sockets and the held datagrams.
  Close();
  target_port_ = target_port;
  in_fd_ = UdpSocket("127.0.0.1", listen_port, &listen_port_);
  out_fd_ = UdpSocket(settings_.source_address.c_str(), 0, nullptr);
  foreign_fd_ = UdpSocket(settings_.foreign_address.c_str(), 0, nullptr);
  // A missing foreign socket is not tested here: Forward skips foreign copies while its handle is
  // -1.
  if (in_fd_ < 0 || out_fd_ < 0) {
    Close();
    return false;
  }
  // 8 MiB. The FORCE options need a privilege on Linux; their results are ignored, so without it
  // the relay runs with the default buffers.
  const int big = 8 << 20;
  ::setsockopt(in_fd_, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  ::setsockopt(out_fd_, SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big);
  return true;
}

void UdpImpairRelay::Close() {
  for (int* fd : {&in_fd_, &out_fd_, &foreign_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  held_.clear();
}

bool UdpImpairRelay::Chance(double p) {
  // A probability of 0 draws no number, so switching an impairment on shifts the random sequence
  // of all the others even with the same seed.
  if (p <= 0.0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p;
}

void UdpImpairRelay::SendTo(int fd, const std::uint8_t* data, std::size_t length) {
  if (fd < 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(target_port_));
  to.sin_addr.s_addr = ::inet_addr(settings_.target_address.c_str());
  // The socket does not block: a datagram the system refuses is dropped and not counted as
  // forwarded.
  if (::sendto(fd, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) {
    ++counters_.forwarded;
  }
}

int UdpImpairRelay::Pump() {
  if (in_fd_ < 0) return 0;
  int read = 0;
  while (true) {
    const ssize_t n = ::recv(in_fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
    // Only a negative result ends the loop; 0 is an empty datagram, which is counted and forwarded
    // like the rest.
    if (n < 0) break;
    ++read;
    ++counters_.received;
    Forward(buffer_.data(), static_cast<std::size_t>(n));
  }
  return read;
}

void UdpImpairRelay::Flush() { ReleaseHeld(true); }

void UdpImpairRelay::ReleaseHeld(bool all) {
  for (auto it = held_.begin(); it != held_.end();) {
    // With all set the countdown is not touched. Otherwise an entry with release_after 3 is sent
    // when the third later datagram arrives, just ahead of that one.
    if (all || --it->release_after <= 0) {
      SendTo(out_fd_, it->data.data(), it->data.size());
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

void UdpImpairRelay::Forward(const std::uint8_t* data, std::size_t length) {
  std::vector<std::uint8_t> datagram(data, data + length);
  // Stored before any impairment, so replays in a flood are undamaged copies and may include the
  // current datagram. The store keeps the last 256.
  recent_.push_back(datagram);
  if (recent_.size() > 256) recent_.pop_front();
  // Datagrams held back earlier move one step closer to their release.
  ReleaseHeld(false);

  // The extras up to the flood are decided before the loss, so they go out even when the datagram
  // itself is then lost.
  if (Chance(settings_.zero_length)) {
    ++counters_.zero_length;
    SendTo(out_fd_, datagram.data(), 0);
  }
  if (Chance(settings_.oversize)) {
    ++counters_.oversize;
    std::vector<std::uint8_t> big(kOversizeBytes, 0);
    std::memcpy(big.data(), datagram.data(), std::min(length, big.size()));
    SendTo(out_fd_, big.data(), big.size());
  }
  if (Chance(settings_.foreign) && foreign_fd_ >= 0) {
    ++counters_.foreign;
    SendTo(foreign_fd_, datagram.data(), datagram.size());
  }
  if (Chance(settings_.flood)) {
    ++counters_.floods;
    for (int i = 0; i < settings_.flood_count; ++i) {
      // Even turns replay and odd turns send noise of 1 to 1472 bytes: a flood_count of 64 gives
      // 32 of each.
      if (i % 2 == 0 && !recent_.empty()) {
        // A replay of an earlier datagram.
        const auto& old = recent_[random_() % recent_.size()];
        SendTo(out_fd_, old.data(), old.size());
      } else {
        std::vector<std::uint8_t> noise(1 + random_() % 1472);
        for (auto& b : noise) b = static_cast<std::uint8_t>(random_());
        SendTo(out_fd_, noise.data(), noise.size());
      }
    }
  }
  if (Chance(settings_.loss)) {
    ++counters_.lost;
    MarkDamaged(datagram);
    return;
  }
  // A length of 1 or 0 cannot be cut and would make the modulo below divide by zero or wrap. A
  // length of 100 becomes 1 to 99.
  if (Chance(settings_.truncate) && length > 1) {
    ++counters_.truncated;
    MarkDamaged(datagram);
    datagram.resize(1 + random_() % (length - 1));  // empty datagrams are an impairment of their own
  }
  // The highest byte a flip may hit is 31, hence at least 32 bytes; a datagram cut below that is
  // left unflipped.
  if (Chance(settings_.bit_flip) && datagram.size() >= 32) {
    ++counters_.flipped;
    std::int32_t frame = 0;
    std::memcpy(&frame, datagram.data(), 4);
    MarkFlipped(frame);
    const int flips = 1 + static_cast<int>(random_() % 3);
    for (int i = 0; i < flips; ++i) {
      const int byte = kFlippableBytes[random_() % std::size(kFlippableBytes)];
      datagram[static_cast<std::size_t>(byte)] ^= static_cast<std::uint8_t>(1u << (random_() % 8));
    }
    std::int32_t flipped = 0;
    std::memcpy(&flipped, datagram.data(), 4);
    // The flips may have changed the frame number, so both are marked: frame 5 with bit 1 of byte
    // 0 flipped arrives as 7, and WasFlipped is true for 5 and 7.
    MarkFlipped(flipped);
  }
  if (Chance(settings_.reorder)) {
    ++counters_.reordered;
    // A depth of 0 or less counts as 1, which keeps the modulo below valid.
    const int depth = settings_.reorder_depth > 0 ? settings_.reorder_depth : 1;
    held_.push_back(Held{datagram, 1 + static_cast<int>(random_() % static_cast<unsigned>(depth))});
    // A held datagram skips the duplication below, so it is sent once.
    return;
  }
  SendTo(out_fd_, datagram.data(), datagram.size());
  if (Chance(settings_.duplicate)) {
    ++counters_.duplicated;
    SendTo(out_fd_, datagram.data(), datagram.size());
  }
}

}  // namespace kt::impair
