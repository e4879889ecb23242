// Loading large scene files, at two sizes, to show that the time grows linearly:
//
//   isa        an ISA scene of N object records, each a static body whose model file does not
//              exist (one missing-model error per record), imported into a scene document
//   bodies     a scene configuration of N static bodies (model files that do not exist), built
//              into a scene document as opening the file builds it
//   observers  a scene configuration of N observers, built into a scene document as opening the
//              file builds it
//   legacy     a legacy ini scene of N "OBSERVER_%d" sections, imported into a scene document
//
// each at N and 3N (default N = 10 000; --n sets it). Every load goes through the program's own
// path (the scene world of the fuzz targets: the attribute model, the component's scene kinds,
// its message handler and a track manager) with the navigator tree of the program's window, into
// a fresh document, best of --rounds rounds (5; the sizes N and 3N take turns, round by round);
// the exit is the document going with its objects (their entries leave the navigator, as when
// the program ends).
//
// The last lines are "name value baseline ratio goal-met": scene_load_<case>_growth and
// scene_exit_<case>_growth, the time per object at 3N against the time per object at N (goal:
// ratio <= 1.2, linear); scene_load_<case>_cpu_growth and scene_exit_<case>_cpu_growth, the same
// in the process's CPU time (user and system), which the other processes of a shared machine
// disturb far less than the wall time (each best of the rounds on its own).
//   bench_scene_load [--rounds R] [--n N] [--case isa|bodies|observers|legacy] [--phases]
// --phases prints each exit's parts (per object) as it goes.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_options.h"
#include "kt/base/heap.h"
#include "kt/base/text.h"
#include "kt/ui/window.h"
#include "scene_world.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/static_body.h"
#include "scenorama/ui/tree_navigator.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string IsaScene(int n) {
  std::string text = "#VRML V2.0 utf8\nDEF World$1_object_site_ Group {\n  children [\n";
  for (int k = 0; k < n; ++k) {
    text += kt::Format(
        "    DEF Part%d Transform {\n      _object_name_ \"Part%d\"\n"
        "      info \"_params_ _url_=parts/missing%d.wrl\"\n      translation %d 2 3\n    }\n",
        k, k, k, k % 1000);
  }
  return text + "  ]\n}\n";
}

std::string BodyScene(int n) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n";
  for (int k = 0; k < n; ++k) {
    text += kt::Format(
        "  <Object type=\"6\">\n"
        "    <Attribute name=\"internal_id\" type=\"string\">body-%d</Attribute>\n"
        "    <Attribute name=\"name\" type=\"string\">Body %d</Attribute>\n"
        "    <Attribute name=\"object_type\" type=\"int\">6</Attribute>\n"
        "    <Attribute name=\"file_path\" type=\"string\">parts\\missing%d.wrl</Attribute>\n"
        "    <Attribute name=\"position\" type=\"floatTupel3\">%d 2 3</Attribute>\n"
        "    <Attribute name=\"parent_object_id\" type=\"string\" />\n"
        "    <Attribute name=\"visible\" type=\"int\">1</Attribute>\n"
        "  </Object>\n",
        k, k, k, k % 1000);
  }
  return text + "</SceneConfiguration>\n";
}

std::string ObserverScene(int n) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n";
  for (int k = 0; k < n; ++k) {
    text += kt::Format(
        "  <Object type=\"5\">\n"
        "    <Attribute name=\"internal_id\" type=\"string\">observer-%d</Attribute>\n"
        "    <Attribute name=\"name\" type=\"string\">Camera %d</Attribute>\n"
        "    <Attribute name=\"object_type\" type=\"int\">5</Attribute>\n"
        "    <Attribute name=\"behaviour\" type=\"int\">3</Attribute>\n"
        "    <Attribute name=\"attached_to\" type=\"string\">Car</Attribute>\n"
        "    <Attribute name=\"translation\" type=\"floatTupel3\">0.3 0.4 %d</Attribute>\n"
        "    <Attribute name=\"rotation\" type=\"floatTupel3\">0 0 0</Attribute>\n"
        "  </Object>\n",
        k, k, k % 100);
  }
  return text + "</SceneConfiguration>\n";
}

