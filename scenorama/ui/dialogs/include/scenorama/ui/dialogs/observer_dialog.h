// The property dialog of one observer: its name, the body it follows, its behaviour, and its offset
// translation and rotation (one page). While it is open, the scene's active view looks through the
// observer (check box ctl::kObserverViewThrough); when the window is gone the view returns to the
// observer it showed before and the observer's context-menu item deletes the dialog.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kt/ui/controls.h"
#include "scenorama/ids.h"
#include "scenorama/ui/dialogs/dialog_common.h"

class VhC3DObserver;
class VhC3DMovableBody;
class VhCScene3D;
class VhCScenoramaView;

// The snapshot of an observer.
class VhCCameraConfDataObject : public VhCAbstractPageDataObject {
 public:
  void ReadFrom(const VhCEditedObject& object) override;
  // Name, offset rotation, offset translation, behaviour, followed body, first and second camera
  // value (each also reaches the observer's copies in the tracks). A followed body that has left
  // the scene since the snapshot is not written back.
  void WriteTo(const VhCEditedObject& object) override;

  VhC3DMovableBody* attachedBody = nullptr;
  std::string behaviourName;
  std::string name;
  std::array<float, 3> offsetTranslation{};
  std::array<float, 3> offsetRotation{};
  float secondCameraValue = 0.0f;
  float firstCameraValue = 0.0f;
};

// Which controls a behaviour enables (behaviour numbers as in str::kObserverBehaviours).
struct VhTOffsetEnables {
  bool attachedBody = false;
  bool translationX = false;
  bool translationY = false;
  bool translationZ = false;
  bool rotationX = false;
  bool rotationY = false;
  bool rotationZ = false;
};
VhTOffsetEnables OffsetEnablesForBehaviour(std::int32_t behaviour);

// Offset translation x, y, z and rotation x, y, z in degrees.
class VhCOffsetPage : public VhCNumericEditPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kObserverOffsetPage;
  explicit VhCOffsetPage(kt::ui::Window* parent) : VhCNumericEditPage(kTemplate, parent) {}
  bool OnInitDialog() override;
  bool Validate() override;
  void OnRevert() override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // Enables the six edits as the table says.
  void EnableEdits(const VhTOffsetEnables& enables);
  void ShowObserverValues();

 private:
  void OnTranslationChanged();
  void OnRotationChanged();
  // translation x, y, z, rotation x, y, z
  std::array<kt::ui::VHCDoubleEdit, 6> m_edits;
};

class VhCCameraPropertyDlg : public VhCTabPropertyDialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kObserverProperties;
  static constexpr std::uint32_t kNameEdit = scenorama::ids::ctl::kPropertyName;
  static constexpr std::uint32_t kAttachedList = scenorama::ids::ctl::kAttachedBodyList;
  static constexpr std::uint32_t kBehaviourList = scenorama::ids::ctl::kObserverBehaviourList;
  static constexpr std::uint32_t kViewThrough = scenorama::ids::ctl::kObserverViewThrough;

  explicit VhCCameraPropertyDlg(kt::ui::Window* parent = nullptr);
  ~VhCCameraPropertyDlg() override;

  // The item (SetContextMenuItem) is told to close the dialog once its window is gone.
  void SetScene(VhCScene3D* scene) { m_scene = scene; }
  VhC3DObserver* GetObserver() const { return GetEditedObject().As<VhC3DObserver>(); }
  const std::string& GetPreviousObserverName() const { return m_previousObserver; }

  bool OnInitDialog() override;
  void DoDataExchange(kt::ui::DataExchange& dx) override;
  // The name check: another observer's name (in any case) is refused with a message.
  bool CanApply() override;
  void OnApply() override;
  void OnRevert() override;
  // OK and Close end as every property dialog does (VhCTabPropertyDialog).
  void PostNcDestroy() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  // The active view when the observer belongs to the scene's observers (null otherwise).
  VhCScenoramaView* ActiveSceneView() const;
  void EnableForBehaviour(std::int32_t behaviour);
  void OnAttachedChanged();
  void OnBehaviourChanged();
  void OnViewThroughClicked();

  std::string m_name;
  int m_viewThrough = 0;
  VhCScene3D* m_scene = nullptr;
  VhCOffsetPage* m_offsetPage = nullptr;
  std::string m_previousObserver;
  std::unique_ptr<VhCCameraConfDataObject> m_snapshot;
};
