// COLLADA files (".dae") on arbitrary input, read as the program reads them: the model reader's
// checks, the document reduced to what the installed COLLADA reader is given, that reader, and
// what the asset manager does to the model afterwards. An error or a model, never a crash or a
// hang (the installed reader trusts what it reads: these inputs reach it).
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
  options.returnShaders = true;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kt::modelreader::ModelReadResult result =
      kt::modelreader::ReadDaeText(text, "fuzz.dae", "/nonexistent", options, nullptr);
  kt::fuzz::FinishModel(result.node.get());
  return 0;
}
