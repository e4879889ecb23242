// A legacy experiment file (".kxp") on arbitrary input, imported as `kinetra --import` does:
// the stand-in host with the attribute manager and the visualisation component started
// (offscreen, kinetra_host.h), a new project per input, and the import of the file from a legacy
// folder that also holds a legacy scene, notes and an ISA scene. The host reads the file and
// lists its companions, the component reads its data source and ISA scene and converts the
// experiment when it is activated (the legacy scene is imported then). Questions are answered
// with the defaults. The import may refuse the file; it must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "kinetra_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  kt::fuzz::KinetraHost& host = kt::fuzz::KinetraHost::Get();
  const fs::path legacy = host.Folder() / "legacy";
  static const bool made = [&] {
    // The legacy experiment's companions: a legacy scene, notes and an ISA scene.
    fs::create_directories(legacy);
    std::ofstream(legacy / "Old.esd", std::ios::binary)
        << "[Scene Settings]\r\nVERSION=2.1\r\n[OBSERVER_1]\r\nName=Cam\r\n"
           "[TRACK_1]\r\nName=Run\r\nSource=run.mdf\r\nOffset=0\r\nRepeat=0\r\nActive=1\r\n";
    std::ofstream(legacy / "Old.kvt", std::ios::binary) << "notes\r\n";
    std::ofstream(legacy / "scene.wrl", std::ios::binary)
        << "DEF W$1_object_site_ Group {\n_object_name_ \"House\"\n}\n";
    return true;
  }();
  (void)made;
  const fs::path kxp = legacy / "Old.kxp";
  std::ofstream(kxp, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const fs::path project = host.Folder() / "project";
  std::error_code error;
  fs::remove_all(project, error);
  kt::kernel::ProjectManagerControl& projects = kt::kernel::Projects();
  if (SUCCEEDED(projects.CreateProject(project.string()))) {
    projects.ImportLegacyExperiment(kxp.string());
    projects.CloseProject();
  }
  fs::remove_all(project, error);
  kt::fuzz::KinetraHost::Forget();
  return 0;
}
