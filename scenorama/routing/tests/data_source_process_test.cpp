// The data source the user chooses is kept in the active experiment: in kinetra, on a copy of
// the demo project, each way of choosing it (the Simulation menu's source entries, "<None>" and
// "Customize...", the Motion Player's source list and its "..." button with a motion data file)
// is saved with the project and found chosen when the project is opened again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kinetra_process.h"
#include "kt/base/free_port.h"
#include "mdf_format.h"

namespace routing_test {
namespace {

namespace fs = std::filesystem;
using kinetra_testing::ReadText;
using kinetra_testing::Quoted;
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

// A motion data file of one body moving along x (20 frames unless said otherwise).
void WriteMotionFile(const fs::path& path, int frames = 20) {
  Reelfeed::MdfHeader header;
  header.timestamps = true;
  header.track_safety = SimulationDataPoints::TRACK_SAFE;
  header.body_names = {"Vehicle"};
  Reelfeed::MdfWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(path.string(), header, error)) << error;
  for (int k = 0; k < frames; ++k) {
    SimulationDataPoints::VhCSimulationDataFrame frame;
    float m[4][4] = {{1, 0, 0, 0.5f * k}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    frame.EmplaceTail().SetMatrix4x4(m);
    frame.SetTimestamp(0.02 * k);
    ASSERT_TRUE(writer.WriteFrame(frame, error)) << error;
  }
  ASSERT_TRUE(writer.Finish(error)) << error;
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
}

}  // namespace
}  // namespace routing_test
