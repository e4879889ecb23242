#include "wirefeed.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "kt/base/clock.h"
#include "kt/base/cpu_time.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/ui/types.h"
#include "kt/ui/window.h"
#include "network_settings.h"
#include "property_page_network.h"
#include "scenorama/ids.h"
#include "timeout_socket.h"

namespace Wirefeed {

using SimulationDataPoints::TRACK_CONDITIONALLY_SAFE;
using SimulationDataPoints::TRACK_NOT_SAFE;
using SimulationDataPoints::TRACK_SAFE;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhTFrameHandle;

namespace {

int StartSocketsForReal(std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return 0;
  }
  ::close(fd);
  return 1;
}

VhTSocketsStartup& SocketsStartup() {
  static VhTSocketsStartup startup = &StartSocketsForReal;
  return startup;
}

}  // namespace

void SetSocketsStartup(VhTSocketsStartup startup) {
  SocketsStartup() = startup ? startup : &StartSocketsForReal;
}

VhCWirefeed::VhCWirefeed(const std::string& name) : VhCStreamSourcePoint(name, "") {
  // Without sockets the point has no channel: type and stream are empty and every link
  // operation returns 0 or null, until a settings change starts them.
  if (CreateChannel()) ReadInitialSettings();
}

bool VhCWirefeed::CreateChannel() {
  std::string error;
  if (!SocketsStartup()(&error)) {
    sockets_error_ = error.empty() ? std::string("unknown error") : error;
    kt::Logf(kt::LogLevel::kError, "Wirefeed", "%s: the sockets could not be started (%s)",
             GetName().c_str(), sockets_error_.c_str());
    ReportNoSockets();
    return false;
  }
  sockets_error_.clear();
  channel_ = std::make_unique<VhCChannelNetwork>(this);
  channel_->SetSimulationDataPoint(this);
  return true;
}

VhCWirefeed::~VhCWirefeed() { channel_.reset(); }

void VhCWirefeed::CloseConnection() {
  if (channel_) channel_->CloseConnection();
}

void VhCWirefeed::ReportNoSockets() {
  OnMessage(kMessageSocketsFailed,
            Varnholt_Common_MessageHandler_MessageService_Export::Severity_Error,
            "The network data point could not start its sockets and has no connection; change "
            "its settings to try again.",
            sockets_error_);
}

int VhCWirefeed::OpenConnection() {
  // The host's start that follows a start the simulation pushed (it answers the notification):
  // the receiver the push opened keeps running, so the recording starts with the first frame
  // (a stop and a new start request here dropped the frames already whole, and restarted the
  // simulation's stream for every other receiver).
  if (channel_ && channel_->TakePushedStart()) return 1;
  CloseConnection();
  ResetFrameBuffer();
  SetTrackSafety(TRACK_NOT_SAFE);
  if (!channel_) {
    ReportNoSockets();  // the start fails: say why (the message service may be there by now)
    return 0;
  }
  const int opened = channel_->OpenConnection();
  ReportStartFailure();
  return opened;
}

void VhCWirefeed::ReportStartFailure() {
  const VhCChannelNetwork::Failure& failure = channel_->GetLastFailure();
  if (failure.id == 0) return;
  OnMessage(failure.id, Varnholt_Common_MessageHandler_MessageService_Export::Severity_Error,
            failure.text, "");
}

std::string VhCWirefeed::GetType() { return channel_ ? channel_->GetType() : std::string(); }
std::string VhCWirefeed::GetStream() { return channel_ ? channel_->GetStream() : std::string(); }
int VhCWirefeed::CheckConsistency() { return channel_ ? channel_->CheckConsistency() : 0; }
int VhCWirefeed::IsSource() { return channel_ ? channel_->IsSource() : 0; }

int VhCWirefeed::GetBodies(std::string* names, int refresh) {
  if (!channel_ || !names) return 0;
  if (refresh) return channel_->GetBodyNames(*names);
  return channel_->GetBodies(names);
}

std::int32_t VhCWirefeed::GetTypes(StringList* types) {
  if (!types) return 0;
  types->clear();
  types->push_back("Network");
  return 3;
}

