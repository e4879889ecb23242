// The data-point buffer settings service: a user-data object holding the network, buffer, video
// export and log-path settings objects, saved in the user-data section "DataPointBufferSettings".
#include <cstdint>
#include <string>

#include "internal.h"
#include "kt/base/log.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"

namespace kt::host {
namespace {

// Keeps fourteen settings in four child objects that a single service owns and hands out as live
// references, so a value a component sets through one of them is what the service later saves.
// Each setter marks its own child as modified, and the service combines those four marks into one
// answer. Saving writes the values in the order of one key table, and loading walks the same
// table, choosing the target field by index. Loading writes to the fields directly, past the
// setters, so it leaves the modified marks alone.
constexpr const char* kSection = "DataPointBufferSettings";

// The two overloads are told apart by the pointer type, so a plain literal such as the 1 in
// GetVersion still picks the signed one. A null pointer gives E_POINTER and nothing is written.
HRESULT Out(std::int32_t* out, std::int32_t value) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}
HRESULT Out(std::uint32_t* out, std::uint32_t value) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// The three ports share one array and one checked setter. The fields are public because the
// service reads them in Save and fills them in Load without going through the property methods.
class NetworkSettings final : public kt::com::Object<NetworkSettings, INetworkSettings> {
 public:
  HRESULT put_Port1(std::int32_t port) override { return Set(&ports_[0], port); }
  HRESULT get_Port1(std::int32_t* port) override { return Out(port, ports_[0]); }
  HRESULT put_Port2(std::int32_t port) override { return Set(&ports_[1], port); }
  HRESULT get_Port2(std::int32_t* port) override { return Out(port, ports_[1]); }
  HRESULT put_Port3(std::int32_t port) override { return Set(&ports_[2], port); }
  HRESULT get_Port3(std::int32_t* port) override { return Out(port, ports_[2]); }
  HRESULT get_IpAddress(BSTR* address) override {
    if (address == nullptr) return E_POINTER;
    *address = address_;
    return S_OK;
  }
  HRESULT put_IpAddress(const BSTR& address) override {
    address_ = address;
    modified_ = true;
    return S_OK;
  }

  std::int32_t ports_[3] = {50000, 50001, 50002};
  std::string address_;
  bool modified_ = false;

 private:
  // The range test comes first, so a refused port changes neither the slot nor the modified mark:
  // 70000 gives E_INVALIDARG and port 1 stays at 50000. Storing the value already held still
  // counts as a modification.
  HRESULT Set(std::int32_t* slot, std::int32_t value) {
    if (value < 0 || value > 65535) return E_INVALIDARG;
    *slot = value;
    modified_ = true;
    return S_OK;
  }
};

class BufferSettings final : public kt::com::Object<BufferSettings, IDataPointBufferSettings> {
 public:
  HRESULT get_MaxTrackFrames(std::uint32_t* v) override { return Out(v, max_track_frames_); }
  HRESULT put_MaxTrackFrames(std::uint32_t v) override { return Set(&max_track_frames_, v); }
  HRESULT get_MaxSimulationFrames(std::uint32_t* v) override {
    return Out(v, max_simulation_frames_);
  }
  HRESULT put_MaxSimulationFrames(std::uint32_t v) override {
    return Set(&max_simulation_frames_, v);
  }
  HRESULT get_StreamBufferSize(std::uint32_t* v) override { return Out(v, stream_buffer_size_); }
  HRESULT put_StreamBufferSize(std::uint32_t v) override { return Set(&stream_buffer_size_, v); }
  HRESULT get_MaxTracks(std::uint32_t* v) override { return Out(v, max_tracks_); }
  HRESULT put_MaxTracks(std::uint32_t v) override { return Set(&max_tracks_, v); }

  std::uint32_t max_track_frames_ = 10000;
  std::uint32_t max_simulation_frames_ = 10000;
  std::uint32_t stream_buffer_size_ = 1000;
  std::uint32_t max_tracks_ = 10;
  bool modified_ = false;