std::string LegacyScene(int n) {
  std::string text = "[Scene Settings]\r\nVERSION=2.1\r\nLastGlobalRenderMode=Textured\r\n";
  for (int k = 1; k <= n; ++k) {
    text += kt::Format(
        "[OBSERVER_%d]\r\nName=Camera %d\r\nOffsetRotationX=%d\r\nOffsetTranslationY=-5\r\n"
        "FollowMode=Fixed_to_Object\r\nConnectedBody=Car\r\n",
        k, k, k % 90);
  }
  return text;
}

struct Case {
  const char* name;
  const char* extension;
  std::string (*text)(int n);
  // The load of the file into a fresh document of the world.
  void (*load)(kt::fuzz::SceneWorld::Document& document, const std::string& path);
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The process's CPU time so far, in seconds.
double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Times {
  double load = 1e300;
  double exit = 1e300;
  double load_cpu = 1e300;
  double exit_cpu = 1e300;
  int entries = 0;  // the navigator's entries after the load
};

// With --phases, each exit is taken apart and each part's time printed (the static bodies, the
// track manager, the rest of the document, the asset manager, the message log), to see which
// part grows.
bool g_phases = false;

// Under `perf record -D -1 --control fd:CTL,ACK` with KT_PERF_CTL_FD=CTL and KT_PERF_ACK_FD=ACK in
// the environment, the profile holds the exits alone (and only the exits at KT_PERF_N objects
// when that is set).
void PerfControl(const char* command, int n) {
  static const char* ctl = std::getenv("KT_PERF_CTL_FD");
  static const char* ack = std::getenv("KT_PERF_ACK_FD");
  static const char* only = std::getenv("KT_PERF_N");
  if (ctl == nullptr || ack == nullptr) return;
  if (only != nullptr && std::atoi(only) != n) return;
  const std::string line = std::string(command) + "\n";
  if (::write(std::atoi(ctl), line.data(), line.size()) < 0) return;
  char reply[16];
  (void)::read(std::atoi(ack), reply, sizeof reply);
}

void ExitInPhases(std::unique_ptr<kt::fuzz::SceneWorld::Document>& document, int n) {
  std::vector<std::pair<const char*, double>> parts;
  Clock::time_point at = Clock::now();
  const auto part = [&](const char* name) {
    const Clock::time_point now = Clock::now();
    parts.emplace_back(name, Seconds(now - at));
    at = now;
  };
  if (auto* bodies = dynamic_cast<VhCStaticBodies*>(document->scene->GetStaticBodies()))
    bodies->RemoveAll();
  part("bodies");
  document->tracks.reset();
  part("tracks");
  document->document.reset();
  part("document");
  VhCOsgAssetManager::DestroyInstance();
  part("assets");
  document.reset();
  part("rest");
  std::string line = kt::Format("  exit %6d:", n);
  for (const auto& [name, seconds] : parts)
    line += kt::Format(" %s %.1f us", name, seconds * 1e6 / n);
  std::printf("%s (per object)\n", line.c_str());
}

// One load of the text into a fresh document and its exit, kept in `best` where faster.
void MeasureOnce(const Case& c, const std::string& text, int n, Times& best) {
  kt::fuzz::SceneWorld& world = kt::fuzz::SceneWorld::Get();
  const std::string path =
      world.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), c.extension);
  auto document = world.NewDocument(true);
  const Clock::time_point start = Clock::now();
  const double start_cpu = CpuSeconds();
  c.load(*document, path);
  VhCTreeNavigator* tree = GetNavigatorTree();
  best.entries = tree != nullptr ? tree->GetCount() : 0;
  if (tree != nullptr) (void)tree->GetTopRow();  // the scroll settles, as at the next paint
  const Clock::time_point shown = Clock::now();
  const double shown_cpu = CpuSeconds();
  PerfControl("enable", n);
  if (g_phases) {
    ExitInPhases(document, n);
  } else {
    document.reset();
  }
  const Clock::time_point gone = Clock::now();
  PerfControl("disable", n);
  const double gone_cpu = CpuSeconds();
  best.load = std::min(best.load, Seconds(shown - start));
  best.exit = std::min(best.exit, Seconds(gone - shown));
  best.load_cpu = std::min(best.load_cpu, shown_cpu - start_cpu);
  best.exit_cpu = std::min(best.exit_cpu, gone_cpu - shown_cpu);
}

}  // namespace

