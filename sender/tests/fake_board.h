// A recording fake of the Ethernet board driver's four functions and of the run-time library
// calls the board layer makes, for the board layer's tests (linked into the test only).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ktni_test {

using Ip = std::array<std::uint8_t, 4>;

struct BoardCall {
  std::string name;  // "init", "open", "send", "receive"
  std::uint32_t base = 0;
  Ip ip = {};  // init: local; open: local; send: remote; receive: source filter
  int port = 0;
  int handle = 0;
  std::vector<std::uint8_t> data;
  float timeout = 0;
};

struct PendingDatagram {
  int handle;
  Ip source;
  std::vector<std::uint8_t> data;
};

struct FakeBoard {
  std::vector<BoardCall> calls;
  std::deque<PendingDatagram> pending;
  int nextHandle = 1;
  int initResult = 0;
  int openResult = 0;
  int sendResult = 0;
  int receiveError = 0;  // a negative result of the next receive calls
  std::vector<std::pair<std::uint32_t, int>> peripheralQueries;
  std::vector<std::string> infoMessages;  // "source/number/text"

  std::vector<BoardCall> Calls(const std::string& name) const {
    std::vector<BoardCall> out;
    for (const auto& c : calls) {
      if (c.name == name) out.push_back(c);
    }
    return out;
  }
};

FakeBoard& Board();
void ResetBoard();

}  // namespace ktni_test
