// The 3-D view of one pane of the scene window: VhCBase3DView, the camera and projection part
// that drives one render view of the composite viewer, and VhCScenoramaView, the pane's window
// that turns mouse and key messages into scene-graph events, picks on a double click, shows its
// context menu and mirrors its settings in a host model object of type 3 (view).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <osg/Vec4>
#include <osg/ref_ptr>
#include <osgViewer/View>
#include <string>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"
#include "kt/ui/frame.h"
#include "kt/ui/menu.h"
#include "scenorama/access/pg_event_sink.h"
#include "scenorama/render/render_services.h"
#include "scenorama/render/ui_render_window.h"
#include "scenorama/scene/mouse_input.h"
#include "scenorama/ui/views/view_items.h"

class VhCScene3D;
class VhCScenoramaDocument;
class VhCTrack;
class VhC3DObserver;
class VhCChildFrame;
class VhCIniAccessObject;
class VhCKinetraAbstractNavigatorObject;

class VhCBase3DView : public scenorama::render::PaneView {
 public:
  VhCBase3DView();
  virtual ~VhCBase3DView();
  VhCBase3DView(const VhCBase3DView&) = delete;
  VhCBase3DView& operator=(const VhCBase3DView&) = delete;

  // ---- Virtual operations, in their fixed order ----
  virtual void SetName(const std::string& name) { m_name = name; }
  virtual void SetViewPosition(std::int32_t pane) { m_viewPosition = pane; }

  std::string GetName() const { return m_name; }
  std::int32_t GetViewPosition() const { return m_viewPosition; }
  float GetViewAngle() const { return m_viewAngle; }
  float GetFrontClipPlane() const { return m_frontClipPlane; }
  float GetBackClipPlane() const { return m_backClipPlane; }
  // Store the value and recompute the projection. A view angle outside (0, 180), a clip plane of
  // 0 or less, a back plane not beyond the front plane (and the reverse), or NaN are refused:
  // the old value stays and the user is told (message 563, once per file while a file is
  // read). True when the value was taken.
  bool SetViewAngle(float degrees);
  bool SetFrontClipPlane(float distance);
  bool SetBackClipPlane(float distance);
  // A different angle is set and the active experiment's scene item is marked modified. False
  // when the angle was refused.
  bool SetViewAngleChecked(float degrees);
  // The far plane the fog gives the view while it is on (0: none, the view's own back plane
  // stands). It is shown, never stored: the view's "back_clip_plane" stays the user's.
  void SetFogFarPlane(float distance);
  float GetShownBackClipPlane() const;
  // The camera's clear colour (r/255, g/255, b/255, 1) when a render view exists.
  void SetClearColor(std::int32_t red, std::int32_t green, std::int32_t blue);
  const osg::Vec4& GetClearColor() const { return m_clearColor; }
  // The viewport and projection for a pane rectangle (its width and height are stored first).
  void SetViewportRect(const kt::ui::Rect& rect);
  std::int32_t GetWidth() const { return m_width; }
  std::int32_t GetHeight() const { return m_height; }
  // Holds the render view (null ignored).
  void SetRenderView(osgViewer::View* view);
  osgViewer::View* GetRenderView() const { return m_renderView.get(); }
  // True when the render view is one of the composite viewer's views.
  bool IsInViewer() const;
  // Renders one frame with the camera's "scene" statistics on and sums the visible primitives of
  // its latest frame; without a render view the last count.
  std::int32_t CountVisiblePolygons();
  std::int32_t GetVisiblePolygonCount() const { return m_visiblePolygons; }

  VhC3DObserver* GetObserver() const { return m_observer; }
  // Shows the observer (null changes nothing): the old one loses the view's camera (and its
  // shown mark unless another pane still shows it), the new one is marked as shown and, with a
  // render view, takes the camera and drives the view's camera manipulator; both observers'
  // tree items are refreshed.
  void AssignObserver(VhC3DObserver* observer);
  // The observer is going away: the view no longer shows it (nothing for another observer).
  void ForgetObserver(const VhC3DObserver* observer);

  // ---- PaneView ----
  osgViewer::View* GetOsgView() override { return m_renderView.get(); }

  // The perspective of a pane (the rule of this view, not the core's): with aspect = w / h,
  // fovy = 2 * angle / aspect for w >= h, else 2 * angle * aspect. False for an empty pane.
  static bool ComputeFovy(std::int32_t width, std::int32_t height, float view_angle,
                          double& fovy, double& aspect);

 protected:
  // Recomputes the camera's projection from the stored size (nothing while it is empty).
  void ApplyProjection();
  // A projection value was taken ("view_angle", "front_clip_plane", "back_clip_plane"): a view
  // with a data-model object writes it there (nothing in the base).
  virtual void StoreProjectionValue(const char* attribute, float value) {
    (void)attribute;
    (void)value;
  }
  // The number of views of the window that show the observer (this view alone here).
  virtual std::int32_t CountViewsShowing(const VhC3DObserver* observer) const;
  // Binds the shown observer to the render view's camera and camera manipulator.
  void BindObserverToRenderView();

