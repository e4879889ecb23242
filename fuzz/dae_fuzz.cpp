// The model reader's checks of COLLADA files (".dae") on arbitrary input: the document is
// refused with a reason or passed on, never a crash or a hang. The installed COLLADA reader,
// which trusts the file, only sees documents that pass these checks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kt/base/log.h"
#include "kt/modelreader/model_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    kt::SetLogLevel(kt::LogLevel::kOff);
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kt::modelreader::CheckDaeText(text, "fuzz.dae");
  return 0;
}
