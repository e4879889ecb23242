// The idle-driven main loop: the idle sink, its registration and the idle step.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "kt/base/clock.h"
#include "kt/base/cpu_time.h"
#include "kt/base/io_watch.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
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
  m_lastFrameRate = -1.0f;
  m_daqStarted = false;
  m_daqIntervalStart = 0;
  m_lastDaqRate = 0.0f;
  m_redrawRequested = true;
  m_frameDrawn = false;
  m_lastFrameTime = 0.0;
  m_nextFrameDue = 0.0;
  m_dataMoving = false;
  m_dataWaiting = false;
  m_dataStepStats = DataStepStats();
}

namespace {

// How long a stopped controller rests in an idle step (input ends the rest).
constexpr std::uint32_t kStoppedRestMs = 50;
// How long the data steps of one idle step may follow each other while data waits.
constexpr double kCatchUpSeconds = 0.02;
// Data steps that took longer than this (time passed: on a busy machine mostly waits for a core)
// leave the turn's picture to the next turn, which draws before it steps again: input is handled
// between the two. (Steps and a picture in one turn held the loop for 100 ms and more on a core
// shared with a busy process, under a flood of datagrams.)
constexpr double kMostStepsBeforePicture = 0.01;
// While data waits after that, a frame is still drawn when the last one is this old.
constexpr double kMostDrawIntervalWhileDataWaits = 0.1;

// Milliseconds until `seconds` have passed, rounded up, at least 1.
std::uint32_t MillisecondsUntil(double seconds) {
  if (!(seconds > 0.0)) return 1;
  return static_cast<std::uint32_t>(std::max(1.0, std::ceil(seconds * 1000.0)));
}

}  // namespace

bool VhCScenoramaApp::CanRender() {
  return scenorama::shell::HasRenderEnableToken() && IsSceneLoaded();
}

bool VhCScenoramaApp::FrameWanted() {
  if (!CanRender()) return false;
  scenorama::shell::ScenePort* scene = GetSceneDocument()->GetScene();
  return m_redrawRequested || scenorama::shell::GetViewerPort().NeedsFrame() ||
         (scene != nullptr && scene->IsAnimating());
}

void VhCScenoramaApp::SetMaxFrameRate(std::int32_t frames_per_second) {
  m_maxFrameRate = std::max<std::int32_t>(0, frames_per_second);
}