  std::string m_name;
  std::int32_t m_viewPosition = 0;
  float m_frontClipPlane = 0.015f;
  float m_backClipPlane = 10000.0f;
  float m_fogFarPlane = 0.0f;
  float m_viewAngle = 40.0f;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int32_t m_visiblePolygons = 0;
  osg::Vec4 m_clearColor{200.0f / 255.0f, 230.0f / 255.0f, 1.0f, 1.0f};
  osg::ref_ptr<osgViewer::View> m_renderView;
  VhC3DObserver* m_observer = nullptr;
};

class VhCScenoramaView : public kt::ui::SurfaceWindow,
                         public VhCBase3DView,
                         public VhIAttributeChangeReceiver {
 public:
  // Builds the view's model object (type 3) with a new internal id.
  VhCScenoramaView();
  ~VhCScenoramaView() override;

  // ---- Binding ----
  // The frame whose splitter holds the view (set when the frame makes its panes).
  void AttachToFrame(VhCChildFrame* frame);
  VhCScenoramaDocument* GetDocument() const;
  VhCScene3D* GetScene() const;
  VhCChildFrame* GetChildFrame() const;
  // Shows or hides the view's graphics context as the view is now visible with its parents (the
  // frame hides and shows the splitter around scene editing).
  void FollowContextVisibility() { m_contextFollower.FollowVisibility(); }

  // ---- Overrides that write the model ----
  void SetName(const std::string& name) override;
  void SetViewPosition(std::int32_t pane) override;

  // ---- Virtual operations the view adds, in their fixed order ----
  virtual void SetInternalId(const std::string& id) { m_internalId = id; }
  virtual void OnAttributeChanged(const std::string& name, const VARIANT& value);
  virtual void ApplyModelAttributes(IModelObject* object);
  virtual void ChangeDataModelObject(const std::string& id);

  // VhIAttributeChangeReceiver: a change event of the held object.
  void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                          const VARIANT& value) override;

  // ---- Render view ----
  void CreateRenderView();
  // PaneView: the viewport from the stored pane rectangle.
  void SetViewportRect() override { VhCBase3DView::SetViewportRect(m_paneRect); }
  const kt::ui::Rect& GetPaneRect() const { return m_paneRect; }

  // ---- Observers and tracks ----
  // Shows the observer of that name of the view's track (else of the scene); false when there
  // is none. The current view without an observer keeps it so and answers true.
  bool AssignObserverByName(const std::string& name);
  // The view's track (null: the scene itself); its id, or -1, goes to "track".
  void SetTrack(VhCTrack* track);
  VhCTrack* GetTrack() const { return m_track; }
  // Stores the track id and writes "track"; the track itself is looked up by ValidateTrack.
  // -1 drops the view's track at once, and a track's observer copy for the scene's observer.
  void SetTrackIndex(std::int32_t index);
  std::int32_t GetTrackIndex() const { return m_trackIndex; }
  // Looks the stored track id up among the tracks: the view's track becomes that track; an id
  // that names no track becomes -1 (written, with a warning). True when the view has a track.
  bool ValidateTrack();
  // The stored tracks of a build or a legacy scene: the view takes the track of its stored id
  // and its observer's copy in that track, and drops the track again without such a copy.
  void ApplyStoredTrack();
  // Writes "observer" = the shown observer's name ("" without one).
  void StoreObserverName();

  // ---- Legacy ini sections "3DVIEW_%d" ----
  std::int32_t ImportLegacySettings(VhCIniAccessObject* ini, const std::string& section);

  // ---- State ----
  const std::string& GetInternalId() const { return m_internalId; }
  IModelObject* GetModelObject() const { return m_modelObject.Get(); }
  VhCBaseMouseInput* GetMouseInput() const { return m_mouseInput.get(); }
  bool IsLeftButtonDown() const { return m_leftButtonDown; }
  // The view is the scene's current view.
  bool IsCurrentView() const;
  // A RELEASE event of the left button without position: ends a drag in the view.
  void SendMouseLeave();
  // Makes the view the scene's current view through its context-menu item (its mouse input,
  // the view property dialog, the frame's active view, the split bars); nothing when it is
  // current already.
  void ActivateView(bool left_button);
  // The view's tree item refreshes its text and overlay.
  void UpdateNavigatorItem();
  // The name of the shown observer ("" without one).
  std::string ObserverName() const;
  // Fills the menu with the view's popup for a point in screen coordinates (what its context
  // menu shows; full-screen mode shows it too). True when entries were added.
  bool BuildContextMenu(kt::ui::Menu& menu, kt::ui::Point screen_point);
  VhCViewNavigatorItem& GetNavigatorItem() { return m_item; }
  // Opens the context menu at a screen point (the popup of the view's item).
  void ShowContextMenu(kt::ui::Point screen_point);

  // ---- Window ----
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;
  const kt::ui::MessageMap& GetMessageMap() const override;

  // The view of a window (null when the window is not a scene view).
  static VhCScenoramaView* FromWindow(kt::ui::Window* window) {
    return dynamic_cast<VhCScenoramaView*>(window);
  }

 private:
  kt::ui::LResult OnSize(const kt::ui::Message& msg);
  kt::ui::LResult OnDestroy(const kt::ui::Message& msg);
  kt::ui::LResult OnLButtonDown(const kt::ui::Message& msg);
  kt::ui::LResult OnLButtonUp(const kt::ui::Message& msg);
  kt::ui::LResult OnRButtonDown(const kt::ui::Message& msg);
  kt::ui::LResult OnMouseMove(const kt::ui::Message& msg);
  kt::ui::LResult OnMouseLeave(const kt::ui::Message& msg);
  kt::ui::LResult OnLButtonDblClk(const kt::ui::Message& msg);
  kt::ui::LResult OnKey(const kt::ui::Message& msg);
  kt::ui::LResult OnMouseWheel(const kt::ui::Message& msg);
  kt::ui::LResult OnContextMenu(const kt::ui::Message& msg);
  kt::ui::LResult OnEraseBackground(const kt::ui::Message& msg);
  // The window's picture was lost (exposed, resized): a frame is drawn at once.
  kt::ui::LResult OnPaint(const kt::ui::Message& msg);
  // Mouse and key events go to the render view only with a scene and a render view.
  bool CanSendEvents() const;
  void UpdatePaneRect();
  void SendMouseEvent(int type, int x, int y);
  // The observer a new render view starts with: the free observers in turn by the process-wide
  // counter, then the shown observer takes the render view's camera.
  void AssignInitialObserver();
  std::int32_t CountViewsShowing(const VhC3DObserver* observer) const override;
  void SelectNavigatorItemOf(VhCKinetraAbstractNavigatorObject* object);
  bool RouteToContextMenuItem(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info);
  void WriteAttribute(const std::string& name, const VARIANT& value);
  // A projection value the view took goes into its data-model object.
  void StoreProjectionValue(const char* attribute, float value) override;
  // Stores and writes the track id without touching the track or the observer.
  void StoreTrackIndex(std::int32_t index);
  // Forgets the view's track; an observer copy of a track gives way to the scene's observer.
  void DropTrack();
  void PickAt(int x, int y);
  void ActivateFromPress(bool left_button);

  VhCChildFrame* m_frame = nullptr;
  std::unique_ptr<VhCBaseMouseInput> m_mouseInput;
  kt::ui::Rect m_paneRect;
  bool m_initialUpdateDone = false;
  VhCTrack* m_track = nullptr;
  std::int32_t m_trackIndex = -1;
  bool m_leftButtonDown = false;
  std::string m_internalId;
  kt::com::ComPtr<VHIPGEventSink> m_sink;
  kt::com::ComPtr<IModelObject> m_modelObject;
  VhCViewNavigatorItem m_item{this};
  // Re-entry guard: a write of the view's own attribute echoes back as a change event.
  int m_applyingAttribute = 0;
  // Keeps the render view's graphics context over the pane and paints its picture.
  scenorama::render::SurfaceContextFollower m_contextFollower;
};

