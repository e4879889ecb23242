// The data source the user chooses is kept in the active experiment: in kinetra, on a copy of
// the demo project, each way of choosing it (the Simulation menu's source entries, "<None>" and
// "Customize...", the Motion Player's source list and its "..." button with a motion data file)
// is saved with the project and found chosen when the project is opened again. "Customize..."
// and OK with the motion data file chosen leaves the Motion Player showing the file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "kt/base/free_port.h"
#include "kt/base/text.h"
#include "kt/res/resources.h"
#include "mdf_format.h"
#include "motion_file_writer.h"

namespace scenorama::routing::testing {
namespace {

namespace fs = std::filesystem;
using kinetra_testing::Quoted;
using kinetra_testing::ReadText;
using kinetra_testing::RunKinetra;

constexpr const char* kNetwork = "Network : UDP : Connection";

// The name of the experiment's data source entry in the project file ("" when it has none).
std::string StoredSource(const fs::path& project) {
  const std::string text = ReadText(project / "kinetra-project.xml");
  const std::size_t folder = text.find("name=\"SIMULATIONDATAPOINTS\"");
  if (folder == std::string::npos) return "<no folder>";
  const std::size_t open = text.find('>', folder);
  if (open == std::string::npos || text[open - 1] == '/') return "";
  const std::size_t entry = text.find("<item name=\"", open);
  const std::size_t close = text.find("</item>", open);
  if (entry == std::string::npos || (close != std::string::npos && close < entry)) return "";
  const std::size_t begin = entry + 12;
  return text.substr(begin, text.find('"', begin) - begin);
}

class DataSourceProcess : public ::testing::Test {
 protected:
  // kinetra on the project with the given steps, a moment after the project opened (so that
  // the source it opened with is printed first); the output.
  // The variables are printed (the source chosen is one); the network point is given ports of
  // its own, so that parallel runs never share the default ones.
  std::string Run(const std::string& steps) {
    // The Motion Player's pane is shown first (38761), as a user opens it.
    const auto run =
        RunKinetra("--offscreen --variables --seconds 2.5 --project " + Quoted(project_) + ports_ +
                   extra_ + " --pause 1 --command 38761 " + steps + " --save");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
  }
  // Whether the project opened with that point chosen: the first value kinetra printed of the
  // application variable that names the source.
  static bool Selected(const std::string& output, const std::string& point) {
    const std::string key = "variable simulationDatapointInfo = \"";
    const std::size_t at = output.find(key);
    if (at == std::string::npos) return false;
    const std::size_t begin = at + key.size();
    return output.substr(begin, output.find('"', begin) - begin) == "SimulationDataPoint-" + point;
  }

  kinetra_testing::ScratchFolder scratch_{"data_source_process"};
  fs::path project_ = scratch_.CopyOfExampleProject();
  // Further options of every run (host settings).
  std::string extra_;
  const std::string ports_ = [] {
    const std::string section = " --user-data DataPointBufferSettings.";
    std::string text = section + "NetworkIpAddress=127.0.0.1";
    for (int n = 1; n <= 3; ++n) {
      text += section + "NetworkPort" + std::to_string(n) + "=" + std::to_string(kt::FreeUdpPort());
    }
    return text;
  }();
};

TEST_F(DataSourceProcess, EveryWayOfChoosingTheSourceIsSavedAndReopened) {
  ASSERT_EQ(StoredSource(project_), "") << "the demo project starts without a source";

  // The Simulation menu's second source entry: the network.
  std::string output = Run("--command 38719");
  EXPECT_NE(output.find("command 38719 sent"), std::string::npos) << output;
  EXPECT_EQ(StoredSource(project_), kNetwork) << output;

  // Opened again: the network is chosen. "<None>" of the Motion Player's list then.
  output = Run("--pane 6247:6241#0");
  EXPECT_TRUE(Selected(output, "Network")) << output;
  EXPECT_NE(output.find("pane 6247 6241#0 done"), std::string::npos) << output;
  EXPECT_EQ(StoredSource(project_), "") << output;

  // Opened again: nothing chosen. The network from the Motion Player's list.
  output = Run("--pane 6247:6241#2");
  EXPECT_FALSE(Selected(output, "Network")) << output;
  EXPECT_EQ(StoredSource(project_), kNetwork) << output;

  // Opened again: the network. "<None>" of the Simulation menu.
  output = Run("--command 38717");
  EXPECT_TRUE(Selected(output, "Network")) << output;
  EXPECT_EQ(StoredSource(project_), "") << output;

  // A motion data file through the Motion Player: "File", then "..." and the file.
  const fs::path file = project_ / "Demo" / "run.mdf";
  WriteMotionFile(file);
  output = Run("--pane 6247:6241#1 --pane 6247:6242 --answer " + Quoted("file=" + file.string()));
  EXPECT_FALSE(Selected(output, "Network")) << output;
  EXPECT_EQ(StoredSource(project_), "File : MDF : run.mdf") << output;
  {
    const std::string text = ReadText(project_ / "kinetra-project.xml");
    const std::size_t folder = text.find("name=\"Motion Data\"");
    ASSERT_NE(folder, std::string::npos) << text;
    EXPECT_NE(text.find("run.mdf\"", folder), std::string::npos)
        << "the file is the experiment's motion data\n"
        << text;
  }

  // Opened again the file is the source with its frames. A stale entry (another file's name)
  // is put right by "Customize..." and OK.
  {
    std::string text = ReadText(project_ / "kinetra-project.xml");
    const std::size_t at = text.find("File : MDF : run.mdf");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 20, "File : MDF : old.mdf");
    std::ofstream(project_ / "kinetra-project.xml", std::ios::binary) << text;
  }
  output = Run("--command 38716 --answer dialog=ok");
  EXPECT_TRUE(Selected(output, "File")) << output;
  EXPECT_EQ(StoredSource(project_), "File : MDF : run.mdf") << output;
}

// A file whose frames need more memory than the host allows is refused before its frames are
// made, and the user reads why (the limit is the host setting the command line sets).
TEST_F(DataSourceProcess, AFileAboveTheMemoryLimitIsRefusedWithTheReason) {
  const fs::path file = project_ / "Demo" / "long.mdf";
  WriteMotionFile(file, 20000);
  extra_ = " --setting Kinetra.MotionDataMemoryLimitMB=1";
  const std::string output =
      Run("--pane 6247:6241#1 --pane 6247:6242 --answer " + Quoted("file=" + file.string()));
  EXPECT_NE(output.find("MB of memory, more than the 1.0 MB allowed"), std::string::npos) << output;
  EXPECT_NE(output.find("long.mdf"), std::string::npos) << "the file is named\n" << output;
  EXPECT_EQ(output.find("active motion data stream is set to \"\""), std::string::npos)
      << "a refused file sets no stream\n"
      << output;
}

// The picture of a window kinetra wrote (an empty image when it cannot be read).
kt::res::Image ReadPicture(const fs::path& file) {
  const std::string bytes = ReadText(file);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return kt::res::DecodePng(data, bytes.size()).value_or(kt::res::Image{});
}

// The share of the pixels in which two pictures of one size differ.
double DifferingShare(const kt::res::Image& a, const kt::res::Image& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 1.0;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    differing +=
        a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2]
            ? 1
            : 0;
  }
  return static_cast<double>(differing) / static_cast<double>(a.rgba.size() / 4);
}

