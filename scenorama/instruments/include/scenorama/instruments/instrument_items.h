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

// The instrument property dialog as the items reach it (one dialog in the process).
struct VhTInstrumentDialogPort {
  // Opens the dialog for the instrument (or brings the open one to the front and shows it).
  std::function<void(VhCInstrument* instrument, VhCContextMenuItem* opener)> show;
  // The item forgets the open dialog (its window goes; nothing is restored).
  std::function<void()> close;
  // True while a dialog with a window is open (also while Esc has hidden it).
  std::function<bool()> is_open;
  // Before an instrument is deleted (a "Delete" that reached the item although the open dialog
  // greys it): the dialog, shown or hidden, runs its Close path (the
  // snapshot restored, highlights cleared, a never-applied new instrument removed) and its window
  // goes. Returns what became of the instrument: itself, the instrument that replaced it (a kind
  // restored by Close) or null (it was removed).
  std::function<VhCInstrument*(VhCInstrument* instrument)> release;
  // An instrument is being destroyed: a dialog that edits it lets it go and its window goes
  // (nothing is restored: the instrument is already going).
  std::function<void(VhCInstrument* instrument)> forget;
};
void SetInstrumentDialogPort(VhTInstrumentDialogPort port);
// True when the instrument property dialog is open, shown or hidden (false while no dialog is
// installed).
bool IsPropertyDialogOpen();
// Tells the dialog that the instrument is being destroyed (see VhTInstrumentDialogPort::forget).
void ForgetInstrumentInPropertyDialog(VhCInstrument* instrument);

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

  // Command 38977: the instrument's visibility flips.
  void OnVisible();
  // Command 38979: asks (string 6827 with the name, Yes / No); Yes closes the property dialog
  // through its Close path, then removes this instrument.
  void OnDelete();
  // Enabled for a visible instrument of the collection while no property dialog is shown (a
  // dialog hidden with Esc does not block it: Delete closes it first).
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
