// Navigator figures: a navigator tree window gets one group entry and N items below it (each a
// navigator item inserted through the tree, as the scene's objects insert theirs), then every
// item is destroyed in creation order (as a scene destroys its objects) and the tree shows its
// placeholder again. Time per item for N = 1,000 and N = 10,000; the goal is at most twice the
// time per item for the larger tree (nothing quadratic).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "kt/base/log.h"
#include "kt/ui/window.h"
#include "scenorama/ui/tree_navigator.h"

namespace {

class Item final : public VhCKinetraNavigatorItem {
 public:
  using VhCKinetraNavigatorItem::VhCKinetraNavigatorItem;
};

std::map<int, double> g_per_item_us;

struct Phases {
  double build_s = 0;
  double teardown_s = 0;
};

Phases BuildAndTearDown(VhCTreeNavigator& tree, int count) {
  using Clock = std::chrono::steady_clock;
  Phases phases;
  const auto start = Clock::now();
  Item group(nullptr, 0, 9, kt::ui::TVI_ROOT);
  group.SetLabel("Movable Objects");
  group.InsertIntoTree();
  std::vector<std::unique_ptr<Item>> items;
  items.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto item = std::make_unique<Item>(nullptr, 0, 10, group.GetTreeItem());
    item->SetLabel("Body " + std::to_string(i));
    item->InsertIntoTree();
    items.push_back(std::move(item));
  }
  const auto built = Clock::now();
  for (auto& item : items) item.reset();
  group.RemoveFromTree();
  const auto done = Clock::now();
  if (tree.GetCount() > 1) std::fprintf(stderr, "the tree kept %d entries\n", tree.GetCount());
  phases.build_s = std::chrono::duration<double>(built - start).count();
  phases.teardown_s = std::chrono::duration<double>(done - built).count();
  return phases;
}

void BM_NavigatorTree(benchmark::State& state) {
  kt::ui::ResetWindowSystem();
  kt::ui::Window pane;
  pane.Create("Pane", "", kt::ui::WS_VISIBLE, {0, 0, 300, 600}, 0);
  VhCTreeNavigator tree;
  tree.Create(kt::ui::WS_VISIBLE, {0, 0, 300, 600}, pane.GetHandle(), 2);
  const int count = static_cast<int>(state.range(0));
  double build = 0;
  double teardown = 0;
  for (auto _ : state) {
    const Phases phases = BuildAndTearDown(tree, count);
    build += phases.build_s;
    teardown += phases.teardown_s;
    state.SetIterationTime(phases.build_s + phases.teardown_s);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["items"] = count;
  state.counters["build_us_per_item"] = build / iterations / count * 1e6;
  state.counters["teardown_us_per_item"] = teardown / iterations / count * 1e6;
  g_per_item_us[count] = (build + teardown) / iterations / count * 1e6;
  tree.DestroyWindow();
  SetNavigatorTreeControl(nullptr);
}
BENCHMARK(BM_NavigatorTree)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kt::SetLogLevel(kt::LogLevel::kError);  // the images are not loaded here
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_per_item_us.count(1000) != 0 && g_per_item_us.count(10000) != 0) {
    // name value baseline ratio goal-met (goal: at most 2x the time per item of 1,000 items)
    const double ratio = g_per_item_us[10000] / g_per_item_us[1000];
    std::printf("navigator_us_per_item_10000 %.3f %.3f %.2f %s\n", g_per_item_us[10000],
                g_per_item_us[1000], ratio, ratio <= 2.0 ? "yes" : "no");
  }
  return 0;
}
