// The process-wide full-screen state as far as the viewer, the overlay callback and the
// instruments read it. Full-screen mode itself (windows, slave cameras, entering and leaving)
// fills it in.
#pragma once

#include <osg/Camera>
#include <osg/ref_ptr>
#include <osgViewer/View>
#include <vector>

namespace scenorama::render {

struct FullscreenState {
  // The mode is on.
  bool active = false;
  // The full-screen view's master camera while the mode is on (not owned).
  osg::Camera* fullscreen_camera = nullptr;
  // The camera being culled in full-screen mode, null otherwise (not owned); written by the
  // overlay callback, read by ProjectToWindow, GetViewPixelExtent and the instruments.
  osg::Camera* recorded_camera = nullptr;
  // The full-screen view, kept once created.
  osg::ref_ptr<osgViewer::View> fullscreen_view;
  // The screens full-screen mode uses: all of them, or those of the list (screen numbers).
  bool use_all_screens = true;
  std::vector<int> screens{0};
};

FullscreenState& GetFullscreenState();

}  // namespace scenorama::render
