// The data source kinds' table: its rows written out, the orders and the file point's lookups.
#include "scenorama/routing/data_source_kinds.h"

#include <gtest/gtest.h>

#include <iterator>

#include "scenorama/routing/simulation_data_router.h"

namespace scenorama::routing {
namespace {

using Settings = DataSourceSettings;

TEST(DataSourceKindTable, OneRowPerPlugInInKindOrder) {
  // The rows are written out by hand and not taken from the table, so an unintended change to a
  // row fails here.
  const struct {
    int kind;
    const char* module;
    const char* point;
    bool file_point;
    Settings settings;
  } cases[] = {
      {1, "ReelfeedU.dll", "File", true, Settings::kMotionDataFile},
      {2, "BoardfeedU.dll", "", false, Settings::kOwnPage},
      {3, "WirefeedU.dll", "", false, Settings::kOwnPage},
      {4, "KeenfeedU.dll", "", false, Settings::kOwnPage},
      {5, "DriftfeedU.dll", "", false, Settings::kOwnPage},
      {6, "CordfeedU.dll", "", false, Settings::kOwnPage},
  };
  // Held by reference because the lookups below are compared by address: they must return rows of
  // this very table, not copies.
  const std::vector<DataSourceKind>& rows = DataSourceKinds();
  ASSERT_EQ(rows.size(), std::size(cases));
  const PlugInSet standard = StandardPlugIns();
  ASSERT_EQ(standard.modules.size(), rows.size());
  EXPECT_TRUE(standard.folder.empty()) << "the component folder";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const DataSourceKind* row = FindDataSourceKind(c.kind);
    ASSERT_EQ(row, &rows[static_cast<std::size_t>(c.kind - 1)]) << "row i is kind i + 1";
    EXPECT_EQ(row->kind, c.kind);
    EXPECT_EQ(row->module, c.module);
    // The modules stand in the order of the kinds, which is not the order of loading checked
    // below.
    EXPECT_EQ(standard.modules[static_cast<std::size_t>(c.kind - 1)], c.module);
    EXPECT_EQ(row->point_name, c.point);
    EXPECT_EQ(row->file_point, c.file_point);
    EXPECT_EQ(row->settings, c.settings);
    // The comparison must be true for kind 1 and false for the other five.
    EXPECT_EQ(FilePointKind() == row, c.file_point) << "one file point";
  }
  // The numbers just outside the table, 0 and 7, and a negative one must give null and not an
  // index out of range.
  for (int none : {0, -1, static_cast<int>(rows.size()) + 1}) {
    EXPECT_EQ(FindDataSourceKind(none), nullptr) << none;
  }
  // Both lists hold kinds, not row indexes. The unload order is a list of its own: the load order
  // reversed would be 4, 6, 2, 5, 3, 1.
  EXPECT_EQ(DataSourceLoadOrder(), (std::vector<int>{1, 3, 5, 2, 6, 4}));
  EXPECT_EQ(DataSourceUnloadOrder(), (std::vector<int>{1, 2, 6, 3, 4, 5}));
}

TEST(DataSourceKindTable, TheFilePointIsKnownByItsRowsPointName) {
  // Case does not matter but the whole name must match, so "Files" is not the file point. The
  // empty name is worth a row because five kinds have an empty point name.
  const struct {
    const char* name;
    bool file_point;
    Settings settings;
  } cases[] = {
      {"File", true, Settings::kMotionDataFile},
      {"file", true, Settings::kMotionDataFile},
      {"Network", false, Settings::kOwnPage},
      {"Files", false, Settings::kOwnPage},
      {"", false, Settings::kOwnPage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsFilePoint(c.name), c.file_point) << c.name;
    EXPECT_EQ(SettingsOfPoint(c.name), c.settings) << c.name;
  }
  EXPECT_EQ(FilePointName(), "File");
  EXPECT_EQ(FindDataSourceKindOfPoint("FILE"), FilePointKind());
}

}  // namespace
}  // namespace scenorama::routing
