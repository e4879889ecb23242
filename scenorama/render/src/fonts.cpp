#include <mutex>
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
  const std::filesystem::path folder = kt::render::GetRenderHost().GetComponentDirectory();
  if (folder.empty()) return;
  osgDB::FilePathList& paths = osgDB::Registry::instance()->getDataFilePathList();
  const std::string text = folder.string();
  for (const std::string& existing : paths) {
    if (existing == text) return;
  }
  paths.push_front(text);
}

osgText::Font* GetSharedLabelFont() {
  if (g_label_font.valid()) return g_label_font.get();
  AddComponentFolderToDataPath();
  for (const char* name : {"fonts/arial.ttf", "fonts/DejaVuSans.ttf"}) {
    g_label_font = osgText::readRefFontFile(name);
    if (g_label_font.valid()) return g_label_font.get();
  }
  kt::Log(kt::LogLevel::kWarning, "render",
          "no label font found (fonts/arial.ttf, fonts/DejaVuSans.ttf): using the built-in font");
  g_label_font = osgText::Font::getDefaultFont();
  return g_label_font.get();
}

void ReleaseSharedLabelFont() { g_label_font = nullptr; }
