// Opening a large motion data file through the file point ("File", ReelfeedU) against a bare
// buffered read of the same file into the same frame buffer: the bare read knows the file's
// layout, reads it in the same blocks, checks nothing and fills the frames as a reader must
// (one block of samples per frame, appended to a VhCSimulationDataFrames). Figures:
//
//   mdf_open_ms_vs_bare_read          the point's SetChannelProperties("MDF", path, 1, 0)
//                                     against the bare read; goal: at most 2x
//   mdf_open_peak_heap_vs_buffer      the heap the open took at its peak against what the
//                                     loaded frame buffer holds afterwards; goal: at most 1.3x
//   mdf_bare_read_peak_heap_vs_buffer the same for the bare read (reported)
//
// Each way runs five times (the file in the page cache after the first); the fastest run counts.
//   bench_motion_data [--frames N] [--bodies B] [--instruments I] [--folder DIR]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_heap.h"
#include "bench_options.h"
#include "feedcore/simulation_data_frames.h"
#include "mdf_format.h"
#include "reelfeed.h"

namespace {

namespace fs = std::filesystem;
using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataFrames;
using SimulationDataPoints::VhTInstrumentVariant;

struct Layout {
  int frames = 20000;
  int bodies = 50;
  int instruments = 20;
};

// A recording of the layout: every body a moving pose, every instrument a double.
void WriteFile(const std::string& path, const Layout& layout) {
  Reelfeed::MdfHeader header;
  header.timestamps = true;
  header.track_safety = SimulationDataPoints::TRACK_SAFE;
  for (int b = 0; b < layout.bodies; ++b) header.body_names.push_back("Body" + std::to_string(b));
  for (int i = 0; i < layout.instruments; ++i) {
    header.instrument_names.push_back("Signal" + std::to_string(i));
    header.instrument_units.push_back("m/s");
  }
  Reelfeed::MdfWriter writer;
  std::string error;
  if (!writer.Open(path, header, error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  VhCSimulationDataFrame frame;
  for (int f = 0; f < layout.frames; ++f) {
    frame.RemoveAll();
    for (int b = 0; b < layout.bodies; ++b) {
      float m[4][4] = {{1, 0, 0, 0.01f * f}, {0, 1, 0, 0.5f * b}, {0, 0, 1, 0}, {0, 0, 0, 1}};
      frame.EmplaceTail().SetMatrix4x4(m);
    }
    for (int i = 0; i < layout.instruments; ++i) {
      frame.EmplaceTail().setInstrumentValue(VhTInstrumentVariant::FromDouble(f * 0.1 + i));
    }
    frame.SetTimestamp(f * 0.001);
    if (!writer.WriteFrame(frame, error)) {
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
      std::exit(1);
    }
  }
  if (!writer.Finish(error)) {
    std::fprintf(stderr, "cannot finish %s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
}

std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The bare read: the file in blocks of the reader's size into frames of a buffer, trusting
// every byte.
void BareRead(const std::string& path, VhCSimulationDataFrames& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::exit(1);
  const std::size_t block = Reelfeed::kMdfReadBlock;
  std::unique_ptr<unsigned char[]> data(new unsigned char[block + 128]);
  std::size_t pos = 0, end = 0;
  const auto need = [&](std::size_t n) {
    if (end - pos >= n) return;
    std::memmove(data.get(), data.get() + pos, end - pos);
    end -= pos;
    pos = 0;
    while (end < n) {
      const ssize_t got = ::read(fd, data.get() + end, block + 128 - end);
      if (got <= 0) std::exit(1);
      end += static_cast<std::size_t>(got);
    }
  };
  need(Reelfeed::kMdfHeaderBytes);
  const std::uint32_t frames = U32(data.get() + 20);
  const std::uint32_t names = U32(data.get() + 24) + 2 * U32(data.get() + 28);
  pos += Reelfeed::kMdfHeaderBytes;
  for (std::uint32_t i = 0; i < names; ++i) {
    need(4);
    const std::uint32_t length = U32(data.get() + pos);
    pos += 4;
    need(length);
    pos += length;
  }
  buffer.Reserve(frames);
  for (std::uint32_t f = 0; f < frames; ++f) {
    need(16);
    double stamp;
    std::memcpy(&stamp, data.get() + pos, 8);
    const std::uint32_t samples = U32(data.get() + pos + 12);
    pos += 16;
    auto frame = std::make_unique<VhCSimulationDataFrame>();
    frame->Reserve(samples);
    frame->SetTimestampExact(stamp);
    for (std::uint32_t s = 0; s < samples; ++s) {
      need(1);
      need(data[pos] == 1 ? 65 : 17);
      if (data[pos] == 1) {
        std::memcpy(frame->EmplaceTail().GetMatrix4x4(), data.get() + pos + 1, 64);
        pos += 65;
      } else {
        VhTInstrumentVariant value;
        std::memcpy(value.value, data.get() + pos + 1, 8);
        value.type = static_cast<std::int32_t>(U32(data.get() + pos + 9));
        frame->EmplaceTail().setInstrumentValue(value);
        pos += 17;
      }
    }
    std::uint32_t id = 0;
    buffer.Append(std::move(frame), id);
  }
  ::close(fd);
}

struct Run {
  double seconds = 1e30;
  std::int64_t peak = 0;    // heap at the peak above the start
  std::int64_t buffer = 0;  // heap the loaded buffer holds
  std::uint32_t frames = 0;
};

template <typename Load>
Run Measure(Load load) {
  Run best;
  for (int round = 0; round < 5; ++round) {
    const std::int64_t start = kt::bench::HeapNow();
    kt::bench::ResetHeapPeak();
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint32_t frames = load([&](std::int64_t held) {
      // Called with the loaded buffer still alive: what it holds.
      best.buffer = held - start;
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best.frames = frames;
    best.seconds = std::min(best.seconds, seconds);
    best.peak = std::max(best.peak, kt::bench::HeapPeak() - start);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  Layout layout;
  layout.frames = kt::bench::TakeIntOption(argc, argv, "--frames", layout.frames);
  layout.bodies = kt::bench::TakeIntOption(argc, argv, "--bodies", layout.bodies);
  layout.instruments = kt::bench::TakeIntOption(argc, argv, "--instruments", layout.instruments);
  const fs::path folder =
      kt::bench::TakeTextOption(argc, argv, "--folder", fs::temp_directory_path().string().c_str());
  const fs::path file = folder / ("bench_motion_data_" + std::to_string(::getpid()) + ".mdf");
  WriteFile(file.string(), layout);
  const std::uintmax_t size = fs::file_size(file);

  const Run bare = Measure([&](auto held) {
    VhCSimulationDataFrames buffer;
    BareRead(file.string(), buffer);
    held(kt::bench::HeapNow());
    return buffer.GetCount();
  });
  const Run open = Measure([&](auto held) {
    Reelfeed::VhCReelfeed point;
    if (point.SetChannelProperties("MDF", file.string(), 1, 0) == 0) {
      std::fprintf(stderr, "the file point refused %s\n", file.string().c_str());
      std::exit(1);
    }
    held(kt::bench::HeapNow());
    std::uint32_t frames = 0;
    point.GetBufferedFrames(frames);
    return frames;
  });
  fs::remove(file);

  std::printf("file of %d frames, %d bodies, %d instruments: %.1f MB\n", layout.frames,
              layout.bodies, layout.instruments, static_cast<double>(size) / 1048576.0);
  std::printf("  bare read: %.1f ms, buffer %.1f MB, peak %.1f MB (%u frames)\n",
              bare.seconds * 1e3, bare.buffer / 1048576.0, bare.peak / 1048576.0, bare.frames);
  std::printf("  file point: %.1f ms, buffer %.1f MB, peak %.1f MB (%u frames)\n",
              open.seconds * 1e3, open.buffer / 1048576.0, open.peak / 1048576.0, open.frames);
  std::printf("name value baseline ratio goal-met\n");
  const double time_ratio = open.seconds / bare.seconds;
  std::printf("mdf_open_ms_vs_bare_read %.1f %.1f %.3f %s\n", open.seconds * 1e3,
              bare.seconds * 1e3, time_ratio, time_ratio <= 2.0 ? "yes" : "no");
  const double peak_ratio = static_cast<double>(open.peak) / static_cast<double>(open.buffer);
  std::printf("mdf_open_peak_heap_vs_buffer %lld %lld %.3f %s\n", static_cast<long long>(open.peak),
              static_cast<long long>(open.buffer), peak_ratio, peak_ratio <= 1.3 ? "yes" : "no");
  const double bare_peak_ratio = static_cast<double>(bare.peak) / static_cast<double>(bare.buffer);
  std::printf("mdf_bare_read_peak_heap_vs_buffer %lld %lld %.3f -\n",
              static_cast<long long>(bare.peak), static_cast<long long>(bare.buffer),
              bare_peak_ratio);
  return (time_ratio <= 2.0 && peak_ratio <= 1.3 && open.frames == bare.frames) ? 0 : 1;
}
