// Full-screen mode: the scene's current 3-D view (the source view) borderless on one or more
// screens as one wide picture. Each chosen screen gets a full-screen window: an undecorated,
// override-redirect graphics context covering the screen, with a slave camera of the one
// full-screen view; the slaves split the master camera's projection so that the screens, in the
// order of the screen list, form one picture from left to right. The full-screen view shares the
// source view's camera manipulator.
//
// Screens: one per X screen of the display, and one per RandR monitor when a screen has several,
// numbered in that order. Screen numbers that do not exist (a stale configuration) are dropped
// with a message; the mode is never entered without a screen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <osg/Camera>
#include <osg/GraphicsContext>
#include <osg/Matrixd>
#include <osg/ref_ptr>
#include <osgViewer/View>
#include <string>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/ptr.h"
#include "kt/ui/menu.h"
#include "kt/ui/window.h"
#include "scenorama/render/display_screens.h"
#include "scenorama/render/render_services.h"

namespace scenorama::render {

// The 3-D view that full-screen mode starts from.
class FullscreenSource {
 public:
  virtual ~FullscreenSource() = default;
  virtual osgViewer::View* GetOsgView() = 0;
  // The view's observer shows the camera too (and stops showing it).
  virtual void AddObserverCamera(osg::Camera* camera) = 0;
  virtual void RemoveObserverCamera(osg::Camera* camera) = 0;
  // Fills the view's context menu for a point in screen coordinates.
  virtual void FillContextMenu(kt::ui::Menu& menu, const kt::ui::Point& point) = 0;
  // The view's window (commands of the context menu are posted to it).
  virtual kt::ui::Handle GetWindowHandle() = 0;
};

// The number of screens (the monitor count).
int GetMonitorCount();

// The split of the master picture.
struct FullscreenSlaveLayout {
  int screen = 0;
  DisplayScreen display;
  double scale = 1.0;                 // the screen's share: (w / h) / aspect
  osg::Matrixd projection_offset;     // translate(remaining - scale, 0, 0) x scale(1 / scale, 1, 1)
};
struct FullscreenLayout {
  double aspect = 1.0;  // summed widths over the largest height
  std::vector<FullscreenSlaveLayout> slaves;
  std::vector<int> dropped;  // screen numbers without a screen
};
// A pure function of the screens in use and the display.
FullscreenLayout ComputeFullscreenLayout(const std::vector<int>& screens,
                                         const std::vector<DisplayScreen>& display);

}  // namespace scenorama::render

// ---- The keyboard context "SceneView" --------------------------------------------------------------

struct IKeyboardContext : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{9F3B1C52-6E0A-4C1D-8B7F-2A4D5E6F7081}");
  using BaseInterface = IUnknown;
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT get_Parent(IKeyboardContext** parent) = 0;
  virtual HRESULT put_Name(const BSTR& name) = 0;
  virtual HRESULT put_Parent(IKeyboardContext* parent) = 0;
};
// The process-wide keyboard context of the 3-D views (named by string 104, "SceneView"); every
// caller gets a new reference.
kt::com::ComPtr<IKeyboardContext> GetKeyboardContext();

// ---- Full-screen windows -----------------------------------------------------------------------------

class VhCOsgFullscreenWindow : public kt::ui::Window {
 public:
  VhCOsgFullscreenWindow() = default;
  ~VhCOsgFullscreenWindow() override;

  const kt::ui::MessageMap& GetMessageMap() const override;
  bool PreTranslateMessage(kt::ui::Message& msg) override;

  scenorama::render::FullscreenSource* GetSourceView() const { return m_sourceView; }
  void SetSourceView(scenorama::render::FullscreenSource* source) { m_sourceView = source; }
  osg::Camera* GetSlaveCamera() const { return m_slaveCamera.get(); }
  void SetSlaveCamera(osg::Camera* camera) { m_slaveCamera = camera; }
  // The screen the window covers.
  scenorama::render::DisplayScreen m_screen;

 private:
  kt::ui::LResult OnLButtonDown(const kt::ui::Message& msg);
  kt::ui::LResult OnLButtonUp(const kt::ui::Message& msg);
  kt::ui::LResult OnMouseMove(const kt::ui::Message& msg);
  kt::ui::LResult OnKeyDown(const kt::ui::Message& msg);
  kt::ui::LResult OnKeyUp(const kt::ui::Message& msg);
  kt::ui::LResult OnRButtonDown(const kt::ui::Message& msg);
  kt::ui::LResult OnRButtonUp(const kt::ui::Message& msg);
  // The full-screen view's event queue and the event's y counted from the bottom.
  bool PrepareEvent(const kt::ui::Message& msg, float& x, float& y, double& time);

  scenorama::render::FullscreenSource* m_sourceView = nullptr;
  osg::ref_ptr<osg::Camera> m_slaveCamera;
  bool m_leftButtonDown = false;
  bool m_rightButtonDown = false;
};

void CreateFullscreenWindows();
void EnterFullscreen();
void LeaveFullscreen();
// A source view that goes away ends the mode it shows (whether or not a scene is still loaded);
// other sources change nothing.
void ForgetFullscreenSource(const scenorama::render::FullscreenSource* source);
void SetFullscreenScreenList(const std::vector<int>& screens);
void GetFullscreenScreenList(std::vector<int>& screens);
// The screens in use: 0 .. monitor count - 1 with "use all screens", else the screen list.
void GetFullscreenScreens(std::vector<int>& screens);
void SetFullscreenUseAllScreens(bool use_all);
bool GetFullscreenUseAllScreens();
// 0 while the mode is off, else the number of screens in use.
int GetFullscreenScreenCount();
// The index of the full-screen view's slave with this camera; -1 when none.
int GetFullscreenSlaveIndex(const osg::Camera* camera);
// The full-screen windows by screen number.
const std::map<int, std::unique_ptr<VhCOsgFullscreenWindow>>& GetFullscreenWindows();
// While the mode is on, its windows stay above the windows of other programs (one that maps a
// window of its own over the screen is covered again); the program's own menus and boxes stay
// above them. Looks at most every `interval` seconds (the idle step calls it); true when a
// window was raised.
bool KeepFullscreenAboveOtherPrograms(double interval = 0.05);
// Turns the X input of the full-screen contexts into messages of their windows (posted; the
// message loop handles them). Called by the full-screen view's event handler; public for tests.
bool RouteFullscreenContextEvent(const osgGA::GUIEventAdapter& ea);
