// The board platform layer over a recording fake of the Ethernet board driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_board.h"
#include "ktni/ktni_api.h"
#include "ktni/ktni_platform.h"
#include "ktni/ktni_platform_etb7720.h"
#include "ktni/ktni_wire.h"

namespace {
// These tests drive the public API and the board layer against a fake driver that records each
// call and returns preset results. A test sets up the API, sends a frame or queues a request, then
// checks the recorded calls and the callback names collected here. The layer keeps its sockets in
// static state that survives KTNIClose, so the fixture resets API, layer and fake before each
// test. Handles follow the order of opening: 1 for animation, 2 for control sending, 3 for control
// receiving, and 4 onwards after a setup that opens new ones.
std::vector<std::string> g_callbacks;
}

extern "C" {
// The three callbacks only note their name, which shows which request the core recognised and how
// often.
void KTNIOnConfigDataReq() { g_callbacks.push_back("config"); }
void KTNIOnStartAnimationReq() { g_callbacks.push_back("start"); }
void KTNIOnStopAnimationReq() { g_callbacks.push_back("stop"); }
}

namespace ktni_test {
namespace {

// The base for board index 2: 0x08000000 + 0x1000000 = 0x09000000.
constexpr std::uint32_t kBase2 = 0x08000000u + 2 * 0x800000u;
const Ip kLocal = {10, 1, 168, 192};
const Ip kRemote = {20, 1, 168, 192};

// The field valid is the exact return value, 1 or 0; bytes counts only when it is 1.
struct InetCase {
  const char* text;
  int valid;
  Ip bytes;
};

class InetAddrTest : public ::testing::TestWithParam<InetCase> {};

// The 0xAA filling proves that a refused address leaves the output untouched: Inet_addr gathers
// the parts in a local array and copies them only after the whole text has passed.
TEST_P(InetAddrTest, ParsesDottedAddresses) {
  unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(Inet_addr(GetParam().text, out), GetParam().valid) << GetParam().text;
  const Ip expected = GetParam().valid ? GetParam().bytes : Ip{0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ((Ip{out[0], out[1], out[2], out[3]}), expected) << GetParam().text;
  EXPECT_EQ(UIsValidIP(GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, InetAddrTest,
                         ::testing::Values(InetCase{"0.0.0.0", 1, {0, 0, 0, 0}},
                                           InetCase{"192.168.1.10", 1, {10, 1, 168, 192}},
                                           InetCase{"255.255.255.255", 1, {255, 255, 255, 255}},
                                           InetCase{"01.002.3.4", 1, {4, 3, 2, 1}},
                                           InetCase{"1234.1.1.1", 0, {}}, InetCase{".1.1.1", 0, {}},
                                           InetCase{"1.1.1", 0, {}}, InetCase{"1.1.1.1x", 0, {}},
                                           InetCase{"1.1..1", 0, {}}, InetCase{"", 0, {}},
                                           InetCase{" 1.1.1.1", 0, {}}, InetCase{"1.1.1.1.", 0, {}},
                                           // Parts above 255 and a trailing dot are refused.
                                           InetCase{"256.1.1.1", 0, {}},
                                           InetCase{"1.1.1.300", 0, {}},
                                           InetCase{"1.1.1.", 0, {}}));

TEST(BoardHelpers, NullAddressIsInvalid) {
  unsigned char out[4];
  EXPECT_EQ(Inet_addr(nullptr, out), 0);
  EXPECT_EQ(UIsValidIP(nullptr), 0);
}

// Parsing stops at the first non-digit and keeps what it has; no digits at all give 0, the same as
// a null text.
TEST(BoardHelpers, AtoiReadsDigitsUpToTheFirstOtherCharacter) {
  EXPECT_EQ(Atoi("123"), 123);
  EXPECT_EQ(Atoi("-45"), -45);
  EXPECT_EQ(Atoi("12ab"), 12);
  EXPECT_EQ(Atoi(""), 0);
  EXPECT_EQ(Atoi(nullptr), 0);
}

// The text must reach the driver as the argument of "%s". Used as the format itself, its %s and %n
// would read and write through arguments that do not exist.
TEST(BoardHelpers, PlatformDebugPassesTextAsAnArgument) {
  ResetBoard();
  PlatformDebug("100%s%n%d");
  EXPECT_EQ(Board().infoMessages, std::vector<std::string>{"0/2047/100%s%n%d"});
}

TEST(BoardHelpers, NoAddressList) {
  char* list[2] = {};
  EXPECT_EQ(KTNIUGetIPAdresses(list, 2), 0);
}

class BoardLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the layer reset, a test would reuse the sockets of the one before and record no open
    // calls.
    KTNIClose();
    KTNIPlatformEtb7720Reset();
    ResetBoard();
    g_callbacks.clear();
  }
  void TearDown() override {
    KTNIClose();
    KTNIPlatformEtb7720Reset();
  }
  // The pointers refer to string literals, so the returned copy stays valid and a test may change
  // single fields.
  static KTNISetupParameters Params() {
    KTNISetupParameters p{};
    p.bodyNames = "Car";
    p.numBodies = 1;
    p.ctrlOutBufferSize = 1472;
    p.ctrlInBufferSize = 64;
    p.ctrlSendPort = 7002;
    p.ctrlReceivePort = 7001;
    p.instrumentNames = "";
    p.instrumentUnits = "";
    p.animationPort = 7003;
    p.animationOutBufferSize = 1472;
    p.remoteIp = "192.168.1.20";
    p.localIp = "192.168.1.10";
    // The layer narrows the index to one byte, so 0x102 selects board 2.
    p.boardIndex = 0x102;
    return p;
  }
  // Handle 3 is the receiver of the first setup after a reset; a datagram queued here does not
  // reach a receiver opened later under another handle.
  static void Request(std::uint32_t id, Ip source = kRemote) {
    std::vector<std::uint8_t> d(4);
    KTNIStore(d.data(), id);
    Board().pending.push_back({3, source, d});
  }
  // Twelve floats are one body, so a frame is 32 + 48 = 80 bytes. The result is 1 when sent and -1
  // without a successful setup.
  static int SendFrame() {
    float f[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    return KTNISendAnimationData(f, 12, 1, 0.1, 0);
  }
};

TEST_F(BoardLayerTest, SetupInitialisesTheBoardAndOpensThreeSockets) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  ASSERT_EQ(Board().peripheralQueries.size(), 1u);
  EXPECT_EQ(Board().peripheralQueries[0], std::make_pair(0xED040000u, 2));
  const auto init = Board().Calls("init");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].base, kBase2);
  EXPECT_EQ(init[0].ip, kLocal);
  const auto opens = Board().Calls("open");
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(opens[0].port, 7003);
  EXPECT_EQ(opens[1].port, 7002);
  EXPECT_EQ(opens[2].port, 7001);
  for (const auto& o : opens) {
    EXPECT_EQ(o.ip, kLocal);
    EXPECT_EQ(o.base, kBase2);
    EXPECT_FLOAT_EQ(o.timeout, 1.0f);
  }
}

TEST_F(BoardLayerTest, FrameIsPolledThenSentToTheAnimationPort) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  Board().calls.clear();
  EXPECT_EQ(SendFrame(), 1);
  ASSERT_EQ(Board().calls.size(), 2u);
  const BoardCall& poll = Board().calls[0];
  EXPECT_EQ(poll.name, "receive");
  EXPECT_EQ(poll.handle, 3);
  EXPECT_EQ(poll.port, 64);     // the control-in size
  EXPECT_EQ(poll.ip, kRemote);  // only the visualisation's requests
  EXPECT_FLOAT_EQ(poll.timeout, 0.0f);
  const BoardCall& send = Board().calls[1];
  EXPECT_EQ(send.name, "send");
  EXPECT_EQ(send.handle, 1);
  EXPECT_EQ(send.ip, kRemote);
  EXPECT_EQ(send.port, 7003);
  EXPECT_EQ(send.data.size(), 32u + 48u);
  EXPECT_FLOAT_EQ(send.timeout, 20.0f);
}

