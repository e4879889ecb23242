// The property dialog of one overlay instrument: its name, kind, attached body, observer and data
// stream on the dialog itself, and five pages: appearance (offset, size, orientation of a bar or
// form of an LED), range (value range and its three colours), numeric (number format, the
// sub-numeric and its alignment), colour (instrument and background) and, for a gauge or a bar,
// scale. Every control change edits the instrument at once; Apply takes a new working copy,
// Close restores the last one (the kind included). One dialog exists in the process
// (InstallInstrumentDialog); it edits the instrument live and keeps it highlighted while open.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kt/ui/controls.h"
#include "scenorama/ids.h"
#include "scenorama/ui/dialogs/dialog_common.h"

class VhCInstrument;
class VhCInstruments;
class VhCScene3D;
class VhCInstrumentPropertyDlg;

// What the instrument dialog asks of the data path: the active data point and its instrument
// names and units. By default the application's simulation data controller answers.
class VhCInstrumentStreamSource {
 public:
  virtual ~VhCInstrumentStreamSource() = default;
  // Empty when there is no controller or no active point.
  virtual std::string GetActiveDataPointName() = 0;
  // The active point's instrument names and units, read anew.
  virtual std::vector<std::string> GetInstrumentNames() = 0;
  virtual std::vector<std::string> GetInstrumentUnits() = 0;
};

namespace scenorama::ui::dialogs {
// Installs the source (null: the application's controller again).
void SetInstrumentStreamSource(VhCInstrumentStreamSource* source);
VhCInstrumentStreamSource& GetInstrumentStreamSource();

// A data-stream entry: "name [unit]".
std::string InstrumentStreamEntry(const std::string& name, const std::string& unit);
// The signal name and unit of an entry: with b the position of the last "[", the whole text is
// the name when b < 1; else the unit is the text between the last "[" and the last "]" (to the
// end without one) and the name the text before b - 1 (the blank before "[" dropped).
struct InstrumentStreamChoice {
  std::string signal;
  std::string unit;
};
InstrumentStreamChoice ParseInstrumentStreamEntry(const std::string& text);

// Installs the dialog at the instrument items (SetInstrumentDialogPort); the component library
// does it with the other property dialogs.
void InstallInstrumentDialog();
// Closes an open dialog (its window goes, nothing is restored) and removes the port (tests).
void UninstallInstrumentDialog();
// The dialog object (null when none; its window may be gone).
VhCInstrumentPropertyDlg* GetInstrumentPropertyDialog();
}  // namespace scenorama::ui::dialogs

// The framework's data object of the dialog: it does nothing (the dialog keeps its working copy
// as an instrument).
class VhCInstrumentConfDataObject : public VhCAbstractPageDataObject {
 public:
  void ReadFrom(const VhCEditedObject&) override {}
  void WriteTo(const VhCEditedObject&) override {}
};

// What the instrument pages share: the edited instrument and the dialog.
class VhCInstrumentPage : public VhCNumericEditPage {
 public:
  VhCInstrumentPage(std::uint32_t template_id, VhCInstrumentPropertyDlg* dialog);

 protected:
  VhCInstrument* Instrument() const;
  VhCInstrumentPropertyDlg* Dialog() const { return m_dialog; }

 private:
  VhCInstrumentPropertyDlg* m_dialog;
};

// Offset x, y, width and height in percent of the view; the two radio buttons of the kind's two
// forms (horizontal / vertical bar, rectangular / round LED: the kind table's captions,
// scenorama/instruments/instrument_kinds.h).
class VhCInstrumentAppearancePage : public VhCInstrumentPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kInstrumentAppearancePage;
  static constexpr std::uint32_t kOffsetX = scenorama::ids::ctl::kInstrumentOffsetX;
  static constexpr std::uint32_t kOffsetY = scenorama::ids::ctl::kInstrumentOffsetY;
  static constexpr std::uint32_t kWidth = scenorama::ids::ctl::kInstrumentWidth;
  static constexpr std::uint32_t kHeight = scenorama::ids::ctl::kInstrumentHeight;
  static constexpr std::uint32_t kFirstRadio = scenorama::ids::ctl::kInstrumentFirstForm;
  static constexpr std::uint32_t kSecondRadio = scenorama::ids::ctl::kInstrumentSecondForm;
  explicit VhCInstrumentAppearancePage(VhCInstrumentPropertyDlg* dialog)
      : VhCInstrumentPage(kTemplate, dialog) {}
  bool OnInitDialog() override;
  bool Validate() override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // The edits show the instrument's offset and size.
  void ShowValues();
  void ShowOffset(float x, float y);
  void ShowSize(float width, float height);

 private:
  void OnOffsetChanged();
  void OnWidthChanged();
  void OnHeightChanged();
  void OnFirstRadio();
  void OnSecondRadio();
  // The instrument takes the form of the kind's radio button (nothing for a kind without forms);
  // the edits show a size the form changed.
  void ChooseForm(std::int32_t form);
  kt::ui::VHCDoubleEdit m_offsetX;
  kt::ui::VHCDoubleEdit m_offsetY;
  kt::ui::VHCDoubleEdit m_width;
  kt::ui::VHCDoubleEdit m_height;
};

