// The instruments in the navigator tree: the top-level item "Instruments" of the collection
// (str::kInstrumentsLabel, image 14, popup 9 "__INSTRUMENTS__" of menu::kNavigatorContext with
// "&Create" cmd::kCreateInstrument) and one item per instrument below it (image 15, popup 10
// "__INSTRUMENT__" with "Visible" cmd::kInstrumentVisible and "Delete" cmd::kDeleteInstrument). The
// instrument's item opens the instrument property dialog through the dialog port
// (SetInstrumentDialogPort), which the property dialog installs; until then there is no dialog and
// IsPropertyDialogOpen is false. The instruments make their items through the factory of
// scenorama/instruments/instrument_item_ports.h, which InstallNavigatorItems installs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scenorama/ids.h"
#include "scenorama/instruments/instrument_item_ports.h"
#include "scenorama/ui/navigator_item.h"

class VhCInstrument;
class VhCInstruments;
class VhCInstrumentNavigatorItem;
class VhCInstrumentsNavigatorItem;

inline constexpr std::uint32_t kCmdCreateInstrument = scenorama::ids::cmd::kCreateInstrument;
inline constexpr std::uint32_t kCmdInstrumentVisible = scenorama::ids::cmd::kInstrumentVisible;
inline constexpr std::uint32_t kCmdDeleteInstrument = scenorama::ids::cmd::kDeleteInstrument;
inline constexpr std::uint32_t kInstrumentsLabel = scenorama::ids::str::kInstrumentsLabel;

class VhCInstrumentContextMenuItem : public VhCContextMenuItem {
 public:
  explicit VhCInstrumentContextMenuItem(VhCInstrumentNavigatorItem* item)
      : VhCContextMenuItem(nullptr), m_item(item) {}
  const kt::ui::MessageMap& GetMessageMap() const override;
  std::uint32_t GetDefaultCommandId() const override { return 0; }
  void ShowPropertiesDialog() override;
  void ClosePropertiesDialog() override;
  bool HasPropertiesDialog() const override { return true; }
  // "Visible" checked when the instrument is; "Delete" enabled when it is visible.
  void UpdateMenu(kt::ui::Menu& menu, int x, int y) override;
  using VhCContextMenuItem::UpdateMenu;

  // cmd::kInstrumentVisible: the instrument's visibility flips.
  void OnVisible();
  // cmd::kDeleteInstrument: asks (str::kDeleteInstrumentQuestion with the name, Yes / No); Yes
  // closes the property dialog through its Close path, then removes this instrument.
  void OnDelete();
  // Enabled for a visible instrument of the collection while no property dialog is shown (a
  // dialog hidden with Esc does not block it: Delete closes it first).
  void OnUpdateDelete(kt::ui::CmdUI& ui);

 private:
  VhCInstrumentNavigatorItem* m_item;
};

class VhCInstrumentNavigatorItem : public VhCKinetraNavigatorItem,
                                   public scenorama::instruments::InstrumentItemPort {
 public:
  // No label, image 15, below the parent's entry; popup index 10.
  explicit VhCInstrumentNavigatorItem(VhCInstrument* instrument);
  ~VhCInstrumentNavigatorItem() override;
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menuItem; }
  void OnDoubleClick() override {}

  VhCInstrument* GetInstrument() const { return m_instrument; }
  // Binds the item to another instrument.
  void SetInstrument(VhCInstrument* instrument);
  bool IsVisible() const;
  void SetVisible(bool visible);
  // Clears the entry's overlay state.
  void UpdateIcon();

  // ---- What the instrument does with its item ----
  void SetItemText(const std::string& text) override { SetText(text); }
  void RefreshIcon() override { UpdateIcon(); }
  void PublishSelection() override { Select(true); }
  void SelectInTree() override;
  VhCKinetraNavigatorItem* GetNavigatorItem() override { return this; }

 private:
  VhCInstrumentContextMenuItem m_menuItem;
  VhCInstrument* m_instrument;
};

class VhCInstrumentsContextMenuItem : public VhCContextMenuItem {
 public:
  explicit VhCInstrumentsContextMenuItem(VhCInstrumentsNavigatorItem* item)
      : VhCContextMenuItem(nullptr), m_item(item) {}
  const kt::ui::MessageMap& GetMessageMap() const override;
  std::uint32_t GetDefaultCommandId() const override { return 0; }
  void UpdateMenu(kt::ui::Menu&, int, int) override {}
  using VhCContextMenuItem::UpdateMenu;
  // cmd::kCreateInstrument: a new numeric instrument "Instrument_%i", selected; the document is
  // modified.
  void OnCreate();
  void OnUpdateCreate(kt::ui::CmdUI& ui);

 private:
  VhCInstrumentsNavigatorItem* m_item;
};

class VhCInstrumentsNavigatorItem : public VhCKinetraNavigatorItem,
                                    public scenorama::instruments::InstrumentItemPort {
 public:
  // Label str::kInstrumentsLabel, image 14, a top-level entry; popup index 9.
  explicit VhCInstrumentsNavigatorItem(VhCInstruments* collection);
  ~VhCInstrumentsNavigatorItem() override = default;
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menuItem; }
  VhCInstruments* GetCollection() const { return m_collection; }

  // ---- What the collection does with its item ----
  void SetItemText(const std::string& text) override { SetText(text); }
  void RefreshIcon() override {}
  void PublishSelection() override { Select(true); }
  void SelectInTree() override;
  VhCKinetraNavigatorItem* GetNavigatorItem() override { return this; }

 private:
  VhCInstrumentsContextMenuItem m_menuItem;
  VhCInstruments* m_collection;
};

namespace scenorama::ui {
// The item of an instrument or of a collection as the navigator's class (null: none).
VhCInstrumentNavigatorItem* GetInstrumentNavigatorItem(const VhCInstrument* instrument);
VhCInstrumentsNavigatorItem* GetInstrumentsNavigatorItem(const VhCInstruments* collection);
// The instruments make their items through the navigator from here on (InstallNavigatorItems
// calls it).
void InstallInstrumentItems();
}  // namespace scenorama::ui
