// Creation of graphics contexts on Linux (X11 windows under a display, pbuffers offscreen).
#pragma once

#include <osg/GraphicsContext>
#include <osg/ref_ptr>

#include "scenorama/render/render_services.h"

namespace scenorama::render {

struct ContextRequest {
  PixelRect rect;  // position (on the screen, or in the parent window) and size
  // A window context becomes a child window of this X11 window (0: a top-level window). It
  // selects no input: OpenSceneGraph collects no events of its own from it, and the parent's
  // presenter gets them.
  std::uint64_t parent_window = 0;
  // A pbuffer without any display: an EGL pbuffer on Mesa's surfaceless platform (the host
  // renders offscreen). Every context of an offscreen run is one, so that they can share.
  bool surfaceless = false;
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

// Places a window context made by CreateContext (nothing for other contexts): at rect in its
// parent (or on the screen), mapped when `shown`. The context's traits follow.
// `parent_window`: the native window the rectangle is in (0: the screen); a context made in
// another parent is moved into it.
void PlaceWindowContext(osg::GraphicsContext* context, const PixelRect& rect, bool shown,
                        std::uint64_t parent_window = 0);

// The library's event loop answers a window's MapNotify by asking for the window's attributes
// until the window is viewable, without end when it is not: a window mapped and unmapped again
// (a pane hidden at once), or mapped inside a parent that is not shown, before the loop read the
// event. Drops the MapNotify events queued for a window context whose window is not viewable
// now (the UnmapNotify behind them still says that the window changed), after a round trip on
// each of its connections so that none is still on its way; true when some were dropped. A
// child window's context (parent_window) gets no events and is left alone. The viewer calls it
// for every context before it collects their events.
bool DropMapNotifyOfUnviewableWindow(osg::GraphicsContext* context);

// The X11 window of a window context (0 for pbuffers and other contexts).
std::uint64_t NativeWindowOfContext(osg::GraphicsContext* context);

// A top-level window context (full-screen mode's) for the traits, not mapped: the viewer maps
// it when it realizes it. Until its first frame it shows what the screen showed, never black:
// its window has no background of its own (the library's own window context is mapped at once,
// black, while it is made; this one is made off the screen and brought to its place unmapped).
// It carries the program's process id (_NET_WM_PID), as the program's other windows do. Null
// when no context could be made.
osg::ref_ptr<osg::GraphicsContext> CreateTopLevelWindowContext(
    osg::GraphicsContext::Traits* traits);

// Whether a window context's X11 window is viewable (false for other contexts).
bool IsWindowContextViewable(osg::GraphicsContext* context);

// The X11 window that has the keyboard focus on the context's display (0: none, or the
// pointer's window), and the focus given to such a window again while it is viewable (nothing
// when it went). Full-screen mode takes the keyboard and gives it back when it ends: the focus
// of a window that goes reverts to none, and the program's window did not get the keys again.
std::uint64_t KeyboardFocusOf(osg::GraphicsContext* context);
void GiveKeyboardFocus(osg::GraphicsContext* context, std::uint64_t focus);

// Raises a top-level window context (full-screen mode's) above every window of another program
// that lies over it; the program's own windows that lay over it (a menu or a message box it
// opened) stay above it. True when it was raised.
bool RaiseAboveOtherPrograms(osg::GraphicsContext* context);

// Gives a pbuffer context of EGL (made by CreateContext without a display) a drawing surface of
// the new size in place: the context, its OpenGL objects and its state stay. False (nothing
// changed) for other contexts or when no surface of that size can be made.
bool ResizePbufferContext(osg::GraphicsContext* context, int width, int height);

}  // namespace scenorama::render
