/*
 * Finds the font that labels share and keeps one reference to it until ReleaseSharedLabelFont. The
 * first request extends OSG's data path, tries the named files in order and ends at OSG's default
 * font; later requests return the kept font.
 */
#include <mutex>
#include <osgDB/FileUtils>
#include <osgDB/Registry>
#include <osgText/Font>
#include <set>

#include "kt/base/log.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/render_services.h"

namespace {

osg::ref_ptr<osgText::Font> g_label_font;

}  // namespace

void AddComponentFolderToDataPath() {
  const std::filesystem::path folder = scenorama::render::GetRenderHost().GetComponentDirectory();
  if (folder.empty()) return;
  osgDB::FilePathList& paths = osgDB::Registry::instance()->getDataFilePathList();
  const std::string text = folder.string();
  // The path is compared as text, so a second search after a release does not add the folder
  // again.
  for (const std::string& existing : paths) {
    if (existing == text) return;
  }
  paths.push_front(text);
}

osgText::Font* GetSharedLabelFont() {
  if (g_label_font.valid()) return g_label_font.get();
  AddComponentFolderToDataPath();
  for (const char* name : {"fonts/arial.ttf", "fonts/DejaVuSans.ttf"}) {
    // Along the data path only: the font plug-in's own matching would answer some system font
    // for any name, and the bundled font would never be reached.
    const std::string path = osgDB::findDataFile(name);
    if (path.empty()) continue;
    g_label_font = osgText::readRefFontFile(path);
    if (g_label_font.valid()) return g_label_font.get();
  }
  kt::Log(kt::LogLevel::kWarning, "render",
          "no label font found (fonts/arial.ttf, fonts/DejaVuSans.ttf): using the built-in font");
  g_label_font = osgText::Font::getDefaultFont();
  return g_label_font.get();
}

// GetSharedLabelFont hands out a plain pointer, so whoever uses the font beyond this call needs a
// reference of their own.
void ReleaseSharedLabelFont() { g_label_font = nullptr; }
