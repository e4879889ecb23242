// The data path under a hostile network: the sender library streams through the impairment
// relay to the network data point. Whatever arrives, the point must not crash or hang, one data
// step takes at most 16 frames, and every frame it delivers is exactly one frame the simulation
// sent, complete and unmixed. KT_SOAK=1 runs every scenario a hundred times longer.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>
#include <string>

#include "kt/base/log.h"
#include "kt/impair/udp_impair.h"
#include "point_fixture.h"
#include "stream_model.h"
#include "udp_broadcast_receiver.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KT_TEST_ASAN 1
#endif
#ifdef KT_TEST_ASAN
// From the AddressSanitizer run-time (its header is not installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kt::datapath {
namespace {

// A read right after a send sees what reached the socket: the reader thread is waited for
// (only tests do that; the program never waits for it).
const bool kSettledReads = (Wirefeed::SetSettledAnimationReads(true), true);

using kt::impair::ImpairSettings;
using kt::impair::UdpImpairRelay;
using SimulationDataPoints::VhCSimulationDataFrame;

// Bytes the heap holds for live allocations.
std::size_t LiveHeapBytes() {
#ifdef KT_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

bool Soak() {
  const char* soak = std::getenv("KT_SOAK");
  return soak && *soak && std::string(soak) != "0";
}

struct Scenario {
  const char* name;
  ImpairSettings settings;
  int bodies;
  int instruments;
  int frames;
  int anim_out = 1472;  // small: the instruments of a frame span several datagrams
  int one_type = 0;     // a wire type for every instrument (0: all 13 in turn)
};

void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

ImpairSettings Make(const std::string& spec) {
  ImpairSettings s;
  std::string error;
  EXPECT_TRUE(kt::impair::ParseImpairSpec(spec, &s, &error)) << error;
  return s;
}

class ImpairmentTest : public DataPathFixture, public ::testing::WithParamInterface<Scenario> {
 protected:
  void TearDown() override {
    relay_.reset();
    DataPathFixture::TearDown();
  }

  // One data step: GetSimulationData once, then every frame it put into the (emptied) buffer is
  // checked and the buffer emptied again.
  void DataStep() {
    std::uint32_t id = 0;
    VhCSimulationDataFrame* newest = point_->GetSimulationData(id);
    const auto frames = BufferedFrames();
    ASSERT_LE(frames.size(), 16u) << "one call took more than 16 frames";
    if (newest) {
      ASSERT_FALSE(frames.empty());
      EXPECT_EQ(newest, frames.back());
    }
    for (const VhCSimulationDataFrame* frame : frames) {
      const int n = FrameNumberOf(*frame);
      ++delivered_;
      if (relay_->WasFlipped(n)) {
        // A frame some of whose datagrams had header bits flipped: its shape only.
        ++tainted_;
        EXPECT_EQ(frame->GetCount(), static_cast<std::uint32_t>(shape_.bodies + shape_.instruments));
        continue;
      }
      ASSERT_GT(n, 0);
      ASSERT_LE(n, sim_.LastFrame());
      if (relay_->WasDamaged(n) && copies_impossible_) {
        ADD_FAILURE() << "frame " << n << " was delivered although one of its datagrams was lost";
      }
      const std::string error = CheckFrame(*frame, shape_, n, sim_.TimeBase());
      ASSERT_EQ(error, "") << "delivered frame is not the frame that was sent";
      if (!seen_[static_cast<std::size_t>(n)]) ++distinct_;
      seen_[static_cast<std::size_t>(n)] = 1;
    }
    point_->ClearFrameBuffer();
  }

  std::unique_ptr<UdpImpairRelay> relay_;
  StreamShape shape_;
  std::uint64_t delivered_ = 0;
  std::uint64_t tainted_ = 0;
  bool copies_impossible_ = false;  // no duplicates, replays or flips: a damaged frame is lost
  std::size_t distinct_ = 0;
  std::vector<char> seen_;  // by frame number, sized before the run so memory stays flat
};

TEST_P(ImpairmentTest, DeliversOnlyWholeUnmixedFramesAndStaysBounded) {
  const Scenario& scenario = GetParam();
  shape_.bodies = scenario.bodies;
  shape_.instruments = scenario.instruments;
  shape_.anim_out = scenario.anim_out;
  if (scenario.one_type != 0) {
    shape_.first_type = scenario.one_type;
    shape_.type_cycle = 1;
  }
  relay_ = std::make_unique<UdpImpairRelay>(scenario.settings);
  copies_impossible_ = scenario.settings.duplicate == 0 && scenario.settings.flood == 0 &&
                       scenario.settings.bit_flip == 0 && scenario.settings.foreign == 0;
  ASSERT_TRUE(relay_->Open(port1_));
  StartSimulation(shape_, relay_->ListenPort());
  CreatePoint();
  pump_ = [this] {
    sim_.Step();
    relay_->Pump();
  };
  ASSERT_EQ(point_->OpenConnection(), 1);
  point_->ClearFrameBuffer();

  const int frames = scenario.frames * (Soak() ? 100 : 1);
  seen_.assign(static_cast<std::size_t>(frames) + 4096, 0);
  std::mt19937 steps(static_cast<unsigned>(scenario.settings.seed));
  std::size_t heap_at_quarter = 0;
  int until_data_step = 1;
  for (int f = 0; f < frames; ++f) {
    sim_.Step();
    relay_->Pump();
    if (--until_data_step == 0) {
      DataStep();
      if (HasFatalFailure()) return;
      // Sometimes more than 16 frames wait for a data step.
      until_data_step = 1 + static_cast<int>(steps() % 24);
    }
    if (f == frames / 4) heap_at_quarter = LiveHeapBytes();
  }
  relay_->Flush();
  for (int i = 0; i < 64; ++i) {
    DataStep();
    if (HasFatalFailure()) return;
  }
  const std::size_t heap_at_end = LiveHeapBytes();

  const Wirefeed::VhTReceiverCounters& c = point_->GetChannel()->GetReceiver()->Counters();
  const auto& r = relay_->Counters();
  kt::Logf(kt::LogLevel::kInfo, "impairment",
           "%s: sent %d, delivered %llu (%zu distinct, %llu with flipped headers); relay lost %llu "
           "dup %llu reord %llu trunc %llu flip %llu over %llu empty %llu foreign %llu floods %llu",
           scenario.name, sim_.LastFrame(), (unsigned long long)delivered_, distinct_,
           (unsigned long long)tainted_, (unsigned long long)r.lost,
           (unsigned long long)r.duplicated, (unsigned long long)r.reordered,
           (unsigned long long)r.truncated, (unsigned long long)r.flipped,
           (unsigned long long)r.oversize, (unsigned long long)r.zero_length,
           (unsigned long long)r.foreign, (unsigned long long)r.floods);
  std::printf("[ counters ] %s: relay received %llu; receiver datagrams %llu rejected %llu "
              "out_of_order %llu duplicates %llu foreign %llu oversize %llu empty %llu "
              "incomplete %llu frames %llu kernel_drops %llu; delivered %llu distinct %zu\n",
              scenario.name, (unsigned long long)r.received, (unsigned long long)c.datagrams,
              (unsigned long long)c.rejected, (unsigned long long)c.out_of_order,
              (unsigned long long)c.duplicates, (unsigned long long)c.foreign,
              (unsigned long long)c.truncated, (unsigned long long)c.empty,
              (unsigned long long)c.incomplete_frames, (unsigned long long)c.frames,
              (unsigned long long)c.kernel_drops, (unsigned long long)delivered_, distinct_);

  // The stream got through (unless the scenario loses or spoils nearly everything).
  EXPECT_GT(distinct_, static_cast<std::size_t>(frames) / 4);
  EXPECT_EQ(c.frames, delivered_);
  if (c.kernel_drops == 0 && r.floods == 0) {
    // Nothing the relay sent was lost in the kernel: every extra was seen for what it is.
    EXPECT_EQ(c.foreign, r.foreign);
    EXPECT_EQ(c.truncated, r.oversize);
    EXPECT_EQ(c.empty, r.zero_length);
  }
  if (r.lost == 0 && r.truncated == 0 && r.flipped == 0 && r.reordered == 0 && r.floods == 0 &&
      c.kernel_drops == 0) {
    std::size_t first = 1;
    while (first < seen_.size() && !seen_[first]) ++first;
    EXPECT_EQ(distinct_, static_cast<std::size_t>(sim_.LastFrame()) - first + 1)
        << "a frame was lost although every datagram arrived";
  }
  // Memory stays flat: the receiver and the point allocate nothing per datagram that lives on.
  EXPECT_LT(heap_at_end, heap_at_quarter + (1u << 20))
      << "heap grew from " << heap_at_quarter << " to " << heap_at_end;
  point_->CloseConnection();
}

const Scenario kScenarios[] = {
    {"Clean", Make("seed=1"), 31, 13, 300},
    {"Loss", Make("seed=2,loss=0.05"), 31, 13, 300},
    {"Duplicate", Make("seed=3,duplicate=0.1"), 31, 13, 300},
    {"Reorder", Make("seed=4,reorder=0.1,reorder_depth=5"), 31, 13, 300},
    {"Truncate", Make("seed=5,truncate=0.05"), 31, 13, 300},
    {"BitFlip", Make("seed=6,bit_flip=0.05"), 31, 13, 300},
    {"Oversize", Make("seed=7,oversize=0.05"), 31, 13, 300},
    {"ZeroLength", Make("seed=8,zero_length=0.1"), 31, 13, 300},
    {"Foreign", Make("seed=9,foreign=0.2"), 31, 13, 300},
    {"Flood", Make("seed=10,flood=0.02,flood_count=200"), 31, 13, 300},
    {"EverythingSmallFrames", Make("seed=11,loss=0.02,duplicate=0.03,reorder=0.03,truncate=0.02,"
                                   "bit_flip=0.02,oversize=0.01,zero_length=0.01,foreign=0.02,"
                                   "flood=0.005"),
     1, 0, 600},
    {"EverythingManyInstruments", Make("seed=12,loss=0.01,duplicate=0.02,reorder=0.02,"
                                       "truncate=0.01,bit_flip=0.02,oversize=0.005,"
                                       "zero_length=0.01,foreign=0.01,flood=0.005"),
     30, 60, 400},
    {"EverythingFiveHundredBodies", Make("seed=13,loss=0.002,duplicate=0.005,reorder=0.005,"
                                      "truncate=0.002,bit_flip=0.005,oversize=0.002,"
                                      "zero_length=0.002,foreign=0.002,flood=0.001"),
     500, 60, 200},
    // Frames whose instrument values need several instrument-only datagrams, all of which carry
    // the same float indices: only their offset 24 places them. 300 doubles in a 512-byte
    // animation buffer: 30 values after the floats, then four datagrams of 60 and one of 30, so
    // a duplicated or swapped datagram adds up to exactly 300 values. 300 mixed instruments take
    // three more datagrams; 120 in a 128-byte buffer about six.
    {"InstrumentDatagramsDuplicate", Make("seed=14,duplicate=0.15"), 5, 300, 300, 512, 12},
    {"InstrumentDatagramsReorder", Make("seed=15,reorder=0.15,reorder_depth=3"), 5, 300, 300, 512,
     12},
    {"InstrumentDatagramsLoss", Make("seed=16,loss=0.05"), 5, 300, 300, 512, 12},
    {"InstrumentDatagramsMixedTypes", Make("seed=18,loss=0.02,duplicate=0.1,reorder=0.1"), 5, 300,
     300, 512},
    {"InstrumentDatagramsSmallBuffer", Make("seed=17,loss=0.03,duplicate=0.1,reorder=0.1"), 2, 120,
     300, 128},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, ImpairmentTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kt::datapath
