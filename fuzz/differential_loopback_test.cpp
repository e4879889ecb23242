// A differential check beside the fuzzers: random configurations (bodies, instrument types,
// names, control and animation buffer sizes) go through the sender library and come back
// through the network data point over loopback. Every delivered frame must equal, bit for bit,
// what the simulation handed to the library; the expectation is computed here from the inputs,
// not by the receiver's code. The fuzzers find crashes; this finds misplaced values.
//
// KT_DIFFERENTIAL_RUNS=n runs n configurations (default 24); KT_DIFFERENTIAL_SEED picks the
// first seed (default 1).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "udp_broadcast_receiver.h"
#include "feedcore/simulation_data_frame.h"
#include "feedcore/simulation_data_frames.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/host/interfaces.h"
#include "ktni/ktni_api.h"
#include "point_fixture.h"
#include "sim_control_link.h"
#include "wirefeed.h"

namespace {

// A read right after a send sees what reached the socket: the reader thread is waited for
// (only tests do that; the program never waits for it).
const bool kSettledReads = (Wirefeed::SetSettledAnimationReads(true), true);

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhTInstrumentVariant;

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

// The wire types as the protocol defines them: bytes on the wire and the variant code a
// receiver reports (1 int8 ... 13 bool).
int WireBytes(int type) {
  static const int kBytes[14] = {0, 1, 2, 4, 8, 8, 1, 2, 4, 8, 8, 4, 8, 1};
  return kBytes[type];
}
std::int32_t VariantCode(int type) {
  static const std::int32_t kCodes[14] = {10, 0, 2, 4, 6, 6, 1, 3, 5, 7, 7, 8, 10, 12};
  return kCodes[type];
}

struct Configuration {
  int bodies = 1;
  std::vector<int> types;
  std::vector<std::string> names, units;
  std::string body_names;
  int anim_out = 1472;
  int ctrl_out = 1472;
};

std::string Join(const std::vector<std::string>& list) {
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) text += (i ? "|" : "") + list[i];
  return text;
}

Configuration RandomConfiguration(std::mt19937& rng) {
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
  };
  Configuration c;
  // Mostly small scenes, now and then up to the point's limits (500 bodies, 300 instruments).
  c.bodies = pick(0, 3) == 0 ? pick(1, 500) : pick(1, 40);
  const int instruments = pick(0, 3) == 0 ? pick(0, 300) : pick(0, 24);
  std::vector<std::string> bodies;
  for (int i = 0; i < c.bodies; ++i) bodies.push_back("B" + std::to_string(i) + "_" + std::to_string(pick(0, 99)));
  c.body_names = Join(bodies);
  static const char* kUnits[] = {"", "m", "m/s", "rad", "1/min"};
  for (int k = 0; k < instruments; ++k) {
    c.types.push_back(pick(1, 13));
    c.names.push_back("I" + std::to_string(k));
    c.units.push_back(kUnits[pick(0, 4)]);
  }
  // Small animation buffers cut poses and instruments over many datagrams, the instruments over
  // several instrument-only datagrams; small control buffers cut the configuration reply.
  c.anim_out = pick(0, 2) == 0 ? pick(40, 120) : pick(121, 1472);
  c.ctrl_out = pick(0, 2) == 0 ? pick(64, 160) : pick(161, 1472);
  return c;
}

// One frame as the simulation hands it over.
struct SentFrame {
  int number = 0;
  double time_stamp = 0;
  std::vector<float> poses;
  std::vector<std::array<std::uint8_t, 8>> values;
};

class DifferentialLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    port1_ = kt::datapath::FreeUdpPort();
    port2_ = kt::datapath::FreeUdpPort();
    port3_ = kt::datapath::FreeUdpPort();
    settings_ = kt::host::PublishDataPointBufferSettings();
    ASSERT_TRUE(settings_);
    ASSERT_TRUE(kt::host::SetNetworkSettings(port1_, port2_, port3_, "127.0.0.1"));
    // The simulation answers requests inside its send calls: one empty step per reply poll.
    Wirefeed::SetReplyWaitPump([this] { Idle(); });
  }
  void TearDown() override {
    Wirefeed::SetReplyWaitPump(nullptr);
    point_.reset();
    KTNIClose();
    kt::host::ResetHost();
  }

  // A frame that only lets the library answer requests (frame number 0 is never checked).
  void Idle() {
    if (!running_) return;
    const std::vector<float> poses(static_cast<std::size_t>(config_.bodies) * 12, 0.0f);
    KTNISendAnimationData(poses.data(), static_cast<int>(poses.size()), 0, kTimeBase, kTimeBase);
  }

  SentFrame Send(std::mt19937& rng, int number) {
    SentFrame f;
    f.number = number;
    f.time_stamp = kTimeBase + number * 0.001 + std::uniform_real_distribution<double>(0, 0.0009)(rng);
    f.poses.resize(static_cast<std::size_t>(config_.bodies) * 12);
    for (float& p : f.poses) {
      std::uint32_t bits = static_cast<std::uint32_t>(rng());
      if (((bits >> 23) & 0xFF) == 0xFF) bits &= ~(1u << 30);  // no NaN or infinity: bits stay bits
      std::memcpy(&p, &bits, 4);
    }
    f.values.resize(config_.types.size());
    for (std::size_t k = 0; k < config_.types.size(); ++k) {
      for (auto& b : f.values[k]) b = static_cast<std::uint8_t>(rng());
      EXPECT_EQ(KTNISetInstrumentData(f.values[k].data(), config_.types[k], config_.names[k].c_str()), 1);
    }
    EXPECT_EQ(KTNISendAnimationData(f.poses.data(), static_cast<int>(f.poses.size()), number,
                                    f.time_stamp, kTimeBase),
              1);
    return f;
  }

  // The first difference between a delivered frame and the frame that was sent; empty when none.
  std::string Compare(const VhCSimulationDataFrame& got, const SentFrame& sent) {
    const std::size_t samples = static_cast<std::size_t>(config_.bodies) + config_.types.size();
    if (got.GetCount() != samples) return "sample count " + std::to_string(got.GetCount());
    for (int i = 0; i < config_.bodies; ++i) {
      const float* p = sent.poses.data() + static_cast<std::size_t>(i) * 12;
      const auto* m = const_cast<VhCSimulationDataFrame&>(got).GetSimulationData(i)->GetMatrix4x4();
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          if (std::memcmp(&m[r][c], &p[3 * c + r], 4) != 0)
            return "body " + std::to_string(i) + " rotation " + std::to_string(r) + std::to_string(c);
        }
        if (std::memcmp(&m[r][3], &p[9 + r], 4) != 0) return "body " + std::to_string(i) + " position";
      }
      for (int c = 0; c < 4; ++c) {
        if (m[3][c] != 0.0f) return "body " + std::to_string(i) + " bottom row";
      }
    }
    for (std::size_t k = 0; k < config_.types.size(); ++k) {
      VhTInstrumentVariant v;
      const auto* sample =
          const_cast<VhCSimulationDataFrame&>(got).GetSimulationData(config_.bodies + static_cast<int>(k));
      if (sample->getInstrumentValue(v) != 0) return "instrument " + std::to_string(k) + " missing";
      if (v.type != VariantCode(config_.types[k])) return "instrument " + std::to_string(k) + " type";
      const int size = WireBytes(config_.types[k]);
      if (std::memcmp(v.value, sent.values[k].data(), static_cast<std::size_t>(size)) != 0)
        return "instrument " + std::to_string(k) + " value";
      for (int b = size; b < 8; ++b) {
        if (v.value[b] != 0) return "instrument " + std::to_string(k) + " high bytes";
      }
    }
    if (got.GetTimestamp() != VhCSimulationDataFrame::RoundTimeStamp(sent.time_stamp - kTimeBase))
      return "time stamp";
    return "";
  }

  void Run(std::uint32_t seed) {
    std::mt19937 rng(seed);
    config_ = RandomConfiguration(rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + std::to_string(config_.bodies) +
                 " bodies, " + std::to_string(config_.types.size()) + " instruments, animation " +
                 std::to_string(config_.anim_out) + " bytes, control " +
                 std::to_string(config_.ctrl_out) + " bytes");
    const std::string names = Join(config_.names), units = Join(config_.units);
    KTNISetupParameters p{};
    p.bodyNames = config_.body_names.c_str();
    p.numBodies = config_.bodies;
    p.ctrlOutBufferSize = config_.ctrl_out;
    p.ctrlInBufferSize = 64;
    p.ctrlSendPort = port3_;
    p.ctrlReceivePort = port2_;
    p.instrumentNames = names.c_str();
    p.instrumentUnits = units.c_str();
    p.numInstruments = static_cast<int>(config_.types.size());
    p.instrumentTypes = config_.types.empty() ? nullptr : config_.types.data();
    p.animationPort = port1_;
    p.animationOutBufferSize = config_.anim_out;
    p.remoteIp = "127.0.0.1";
    p.localIp = "127.0.0.1";
    p.trackSafe = 1;
    ASSERT_EQ(KTNISetup(&p), 0);
    running_ = true;

    point_ = std::make_unique<Wirefeed::VhCWirefeed>("Network");
    std::string bodies;
    ASSERT_EQ(point_->GetBodies(&bodies, 1), 1);
    EXPECT_EQ(bodies, config_.body_names);
    std::vector<std::string> got_names, got_units;
    point_->getInstrumentNames(got_names, false);
    point_->getInstrumentUnits(got_units, false);
    EXPECT_EQ(got_names, config_.names);
    EXPECT_EQ(got_units, config_.units);
    ASSERT_EQ(point_->OpenConnection(), 1);
    std::uint32_t id = 0;
    while (point_->GetSimulationData(id) != nullptr) {
    }
    // Batches of frames, each drained by one data step (at most 16 frames per step).
    std::vector<SentFrame> sent;
    for (int batch = 0; batch < 3; ++batch) {
      const int count = std::uniform_int_distribution<int>(1, 6)(rng);
      for (int i = 0; i < count; ++i) sent.push_back(Send(rng, static_cast<int>(sent.size()) + 1));
      const std::uint32_t before = point_->GetFrameBufferSizeEx();
      ASSERT_NE(point_->GetSimulationData(id), nullptr);
      const std::uint32_t after = point_->GetFrameBufferSizeEx();
      EXPECT_EQ(after - before, static_cast<std::uint32_t>(count));
    }
    // Every frame sent is in the buffer, in order, bit for bit.
    const auto copy = point_->CopySimulationFrameBuffer();
    ASSERT_NE(copy, nullptr);
    const auto& list = copy->GetFrameList();
    std::size_t i = 0;
    for (auto pos = list.GetHeadPosition(); pos; pos = list.Next(pos), ++i) {
      ASSERT_LT(i, sent.size()) << "more frames than were sent";
      EXPECT_EQ(Compare(*list.GetAt(pos), sent[i]), "") << "frame " << i + 1;
    }
    EXPECT_EQ(i, sent.size());
    point_->CloseConnection();
    point_.reset();
    running_ = false;
    KTNIClose();
  }

  static constexpr double kTimeBase = 50.0;
  int port1_ = 0, port2_ = 0, port3_ = 0;
  kt::com::ComPtr<IDataPointBufferSettingsService> settings_;
  std::unique_ptr<Wirefeed::VhCWirefeed> point_;
  Configuration config_;
  bool running_ = false;
};

TEST_F(DifferentialLoopback, RandomConfigurationsArriveBitExact) {
  const int runs = EnvInt("KT_DIFFERENTIAL_RUNS", 24);
  const int first = EnvInt("KT_DIFFERENTIAL_SEED", 1);
  for (int seed = first; seed < first + runs; ++seed) {
    Run(static_cast<std::uint32_t>(seed));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
