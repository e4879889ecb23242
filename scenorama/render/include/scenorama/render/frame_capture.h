// Pictures of the views as they are drawn: screenshots of the scene window read each pane's
// picture here, with the same grab as the video export (the buffer just drawn, before the swap).
#pragma once

#include <cstdint>
#include <vector>

#include <osgViewer/View>

namespace scenorama::render {

// A view's picture: 8-bit RGBA, rows top to bottom, width * height * 4 bytes.
struct ViewImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The view's picture as the viewer draws it now. The first call draws one frame of every view of
// the viewer with a grab armed on each camera; later calls for views of that same frame (no frame
// drawn since) take its grabs, so a picture of all panes costs one frame. Null for a null view,
// a view that is not in the viewer, before InitViewer or while rendering is switched off. The
// picture stays valid until the next capture.
const ViewImage* CaptureViewImage(osgViewer::View* view);

// Forgets the grabs of the last capture (the viewer is shut down, tests).
void ClearViewImages();

}  // namespace scenorama::render
