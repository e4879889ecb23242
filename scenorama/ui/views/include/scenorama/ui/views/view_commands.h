// The command handler of the scene window: the child frame asks it first for every command, and
// each 3-D view after its own routing. It runs the window's commands: the layouts (cmd::kOneView
// and the tiles), the extended full-screen mode cmd::kFullScreenExtended (cmd::kFullScreenToolbar
// only has an update rule), the render modes, the fog toggle, the atmosphere presets, aligning
// the observer, creating the default observers and the scene information, and the two simulation
// notifications cmd::kStartSimulation and cmd::kBodiesChanged. The handler claims the ids of the
// window's commands as handled; every other id goes on to later targets even when the map handled
// it (Start still reaches the controller).
#pragma once

#include <cstdint>
#include <memory>

#include "kt/ui/window.h"

class VhCChildFrame;
class VhCScene3D;
class VhCSceneInfoDlg;
class VhCScenoramaView;

class VhCVisualizationViewCommandsHandler : public kt::ui::CommandTarget {
 public:
  explicit VhCVisualizationViewCommandsHandler(VhCChildFrame* frame = nullptr);
  // Destroys the scene information dialog (its window first).
  ~VhCVisualizationViewCommandsHandler() override;
  VhCVisualizationViewCommandsHandler(const VhCVisualizationViewCommandsHandler&) = delete;
  VhCVisualizationViewCommandsHandler& operator=(const VhCVisualizationViewCommandsHandler&) =
      delete;

  void SetFrame(VhCChildFrame* frame) { m_frame = frame; }
  VhCChildFrame* GetFrame() const { return m_frame; }

  // A failing host call of a command is logged here and ends the command.
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // True for the ids the handler reports as handled.
  static bool IsClaimedId(std::uint32_t id);

  // The scene's current 3-D view (the application's scene child frame) and its scene; null
  // without a scene document.
  static VhCScenoramaView* GetCurrentView();
  static VhCScene3D* GetCurrentScene();

  // cmd::kOneView, also called directly (the scene document).
  void OnOneView();
  void OnTileHorizontally();
  void OnTileVertically();
  void OnFourViews();
  // cmd::kFullScreenExtended: enters or leaves the extended full-screen mode (the scene's current
  // view on the configured screens); also called directly (Escape in a full-screen window).
  void OnFullScreenExtended();
  // cmd::kRenderMixed, kRenderWire, kRenderFlat, kRenderGouraud, kRenderTextured: the scene's
  // global render mode.
  void OnRenderMode(std::uint32_t id);
  // cmd::kToggleFog: fog on or off.
  void OnToggleFog();
  // cmd::kAlignObserver: the current view's camera stands upright and level.
  void OnAlignObserver();
  // cmd::kAtmosphericsCustom ... kAtmosphericsSnowy: the atmospherics' preset, also written into
  // "mode".
  void OnPreset(std::uint32_t id);
  // cmd::kCreateDefaultObservers: the wizard of the experiment info, then the scene's default
  // observers.
  void OnCreateDefaultObservers();
  // cmd::kSceneInformation: the scene information dialog (made on first use, then shown again).
  void OnSceneInformation();
  // cmd::kStartSimulation: the data run begins (the controller's StartSimulation follows).
  void OnStart();
  // cmd::kBodiesChanged: the data point's bodies changed.
  void OnBodiesChanged();

  // The scene information dialog (null until the first cmd::kSceneInformation).
  VhCSceneInfoDlg* GetSceneInfoDialog() const { return m_sceneInfo.get(); }

  // The render mode of a command (-1 for another id), and the preset of a command (-1).
  static std::int32_t RenderModeOfCommand(std::uint32_t id);
  static std::int32_t PresetOfCommand(std::uint32_t id);

 private:
  void OnUpdateEnabled(kt::ui::CmdUI& ui) { ui.Enable(true); }
  void OnUpdateDisabled(kt::ui::CmdUI& ui) { ui.Enable(false); }
  void OnUpdateFullScreenExtended(kt::ui::CmdUI& ui);
  // cmd::kFullScreenToolbar: a toolbar entry without an action, enabled while the mode is off.
  void OnUpdateFullScreenToolbar(kt::ui::CmdUI& ui);
  void OnUpdateRenderMode(kt::ui::CmdUI& ui);
  void OnUpdateFog(kt::ui::CmdUI& ui);
  void OnUpdateAlign(kt::ui::CmdUI& ui);
  void OnUpdatePreset(kt::ui::CmdUI& ui);
  void OnUpdateCreateDefaultObservers(kt::ui::CmdUI& ui);
  void OnUpdateSceneInformation(kt::ui::CmdUI& ui);
  // The wizard step of cmd::kCreateDefaultObservers; the holder is emptied and the flag cleared on
  // every path.
  void RunDefaultObserverWizard(VhCScene3D& scene);

  VhCChildFrame* m_frame = nullptr;
  std::unique_ptr<VhCSceneInfoDlg> m_sceneInfo;
};
