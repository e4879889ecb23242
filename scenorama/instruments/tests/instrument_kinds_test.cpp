// The kind table: its rows written out, and every row making its kind through the collection.
#include "scenorama/instruments/instrument_kinds.h"

#include <iterator>

#include "instruments_fixture.h"
#include "scenorama/instruments/instrument_group.h"

namespace scenorama::instruments::testing {
namespace {

// What each kind's row says; a changed row shows here.
struct KindCase {
  // Doubles as the index of the kind's row in InstrumentKinds(), so the kinds listed here run from
  // 0 without a gap.
  std::int32_t kind;
  const char* caption;
  // Empty means that the kind prescribes no size; the comparison then wants the row's optional to
  // be empty as well.
  std::optional<osg::Vec2f> size;
  bool sub_numeric;
  CentredSubNumeric centred;
  bool scale_page, width, height, alignment;
  const char* first_form;
  const char* second_form;
};

constexpr auto kAsNumeric = CentredSubNumeric::kAsNumeric;
const KindCase kKindCases[] = {
    {VhEInstrumentKind_Numeric, "Numeric", std::nullopt, false, kAsNumeric, false, false, false,
     false, "", ""},
    {VhEInstrumentKind_Gauge, "Gauge", osg::Vec2f(0.25f, 0.25f), true, kAsNumeric, true, true,
     true, false, "", ""},
    {VhEInstrumentKind_Bar, "Bar", osg::Vec2f(0.05f, 0.2f), true, CentredSubNumeric::kContrast,
     true, true, true, true, "Horizontal", "Vertical"},
    {VhEInstrumentKind_Led, "LED", osg::Vec2f(0.1f, 0.1f), true,
     CentredSubNumeric::kInstrumentColour, false, true, true, true, "Rectangle", "Round"},
};

TEST(InstrumentKindTable, OneRowPerKindInKindOrder) {
  const std::vector<InstrumentKindDescriptor>& rows = InstrumentKinds();
  // Stops the test on a mismatch, because the loop indexes rows by kind: four rows allow the kinds
  // 0 to 3.
  ASSERT_EQ(rows.size(), std::size(kKindCases));
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.caption);
    const InstrumentKindDescriptor* row = FindInstrumentKind(c.kind);
    // Compares addresses, so the lookup must hand out the table's own row and not an equal one
    // elsewhere. A null result stops here, before row is dereferenced.
    ASSERT_EQ(row, &rows[static_cast<std::size_t>(c.kind)]) << "row i is kind i";
    EXPECT_EQ(row->kind, c.kind);
    EXPECT_EQ(row->caption, c.caption);
    EXPECT_EQ(row->default_size, c.size);
    EXPECT_TRUE(row->factory);
    EXPECT_NE(row->exact_cast, nullptr);
    EXPECT_EQ(row->sub_numeric, c.sub_numeric);
    EXPECT_EQ(row->centred_sub_numeric, c.centred);
    EXPECT_EQ(row->dialog.scale_page, c.scale_page);
    EXPECT_EQ(row->dialog.width, c.width);
    EXPECT_EQ(row->dialog.height, c.height);
    EXPECT_EQ(row->dialog.alignment, c.alignment);
    EXPECT_EQ(row->dialog.first_form, c.first_form);
    EXPECT_EQ(row->dialog.second_form, c.second_form);
  }
  // Numbers outside the table give null: -1 before the first row, 4 just past the last one, and
  // the fixture's kPlainKind.
  for (std::int32_t none : {-1, static_cast<std::int32_t>(rows.size()), kPlainKind}) {
    EXPECT_EQ(FindInstrumentKind(none), nullptr) << none;
  }
}

using KindRows = InstrumentsTest;

// The instruments of all rows stay in one collection, so the count at the end can tell them from
// the copies.
TEST_F(KindRows, EveryRowMakesItsKindWithItsCaptionSizeAndSubNumeric) {
  for (const InstrumentKindDescriptor& row : InstrumentKinds()) {
    SCOPED_TRACE(row.caption);
    VhCInstrument* instrument = Collection()->CreateInstrument(row.kind, "", true, true);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->GetKind(), row.kind);
    EXPECT_EQ(instrument->GetClassKind(), row.kind) << "the collection keeps it (no replacement)";
    EXPECT_EQ(instrument->GetKindCaption(), row.caption);
    EXPECT_EQ(Collection()->CaptionFromKind(row.kind), row.caption);
    EXPECT_EQ(Collection()->KindFromCaption(row.caption), row.kind);
    if (row.default_size) {
      EXPECT_EQ(instrument->GetSize(), *row.default_size);
    }
    EXPECT_EQ(row.exact_cast(instrument), instrument);
    // The collection is an object of another class, so the cast must yield null instead of passing
    // it on as an instrument.
    EXPECT_EQ(row.exact_cast(Collection()), nullptr);
    // A kind with a sub-numeric has one numeric child that knows its group's kind, hidden or
    // shown as the row says.
    auto* group = dynamic_cast<VhCInstrumentGroup*>(instrument);
    // An instrument that is no group gives an empty list, so the count check below serves kinds
    // with and without a sub-numeric.
    const auto children = group != nullptr ? group->GetChildInstruments()
                                           : std::vector<VhCInstrument*>{};
    // Must stop on failure, since front() on an empty vector is undefined.
    ASSERT_EQ(children.size(), row.sub_numeric ? 1u : 0u);
    if (row.sub_numeric) {
      auto* sub = dynamic_cast<VhCInstrumentNumeric*>(children.front());
      ASSERT_NE(sub, nullptr);
      EXPECT_EQ(sub->GetGroupKind(), row.kind);
      EXPECT_EQ(sub->IsVisible(), row.sub_numeric_shown);
    }
    // A copy without a parent (the dialog's working copy) is made by the row as well.
    VhCInstrument* copy =
        VhCInstruments::CreateByKind(row.kind, Document(), nullptr, "Copy", false, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetClassKind(), row.kind);
    // With no parent to hold it, the copy is the test's own to release.
    copy->Release();
  }
  // Four rows give four entries: neither the parentless copies nor the sub-numerics are listed.
  EXPECT_EQ(Collection()->GetInstrumentList().size(),
            InstrumentKinds().size());
}

}  // namespace
}  // namespace scenorama::instruments::testing