VhCSimulationDataFrame* VhCWirefeed::GetSimulationData(std::uint32_t& id) {
  id = 0;
  data_waiting_ = false;
  if (!channel_ || !GetFrameBuffer()) return nullptr;
  // The passes of this call share one work budget in the receiver.
  VhCUdpBroadcastReceiver* receiver = channel_->GetReceiver();
  if (receiver) {
    receiver->BeginDataStep();
    // The frames assembled ahead of the data steps are bounded by the buffer's size.
    std::uint32_t limit = 0;
    GetFrameBuffer()->GetSize(limit);
    receiver->SetFinishedFrameLimit(limit);
  }
  VhCSimulationDataFrame* last = nullptr;
  std::unique_ptr<VhCSimulationDataFrame> kept_reserve;  // newest complete frame at the limit
  bool last_was_reserve = false;
  bool ran_dry = false;  // a pass found no complete frame
  for (int pass = 0; pass < kMaxFramesPerCall; ++pass) {
    std::uint32_t frame_id = 0;
    int appendable = 0;
    VhTFrameHandle frame = GetNewFrameObject(frame_id, appendable, nullptr);
    if (!frame) {
      ran_dry = true;
      break;
    }
    const bool is_reserve = appendable == 0;
    if (is_reserve) last_was_reserve = true;
    const int filled = channel_->GetSimulationData(frame.get());
    if (channel_->GetAndClearRestart()) {
      // The simulation started a new time base: older frames belong to the old one. The frame
      // just filled (if any) already carries a time of the new base and is kept.
      const TRACK_SAFETY safety = GetFrameBuffer()->GetTrackSafety();
      std::unique_ptr<VhCSimulationDataFrame> survivor;
      if (filled) survivor = std::make_unique<VhCSimulationDataFrame>(*frame);
      frame.reset();
      ResetFrameBuffer();
      GetFrameBuffer()->SetTrackSafety(safety);
      last = nullptr;
      kept_reserve.reset();
      last_was_reserve = false;
      if (!survivor) {
        ran_dry = true;
        break;
      }
      std::uint32_t new_id = 0;
      VhCSimulationDataFrame* raw = survivor.get();
      if (Append(VhTFrameHandle(survivor.release()), new_id)) {
        id = new_id;
        last = raw;
      }
      continue;
    }
    if (!filled) {  // a new frame that was not filled is deleted with its handle
      ran_dry = true;
      break;
    }
    if (is_reserve) {
      kept_reserve = std::make_unique<VhCSimulationDataFrame>(*frame);
      last = frame.get();
      id = frame_id;
      frame.release();  // the reserve frame stays the buffer's
    } else {
      VhCSimulationDataFrame* raw = frame.get();
      std::uint32_t new_id = 0;
      if (Append(std::move(frame), new_id)) {
        id = new_id;
        last = raw;
      }
    }
  }
  if (last_was_reserve) {
    // The reserve frame holds the newest complete frame of this call, or nothing.
    if (kept_reserve) {
      SetReserveFrame(*kept_reserve);
    } else {
      SetReserveFrame(VhCSimulationDataFrame());
    }
  }
  if (receiver && receiver == channel_->GetReceiver()) {
    // More may wait: the call took its 16 frames, or its budget ran out before the queue did.
    data_waiting_ = !ran_dry || receiver->StoppedAtBudget();
    receiver->EndDataStep();
  }
  return last;
}

void VhCWirefeed::TakeFramesLeft() {
  VhCUdpBroadcastReceiver* receiver = channel_ ? channel_->GetReceiver() : nullptr;
  if (receiver == nullptr || !GetFrameBuffer()) return;
  // Without the reader thread the UI thread takes what the socket held at the Stop (what the
  // thread had not read yet), and nothing that came after it.
  receiver->StopReaderAtTheEnd();
  // Every frame that had arrived whole before the Stop goes into the buffer (moving a finished
  // frame is cheap; the thread has stopped, so their count only falls).
  while (receiver->FinishedFrames() > 0 && receiver == channel_->GetReceiver()) {
    std::uint32_t id = 0;
    const std::size_t before = receiver->FinishedFrames();
    GetSimulationData(id);
    if (receiver->FinishedFrames() >= before) break;
  }
  // Then what is still queued (datagrams the thread had not parsed, and what the socket held at
  // the Stop): at most 25 ms of this thread's own work, so that a flood cannot hold the Stop. The
  // bound is work, not time passed: on a busy machine the thread may wait for a core longer than
  // that between two steps, and frames that had arrived before the Stop were counted lost (a
  // backlog of 40 frames after a stalled UI thread, about half a millisecond of parsing). The
  // ring holds a few seconds of a large stream, less than the bound's worth.
  constexpr double kMostCpuSeconds = 0.025;
  const double end = kt::ThreadCpuSeconds() + kMostCpuSeconds;
  bool caught_up = false;
  for (int step = 0; step < 100000 && kt::ThreadCpuSeconds() < end; ++step) {
    std::uint32_t id = 0;
    if (GetSimulationData(id) == nullptr && !data_waiting_) {
      caught_up = true;
      break;
    }
  }
  // The stream ends here: what the kernel dropped until now is counted, nothing after. Once the
  // steps caught up, a frame still queued arrived after the Stop (the simulation streams until
  // it answers the stop request): not a lost one.
  if (receiver == channel_->GetReceiver()) receiver->FinishStream(!caught_up);
}

