// Frames, views, the static splitter and the surface window that hosts a 3D view.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kt/ui/window.h"

namespace kt::ui {

class Canvas;
class View;

// What a document template hands a new frame: the class of its views and how to make one.
struct CreateContext {
  std::string view_class;
  std::function<View*()> new_view;  // the view object (owned by the caller or auto-delete)
};

// A frame window: hosts a client window (a view or a splitter) and routes commands first to
// its active view, then through its own map, then to the application target.
class FrameWindow : public Window {
 public:
  // Creates the frame and then calls OnCreateClient (which may read the creation context);
  // a false result destroys it again.
  bool CreateFrame(const std::string& class_name, const std::string& title, std::uint32_t style,
                   const Rect& rect, Handle parent = 0, const CreateContext* context = nullptr);
  virtual bool OnCreateClient();
  // The context given to CreateFrame, valid during OnCreateClient (null otherwise).
  const CreateContext* GetCreateContext() const { return context_; }

  void SetActiveView(View* view);
  View* GetActiveView() const;
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) override;
  // Lays the client window (the first child) over the whole client area.
  virtual void RecalcLayout();
  const MessageMap& GetMessageMap() const override;

 protected:
  LResult OnSizeMessage(const Message& msg);

 private:
  Handle active_view_ = 0;
  const CreateContext* context_ = nullptr;
};

// A view: a child window of a frame (directly or in a splitter pane). Commands reach the view
// through its frame's routing.
class View : public Window {
 public:
  // The nearest ancestor that is a FrameWindow.
  FrameWindow* GetParentFrame() const;
  virtual void OnInitialUpdate() {}
  virtual void OnActivateView(bool /*activate*/) {}
};

// The size information of one splitter row or column.
struct RowColInfo {
  int ideal = 0;    // the size asked for
  int min = 0;      // below this the row/column is hidden
  int current = 0;  // the size given by the last layout (0: hidden)
};

// A static splitter: rows x columns of panes with split bars between them. Every layout pass
// (RecalcLayout) gives each row and column its size with LayoutRowCol and places the panes.
// The layout rule: each row/column takes its ideal size; the last takes the rest; one whose
// ideal size is below its minimum is hidden; when the rest after one is below the next one's
// minimum (plus a split bar), the next one is hidden and its space goes to the one before.
// Subclasses change the rule by overriding LayoutRowCol / RecalcLayout, and hear about every
// pass in OnLayoutDone.
class SplitterWindow : public Window {
 public:
  static constexpr int kMaxRowCol = 16;

  bool CreateStatic(Handle parent, int rows, int cols, std::uint32_t style = WS_CHILD | WS_VISIBLE,
                    std::uint32_t id = AFX_IDW_PANE_FIRST);
  // Creates the pane (row, col) as a window of the class; the object is owned by the caller
  // (a null object creates a plain window owned by the window system).
  bool CreateView(int row, int col, Window* view, const std::string& class_name, Size initial_size);
  int GetRowCount() const { return static_cast<int>(rows_.size()); }
  int GetColumnCount() const { return static_cast<int>(cols_.size()); }
  Window* GetPane(int row, int col) const;
  std::uint32_t IdFromRowCol(int row, int col) const {
    return AFX_IDW_PANE_FIRST + static_cast<std::uint32_t>(row * 16 + col);
  }
  bool IsPaneVisible(int row, int col) const;

  void SetRowInfo(int row, int ideal, int min);
  void SetColumnInfo(int col, int ideal, int min);
  // Current and minimum size of a row / column.
  void GetRowInfo(int row, int& current, int& min) const;
  void GetColumnInfo(int col, int& current, int& min) const;
  const RowColInfo& Row(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  const RowColInfo& Column(int col) const { return cols_.at(static_cast<std::size_t>(col)); }

  // Bar and border geometry (pixels): split bar size, the gap inside a bar, the border.
  void SetBarGeometry(int split_cx, int split_cy, int gap_cx, int gap_cy, int border_cx,
                      int border_cy);
  int SplitCx() const { return split_cx_; }
  int SplitCy() const { return split_cy_; }
  int GapCx() const { return gap_cx_; }
  int GapCy() const { return gap_cy_; }
  int BorderCx() const { return border_cx_; }
  int BorderCy() const { return border_cy_; }

  virtual void RecalcLayout();
  // Computes current sizes of rows (rows = true) or columns within `total` pixels.
  virtual void LayoutRowCol(bool rows, std::vector<RowColInfo>& infos, int total);
  // Called after each layout pass.
  virtual void OnLayoutDone() {}
  // Split bar hit test at a client point: 0 none, 1..15 a row bar (row index + 1),
  // 101..115 a column bar, 201.. an intersection.
  virtual int HitTest(Point client_point) const;
  // Simulates dragging the bar `hit` (from HitTest) to the client point: the rows/columns
  // beside it get new ideal sizes and the splitter is laid out again.
  virtual bool DragBar(int hit, Point client_point);
  // The pane rectangle of (row, col) in the splitter's client coordinates (empty: hidden).
  Rect PaneRect(int row, int col) const;

  const MessageMap& GetMessageMap() const override;

 protected:
  LResult OnSizeMessage(const Message& msg);

 private:
  std::vector<RowColInfo> rows_;
  std::vector<RowColInfo> cols_;
  std::vector<Handle> panes_;
  int split_cx_ = 7;
  int split_cy_ = 7;
  int gap_cx_ = 3;
  int gap_cy_ = 3;
  int border_cx_ = 2;
  int border_cy_ = 2;
};

// The listener of a SurfaceWindow: the window that the rendering side draws into. It hears
// about size and position changes and gets the mouse and key messages before the window's own
// handlers (returning true consumes a message).
class SurfaceListener {
 public:
  virtual ~SurfaceListener() = default;
  virtual void OnSurfaceResized(Handle /*window*/, int /*width*/, int /*height*/) {}
  virtual void OnSurfaceMoved(Handle /*window*/, Point /*top_left_in_parent*/) {}
  virtual bool OnSurfaceInput(Handle /*window*/, const Message& /*msg*/) { return false; }
  virtual void OnSurfaceDestroyed(Handle /*window*/) {}
  // The window was shown or hidden (WM_SHOWWINDOW).
  virtual void OnSurfaceShown(Handle /*window*/, bool /*shown*/) {}
  // Draws the surface's picture into the canvas (WM_PRINTCLIENT: drawing coordinates are the
  // window's client coordinates); false when it has none.
  virtual bool OnSurfacePrint(Handle /*window*/, Canvas& /*canvas*/) { return false; }
};

// A window that a graphics context is attached to (the context itself is made and owned by
// the rendering side, which keeps it with SetUserData or in its listener). This layer only
// positions the window and routes its input.
class SurfaceWindow : public View {
 public:
  void SetSurfaceListener(SurfaceListener* listener) { listener_ = listener; }  // not owned
  SurfaceListener* GetSurfaceListener() const { return listener_; }
  LResult WindowProc(const Message& msg) override;

 private:
  SurfaceListener* listener_ = nullptr;
};

}  // namespace kt::ui