// "Customize..." and OK while the motion data file is the source: the Motion Player goes on
// showing the file with its replay buttons (its picture is the one it had before the sheet), and
// the experiment's active data stream is told in words (information 465 has its text).
TEST_F(DataSourceProcess, CustomizeAndOkKeepTheFileShownInTheMotionPlayer) {
  const fs::path file = project_ / "Demo" / "run.mdf";
  WriteMotionFile(file);
  const std::string open_file =
      "--pane 6247:6241#1 --pane 6247:6242 --answer " + Quoted("file=" + file.string());
  const fs::path before = scratch_.path() / "before.png";
  const fs::path after = scratch_.path() / "after.png";
  const fs::path none = scratch_.path() / "none.png";
  Run(open_file + " --screenshot-window 'Motion Player' " + Quoted(before));
  const std::string output = Run(open_file + " --pause 0.5 --command 38716 --answer dialog=ok" +
                                 " --screenshot-window 'Motion Player' " + Quoted(after));
  EXPECT_NE(output.find("command 38716 sent"), std::string::npos) << output;
  EXPECT_EQ(output.find("(the message has no text)"), std::string::npos) << output;
  EXPECT_NE(output.find("information [Scenorama 465]: The experiment's active motion data stream "
                        "is set to \"" +
                        file.string() + "\"."),
            std::string::npos)
      << output;
  // The Motion Player with no source chosen, for comparison: the list shows "<None>", every
  // button is grey.
  Run("--pane 6247:6241#0 --screenshot-window 'Motion Player' " + Quoted(none));
  const kt::res::Image shown = ReadPicture(before);
  ASSERT_GT(shown.width, 100) << "the Motion Player's picture";
  ASSERT_GT(DifferingShare(shown, ReadPicture(none)), 0.01) << "the file shows with its buttons";
  EXPECT_LT(DifferingShare(shown, ReadPicture(after)), 0.002)
      << "after Customize and OK the Motion Player still shows the file and its buttons";
}