int VhCScenoramaApp::OnIdle() {
  kt::Clock& clock = kt::GetClock();
  if (m_counterFrequency == 0) m_counterFrequency = clock.PerformanceFrequency();
  if (!m_idleStarted) {
    m_lastDataStep = clock.PerformanceCounter();
    m_idleStarted = true;
  }
  {
    // (m_dataMoving is still the last call's: a turn counts from the second call of a run on.)
    DataStepStats& stats = m_dataStepStats;
    const double turn = clock.MonotonicSeconds();
    if (m_dataMoving && stats.last_turn >= 0.0) {
      stats.longest_between_turns = std::max(stats.longest_between_turns, turn - stats.last_turn);
    }
    stats.last_turn = m_dataMoving ? turn : -1.0;
  }
  // What this call tells the host's loop: work done (the next cycle runs at once), or when the
  // next work falls due (the loop waits no longer than that).
  bool did_work = false;
  std::optional<std::uint32_t> due_ms;
  auto due_in = [&](std::uint32_t ms) { due_ms = due_ms ? std::min(*due_ms, ms) : ms; };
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
  // The data or the replay stopped since the last step (a pause, Stop): the frame that waits
  // shows where it stopped and is drawn at once, not at the cap's next tick.
  bool just_stopped = false;
  // The last turn left its picture to this one: no data step before it is drawn.
  const bool picture_first = m_pictureFirst;
  m_pictureFirst = false;
  double steps_seconds = 0.0;
  // Data step (not inside a command of the data path that waits: see DataCommandScope).
  if (m_controller && allowed && !IsDataCommandRunning()) {
    const bool moving = m_controller->IsRunning() || m_controller->IsReplayModeSet();
    just_stopped = m_dataMoving && !moving;
    m_dataMoving = moving;
    if (just_stopped) {
      m_dataWaiting = false;
      m_drawStallEnded = -1.0;
      LogDataStepStats();
    }
    if (moving) {
      const std::int64_t now = clock.PerformanceCounter();
      const float elapsed = static_cast<float>(static_cast<double>(now - m_lastDataStep) /
                                               static_cast<double>(m_counterFrequency));
      if (picture_first) {
        did_work = true;  // the steps come in the next turn, at once
      } else if (elapsed > 0.002f) {
        const double steps_started = clock.MonotonicSeconds();
        if (RunDataStep(false)) did_work = true;
        // A step takes at most 16 frames; when drawing is slow, one step per drawn frame falls
        // behind the stream. While data waits, further steps follow at once, within a budget,
        // so that the recording keeps up whatever the drawing costs (the picture may lag).
        const double started = clock.MonotonicSeconds();
        m_dataWaiting = m_controller->DataWaiting();
        while (m_dataWaiting && clock.MonotonicSeconds() - started < kCatchUpSeconds) {
          if (RunDataStep(true)) did_work = true;
          m_dataWaiting = m_controller->DataWaiting();
        }
        m_lastDataStep = now;
        steps_seconds = clock.MonotonicSeconds() - steps_started;
        if (m_dataWaiting) {
          did_work = true;  // the next idle call comes at once
        } else {
          due_in(MillisecondsUntil(0.002));
        }
      } else {
        due_in(MillisecondsUntil(0.002 - static_cast<double>(elapsed)));
      }
    } else if (!FrameWanted()) {
      // A stopped controller rests 50 ms, once the frames that show the last changes are drawn
      // (the replay's last frame after a pause, a command's result), and input (a click on the
      // display, a socket) ends the rest: a click while nothing runs is taken at once.
      kt::WaitForInput(kStoppedRestMs);
    }
  }
  // Render: only what changed, at most at the frame-rate cap.
  if (allowed && CanRender()) {
    scenorama::shell::ViewerPort& viewer = scenorama::shell::GetViewerPort();
    if (FrameWanted()) {
      const double now = clock.MonotonicSeconds();
      const double interval = m_maxFrameRate > 0 ? 1.0 / m_maxFrameRate : 0.0;
      const double wait = m_frameDrawn && !just_stopped ? m_nextFrameDue - now : 0.0;
      // While data still waits after the steps' budget, frames are drawn less often (at least a
      // few a second), so that the data steps get the time the stream needs.
      const bool hold_for_data =
          m_dataWaiting && m_frameDrawn && now - m_lastFrameTime < kMostDrawIntervalWhileDataWaits;
      if (wait <= 0.0 && hold_for_data) {
        m_redrawRequested = true;
        ++m_dataStepStats.frames_held_back;
      } else if (wait <= 0.0 && steps_seconds > kMostStepsBeforePicture && !just_stopped) {
        // Drawn first in the next turn (the host's loop comes back at once).
        m_redrawRequested = true;
        m_pictureFirst = true;
        did_work = true;
      } else if (wait <= 0.0) {
        m_redrawRequested = false;
        UpdateCurrentScene();
        viewer.RenderFrame();
        if (m_drawDelayMs > 0) clock.Sleep(static_cast<std::uint32_t>(m_drawDelayMs));
        if (m_drawStallMs > 0 && m_dataMoving) {
          const double start = clock.MonotonicSeconds();
          const double first = m_dataStepStats.first_drawn;
          if (m_drawStallEnded < 0.0 && first >= 0.0 && start - first >= 1.0) {
            // Busy: the thread holds its core as a heavy drawing step would.
            while (clock.MonotonicSeconds() - start < m_drawStallMs / 1000.0) {
            }
            m_drawStallEnded = clock.MonotonicSeconds();
            kt::Logf(kt::LogLevel::kInfo, "Kinetra", "the drawing step stalled for %d ms (%s)",
                     m_drawStallMs, kDrawStallSetting);
          }
        }
        if (m_dataMoving) {
          DataStepStats& stats = m_dataStepStats;
          const double drawn = clock.MonotonicSeconds();
          if (stats.last_drawn >= 0.0) {
            stats.longest_between_drawn =
                std::max(stats.longest_between_drawn, drawn - stats.last_drawn);
          } else {
            stats.first_drawn = drawn;
          }
          stats.last_drawn = drawn;
          ++stats.frames_drawn;
        }
        // Frames are paced on a grid of the cap's interval, so that the cap is reached also
        // when changes arrive between its ticks; after a pause (or a stop's frame drawn before
        // its tick) the grid starts anew.
        m_nextFrameDue = m_frameDrawn && now >= m_nextFrameDue && now - m_nextFrameDue < interval
                             ? m_nextFrameDue + interval
                             : now + interval;
        m_frameDrawn = true;
        m_lastFrameTime = now;
        did_work = true;
      } else {
        // Held back by the cap: the frame is due when the interval has passed.
        m_redrawRequested = true;
        due_in(MillisecondsUntil(wait));
      }
    }
  }
  // Full-screen mode stays over other programs' windows (a user never sees it covered).
  if (allowed) ::KeepFullscreenAboveOtherPrograms();
  // Displays.
  UpdateFrameRateDisplay();
  UpdateDaqRateDisplay();
  ReportIdleWorkToHost(did_work, due_ms);
  return 1;
}

