/*
 * Gives each shell test a host in a known state and runs the component inside it with fakes in
 * place of its data controller and scene. SetUp resets the shared host objects and installs a
 * capable graphics probe; StartHost then loads and starts the component, so a test that wants
 * another probe or setting at startup must set it between the two. While the host starts and
 * stops, the calls it logs are sorted by step into calls_. TearDown stops the host before it takes
 * away the ports and factories.
 */
#include "shell_fixture.h"

#include <cstdlib>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/window.h"
#include "scenorama/ids.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/shell/scenorama_impl.h"

namespace scenorama::shell::testing {

FakeController::FakeController() : handled_command(scenorama::ids::cmd::kStartSimulation) {}

void FakeController::FillDataSourceMenu(IWFCommandList* list) {
  list->AddEntry("Network", 38800);
  list->AddEntry("Motion data file", 38801);
}

void ShellTest::SetUp() {
  scoped_clock_ = std::make_unique<kt::ScopedClock>(clock_);
  scoped_responder_ = std::make_unique<kt::ui::ScopedResponder>(responder_);
  kt::ui::ResetWindowSystem();
  kt::host::ResetHost();
  kt::host::MessageLog::Instance().Reset();
  kt::host::ApplicationVariables::Instance().Reset();
  kt::kernel::HostFrame::Instance().Destroy();
  kt::kernel::HostCallLog::Instance().SetEnabled(true);
  kt::kernel::VhCKinetraProgressBarManager::Reset();
  RegisterScenoramaClassesInProcess();
  SetViewerPort(&viewer_);
  // A probe that found a usable implementation.
  SetCapabilityProbeFactory([] {
    VhTGraphicsFindings findings;
    findings.vendor = "Test";
    findings.renderer = "Test Renderer";
    findings.gl_version = 4.5f;
    findings.glsl_supported = true;
    findings.glsl_version = 4.5f;
    return osg::ref_ptr<VhCOsgCapabilities>(new VhCOsgCapabilities(findings, true));
  });
  // Empty factories remove what an earlier test may have set; StartHost installs the fakes only
  // when the test asks for them.
  SetDataControllerFactory({});
  SetSceneFactory({});
  App().ResetIdleState();
}

void ShellTest::TearDown() {
  StopHost();
  SetViewerPort(nullptr);
  SetDataControllerFactory({});
  SetSceneFactory({});
  kt::kernel::HostFrame::Instance().Destroy();
  kt::kernel::HostCallLog::Instance().SetEnabled(false);
  scoped_responder_.reset();
  scoped_clock_.reset();
}

void ShellTest::StartHost(bool with_traitkeeper) {
  if (with_controller_) {
    SetDataControllerFactory([this] {
      auto made = std::make_unique<FakeController>();
      // The component owns the fake, and the fixture keeps a plain pointer that StopHost clears.
      // The stop counter lives in the fixture, so it can still be read after the controller is
      // gone.
      controller_ = made.get();
      made->stop_counter = &controller_stops_;
      return std::unique_ptr<DataControllerPort>(std::move(made));
    });
  }
  if (with_scene_) {
    SetSceneFactory([this](VhCScenoramaDocument*) {
      auto made = std::make_unique<FakeScene>();
      scene_ = made.get();
      return std::unique_ptr<ScenePort>(std::move(made));
    });
  }
  // A failed ASSERT leaves only this function; the calling test carries on.
  ASSERT_TRUE(kt::kernel::HostFrame::Instance().Create());
  host_ = std::make_unique<kt::kernel::ComponentHost>();
  if (with_traitkeeper) {
    ASSERT_EQ(host_->Load("Varnholt.Traitkeeper"), S_OK);
  } else {
    // The attribute model as the attribute manager would publish it.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID("Varnholt.AttributeModel", &clsid), S_OK);
    kt::com::ComPtr<IUnknown> model;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, model.PutVoid()), S_OK);
    kt::host::GetServiceRegistry()->RegisterService(model.Get(), IAttributeModel::kIid);
  }
  ASSERT_EQ(host_->Load("Varnholt.Scenorama", "ScenoramaRCU_Eng.dll"), S_OK);
  kt::kernel::HostCallLog::Instance().Clear();
  // The observer hears of a step when it begins, so the calls logged until then belong to the step
  // before. With steps A and B, the start of B files A's calls, and the line after Startup files
  // those of B.
  host_->SetStepObserver([this](const std::string& step) {
    if (!current_step_.empty()) calls_[current_step_] = kt::kernel::HostCallLog::Instance().Take();
    kt::kernel::HostCallLog::Instance().Clear();
    current_step_ = step;
  });
  ASSERT_TRUE(host_->Startup());
  calls_[current_step_] = kt::kernel::HostCallLog::Instance().Take();
  current_step_.clear();
}

void ShellTest::StopHost() {
  if (!host_) return;
  if (host_->IsStarted()) {
    // The fake is set to idle first, so that shutdown does not meet a running simulation or
    // replay.
    if (controller_ != nullptr) {
      controller_->running = false;
      controller_->replay = false;
    }
    host_->Shutdown();
    if (!current_step_.empty()) calls_[current_step_] = kt::kernel::HostCallLog::Instance().Take();
    current_step_.clear();
  }
  host_.reset();
  controller_ = nullptr;
  scene_ = nullptr;
}

std::string ShellTest::DemoScene() const {
  const char* source = std::getenv("KT_SOURCE_DIR");
  return std::string(source != nullptr ? source : "/work/main") + "/examples/scenes/demo.xml";
}

}  // namespace scenorama::shell::testing
