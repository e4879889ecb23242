// The instruments' entries in the navigator tree, as the instruments use them. The collection
// shows itself as the top-level item "Instruments" and every instrument as one item below it;
// the item classes are the navigator's (scenorama/ui/instrument_items.h), which installs the
// factory below with the other items of the scene. The instruments declare only what they do
// with their items; without a factory they have none.
//
// The instrument property dialog as the items reach it (VhTInstrumentDialogPort) is declared
// here as well: an instrument that goes tells the dialog, and the dialogs part installs it.
#pragma once

#include <functional>
#include <memory>
#include <string>

class VhCContextMenuItem;
class VhCInstrument;
class VhCInstruments;
class VhCKinetraNavigatorItem;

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
const VhTInstrumentDialogPort& GetInstrumentDialogPort();
// True when the instrument property dialog is open, shown or hidden (false while no dialog is
// installed).
bool IsPropertyDialogOpen();
// Tells the dialog that the instrument is being destroyed (see VhTInstrumentDialogPort::forget).
void ForgetInstrumentInPropertyDialog(VhCInstrument* instrument);

namespace scenorama::instruments {

// The item of an instrument or of the collection. It inserts its tree entry when it is made and
// deletes it when it goes.
class InstrumentItemPort {
 public:
  virtual ~InstrumentItemPort() = default;
  // Sets the entry's text.
  virtual void SetItemText(const std::string& text) = 0;
  // Clears the entry's overlay state.
  virtual void RefreshIcon() = 0;
  // The item's object becomes the host's selection.
  virtual void PublishSelection() = 0;
  // The same, and the entry becomes the tree's selected entry.
  virtual void SelectInTree() = 0;
  // The item's context-menu item.
  virtual VhCContextMenuItem* GetContextMenuItem() = 0;
  // The item as the navigator's class.
  virtual VhCKinetraNavigatorItem* GetNavigatorItem() = 0;
};

// Makes the items (installed by the navigator).
class InstrumentItemFactoryPort {
 public:
  virtual ~InstrumentItemFactoryPort() = default;
  virtual std::unique_ptr<InstrumentItemPort> CreateInstrumentItem(VhCInstrument* instrument) = 0;
  virtual std::unique_ptr<InstrumentItemPort> CreateInstrumentsItem(VhCInstruments* collection) = 0;
};
// The installed factory (not owned; null: none).
void SetInstrumentItemFactory(InstrumentItemFactoryPort* factory);
InstrumentItemFactoryPort* GetInstrumentItemFactory();
// The item of the installed factory; null without one.
std::unique_ptr<InstrumentItemPort> MakeInstrumentItem(VhCInstrument* instrument);
std::unique_ptr<InstrumentItemPort> MakeInstrumentItem(VhCInstruments* collection);

}  // namespace scenorama::instruments
