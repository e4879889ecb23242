// Opening a large motion data file through the file point ("File", ReelfeedU) against reading
// the same file's bytes into one freshly allocated buffer of its size (the least a user could
// expect an open to take), and against a bare buffered read into the same frame buffer (the
// layout known, nothing checked, one block of samples per frame appended to a
// VhCSimulationDataFrames). Every load that counts is the first of a fresh process (what a user
// waits for). Figures:
//
//   mdf_first_open_vs_whole_read_worst    the largest ratio, over the rounds, of the point's
//                                         SetChannelProperties("MDF", path, 1, 0) against the
//                                         whole read of the same round; goal: every round at
//                                         most 3x
//   mdf_first_open_ms_vs_whole_read       the medians of both (reported)
//   mdf_first_open_ms_vs_bare_read        the open against the bare read on the plain heap
//                                         (medians; reported: the bare read allocates frame by
//                                         frame and is no fair measure of what an open may take)
//   mdf_first_open_ms_vs_grown_bare_read  the same against a bare read whose heap grows as the
//                                         reader's does: what the open's checks and bookkeeping
//                                         cost; goal: at most 2x
//   mdf_first_open_slowest_ms_vs_bare_read the slowest of the rounds (reported)
//   mdf_warm_open_ms_vs_bare_read         both again in one process, fastest (reported)
//   mdf_open_peak_heap_vs_buffer          the heap the open took at its peak against what the
//                                         loaded frame buffer holds afterwards; goal: at most 1.3x
//   mdf_bare_read_peak_heap_vs_buffer     the same for the bare read (reported)
//
//   bench_motion_data [--frames N] [--bodies B] [--instruments I] [--rounds R] [--folder DIR]
//                     [--file PATH]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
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
// every byte; with `grown`, its heap grows as the reader's does.
void BareRead(const std::string& path, VhCSimulationDataFrames& buffer, bool grown) {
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
  // The frames take about one and a half times the file.
  std::optional<Reelfeed::MdfHeapGrowth> growth;
  if (grown) growth.emplace(std::filesystem::file_size(path) * 3 / 2);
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
    if (growth) growth->Follow();
  }
  ::close(fd);
}

// The whole file into one buffer of its size, allocated for it (its pages are new).
std::size_t WholeRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::exit(1);
  const std::size_t size = static_cast<std::size_t>(std::filesystem::file_size(path));
  std::unique_ptr<char[]> data(new char[size]);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data.get() + done, size - done);
    if (got <= 0) std::exit(1);
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // Something of every page is looked at, so the read cannot be left out.
  std::size_t sum = 0;
  for (std::size_t i = 0; i < size; i += 4096) sum += static_cast<unsigned char>(data[i]);
  return sum;
}

struct Run {
  double seconds = 1e30;
  std::int64_t peak = 0;    // heap at the peak above the start
  std::int64_t buffer = 0;  // heap the loaded buffer holds
  std::uint32_t frames = 0;
};

