#include "scenorama/render/graphics_context.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <osgViewer/GraphicsWindow>

#include "kt/base/clock.h"
#include "kt/base/log.h"

// The X11 windowing system of the scene-graph library registers itself from its viewer library;
// this reference keeps that library and its registration in every program that creates contexts.
USE_GRAPHICSWINDOW()

namespace kt::render {

namespace {
constexpr std::uint32_t kRetryMilliseconds = 50;
}  // namespace

osg::ref_ptr<osg::GraphicsContext::Traits> MakeContextTraits(const ContextRequest& request) {
  osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
  traits->readDISPLAY();
  traits->setUndefinedScreenDetailsToDefaultScreen();
  traits->x = request.rect.x;
  traits->y = request.rect.y;
  // A zero-sized context is broken on X11: the smallest context is 1x1.
  traits->width = request.rect.width > 0 ? request.rect.width : 1;
  traits->height = request.rect.height > 0 ? request.rect.height : 1;
  traits->windowDecoration = false;
  traits->supportsResize = true;
  traits->doubleBuffer = request.double_buffer;
  traits->red = 8;
  traits->green = 8;
  traits->blue = 8;
  traits->alpha = request.pbuffer ? 0 : 8;
  traits->depth = 24;
  traits->stencil = 8;
  traits->samples = request.samples > 0 ? static_cast<unsigned int>(request.samples) : 0;
  traits->sampleBuffers = request.samples > 0 ? 1 : 0;
  traits->pbuffer = request.pbuffer;
  traits->useMultiThreadedOpenGLEngine = true;
  traits->setInheritedWindowPixelFormat = true;
  traits->sharedContext = request.shared_context;
  traits->windowName = request.title;
  return traits;
}

namespace {

// A loaded X server now and then refuses a connection: a display that is set gets a few tries.
osg::ref_ptr<osg::GraphicsContext> TryCreate(osg::GraphicsContext::Traits* traits) {
  const char* display = std::getenv("DISPLAY");
  const int tries = display != nullptr && *display != '\0' ? 3 : 1;
  for (int i = 0; i < tries; ++i) {
    if (i > 0) kt::GetClock().Sleep(kRetryMilliseconds);
    osg::ref_ptr<osg::GraphicsContext> context =
        osg::GraphicsContext::createGraphicsContext(traits);
    if (context.valid()) {
      KeepGlDriverLoaded();
      return context;
    }
  }
  return nullptr;
}

}  // namespace

std::size_t KeepGlDriverLoaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.ends_with("_dri.so")) static_cast<std::vector<std::string>*>(data)->emplace_back(name);
        return 0;
      },
      &drivers);
  for (const std::string& driver : drivers) {
    // Only raises the flag of the loaded library; the handle is kept on purpose.
    (void)dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return drivers.size();
}

osg::ref_ptr<osg::GraphicsContext> CreateContext(const ContextRequest& request) {
  ContextRequest attempt = request;
  for (;;) {
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = MakeContextTraits(attempt);
    osg::ref_ptr<osg::GraphicsContext> context = TryCreate(traits.get());
    if (context.valid()) {
      if (attempt.samples != request.samples) {
        kt::Logf(kt::LogLevel::kWarning, "render",
                 "graphics context created with %d instead of %d multisampling samples",
                 attempt.samples, request.samples);
      }
      return context;
    }
    if (attempt.samples <= 0) break;
    const int fewer = attempt.samples > 2 ? attempt.samples / 2 : 0;
    kt::Logf(kt::LogLevel::kWarning, "render",
             "no graphics context with %d multisampling samples, trying %d", attempt.samples,
             fewer);
    attempt.samples = fewer;
  }
  kt::Logf(kt::LogLevel::kWarning, "render", "no graphics context could be created (%s %dx%d)",
           request.pbuffer ? "pbuffer" : "window", request.rect.width, request.rect.height);
  return nullptr;
}

}  // namespace kt::render
