/*
 * Keeps two program-wide slots, a dialog port made of callbacks and an item factory pointer, which
 * the setters fill and the other functions read on each call. Until they are filled, the dialog
 * counts as closed, forgetting an instrument does nothing and no item is made.
 */
#include "scenorama/instruments/instrument_item_ports.h"

namespace {
VhTInstrumentDialogPort& DialogPort() {
  // Allocated on first use and not deleted, so it can still be read while other static objects are
  // destroyed at exit.
  static auto* port = new VhTInstrumentDialogPort;
  return *port;
}

scenorama::instruments::InstrumentItemFactoryPort*& ItemFactory() {
  static scenorama::instruments::InstrumentItemFactoryPort* factory = nullptr;
  return factory;
}
}  // namespace

void SetInstrumentDialogPort(VhTInstrumentDialogPort port) { DialogPort() = std::move(port); }

const VhTInstrumentDialogPort& GetInstrumentDialogPort() { return DialogPort(); }

bool IsPropertyDialogOpen() { return DialogPort().is_open && DialogPort().is_open(); }

void ForgetInstrumentInPropertyDialog(VhCInstrument* instrument) {
  if (DialogPort().forget) DialogPort().forget(instrument);
}

namespace scenorama::instruments {

// Stores the bare pointer without taking ownership. Null makes both MakeInstrumentItem overloads
// return null.
void SetInstrumentItemFactory(InstrumentItemFactoryPort* factory) { ItemFactory() = factory; }

InstrumentItemFactoryPort* GetInstrumentItemFactory() { return ItemFactory(); }

std::unique_ptr<InstrumentItemPort> MakeInstrumentItem(VhCInstrument* instrument) {
  return ItemFactory() != nullptr ? ItemFactory()->CreateInstrumentItem(instrument) : nullptr;
}

std::unique_ptr<InstrumentItemPort> MakeInstrumentItem(VhCInstruments* collection) {
  return ItemFactory() != nullptr ? ItemFactory()->CreateInstrumentsItem(collection) : nullptr;
}

}  // namespace scenorama::instruments