int main(int argc, char** argv) {
  // The heap as the program sets it up at its start.
  kt::UseProgramHeapSettings();
  const int rounds = kt::bench::TakeIntOption(argc, argv, "--rounds", 5);
  const int n = kt::bench::TakeIntOption(argc, argv, "--n", 10000);
  const std::string only = kt::bench::TakeTextOption(argc, argv, "--case", "");
  g_phases = kt::bench::TakeFlagOption(argc, argv, "--phases");
  const Case cases[] = {
      {"isa", "wrl", &IsaScene,
       [](kt::fuzz::SceneWorld::Document& d, const std::string& path) {
         d.scene->ImportIsaScene(path);
       }},
      {"bodies", "xml", &BodyScene,
       [](kt::fuzz::SceneWorld::Document& d, const std::string& path) {
         d.scene->BuildFromModel(path, false);
       }},
      {"observers", "xml", &ObserverScene,
       [](kt::fuzz::SceneWorld::Document& d, const std::string& path) {
         d.scene->BuildFromModel(path, false);
         d.scene->ReassignObservers();
       }},
      {"legacy", "esd", &LegacyScene,
       [](kt::fuzz::SceneWorld::Document& d, const std::string& path) {
         d.scene->ImportLegacyScene(path, true);
       }},
  };
  // The navigator tree of the program's window, which every scene object enters.
  (void)kt::fuzz::SceneWorld::Get();
  kt::ui::Window pane;
  pane.Create("Pane", "", kt::ui::WS_VISIBLE, {0, 0, 300, 600}, 0);
  VhCTreeNavigator tree;
  tree.Create(kt::ui::WS_VISIBLE, {0, 0, 300, 600}, pane.GetHandle(), 2);
  std::vector<std::string> goals;
  const auto goal = [&goals](const char* what, const char* name, double small, double large,
                             int n) {
    const double per_small = small / n;
    const double per_large = large / (3 * n);
    const double ratio = per_large / per_small;
    goals.push_back(kt::Format("scene_%s_%s_growth %.3g %.3g %.2f %s", what, name, per_large * 1e6,
                               per_small * 1e6, ratio, ratio <= 1.2 ? "yes" : "no"));
  };
  for (const Case& c : cases) {
    if (!only.empty() && only != c.name) continue;
    // A load first that counts for nothing: what the first load of a process pays once (the
    // readers, the caches) is no part of the growth.
    Times first;
    MeasureOnce(c, c.text(std::max(1, n / 10)), std::max(1, n / 10), first);
    // The two sizes take turns, round by round: a spell of more or less contention on a shared
    // machine falls on both, and the best of each has had the same chances.
    const std::string small_text = c.text(n);
    const std::string large_text = c.text(3 * n);
    Times small;
    Times large;
    for (int round = 0; round < rounds; ++round) {
      MeasureOnce(c, small_text, n, small);
      MeasureOnce(c, large_text, 3 * n, large);
    }
    std::printf(
        "%-10s %7d objects load %8.3f s exit %8.3f s (%d entries)   %7d objects load %8.3f s "
        "exit %8.3f s (%d entries)\n",
        c.name, n, small.load, small.exit, small.entries, 3 * n, large.load, large.exit,
        large.entries);
    std::fflush(stdout);
    std::printf(
        "%-10s %7d objects load %8.3f s exit %8.3f s of CPU        %7d objects load "
        "%8.3f s exit %8.3f s of CPU\n",
        c.name, n, small.load_cpu, small.exit_cpu, 3 * n, large.load_cpu, large.exit_cpu);
    std::fflush(stdout);
    goal("load", c.name, small.load, large.load, n);
    goal("exit", c.name, small.exit, large.exit, n);
    goal("load", (std::string(c.name) + "_cpu").c_str(), small.load_cpu, large.load_cpu, n);
    goal("exit", (std::string(c.name) + "_cpu").c_str(), small.exit_cpu, large.exit_cpu, n);
  }
  for (const std::string& line : goals) std::printf("%s\n", line.c_str());
  tree.DestroyWindow();
  SetNavigatorTreeControl(nullptr);
  return 0;
}
