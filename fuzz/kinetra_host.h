// The stand-in host as `kinetra` starts it, for the fuzz targets of the files the host reads for
// a project (project files, legacy experiment files): the attribute manager and the
// visualisation component loaded and started (offscreen), questions answered with their
// defaults, a fake clock (the pauses of an experiment's activation take no time) and a folder
// of the process for the inputs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/projects.h"
#include "kt/ui/responder.h"

namespace kt::fuzz {

class KinetraHost {
 public:
  static KinetraHost& Get() {
    static KinetraHost* host = new KinetraHost;
    return *host;
  }
  // The folder of this process ("kt_fuzz_<name>_<pid>" in the temporary folder).
  const std::filesystem::path& Folder() const { return folder_; }

  // What an input left in the host goes before the next one.
  static void Forget() { kt::host::MessageLog::Instance().Clear(); }

 private:
  KinetraHost() {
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
        std::fprintf(stderr, "fuzz: %s\n", error.c_str());
      }
      std::abort();
    }
    folder_ =
        std::filesystem::temp_directory_path() / ("kt_fuzz_host_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }

  kt::FakeClock clock_;
  kt::ScopedClock scoped_clock_{clock_};
  kt::ui::ScriptedResponder answers_;
  std::unique_ptr<kt::ui::ScopedResponder> responder_;
  std::unique_ptr<kt::kernel::ComponentHost> components_;
  std::filesystem::path folder_;
};

}  // namespace kt::fuzz
