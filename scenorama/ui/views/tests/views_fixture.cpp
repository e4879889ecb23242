/*
 * Gives the view tests a scene window whose render views are stubs, and takes it all down again
 * afterwards. SetUp installs factories and callbacks that outlive a single test, so TearDown has
 * to replace or clear them. OpenWindow must succeed before RunTimer or the pane queries are used,
 * since these go through frame_, which is null until then.
 */
#include "views_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kt/base/clock.h"
#include "kt/host/host.h"
#include "kt/kernel/keyboard_manager.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/navigator_install.h"
#include "scenorama/ui/observer_items.h"
#include "scenorama/scene/scene_ui.h"
#include "test_support.h"

namespace scenorama::ui::testing {

void ViewsTest::SetUp() {
  ShellTest::SetUp();
  scenorama::scene::InstallSceneFactory();
  scenorama::ui::InstallNavigatorItems();
  InstallViews();
  ResetRenderViewCounter();
  SetRenderViewFactory(
      [](const scenorama::render::RenderWindow*, const scenorama::render::PixelRect& rect) {
        // A pane with no area still gets a view of at least one pixel: 0 x 300 becomes 1 x 300.
        return scenorama::render::testing::MakeStubView(std::max(rect.width, 1),
                                                        std::max(rect.height, 1));
      });
  // The lambda holds this fixture's address, so TearDown must replace it before the fixture is
  // destroyed.
  SetSharedContextMaker([this](const scenorama::render::RenderWindow*) { ++shared_contexts_; });
  kt::kernel::ClearAccelerators();
  kt::kernel::SetHostKeyboardManager({});
  // The process id and test name keep test processes running in parallel out of each other's
  // folders.
  temp_dir_ = (std::filesystem::temp_directory_path() /
               ("kt_views_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
  std::filesystem::create_directories(temp_dir_);
}

void ViewsTest::TearDown() {
  StopHost();
  frame_ = nullptr;
  model_.Reset();
  ShutdownViewer();
  SetRenderViewFactory({});
  SetSharedContextMaker({});
  UninstallViews();
  SetViewPropertyDialogFactory({});
  kt::kernel::ClearAccelerators();
  kt::kernel::SetHostKeyboardManager({});
  std::filesystem::remove_all(temp_dir_);
  ShellTest::TearDown();
}

void ViewsTest::OpenWindow() {
  StartHost();
  ASSERT_EQ(App().ShowSceneWindow(), S_OK);
  frame_ = dynamic_cast<VhCChildFrame*>(App().GetActiveChildFrame());
  ASSERT_NE(frame_, nullptr);
  ASSERT_NE(Scene(), nullptr);
}

void ViewsTest::RunTimer() {
  frame_->StartObserverAssignmentTimer();
  clock_.Advance(0.25);
  kt::ui::PumpMessages();
}

IAttributeModel* ViewsTest::Model() {
  // The member keeps a reference, so the raw pointer returned stays valid until the next call or
  // TearDown.
  model_ = scenorama::scene::GetSceneAttributeModel();
  return model_.Get();
}

std::string ViewsTest::WriteFile(const std::string& name, const std::string& text) {
  const std::string path = (std::filesystem::path(temp_dir_) / name).string();
  // The temporary stream closes at the end of this statement, so the text is flushed before the
  // caller gets the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::vector<int> ViewsTest::PanesInViewer() const {
  std::vector<int> panes;
  for (int pane = 1; pane <= 4; ++pane) {
    if (View(pane) != nullptr && View(pane)->IsInViewer()) panes.push_back(pane);
  }
  return panes;
}

std::vector<int> ViewsTest::VisiblePanes() const {
  std::vector<int> panes;
  for (int pane = 1; pane <= 4; ++pane) {
    // Panes count from 1 in twos: pane 2 gives (0, 1), pane 3 gives (1, 0).
    if (Splitter()->IsPaneVisible((pane - 1) / 2, (pane - 1) % 2)) panes.push_back(pane);
  }
  return panes;
}

}  // namespace scenorama::ui::testing