// The Motion Player's "Store" (Store Buffered Frames) of a loaded file: to a name of 255 bytes
// (".mdf" included) the file is written and no partial file is left (its ".part" name was longer
// than a folder allows, and the store failed); into a folder that is not there the user reads
// why, once (621 said "cannot be written" twice), and the store's own 530.
TEST_F(DataSourceProcess, StoringTheBufferWritesTheLongestNameAndSaysWhyItFailed) {
  const fs::path file = project_ / "Demo" / "run.mdf";
  WriteMotionFile(file);
  const fs::path folder = scratch_.path() / "stored";
  fs::create_directories(folder);
  const struct {
    const char* what;
    fs::path target;
    bool written;
    std::string message;
  } cases[] = {
      {"a name of 255 bytes", folder / (std::string(251, 'n') + ".mdf"), true,
       "information [Scenorama 529]: The simulation data was stored in"},
      {"a folder that is not there", folder / "missing" / "x.mdf", false,
       "cannot be written: the partial file \"x.mdf.part\" cannot be created: No such file or "
       "directory."},
  };
  for (const auto& c : cases) {
    const auto run =
        RunKinetra("--offscreen --seconds 2.5 --project " + Quoted(project_) + ports_ +
                   " --pause 1 --command 38761 --pane 6247:6241#1 --pane 6247:6242"
                   " --answer " +
                   Quoted("file=" + file.string()) + " --pause 0.5 --command 38743 --answer " +
                   Quoted("file=" + c.target.string()));
    EXPECT_NE(run.output.find("pane 6247 6242 done"), std::string::npos) << c.what << run.output;
    EXPECT_EQ(fs::exists(c.target), c.written) << c.what << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << run.output;
    EXPECT_EQ(run.output.find("cannot be written: the motion data file cannot be written"),
              std::string::npos)
        << c.what << run.output;
    if (c.written) {
      EXPECT_EQ(run.exit_code, 0) << c.what << run.output;
      EXPECT_GT(fs::file_size(c.target), 0u) << c.what;
    } else {
      EXPECT_NE(run.output.find("error [Scenorama 530]"), std::string::npos)
          << c.what << run.output;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_NE(entry.path().extension(), ".part") << c.what << ": " << entry.path();
    }
  }
}

// SIGTERM (as Ctrl+C) while a motion data file loads ends the run within the load: the load's
// progress sees it and stops. (It took effect only when the load had ended, 21 s later.) The
// file's "no data" samples take 68 times its size in memory, which the user is asked about first
// (Yes here). After the cancel the run ends at once: the frames read so far are left to the
// process's end (freed one by one they held the end for 11.8 s on a busy machine), so the
// program has ended long before the load would have finished.
TEST_F(DataSourceProcess, SigtermDuringALoadEndsTheRunWithinTheLoad) {
  const fs::path file = project_ / "Demo" / "empty.mdf";
  {
    Reelfeed::MdfHeader header;
    Reelfeed::MdfWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(file.string(), header, error)) << error;
    SimulationDataPoints::VhCSimulationDataFrame frame;
    frame.Reserve(100000);
    for (int s = 0; s < 100000; ++s) {
      frame.EmplaceTail().setStreamType(SimulationDataPoints::SDP_STREAM_NOT_SET);
    }
    // 40 MB on disk, 2.7 GB in memory if it were read whole (a tenth of it is).
    for (int k = 0; k < 400; ++k) ASSERT_TRUE(writer.WriteFrame(frame, error)) << error;
    ASSERT_TRUE(writer.Finish(error)) << error;
  }
  std::vector<std::string> arguments = {"--offscreen",
                                        "--seconds",
                                        "300",
                                        "--project",
                                        project_.string(),
                                        "--setting",
                                        "Kinetra.MotionDataMemoryLimitMB=16384"};
  for (const std::string& option : kt::Split(ports_.substr(1), ' ')) arguments.push_back(option);
  for (const char* a : {"--pause", "1", "--command", "38761", "--pane", "6247:6241#1", "--pane",
                        "6247:6242", "--answer"}) {
    arguments.emplace_back(a);
  }
  arguments.push_back("file=" + file.string());
  arguments.emplace_back("--answer");
  arguments.emplace_back("messagebox=yes");
  kinetra_testing::BackgroundKinetra kinetra(arguments, scratch_.path() / "kinetra.log");
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  // The load starts once the user said Yes; a tenth of the file is read: the load runs.
  ASSERT_TRUE(kinetra_testing::WaitFor(
      [&] { return kinetra.Output().find("Load it all the same? -> Yes") != std::string::npos; },
      60))
      << kinetra.Output();
  const Clock::time_point started = Clock::now();
  ASSERT_TRUE(kinetra_testing::WaitFor(
      [&] {
        return kinetra.Output().find("Loading simulation data....: 10 of 100") != std::string::npos;
      },
      120))
      << kinetra.Output();
  const Clock::time_point signalled = Clock::now();
  kinetra.Signal(SIGTERM);
  EXPECT_NE(kinetra.Wait(120), -1) << "the run ends by itself\n" << kinetra.Output();
  const double tenth = seconds(signalled - started);
  const double ending = seconds(Clock::now() - signalled);
  std::printf("a tenth of the load took %.2f s; the run ended %.2f s after SIGTERM\n", tenth,
              ending);
  // The other nine tenths at the same pace: the end comes long before.
  EXPECT_LT(ending, 9 * tenth) << "the run ended " << ending << " s after SIGTERM, a tenth of "
                               << "the load took " << tenth << " s\n"
                               << kinetra.Output();
  const std::string output = kinetra.Output();
  EXPECT_NE(output.find("Load it all the same? -> Yes"), std::string::npos) << output;
  EXPECT_NE(output.find("the loading was cancelled"), std::string::npos) << output;
  EXPECT_EQ(output.find("Loading simulation data....: 100 of 100"), std::string::npos)
      << "the load stopped within itself\n"
      << output;
}

}  // namespace
}  // namespace scenorama::routing::testing
