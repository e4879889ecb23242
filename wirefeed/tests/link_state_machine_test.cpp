// The network point's link state machine, the control link's address rule and the point without
// sockets, against a scripted simulation on loopback: a plain socket that answers the point's
// requests with replies the test chooses and pushes replies of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/base/free_port.h"
#include "channel_network.h"
#include "datagram_builder.h"
#include "kt/base/clock.h"
#include "kt/base/io_watch.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/host/interfaces.h"
#include "kt/ui/window.h"
#include "ktni/ktni_wire.h"
#include "scenorama/ids.h"
#include "sim_control_link.h"
#include "wirefeed.h"

namespace Wirefeed {
namespace {

using wirefeed_test::Bytes;
using wirefeed_test::ConfigV4;

sockaddr_in Address(const char* ip, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = ::inet_addr(ip);
  return a;
}

// What the scripted simulation reports.
struct SimConfig {
  int version = 4;
  std::string bodies = "car|wheel";
  int body_count = 2;
  int track_safe = 1;
};

Bytes Reply(std::uint32_t id, const SimConfig& c) {
  if (IsStopReply(id)) {
    if (c.version == 1) return Bytes().U32(id);
    return ConfigV4(id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  if (c.version == 1) {
    return Bytes().U32(id).I32(c.body_count).I16(0).I16(static_cast<std::int16_t>(c.body_count - 1))
        .Text(c.bodies);
  }
  return ConfigV4(id, c.body_count, 0, static_cast<std::int16_t>(c.body_count - 1), 1, c.track_safe,
                  0, 0, -1, 0, -1, 0, -1)
      .Text(c.bodies);
}

// The reply id of a request for a protocol version.
std::uint32_t ReplyId(std::uint32_t request, int version) {
  std::uint32_t ids[4];
  ExpectedReplyIds(request, ids);
  return ids[version - 1];
}

// A simulation on loopback: takes requests on the request port (any local address, so it sees
// where each was sent) and sends its replies from its own address to the reply port.
class ScriptedSimulation {
 public:
  ScriptedSimulation(int request_port, int reply_port) : reply_port_(reply_port) {
    requests_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const int on = 1;
    ::setsockopt(requests_fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in a = Address("0.0.0.0", request_port);
    bound_ = ::bind(requests_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    SetAddress("127.0.0.1");
  }
  ~ScriptedSimulation() {
    ::close(requests_fd_);
    if (reply_fd_ >= 0) ::close(reply_fd_);
  }

  // The simulation's own address (its replies come from there).
  void SetAddress(const char* ip) {
    if (reply_fd_ >= 0) ::close(reply_fd_);
    reply_fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Address(ip, 0);
    ::bind(reply_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }

  void Send(const Bytes& reply) {
    sockaddr_in to = Address("127.0.0.1", reply_port_);
    ::sendto(reply_fd_, reply.data(), static_cast<std::size_t>(reply.size()), 0,
             reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // A reply the simulation pushes without a request; the host's idle loop then reads it.
  void Push(const Bytes& reply) {
    Send(reply);
    kt::PollIoWatches();
  }

  // Answers every waiting request (called between the point's polls).
  void Serve() {
    while (true) {
      std::uint8_t buffer[64];
      iovec io{buffer, sizeof buffer};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
      msghdr m{};
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(requests_fd_, &m, 0);
      if (n < 4) return;
      in_pktinfo info{};
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
      }
      char to[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &info.ipi_addr, to, sizeof to);
      const std::uint32_t request = KTNILoad<std::uint32_t>(buffer);
      requests.push_back(request);
      destinations.emplace_back(to);
      if (silent) continue;
      if (answer_datagrams) {
        for (const Bytes& datagram : answer_datagrams(request)) Send(datagram);
        continue;
      }
      const std::optional<Bytes> answer =
          answer_with ? answer_with(request) : std::optional<Bytes>(Reply(ReplyId(request, config.version), config));
      if (answer) Send(*answer);
    }
  }

  bool bound() const { return bound_; }

  SimConfig config;
  bool silent = false;  // answers nothing
  std::function<std::optional<Bytes>(std::uint32_t)> answer_with;  // replaces the default answer
  // Replaces the answer by several datagrams, sent back to back (before answer_with).
  std::function<std::vector<Bytes>(std::uint32_t)> answer_datagrams;
  std::vector<std::uint32_t> requests;
  std::vector<std::string> destinations;

 private:
  int reply_port_;
  int requests_fd_ = -1;
  int reply_fd_ = -1;
  bool bound_ = false;
};

// The host main window: records the commands of the point.
class HostWindow : public kt::ui::Window {
 public:
  bool OnCommand(kt::ui::WParam wparam, kt::ui::LParam) override {
    const int command = static_cast<int>(wparam & 0xFFFF);
    commands.push_back(command);
    if (on_command) on_command(command);
    return true;
  }
  std::vector<int> commands;
  std::function<void(int)> on_command;
};

constexpr int kBodies = scenorama::ids::cmd::kBodiesChanged;
constexpr int kStart = scenorama::ids::cmd::kStartSimulation;
constexpr int kStop = scenorama::ids::cmd::kStopSimulation;

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    port1_ = kt::FreeUdpPort();
    port2_ = kt::FreeUdpPort();
    port3_ = kt::FreeUdpPort();
    settings_ = kt::host::PublishDataPointBufferSettings();
    ASSERT_TRUE(settings_);
    ASSERT_TRUE(kt::host::SetNetworkSettings(port1_, port2_, port3_, "127.0.0.1"));
    ASSERT_TRUE(host_.Create("Varnholt_Kinetra_WndClass", "Kinetra", 0, kt::ui::Rect{}, 0));
    sim_ = std::make_unique<ScriptedSimulation>(port2_, port3_);
    ASSERT_TRUE(sim_->bound());
    SetReplyWaitPump([this] { sim_->Serve(); });
    point_ = std::make_unique<VhCWirefeed>("Network");
    ASSERT_NE(Link(), nullptr);
  }
  void TearDown() override {
    SetReplyWaitPump(nullptr);
    point_.reset();
    sim_.reset();
    host_.DestroyWindow();
    SetSocketsStartup(nullptr);
    kt::host::ResetHost();
  }

  VhCChannelNetwork* Channel() { return point_->GetChannel(); }
  VhCSimControlLink* Link() { return Channel() ? Channel()->GetControlLink() : nullptr; }
  int State() { return Channel()->GetLinkState(); }
  SimulationDataPoints::TRACK_SAFETY TrackSafety() {
    std::uint32_t reason = 0;
    return point_->IsTrackSafe(reason);
  }
  // Puts the link into a state: 1 by the user's start, 2 by start streaming.
  void Enter(int state) {
    if (state == kLinkRunning) {
      ASSERT_EQ(point_->OpenConnection(), 1);
    } else if (state == kLinkStreaming) {
      ASSERT_EQ(Channel()->StartStreaming(), 1);
    }
    ASSERT_EQ(State(), state);
    host_.commands.clear();
  }

  kt::FakeClock clock_;  // reply waits and the notifications' pauses take no time
  kt::ScopedClock scoped_clock_{clock_};
  int port1_ = 0, port2_ = 0, port3_ = 0;
  kt::com::ComPtr<IDataPointBufferSettingsService> settings_;
  HostWindow host_;
  std::unique_ptr<ScriptedSimulation> sim_;
  std::unique_ptr<VhCWirefeed> point_;
};

// ---- the state machine

struct PushedReplyCase {
  const char* what;
  int state;                  // the state the link is in
  std::uint32_t request;      // the pushed reply answers this kind of request
  bool names_change;          // the pushed configuration has other body names
  int new_state;
  std::vector<int> commands;  // what the host hears, in order
  bool receiver;              // a receiver exists afterwards
};

TEST_F(LinkTest, PushedRepliesTable) {
  const PushedReplyCase cases[] = {
      {"idle, configuration, changed", kLinkIdle, KTNI_REQUEST_CONFIG_DATA, true, kLinkIdle,
       {kBodies}, false},
      {"idle, configuration, unchanged", kLinkIdle, KTNI_REQUEST_CONFIG_DATA, false, kLinkIdle, {},
       false},
      {"idle, start", kLinkIdle, KTNI_REQUEST_START_ANIMATION, false, kLinkRunning, {kStart},
       true},
      {"idle, start, changed", kLinkIdle, KTNI_REQUEST_START_ANIMATION, true, kLinkRunning,
       {kStart, kBodies}, true},
      {"idle, stop", kLinkIdle, KTNI_REQUEST_STOP_ANIMATION, false, kLinkIdle, {}, false},
      {"running, configuration, changed", kLinkRunning, KTNI_REQUEST_CONFIG_DATA, true, kLinkIdle,
       {kStop, kBodies}, false},
      {"running, configuration, unchanged", kLinkRunning, KTNI_REQUEST_CONFIG_DATA, false,
       kLinkRunning, {}, true},
      {"running, start, changed", kLinkRunning, KTNI_REQUEST_START_ANIMATION, true, kLinkIdle,
       {kStop, kBodies}, false},
      {"running, start, unchanged", kLinkRunning, KTNI_REQUEST_START_ANIMATION, false,
       kLinkRunning, {}, true},
      {"running, stop", kLinkRunning, KTNI_REQUEST_STOP_ANIMATION, false, kLinkIdle, {kStop},
       false},
      {"streaming, configuration, changed", kLinkStreaming, KTNI_REQUEST_CONFIG_DATA, true,
       kLinkIdle, {kBodies}, false},
      {"streaming, configuration, unchanged", kLinkStreaming, KTNI_REQUEST_CONFIG_DATA, false,
       kLinkStreaming, {}, true},
      {"streaming, start, changed", kLinkStreaming, KTNI_REQUEST_START_ANIMATION, true, kLinkIdle,
       {kBodies}, false},
      {"streaming, stop", kLinkStreaming, KTNI_REQUEST_STOP_ANIMATION, false, kLinkStreaming, {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // The point knows the simulation's names first (a configuration request).
    std::string names;
    ASSERT_EQ(point_->GetBodies(&names, 1), 1);
    Enter(c.state);
    SimConfig pushed = sim_->config;
    if (c.names_change) pushed.bodies = "car|trailer";
    sim_->Push(Reply(ReplyId(c.request, 4), pushed));
    EXPECT_EQ(State(), c.new_state);
    EXPECT_EQ(host_.commands, c.commands);
    EXPECT_EQ(Channel()->GetReceiver() != nullptr, c.receiver);
  }
}

TEST_F(LinkTest, UserStopWhileStreamingIsIgnoredAndStopStreamingEndsIt) {
  Enter(kLinkStreaming);
  point_->CloseConnection();
  EXPECT_EQ(State(), kLinkStreaming);
  EXPECT_EQ(point_->OpenConnection(), 0);  // a user start does nothing outside idle
  Channel()->StopStreaming();
  EXPECT_EQ(State(), kLinkIdle);
  EXPECT_EQ(Channel()->GetReceiver(), nullptr);
  EXPECT_TRUE(host_.commands.empty());
}

TEST_F(LinkTest, PushedStartWhileTheAnimationPortIsTaken) {
  VhCTimeoutSocket other;
  ASSERT_EQ(other.Create(port1_, SOCK_DGRAM, ""), 1);
  sim_->Push(Reply(KTNI_REPLY_START_ANIMATION, sim_->config));
  // The host hears of the start (and the new names), then of the stop; the link stays idle.
  EXPECT_EQ(host_.commands, (std::vector<int>{kStart, kBodies, kStop}));
  EXPECT_EQ(State(), kLinkIdle);
  EXPECT_EQ(Channel()->GetReceiver(), nullptr);
}

TEST_F(LinkTest, HostThatOpensThePointOnTheStartNotification) {
  // The host answers the start notification by opening the point (a user stop, then a user
  // start, nested inside the pushed start): the nested start asks the simulation and opens a
  // receiver; the outer transition then opens a fresh one and ends running.
  int nested_result = -1;
  host_.on_command = [&](int command) {
    if (command == kStart && nested_result < 0) nested_result = point_->OpenConnection();
  };
  sim_->Push(Reply(KTNI_REPLY_START_ANIMATION, sim_->config));
  EXPECT_EQ(nested_result, 1);
  EXPECT_EQ(State(), kLinkRunning);
  ASSERT_NE(Channel()->GetReceiver(), nullptr);
  EXPECT_EQ(Channel()->GetReceiver()->Socket().Port(), port1_);
  EXPECT_EQ(sim_->requests, (std::vector<std::uint32_t>{KTNI_REQUEST_START_ANIMATION}));
}

// The host answers a pushed start later (its own start command after the notification): the
// receiver the push opened keeps running and no request goes out, so the recording starts with
// the first frame the simulation sent. A later start of the host's asks the simulation again.
TEST_F(LinkTest, TheHostsStartAfterAPushedStartKeepsItsReceiver) {
  sim_->Push(Reply(KTNI_REPLY_START_ANIMATION, sim_->config));
  ASSERT_EQ(State(), kLinkRunning);
  const VhCUdpBroadcastReceiver* pushed = Channel()->GetReceiver();
  ASSERT_NE(pushed, nullptr);
  EXPECT_EQ(point_->OpenConnection(), 1);
  EXPECT_EQ(State(), kLinkRunning);
  EXPECT_EQ(Channel()->GetReceiver(), pushed);
  EXPECT_TRUE(sim_->requests.empty());
  point_->CloseConnection();
  EXPECT_EQ(point_->OpenConnection(), 1);
  EXPECT_EQ(State(), kLinkRunning);
  ASSERT_FALSE(sim_->requests.empty());
  EXPECT_EQ(sim_->requests.back(), KTNI_REQUEST_START_ANIMATION);
}

TEST_F(LinkTest, TrackSafetyOfAStartingAnimationByVersion) {
  const struct {
    int version;
    int track_safe;
    SimulationDataPoints::TRACK_SAFETY expected;
  } cases[] = {
      {1, 1, SimulationDataPoints::TRACK_NOT_SAFE},  // version 1 never has time stamps
      {4, 1, SimulationDataPoints::TRACK_CONDITIONALLY_SAFE},
      {4, 0, SimulationDataPoints::TRACK_NOT_SAFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version * 10 + c.track_safe);
    TearDown();
    SetUp();
    sim_->config.version = c.version;
    sim_->config.track_safe = c.track_safe;
    ASSERT_EQ(point_->OpenConnection(), 1);
    EXPECT_EQ(Channel()->GetProtocolVersion(), c.version);
    EXPECT_EQ(TrackSafety(), c.expected);
    point_->CloseConnection();
    // The same through a start the simulation pushes.
    sim_->Push(Reply(ReplyId(KTNI_REQUEST_START_ANIMATION, c.version), sim_->config));
    EXPECT_EQ(State(), kLinkRunning);
    EXPECT_EQ(TrackSafety(), c.expected);
  }
}

TEST_F(LinkTest, FailedSettingsChangeLeavesALinkThatIgnoresEverything) {
  Enter(kLinkRunning);
  // The new reply port is taken by another program.
  VhCTimeoutSocket busy;
  const int taken = kt::FreeUdpPort();
  ASSERT_EQ(busy.Create(taken, SOCK_DGRAM, "127.0.0.1"), 1);
  ASSERT_TRUE(kt::host::SetNetworkSettings(port1_, port2_, taken, "127.0.0.1"));
  EXPECT_EQ(point_->ChangeSetup(), 0);
  EXPECT_EQ(Link(), nullptr);
  EXPECT_EQ(Channel()->GetReceiver(), nullptr);
  EXPECT_EQ(point_->OpenConnection(), 0);
  sim_->Push(Reply(KTNI_REPLY_START_ANIMATION, sim_->config));
  EXPECT_TRUE(host_.commands.empty());
  std::string names;
  EXPECT_EQ(point_->GetBodies(&names, 1), 0);
  // A later change that succeeds brings the link back, idle.
  ASSERT_TRUE(kt::host::SetNetworkSettings(port1_, port2_, port3_, "127.0.0.1"));
  EXPECT_EQ(point_->ChangeSetup(), 1);
  EXPECT_EQ(host_.commands, std::vector<int>{kBodies});
  EXPECT_EQ(State(), kLinkIdle);
  EXPECT_EQ(point_->OpenConnection(), 1);
}

TEST_F(LinkTest, SettingsChangeWhileRunningReturnsToIdle) {
  Enter(kLinkRunning);
  EXPECT_EQ(point_->ChangeSetup(), 1);
  EXPECT_EQ(State(), kLinkIdle);
  EXPECT_EQ(Channel()->GetReceiver(), nullptr);
  EXPECT_EQ(host_.commands, std::vector<int>{kBodies});
}

// ---- configuration replies

TEST_F(LinkTest, MalformedConfigurationReplyFailsAndKeepsTheLists) {
  std::string names;
  ASSERT_EQ(point_->GetBodies(&names, 1), 1);
  ASSERT_EQ(names, "car|wheel");
  // The next reply's body list ends in '|' (rejected) while its instrument sections complete.
  sim_->answer_with = [](std::uint32_t) {
    return std::optional<Bytes>(
        ConfigV4(KTNI_REPLY_CONFIG_DATA, 2, 0, 1, 1, 1, 0, 0, -1, 0, -1, 0, -1).Text("bus|van|"));
  };
  names.clear();
  EXPECT_EQ(point_->GetBodies(&names, 1), 0);
  EXPECT_EQ(names, "");
  EXPECT_EQ(Link()->GetBodyChangeState(), kChangeNew);  // as the first reply left it
  ASSERT_EQ(point_->GetBodies(&names, 0), 1);
  EXPECT_EQ(names, "car|wheel");
  // Pushed unrequested, the same reply changes nothing either.
  sim_->Push(ConfigV4(KTNI_REPLY_CONFIG_DATA, 2, 0, 1, 1, 1, 0, 0, -1, 0, -1, 0, -1).Text("bus|"));
  EXPECT_TRUE(host_.commands.empty());
  ASSERT_EQ(point_->GetBodies(&names, 0), 1);
  EXPECT_EQ(names, "car|wheel");
}

// A configuration reply in two datagrams: the first holds the first body name, the second the
// rest of the list (and the empty instrument sections). A bad first datagram announces two names
// in its header's range for one.
std::vector<Bytes> TwoDatagramConfiguration(const std::string& first, const std::string& second,
                                            bool bad_first) {
  const std::uint32_t id = KTNI_REPLY_CONFIG_DATA;
  Bytes head = ConfigV4(id, 2, 0, 0, 1, 1, 0, 0, -1, 0, -1, 0, -1);
  head.Text(bad_first ? first + "|" + second : first);
  Bytes tail = ConfigV4(id, 2, 1, 1, 1, 1, 0, 0, -1, 0, -1, 0, -1);
  tail.Text(second).Text("").Text("");
  return {head, tail};
}

TEST_F(LinkTest, TailOfARejectedReplyDoesNotAnswerTheNextRequest) {
  // Good, bad first of two, good: the requests follow each other without the host's idle loop
  // reading the reply socket in between (as a program that retries at once does).
  int answered = 0;
  sim_->answer_datagrams = [&answered](std::uint32_t) {
    ++answered;
    if (answered == 1) return TwoDatagramConfiguration("car", "wheel", false);
    if (answered == 2) return TwoDatagramConfiguration("car", "axle", true);
    return TwoDatagramConfiguration("car", "trailer", false);
  };
  std::string names;
  ASSERT_EQ(Link()->GetBodyNames(names), 1);
  EXPECT_EQ(names, "car|wheel");
  EXPECT_EQ(Link()->GetBodyNames(names), 0);  // its first datagram is rejected
  ASSERT_EQ(Link()->GetBodyNames(names), 1);  // answered by its own reply, not the tail
  EXPECT_EQ(names, "car|trailer");
  EXPECT_EQ(Link()->StaleReplies(), 1u);
  // And the next request is answered by its own reply too.
  sim_->answer_datagrams = nullptr;
  ASSERT_EQ(Link()->GetBodyNames(names), 1);
  EXPECT_EQ(names, "car|wheel");
  EXPECT_EQ(sim_->requests.size(), 4u);
}

TEST_F(LinkTest, AReplyTailThatArrivesAfterTheRequestIsNotItsAnswer) {
  // The tail of an earlier reply reaches the socket only once the next request is out: the
  // answer must start a reply, so the tail is passed over and the real answer taken.
  int answered = 0;
  sim_->answer_datagrams = [&answered](std::uint32_t) {
    ++answered;
    std::vector<Bytes> reply = TwoDatagramConfiguration("car", "trailer", false);
    if (answered == 1) return std::vector<Bytes>{TwoDatagramConfiguration("a", "b", false)[1],
                                                 reply[0], reply[1]};
    return reply;
  };
  std::string names;
  ASSERT_EQ(Link()->GetBodyNames(names), 1);
  EXPECT_EQ(names, "car|trailer");
  EXPECT_EQ(Link()->StaleReplies(), 1u);
}

TEST_F(LinkTest, KnownBodiesAfterAUserStopNeedNoRequest) {
  Enter(kLinkRunning);
  point_->CloseConnection();
  const std::size_t requests = sim_->requests.size();
  sim_->silent = true;  // a request now would wait for its time-out
  const double before = clock_.MonotonicSeconds();
  std::string names;
  EXPECT_EQ(point_->GetBodies(&names, 0), 1);
  EXPECT_EQ(names, "car|wheel");
  EXPECT_EQ(sim_->requests.size(), requests);
  EXPECT_LT(clock_.MonotonicSeconds() - before, VhCSimControlLink::kReplyTimeout);
}

// ---- why a start failed

// A configuration beyond the receiver's limits: the simulation did answer, and the start says
// what its configuration has and what the receiver takes (not that the start was refused), and
// asks only once (the same configuration would come again).
TEST_F(LinkTest, AConfigurationBeyondTheLimitsIsToldWithItsFigures) {
  struct Case {
    const char* what;
    int bodies;
    int instruments;
    const char* told;  // "" when the start succeeds
  };
  const Case cases[] = {
      {"1,000 bodies", 1000, 0,
       "The simulation's configuration is larger than this receiver takes: it has 1000 bodies, "
       "and the receiver takes at most 500. Configure the simulation with at most 500 bodies."},
      {"501 bodies", 501, 0, "it has 501 bodies, and the receiver takes at most 500."},
      {"301 instruments", 2, 301, "it has 301 instruments, and the receiver takes at most 300."},
      {"500 bodies", 500, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reply in datagrams of at most 100 body names each (instrument names after them).
    sim_->answer_datagrams = [&c](std::uint32_t request) {
      std::vector<Bytes> reply;
      const std::uint32_t id = ReplyId(request, 4);
      for (int first = 0; first < c.bodies; first += 100) {
        const int last = std::min(c.bodies, first + 100) - 1;
        std::string names;
        for (int i = first; i <= last; ++i) names += (i > first ? "|b" : "b") + std::to_string(i);
        Bytes datagram = ConfigV4(id, c.bodies, static_cast<std::int16_t>(first),
                                  static_cast<std::int16_t>(last), 1, 1, c.instruments, 0,
                                  static_cast<std::int16_t>(c.instruments - 1), 0,
                                  static_cast<std::int16_t>(c.instruments - 1), 0,
                                  static_cast<std::int16_t>(c.instruments - 1));
        datagram.Text(names);
        if (last == c.bodies - 1) datagram.Text("").Text("");
        reply.push_back(datagram);
      }
      return reply;
    };
    sim_->requests.clear();
    if (*c.told == '\0') {
      EXPECT_EQ(point_->OpenConnection(), 1);
      EXPECT_EQ(Link()->GetNumberOfBodies(), c.bodies);
      point_->CloseConnection();
      continue;
    }
    EXPECT_EQ(point_->OpenConnection(), 0);
    EXPECT_EQ(State(), kLinkIdle);
    const VhCChannelNetwork::Failure& failure = Channel()->GetLastFailure();
    EXPECT_EQ(failure.id, kMessageNoSimulation);
    EXPECT_NE(failure.text.find(c.told), std::string::npos) << failure.text;
    EXPECT_EQ(sim_->requests, std::vector<std::uint32_t>{KTNI_REQUEST_START_ANIMATION});
  }
}

// The control link cannot be opened with the settings: a card address that no card of this
// computer has is a setting to correct; a port another program holds is to be freed or changed.
TEST_F(LinkTest, AControlLinkThatCannotOpenSaysWhetherTheAddressOrThePortIsAtFault) {
  struct Case {
    const char* what;
    const char* address;
    bool hold_reply_port;  // another socket holds the control replies' port
    const char* told;
    const char* not_told;
  };
  const Case cases[] = {
      // 192.0.2.1 belongs to a range kept for documentation: never a card of this computer.
      {"an address of no card here", "192.0.2.1", false,
       "The network data point has no control link: the network card address 192.0.2.1 in the "
       "data source's settings is not an address of this computer",
       "Close the program"},
      {"a port that is taken", "127.0.0.1", true,
       "(control replies) cannot be used: Address already in use. Close the program that uses "
       "it, or choose other ports in the data source's settings.",
       "not an address of this computer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    point_.reset();
    const int held = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    if (c.hold_reply_port) {
      const sockaddr_in any = Address("0.0.0.0", port3_);
      ASSERT_EQ(::bind(held, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    }
    ASSERT_TRUE(kt::host::SetNetworkSettings(port1_, port2_, port3_, c.address));
    point_ = std::make_unique<VhCWirefeed>("Network");
    EXPECT_EQ(Link(), nullptr);
    EXPECT_EQ(point_->OpenConnection(), 0);
    const VhCChannelNetwork::Failure& failure = Channel()->GetLastFailure();
    EXPECT_EQ(failure.id, kMessageSocketsFailed);
    EXPECT_NE(failure.text.find(c.told), std::string::npos) << failure.text;
    EXPECT_EQ(failure.text.find(c.not_told), std::string::npos) << failure.text;
    ::close(held);
  }
}

// ---- the control link's address rule

TEST_F(LinkTest, RepliesComeOnlyFromTheSimulationOnceItAnswered) {
  sim_->SetAddress("127.0.0.2");
  std::string names;
  ASSERT_EQ(point_->GetBodies(&names, 1), 1);
  EXPECT_EQ(Link()->GetSimulationAddress(), ::inet_addr("127.0.0.2"));
  // The next request goes to the simulation's address.
  ASSERT_EQ(point_->GetBodies(&names, 1), 1);
  ASSERT_EQ(sim_->destinations.size(), 2u);
  EXPECT_EQ(sim_->destinations[0], "127.0.0.1");  // the configured first target
  EXPECT_EQ(sim_->destinations[1], "127.0.0.2");
  // Another address pushes a start: ignored and counted.
  sim_->SetAddress("127.0.0.3");
  sim_->Push(Reply(KTNI_REPLY_START_ANIMATION, sim_->config));
  EXPECT_EQ(State(), kLinkIdle);
  EXPECT_TRUE(host_.commands.empty());
  EXPECT_EQ(Link()->ForeignReplies(), 1u);
  // An answer from another address during a request does not count as the answer.
  sim_->silent = false;
  EXPECT_EQ(point_->GetBodies(&names, 1), 0);
  EXPECT_EQ(Link()->ForeignReplies(), 2u);
  // The request got no answer: the address is forgotten, the next request goes to the first
  // target again and whoever answers is the simulation.
  EXPECT_EQ(Link()->GetSimulationAddress(), 0u);
  ASSERT_EQ(point_->GetBodies(&names, 1), 1);
  EXPECT_EQ(sim_->destinations.back(), "127.0.0.1");
  EXPECT_EQ(Link()->GetSimulationAddress(), ::inet_addr("127.0.0.3"));
}

// ---- a point without sockets

int SocketsFail(std::string* error) {
  *error = "Address family not supported by protocol";
  return 0;
}

TEST_F(LinkTest, PointWithoutSocketsReportsItAndASettingsChangeRecovers) {
  point_.reset();
  SetSocketsStartup(&SocketsFail);
  point_ = std::make_unique<VhCWirefeed>("Network");
  point_->InitializeMessageHandler(3);  // as the router does after creating the point
  EXPECT_FALSE(point_->HasChannel());
  EXPECT_EQ(point_->GetSocketsError(), "Address family not supported by protocol");
  EXPECT_EQ(point_->GetType(), "");
  EXPECT_EQ(point_->GetStream(), "");
  EXPECT_EQ(point_->OpenConnection(), 0);
  // The failed start says why.
  EXPECT_TRUE(point_->GetMessageStack());
  std::string names;
  EXPECT_EQ(point_->GetBodies(&names, 1), 0);
  std::uint32_t id = 0;
  EXPECT_EQ(point_->GetSimulationData(id), nullptr);
  EXPECT_EQ(point_->CheckConsistency(), 0);
  EXPECT_EQ(point_->ChangeSetup(), 0);  // still no sockets
  EXPECT_FALSE(point_->HasChannel());

  SetSocketsStartup(nullptr);
  EXPECT_EQ(point_->ChangeSetup(), 1);
  EXPECT_TRUE(point_->HasChannel());
  EXPECT_EQ(point_->GetSocketsError(), "");
  EXPECT_EQ(point_->GetType(), "UDP");
  EXPECT_EQ(point_->OpenConnection(), 1);
  point_->DestroyMessageHandler();
}

}  // namespace
}  // namespace Wirefeed
