// PNG images of the component's resources as bitmaps and icons. A VhCGDIPlusBitmapResource
// copies a PNG resource's bytes into its own block and decodes them (libpng, through the
// resource layer) into an RGBA image with straight alpha; VhCGDIPlusBitmap turns that image into
// a window-system bitmap (navigator images, button looks) or an icon (window icons).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kt/res/resources.h"
#include "kt/ui/controls.h"
#include "kt/ui/window.h"

namespace kt::res {
class ResourceModule;
}

class VhCGDIPlusBitmap {
 public:
  VhCGDIPlusBitmap() = default;
  virtual ~VhCGDIPlusBitmap();
  VhCGDIPlusBitmap(const VhCGDIPlusBitmap&) = delete;
  VhCGDIPlusBitmap& operator=(const VhCGDIPlusBitmap&) = delete;

  // The decoded image (RGBA, straight alpha, rows top first); null while none is loaded.
  const kt::res::Image* GetImage() const { return m_bitmap.get(); }
  bool HasImage() const { return m_bitmap != nullptr; }
  int GetWidth() const { return m_bitmap ? m_bitmap->width : 0; }
  int GetHeight() const { return m_bitmap ? m_bitmap->height : 0; }

  // A new bitmap of the image's size and pixels (the caller owns it); false without an image.
  bool CreateGdiBitmap(kt::ui::Bitmap& bitmap) const;
  // A new icon (not a cursor; hot spot 0,0) from the image: its pixels as colour and a mask
  // bitmap of the same size; false without an image.
  bool CreateIcon(kt::ui::Icon& icon) const;

 protected:
  std::unique_ptr<kt::res::Image> m_bitmap;
};

class VhCGDIPlusBitmapResource : public VhCGDIPlusBitmap {
 public:
  VhCGDIPlusBitmapResource() = default;
  ~VhCGDIPlusBitmapResource() override;

  // Frees the previous image, copies the resource's bytes into a new block and decodes them.
  // True when the image decoded (the block is kept with it); false for a missing or empty
  // resource, an unsupported type or undecodable bytes (nothing is kept). Types: "PNG" and
  // "BITMAP" (letter case ignored).
  bool Load(const kt::res::ResourceId& id, const std::string& type,
            const kt::res::ResourceModule* module);
  // Load(id, "PNG") from the module of the application's resource chain that has the PNG.
  bool LoadPngResource(std::uint32_t id);
  // Frees the image and the block (each exactly once; nothing when there is none).
  void Free();

  // The copy of the resource's bytes behind the image (empty while none is loaded).
  const std::vector<std::uint8_t>& GetBlock() const { return m_block; }

 private:
  std::vector<std::uint8_t> m_block;
};
