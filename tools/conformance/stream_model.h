// A deterministic simulation for data path tests: the sender library streams frames whose every
// float and instrument value is a function of the frame number, so a receiver can check each
// delivered frame bit for bit (and see at once when a frame mixes data of two frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feedcore/simulation_data_frame.h"

namespace kt::datapath {

struct StreamShape {
  int bodies = 1;
  int instruments = 0;
  int first_type = 1;  // instrument k has wire type 1 + (first_type - 1 + k % type_cycle) % 13
  int type_cycle = 13;  // 1: every instrument has first_type
  int anim_out = 1472;
  int ctrl_out = 1472;
  std::string local_ip = "127.0.0.1";  // the board build's module answers on 127.0.0.2
};

// Wire type code of instrument k.
int WireType(const StreamShape& shape, int k);
// Bytes a value of the wire type takes on the wire.
int WireSize(int wire_type);
// The instrument variant code a receiver must report for the wire type.
std::int32_t ExpectedVariantCode(int wire_type);

// Float i of frame n. Float 0 is the frame number itself; the others are pseudo-random bit
// patterns (never NaN) so that any misplaced or mixed-in float is noticed.
float PoseFloat(int frame, int i);
// The 8 value bytes of instrument k in frame n (only the first WireSize bytes go on the wire).
void InstrumentBytes(int frame, int k, std::uint8_t (&bytes)[8]);

// The simulation side: KTNISetup with the shape's names and types, then one frame per Step.
class StreamSimulation {
 public:
  StreamSimulation() = default;
  ~StreamSimulation();
  StreamSimulation(const StreamSimulation&) = delete;
  StreamSimulation& operator=(const StreamSimulation&) = delete;

  // Sets the library up: requests on request_port, replies to reply_port, frames to anim_port.
  // KTNISetup's result (0 ok).
  int Start(const StreamShape& shape, int anim_port, int request_port, int reply_port);
  void Stop();
  bool Running() const { return running_; }

  // Sends frame number `frame` (poses and all instrument values) with the current time base.
  // The send call also answers waiting requests. KTNISendAnimationData's result.
  int Send(int frame);
  // Sends the next frame number.
  int Step() { return Send(++last_frame_); }

  double TimeStamp(int frame) const { return time_base_ + frame * 0.001; }
  void SetTimeBase(double t) { time_base_ = t; }
  double TimeBase() const { return time_base_; }
  int LastFrame() const { return last_frame_; }
  void SetLastFrame(int n) { last_frame_ = n; }
  const StreamShape& Shape() const { return shape_; }
  const std::string& BodyNames() const { return body_names_; }
  const std::vector<std::string>& InstrumentNames() const { return names_; }
  const std::vector<std::string>& InstrumentUnits() const { return units_; }

 private:
  StreamShape shape_;
  bool running_ = false;
  int last_frame_ = 0;
  double time_base_ = 100.0;
  std::string body_names_;
  std::string names_text_;
  std::string units_text_;
  std::vector<std::string> names_;
  std::vector<std::string> units_;
  std::vector<int> types_;
  std::vector<float> poses_;
};

// Checks a delivered frame against frame n of the shape with the given time base: sample count,
// every pose bit for bit (transposed into the 4x4 matrix, bottom row zero), every instrument
// value with its variant code, and the time stamp (time minus time base, rounded as frames
// round). Empty when it matches, else the first difference.
std::string CheckFrame(const SimulationDataPoints::VhCSimulationDataFrame& frame,
                       const StreamShape& shape, int n, double time_base);

// The frame number a delivered frame claims (its float 0); -1 when it has no body sample.
int FrameNumberOf(const SimulationDataPoints::VhCSimulationDataFrame& frame);

}  // namespace kt::datapath
