// Creation of graphics contexts on Linux (X11 windows under a display, pbuffers offscreen).
#pragma once

#include <osg/GraphicsContext>
#include <osg/ref_ptr>

#include "scenorama/render/render_services.h"

namespace kt::render {

struct ContextRequest {
  PixelRect rect;        // screen position (windows) and size
  bool pbuffer = false;  // a pbuffer instead of a window
  bool double_buffer = true;
  int samples = 0;  // multisampling samples, 0 for none
  osg::GraphicsContext* shared_context = nullptr;
  std::string title = "Kinetra";
};

// Traits for the request: the display from DISPLAY, no decoration, resizable, RGBA 8 bits
// (no alpha for pbuffers, whose depth must match the screen's 24 bits under software GL),
// depth 24, stencil 8.
osg::ref_ptr<osg::GraphicsContext::Traits> MakeContextTraits(const ContextRequest& request);

// Creates the context; when it fails with multisampling, tries fewer samples and then none,
// logging each fallback. Null when no context could be created.
osg::ref_ptr<osg::GraphicsContext> CreateContext(const ContextRequest& request);

// The GL library loads its driver (a "*_dri.so" library, with the software renderer's shader
// compiler) when the first context is made, and unloads it when the last display connection
// closes. Every context creation pins it for the life of the process: a scene opened again does
// not load the driver again, and the leak check at exit can still name the driver's own
// allocations (which scripts/lsan.supp lists). Returns how many driver libraries are loaded.
std::size_t KeepGlDriverLoaded();

}  // namespace kt::render
