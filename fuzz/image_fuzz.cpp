// The images of models (textures) on arbitrary input, decoded as every image of the process is
// read (kt::modelreader::DecodeImage: libpng and libjpeg, the size checked first, a large image
// scaled down): an image or an error, never a crash, a leak or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kt/base/log.h"
#include "kt/modelreader/model_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    kt::SetLogLevel(kt::LogLevel::kOff);
    return true;
  }();
  (void)quiet;
  std::string error;
  osg::ref_ptr<osg::Image> image = kt::modelreader::DecodeImage(data, size, error);
  if (image) {
    // Every byte of the image is there to be read.
    unsigned sum = 0;
    const unsigned char* bytes = image->data();
    for (unsigned i = 0; i < image->getTotalSizeInBytes(); i += 97) sum += bytes[i];
    (void)sum;
  }
  return 0;
}
