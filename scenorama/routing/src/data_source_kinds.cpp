// The table of the data source kinds (data_source_kinds.h).
#include "scenorama/routing/data_source_kinds.h"

#include <algorithm>

#include "kt/base/text.h"

namespace scenorama::routing {
namespace {

// Gives a row its number, module and two ranks; the other fields keep the defaults of
// DataSourceKind unless MakeTable sets them afterwards.
DataSourceKind Row(int kind, const char* module, int load_rank, int unload_rank) {
  DataSourceKind row;
  row.kind = kind;
  row.module = module;
  row.load_rank = load_rank;
  row.unload_rank = unload_rank;
  return row;
}

// Rows must stand in order of kind, from 1 and without gaps, because FindDataSourceKind takes kind
// - 1 as the index. The last two numbers of a row are its load rank and its unload rank.
std::vector<DataSourceKind> MakeTable() {
  std::vector<DataSourceKind> table = {
      Row(1, "ReelfeedU.dll", 0, 0),  Row(2, "BoardfeedU.dll", 3, 1),
      Row(3, "WirefeedU.dll", 1, 3),  Row(4, "KeenfeedU.dll", 5, 4),
      Row(5, "DriftfeedU.dll", 2, 5), Row(6, "CordfeedU.dll", 4, 2),
  };
  // Reelfeed: the motion data file point.
  table[0].point_name = "File";
  // FilePointKind returns the first row that has this flag.
  table[0].file_point = true;
  table[0].settings = DataSourceSettings::kMotionDataFile;
  return table;
}

// Sorts a copy, so the shared table keeps the order that lookups by index need. The load ranks 0,
// 3, 1, 5, 2, 4 of kinds 1 to 6 give the order 1, 3, 5, 2, 6, 4; the unload ranks give 1, 2, 6, 3,
// 4, 5.
std::vector<int> KindsBy(int DataSourceKind::*rank) {
  std::vector<DataSourceKind> rows = DataSourceKinds();
  std::stable_sort(rows.begin(), rows.end(), [rank](const DataSourceKind& a,
                                                    const DataSourceKind& b) {
    return a.*rank < b.*rank;
  });
  std::vector<int> kinds;
  for (const DataSourceKind& row : rows) kinds.push_back(row.kind);
  return kinds;
}

}  // namespace

// The table is built on the first call and never deleted, so row pointers handed out by the Find
// functions stay valid until the process ends.
const std::vector<DataSourceKind>& DataSourceKinds() {
  static const auto* table = new std::vector<DataSourceKind>(MakeTable());
  return *table;
}

const DataSourceKind* FindDataSourceKind(int kind) {
  const std::vector<DataSourceKind>& table = DataSourceKinds();
  // The test for kind < 1 comes first, as a negative number cast to size_t would turn huge. With
  // six rows, kind 6 reads index 5 and kind 7 gives null.
  if (kind < 1 || static_cast<std::size_t>(kind) > table.size()) return nullptr;
  return &table[static_cast<std::size_t>(kind - 1)];
}

const DataSourceKind* FilePointKind() {
  for (const DataSourceKind& row : DataSourceKinds()) {
    if (row.file_point) return &row;
  }
  return nullptr;
}

const DataSourceKind* FindDataSourceKindOfPoint(const std::string& point_name) {
  if (point_name.empty()) return nullptr;
  for (const DataSourceKind& row : DataSourceKinds()) {
    // Rows without a point name are passed over, so such kinds can be found by number only.
    if (!row.point_name.empty() && kt::EqualsIgnoreCase(row.point_name, point_name)) return &row;
  }
  return nullptr;
}

bool IsFilePoint(const std::string& point_name) {
  const DataSourceKind* row = FindDataSourceKindOfPoint(point_name);
  return row != nullptr && row->file_point;
}

std::string FilePointName() {
  const DataSourceKind* row = FilePointKind();
  return row != nullptr ? row->point_name : std::string();
}

DataSourceSettings SettingsOfPoint(const std::string& point_name) {
  const DataSourceKind* row = FindDataSourceKindOfPoint(point_name);
  // An unknown or empty point name falls back to kOwnPage.
  return row != nullptr ? row->settings : DataSourceSettings::kOwnPage;
}

std::vector<int> DataSourceLoadOrder() { return KindsBy(&DataSourceKind::load_rank); }

std::vector<int> DataSourceUnloadOrder() { return KindsBy(&DataSourceKind::unload_rank); }

}  // namespace scenorama::routing
