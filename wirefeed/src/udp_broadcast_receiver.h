// The animation receiver: reads the animation datagrams of a running simulation, checks each
// against the header of the protocol version the control link detected, puts frames that span
// several datagrams back together and fills frame objects with one pose per body and one value
// per instrument.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datagram_queue.h"
#include "feedcore/simulation_data.h"
#include "feedcore/simulation_data_frame.h"
#include "ktni/ktni_wire.h"
#include "spsc_list.h"
#include "timeout_socket.h"

namespace Wirefeed {

class VhCChannelNetwork;

// What happened to the datagrams a receiver saw (kept for diagnostics and tests).
struct VhTReceiverCounters {
  std::uint64_t datagrams = 0;          // received datagrams of an acceptable size
  std::uint64_t rejected = 0;           // failed validation (malformed, out of range, short)
  std::uint64_t out_of_order = 0;       // valid, but did not continue the frame being assembled
  std::uint64_t foreign = 0;            // from an address other than the simulation's
  std::uint64_t truncated = 0;          // larger than the receive buffer (dropped by the socket)
  std::uint64_t incomplete_frames = 0;  // frames abandoned before they completed
  std::uint64_t frames = 0;             // frames completed and filled
  std::uint64_t duplicates = 0;         // same header as the datagram accepted before it
  std::uint64_t empty = 0;              // zero-length datagrams
  std::uint64_t kernel_drops = 0;       // dropped by the kernel for a full receive queue
  // Frames lost on this computer: frames left incomplete between two completed frames, frames
  // the kernel dropped whole (its drops, in frames of the stream's datagrams, where frame
  // numbers are missing), and at the end of the stream the frames dropped after the last one
  // completed and the complete frames still queued when the receiver closed.
  std::uint64_t lost_frames = 0;
  // Frame numbers missing between consecutive completed frames that are not counted as lost:
  // frames the simulation did not send (it may pace its frames) or that were lost before they
  // reached this computer. Reported apart; never an alarm.
  std::uint64_t skipped_frame_numbers = 0;
  // The simulation numbered its frames anew: a number at or far below the last, a jump no
  // frame rate explains, time going back, or a new time base (a restarted simulation).
  std::uint64_t new_numberings = 0;
  // Complete frames still queued when the receiver closed (counted in lost_frames too).
  std::uint64_t left_at_close = 0;
  // Data steps that ended at their work budget (datagrams or time) with datagrams still queued.
  std::uint64_t budget_stops = 0;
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

// Tests: every read of an animation receiver that finds its queue empty first waits until the
// reader thread has moved what reached the socket (VhCDatagramQueue::Settle), so that a read
// right after a send sees the datagrams as a direct read of the socket would, and a data step's
// budget is its count of datagrams only (the time the work takes depends on the machine). The
// program never sets it: its UI thread never waits for the reader thread.
void SetSettledAnimationReads(bool settled);

// The work one data step may do in the receiver before it leaves the rest for the next step:
// seconds (default 2 ms) and datagrams (0: the default, 16 of the configuration's largest frames
// cut into the smallest datagrams, and 1024 more). Receivers opened afterwards; tests make them
// small.
void SetDataStepBudget(double seconds, int datagrams);

// Whether receivers opened afterwards assemble their frames on the animation socket's reader
// thread (the default; the program always does). Tests of the datagram queue between the
// thread and the UI thread, the path a receiver takes when the thread cannot be started, turn
// it off.
void SetFrameAssemblyOnReaderThread(bool on);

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
  void SetExpectedSource(std::uint32_t address_network_order) {
    {
      std::lock_guard<std::mutex> lock(parser_mutex_);
      expected_source_ = address_network_order;
    }
    queue_.SetExpectedSource(address_network_order);
  }

  // Frames the reader thread assembled hold this many frames at most (the frame buffer's size;
  // default: about 1 GB of them). While that many wait for the UI thread, the thread leaves
  // the socket alone and the kernel's queue holds the rest.
  void SetFinishedFrameLimit(std::size_t frames);
  // Frames assembled whole that wait for a data step to take them.
  std::size_t FinishedFrames() const { return finished_count_.load(std::memory_order_acquire); }
  // Whether the reader thread assembles the frames now.
  bool AssemblingOnReaderThread() const { return queue_.Consuming(); }

