// The instruments' paint manager: for one 3-D view at a time it decides which instruments of the
// collection appear in that view, where, and in which order, and lets each update and show its
// nodes for that view. Every instrument's nodes of every view hang below one overlay group; each
// view's root is drawn only in its own view (VhCInstrumentViewRoot), and the manager's pass for a
// view sets the node masks of that view's roots only: hidden, then shown where placed.
// The overlay callback of the rendering core (a cull callback on the scene's overlay node) calls
// SetTargetWindow for every culled view, so the manager runs once per view and rendered frame.
//
// Layout: fixed instruments stand at their offset; attached instruments stand at their body's
// projection plus their offset, and each one that overlaps an earlier attached one (closed
// rectangles, RectsOverlap) moves directly below it, in collection order.
#pragma once

#include <osg/Camera>
#include <vector>

#include "scenorama/render/render_services.h"

class VhCInstruments;
class VhCInstrument;
class VhCScenoramaDocument;

class VhCInstrumentsPaintManager : public scenorama::render::OverlayPaintManager {
 public:
  // A rectangle in view units: lower-left (x1, y1), upper-right (x2, y2).
  struct Rect {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
  };

  VhCInstrumentsPaintManager(VhCInstruments* collection, VhCScenoramaDocument* document);

  // Places and shows the instruments for the view; nothing for no view.
  void SetTargetWindow(osgViewer::View* view) override;
  // The camera of the current cull pass in full-screen mode (null otherwise).
  void SetCullCamera(osg::Camera* camera) override { m_cullCamera = camera; }
  // Every instrument rebuilds its nodes the next time it is shown.
  void RefreshAll() override;

  // True when the closed rectangles share a point (touching edges and corners count).
  static bool RectsOverlap(const Rect& a, const Rect& b);

  osgViewer::View* GetTargetWindow() const { return m_targetView; }
  osg::Camera* GetCullCamera() const { return m_cullCamera; }

 private:
  // Whether the instrument is shown in the target view (see the .cpp).
  bool BelongsToTarget(VhCInstrument& instrument) const;
  // The observers that the document's views show in the target view (gathered per call).
  std::vector<const void*> m_targetObservers;
  void Layout(const std::vector<VhCInstrument*>& list);

  VhCInstruments* m_collection;
  VhCScenoramaDocument* m_document;
  osgViewer::View* m_targetView = nullptr;
  osg::Camera* m_cullCamera = nullptr;
  // Whether the previous pass ran in full-screen mode.
  bool m_fullscreenBefore = false;
  // The pass's instruments, attached and fixed ones (kept to reuse their storage; each pass
  // fills them anew).
  std::vector<VhCInstrument*> m_instruments;
  std::vector<VhCInstrument*> m_attached;
  std::vector<VhCInstrument*> m_fixed;
};
