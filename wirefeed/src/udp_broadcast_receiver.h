// The animation receiver: reads the animation datagrams of a running simulation, checks each
// against the header of the protocol version the control link detected, puts frames that span
// several datagrams back together and fills frame objects with one pose per body and one value
// per instrument.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datagram_queue.h"
#include "feedcore/simulation_data.h"
#include "feedcore/simulation_data_frame.h"
#include "ktni/ktni_wire.h"
#include "timeout_socket.h"

namespace Wirefeed {

class VhCChannelNetwork;

// What happened to the datagrams a receiver saw (kept for diagnostics and tests).
struct VhTReceiverCounters {
  std::uint64_t datagrams = 0;         // received datagrams of an acceptable size
  std::uint64_t rejected = 0;          // failed validation (malformed, out of range, short)
  std::uint64_t out_of_order = 0;      // valid, but did not continue the frame being assembled
  std::uint64_t foreign = 0;           // from an address other than the simulation's
  std::uint64_t truncated = 0;         // larger than the receive buffer (dropped by the socket)
  std::uint64_t incomplete_frames = 0; // frames abandoned before they completed
  std::uint64_t frames = 0;            // frames completed and filled
  std::uint64_t duplicates = 0;        // same header as the datagram accepted before it
  std::uint64_t empty = 0;             // zero-length datagrams
  std::uint64_t kernel_drops = 0;      // dropped by the kernel for a full receive queue
  // Frame numbers skipped between consecutive completed frames (frames lost on the way when the
  // simulation numbers its frames one by one); a number at or below the last starts afresh.
  std::uint64_t skipped_frame_numbers = 0;
};

// Wire type code -> instrument variant type code, and the bytes a value of the variant code
// takes in a datagram.
std::int32_t VariantCodeFromWireType(std::int32_t wire_code);
int VariantCodeSize(std::int32_t variant_code);

// Bytes of datagrams the queue between the animation socket's reader thread and the UI thread
// holds (receivers opened afterwards; 0: the default, 64 MB, about 2.5 s of a 500-body stream
// at 1 kHz). Tests make it small to see what happens when it is full.
void SetAnimationQueueBytes(std::size_t bytes);

// The application variable that tells the user about frames lost on the way ("" while none).
inline constexpr const char* kDataLossVariable = "simulationDataLoss";

class VhCUdpBroadcastReceiver {
 public:
  // Reader results.
  static constexpr int kRejected = 1;
  static constexpr int kAccepted = 2;
  static constexpr int kCompleted = 3;

  VhCUdpBroadcastReceiver(VhCChannelNetwork* channel, int bodies, int protocol_version,
                          const std::vector<std::uint8_t>& wire_type_codes);
  virtual ~VhCUdpBroadcastReceiver();
  VhCUdpBroadcastReceiver(const VhCUdpBroadcastReceiver&) = delete;
  VhCUdpBroadcastReceiver& operator=(const VhCUdpBroadcastReceiver&) = delete;

  // Binds the socket to port at ip_text (any interface when empty). 1 on success.
  int Open(int port, const std::string& ip_text);
  // Datagrams are accepted only from this sender address (network order); 0 accepts any.
  void SetExpectedSource(std::uint32_t address_network_order) { expected_source_ = address_network_order; }

  // 1 when one complete frame was put into frame, 0 when none was waiting. Datagrams after the
  // completing one stay queued for the next call.
  int GetSimulationData(SimulationDataPoints::VhCSimulationDataFrame* frame);

  // Reads and clears the time-base restart report.
  int GetAndClearRestart();

  // Parses one datagram as the reader of the protocol version does (the socket-free core of
  // GetSimulationData; tests feed datagrams through it).
  int ParseDatagram(const std::uint8_t* data, int length,
                    SimulationDataPoints::VhCSimulationDataFrame* frame);

