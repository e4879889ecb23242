// An impairment relay for UDP on the loopback interface. It reads the datagrams a sender sends
// to its listening port and forwards them to a target port after a seeded random generator
// decided their fate: lost, duplicated, held back (reordered), cut short, bits flipped, or
// accompanied by oversize, empty, foreign (from a second address) or flooding datagrams.
// No threads: the owner calls Pump() whenever datagrams may wait.
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace kt::impair {

// Probabilities per forwarded datagram (0..1).
struct ImpairSettings {
  std::uint64_t seed = 1;
  double loss = 0.0;
  double duplicate = 0.0;
  double reorder = 0.0;      // held back, released after 1..reorder_depth later datagrams
  int reorder_depth = 4;
  double truncate = 0.0;     // forwarded cut to a random shorter length
  double bit_flip = 0.0;     // 1..3 bits flipped in the header fields a receiver checks
  double oversize = 0.0;     // an extra datagram larger than any receive buffer (60000 bytes)
  double zero_length = 0.0;  // an extra empty datagram
  double foreign = 0.0;      // an unchanged copy sent from foreign_address as well
  double flood = 0.0;        // a burst of flood_count replayed or random datagrams
  int flood_count = 64;
  std::string foreign_address = "127.0.0.2";
  std::string target_address = "127.0.0.1";  // where the datagrams go (with the target port)
  std::string source_address = "127.0.0.1";  // the address they come from
};

struct ImpairCounters {
  std::uint64_t received = 0;
  std::uint64_t forwarded = 0;  // datagrams sent to the target, extras included
  std::uint64_t lost = 0;
  std::uint64_t duplicated = 0;
  std::uint64_t reordered = 0;
  std::uint64_t truncated = 0;
  std::uint64_t flipped = 0;
  std::uint64_t oversize = 0;
  std::uint64_t zero_length = 0;
  std::uint64_t foreign = 0;
  std::uint64_t floods = 0;
};

// Parses "name=value,name=value" (loss, duplicate, reorder, reorder_depth, truncate, bit_flip,
// oversize, zero_length, foreign, flood, flood_count, seed) into settings. False and an error
// text for an unknown name or a bad value.
bool ParseImpairSpec(const std::string& text, ImpairSettings* settings, std::string* error);

class UdpImpairRelay {
 public:
  explicit UdpImpairRelay(const ImpairSettings& settings);
  ~UdpImpairRelay();
  UdpImpairRelay(const UdpImpairRelay&) = delete;
  UdpImpairRelay& operator=(const UdpImpairRelay&) = delete;

  // Listens on 127.0.0.1:listen_port (a free port when 0) and forwards to
  // target_address:target_port. False when a socket cannot be set up (the foreign sender is
  // optional: without it no foreign copies are sent).
  bool Open(int target_port, int listen_port = 0);
  void Close();
  int ListenPort() const { return listen_port_; }
  int ListenHandle() const { return in_fd_; }

  // Forwards every datagram waiting on the listening port; the number read.
  int Pump();
  // Sends the datagrams still held back for reordering.
  void Flush();

  const ImpairCounters& Counters() const { return counters_; }
  // True when a datagram of the frame number (the first 4 bytes, little-endian, before or after
  // the flips) was forwarded with flipped bits. Numbers from 0 to 2^24 - 1 are kept.
  bool WasFlipped(std::int32_t frame) const {
    return frame >= 0 && frame < kFlipMapSize && flipped_frames_[static_cast<std::size_t>(frame)];
  }
  // True when a datagram of the frame number was lost or cut short by the relay (the frame can
  // then only complete from another copy of that datagram).
  bool WasDamaged(std::int32_t frame) const {
    return frame >= 0 && frame < kFlipMapSize && damaged_frames_[static_cast<std::size_t>(frame)];
  }

 private:
  struct Held {
    std::vector<std::uint8_t> data;
    int release_after = 0;
  };
  void Forward(const std::uint8_t* data, std::size_t length);
  void SendTo(int fd, const std::uint8_t* data, std::size_t length);
  void ReleaseHeld(bool all);
  bool Chance(double p);

  ImpairSettings settings_;
  std::mt19937_64 random_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int foreign_fd_ = -1;
  int listen_port_ = 0;
  int target_port_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::deque<Held> held_;
  std::deque<std::vector<std::uint8_t>> recent_;  // for replays in floods
  ImpairCounters counters_;
  static constexpr std::int32_t kFlipMapSize = 1 << 24;
  void MarkFlipped(std::int32_t frame);
  void MarkDamaged(const std::vector<std::uint8_t>& datagram);
  std::vector<bool> flipped_frames_;  // sized once, so the relay's memory stays flat
  std::vector<bool> damaged_frames_;
};

}  // namespace kt::impair
