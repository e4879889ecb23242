// PNG decoding and encoding through libpng's simplified interface, which reports errors by
// return value (no longjmp through C++ frames).
#include <png.h>

#include <cstring>
#include <limits>

#include "kt/res/resources.h"

namespace kt::res {

namespace {

void SetPngError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Images larger than this are refused: resources are icons, and a forged header must not make
// the decoder allocate gigabytes.
constexpr png_uint_32 kMaxSide = 4096;

}  // namespace

std::optional<Image> DecodePng(const std::uint8_t* data, std::size_t size, std::string* error) {
  if (data == nullptr || size == 0) {
    SetPngError(error, "no image data");
    return std::nullopt;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    SetPngError(error, std::string("not a readable PNG: ") + image.message);
    png_image_free(&image);
    return std::nullopt;
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    SetPngError(error, "PNG size out of range");
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    SetPngError(error, std::string("PNG data damaged: ") + image.message);
    png_image_free(&image);
    return std::nullopt;
  }
  png_image_free(&image);
  return out;
}

std::optional<std::vector<std::uint8_t>> EncodePng(const Image& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    SetPngError(error, "image size and pixel data disagree");
    return std::nullopt;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // One pass into a buffer of the largest size the image can take (the library's bound), not a
  // sizing pass and a second encoding. The buffer is kept for the next image of the thread
  // (screenshots come in series), so large images do not fault fresh pages in every time.
  thread_local std::vector<std::uint8_t> scratch;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  if (scratch.size() < size) scratch.resize(size);
  if (!png_image_write_to_memory(&png, scratch.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
    SetPngError(error, std::string("PNG encoding failed: ") + png.message);
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(scratch.begin(),
                                   scratch.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace kt::res