  // 1 when one complete frame was put into frame, 0 when none was waiting or the data step's
  // work budget ran out (StoppedAtBudget). While the reader thread assembles the frames, the
  // call only moves the oldest frame it finished into frame. Otherwise: Datagrams after the
  // completing one stay queued for the next call. A frame that is still coming is assembled in the
  // frame's samples while the call runs, so after 0 they may hold part of it: the caller discards
  // such a frame.
  int GetSimulationData(SimulationDataPoints::VhCSimulationDataFrame* frame);

  // A data step (the point's calls of one GetSimulationData of the router) shares one work
  // budget; outside a step each call has a budget of its own.
  void BeginDataStep();
  void EndDataStep() { in_step_ = false; }
  // Whether the last GetSimulationData call stopped at the budget with datagrams still queued.
  bool StoppedAtBudget() const { return stopped_at_budget_; }

  // Ends the reader thread (within milliseconds); the UI thread then reads the socket itself,
  // so that what is left can be taken before the socket closes.
  void StopReader() { queue_.Stop(); }
  // The end of the stream at a Stop: ends the reader thread, moves what the socket holds now
  // into the queue, and reads the socket no more: the data steps that follow take the frames
  // that arrived before the Stop, not those the simulation sends while it answers it.
  void StopReaderAtTheEnd();
  // The end of the stream (the destructor calls it): stops the reader, counts what the kernel
  // dropped after the last completed frame and the complete frames still queued as lost (unless
  // the caller took every frame that came before the end), and tells the user the final count.
  void FinishStream(bool count_frames_left = true);

  // Reads and clears the time-base restart report.
  int GetAndClearRestart();

  // GetSimulationData's calls without the socket (fuzzers and tests): between BeginCall and
  // EndCall the datagrams parsed into frame place their poses in its samples as they come, and
  // EndCall takes what an unfinished frame holds back into the assembly (the frame object may
  // be gone before the next call).
  void BeginCall(SimulationDataPoints::VhCSimulationDataFrame* frame) { direct_frame_ = frame; }
  void EndCall();

  // Parses one datagram as the reader of the protocol version does (the socket-free core of
  // GetSimulationData; tests feed datagrams through it).
  int ParseDatagram(const std::uint8_t* data, int length,
                    SimulationDataPoints::VhCSimulationDataFrame* frame) {
    std::lock_guard<std::mutex> lock(parser_mutex_);
    return Parse(data, length, frame);
  }
  // The same for a datagram that came with the kernel's drop count (the datagrams it had
  // dropped on the socket before this one, a running count), as GetSimulationData parses it.
  int ParseDatagram(const std::uint8_t* data, int length,
                    SimulationDataPoints::VhCSimulationDataFrame* frame,
                    std::uint32_t kernel_drops) {
    std::lock_guard<std::mutex> lock(parser_mutex_);
    current_drops_ = kernel_drops;
    return Parse(data, length, frame);
  }

  int GetProtocolVersion() const { return version_; }
  int GetNumberOfBodies() const { return bodies_; }
  int GetNumberOfInstruments() const { return static_cast<int>(type_codes_.size()); }
  double GetLargestTimeBase() const {
    std::lock_guard<std::mutex> lock(parser_mutex_);
    return largest_time_base_;
  }
  // A snapshot of the counts (the reader thread may be counting).
  VhTReceiverCounters Counters() const;
  const VhCTimeoutSocket& Socket() const { return socket_; }
  int ReceiveBufferSize() const { return receive_buffer_size_; }
  // Datagrams one receive call of the reader thread takes from the socket at most.
  int BatchCapacity() const { return queue_.BatchCapacity(); }
  // Datagrams read from the socket that wait in the queue for a later call.
  int QueuedDatagrams() const { return static_cast<int>(queue_.QueuedDatagrams()); }
  // Whether the socket's reader thread runs.
  bool ReaderThreadRunning() const { return queue_.Running(); }
  // Frames lost so far (see VhTReceiverCounters::lost_frames) and the local time ("hh:mm:ss") of
  // the first loss ("" before).
  std::uint64_t LostFrames() const { return Counters().lost_frames; }
  std::uint64_t SkippedFrameNumbers() const { return Counters().skipped_frame_numbers; }
  const std::string& FirstLossTime() const { return first_loss_time_; }
  // CPU time of the reader thread so far (seconds), for benchmarks.
  double ReaderCpuSeconds() const { return queue_.ReaderCpuSeconds(); }
  // For tests: waits until the reader thread has moved what reached the socket.
  void Settle() { queue_.Settle(); }

