// The images of models (textures), decoded here with libpng and libjpeg: the installed image
// readers leaked what they decoded of a truncated or corrupt file (a whole 4096 x 4096 image), and
// every texture that named a file read and decoded it again (twelve textures of one 16384 x 4096
// image took 3.2 GB). While an ImageScope is open each file is decoded once, the images are
// scaled down to what the renderer draws, and together they stay within a budget
// (docs/assets.md).
// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "internal.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/modelreader/model_reader.h"

namespace kt::modelreader {
namespace {

// Image files larger than this are not read (a compressed image of the largest size allowed is
// far smaller).
constexpr std::uintmax_t kMaxImageFileSize = 256u * 1024u * 1024u;

bool SizeAllowed(std::uint64_t width, std::uint64_t height, std::string& error) {
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels) {
    error =
        kt::Format("the image is %llu x %llu pixels (at most %llu a side and %llu in all)",
                   static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                   static_cast<unsigned long long>(kMaxImageSide),
                   static_cast<unsigned long long>(kMaxImagePixels));
    return false;
  }
  return true;
}

// An image of `channels` bytes a pixel, rows from the bottom up (OpenSceneGraph's order).
osg::ref_ptr<osg::Image> MakeImage(unsigned char* pixels, unsigned width, unsigned height,
                                   unsigned channels) {
  const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->setImage(static_cast<int>(width), static_cast<int>(height), 1, static_cast<GLint>(format),
                  format, GL_UNSIGNED_BYTE, pixels, osg::Image::USE_NEW_DELETE);
  return image;
}

osg::ref_ptr<osg::Image> DecodePngImage(const std::uint8_t* data, std::size_t size,
                                        std::string& error) {
  // The simplified interface reports errors by return value and frees what it made.
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) {
    error = std::string("not a readable PNG image: ") + png.message;
    png_image_free(&png);
    return nullptr;
  }
  if (!SizeAllowed(png.width, png.height, error)) {
    png_image_free(&png);
    return nullptr;
  }
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const unsigned channels = alpha ? 4 : 3;
  const std::size_t row = static_cast<std::size_t>(png.width) * channels;
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[row * png.height]);
  if (!pixels) {
    error = "not enough memory for the image";
    png_image_free(&png);
    return nullptr;
  }
  // A negative stride fills the buffer from the bottom row up.
  if (!png_image_finish_read(&png, nullptr, pixels.get(), -static_cast<png_int_32>(row), nullptr)) {
    error = std::string("not a readable PNG image: ") + png.message;
    png_image_free(&png);
    return nullptr;
  }
  const unsigned width = png.width;
  const unsigned height = png.height;
  png_image_free(&png);
  return MakeImage(pixels.release(), width, height, channels);
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void KtJpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings (a truncated file is read to its end and the rest left grey) are not printed.
extern "C" void KtJpegMessage(j_common_ptr, int) {}

// libjpeg reports errors by a long jump: between setjmp and the end of the decoding only plain
// data lives in this frame (the buffer is released by hand).
osg::ref_ptr<osg::Image> DecodeJpegImage(const std::uint8_t* data, std::size_t size,
                                         std::string& error) {
  jpeg_decompress_struct info;
  JpegError failure;
  std::memset(&failure, 0, sizeof failure);
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = KtJpegErrorExit;
  failure.manager.emit_message = KtJpegMessage;
  unsigned char* volatile pixels = nullptr;
  volatile bool too_large = false;
  unsigned width = 0;
  unsigned height = 0;
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_decompress(&info);
    delete[] pixels;
    error = std::string("not a readable JPEG image: ") + failure.message;
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
      info.image_height > kMaxImageSide ||
      static_cast<std::uint64_t>(info.image_width) * info.image_height > kMaxImagePixels) {
    too_large = true;
  } else {
    // libjpeg scales by 1/2, 1/4 or 1/8 as it decodes: a large image is never held whole.
    unsigned denominator = 1;
    while (denominator < 8 &&
           std::max(info.image_width, info.image_height) / denominator > kMaxTextureSide) {
      denominator *= 2;
    }
    info.scale_num = 1;
    info.scale_denom = denominator;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    pixels = new (std::nothrow) unsigned char[row * height];
    if (pixels != nullptr) {
      while (info.output_scanline < height) {
        JSAMPROW line = pixels + (height - 1 - info.output_scanline) * row;
        jpeg_read_scanlines(&info, &line, 1);
      }
      jpeg_finish_decompress(&info);
    }
  }
  const std::uint64_t full_width = info.image_width;
  const std::uint64_t full_height = info.image_height;
  jpeg_destroy_decompress(&info);
  if (too_large) {
    SizeAllowed(full_width, full_height, error);
    return nullptr;
  }
  if (pixels == nullptr) {
    error = "not enough memory for the image";
    return nullptr;
  }
  return MakeImage(pixels, width, height, 3);
}

