// The model reader's VRML97 subset on arbitrary input, read as the program reads it: the reader,
// then what the asset manager does to the model. An error or a model, never a crash or a hang.
// Inline files are not read; textures name no existing file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kt/base/log.h"
#include "kt/modelreader/model_reader.h"
#include "model_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    kt::SetLogLevel(kt::LogLevel::kOff);
    osg::setNotifyLevel(osg::FATAL);
    return true;
  }();
  (void)quiet;
  kt::modelreader::ReadOptions options;
  options.autoloadProxies = false;
  options.returnShaders = true;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kt::modelreader::ModelReadResult result =
      kt::modelreader::ReadVrml(text, "fuzz.wrl", "/nonexistent", options, nullptr);
  kt::fuzz::FinishModel(result.node.get());
  return 0;
}
