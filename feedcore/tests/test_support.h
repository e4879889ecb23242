// Test doubles: a minimal concrete data point and an in-memory data-point buffer settings
// service for the host's service registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "feedcore/simulation_data_point.h"
#include "feedcore/stream_source_point.h"
#include "kt/com/object.h"
#include "kt/host/host.h"
#include "kt/host/interfaces.h"
#include "kt/ui/dialog.h"

namespace feedcore_test {

using namespace SimulationDataPoints;

// A stream source point with the defaults of VhCStreamSourcePoint except its version, type,
// stream, mode, bodies and types; the protected producer steps are public.
class TestPoint : public VhCStreamSourcePoint {
 public:
  // Both arguments have defaults, so a test that doesn't care about names can write TestPoint
  // point.
  explicit TestPoint(const std::string& name = "Test", const std::string& caption = "")
      : VhCStreamSourcePoint(name, caption) {}

  // Returned by GetType and GetStream, replaced by SetChannelProperties, and thus what the point's
  // configuration text shows.
  std::string type_ = "UDP";
  std::string stream_ = "Connection";

  std::int32_t GetVersion() override { return 4; }
  std::string GetType() override { return type_; }
  std::string GetStream() override { return stream_; }
  std::int32_t GetCommunicationMode() override { return 1; }
  // Keeps type and stream, as the base's default does not, and ignores the two numbers.
  int SetChannelProperties(const std::string& type, const std::string& stream, std::int32_t,
                           std::uint32_t) override {
    type_ = type;
    stream_ = stream;
    return 1;
  }
  // The names form one string joined by "|"; a null pointer is skipped and the result is still 1.
  int GetBodies(std::string* names, int) override {
    if (names) *names = "a|b";
    return 1;
  }
  std::int32_t GetTypes(StringList* types) override {
    if (types) types->push_back("UDP");
    return 1;
  }
  VhCSimulationDataFrame* GetSimulationData(std::uint32_t& id) override { return GetRecent(id); }
  std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage() override { return nullptr; }

  // Appends frames with the given time stamps as a producer does.
  void Produce(std::initializer_list<double> stamps) {
    // One frame per stamp, in the order given.
    for (double t : stamps) {
      std::uint32_t id = 0;
      int appendable = 0;
      // Supplies the frame with its id and tells whether the buffer will take it; at the limit
      // appendable comes back as 0.
      VhTFrameHandle frame = GetNewFrameObject(id, appendable, nullptr);
      // Adds one default sample. Content and time stamp are set before the hand-over, because
      // Append takes the frame away.
      frame->EmplaceTail();
      frame->SetTimestamp(t);
      if (appendable) {
        Append(std::move(frame), id);
      } else {
        // The frame is passed by reference here, and the handle still owns it until the end of
        // this round.
        SetReserveFrame(*frame);
      }
    }
  }
  using VhCSimulationDataPoint::GetBufferedFrameAtSimulationTime;
  using VhCSimulationDataPoint::GetFrameBuffer;
  using VhCSimulationDataPoint::GetQueuedFrameObject;
  using VhCSimulationDataPoint::IsFrameBufferAtLimit;
  using VhCSimulationDataPoint::ResetFrameBuffer;
  // Counts calls of getSDPSpecificParameter, so a test can tell that a request got this far.
  int specific_calls_ = 0;