TEST_F(BoardLayerTest, RequestDuringAFrameIsAnsweredAndTheDatagramDropped) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  Board().calls.clear();
  Request(KTNI_REQUEST_CONFIG_DATA);
  SendFrame();
  EXPECT_EQ(g_callbacks, std::vector<std::string>{"config"});
  // The only send is the reply on the control socket. AnimationSocketSend returns as soon as its
  // poll has taken a request, so the frame's own datagram never goes out.
  const auto sends = Board().Calls("send");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].handle, 2);
  EXPECT_EQ(sends[0].port, 7002);
  // The board build always reports track safety.
  EXPECT_EQ(sends[0].data[16], 1);
  EXPECT_EQ(sends[0].data.size(), 36u + 4u);
}

TEST_F(BoardLayerTest, RequestsFromOtherSendersAreNotTaken) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  Request(KTNI_REQUEST_CONFIG_DATA, Ip{99, 1, 168, 192});
  EXPECT_EQ(CtrlSocketReceive(), 0);
  EXPECT_TRUE(g_callbacks.empty());
}

// An all-zero remote is a valid address and makes the source filter accept any sender. The 4
// returned is the request's length in bytes.
TEST_F(BoardLayerTest, AnyRemoteTakesRequestsFromAnyone) {
  KTNISetupParameters p = Params();
  p.remoteIp = "0.0.0.0";
  ASSERT_EQ(KTNISetup(&p), 0);
  Request(KTNI_REQUEST_STOP_ANIMATION, Ip{99, 1, 168, 192});
  EXPECT_EQ(CtrlSocketReceive(), 4);
  EXPECT_EQ(g_callbacks, std::vector<std::string>{"stop"});
}

// CtrlSocketReceive turns a negative driver result into 0, so AnimationSocketSend carries on with
// the frame.
TEST_F(BoardLayerTest, ReceiveErrorIsNotARequestAndCostsNoDatagram) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  Board().receiveError = -1036;
  Board().calls.clear();
  SendFrame();
  EXPECT_TRUE(g_callbacks.empty());
  EXPECT_EQ(Board().Calls("send").size(), 1u);
  EXPECT_EQ(CtrlSocketReceive(), 0);
}

