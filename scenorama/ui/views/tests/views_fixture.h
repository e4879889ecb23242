// The stand-in host with the component started, the scene factory and the views installed, and
// render views on stub contexts (no display): a test opens the scene window and works with its
// child frame, splitter and views.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kt/com/object.h"
#include "kt/kernel/keyboard_manager.h"
#include "scenorama/scene/scene.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_view.h"
#include "shell_fixture.h"

namespace scenorama::ui::testing {

// A keyboard manager that records the strokes and answers as told.
class RecordingManager final
    : public kt::com::Object<RecordingManager, IWFAcceleratorTranslator> {
 public:
  HRESULT TranslateKey(std::uint32_t key, std::uint32_t modifiers, IUnknown*) override {
    strokes.push_back({key, modifiers});
    return answer;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> strokes;
  HRESULT answer = S_FALSE;
};

class ViewsTest : public scenorama::shell::testing::ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the host and shows the scene window (a new, empty scene document with its frame).
  void OpenWindow();
  // Runs the splitter's timer: its tick builds the render views.
  void RunTimer();
  VhCChildFrame* Frame() const { return frame_; }
  VhCSplitterEx* Splitter() const { return frame_->GetSplitter(); }
  VhCScenoramaView* View(int pane) const { return frame_->GetView(pane); }
  VhCScene3D* Scene() const { return frame_->GetScene(); }
  IAttributeModel* Model();
  // Writes a file in the test's folder; its path.
  std::string WriteFile(const std::string& name, const std::string& text);
  // The panes whose views are in the composite viewer.
  std::vector<int> PanesInViewer() const;
  std::vector<int> VisiblePanes() const;

  VhCChildFrame* frame_ = nullptr;
  int shared_contexts_ = 0;
  kt::com::ComPtr<IAttributeModel> model_;
  std::string temp_dir_;
};

}  // namespace scenorama::ui::testing
