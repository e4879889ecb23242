// The property dialog of one 3-D view: its name (edit ctl::kPropertyName, taken on Apply and OK)
// and its field of view angle in whole degrees (the projection page). The view items keep one such
// dialog; the opener gives it an owner slot, the pointer that the dialog clears once its window is
// gone. The dialog object itself is released by its owner afterwards, never while one of its own
// handlers runs.
#pragma once

#include <cstdint>
#include <memory>

#include "kt/ui/controls.h"
#include "scenorama/ids.h"
#include "scenorama/ui/dialogs/dialog_common.h"

class VhCBase3DView;
class VhCWTViewPropertyDlg;

// The snapshot of a view: the angle, rounded to whole degrees.
class VhCWindowConfDataObject : public VhCAbstractPageDataObject {
 public:
  void ReadFrom(const VhCEditedObject& object) override;
  void WriteTo(const VhCEditedObject& object) override;
  std::int32_t angle = 0;
};

// The view angle (20 to 60 degrees).
class VhCProjectionPage : public VhCNumericEditPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kViewProjectionPage;
  static constexpr std::uint32_t kAngleEdit = scenorama::ids::ctl::kViewAngle;
  explicit VhCProjectionPage(kt::ui::Window* parent) : VhCNumericEditPage(kTemplate, parent) {}
  bool OnInitDialog() override;
  bool Validate() override;
  // The edit shows the snapshot's angle.
  void OnRevert() override;
  // The edit shows the view's angle, rounded.
  void OnApplied() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnAngleChanged();
  kt::ui::VHCDoubleEdit m_angle;
};

class VhCWTViewPropertyDlg : public VhCTabPropertyDialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kViewProperties;
  static constexpr std::uint32_t kNameEdit = scenorama::ids::ctl::kPropertyName;

  explicit VhCWTViewPropertyDlg(kt::ui::Window* parent = nullptr);
  ~VhCWTViewPropertyDlg() override;

  // The object that opened the dialog (the view's context-menu item); kept, not used.
  void SetSceneObject(void* object) { m_sceneObject = object; }
  // Takes the snapshot and opens the window for the view, centred on the scene window, and shows
  // it. The slot holds this dialog while its window exists (the opener sets it); a window that
  // cannot be made clears the slot. False then.
  bool Open(VhCBase3DView* view, VhCWTViewPropertyDlg** owner_slot);
  // Writes the snapshot back and destroys the window when the slot still holds this dialog.
  void CloseIfOpen();
  VhCBase3DView* GetView() const { return GetEditedObject().As<VhCBase3DView>(); }

  bool OnInitDialog() override;
  void OnApply() override;
  // Writes the snapshot back; the window goes in OnCancel (VhCTabPropertyDialog's), the last
  // step of Close.
  void OnRevert() override;
  // Apply; the view takes the name of the edit; the window goes.
  void OnOK() override;
  void PostNcDestroy() override;

 private:
  VhCWTViewPropertyDlg** m_ownerSlot = nullptr;
  void* m_sceneObject = nullptr;
  std::unique_ptr<VhCWindowConfDataObject> m_snapshot;
};
