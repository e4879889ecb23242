// A project file ("kinetra-project.xml") on arbitrary input, opened as `kinetra --project` opens
// it: the stand-in host with the attribute manager and the visualisation component started
// (offscreen) reads the file, lists its experiments and their items, and activates the active
// experiment, whose scene configuration (a small scene of every kind of object, beside it) the
// component opens; an experiment older than 2.3.0 asks to be converted (answered with the
// default, No). The project is closed again, never saved: a saved project could write wherever
// its items point. The host may refuse the file; it must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "kinetra_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  kt::fuzz::KinetraHost& host = kt::fuzz::KinetraHost::Get();
  const fs::path project = host.Folder() / "project";
  static const bool made = [&] {
    fs::create_directories(project / "Demo");
    fs::copy_file(KT_FUZZ_SCENE, project / "Demo" / "Demo.xml",
                  fs::copy_options::overwrite_existing);
    return true;
  }();
  (void)made;
  std::ofstream(project / "kinetra-project.xml", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  kt::kernel::ProjectManagerControl& projects = kt::kernel::Projects();
  projects.OpenProjectFolder(project.string());
  projects.CloseProject();
  kt::fuzz::KinetraHost::Forget();
  return 0;
}