 private:
  // A frame the reader thread assembled: its samples and time stamp as a data step's frame
  // gets them (the reader thread places each datagram's poses in them as it comes; a data step
  // only exchanges them with its frame's).
  struct FinishedFrame {
    bool restart = false;  // the frame revealed a new time base
    SimulationDataPoints::VhCSimulationDataFrame frame;
    std::atomic<FinishedFrame*> next{nullptr};  // (VhCSpscList)
  };

  struct Assembly {
    int float_count = 0;
    std::int32_t frame_number = 0;
    std::int16_t first = 0;
    std::int16_t last = 0;
    double time_stamp = 0.0;
    double time_base = 0.0;
    int capacity = 0;           // bodies x 12 floats
    std::vector<float> floats;  // capacity floats
    int instrument_count = 0;   // version 4
    int datagrams = 0;          // datagrams taken into the frame so far
    // The frame was counted as incomplete already (a datagram of it came before its first).
    bool counted = false;
    // Version 4: values carried so far by the frame's instrument-only datagrams; the next one
    // continues the frame only when its offset 24 names this count.
    int instrument_only_count = 0;
    std::vector<std::uint8_t> instrument_slots;  // version 4: 8 bytes per instrument
    // Version 4 within one GetSimulationData call: the samples of the frame being filled, which
    // hold the poses of the whole bodies among the first float_count floats (floats holds only
    // the start of a body not yet complete); null when the poses are in floats.
    SimulationDataPoints::VhCSimulationData* direct = nullptr;
    void Empty() {
      direct = nullptr;
      float_count = 0;
      instrument_count = 0;
      instrument_only_count = 0;
      datagrams = 0;
      counted = false;
    }
  };

  // ParseDatagram with parser_mutex_ held.
  int Parse(const std::uint8_t* data, int length,
            SimulationDataPoints::VhCSimulationDataFrame* frame);
  // One datagram as a data step or the reader thread takes it (oversize, empty and foreign ones
  // counted, the rest parsed; frame null on the reader thread); parser_mutex_ held.
  int TakeDatagram(const VhCDatagramQueue::Datagram& d,
                   SimulationDataPoints::VhCSimulationDataFrame* frame);
  // The reader thread's consumer: parses datagrams [from, to) of a batch; returns the first it
  // did not take (the finished frames are at their limit).
  int OnReaderBatch(VhCDatagramBatch& batch, int from, int to);
  // A completed frame: filled into frame, or (null, on the reader thread) kept as a finished
  // frame for the UI thread.
  void Deliver(SimulationDataPoints::VhCSimulationDataFrame* frame, const float* floats,
               const std::uint8_t* values, bool slots, bool with_instruments, double time,
               bool poses = true);
  // UI thread: moves the oldest finished frame into frame; false when none waits.
  bool TakeFinished(SimulationDataPoints::VhCSimulationDataFrame* frame);
  // Reader thread: the frame its next completed frame is placed in (a spare one when there is).
  FinishedFrame* Building();
  // The GetSimulationData of a receiver whose UI thread parses the datagrams itself.
  int ParseOnUiThread(SimulationDataPoints::VhCSimulationDataFrame* frame);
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
  // Gives the frame the samples of the configuration (bodies, then the instruments when asked);
  // their array when they lie in one block, else null.
  SimulationDataPoints::VhCSimulationData* PrepareFrame(
      SimulationDataPoints::VhCSimulationDataFrame* frame, bool with_instruments) const;
  // Fills a frame from floats and instrument values (packed or in 8-byte slots); without poses
  // when they were placed already.
  void Fill(SimulationDataPoints::VhCSimulationDataFrame* frame, const float* floats,
            const std::uint8_t* values, bool slots, bool with_instruments, double time,
            bool poses = true);
  // Places a datagram's floats (count of them, continuing the assembly) in a.direct: whole
  // bodies straight from the datagram, a body split between datagrams through a.floats.
  void PlaceDirect(Assembly& a, const std::uint8_t* payload, int count);
  // Takes the poses placed in a.direct back into a.floats (the frame object may change).
  void Spill(Assembly& a);
  void Abandon(Assembly& a);
  void NotePartial(const Assembly& a, std::int64_t number);
  // The loss count at a completed frame (number, time stamp, the datagrams it took).
  void AccountFrame(std::int64_t number, double time_stamp, int datagrams);
  // Frames of the stream's datagrams that `drops` kernel drops can have taken whole.
  std::uint64_t FramesDroppedWhole(std::uint64_t drops) const;
  // Tells the user about frames lost since the last report (log and status, at most once a
  // second while the count grows; final says so at the end).
  // pending: frames begun since the last whole frame, told as lost while no frame completes.
  void ReportLosses(bool final, std::uint64_t pending = 0);
  void ReportLossesIfChanged();
  // Stores the loss counts for ReportLossesIfChanged (parser_mutex_ held).
  void Publish();