// An image larger than the renderer draws becomes one of at most kMaxTextureSide a side, each
// pixel the mean of a block of the original (once, when it is read: the renderer would scale it
// at every upload, and hold both).
osg::ref_ptr<osg::Image> FitForRenderer(osg::ref_ptr<osg::Image> image) {
  const unsigned width = static_cast<unsigned>(image->s());
  const unsigned height = static_cast<unsigned>(image->t());
  unsigned factor = 1;
  while (std::max(width, height) / factor > kMaxTextureSide) factor *= 2;
  if (factor == 1) return image;
  const unsigned channels = image->getPixelFormat() == GL_RGBA ? 4 : 3;
  const unsigned new_width = std::max(1u, width / factor);
  const unsigned new_height = std::max(1u, height / factor);
  std::unique_ptr<unsigned char[]> pixels(new (
      std::nothrow) unsigned char[static_cast<std::size_t>(new_width) * new_height * channels]);
  if (!pixels) return nullptr;
  const unsigned char* source = image->data();
  const std::size_t source_row = static_cast<std::size_t>(width) * channels;
  for (unsigned y = 0; y < new_height; ++y) {
    for (unsigned x = 0; x < new_width; ++x) {
      for (unsigned c = 0; c < channels; ++c) {
        unsigned sum = 0;
        unsigned count = 0;
        for (unsigned dy = 0; dy < factor && y * factor + dy < height; ++dy) {
          const unsigned char* line = source + (y * factor + dy) * source_row;
          for (unsigned dx = 0; dx < factor && x * factor + dx < width; ++dx) {
            sum += line[(x * factor + dx) * channels + c];
            ++count;
          }
        }
        pixels[(static_cast<std::size_t>(y) * new_width + x) * channels + c] =
            static_cast<unsigned char>(sum / std::max(count, 1u));
      }
    }
  }
  return MakeImage(pixels.release(), new_width, new_height, channels);
}

// The images of the open scopes: each file once, and their bytes; the files refused, with the
// reason (a file beyond the budget is not decoded again for every texture that names it).
struct SharedImages {
  std::mutex mutex;
  int scopes = 0;
  std::map<std::string, osg::ref_ptr<osg::Image>> images;
  std::map<std::string, std::string> refused;
  std::uint64_t bytes = 0;
  std::uint64_t budget = kMaxSceneImageBytes;
};

SharedImages& Shared() {
  static SharedImages* shared = new SharedImages;  // lives as long as the process
  return *shared;
}

}  // namespace

osg::ref_ptr<osg::Image> DecodeImage(const std::uint8_t* data, std::size_t size,
                                     std::string& error) {
  static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  osg::ref_ptr<osg::Image> image;
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
    image = DecodePngImage(data, size, error);
  } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    image = DecodeJpegImage(data, size, error);
  } else {
    error = "neither a PNG nor a JPEG image";
    return nullptr;
  }
  if (!image) return nullptr;
  image = FitForRenderer(image);
  if (!image) error = "not enough memory for the image";
  return image;
}

ImageScope::ImageScope() {
  SharedImages& shared = Shared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  ++shared.scopes;
}