// 0x10000 has zero low bits and counts as sent, giving the length 40. -1048 ends in 0xFBE8, which
// is not zero, so the result is 0.
TEST_F(BoardLayerTest, SendResultLooksAtTheLow16BitsOnly) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  Board().sendResult = 0x10000;
  EXPECT_EQ(KTNIStartAnimationNotify(), 40);
  Board().sendResult = -1048;
  EXPECT_EQ(KTNIStartAnimationNotify(), 0);
}

// OpenOnce compares each record's port with the new one, so all three differ and open again; the
// second animation socket gets handle 4.
TEST_F(BoardLayerTest, NewSetupWithOtherPortsOpensNewSockets) {
  KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  KTNIClose();
  p.animationPort = 8003;
  p.ctrlSendPort = 8002;
  p.ctrlReceivePort = 8001;
  ASSERT_EQ(KTNISetup(&p), 0);
  const auto opens = Board().Calls("open");
  ASSERT_EQ(opens.size(), 6u);
  EXPECT_EQ(opens[3].port, 8003);
  EXPECT_EQ(opens[4].port, 8002);
  EXPECT_EQ(opens[5].port, 8001);
  Board().calls.clear();
  SendFrame();
  const auto sends = Board().Calls("send");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].port, 8003);
  EXPECT_EQ(sends[0].handle, 4);
}

// The remote address is no part of the reuse check: OpenOnce just overwrites it in the record. The
// receive filter reads the control sender's record, so it follows the change too.
TEST_F(BoardLayerTest, NewSetupWithTheSamePortsKeepsTheSocketsAndTakesANewRemote) {
  KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  KTNIClose();
  p.remoteIp = "192.168.1.30";
  ASSERT_EQ(KTNISetup(&p), 0);
  EXPECT_EQ(Board().Calls("open").size(), 3u);
  Board().calls.clear();
  SendFrame();
  const auto sends = Board().Calls("send");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].ip, (Ip{30, 1, 168, 192}));
  EXPECT_EQ(Board().Calls("receive")[0].ip, (Ip{30, 1, 168, 192}));
}

// The ports are unchanged here; the differing local bytes alone force three new opens.
TEST_F(BoardLayerTest, NewLocalAddressOpensNewSockets) {
  KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  KTNIClose();
  p.localIp = "192.168.1.11";
  ASSERT_EQ(KTNISetup(&p), 0);
  const auto opens = Board().Calls("open");
  ASSERT_EQ(opens.size(), 6u);
  EXPECT_EQ(opens[5].ip, (Ip{11, 1, 168, 192}));
}

TEST_F(BoardLayerTest, BoardInitialisationErrorStopsTheSetup) {
  // The driver returns its error when the application asked it not to end ("avoid exit").
  Board().initResult = -1;
  const KTNISetupParameters p = Params();
  EXPECT_EQ(KTNISetup(&p), 2);
  EXPECT_EQ(Board().Calls("init").size(), 1u);
  EXPECT_TRUE(Board().Calls("open").empty());
  // A failed setup leaves the API unable to send, hence -1 and not a dropped frame.
  EXPECT_EQ(SendFrame(), -1);
  // Nothing of the failed setup stays: a later setup on a working board initialises it again.
  Board().initResult = 0;
  EXPECT_EQ(KTNISetup(&p), 0);
  // The counts run over both setups: one init each, while all three opens belong to the second.
  EXPECT_EQ(Board().Calls("init").size(), 2u);
  EXPECT_EQ(Board().Calls("open").size(), 3u);
}

// A plain function pointer is enough for change, since the lambdas capture nothing. An openResult
// of 0 means the driver would succeed, so the failure must come from the parameters.
struct BoardFailure {
  const char* what;
  void (*change)(KTNISetupParameters&);
  int openResult;
};

class BoardFailureTest : public BoardLayerTest,
                         public ::testing::WithParamInterface<BoardFailure> {};

TEST_P(BoardFailureTest, SetupFails) {
  KTNISetupParameters p = Params();
  GetParam().change(p);
  Board().openResult = GetParam().openResult;
  EXPECT_EQ(KTNISetup(&p), 2) << GetParam().what;
  EXPECT_EQ(SendFrame(), -1);
}

// A bad or null local address stops SocketInitInterface before the board is initialised. A bad
// remote is refused in OpenOnce before the driver is asked to open. The last two cases show that
// any non-zero open result fails, positive or negative.
INSTANTIATE_TEST_SUITE_P(
    Faults, BoardFailureTest,
    ::testing::Values(
        BoardFailure{"bad local", [](KTNISetupParameters& p) { p.localIp = "1.2.3"; }, 0},
        BoardFailure{"null local", [](KTNISetupParameters& p) { p.localIp = nullptr; }, 0},
        BoardFailure{"bad remote", [](KTNISetupParameters& p) { p.remoteIp = "1.2.3.256"; }, 0},
        BoardFailure{"driver open error", [](KTNISetupParameters&) {}, -1042},
        BoardFailure{"module fault code", [](KTNISetupParameters&) {}, 5}));

}  // namespace
}  // namespace ktni_test
