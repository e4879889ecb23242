// The instruments in the navigator tree: the top-level item "Instruments" of the collection
// (string 6745, image 14, popup 9 "__INSTRUMENTS__" of menu 6202 with "&Create" 38967) and one
// item per instrument below it (image 15, popup 10 "__INSTRUMENT__" with "Visible" 38977 and
// "Delete" 38979). The instrument's item opens the instrument property dialog through the
// dialog port (SetInstrumentDialogPort), which the property dialog installs; until then there
// is no dialog and IsPropertyDialogOpen is false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scenorama/ui/navigator_item.h"

class VhCInstrument;
class VhCInstruments;
class VhCInstrumentNavigatorItem;
class VhCInstrumentsNavigatorItem;

inline constexpr std::uint32_t kCmdCreateInstrument = 38967;
inline constexpr std::uint32_t kCmdInstrumentVisible = 38977;
inline constexpr std::uint32_t kCmdDeleteInstrument = 38979;
inline constexpr std::uint32_t kInstrumentDeleteQuestion = 6827;
inline constexpr std::uint32_t kInstrumentsLabel = 6745;

// The instrument property dialog as the items reach it.
struct VhTInstrumentDialogPort {
  // Opens the dialog for the instrument (or brings the open one to the front).
  std::function<void(VhCInstrument* instrument, VhCContextMenuItem* opener)> show;
  // The item forgets the open dialog.
  std::function<void()> close;
  // True while a dialog with a window is open.
  std::function<bool()> is_open;
};
void SetInstrumentDialogPort(VhTInstrumentDialogPort port);
// True when the instrument property dialog is open (false while no dialog is installed).
bool IsPropertyDialogOpen();

class VhCInstrumentContextMenuItem : public VhCContextMenuItem {
 public:
  explicit VhCInstrumentContextMenuItem(VhCInstrumentNavigatorItem* item)
      : VhCContextMenuItem(nullptr), m_item(item) {}
  const kt::ui::MessageMap& GetMessageMap() const override;
  std::uint32_t GetDefaultCommandId() const override { return 0; }
  void ShowPropertiesDialog() override;
  void ClosePropertiesDialog() override;
  // "Visible" checked when the instrument is; "Delete" enabled when it is visible.
  void UpdateMenu(kt::ui::Menu& menu, int x, int y) override;
  using VhCContextMenuItem::UpdateMenu;

  // Command 38977: the instrument's visibility flips.
  void OnVisible();
  // Command 38979: asks (string 6827 with the name, Yes / No); Yes removes this instrument.
  void OnDelete();
  void OnUpdateDelete(kt::ui::CmdUI& ui);

 private:
  VhCInstrumentNavigatorItem* m_item;
};

class VhCInstrumentNavigatorItem : public VhCKinetraNavigatorItem {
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
  // Command 38967: a new numeric instrument "Instrument_%i", selected; the document is
  // modified.
  void OnCreate();
  void OnUpdateCreate(kt::ui::CmdUI& ui);

 private:
  VhCInstrumentsNavigatorItem* m_item;
};

class VhCInstrumentsNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // Label string 6745, image 14, a top-level entry; popup index 9.
  explicit VhCInstrumentsNavigatorItem(VhCInstruments* collection);
  ~VhCInstrumentsNavigatorItem() override = default;
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menuItem; }
  VhCInstruments* GetCollection() const { return m_collection; }

 private:
  VhCInstrumentsContextMenuItem m_menuItem;
  VhCInstruments* m_collection;
};