 private:
  // Takes the full unsigned range, zero included, and marks the object as modified even when the
  // value is the same.
  HRESULT Set(std::uint32_t* slot, std::uint32_t value) {
    *slot = value;
    modified_ = true;
    return S_OK;
  }
};

class VideoExportSettings final
    : public kt::com::Object<VideoExportSettings, IVideoExportSettings> {
 public:
  HRESULT get_FrameDuration(std::int32_t* v) override { return Out(v, values_[0]); }
  HRESULT put_FrameDuration(std::int32_t v) override { return Set(0, v); }
  HRESULT get_FramesPerSecond(std::int32_t* v) override { return Out(v, values_[1]); }
  HRESULT put_FramesPerSecond(std::int32_t v) override { return Set(1, v); }
  HRESULT get_Codec(std::int32_t* v) override { return Out(v, values_[2]); }
  HRESULT put_Codec(std::int32_t v) override { return Set(2, v); }
  HRESULT get_Width(std::int32_t* v) override { return Out(v, values_[3]); }
  HRESULT put_Width(std::int32_t v) override { return Set(3, v); }
  HRESULT get_Height(std::int32_t* v) override { return Out(v, values_[4]); }
  HRESULT put_Height(std::int32_t v) override { return Set(4, v); }

  // frame duration [ms], frames per second, codec, width, height
  std::int32_t values_[5] = {40, 25, 0, 640, 480};
  bool modified_ = false;

 private:
  // The index is the position in values_, and Save and Load use the same positions, so reordering
  // the array means changing the accessors and both of those together. No range is applied here;
  // the limits are in Load.
  HRESULT Set(int index, std::int32_t value) {
    values_[index] = value;
    modified_ = true;
    return S_OK;
  }
};

class LogPathSettings final : public kt::com::Object<LogPathSettings, ILogPathSettings> {
 public:
  HRESULT get_LogPath(BSTR* path) override {
    if (path == nullptr) return E_POINTER;
    *path = path_;
    return S_OK;
  }
  HRESULT put_LogPath(const BSTR& path) override {
    path_ = path;
    modified_ = true;
    return S_OK;
  }

  // The text in braces is kept and saved literally; nothing in this class expands it.
  std::string path_ = "{COMMONGLOBALSETTINGSPATH}\\GraphicsReport.txt";
  bool modified_ = false;
};

class DataPointBufferSettingsService final
    : public kt::com::Object<DataPointBufferSettingsService, IDataPointBufferSettingsService,
                             IVHUserDataInternal> {
 public:
  // All four children must exist for creation to succeed. The other methods rely on this and use
  // the pointers without testing them.
  HRESULT FinalConstruct() {
    network_ = NetworkSettings::Create();
    buffer_ = BufferSettings::Create();
    video_ = VideoExportSettings::Create();
    log_path_ = LogPathSettings::Create();
    return network_ && buffer_ && video_ && log_path_ ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT GetNetworkSettings(INetworkSettings** s) override { return Hand(network_, s); }
  HRESULT GetReserved1(IUnknown** unused) override { return Reserved(unused); }
  HRESULT GetReserved2(IUnknown** unused) override { return Reserved(unused); }
  HRESULT GetBufferSettings(IDataPointBufferSettings** s) override { return Hand(buffer_, s); }
  HRESULT GetVideoExportSettings(IVideoExportSettings** s) override { return Hand(video_, s); }
  HRESULT GetLogPathSettings(ILogPathSettings** s) override { return Hand(log_path_, s); }

  // Reports 1 as soon as any one child has been changed through a setter. Values that came in
  // through Load do not count.
  HRESULT IsModified(std::int32_t* modified) override {
    return Out(modified, network_->modified_ || buffer_->modified_ || video_->modified_ ||
                                 log_path_->modified_
                             ? 1
                             : 0);
  }
  // Leaves the current values as they are; the defaults come from the member initialisers of the
  // children.
  HRESULT InitNew() override { return S_OK; }
  HRESULT Save(IUserDataWriter* writer) override {
    // Having no writer counts as success with nothing saved.
    if (writer == nullptr) return S_OK;
    HRESULT hr = writer->OpenSection(kSection);
    if (FAILED(hr)) return hr;
    // The order must match kKeys entry for entry, since the loop pairs them by index: values[4],
    // the track frame limit, goes under "MaxTrackFrames". A new setting needs a place in both
    // lists and in the index ranges of Load.
    const kt::com::Variant values[] = {kt::com::Variant(network_->ports_[0]),
                                       kt::com::Variant(network_->ports_[1]),
                                       kt::com::Variant(network_->ports_[2]),
                                       kt::com::Variant(network_->address_),
                                       kt::com::Variant(buffer_->max_track_frames_),
                                       kt::com::Variant(buffer_->max_simulation_frames_),
                                       kt::com::Variant(buffer_->stream_buffer_size_),
                                       kt::com::Variant(buffer_->max_tracks_),
                                       kt::com::Variant(video_->values_[0]),
                                       kt::com::Variant(video_->values_[1]),
                                       kt::com::Variant(video_->values_[2]),
                                       kt::com::Variant(video_->values_[3]),
                                       kt::com::Variant(video_->values_[4]),
                                       kt::com::Variant(log_path_->path_)};
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
      hr = writer->WriteValue(kKeys[i], values[i]);
      // The first failed write ends the loop, but the section is still closed below and the caller
      // gets that write's error. Values written before it are not taken back here.
      if (FAILED(hr)) break;
    }
    writer->CloseSection();
    return hr;
  }
  HRESULT Load(IUserDataReader* reader) override {
    if (reader == nullptr) return S_OK;
    // Any result but S_OK, success codes such as S_FALSE included, means there is nothing to read.
    // The current values stay and the load still succeeds.
    if (reader->OpenSection(kSection) != S_OK) {
      reader->CloseSection();
      return S_OK;
    }
    // These point into the live children, so an assignment through them changes the setting at
    // once. The order follows the keys: entries 0 to 2 are the ports, entries 4 to 7 the buffer
    // values.
    std::int32_t* ints[] = {&network_->ports_[0], &network_->ports_[1], &network_->ports_[2]};
    std::uint32_t* uints[] = {&buffer_->max_track_frames_, &buffer_->max_simulation_frames_,
                              &buffer_->stream_buffer_size_, &buffer_->max_tracks_};
    // A number outside what it stands for (a port 1-65535, a video size of 1 to 16384 pixels,
    // 1 to 1000 frames per second, a frame of 1 ms to 1 h) is left out with a warning: the
    // object keeps its value, and the run's end writes that one.
    const auto in_range = [&](std::size_t i, const kt::com::Variant& v, std::int64_t low,
                              std::int64_t high) {
      kt::com::Variant n;
      // The conversion has to succeed before the number is read, so text that is no number is
      // refused like one out of range. The bounds are 64 bits wide and can hold both ends of the
      // 32-bit range.
      const bool good = SUCCEEDED(v.ChangeType(VT_I4, &n)) && n.AsI4() >= low && n.AsI4() <= high;
      if (!good) {
        kt::Log(kt::LogLevel::kWarning, internal::kLogCategory,
                std::string("user data ") + kSection + "." + kKeys[i] + " = " + v.ToString() +
                    " is not from " + std::to_string(low) + " to " + std::to_string(high) +
                    ": it is left out");
      }
      return good;
    };
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
      kt::com::Variant v;
      // A value that is missing or unreadable keeps its current setting and does not stop the
      // others from loading.
      if (reader->ReadValue(kKeys[i], &v) != S_OK) continue;
      if (i < 3) {
        if (in_range(i, v, 1, 65535)) *ints[i] = v.ToInt32(*ints[i]);
      } else if (i == 3) {
        network_->address_ = v.ToString(network_->address_);
      } else if (i < 8) {
        // Only the conversion to unsigned can refuse a buffer value, and then the old one stays
        // without a warning. The offset of 4 maps key 7, "MaxTracks", to uints[3].
        kt::com::Variant u;
        if (SUCCEEDED(v.ChangeType(VT_UI4, &u))) *uints[i - 4] = u.AsUI4();
      } else if (i < 13) {
        // Frame duration (ms), frames per second, codec (any four characters), width, height.
        static constexpr std::int64_t kLow[] = {1, 1, INT32_MIN, 1, 1};
        // Both tables are indexed by i - 8: "VideoWidth" is key 11, so it uses entry 3 and must
        // lie from 1 to 16384. The codec's bounds span every 32-bit value, so it is refused only
        // if it cannot be converted.
        static constexpr std::int64_t kHigh[] = {3600000, 1000, INT32_MAX, 16384, 16384};
        if (in_range(i, v, kLow[i - 8], kHigh[i - 8])) {
          video_->values_[i - 8] = v.ToInt32(video_->values_[i - 8]);
        }
      } else {
        log_path_->path_ = v.ToString(log_path_->path_);
      }
    }
    reader->CloseSection();
    return S_OK;
  }
  HRESULT GetVersion(std::int32_t* version) override { return Out(version, 1); }
  // Accepts the notice without reading anything again.
  HRESULT OnUserDataChanged() override { return S_OK; }

