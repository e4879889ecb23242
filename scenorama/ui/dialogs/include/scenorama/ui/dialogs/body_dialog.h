// The property dialog of one 3-D body. A movable body gets its centre (translation, rotation),
// scale and render pages and the data stream it follows; a static body only the render page
// (render mode, transparency, dye colour). Every change is written into the body at once; the
// body shows its bounding box while the dialog is open. Close writes the snapshot back; OK applies
// and closes; both refresh the data path's stream names. Once its window is gone the dialog asks
// its context-menu item to forget (and delete) it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kt/ui/controls.h"
#include "scenorama/ids.h"
#include "scenorama/render/collectors.h"
#include "scenorama/scene/body.h"
#include "scenorama/ui/dialogs/dialog_common.h"


// What the body dialog asks of the data path: the active data point's body stream names and the
// refresh of the stream names. By default the application's simulation data controller answers.
class VhCBodyStreamSource {
 public:
  virtual ~VhCBodyStreamSource() = default;
  // Empty when there is no controller or no active point.
  virtual std::string GetActiveDataPointName() = 0;
  // The point's body stream names, read anew.
  virtual std::vector<std::string> GetBodyNames(const std::string& point) = 0;
  virtual void RefreshStreamNames(int refresh) = 0;
};

namespace scenorama::ui::dialogs {
// Installs the source (null: the application's controller again).
void SetBodyStreamSource(VhCBodyStreamSource* source);
VhCBodyStreamSource& GetBodyStreamSource();
}  // namespace scenorama::ui::dialogs

// The snapshot of one body.
class VhCBodyConfDataObject : public VhCAbstractPageDataObject {
 public:
  // Copies the values (and, for a movable body, the stream index); materials not yet in the
  // copy are added (a material keeps the colours it was first copied with).
  void ReadFrom(const VhCEditedObject& object) override;
  // Spare values, centre translation and rotation, transparency, render mode, scale, materials,
  // dye, the stream of a movable body, then the centre matrix is rebuilt.
  void WriteTo(const VhCEditedObject& object) override;

  std::array<float, 6> spare{};
  std::array<float, 3> centerTranslation{};
  std::array<float, 3> centerRotation{};
  std::int32_t renderMode = 0;
  float transparency = 0.0f;
  std::array<float, 3> scale{100.0f, 100.0f, 100.0f};
  std::int32_t streamIndex = -1;
  VhCOsgMaterialMap materials;
  VhTDyeSettings dye;
};

// Centre translation and rotation, x, y, z each.
class VhCBodyCenterPage : public VhCNumericEditPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kBodyCentrePage;
  explicit VhCBodyCenterPage(kt::ui::Window* parent) : VhCNumericEditPage(kTemplate, parent) {}
  bool OnInitDialog() override;
  bool Validate() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnChanged(std::uint32_t id);
  std::array<kt::ui::VHCDoubleEdit, 6> m_edits;
};

// Scale x, y, z in percent.
class VhCBodyScalePage : public VhCNumericEditPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kBodyScalePage;
  explicit VhCBodyScalePage(kt::ui::Window* parent) : VhCNumericEditPage(kTemplate, parent) {}
  bool OnInitDialog() override;
  bool Validate() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnChanged(std::uint32_t id);
  std::array<kt::ui::VHCDoubleEdit, 3> m_edits;
};

// Render mode radios (Gouraud, Textured, Flat, WireFrame, Transparent; ids WireFrame to
// Transparent in a row), transparency in percent (only in Transparent) and the dye colour well.
class VhCBodyRenderPage : public VhCNumericEditPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kBodyRenderPage;
  explicit VhCBodyRenderPage(kt::ui::Window* parent) : VhCNumericEditPage(kTemplate, parent) {}
  bool OnInitDialog() override;
  bool Validate() override;
  // The snapshot's render mode is clicked again.
  void OnRevert() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

  // The radio button of a render mode (0 for modes without one).
  static std::uint32_t RadioOfMode(std::int32_t mode);

 private:
  // What a click on the mode's radio button does.
  void SelectMode(std::int32_t mode);
  void OnRadio(std::uint32_t id);
  void OnTransparencyChanged();
  kt::ui::LResult OnColorWell(const kt::ui::Message& msg);

  kt::ui::VHCDoubleEdit m_transparency;
  kt::ui::VHCColorWell m_dye;
};

class VhC3DBodyConfigDlg : public VhCTabPropertyDialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kBodyProperties;
  static constexpr std::uint32_t kStreamList = scenorama::ids::ctl::kBodyStreamList;
  static constexpr std::uint32_t kNameLabel = scenorama::ids::ctl::kBodyNameLabel;

  explicit VhC3DBodyConfigDlg(kt::ui::Window* parent = nullptr);
  ~VhC3DBodyConfigDlg() override;

  // The item (SetContextMenuItem) is told to close the dialog once its window is gone.
  VhC3DBody* GetBody() const { return GetEditedObject().As<VhC3DBody>(); }
  VhCBodyConfDataObject* GetSnapshot() const { return m_snapshot.get(); }

  bool OnInitDialog() override;
  void OnApply() override;
  void OnRevert() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void FillStreamList(VhC3DBody* body);
  void OnStreamChanged();

  std::unique_ptr<VhCBodyCenterPage> m_centerPage;
  std::unique_ptr<VhCBodyScalePage> m_scalePage;
  std::unique_ptr<VhCBodyRenderPage> m_renderPage;
  std::unique_ptr<VhCBodyConfDataObject> m_snapshot;
};