int VhCWirefeed::getSDPSpecificParameter(SimulationDataPoints::VhTSDPParameterType type,
                                         void* value) {
  if (type == SimulationDataPoints::SDP_PARAMETER_DATA_WAITING && value != nullptr) {
    *static_cast<int*>(value) = data_waiting_ ? 1 : 0;
    return 1;
  }
  return -1;
}

std::unique_ptr<kt::ui::PropertyPage> VhCWirefeed::GetPropertyPage() { return CreateNetworkPropertyPage(this); }

int VhCWirefeed::getInstrumentNames(StringList& names, bool refresh) {
  if (!channel_) return 0;
  return channel_->GetInstrumentNames(names, refresh);
}

int VhCWirefeed::getInstrumentUnits(StringList& units, bool refresh) {
  if (!channel_) return 0;
  return channel_->GetInstrumentUnits(units, refresh);
}

VhCWirefeed::TRACK_SAFETY VhCWirefeed::IsTrackSafe(std::uint32_t& /*reason*/) {
  return GetFrameBuffer() ? GetFrameBuffer()->GetTrackSafety() : TRACK_NOT_SAFE;
}

void VhCWirefeed::SetTrackSafety(TRACK_SAFETY safety) {
  if (!GetFrameBuffer()) return;
  if (safety != TRACK_SAFE && safety != TRACK_CONDITIONALLY_SAFE) safety = TRACK_NOT_SAFE;
  GetFrameBuffer()->SetTrackSafety(safety);
}

int VhCWirefeed::ReadInitialSettings() {
  ports_[0] = ports_[1] = ports_[2] = 0;
  for (int i = 0; i < 3; ++i) {
    ports_[i] = ReadNetworkPort(i);
    if (ports_[i] == 0) return 0;
  }
  ReadNetworkIpAddress(ip_text_);
  if (channel_) channel_->ApplySettings(ports_[0], ports_[1], ports_[2], ip_text_);
  return 1;
}

int VhCWirefeed::ChangeSetup() {
  // ReadInitialSettings already rebuilds the control link with the new settings; the channel's
  // settings change then returns it to idle and tells the host.
  ports_[0] = ports_[1] = ports_[2] = 0;
  for (int i = 0; i < 3; ++i) {
    ports_[i] = ReadNetworkPort(i);
    if (ports_[i] == 0) return 0;
  }
  ReadNetworkIpAddress(ip_text_);
  // A point whose sockets could not be started tries again; the new channel starts idle.
  if (!channel_ && !CreateChannel()) return 0;
  return channel_->ChangeSettings(ports_[0], ports_[1], ports_[2], ip_text_);
}

int VhCWirefeed::StartStreaming() {
  ResetFrameBuffer();
  if (!channel_) return 0;
  const int started = channel_->StartStreaming();
  ReportStartFailure();
  return started;
}

void VhCWirefeed::StopStreaming() {
  if (channel_) channel_->StopStreaming();
}

void VhCWirefeed::NotifyHost(int command) {
  const kt::ui::Handle window = kt::ui::FindWindow(kHostMainWindowClass);
  if (!window) return;
  kt::ui::SendMessage(window, kt::ui::WM_COMMAND, static_cast<kt::ui::WParam>(command), 0);
  kt::GetClock().Sleep(10);
}

void VhCWirefeed::NotifiedBodiesChanged() { NotifyHost(scenorama::ids::cmd::kBodiesChanged); }
void VhCWirefeed::NotifiedStartAnimation() { NotifyHost(scenorama::ids::cmd::kStartSimulation); }
void VhCWirefeed::NotifiedStopAnimation() { NotifyHost(scenorama::ids::cmd::kStopSimulation); }

int VhCWirefeed::GetIpAddresses(StringList* list) {
  if (!list) return 0;
  ifaddrs* addresses = nullptr;
  if (::getifaddrs(&addresses) != 0) return 0;
  bool has_loopback = false;
  for (ifaddrs* a = addresses; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    const std::string text = FormatAddress(in->sin_addr.s_addr);
    if (kt::EqualsIgnoreCase(text, "127.0.0.1")) has_loopback = true;
    list->push_back(text);
  }
  ::freeifaddrs(addresses);
  if (!has_loopback) list->push_back("127.0.0.1");
  return 1;
}

}  // namespace Wirefeed

// For programs that load the plug-in by name and must end on time (feed-monitor): see
// SetReplyWaitDeadline.
extern "C" __attribute__((visibility("default"))) void WirefeedSetReplyWaitDeadline(
    double monotonic_seconds) {
  Wirefeed::SetReplyWaitDeadline(monotonic_seconds);
}

extern "C" __attribute__((visibility("default"))) SimulationDataPoints::VhCSimulationDataPoint*
DllCreateSimulationDataPointFactory() {
  return new (std::nothrow) Wirefeed::VhCWirefeed("Network");
}
