#include "scenorama/instruments/paint_manager.h"

#include <algorithm>
#include <osgViewer/View>

#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ui.h"

VhCInstrumentsPaintManager::VhCInstrumentsPaintManager(VhCInstruments* collection,
                                                       VhCScenoramaDocument* document)
    : m_collection(collection), m_document(document) {}

bool VhCInstrumentsPaintManager::RectsOverlap(const Rect& a, const Rect& b) {
  return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

void VhCInstrumentsPaintManager::RefreshAll() {
  if (m_collection == nullptr) return;
  for (VhCInstrument* instrument : m_collection->GetInstrumentList()) instrument->InvalidateViews();
}

bool VhCInstrumentsPaintManager::BelongsToTarget(VhCInstrument& instrument) const {
  if (!instrument.IsVisible() || instrument.GetObserver() == nullptr) return false;
  const scenorama::render::FullscreenState& fullscreen = scenorama::render::GetFullscreenState();
  if (fullscreen.active) {
    // Only the full-screen view shows instruments, those of the observer it shows.
    osgViewer::View* view = fullscreen.fullscreen_view.get();
    return view != nullptr && view == m_targetView &&
           instrument.GetObserver()->IsShownByCamera(view->getCamera());
  }
  return std::find(m_targetObservers.begin(), m_targetObservers.end(),
                   static_cast<const void*>(instrument.GetObserver())) != m_targetObservers.end();
}

void VhCInstrumentsPaintManager::SetTargetWindow(osgViewer::View* view) {
  if (view == nullptr || m_collection == nullptr) return;
  m_targetView = view;
  // The observers of the document's views whose render view is the target.
  m_targetObservers.clear();
  VhCScene3D* scene = VhCScene3D::FromDocument(m_document);
  VhCSceneUiPort* port = GetSceneUiPort();
  if (scene != nullptr && port != nullptr) {
    for (const VhTSceneViewInfo& info : port->GetDocumentViews(*scene)) {
      if (info.observer != nullptr && info.render_view != nullptr && info.render_view == view) {
        m_targetObservers.push_back(info.observer);
      }
    }
  }
  // A fixed instrument's roots stand at its offset (UpdatePosition runs whenever the offset
  // changes or a view's nodes are built), so its screen position is asked only where the
  // translation depends on the pass: while full-screen mode is on (the slave being culled shows
  // its share of the span) and in the first pass after it.
  const bool fullscreen = scenorama::render::GetFullscreenState().active;
  const bool place_fixed = fullscreen || m_fullscreenBefore;
  m_fullscreenBefore = fullscreen;
  std::vector<VhCInstrument*>& attached = m_attached;
  std::vector<VhCInstrument*>& fixed = m_fixed;
  attached.clear();
  fixed.clear();
  m_collection->GetInstrumentList(m_instruments);
  for (VhCInstrument* instrument : m_instruments) {
    instrument->Unplace(view);
    if (!BelongsToTarget(*instrument)) continue;
    const bool is_attached = instrument->GetAttachedBodyConst() != nullptr;
    (is_attached ? attached : fixed).push_back(instrument);
    if (is_attached || place_fixed) instrument->UpdateScreenPosition(view);
  }
  Layout(attached);
  Layout(fixed);
  for (const std::vector<VhCInstrument*>* list : {&attached, &fixed}) {
    for (VhCInstrument* instrument : *list) {
      if (!instrument->IsPlaced()) continue;
      instrument->UpdateView(view);
      instrument->ShowInView(view);
    }
  }
}

void VhCInstrumentsPaintManager::Layout(const std::vector<VhCInstrument*>& list) {
  // The rectangles of the instruments laid out so far (their final origins).
  std::vector<Rect> placed;
  placed.reserve(list.size());
  for (VhCInstrument* instrument : list) {
    const osg::Vec2f o = instrument->GetOffset();
    if (instrument->GetAttachedBodyConst() == nullptr) {
      // A fixed instrument stands at its offset (its screen position is (0, 0)); no other
      // rectangle is tested against it, so its extent is not needed.
      instrument->SetPosition(o.x(), o.y());
      instrument->SetPlaced(true);
      continue;
    }
    const osg::Vec2f p = instrument->GetPosition();
    const osg::Vec2f s = instrument->GetExtent(m_targetView);
    Rect r{o.x() + p.x(), o.y() + p.y(), o.x() + p.x() + s.x(), o.y() + p.y() + s.y()};
    for (const Rect& earlier : placed) {
      if (!RectsOverlap(earlier, r)) continue;
      r = Rect{earlier.x1, earlier.y1 - s.y(), earlier.x1 + s.x(), earlier.y1};
    }
    instrument->SetPosition(r.x1, r.y1);
    instrument->SetPlaced(true);
    placed.push_back(r);
  }
}