  int GetProtocolVersion() const { return version_; }
  int GetNumberOfBodies() const { return bodies_; }
  int GetNumberOfInstruments() const { return static_cast<int>(type_codes_.size()); }
  double GetLargestTimeBase() const { return largest_time_base_; }
  const VhTReceiverCounters& Counters() const { return counters_; }
  const VhCTimeoutSocket& Socket() const { return socket_; }
  int ReceiveBufferSize() const { return receive_buffer_size_; }
  // Datagrams one receive call of the reader thread takes from the socket at most.
  int BatchCapacity() const { return queue_.BatchCapacity(); }
  // Datagrams read from the socket that wait in the queue for a later call.
  int QueuedDatagrams() const { return static_cast<int>(queue_.QueuedDatagrams()); }
  // Whether the socket's reader thread runs.
  bool ReaderThreadRunning() const { return queue_.Running(); }
  // Frames lost so far (frame numbers skipped between completed frames) and the local time
  // ("hh:mm:ss") of the first loss ("" before).
  std::uint64_t LostFrames() const { return counters_.skipped_frame_numbers; }
  const std::string& FirstLossTime() const { return first_loss_time_; }

 private:
  struct Assembly {
    int float_count = 0;
    std::int32_t frame_number = 0;
    std::int16_t first = 0;
    std::int16_t last = 0;
    double time_stamp = 0.0;
    double time_base = 0.0;
    int capacity = 0;                          // bodies x 12 floats
    std::vector<float> floats;                 // capacity floats and 4 of padding
    int instrument_count = 0;                  // version 4
    // Version 4: values carried so far by the frame's instrument-only datagrams; the next one
    // continues the frame only when its offset 24 names this count.
    int instrument_only_count = 0;
    std::vector<std::uint8_t> instrument_slots;  // version 4: 8 bytes per instrument
    void Empty() {
      float_count = 0;
      instrument_count = 0;
      instrument_only_count = 0;
    }
  };

  int ReadVersion1To3(const std::uint8_t* data, int length, int version,
                      SimulationDataPoints::VhCSimulationDataFrame* frame);
  int ReadVersion4(const std::uint8_t* data, int length,
                   SimulationDataPoints::VhCSimulationDataFrame* frame);
  // Whether a datagram's times give a finite frame time (NaN and infinities are rejected).
  bool TimesAreFinite(double time_stamp, double time_base, bool has_time_base) const;
  // Updates the largest time base; returns the frame time for a time stamp.
  double FrameTime(double time_stamp, double time_base, bool has_time_base);
  // Adds a version-4 datagram's floats and instrument values; false when they do not fit.
  bool AddToAssembly4(Assembly& a, const std::uint8_t* payload, int float_count, int values,
                      int payload_bytes);
  // Bytes the packed values of instruments [first, first + count) take.
  int PackedSize(int first, int count) const;
  // Fills a frame from floats and instrument values (packed or in 8-byte slots).
  void Fill(SimulationDataPoints::VhCSimulationDataFrame* frame, const float* floats,
            const std::uint8_t* values, bool slots, bool with_instruments, double time);
  void Abandon(Assembly& a);
  // Tells the user about frames lost since the last report (log and status, at most once a
  // second while the count grows; final says so at the end).
  void ReportLosses(bool final);

  VhCChannelNetwork* channel_;
  VhCTimeoutSocket socket_;
  // The largest datagram of the configuration (all floats, 8 bytes per instrument, the header).
  int receive_buffer_size_;
  // The reader thread moves the socket's datagrams here as they arrive; GetSimulationData takes
  // them in order (those after a completed frame wait for the next call). Sized once.
  VhCDatagramQueue queue_;
  int max_float_index_;
  int bodies_;
  int version_;
  double largest_time_base_ = 0.0;
  int restart_ = 0;
  std::vector<std::int32_t> type_codes_;
  std::vector<std::int32_t> variant_codes_;
  std::vector<int> sizes_;
  Assembly assembly_[4];  // versions 1..4
  std::uint32_t expected_source_ = 0;
  // The header of the last accepted datagram (duplicate detection).
  std::uint8_t last_header_[KTNI_ANIMATION_HEADER_SIZE_V4] = {};
  int last_header_size_ = 0;
  VhTReceiverCounters counters_;
  std::int64_t last_completed_frame_number_ = -1;
  // Loss reports: the count last reported, when (monotonic seconds) and since when.
  std::uint64_t reported_lost_ = 0;
  double last_report_ = 0.0;
  std::string first_loss_time_;
};

}  // namespace Wirefeed