ImageScope::~ImageScope() {
  SharedImages& shared = Shared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  if (--shared.scopes == 0) {
    shared.images.clear();
    shared.refused.clear();
    shared.bytes = 0;
  }
}

void SetSceneImageBudget(std::uint64_t bytes) {
  SharedImages& shared = Shared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  shared.budget = bytes == 0 ? kMaxSceneImageBytes : bytes;
  shared.refused.clear();
}

std::uint64_t SceneImageBudget() {
  SharedImages& shared = Shared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  return shared.budget;
}

namespace internal {

osgDB::ReaderWriter::ReadResult ReadImageFile(const std::string& found) {
  using ReadResult = osgDB::ReaderWriter::ReadResult;
  std::error_code failure;
  const std::uintmax_t size = std::filesystem::file_size(found, failure);
  if (failure) return ReadResult(found + ": cannot be read");
  // One file by its real path; a file written anew since is read anew.
  const auto written = std::filesystem::last_write_time(found, failure);
  const std::string key = std::filesystem::weakly_canonical(found, failure).string() + "|" +
                          std::to_string(size) + "|" +
                          std::to_string(written.time_since_epoch().count());
  SharedImages& shared = Shared();
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    if (const auto cached = shared.images.find(key); cached != shared.images.end()) {
      return cached->second.get();
    }
    if (const auto refused = shared.refused.find(key); refused != shared.refused.end()) {
      return ReadResult(found + ": " + refused->second);
    }
  }
  // A refusal is kept for the open scopes (keyed as the images are).
  const auto refuse = [&](const std::string& why) {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.scopes > 0) shared.refused[key] = why;
    return ReadResult(found + ": " + why);
  };
  if (size > kMaxImageFileSize) return refuse("file too large");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(found, std::ios::binary);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return refuse("cannot be read");
  }
  std::string error;
  osg::ref_ptr<osg::Image> image = DecodeImage(bytes.data(), bytes.size(), error);
  if (!image) return refuse(error);
  image->setFileName(found);
  const std::uint64_t image_bytes = image->getTotalSizeInBytes();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.scopes > 0) {
    if (shared.bytes + image_bytes > shared.budget) {
      const auto megabytes = [](std::uint64_t b) {
        return b >= (1u << 20) ? kt::Format("%.1f MB", static_cast<double>(b) / 1048576.0)
                               : kt::Format("%llu bytes", static_cast<unsigned long long>(b));
      };
      const std::string why =
          kt::Format("the scene's images would take more than %s (%s and this one %s)",
                     megabytes(shared.budget).c_str(), megabytes(shared.bytes).c_str(),
                     megabytes(image_bytes).c_str());
      shared.refused[key] = why;
      return ReadResult(found + ": " + why);
    }
    shared.bytes += image_bytes;
    shared.images.emplace(key, image);
  }
  return image.get();
}

namespace {
thread_local std::vector<std::pair<std::string, std::string>>* open_refusals = nullptr;
}  // namespace

RefusedImages::RefusedImages() {
  if (open_refusals == nullptr) {
    open_refusals = &refused_;
    installed_ = true;
  }
}

RefusedImages::~RefusedImages() {
  if (installed_) open_refusals = nullptr;
}

std::vector<std::string> RefusedImages::Entries() const {
  std::vector<std::string> entries;
  std::vector<std::string> files;
  for (const auto& [file, why] : refused_) {
    if (std::find(files.begin(), files.end(), file) != files.end()) continue;
    files.push_back(file);
    entries.push_back("the texture \"" + file + "\" (" + why + ")");
  }
  return entries;
}

void RefusedImages::Note(const std::string& file, const std::string& why) {
  if (open_refusals != nullptr) open_refusals->emplace_back(file, why);
}

std::size_t RefusedImages::Mark() { return open_refusals == nullptr ? 0 : open_refusals->size(); }

void RefusedImages::ForgetSince(std::size_t mark) {
  if (open_refusals != nullptr && mark < open_refusals->size()) open_refusals->resize(mark);
}

}  // namespace internal
}  // namespace kt::modelreader