// Range minimum and maximum and the colours under, inside and over the range.
class VhCInstrumentRangePage : public VhCInstrumentPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kInstrumentRangePage;
  static constexpr std::uint32_t kMinimum = scenorama::ids::ctl::kRangeMinimum;
  static constexpr std::uint32_t kMaximum = scenorama::ids::ctl::kRangeMaximum;
  static constexpr std::uint32_t kUnderWell = scenorama::ids::ctl::kRangeUnderWell;
  static constexpr std::uint32_t kInsideWell = scenorama::ids::ctl::kRangeInsideWell;
  static constexpr std::uint32_t kOverWell = scenorama::ids::ctl::kRangeOverWell;
  explicit VhCInstrumentRangePage(VhCInstrumentPropertyDlg* dialog)
      : VhCInstrumentPage(kTemplate, dialog) {}
  bool OnInitDialog() override;
  bool Validate() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnRangeChanged();
  // Each edit is bounded by the other's value.
  void BoundRangeEdits();
  kt::ui::LResult OnColorWell(const kt::ui::Message& msg);
  kt::ui::VHCDoubleEdit m_minimum;
  kt::ui::VHCDoubleEdit m_maximum;
  std::array<kt::ui::VHCColorWell, 3> m_wells;  // under, inside, over
};

// Digits before and after the point, the sub-numeric check box and its nine alignment buttons
// (cmd::kFirstAlignment + alignment) with arrow icons; the current alignment's is pressed.
class VhCInstrumentNumericPage : public VhCInstrumentPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kInstrumentNumericPage;
  static constexpr std::uint32_t kPredecimal = scenorama::ids::ctl::kNumericPredecimal;
  static constexpr std::uint32_t kDecimals = scenorama::ids::ctl::kNumericDecimals;
  static constexpr std::uint32_t kSubNumeric = scenorama::ids::ctl::kNumericSubNumeric;
  static constexpr std::uint32_t kFirstAlignment = scenorama::ids::cmd::kFirstAlignment;
  // The icons of the alignments 0 to 8 (top-left ... bottom-right arrows).
  static constexpr std::array<std::uint32_t, 9> kAlignmentIcons = {
      scenorama::ids::img::kAlignTopLeft,    scenorama::ids::img::kAlignTop,
      scenorama::ids::img::kAlignTopRight,   scenorama::ids::img::kAlignLeft,
      scenorama::ids::img::kAlignCentre,     scenorama::ids::img::kAlignRight,
      scenorama::ids::img::kAlignBottomLeft, scenorama::ids::img::kAlignBottom,
      scenorama::ids::img::kAlignBottomRight};
  explicit VhCInstrumentNumericPage(VhCInstrumentPropertyDlg* dialog)
      : VhCInstrumentPage(kTemplate, dialog) {}
  bool OnInitDialog() override;
  bool Validate() override;
  void OnPageDestroyed() override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // Shows the alignment's button pressed and releases the others.
  void PressAlignment(std::int32_t alignment);
  void EnableFormatEdits(bool enable);
  void EnableAlignmentButtons(bool enable);
  const kt::ui::Icon* GetAlignmentIcon(int i) const {
    return m_icons[static_cast<std::size_t>(i)].get();
  }

 private:
  void OnFormatChanged();
  void OnSubNumericClicked();
  // Button cmd::kFirstAlignment + alignment.
  void OnAlignmentClicked(std::uint32_t id);
  kt::ui::VHCDoubleEdit m_predecimal;
  kt::ui::VHCDoubleEdit m_decimals;
  std::array<std::unique_ptr<kt::ui::Icon>, 9> m_icons;
};

// Instrument colour, background colour and background enabled.
class VhCInstrumentColorPage : public VhCInstrumentPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kInstrumentColourPage;
  static constexpr std::uint32_t kInstrumentWell = scenorama::ids::ctl::kInstrumentColourWell;
  static constexpr std::uint32_t kBackgroundWell = scenorama::ids::ctl::kBackgroundColourWell;
  static constexpr std::uint32_t kBackground = scenorama::ids::ctl::kBackgroundCheck;
  explicit VhCInstrumentColorPage(VhCInstrumentPropertyDlg* dialog)
      : VhCInstrumentPage(kTemplate, dialog) {}
  bool OnInitDialog() override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  void ShowBackground(bool enabled);

 private:
  void OnBackgroundClicked();
  kt::ui::LResult OnColorWell(const kt::ui::Message& msg);
  kt::ui::VHCColorWell m_instrumentWell;
  kt::ui::VHCColorWell m_backgroundWell;
};