 protected:
  // Answers -1 to whatever is asked and leaves the buffer behind the pointer alone.
  int getSDPSpecificParameter(VhTSDPParameterType, void*) override {
    ++specific_calls_;
    return -1;
  }
};

// The buffer settings object, in memory; `fail_` makes every call fail with E_FAIL.
class FakeBufferSettings final
    : public kt::com::Object<FakeBufferSettings, IDataPointBufferSettings> {
 public:
  // Indexed as the getters below use it: 0 maximum track frames, 1 maximum simulation frames, 2
  // stream buffer size, 3 maximum tracks. Tests write to it directly by these numbers.
  std::uint32_t values_[4] = {0, 0, 0, 0};
  bool fail_ = false;
  // Counts successful put calls; a test that changes values_ directly does not raise it.
  int writes_ = 0;

  HRESULT get_MaxTrackFrames(std::uint32_t* v) override { return Get(0, v); }
  HRESULT put_MaxTrackFrames(std::uint32_t v) override { return Put(0, v); }
  HRESULT get_MaxSimulationFrames(std::uint32_t* v) override { return Get(1, v); }
  HRESULT put_MaxSimulationFrames(std::uint32_t v) override { return Put(1, v); }
  HRESULT get_StreamBufferSize(std::uint32_t* v) override { return Get(2, v); }
  HRESULT put_StreamBufferSize(std::uint32_t v) override { return Put(2, v); }
  HRESULT get_MaxTracks(std::uint32_t* v) override { return Get(3, v); }
  HRESULT put_MaxTracks(std::uint32_t v) override { return Put(3, v); }

 private:
  // The forced failure is checked first, so with fail_ set even a null pointer gives E_FAIL and
  // not E_POINTER.
  HRESULT Get(int i, std::uint32_t* v) {
    if (fail_) return E_FAIL;
    if (v == nullptr) return E_POINTER;
    *v = values_[i];
    return S_OK;
  }
  // A forced failure leaves both the value and the write count as they were.
  HRESULT Put(int i, std::uint32_t v) {
    if (fail_) return E_FAIL;
    values_[i] = v;
    ++writes_;
    return S_OK;
  }
};

// The service with its getters in order; only the buffer settings getter answers.
class FakeBufferSettingsService final
    : public kt::com::Object<FakeBufferSettingsService, IDataPointBufferSettingsService> {
 public:
  // Created with the service and handed out to every caller, so a change made by the test shows in
  // the next read through the interface.
  kt::com::ComPtr<FakeBufferSettings> buffer_ = FakeBufferSettings::Create();
  // Set to false, the service is still found but refuses its buffer settings, which differs from
  // having no service at all.
  bool hand_out_ = true;

  HRESULT GetNetworkSettings(INetworkSettings**) override { return E_NOTIMPL; }
  HRESULT GetReserved1(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetReserved2(IUnknown**) override { return E_NOTIMPL; }
  // The caller gets a reference of its own and has to release it. Without the AddRef that release
  // would use up the one buffer_ holds.
  HRESULT GetBufferSettings(IDataPointBufferSettings** s) override {
    if (!hand_out_) return E_FAIL;
    if (s == nullptr) return E_POINTER;
    *s = buffer_.Get();
    (*s)->AddRef();
    return S_OK;
  }
  HRESULT GetVideoExportSettings(IVideoExportSettings**) override { return E_NOTIMPL; }
  HRESULT GetLogPathSettings(ILogPathSettings**) override { return E_NOTIMPL; }
};

// Registers a fake settings service for the life of the scope (the host is reset around it).
class ScopedBufferSettings {
 public:
  // The three numbers go to the indices 0, 1 and 2; the maximum number of tracks stays 0.
  ScopedBufferSettings(std::uint32_t max_track, std::uint32_t max_simulation,
                       std::uint32_t stream_size) {
    // Drops what an earlier test may have left registered, so this service is the one that is
    // found.
    kt::host::ResetHost();
    service_ = FakeBufferSettingsService::Create();
    // The values are in place before the service is registered, so its first reader already sees
    // them.
    settings().values_[0] = max_track;
    settings().values_[1] = max_simulation;
    settings().values_[2] = stream_size;
    kt::host::GetServiceRegistry()->RegisterService(service_->GetUnknown(),
                                                    kt::host::SID_DataPointBufferSettingsService);
  }
  // Afterwards the host has no settings service, and a point reads its sizes as 0 again.
  ~ScopedBufferSettings() { kt::host::ResetHost(); }
  // The reference is good for as long as this scope object lives, since the service it holds keeps
  // the settings alive.
  FakeBufferSettings& settings() { return *service_->buffer_.Get(); }
  FakeBufferSettingsService& service() { return *service_.Get(); }

 private:
  kt::com::ComPtr<FakeBufferSettingsService> service_;
};

}  // namespace feedcore_test