// One load: the bare read ("bare", "bare-grown") or the file point's open ("open").
Run LoadOnce(const std::string& way, const std::string& file) {
  Run run;
  const std::int64_t start = kt::bench::HeapNow();
  kt::bench::ResetHeapPeak();
  const auto t0 = std::chrono::steady_clock::now();
  if (way == "whole") {
    const std::size_t sum = WholeRead(file);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.frames = static_cast<std::uint32_t>(sum & 1);
  } else if (way == "bare" || way == "bare-grown") {
    VhCSimulationDataFrames buffer;
    BareRead(file, buffer, way == "bare-grown");
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.buffer = kt::bench::HeapNow() - start;
    run.frames = buffer.GetCount();
  } else {
    Reelfeed::VhCReelfeed point;
    if (point.SetChannelProperties("MDF", file, 1, 0) == 0) {
      std::fprintf(stderr, "the file point refused %s\n", file.c_str());
      std::exit(1);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.buffer = kt::bench::HeapNow() - start;
    point.GetBufferedFrames(run.frames);
  }
  run.peak = kt::bench::HeapPeak() - start;
  return run;
}

// The first load of a process: this program started again for one load, which it prints.
Run FirstLoadInFreshProcess(const std::string& way, const std::string& file) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' --child " + way + " '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  Run run;
  long long peak = 0, buffer = 0;
  unsigned frames = 0;
  if (pipe == nullptr ||
      std::fscanf(pipe, "%lf %lld %lld %u", &run.seconds, &peak, &buffer, &frames) != 4) {
    std::fprintf(stderr, "the %s load in a fresh process failed\n", way.c_str());
    std::exit(1);
  }
  pclose(pipe);
  run.peak = peak;
  run.buffer = buffer;
  run.frames = frames;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string child = kt::bench::TakeTextOption(argc, argv, "--child", "");
  if (!child.empty()) {
    // One load in this fresh process: "seconds peak buffer frames".
    if (argc < 2) return 2;
    const Run run = LoadOnce(child, argv[1]);
    std::printf("%.6f %lld %lld %u\n", run.seconds, static_cast<long long>(run.peak),
                static_cast<long long>(run.buffer), run.frames);
    return 0;
  }
  Layout layout;
  layout.frames = kt::bench::TakeIntOption(argc, argv, "--frames", layout.frames);
  layout.bodies = kt::bench::TakeIntOption(argc, argv, "--bodies", layout.bodies);
  layout.instruments = kt::bench::TakeIntOption(argc, argv, "--instruments", layout.instruments);
  const int rounds = kt::bench::TakeIntOption(argc, argv, "--rounds", 5);
  const fs::path folder =
      kt::bench::TakeTextOption(argc, argv, "--folder", fs::temp_directory_path().string().c_str());
  // --file PATH: the file is written there (when it is missing) and kept.
  const std::string kept = kt::bench::TakeTextOption(argc, argv, "--file", "");
  const fs::path file = !kept.empty()
                            ? fs::path(kept)
                            : folder / ("bench_motion_data_" + std::to_string(::getpid()) + ".mdf");
  if (kept.empty() || !fs::exists(file)) WriteFile(file.string(), layout);
  const std::uintmax_t size = fs::file_size(file);

  // The first load of a fresh process each time (what a user waits for: the heap is new), the
  // three ways in turn; the file stays in the page cache from its writing. A load pays for the
  // memory the one before it gave back (the kernel gathers huge pages from the plain read's small
  // ones): the two others follow the plain read in turn, each as often.
  std::vector<double> bare_seconds, grown_seconds, open_seconds, whole_seconds, round_ratios;
  Run bare, grown, open;
  for (int round = 0; round < rounds; ++round) {
    // The open and the whole read side by side, in turn which goes first.
    const Run first = FirstLoadInFreshProcess(round % 2 == 0 ? "whole" : "open", file.string());
    const Run second = FirstLoadInFreshProcess(round % 2 == 0 ? "open" : "whole", file.string());
    const Run& whole = round % 2 == 0 ? first : second;
    const Run& paired_open = round % 2 == 0 ? second : first;
    whole_seconds.push_back(whole.seconds);
    open_seconds.push_back(paired_open.seconds);
    round_ratios.push_back(paired_open.seconds / whole.seconds);
    std::printf("  round %d: open %.1f ms, whole read %.1f ms (%.2fx)\n", round + 1,
                paired_open.seconds * 1e3, whole.seconds * 1e3, round_ratios.back());
    std::fflush(stdout);
    bare = FirstLoadInFreshProcess("bare", file.string());
    bare_seconds.push_back(bare.seconds);
    for (int k = 0; k < 2; ++k) {
      if ((round + k) % 2 == 0) {
        grown = FirstLoadInFreshProcess("bare-grown", file.string());
        grown_seconds.push_back(grown.seconds);
      } else {
        open = FirstLoadInFreshProcess("open", file.string());
        open_seconds.push_back(open.seconds);
      }
    }
  }
  // Then again in this process, five times each: the heap has the pages from the loads before
  // (reported, no goal).
  double warm_bare = 1e30, warm_open = 1e30;
  for (int round = 0; round < 5; ++round) {
    warm_bare = std::min(warm_bare, LoadOnce("bare", file.string()).seconds);
    warm_open = std::min(warm_open, LoadOnce("open", file.string()).seconds);
  }
  if (kept.empty()) fs::remove(file);

  const double bare_median = Median(bare_seconds);
  const double grown_median = Median(grown_seconds);
  const double open_median = Median(open_seconds);
  const double bare_worst = *std::max_element(bare_seconds.begin(), bare_seconds.end());
  const double open_worst = *std::max_element(open_seconds.begin(), open_seconds.end());
  std::printf("file of %d frames, %d bodies, %d instruments: %.1f MB\n", layout.frames,
              layout.bodies, layout.instruments, static_cast<double>(size) / 1048576.0);
  std::printf("  first load in a fresh process, median (slowest) of %d:\n", rounds);
  std::printf("    bare read: %.1f ms (%.1f), buffer %.1f MB, peak %.1f MB (%u frames)\n",
              bare_median * 1e3, bare_worst * 1e3, bare.buffer / 1048576.0, bare.peak / 1048576.0,
              bare.frames);
  std::printf("    bare read, heap grown as the reader's: %.1f ms (%.1f)\n", grown_median * 1e3,
              *std::max_element(grown_seconds.begin(), grown_seconds.end()) * 1e3);
  std::printf("    file point: %.1f ms (%.1f), buffer %.1f MB, peak %.1f MB (%u frames)\n",
              open_median * 1e3, open_worst * 1e3, open.buffer / 1048576.0, open.peak / 1048576.0,
              open.frames);
  std::printf("  again in one process, fastest of 5: bare read %.1f ms, file point %.1f ms\n",
              warm_bare * 1e3, warm_open * 1e3);
  const double whole_median = Median(whole_seconds);
  std::printf("    whole file into one new buffer: %.1f ms (%.1f)\n", whole_median * 1e3,
              *std::max_element(whole_seconds.begin(), whole_seconds.end()) * 1e3);
  std::printf("name value baseline ratio goal-met\n");
  const double worst_round = *std::max_element(round_ratios.begin(), round_ratios.end());
  std::printf("mdf_first_open_vs_whole_read_worst %.3f 3 %.3f %s\n", worst_round, worst_round,
              worst_round <= 3.0 ? "yes" : "no");
  std::printf("mdf_first_open_ms_vs_whole_read %.1f %.1f %.3f -\n", open_median * 1e3,
              whole_median * 1e3, open_median / whole_median);
  const double time_ratio = open_median / bare_median;
  std::printf("mdf_first_open_ms_vs_bare_read %.1f %.1f %.3f -\n", open_median * 1e3,
              bare_median * 1e3, time_ratio);
  const double grown_ratio = open_median / grown_median;
  std::printf("mdf_first_open_ms_vs_grown_bare_read %.1f %.1f %.3f %s\n", open_median * 1e3,
              grown_median * 1e3, grown_ratio, grown_ratio <= 2.0 ? "yes" : "no");
  const double worst_ratio = open_worst / bare_worst;
  std::printf("mdf_first_open_slowest_ms_vs_bare_read %.1f %.1f %.3f -\n", open_worst * 1e3,
              bare_worst * 1e3, worst_ratio);
  std::printf("mdf_warm_open_ms_vs_bare_read %.1f %.1f %.3f -\n", warm_open * 1e3, warm_bare * 1e3,
              warm_open / warm_bare);
  const double peak_ratio = static_cast<double>(open.peak) / static_cast<double>(open.buffer);
  std::printf("mdf_open_peak_heap_vs_buffer %lld %lld %.3f %s\n", static_cast<long long>(open.peak),
              static_cast<long long>(open.buffer), peak_ratio, peak_ratio <= 1.3 ? "yes" : "no");
  const double bare_peak_ratio = static_cast<double>(bare.peak) / static_cast<double>(bare.buffer);
  std::printf("mdf_bare_read_peak_heap_vs_buffer %lld %lld %.3f -\n",
              static_cast<long long>(bare.peak), static_cast<long long>(bare.buffer),
              bare_peak_ratio);
  return (worst_round <= 3.0 && grown_ratio <= 2.0 && peak_ratio <= 1.3 &&
          open.frames == bare.frames && grown.frames == bare.frames)
             ? 0
             : 1;
}