 private:
  // The position of a key decides its type and target in Load, so inserting one in the middle
  // shifts the limits 3, 8 and 13 and the offsets there.
  static constexpr const char* kKeys[] = {
      "NetworkPort1",         "NetworkPort2",   "NetworkPort3",
      "NetworkIpAddress",     "MaxTrackFrames", "MaxSimulationFrames",
      "StreamBufferSize",     "MaxTracks",      "VideoFrameDuration",
      "VideoFramesPerSecond", "VideoCodec",     "VideoWidth",
      "VideoHeight",          "LogPath"};

  // Gives the caller a counted reference to the shared child, not a copy; the caller must release
  // it. The child can therefore outlive the service.
  template <typename T, typename I>
  static HRESULT Hand(const kt::com::ComPtr<T>& object, I** out) {
    if (out == nullptr) return E_POINTER;
    *out = object.Get();
    if (*out != nullptr) (*out)->AddRef();
    return S_OK;
  }
  // Clears the caller's pointer, if there is one, so that it holds no stale value beside the
  // E_NOTIMPL result.
  static HRESULT Reserved(IUnknown** unused) {
    if (unused != nullptr) *unused = nullptr;
    return E_NOTIMPL;
  }

  kt::com::ComPtr<NetworkSettings> network_;
  kt::com::ComPtr<BufferSettings> buffer_;
  kt::com::ComPtr<VideoExportSettings> video_;
  kt::com::ComPtr<LogPathSettings> log_path_;
};

}  // namespace

namespace internal {
// Ties the service to its class id in the class registry; the service object itself is not created
// here.
void RegisterBufferSettingsClass() {
  kt::com::ClassRegistry::Instance().RegisterClass<DataPointBufferSettingsService>(
      CLSID_DataPointBufferSettings);
}
}  // namespace internal

}  // namespace kt::host
