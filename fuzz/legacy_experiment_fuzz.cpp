// A legacy experiment file (".kxp") on arbitrary input, imported as `kinetra --import` does:
// the stand-in host with the attribute manager and the visualisation component started
// (offscreen), a new project per input, and the import of the file from a legacy folder that
// also holds a legacy scene, notes and an ISA scene. The host reads the file and lists its
// companions, the component reads its data source and ISA scene and converts the experiment
// when it is activated (the legacy scene is imported then). Questions are answered with the
// defaults. The import may refuse the file; it must never crash or hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kt/base/log.h"
#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/projects.h"
#include "kt/ui/responder.h"

namespace {

namespace fs = std::filesystem;

class Host {
 public:
  static Host& Get() {
    static Host* host = new Host;
    return *host;
  }
  const fs::path& Folder() const { return folder_; }

 private:
  Host() {
    kt::SetLogLevel(kt::LogLevel::kOff);
    kt::host::RegisterHostClasses();
    kt::host::Settings::Instance().SetInt("Kinetra.OffscreenRendering", 1);
    responder_ = std::make_unique<kt::ui::ScopedResponder>(answers_);
    if (!kt::kernel::HostFrame::Instance().Create("Kinetra")) std::abort();
    components_ = std::make_unique<kt::kernel::ComponentHost>();
    if (FAILED(components_->Load("Varnholt.Traitkeeper")) ||
        FAILED(components_->Load("Varnholt.Scenorama", "ScenoramaRCU_Eng.dll")) ||
        !components_->Startup()) {
      for (const std::string& error : components_->Errors()) {
        std::fprintf(stderr, "fuzz_legacy_experiment: %s\n", error.c_str());
      }
      std::abort();
    }
    folder_ = fs::temp_directory_path() / ("kt_fuzz_kxp_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "legacy");
    // The legacy experiment's companions: a legacy scene, notes and an ISA scene.
    std::ofstream(folder_ / "legacy" / "Old.esd", std::ios::binary)
        << "[Scene Settings]\r\nVERSION=2.1\r\n[OBSERVER_1]\r\nName=Cam\r\n"
           "[TRACK_1]\r\nName=Run\r\nSource=run.mdf\r\nOffset=0\r\nRepeat=0\r\nActive=1\r\n";
    std::ofstream(folder_ / "legacy" / "Old.kvt", std::ios::binary) << "notes\r\n";
    std::ofstream(folder_ / "legacy" / "scene.wrl", std::ios::binary)
        << "DEF W$1_object_site_ Group {\n_object_name_ \"House\"\n}\n";
  }

  kt::ui::ScriptedResponder answers_;
  std::unique_ptr<kt::ui::ScopedResponder> responder_;
  std::unique_ptr<kt::kernel::ComponentHost> components_;
  fs::path folder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Host& host = Host::Get();
  const fs::path kxp = host.Folder() / "legacy" / "Old.kxp";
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
  kt::host::MessageLog::Instance().Clear();
  return 0;
}