bool VhCScenoramaApp::RunDataStep(bool following) {
  kt::Clock& clock = kt::GetClock();
  const double start = clock.MonotonicSeconds();
  const double start_cpu = kt::ThreadCpuSeconds();
  const bool distributed = m_controller->Step() == 1;
  const double took = clock.MonotonicSeconds() - start;
  ++m_dataStepStats.steps;
  if (following) ++m_dataStepStats.following_steps;
  if (took >= m_dataStepStats.longest_seconds) {
    m_dataStepStats.longest_seconds = took;
    m_dataStepStats.longest_cpu_seconds = kt::ThreadCpuSeconds() - start_cpu;
  }
  if (distributed) {
    ++m_dataStepCount;
    // A new frame moved the scene.
    RequestRedraw();
  }
  return distributed;
}

void VhCScenoramaApp::LogDataStepStats() {
  const DataStepStats& s = m_dataStepStats;
  if (s.steps == 0) return;
  const double drawing = s.last_drawn - s.first_drawn;
  kt::Logf(kt::LogLevel::kInfo, "Scenorama",
           "data steps: %llu (%llu of them right after another while data waited), longest "
           "%.1f ms (%.1f ms of CPU); %llu drawn frames held back while data waited; %llu "
           "frames drawn while the data ran (%.1f a second), longest time between two %.1f ms; "
           "longest time between two turns of the idle loop %.1f ms",
           static_cast<unsigned long long>(s.steps),
           static_cast<unsigned long long>(s.following_steps), s.longest_seconds * 1000.0,
           s.longest_cpu_seconds * 1000.0, static_cast<unsigned long long>(s.frames_held_back),
           static_cast<unsigned long long>(s.frames_drawn),
           drawing > 0.0 ? static_cast<double>(s.frames_drawn - 1) / drawing : 0.0,
           s.longest_between_drawn * 1000.0, s.longest_between_turns * 1000.0);
  m_dataStepStats = DataStepStats();
}

void VhCScenoramaApp::ReportIdleWorkToHost(bool did_work, std::optional<std::uint32_t> due_ms) {
  if (!m_idleService) return;
  ComPtr<IIdleWorkReport> report = m_idleService.As<IIdleWorkReport>();
  if (!report) return;
  if (did_work) {
    report->ReportIdleWork();
  } else if (due_ms) {
    report->ReportIdleWorkDue(*due_ms);
  }
}

void VhCScenoramaApp::UpdateFrameRateDisplay() {
  if (scenorama::shell::HasRenderEnableToken() && IsSceneLoaded()) {
    ++m_frameRateCalls;
    if (m_frameRateCalls % 10 == 0) {
      float rate = static_cast<float>(scenorama::shell::GetViewerPort().GetFrameRate());
      // The viewer averages the rate over the frames it drew; when nothing changed for a second
      // no frame was drawn, and the truthful rate is 0.
      if (m_frameDrawn && kt::GetClock().MonotonicSeconds() - m_lastFrameTime > 1.0) rate = 0.0f;
      // Small changes are not shown, but a picture that became still always is: after frames a
      // few seconds apart (a busy machine) the last rate shown may be 0.1 or less.
      const bool became_still = rate == 0.0f && m_lastFrameRate != 0.0f;
      if (std::fabs(rate - m_lastFrameRate) > 0.1f || became_still) {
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
