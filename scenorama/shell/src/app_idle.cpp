// The idle-driven main loop: the idle sink, its registration and the idle step.
#include <cmath>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/idle_sink.h"

using kt::com::ComPtr;

HRESULT VhCOnIdleSink::OnIdle(std::int32_t, std::int16_t* more_idle) {
  if (more_idle != nullptr) *more_idle = 1;
  // Host errors inside the step end at this boundary: reported, never thrown into the host.
  try {
    GetScenoramaApp().OnIdle();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("idle step: ") + error.what());
  } catch (const std::exception& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("idle step: ") + error.what());
  }
  return S_OK;
}

void VhCScenoramaApp::ConnectIdleSink() {
  if (m_idleSinkRegistered) return;
  try {
    ComPtr<IUnknown> unknown;
    kt::com::Check(
        CoCreateInstance(CLSID_OnIdleSink, nullptr, CLSCTX_ALL, IUnknown::kIid, unknown.PutVoid()),
        IIdleProcessingEvents::kIid);
    kt::com::Check(OleRun(unknown.Get()), IIdleProcessingEvents::kIid);
    ComPtr<IIdleProcessingEvents> sink;
    kt::com::Check(unknown.As(&sink), IIdleProcessingEvents::kIid);
    if (m_serviceRegistry) {
      ComPtr<IUnknown> service;
      kt::com::Check(
          m_serviceRegistry->GetService(kt::host::SID_IdleProcessingService, service.Put()),
          IServiceRegistry::kIid);
      m_idleService = service.As<IIdleProcessingService>();
      if (!m_idleService) kt::com::Raise(E_NOINTERFACE, IIdleProcessingService::kIid);
      std::uint32_t cookie = 0;
      kt::com::Check(m_idleService->RegisterIdleSink(sink.Get(), &cookie),
                     IIdleProcessingService::kIid);
      m_idleCookie = cookie;
      m_idleSinkRegistered = true;
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kDebug, "Scenorama", std::string("idle sink: ") + error.what());
  }
}

void VhCScenoramaApp::DisconnectIdleSink() {
  if (!m_idleService || !m_idleSinkRegistered) return;
  kt::com::Check(m_idleService->UnregisterIdleSink(m_idleCookie), IIdleProcessingService::kIid);
  m_idleSinkRegistered = false;
}

void VhCScenoramaApp::ResetIdleState() {
  // A new host: the registration of the previous one is forgotten.
  m_idleSinkRegistered = false;
  m_idleService.Reset();
  m_idleCookie = 0;
  m_idleStarted = false;
  m_lastDataStep = 0;
  m_dataStepCount = 0;
  m_frameRateCalls = 0;
  m_lastFrameRate = 0.0f;
  m_daqStarted = false;
  m_daqIntervalStart = 0;
  m_lastDaqRate = 0.0f;
}

int VhCScenoramaApp::OnIdle() {
  kt::Clock& clock = kt::GetClock();
  if (m_counterFrequency == 0) m_counterFrequency = clock.PerformanceFrequency();
  if (!m_idleStarted) {
    m_lastDataStep = clock.PerformanceCounter();
    m_idleStarted = true;
  }
  // Run state: 2 means suspended by the host.
  bool allowed = false;
  if (m_runState) {
    std::int32_t state = 0;
    kt::com::Check(m_runState->GetRunState(&state), IRunStateProvider::kIid);
    if (state == 2) {
      clock.Sleep(50);
    } else {
      allowed = true;
    }
  }
  // Data step.
  if (m_controller && allowed) {
    if (m_controller->IsRunning() || m_controller->IsReplayModeSet()) {
      const std::int64_t now = clock.PerformanceCounter();
      const float elapsed = static_cast<float>(static_cast<double>(now - m_lastDataStep) /
                                               static_cast<double>(m_counterFrequency));
      if (elapsed > 0.002f) {
        if (m_controller->Step() == 1) ++m_dataStepCount;
        m_lastDataStep = now;
      }
    } else {
      clock.Sleep(50);
    }
  }
  // Render.
  if (allowed && scenorama::shell::HasRenderEnableToken() && IsSceneLoaded()) {
    UpdateCurrentScene();
    scenorama::shell::GetViewerPort().RenderFrame();
  }
  // Displays.
  UpdateFrameRateDisplay();
  UpdateDaqRateDisplay();
  return 1;
}

void VhCScenoramaApp::UpdateFrameRateDisplay() {
  if (scenorama::shell::HasRenderEnableToken() && IsSceneLoaded()) {
    ++m_frameRateCalls;
    if (m_frameRateCalls % 10 == 0) {
      const float rate = static_cast<float>(scenorama::shell::GetViewerPort().GetFrameRate());
      if (std::fabs(rate - m_lastFrameRate) > 0.1f) {
        SetApplicationVariable("fps", kt::Format("%04.1f", static_cast<double>(rate)));
        m_lastFrameRate = rate;
      }
    }
  } else {
    SetApplicationVariable("fps", "");
    // The shown rate is gone: the next rate is shown whatever it is.
    m_lastFrameRate = -1.0f;
  }
}

void VhCScenoramaApp::UpdateDaqRateDisplay() {
  kt::Clock& clock = kt::GetClock();
  if (m_counterFrequency == 0) m_counterFrequency = clock.PerformanceFrequency();
  const std::int64_t now = clock.PerformanceCounter();
  if (!m_daqStarted) {
    m_daqIntervalStart = now;
    m_daqStarted = true;
  }
  const float elapsed = static_cast<float>(static_cast<double>(now - m_daqIntervalStart) /
                                           static_cast<double>(m_counterFrequency));
  if (elapsed > 1.0f) {
    const float rate = static_cast<float>(m_dataStepCount) / elapsed;
    m_daqIntervalStart = now;
    m_dataStepCount = 0;
    if (std::fabs(rate - m_lastDaqRate) > 0.1f) {
      SetApplicationVariable("DaqPerSecond",
                             kt::Format("DAQ: %4.0fx/s", static_cast<double>(rate)));
      m_lastDaqRate = rate;
    }
  }
}
