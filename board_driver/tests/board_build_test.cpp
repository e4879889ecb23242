// The sender's board build (API core, board platform layer and this driver) over the simulated
// board: it answers a visualisation on 127.0.0.1 and streams the same datagrams as the socket
// build (kt_network_w32) does for the same input.
#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "kt/base/clock.h"
#include "ktni/ktni_api.h"
#include "ktni/ktni_wire.h"
#include "udp_peer.h"

// The simulation model's callbacks of the board build.
namespace {
int g_config_requests = 0;
int g_start_requests = 0;
int g_stop_requests = 0;
}  // namespace

extern "C" {
void KTNIOnConfigDataReq() { ++g_config_requests; }
void KTNIOnStartAnimationReq() { ++g_start_requests; }
void KTNIOnStopAnimationReq() { ++g_stop_requests; }
}

namespace etb7720_test {
namespace {

// The sender API as a simulation calls it, from either build.
struct SenderApi {
  int (*setup)(const KTNISetupParameters*);
  int (*send)(const float*, int, int, double, double);
  int (*set_instrument)(const void*, int, const char*);
  int (*close)();
};

struct Capture {
  std::vector<Bytes> replies;
  std::vector<Bytes> animation;
  std::vector<int> send_results;
};

constexpr int kBodies = 50;  // 600 floats: two animation datagrams and several config datagrams

std::string BodyNames() {
  std::string names;
  for (int i = 0; i < kBodies; ++i) {
    if (i) names += '|';
    names += "Body_" + std::to_string(i);
  }
  return names;
}

Bytes Request(std::uint32_t id) {
  Bytes d(4);
  std::memcpy(d.data(), &id, 4);
  return d;
}

void Drain(UdpPeer& peer, std::vector<Bytes>& into) {
  // Loopback datagrams are queued at the receiver when sendto returns.
  while (auto d = peer.Receive(0)) into.push_back(std::move(*d));
}

// One session of a visualisation with a simulation: configuration, start, a few frames, stop.
Capture RunSession(const SenderApi& api, const char* simulation_address, const char* local_ip,
                   std::uint16_t ctrl_receive_port, UdpPeer& replies, UdpPeer& animation,
                   UdpPeer& requester) {
  const std::string bodies = BodyNames();
  const int types[3] = {KTNI_TYPE_FLOAT64, KTNI_TYPE_INT16, KTNI_TYPE_BOOL};
  KTNISetupParameters p{};
  p.bodyNames = bodies.c_str();
  p.numBodies = kBodies;
  p.ctrlOutBufferSize = 400;
  p.ctrlInBufferSize = 64;
  p.ctrlSendPort = replies.port();
  p.ctrlReceivePort = ctrl_receive_port;
  p.instrumentNames = "Speed|Gear|Brake";
  p.instrumentUnits = "m/s|-|-";
  p.numInstruments = 3;
  p.instrumentTypes = types;
  p.animationPort = animation.port();
  p.animationOutBufferSize = 1472;
  p.remoteIp = "127.0.0.1";
  p.localIp = local_ip;
  p.boardIndex = 0;
  p.limitPackets = 0;
  p.maneuverSupported = 1;
  p.trackSafe = 1;

  Capture capture;
  EXPECT_EQ(api.setup(&p), 0);
  std::vector<float> floats(kBodies * 12);
  auto frame = [&](int n) {
    for (std::size_t i = 0; i < floats.size(); ++i) {
      floats[i] = std::sin(static_cast<float>(n) * 0.1f + static_cast<float>(i));
    }
    const double speed = 3.5 * n;
    const std::int16_t gear = static_cast<std::int16_t>(n % 5);
    const std::uint8_t brake = n % 2;
    api.set_instrument(&speed, KTNI_TYPE_FLOAT64, "Speed");
    api.set_instrument(&gear, KTNI_TYPE_INT16, "Gear");
    api.set_instrument(&brake, KTNI_TYPE_BOOL, "Brake");
    capture.send_results.push_back(
        api.send(floats.data(), static_cast<int>(floats.size()), n, 0.01 * n, 0.0));
    Drain(replies, capture.replies);
    Drain(animation, capture.animation);
  };
  auto request = [&](std::uint32_t id) {
    EXPECT_TRUE(requester.SendTo(simulation_address, ctrl_receive_port, Request(id)));
  };

  frame(1);  // not started: nothing streams
  request(KTNI_REQUEST_CONFIG_DATA);
  frame(2);
  request(KTNI_REQUEST_START_ANIMATION);
  frame(3);
  for (int n = 4; n <= 8; ++n) frame(n);
  request(KTNI_REQUEST_STOP_ANIMATION);
  frame(9);
  frame(10);
  // Two requests in one poll are both answered, one per datagram.
  request(KTNI_REQUEST_CONFIG_DATA);
  request(KTNI_REQUEST_START_ANIMATION);
  frame(11);
  frame(12);
  return capture;
}

class BoardBuildTest : public BoardTest {
 protected:
  void SetUp() override {
    g_config_requests = g_start_requests = g_stop_requests = 0;
    BoardTest::SetUp();
  }
};

TEST_F(BoardBuildTest, AnswersTheVisualisationAndStreamsLikeTheSocketBuild) {
  kt::FakeClock clock;  // the socket build's waits
  kt::ScopedClock scoped_clock(clock);
  UdpPeer replies("127.0.0.1");
  UdpPeer animation("127.0.0.1");
  UdpPeer requester("127.0.0.1");
  ASSERT_TRUE(replies.ok() && animation.ok() && requester.ok());
  const std::uint16_t ctrl_port = FreePort("0.0.0.0");

  // The board build, linked in: the simulated board answers on 127.0.0.2.
  const SenderApi board_api{KTNISetup, KTNISendAnimationData, KTNISetInstrumentData, KTNIClose};
  const Capture board =
      RunSession(board_api, "127.0.0.2", "127.0.0.2", ctrl_port, replies, animation, requester);
  board_api.close();
  EXPECT_EQ(g_config_requests, 2);
  EXPECT_EQ(g_start_requests, 2);
  EXPECT_EQ(g_stop_requests, 1);
  EXPECT_TRUE(board_->ProtocolErrors().empty());
  board_.reset();  // releases the module's sockets

  // The socket build, loaded as the shared library a Windows simulation would load.
  void* library = ::dlopen(KT_NETWORK_W32_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  SenderApi socket_api{};
  socket_api.setup = reinterpret_cast<decltype(socket_api.setup)>(::dlsym(library, "KTNISetup"));
  socket_api.send =
      reinterpret_cast<decltype(socket_api.send)>(::dlsym(library, "KTNISendAnimationData"));
  socket_api.set_instrument = reinterpret_cast<decltype(socket_api.set_instrument)>(
      ::dlsym(library, "KTNISetInstrumentData"));
  socket_api.close = reinterpret_cast<decltype(socket_api.close)>(::dlsym(library, "KTNIClose"));
  ASSERT_TRUE(socket_api.setup && socket_api.send && socket_api.set_instrument && socket_api.close);
  const Capture sockets =
      RunSession(socket_api, "127.0.0.1", "127.0.0.1", ctrl_port, replies, animation, requester);
  socket_api.close();
  ::dlclose(library);

  // Configuration and start replies, stop reply, and every animation datagram: byte for byte.
  ASSERT_FALSE(board.replies.empty());
  ASSERT_FALSE(board.animation.empty());
  EXPECT_EQ(board.replies.size(), sockets.replies.size());
  EXPECT_EQ(board.replies, sockets.replies);
  EXPECT_EQ(board.animation.size(), sockets.animation.size());
  EXPECT_EQ(board.animation, sockets.animation);
  EXPECT_EQ(board.send_results, sockets.send_results);

  // Replies came for both configuration requests, both starts and the stop.
  int config = 0, start = 0, stop = 0;
  for (const Bytes& r : board.replies) {
    std::uint32_t id = 0;
    std::memcpy(&id, r.data(), 4);
    config += id == KTNI_REPLY_CONFIG_DATA;
    start += id == KTNI_REPLY_START_ANIMATION;
    stop += id == KTNI_REPLY_STOP_ANIMATION;
  }
  EXPECT_GE(config, 2);
  EXPECT_GE(start, 2);
  EXPECT_EQ(stop, 1);
  for (const Bytes& d : board.animation) EXPECT_LE(d.size(), 1472u);
}

TEST_F(BoardBuildTest, SetupWithoutABoardStopsAtTheInitialisationError) {
  // "Avoid exit": the driver returns its error instead of ending the application. Index 3 finds
  // no Ethernet board (there is one, in slot 2), so the base is 0.
  zlb_avoid_exit = 1;
  KTNISetupParameters p{};
  p.bodyNames = "Car";
  p.numBodies = 1;
  p.ctrlOutBufferSize = 400;
  p.ctrlInBufferSize = 64;
  p.ctrlSendPort = 7002;
  p.ctrlReceivePort = 7001;
  p.instrumentNames = "";
  p.instrumentUnits = "";
  p.animationPort = 7003;
  p.animationOutBufferSize = 1472;
  p.remoteIp = "127.0.0.1";
  p.localIp = "127.0.0.2";
  p.boardIndex = 3;
  EXPECT_EQ(KTNISetup(&p), 2);
  EXPECT_EQ(zlb_exit_val, 1);
  // No board memory was touched after the error (TearDown reports bus faults), no socket opened.
  EXPECT_TRUE(kt::rtlib::BusFaults().empty());
  EXPECT_TRUE(board_->ProtocolErrors().empty());
  const float pose[12] = {};
  EXPECT_EQ(KTNISendAnimationData(pose, 12, 1, 0.0, 0.0), -1);
  KTNIClose();
  zlb_avoid_exit = 0;
  zlb_exit_val = 0;
}

}  // namespace
}  // namespace etb7720_test
