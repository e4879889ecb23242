// Common set-up of the API core tests over the recording platform.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "ktni/ktni_api.h"
#include "ktni/ktni_platform.h"
#include "wire_bytes.h"

namespace ktni_test {

// Gives the API core tests a valid set-up to vary and a clean start. A test fills a SetupSpec,
// CoreTest::Setup turns it into parameters and calls KTNISetup, and Request queues an id that the
// core sees at its next poll. The parameters point into the strings and types of the spec, so the
// spec must outlive their use and stay unchanged meanwhile.
struct SetupSpec {
  std::string bodies;
  int numBodies = 0;
  std::string names;
  std::string units;
  std::vector<int> types;
  int ctrlOut = 1472;
  int ctrlIn = 64;
  int animOut = 1472;
  int limitPackets = 0;
  int maneuver = 0;
  int trackSafe = 0;

  KTNISetupParameters Params() const {
    KTNISetupParameters p{};
    p.bodyNames = bodies.c_str();
    p.numBodies = numBodies;
    p.ctrlOutBufferSize = ctrlOut;
    p.ctrlInBufferSize = ctrlIn;
    p.ctrlSendPort = 5002;
    p.ctrlReceivePort = 5001;
    p.instrumentNames = names.c_str();
    p.instrumentUnits = units.c_str();
    p.numInstruments = static_cast<int>(types.size());
    p.instrumentTypes = types.empty() ? nullptr : types.data();
    p.animationPort = 5003;
    p.animationOutBufferSize = animOut;
    p.remoteIp = "10.0.0.2";
    p.localIp = "10.0.0.1";
    p.boardIndex = 0;
    p.limitPackets = limitPackets;
    p.maneuverSupported = maneuver;
    p.trackSafe = trackSafe;
    return p;
  }
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Closing comes before the reset, so that whatever the close does to the fake's records is
    // wiped before the test starts counting.
    KTNIClose();
    ResetFake();
  }
  void TearDown() override {
    KTNIClose();
    EXPECT_EQ(Fake().liveAllocations, 0) << "the core leaked or double-freed a buffer";
  }
  int Setup(const SetupSpec& spec) {
    const KTNISetupParameters p = spec.Params();
    return KTNISetup(&p);
  }
  static void Request(std::uint32_t id) { Fake().pendingRequests.push_back(Wire().u32(id)); }
  // Polls once through the animation path's null-data poll.
  static void PollOnce() { CtrlSocketReceive(); }
};

}  // namespace ktni_test
