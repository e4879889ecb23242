// The data source kinds: one descriptor per data point plug-in, all in one table
// (data_source_kinds.cpp).
//
// A plug-in is a module in the component folder that exports the data point factory
// (feedcore/simulation_data_point.h). Its row says the kind's number (the number the point's
// message handler takes), the module's name, the name of the point it makes where that is fixed,
// whether that point is the motion data file point (the one the tracks and an experiment's
// motion data file read through), the settings page its "..." opens and its place in the load and
// unload orders. The router loads the plug-ins from the table (StandardPlugIns); the controller,
// the Motion Player, the controller dialog and the experiments ask the table, not a point's
// caption, whether a point is the file point and which settings page it has.
//
// Adding a plug-in: its module, and a row in the table (docs/architecture.md, "Recipe: add a
// data source plug-in").
#pragma once

#include <string>
#include <vector>

namespace scenorama::routing {

// What the "..." of a source (the controller dialog's browse, OpenMotionDataFile) opens.
enum class DataSourceSettings {
  // A sheet with the point's own settings page (its property page).
  kOwnPage,
  // The file dialog of a motion data file (*.mdf); the point loads the chosen file.
  kMotionDataFile,
};

struct DataSourceKind {
  // The kind's number, from 1: its row's position in the table plus 1.
  int kind = 0;
  // The module's file name in the component folder.
  std::string module;
  // The name of the point the plug-in makes when it is fixed (the file point's "File"); empty
  // when the point names itself.
  std::string point_name;
  // The motion data file point: tracks load and store through it, an experiment's active motion
  // data entry is its stream.
  bool file_point = false;
  DataSourceSettings settings = DataSourceSettings::kOwnPage;
  // The positions in the orders the plug-ins are loaded and unloaded in (0 first).
  int load_rank = 0;
  int unload_rank = 0;
};

// The table, in kind order (row i is kind i + 1).
const std::vector<DataSourceKind>& DataSourceKinds();
// The kind's row; null for a number without one.
const DataSourceKind* FindDataSourceKind(int kind);
// The row of the file point; null when no plug-in makes one.
const DataSourceKind* FilePointKind();
// The row whose fixed point name is `point_name` (without case); null for any other name.
const DataSourceKind* FindDataSourceKindOfPoint(const std::string& point_name);
// Whether the point of the name (a point's name, or the caption of its configuration text) is
// the file point.
bool IsFilePoint(const std::string& point_name);
// The name of the file point; empty without one.
std::string FilePointName();
// The settings page of the point of the name (that of its row; a point of no row has its own).
DataSourceSettings SettingsOfPoint(const std::string& point_name);
// The kinds' numbers in the order the plug-ins are loaded, or unloaded.
std::vector<int> DataSourceLoadOrder();
std::vector<int> DataSourceUnloadOrder();

}  // namespace scenorama::routing
