// What the scene objects ask of the child frame, its views and the property dialogs, which the
// views and dialogs part builds: the views' clear colour and back clipping plane, the scene
// editor's edit view, the active view, and the atmospherics and body property dialogs. That part
// installs its port (SetSceneUiPort); while none is installed these requests are skipped.
//
// The two property dialogs are process-wide singletons: at most one atmospherics dialog and one
// body dialog (shared by the movable and the static bodies' items) exist at a time. The
// functions below keep them.
#pragma once

#include <cstdint>
#include <memory>
#include <osg/Node>
#include <osg/Vec3d>
#include <string>
#include <vector>

namespace osgViewer {
class View;
}
class VhCScene3D;
class VhCAtmospherics;
class VhC3DBody;
class VhC3DObserver;
class VhCContextMenuItem;

// A modeless property dialog as the items hold it.
class VhCSceneDialog {
 public:
  virtual ~VhCSceneDialog() = default;
  // True while the dialog has a window that is still a valid window.
  virtual bool HasValidWindow() const = 0;
  virtual void BringToForeground() = 0;
  // Destroys the window (the dialog object stays until it is deleted).
  virtual void DestroyWindow() = 0;
  // The atmospherics dialog forgets its edited object before its window goes.
  virtual void ClearEditedObject() {}
};

// One 3-D view of the scene's document as the instruments see it.
struct VhTSceneViewInfo {
  VhC3DObserver* observer = nullptr;       // the observer it shows (null: none)
  osgViewer::View* render_view = nullptr;  // its render view (null: none yet)
};

class VhCSceneUiPort {
 public:
  virtual ~VhCSceneUiPort() = default;
  // True when the scene's document has a child frame with views.
  virtual bool HasChildFrame(VhCScene3D&) { return false; }
  // The background clear colour (0-255) / the back clipping plane of the frame's four views.
  virtual void SetClearColorAllViews(VhCScene3D&, std::int32_t /*r*/, std::int32_t /*g*/,
                                     std::int32_t /*b*/) {}
  // The back plane is the fog's far plane, shown while the fog is on and never stored (each
  // view keeps its own "back_clip_plane"); Release gives the views their own planes back.
  virtual void SetBackClipPlaneAllViews(VhCScene3D&, double /*distance*/) {}
  virtual void ReleaseBackClipPlaneAllViews(VhCScene3D&) {}
  // The scene editor's flag on the child frame, and its edit view's camera.
  virtual bool IsSceneEditingActive(VhCScene3D&) { return false; }
  virtual void FocusEditViewOnNode(VhCScene3D&, osg::Node*) {}
  // The active view (null: none).
  virtual osgViewer::View* GetActiveView(VhCScene3D&) { return nullptr; }
  // The observer that the scene's active view shows (null: none).
  virtual VhC3DObserver* GetActiveViewObserver(VhCScene3D&) { return nullptr; }
  // The 3-D views of the scene's document in the document's order (panes 1 to 4).
  virtual std::vector<VhTSceneViewInfo> GetDocumentViews(VhCScene3D&) { return {}; }
  // Every view of the scene's child frame that shows the observer is switched to the observer
  // of that name (looked up in the view's track, else in the scene).
  virtual void ReassignObserverByName(VhCScene3D&, VhC3DObserver* /*observer*/,
                                      const std::string& /*name*/) {}
  // An observer is being destroyed: no view may show it any longer.
  virtual void ForgetObserver(VhC3DObserver* /*observer*/) {}
  // Creates the dialog, its window from its template, and shows it; null when it cannot be
  // created.
  virtual std::unique_ptr<VhCSceneDialog> CreateAtmosphericsDialog(VhCAtmospherics&) {
    return nullptr;
  }
  virtual std::unique_ptr<VhCSceneDialog> CreateBodyDialog(VhC3DBody&, VhCContextMenuItem*) {
    return nullptr;
  }
};

// The installed port (not owned); null when none.
VhCSceneUiPort* GetSceneUiPort();
void SetSceneUiPort(VhCSceneUiPort* port);

namespace scenorama::scene {

// The process-wide atmospherics dialog: shown (brought to the foreground when its window is
// still valid, else made anew); without a port nothing happens; a failed creation shows "Error
// Creating Dialog Object".
void ShowAtmosphericsDialog(VhCAtmospherics* atmospherics);
void CloseAtmosphericsDialog();
bool IsAtmosphericsDialogOpen();

// The process-wide body dialog, the same way. Closing for a body closes the dialog only while it
// edits that body (a destroyed body takes its dialog with it, not another body's).
void ShowBodyDialog(VhC3DBody* body, VhCContextMenuItem* item);
void CloseBodyDialog(const VhC3DBody* body = nullptr);
bool IsBodyDialogOpen();

}  // namespace scenorama::scene
