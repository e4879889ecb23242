// The table of the instrument kinds (instrument_kinds.h).
#include "scenorama/instruments/instrument_kinds.h"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "scenorama/instruments/instrument_bar.h"
#include "scenorama/instruments/instrument_gauge.h"
#include "scenorama/instruments/instrument_led.h"
#include "scenorama/instruments/instrument_numeric.h"

namespace scenorama::instruments {
namespace {

// Gives the constructors of all kinds one function signature, so that a table row can hold any of
// them as its factory.
template <typename Kind>
VhCInstrument* Make(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                    const std::string& name, bool show_in_navigator, bool persistent) {
  return new Kind(document, parent, name, show_in_navigator, persistent);
}

// Compares the dynamic type itself, so an object of a class derived from Kind gives null, where
// dynamic_cast would accept it. The object must not be null, because its type is read through the
// pointer.
template <typename Kind>
VhCInstrument* ExactCast(VhCKinetraAbstractNavigatorObject* object) {
  return &typeid(*object) == &typeid(Kind) ? static_cast<Kind*>(object) : nullptr;
}

// Appends the row of `kind`, which must be the next kind in order.
InstrumentKindDescriptor& AddRow(std::vector<InstrumentKindDescriptor>& table,
                                 VhEInstrumentKind kind) {
  // The size before the append is the index the new row will get: with two rows present, only kind
  // 2 passes. FindInstrumentKind uses the kind as an index and depends on this.
  if (static_cast<std::size_t>(kind) != table.size()) {
    std::fprintf(stderr,
                 "instrument kind table: the row of kind %d stands at row %zu (rows are in kind "
                 "order, row i is kind i)\n",
                 static_cast<int>(kind), table.size());
    std::abort();
  }
  InstrumentKindDescriptor& row = table.emplace_back();
  row.kind = kind;
  return row;
}

std::vector<InstrumentKindDescriptor> MakeTable() {
  std::vector<InstrumentKindDescriptor> table;
  // Each reference returned by AddRow is used only inside its own block, before the next row is
  // appended.
  table.reserve(VhEInstrumentKind_Count);
  {
    InstrumentKindDescriptor& numeric = AddRow(table, VhEInstrumentKind_Numeric);
    numeric.caption = "Numeric";
    numeric.factory = &Make<VhCInstrumentNumeric>;
    numeric.exact_cast = &ExactCast<VhCInstrumentNumeric>;
  }
  {
    InstrumentKindDescriptor& gauge = AddRow(table, VhEInstrumentKind_Gauge);
    gauge.caption = "Gauge";
    gauge.factory = &Make<VhCInstrumentGauge>;
    gauge.exact_cast = &ExactCast<VhCInstrumentGauge>;
    gauge.default_size = osg::Vec2f(0.25f, 0.25f);
    // The constructor of a numeric reads this flag from its parent's row and takes over the
    // group's kind and centred mode only when it is set.
    gauge.sub_numeric = true;
    gauge.dialog.scale_page = true;
    gauge.dialog.width = true;
    gauge.dialog.height = true;
  }
  {
    InstrumentKindDescriptor& bar = AddRow(table, VhEInstrumentKind_Bar);
    bar.caption = "Bar";
    bar.factory = &Make<VhCInstrumentBar>;
    bar.exact_cast = &ExactCast<VhCInstrumentBar>;
    bar.default_size = osg::Vec2f(0.05f, 0.2f);
    bar.sub_numeric = true;
    // A centred numeric without a background then writes its label and value in a colour that
    // contrasts with the instrument colour.
    bar.centred_sub_numeric = CentredSubNumeric::kContrast;
    bar.dialog.scale_page = true;
    bar.dialog.width = true;
    bar.dialog.height = true;
    bar.dialog.first_form = "Horizontal";
    bar.dialog.second_form = "Vertical";
    bar.dialog.alignment = true;
  }
  {
    InstrumentKindDescriptor& led = AddRow(table, VhEInstrumentKind_Led);
    led.caption = "LED";
    led.factory = &Make<VhCInstrumentLed>;
    led.exact_cast = &ExactCast<VhCInstrumentLed>;
    led.default_size = osg::Vec2f(0.1f, 0.1f);
    led.sub_numeric = true;
    // The lamp's fill has a range colour, so a centred value in its own range colour could vanish
    // in it; the instrument colour is used instead.
    led.centred_sub_numeric = CentredSubNumeric::kInstrumentColour;
    led.dialog.width = true;
    led.dialog.height = true;
    led.dialog.first_form = "Rectangle";
    led.dialog.second_form = "Round";
    led.dialog.alignment = true;
  }
  for (const InstrumentKindDescriptor& row : table) {
    if (!row.factory || row.exact_cast == nullptr) {
      std::fprintf(stderr, "instrument kind table: the row of kind %d has no factory or cast\n",
                   static_cast<int>(row.kind));
      std::abort();
    }
  }
  // AddRow checks the order but cannot notice kinds missing at the end. As the rows run from 0
  // without gaps, the table size is also the first missing kind: three rows mean that kind 3 is
  // absent.
  if (table.size() != VhEInstrumentKind_Count) {
    std::fprintf(stderr,
                 "instrument kind table: %zu rows for %d kinds (kind %zu has no row in "
                 "MakeTable)\n",
                 table.size(), static_cast<int>(VhEInstrumentKind_Count), table.size());
    std::abort();
  }
  return table;
}

}  // namespace

const std::vector<InstrumentKindDescriptor>& InstrumentKinds() {
  // Built on the first call and not deleted, so references to the table and pointers to its rows
  // stay valid until the process ends.
  static const auto* table = new std::vector<InstrumentKindDescriptor>(MakeTable());
  return *table;
}

// Accepts any integer and returns null outside the table; with four rows, 0 to 3 find a row, and
// -1 and 4 do not.
const InstrumentKindDescriptor* FindInstrumentKind(std::int32_t kind) {
  const std::vector<InstrumentKindDescriptor>& table = InstrumentKinds();
  if (kind < 0 || static_cast<std::size_t>(kind) >= table.size()) return nullptr;
  return &table[static_cast<std::size_t>(kind)];
}

}  // namespace scenorama::instruments