// Scale minimum, maximum, start, delta and tick count of a gauge or bar.
class VhCInstrumentScalePage : public VhCInstrumentPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kInstrumentScalePage;
  static constexpr std::uint32_t kMinimum = scenorama::ids::ctl::kScaleMinimum;
  static constexpr std::uint32_t kMaximum = scenorama::ids::ctl::kScaleMaximum;
  static constexpr std::uint32_t kStart = scenorama::ids::ctl::kScaleStart;
  static constexpr std::uint32_t kDelta = scenorama::ids::ctl::kScaleDelta;
  static constexpr std::uint32_t kCount = scenorama::ids::ctl::kScaleCount;
  explicit VhCInstrumentScalePage(VhCInstrumentPropertyDlg* dialog)
      : VhCInstrumentPage(kTemplate, dialog) {}
  bool OnInitDialog() override;
  bool Validate() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnScaleRangeChanged();
  void OnScaleRangeLeft();
  void OnStartChanged();
  void OnDeltaChanged();
  void OnDeltaLeft();
  void OnCountChanged();
  void BoundRangeEdits();
  void BoundStartAndDelta();
  void BoundCount();
  kt::ui::VHCDoubleEdit m_minimum;
  kt::ui::VHCDoubleEdit m_maximum;
  kt::ui::VHCDoubleEdit m_start;
  kt::ui::VHCDoubleEdit m_delta;
  kt::ui::VHCDoubleEdit m_count;
};

class VhCInstrumentPropertyDlg : public VhCTabPropertyDialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kInstrumentProperties;
  static constexpr std::uint32_t kNameEdit = scenorama::ids::ctl::kPropertyName;
  static constexpr std::uint32_t kKindList = scenorama::ids::ctl::kInstrumentKindList;
  static constexpr std::uint32_t kAttachedList = scenorama::ids::ctl::kAttachedBodyList;
  static constexpr std::uint32_t kObserverList = scenorama::ids::ctl::kInstrumentObserverList;
  static constexpr std::uint32_t kStreamList = scenorama::ids::ctl::kInstrumentStreamList;

  explicit VhCInstrumentPropertyDlg(kt::ui::Window* parent = nullptr);
  ~VhCInstrumentPropertyDlg() override;

  // The item (SetContextMenuItem) is never told: a kind change deletes it.
  void SetScene(VhCScene3D* scene) { m_scene = scene; }
  VhCScene3D* GetScene() const { return m_scene; }
  VhCInstrument* GetInstrument() const;
  // The working copy (null before the window exists and after it is gone).
  VhCInstrument* GetSnapshot() const { return m_snapshot.get(); }

  // Enables, captions and checks the controls for the edited instrument's kind (its row in the
  // kind table), and adds or removes the Scale page.
  void UpdateForKind();

  // Runs the Close path for a deletion (see VhTInstrumentDialogPort::release): what became of
  // the instrument.
  VhCInstrument* CloseBeforeDeletion(VhCInstrument* instrument);
  // The instrument is being destroyed by someone else: the dialog lets go of it (nothing
  // restored) and its window goes. Nothing while the dialog itself replaces or removes it.
  void ForgetInstrument(VhCInstrument* instrument);

  bool OnInitDialog() override;
  void DoDataExchange(kt::ui::DataExchange& dx) override;
  // The name check: another object of the collection with the name (in any case) is refused.
  bool CanApply() override;
  void OnApply() override;
  void OnRevert() override;
  // OK and Close end as every property dialog does (VhCTabPropertyDialog).
  void PostNcDestroy() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

  VhCInstrumentAppearancePage* GetAppearancePage() const { return m_appearancePage; }
  VhCInstrumentRangePage* GetRangePage() const { return m_rangePage; }
  VhCInstrumentNumericPage* GetNumericPage() const { return m_numericPage; }
  VhCInstrumentColorPage* GetColorPage() const { return m_colorPage; }
  VhCInstrumentScalePage* GetScalePage() const { return m_scalePage; }

 private:
  struct SnapshotRelease {
    void operator()(VhCInstrument* instrument) const;
  };
  VhCInstruments* Collection() const;
  // A working copy of the instrument (its kind, no parent, its name, no tree item, not
  // persistent) with its settings and without views.
  void TakeSnapshot();
  void FillStreamList();
  void FillBodyList();
  void FillObserverList();
  void FillKindList();
  void OnKindChanged();
  void OnBodyChanged();
  void OnObserverChanged();
  void OnStreamChanged();
  // The collection replaces the instrument by one of its (changed) kind; the edited object
  // follows. Null when nothing was made.
  VhCInstrument* Replace(VhCInstrument* instrument);

  std::string m_name;
  std::string m_signalName;
  std::string m_unit;
  std::unique_ptr<VhCInstrument, SnapshotRelease> m_snapshot;
  VhCScene3D* m_scene = nullptr;
  VhCInstrumentAppearancePage* m_appearancePage = nullptr;
  VhCInstrumentRangePage* m_rangePage = nullptr;
  VhCInstrumentNumericPage* m_numericPage = nullptr;
  VhCInstrumentColorPage* m_colorPage = nullptr;
  VhCInstrumentScalePage* m_scalePage = nullptr;
  std::unique_ptr<VhCInstrumentConfDataObject> m_dataObject;
  // Set while the dialog itself replaces or removes instruments (their destruction is its own).
  int m_changingInstruments = 0;
  // What Close made of the edited instrument: replaced (kind restored) or removed (never applied).
  VhCInstrument* m_revertedInstrument = nullptr;
  bool m_removedOnRevert = false;
};