// The 3-D view that the scene of the open scene document has as its current view; null without
// document, scene or current view.
VhCScenoramaView* GetCurrentSceneView();
// The track with that id among the track manager's tracks (null: none, or no track manager).
VhCTrack* FindTrackById(std::int32_t id);

namespace scenorama::ui {
// The count of render views made so far in the process, then counted on.
std::uint32_t NextRenderViewCount();
// Makes the render view of a pane (by default the rendering core's CreateOsgView on the view's
// window); tests install views on stub contexts. An empty function restores the default.
using RenderViewFactory = std::function<osg::ref_ptr<osgViewer::View>(
    const scenorama::render::RenderWindow* window, const scenorama::render::PixelRect& rect)>;
void SetRenderViewFactory(RenderViewFactory factory);
// Creates the context that the render views share (the core's CreateSharedGraphicsContext, or a
// test's replacement).
using SharedContextMaker = std::function<void(const scenorama::render::RenderWindow* window)>;
void SetSharedContextMaker(SharedContextMaker maker);
void CreateSharedContext(const scenorama::render::RenderWindow* window);
// The process-wide counter of CreateRenderView that hands out "Free2" and "Free1" in turn
// (tests start it again at 0).
void ResetRenderViewCounter();
// Every view that shows the observer (which is going away) forgets it.
void ForgetObserverInViews(const VhC3DObserver* observer);
}  // namespace scenorama::ui

// The window class "wtkwindow" of the body dialogs' preview windows.
class VhCWTKWindow : public kt::ui::Window {
 public:
  // Registers the class once; true when it exists afterwards.
  static bool RegisterWindowClass();
};
