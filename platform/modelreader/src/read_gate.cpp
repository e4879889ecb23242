// Which files OpenSceneGraph may read in the process: models of the two formats read here,
// images of two formats with a bounded size, regular files only (docs/assets.md).
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>

#include "internal.h"
#include "kt/base/text.h"
#include "kt/modelreader/model_reader.h"

namespace kt::modelreader {
namespace internal {

std::string FormatRefusal(const std::string& extension, const char* what) {
  const std::string format = extension.empty() ? std::string("a file without an extension")
                                               : "the format \"." + extension + "\"";
  return format + " is not read (" + what + ")";
}

namespace {

// The width and height of a PNG or JPEG file from its header; nullopt when the header is not
// one of these.
struct Size {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

std::uint32_t BigEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

std::optional<Size> PngSize(std::ifstream& in) {
  std::array<unsigned char, 24> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(std::begin(kSignature), std::end(kSignature), header.begin()))
    return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(header.data()) + 12, 4) != "IHDR") {
    return std::nullopt;
  }
  return Size{BigEndian(header.data() + 16, 4), BigEndian(header.data() + 20, 4)};
}

std::optional<Size> JpegSize(std::ifstream& in) {
  unsigned char marker[2];
  if (!in.read(reinterpret_cast<char*>(marker), 2) || marker[0] != 0xFF || marker[1] != 0xD8) {
    return std::nullopt;
  }
  // Segments up to the first frame header (SOF0 to SOF15 but DHT, JPG and DAC).
  for (int segments = 0; segments < 4096; ++segments) {
    unsigned char head[4];
    if (!in.read(reinterpret_cast<char*>(head), 2)) return std::nullopt;
    if (head[0] != 0xFF) return std::nullopt;
    const unsigned char code = head[1];
    if (code == 0xFF) {  // fill byte
      in.seekg(-1, std::ios::cur);
      continue;
    }
    if (code == 0xD8 || (code >= 0xD0 && code <= 0xD7) || code == 0x01) continue;
    if (code == 0xD9 || code == 0xDA) return std::nullopt;  // no frame before the scan
    if (!in.read(reinterpret_cast<char*>(head + 2), 2)) return std::nullopt;
    const std::uint32_t length = BigEndian(head + 2, 2);
    if (length < 2) return std::nullopt;
    if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
      unsigned char frame[5];
      if (length < 7 || !in.read(reinterpret_cast<char*>(frame), 5)) return std::nullopt;
      return Size{BigEndian(frame + 3, 2), BigEndian(frame + 1, 2)};
    }
    in.seekg(static_cast<std::streamoff>(length) - 2, std::ios::cur);
  }
  return std::nullopt;
}

}  // namespace

std::string WhyNotReadable(const std::string& file, const osgDB::Options* options) {
  if (osgDB::containsServerAddress(file)) return "network addresses are not read";
  const std::string found = osgDB::findDataFile(file, options);
  if (found.empty()) return {};  // not found: the reader says so
  std::error_code error;
  const auto status = std::filesystem::status(found, error);
  if (error || std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status)) {
    return {};
  }
  return "not a regular file";
}

std::string WhyNotReadableModel(const std::string& file, const osgDB::Options* options) {
  if (std::string why = WhyNotReadable(file, options); !why.empty()) return why;
  if (std::string why = ModelFileRefusal(file); !why.empty()) return why;
  // A file that is found nowhere is not offered to other readers (OpenSceneGraph would look for
  // a plug-in library of its extension at every read: slow for a scene of thousands of missing
  // models).
  if (osgDB::findDataFile(file, options).empty()) return "the file does not exist";
  return {};
}

std::string WhyNotReadableImage(const std::string& file, const osgDB::Options* options) {
  if (std::string why = WhyNotReadable(file, options); !why.empty()) return why;
  const std::string extension = osgDB::getLowerCaseFileExtension(file);
  const bool png = extension == "png";
  if (!png && extension != "jpg" && extension != "jpeg") {
    return FormatRefusal(extension, "images are PNG or JPEG files");
  }
  const std::string found = osgDB::findDataFile(file, options);
  if (found.empty()) return {};
  std::error_code error;
  if (std::filesystem::is_directory(found, error)) return "a folder, not an image";
  std::ifstream in(found, std::ios::binary);
  if (!in) return {};  // the reader says why
  const std::optional<Size> size = png ? PngSize(in) : JpegSize(in);
  if (!size) return png ? "not a PNG image" : "not a JPEG image";
  if (size->width == 0 || size->height == 0 || size->width > kMaxImageSide ||
      size->height > kMaxImageSide || size->width * size->height > kMaxImagePixels) {
    return kt::Format("the image is %llu x %llu pixels (at most %llu a side and %llu in all)",
                      static_cast<unsigned long long>(size->width),
                      static_cast<unsigned long long>(size->height),
                      static_cast<unsigned long long>(kMaxImageSide),
                      static_cast<unsigned long long>(kMaxImagePixels));
  }
  return {};
}

}  // namespace internal

std::string ModelFileRefusal(const std::string& file) {
  if (osgDB::containsServerAddress(file)) return "network addresses are not read";
  const std::string extension = osgDB::getLowerCaseFileExtension(file);
  if (extension == "dae" || extension == "wrl") return {};
  return internal::FormatRefusal(extension,
                                 "model files are COLLADA \".dae\" or VRML97 \".wrl\" files");
}

}  // namespace kt::modelreader
