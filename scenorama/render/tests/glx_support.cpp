// What the display offers, asked of GLX directly (for the display tests).
#include <GL/glx.h>

#include <initializer_list>
#include <osgViewer/api/X11/GraphicsWindowX11>

// The most multisampling samples (8, 4 or 2) of any frame-buffer configuration the display
// offers for windows or pbuffers with the contexts' colour, depth and stencil bits; 0 for none.
int MostSamplesOffered(bool pbuffer) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  int offered = 0;
  for (int samples : {8, 4, 2}) {
    const int attributes[] = {GLX_DRAWABLE_TYPE,
                              pbuffer ? GLX_PBUFFER_BIT : GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              24,
                              GLX_STENCIL_SIZE,
                              8,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_SAMPLE_BUFFERS,
                              1,
                              GLX_SAMPLES,
                              samples,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs != nullptr) XFree(configs);
    if (count > 0) {
      offered = samples;
      break;
    }
  }
  XCloseDisplay(display);
  return offered;
}

// Waits until the server has carried out what the window context's connection sent (a flush
// only sends it).
void SyncWithServer(osg::GraphicsContext* context) {
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  if (window != nullptr && window->getDisplay() != nullptr) XSync(window->getDisplay(), False);
}
