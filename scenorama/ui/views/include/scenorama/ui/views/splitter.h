// The 2 x 2 splitter of the scene window: one 3-D view per pane, four layout kinds (one pane,
// side by side, stacked, four panes), row and column sizes kept as proportions of the client
// area and stored in the host model object "Window_Layout" (type 1, "splitter_position"), and the
// one-shot timer whose first tick builds the render views of the panes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"
#include "kt/ui/canvas.h"
#include "kt/ui/frame.h"

class VhCChildFrame;
class VhCScenoramaView;
class VhCIniAccessObject;

class VhCSplitterEx : public kt::ui::SplitterWindow {
 public:
  static constexpr std::uint32_t kObserverAssignmentTimer = 1;
  static constexpr std::uint32_t kObserverAssignmentDelayMs = 250;
  static constexpr int kMinimumPaneSize = 100;
  static constexpr const char* kLayoutId = "Window_Layout";

  // Creates the layout object in the host model (when a model is reachable) and sets kind 3.
  explicit VhCSplitterEx(VhCChildFrame* frame = nullptr);
  ~VhCSplitterEx() override;

  // The pane's window when it is a scene view (panes 1-4), else null.
  VhCScenoramaView* GetView(std::int32_t pane) const;
  // The pane number (1-4) of a row and column.
  static std::int32_t PaneOf(int row, int col) { return row * 2 + col + 1; }

  // ---- Layout ----
  void SetLayoutKind(std::int32_t kind);
  std::int32_t GetLayoutKind() const { return m_layoutKind; }
  void ApplyProportions(double column0, double row0);
  void GetProportions(double& column0, double& row0) const;
  bool SetActivePaneSize(int width, int height);
  // The pane sizes as they stand (each column's, then each row's asked-for size and least size),
  // for RestorePaneSizes; and a size for the current view's pane for a while (the video export's),
  // which changes neither the proportions the splitter keeps nor the position stored in the
  // scene. RestorePaneSizes puts the sizes back exactly, the proportions untouched.
  std::vector<int> GetPaneSizes() const;
  bool SetActivePaneSizeForAWhile(int width, int height);
  void RestorePaneSizes(const std::vector<int>& sizes);
  void SetProportionalResize(bool on) { m_proportionalResize = on; }
  bool IsProportionalResize() const { return m_proportionalResize; }
  bool IsCaptureSuppressed() const { return m_captureSuppressed; }
  // The frame's resize: the rows and columns keep their proportions of (cx, cy).
  void ResizeProportionally(int cx, int cy);

  // ---- Items and timer ----
  void UpdateViewItems();
  // Starts (restarts while pending) timer 1 with 250 ms.
  void StartObserverAssignmentTimer();
  bool IsObserverAssignmentPending() const { return m_timerId != 0; }

  // ---- Persistence ----
  void AttachLayoutObject(IModelObject* object);
  IModelObject* GetLayoutObject() const { return m_layoutObject.Get(); }
  // Reads "SplitterPosX" and "SplitterPosY"; the HRESULT of the last read, -1 without ini object.
  std::int32_t ReadLegacyLayout(VhCIniAccessObject* ini, const std::string& section);

  // ---- Class library splitter ----
  void RecalcLayout() override;
  void LayoutRowCol(bool rows, std::vector<kt::ui::RowColInfo>& infos, int total) override;
  void OnLayoutDone() override;
  int HitTest(kt::ui::Point client_point) const override;
  // A bar the user drags: the proportions are taken from the new sizes.
  bool DragBar(int hit, kt::ui::Point client_point) override;
  const kt::ui::MessageMap& GetMessageMap() const override;

  // What painting draws: the split bars (white), the pane borders and, with more than one pane
  // visible, the red border around the current view's pane. One entry per filled rectangle.
  struct PaintedRect {
    kt::ui::Rect rect;
    kt::ui::ColorRef color;
    bool border = false;  // a pane border (drawn as an edge), else a filled bar
  };
  std::vector<PaintedRect> PaintBars() const;
  // Draws the split bars into a canvas of the splitter's client area: bars and intersections
  // white, each pane border a two-pixel 3D edge (button shadow and highlight, then window frame
  // and button face), the current view's border red while more than one pane shows. The panes
  // themselves are left as they are.
  void DrawBars(kt::ui::Canvas& canvas) const;

  VhCChildFrame* GetFrame() const { return m_frame; }
  void SetFrame(VhCChildFrame* frame) { m_frame = frame; }

 private:
  kt::ui::LResult OnSize(const kt::ui::Message& msg);
  kt::ui::LResult OnTimer(const kt::ui::Message& msg);
  kt::ui::LResult OnMouseMove(const kt::ui::Message& msg);
  kt::ui::LResult OnPaint(const kt::ui::Message& msg);
  kt::ui::LResult OnPrintClient(const kt::ui::Message& msg);
  void BuildRenderViews();
  void WriteSplitterPosition(double column0, double row0);
  VhCScenoramaView* GetCurrentView() const;
  // The current sizes of column 0, column 1, row 0 and row 1.
  std::array<int, 4> CurrentSizes() const;

  VhCChildFrame* m_frame = nullptr;
  kt::com::ComPtr<IModelObject> m_layoutObject;
  bool m_proportionalResize = false;
  bool m_captureSuppressed = true;
  double m_column1 = 0.5;
  double m_column0 = 0.5;
  double m_row1 = 0.5;
  double m_row0 = 0.5;
  // The sizes (as CurrentSizes) that the layout gave the panes from the proportions above, when
  // they were applied or kept through a resize; -1 when the proportions came from the sizes. While
  // the panes keep these sizes the proportions stay the numbers they are: a stored position that
  // is read and written back unchanged does not creep by the split bar's share.
  std::array<int, 4> m_derivedSizes{-1, -1, -1, -1};
  bool m_derivingSizes = false;
  std::uint32_t m_timerId = 0;
  std::int32_t m_layoutKind = 3;
};
