// The instrument kinds: one descriptor per kind, all in one table (instrument_kinds.cpp).
//
// A kind's descriptor says everything the rest of the component asks about the kind: its number
// (the model's "instrument_type", the position of its caption), its caption, the factory that
// makes it, its default size, what the property dialog shows for it and how its sub-numeric
// (the hidden numeric child a group kind shows its value with) is drawn. The collection makes
// instruments through the table, the property setter takes a kind's caption and size from it,
// and the dialog (scenorama/ui/dialogs) adds its pages and enables its controls from it; none of
// them names a kind. What varies with an instrument's state rather than its kind (the form of
// the appearance page's two radio buttons, a height that follows the width) the kinds answer
// through VhCInstrument's virtual operations GetForm, SetForm and KeepsSquare.
//
// Adding a kind: its class (header and source), a row in the table, and its number in
// VhEInstrumentKind below, before VhEInstrumentKind_Count (docs/architecture.md, "Recipe: add an
// instrument kind"). The table is checked when it is first asked for: a kind without a row, or
// rows out of kind order, end the program at once with a message that names the kind.
#pragma once

#include <cstdint>
#include <functional>
#include <osg/Vec2f>
#include <optional>
#include <string>
#include <vector>

class VhCInstrument;
class VhCKinetraAbstractNavigatorObject;
class VhCScenoramaDocument;

// Instrument kinds: the numbers of the table's rows.
enum VhEInstrumentKind : std::int32_t {
  VhEInstrumentKind_Numeric = 0,
  VhEInstrumentKind_Gauge = 1,
  VhEInstrumentKind_Bar = 2,
  VhEInstrumentKind_Led = 3,
  // One past the last kind: the number of rows. A new kind goes just before it.
  VhEInstrumentKind_Count
};

// Makes an instrument of one kind with the constructor arguments of the instruments.
using VhCInstrumentFactory = std::function<VhCInstrument*(
    VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
    const std::string& name, bool show_in_navigator, bool persistent)>;

namespace scenorama::instruments {

// How a centred sub-numeric without background colours its texts (alignment 4, drawn on top of
// its group): the label and the value in the group's instrument colour's contrast (on a bar's
// fill), the value in the instrument colour (on an LED's lamp), or as any numeric (the label in
// the instrument colour, the value in its range colour).
enum class CentredSubNumeric { kAsNumeric, kContrast, kInstrumentColour };

// What the property dialog shows for a kind.
struct InstrumentKindDialog {
  // The Scale page (scale range, start, delta, tick count).
  bool scale_page = false;
  // The width and height edits of the appearance page (the height also needs !KeepsSquare()).
  bool width = false;
  bool height = false;
  // The captions of the appearance page's two radio buttons, the kind's two forms (GetForm,
  // SetForm); empty: the kind has no forms and the buttons are off.
  std::string first_form;
  std::string second_form;
  // The sub-numeric's nine alignment buttons on the numeric page.
  bool alignment = false;
};

struct InstrumentKindDescriptor {
  // The kind's number: its row's position in the table.
  std::int32_t kind = 0;
  // The caption where the component's caption string (ids::str::kInstrumentKinds) has
  // none for the kind; the string's captions are the shown ones.
  std::string caption;
  VhCInstrumentFactory factory;
  // The object as an instrument when its type is exactly the kind's class, else null (a cheap
  // cast for the per-frame lists; anything else is left to dynamic_cast).
  VhCInstrument* (*exact_cast)(VhCKinetraAbstractNavigatorObject* object) = nullptr;
  // The size an instrument takes when it becomes of this kind (its "instrument_type" is set);
  // none: it keeps the size it has.
  std::optional<osg::Vec2f> default_size;
  // Whether the kind shows its value with a sub-numeric (a group kind), and how a centred one
  // colours its texts. A kind without one is drawn as a numeric itself: the dialog's number
  // format, background and alignment belong to it.
  bool sub_numeric = false;
  // Whether a new instrument of the kind shows its sub-numeric from the start (the user can
  // switch it on and off on the numeric page either way).
  bool sub_numeric_shown = false;
  CentredSubNumeric centred_sub_numeric = CentredSubNumeric::kAsNumeric;
  InstrumentKindDialog dialog;
};

// The table, in kind order (row i is kind i).
const std::vector<InstrumentKindDescriptor>& InstrumentKinds();
// The kind's row; null for a number without one.
const InstrumentKindDescriptor* FindInstrumentKind(std::int32_t kind);

}  // namespace scenorama::instruments