  // Guards the parser's state (assemblies, counts, loss accounting, time base): the reader
  // thread parses while it assembles the frames; the UI thread reads counts.
  mutable std::mutex parser_mutex_;
  // The frames the reader thread finished, oldest first (to the UI thread), and frame objects
  // taken, to reuse (back to the reader thread): without a lock, so that the reader thread never
  // waits for a UI thread that is off its core.
  VhCSpscList<FinishedFrame> finished_frames_;
  VhCSpscList<FinishedFrame> spare_;
  std::atomic<std::size_t> spare_count_{0};
  std::atomic<std::size_t> finished_count_{0};
  // The loss counts as the parser last left them (read by the UI thread at every data step
  // without the parser's lock).
  std::atomic<std::uint64_t> seen_lost_{0};
  std::atomic<std::uint64_t> seen_skipped_{0};
  std::atomic<std::uint64_t> seen_frames_{0};
  std::atomic<std::uint64_t> seen_begun_{0};
  std::atomic<std::uint64_t> seen_incomplete_{0};
  std::atomic<std::uint64_t> seen_drops_{0};
  std::atomic<std::size_t> finished_limit_{0};
  int handed_restart_ = 0;  // UI thread: a finished frame taken revealed a new time base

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
  // Bytes the packed values of instruments [0, k) take, for k = 0..instruments (PackedSize
  // without a loop over the instruments for every datagram).
  std::vector<int> packed_before_;
  Assembly assembly_[4];  // versions 1..4
  // The frame of the running GetSimulationData call, or the reader thread's building frame
  // while it assembles (null otherwise).
  SimulationDataPoints::VhCSimulationDataFrame* direct_frame_ = nullptr;
  // Reader thread: the frame its datagrams are placed in until the frame completes.
  std::unique_ptr<FinishedFrame> building_;
  std::uint32_t expected_source_ = 0;
  std::uint64_t foreign_here_ = 0;  // foreign datagrams the UI thread saw
  // The header of the last accepted datagram (duplicate detection).
  std::uint8_t last_header_[KTNI_ANIMATION_HEADER_SIZE_V4] = {};
  int last_header_size_ = 0;
  VhTReceiverCounters counters_;
  // Loss accounting: the last completed frame (number, time stamp, the kernel's drop count and
  // the incomplete frames before it), the datagrams a frame of the stream takes, the kernel's
  // count with the datagram being parsed, and whether its time base was new.
  std::int64_t first_number_ = -1;
  // Which of the 64 numbers below the last came (bit k: number last - 1 - k).
  std::uint64_t seen_below_ = 0;
  std::int64_t last_number_ = -1;
  // The last frame counted as incomplete for a datagram that came out of order.
  std::int64_t last_partial_number_ = -1;
  double last_stamp_ = 0.0;
  std::uint32_t drops_at_last_ = 0;
  std::uint64_t incomplete_at_last_ = 0;
  int datagrams_per_frame_ = 1;
  int completed_datagrams_ = 0;
  std::uint32_t current_drops_ = 0;
  bool new_time_base_ = false;
  // Datagrams of the completed frames (the stream's share of all datagrams that came).
  std::uint64_t stream_datagrams_ = 0;
  bool finished_ = false;
  // StopReaderAtTheEnd: the kernel's drop count when the socket was last read.
  bool frozen_ = false;
  std::uint64_t drops_at_freeze_ = 0;
  bool counting_left_ = false;  // FinishStream parses what is left only to count it
  // The data step's budget.
  bool in_step_ = false;
  bool stopped_at_budget_ = false;
  std::int64_t step_datagrams_ = 0;
  std::int64_t step_max_datagrams_ = 0;
  double step_seconds_ = 0.0;
  double step_deadline_ = 0.0;
  // Loss reports: the count last reported, when (monotonic seconds) and since when.
  std::uint64_t reported_lost_ = 0;
  std::uint64_t reported_skipped_ = 0;
  double last_report_ = 0.0;
  std::string first_loss_time_;
  // UI thread: the completed frames last seen and when (a stream that stops completing frames).
  std::uint64_t frames_seen_ = 0;
  double frames_seen_at_ = 0.0;
  bool warned_no_frames_ = false;
};

}  // namespace Wirefeed
