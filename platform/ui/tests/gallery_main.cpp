// kt_ui_gallery: writes the gallery pictures of docs/ui-layer.md (scripts/ui-gallery runs it):
// every control kind in its states with a popup menu open, and a message box laid out for a
// long text. Usage: kt_ui_gallery <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common_dialogs.h"
#include "gallery.h"
#include "kt/res/resources.h"
#include "kt/ui/canvas.h"
#include "kt/ui/window.h"

namespace {

// Replaces an existing file. False if the encoding fails or the stream reports an error.
bool WritePng(const kt::ui::Canvas& canvas, const std::filesystem::path& file) {
  kt::res::Image image{canvas.Width(), canvas.Height(), canvas.Pixels()};
  const auto png = kt::res::EncodePng(image);
  if (!png) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // A file that did not open shows here as well, since writing to such a stream leaves it failed.
  return static_cast<bool>(out);
}

}  // namespace

// Exits with 2 for wrong arguments, 1 if a picture failed and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kt_ui_gallery <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  // This overload reports through error instead of throwing; a folder that cannot be made shows up
  // as a failed WritePng.
  std::filesystem::create_directories(folder, error);
  bool ok = true;
  {
    // The block ends the gallery, with its popup and hot window, before the message box is made.
    kt::ui::gallery::Gallery gallery;
    gallery.OpenMenu();
    kt::ui::Canvas canvas;
    ok = kt::ui::PaintWindowWithFrame(gallery.Root().GetHandle(), canvas) &&
         WritePng(canvas, folder / "ui-gallery.png") && ok;
  }
  {
    kt::ui::MessageBoxWindow box(
        "The scene configuration file could not be read because the XML document is not "
        "well-formed: the element \"Observer\" in line 122 is not closed. The file was left "
        "unchanged; the scene that was open before stays open.\n\nDo you want to open another "
        "scene configuration file?",
        "Scenorama", kt::ui::MB_YESNOCANCEL | kt::ui::MB_ICONQUESTION);
    // Modeless, because DoModal would wait for an answer.
    box.CreateModeless();
    kt::ui::Canvas canvas;
    // ok stands last so that this picture is attempted even if the first failed, and that failure
    // is still kept.
    ok = kt::ui::PaintWindowWithFrame(box.GetHandle(), canvas) &&
         WritePng(canvas, folder / "ui-message-box.png") && ok;
    box.DestroyWindow();
  }
  if (!ok) std::fprintf(stderr, "kt_ui_gallery: a picture was not written\n");
  return ok ? 0 : 1;
}
