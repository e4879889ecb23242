/*
 * Turns a PNG held in a resource module into pixels that can be painted. Load clears the old
 * state, finds the resource by type and id, keeps its bytes in m_block and puts the decoded image
 * in m_bitmap; after a call both are filled or both are empty. CreateGdiBitmap and CreateIcon work
 * from copies of m_bitmap, so their results can outlive this object.
 */
#include "scenorama/access/gdiplus_bitmap.h"

#include <algorithm>
#include <cctype>

#include "kt/base/log.h"
#include "kt/res/chain.h"

namespace {
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}
}  // namespace

// ---- VhCGDIPlusBitmap -------------------------------------------------------------------------

VhCGDIPlusBitmap::~VhCGDIPlusBitmap() = default;

bool VhCGDIPlusBitmap::CreateGdiBitmap(kt::ui::Bitmap& bitmap) const {
  if (!m_bitmap || m_bitmap->width <= 0 || m_bitmap->height <= 0) return false;
  bitmap.width = m_bitmap->width;
  bitmap.height = m_bitmap->height;
  bitmap.rgba = m_bitmap->rgba;
  return true;
}

bool VhCGDIPlusBitmap::CreateIcon(kt::ui::Icon& icon) const {
  kt::ui::Bitmap color;
  if (!CreateGdiBitmap(color)) return false;
  kt::ui::Bitmap mask{color.width, color.height,
                      std::vector<std::uint8_t>(color.rgba.size(), 0)};
  // The mask is set (white) where the colour is fully transparent.
  for (std::size_t i = 0; i + 3 < color.rgba.size(); i += 4) {
    // Alpha 0 gives 0xFF, while alpha 1 already gives 0x00: partly transparent pixels count as
    // part of the icon.
    const std::uint8_t value = color.rgba[i + 3] == 0 ? 0xFF : 0x00;
    mask.rgba[i] = mask.rgba[i + 1] = mask.rgba[i + 2] = value;
    mask.rgba[i + 3] = 0xFF;
  }
  icon.color = std::move(color);
  icon.mask = std::move(mask);
  icon.is_icon = true;
  icon.hotspot = {0, 0};
  return true;
}

// ---- VhCGDIPlusBitmapResource -------------------------------------------------------------------

VhCGDIPlusBitmapResource::~VhCGDIPlusBitmapResource() { Free(); }

void VhCGDIPlusBitmapResource::Free() {
  m_bitmap.reset();
  m_block.clear();
  m_block.shrink_to_fit();
}

bool VhCGDIPlusBitmapResource::Load(const kt::res::ResourceId& id, const std::string& type,
                                    const kt::res::ResourceModule* module) {
  // Freeing first means a failed load leaves nothing behind, so a caller cannot go on showing the
  // previous image.
  Free();
  if (module == nullptr) return false;
  const std::string kind = Upper(type);
  const kt::res::ImageData* data = nullptr;
  if (kind == "PNG") {
    data = module->Resources().Png(id);
  } else if (kind == "BITMAP") {
    data = module->Resources().Bitmap(id);
  }
  // A type other than the two above also ends here, because data is still null.
  if (data == nullptr || data->bytes.empty()) return false;
  m_block = data->bytes;  // the image's own copy of the resource
  std::string error;
  // Both types go through the PNG decoder, so bytes stored under BITMAP must be PNG data too.
  auto image = kt::res::DecodePng(m_block.data(), m_block.size(), &error);
  if (!image || image->width <= 0 || image->height <= 0) {
    kt::Log(kt::LogLevel::kWarning, "Bitmap",
            "image " + id.ToString() + " cannot be decoded: " + error);
    Free();
    return false;
  }
  m_bitmap = std::make_unique<kt::res::Image>(std::move(*image));
  return true;
}

bool VhCGDIPlusBitmapResource::LoadPngResource(std::uint32_t id) {
  const kt::res::ResourceModule* module =
      kt::res::ApplicationResources().FindModule(kt::res::ResourceType::kPng, id);
  // Free is called here because Load, which otherwise drops the old image, is not reached.
  if (module == nullptr) {
    Free();
    return false;
  }
  return Load(id, "PNG", module);
}
