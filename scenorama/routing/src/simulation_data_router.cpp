// The router's structure, plug-ins and data point selection.
#include "scenorama/routing/simulation_data_router.h"

#include <algorithm>

#include "feedcore/string_converter.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/kernel/interfaces.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/routing/data_source_kinds.h"
#include "scenorama/ids.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_change_object.h"
#include "scenorama/routing/simulation_data_receiver.h"

namespace ids = scenorama::ids;

using SimulationDataPoints::VhCSimulationDataPoint;

namespace scenorama::routing {

// Pushes one module per table row. LoadPlugIn looks a module up at kind minus 1, so the rows must
// stand in the order of their kinds. The folder is left unset, which makes LoadPlugIn use the
// component's own folder.
PlugInSet StandardPlugIns() {
  PlugInSet set;
  for (const DataSourceKind& row : DataSourceKinds()) set.modules.push_back(row.module);
  return set;
}

}  // namespace scenorama::routing

namespace {

// Where the component's modules live: the folder of the code that holds the router.
std::filesystem::path ComponentFolder() {
  // Worked out once and then reused. The address of a function in this module is what identifies
  // the module whose folder is wanted.
  static const std::filesystem::path folder =
      kt::ModuleFolderOf(reinterpret_cast<const void*>(&scenorama::routing::StandardPlugIns));
  return folder;
}

}  // namespace

// The slots for the modules are created before LoadPlugIns runs, because LoadPlugIn refuses a kind
// that has no slot.
VhCSimulationDataRouter::VhCSimulationDataRouter(scenorama::routing::PlugInSet plugins)
    : plugins_(std::move(plugins)), modules_(scenorama::routing::DataSourceKinds().size()) {
  current_frames_.SetSimulationDataPoints("");
  CloseSinkDataPoints();
  CloseActiveDataPoints();
  LoadPlugIns();
}

VhCSimulationDataRouter::~VhCSimulationDataRouter() {
  // Receivers and listeners are dropped first, so closing the points below can no longer reach
  // them. The connections close while the points still exist, and the plug-ins are unloaded at the
  // very end.
  receivers_.clear();
  listeners_.clear();
  CloseSinkDataPoints();
  for (VhCSimulationDataPoint* point : active_) point->CloseConnection();
  active_.clear();
  current_frames_.RemoveAll();
  UnloadPlugIns();
}

// ---- plug-ins

void VhCSimulationDataRouter::LoadPlugIns() {
  // Makes the call repeatable: points and modules of an earlier load are gone before new ones are
  // added.
  UnloadPlugIns();
  for (const int kind : scenorama::routing::DataSourceLoadOrder()) LoadPlugIn(kind);
  if (created_.empty()) {
    // No data source at all: recorded for the user, not shown at once.
    try {
      GetScenoramaMessageHandler()->DisplayWarning(303, "", "", true);
    } catch (const kt::com::ComError& error) {
      kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("message 303: ") + error.what());
    }
  }
}

// Returns null if the kind is unknown, has no module name or its library does not load; the other
// sources are unaffected. A library that loads but yields no point still keeps its slot, so
// IsPlugInLoaded reports true for it.
kt::DynamicLibrary* VhCSimulationDataRouter::LoadPlugIn(int kind) {
  if (scenorama::routing::FindDataSourceKind(kind) == nullptr) return nullptr;
  // Kinds count from 1 and slots from 0, so kind 3 uses slot 2. A kind of 0 would wrap to a huge
  // index and be caught by the size check below.
  const auto index = static_cast<std::size_t>(kind - 1);
  if (index >= plugins_.modules.size() || index >= modules_.size()) return nullptr;
  const std::string& module_name = plugins_.modules[index];
  if (module_name.empty()) return nullptr;
  auto module = std::make_unique<kt::DynamicLibrary>();
  // A folder given with the plug-in set takes precedence over the component's own.
  const std::filesystem::path folder = plugins_.folder.empty() ? ComponentFolder() : plugins_.folder;
  if (!module->Load(module_name, folder)) {
    kt::Log(kt::LogLevel::kDebug, "Scenorama",
            "data point plug-in " + module_name + " not loaded: " + module->LastError());
    return nullptr;
  }
  ResetMessageStack();
  if (std::unique_ptr<VhCSimulationDataPoint> point = CreatePlugInDataPoint(module.get())) {
    // Paired with DestroyMessageHandler in UnloadPlugIns.
    point->InitializeMessageHandler(kind);
    kt::Log(kt::LogLevel::kInfo, "Scenorama",
            "data point \"" + point->GetName() + "\" from " + module_name);
    // The raw list mirrors the owning list entry by entry. Both must grow and shrink together,
    // because UnloadPlugIns erases the front of each in step.
    created_raw_.push_back(point.get());
    created_.push_back(std::move(point));
  }
  modules_[static_cast<std::size_t>(kind - 1)] = std::move(module);
  return modules_[static_cast<std::size_t>(kind - 1)].get();
}

std::unique_ptr<VhCSimulationDataPoint> VhCSimulationDataRouter::CreatePlugInDataPoint(
    kt::DynamicLibrary* module) {
  if (module == nullptr || !module->IsLoaded()) return nullptr;
  auto factory = module->Function<SimulationDataPoints::VhTCreateSimulationDataPointFactory>(
      SimulationDataPoints::kSimulationDataPointFactoryName);
  if (factory == nullptr) return nullptr;
  // The caller takes ownership of the new point. Its code lives in the module, so the point must
  // be destroyed before that module is unloaded.
  return std::unique_ptr<VhCSimulationDataPoint>(factory());
}

void VhCSimulationDataRouter::UnloadPlugIns() {
  // The points go before the code that made them.
  active_.clear();
  // The active and sink lists do not own their points, so they are emptied before the points are
  // destroyed and never hold dangling pointers.
  sinks_.clear();
  current_frames_.RemoveAll();
  while (!created_.empty()) {
    // The point leaves both lists before its message handler is removed, so a lookup made
    // meanwhile cannot find it. It is destroyed at the end of each round.
    std::unique_ptr<VhCSimulationDataPoint> point = std::move(created_.front());
    created_.erase(created_.begin());
    created_raw_.erase(created_raw_.begin());
    if (point) point->DestroyMessageHandler();
  }
  // Only now, with the created points gone, are the libraries released, in the order that the
  // table of kinds prescribes.
  for (const int kind : scenorama::routing::DataSourceUnloadOrder()) {
    if (static_cast<std::size_t>(kind - 1) < modules_.size()) {
      modules_[static_cast<std::size_t>(kind - 1)].reset();
    }
  }
}

// Takes ownership, and a null point is ignored. The point joins the lookups at once but is not
// active until ActivateDataPoint is called.
void VhCSimulationDataRouter::AddCreatedDataPoint(std::unique_ptr<VhCSimulationDataPoint> point) {
  if (!point) return;
  created_raw_.push_back(point.get());
  created_.push_back(std::move(point));
}

bool VhCSimulationDataRouter::IsPlugInLoaded(int kind) const {
  return kind >= 1 && static_cast<std::size_t>(kind) <= modules_.size() &&
         modules_[static_cast<std::size_t>(kind - 1)] != nullptr;
}

// Makes an additional point that is not entered in the created list, so lookups by name do not
// find it and UnloadPlugIns does not destroy it. The caller owns it and must release it before the
// plug-ins are unloaded.
std::unique_ptr<VhCSimulationDataPoint> VhCSimulationDataRouter::CreateFileDataPoint() {
  const scenorama::routing::DataSourceKind* file = scenorama::routing::FilePointKind();
  if (file == nullptr || static_cast<std::size_t>(file->kind) > modules_.size()) return nullptr;
  return CreatePlugInDataPoint(modules_[static_cast<std::size_t>(file->kind - 1)].get());
}

// ---- lookups

VhCSimulationDataPoint* VhCSimulationDataRouter::FindDataPoint(const std::string& name) const {
  if (name.empty()) return nullptr;
  VhCSimulationDataPoint* found = nullptr;
  for (VhCSimulationDataPoint* point : created_raw_) {
    // The search goes on after a match, so if two points share a name the one created last wins.
    // Case is ignored.
    if (point != nullptr && kt::EqualsIgnoreCase(point->GetName(), name)) found = point;
  }
  return found;
}

// Searches the active points only and returns the first match, so a point that is loaded but not
// activated gives null.
VhCSimulationDataPoint* VhCSimulationDataRouter::FindActiveDataPoint(
    const std::string& name) const {
  if (name.empty()) return nullptr;
  for (VhCSimulationDataPoint* point : active_) {
    if (kt::EqualsIgnoreCase(point->GetName(), name)) return point;
  }
  return nullptr;
}

VhCSimulationDataPoint* VhCSimulationDataRouter::GetActiveDataPoint(std::size_t position) const {
  if (position >= active_.size()) return nullptr;
  return *std::next(active_.begin(), static_cast<std::ptrdiff_t>(position));
}

std::string VhCSimulationDataRouter::GetActiveDataPointName(std::size_t position) const {
  VhCSimulationDataPoint* point = GetActiveDataPoint(position);
  return point != nullptr ? point->GetName() : std::string();
}

bool VhCSimulationDataRouter::GetFirstActiveDataPointName(std::string& name) const {
  VhCSimulationDataPoint* point = GetActiveDataPoint(0);
  // The caller's string stays unchanged when there is no active point.
  if (point == nullptr) return false;
  name = point->GetName();
  return true;
}

// The flags select what is listed: 1 for sources, 2 for sinks, 4 for the receiver. With flags 3 a
// point that can be both is still counted once.
int VhCSimulationDataRouter::GetDataPointNames(std::vector<std::string>* names, int flags) const {
  if (names != nullptr) names->clear();
  int count = 0;
  for (VhCSimulationDataPoint* point : created_raw_) {
    if (((flags & 2) != 0 && point->CanBeSink() != 0) ||
        ((flags & 1) != 0 && point->CanBeSource() != 0)) {
      if (names != nullptr) names->push_back(point->GetName());
      ++count;
    }
  }
  if ((flags & 4) != 0) {
    // The receiver is counted even if none is registered or no vector was passed, so with flag 4
    // the count can be one more than the names delivered.
    ++count;
    if (names != nullptr && !receivers_.empty()) {
      std::string receiver_name;
      receivers_.front()->GetName(receiver_name);
      names->push_back(receiver_name);
    }
  }
  return count;
}

bool VhCSimulationDataRouter::IsDataPointConfigured(const std::string& name) const {
  VhCSimulationDataPoint* point = FindDataPoint(name);
  // Both the type and the stream must be set; one of them alone does not count as configured.
  return point != nullptr && !point->GetType().empty() && !point->GetStream().empty();
}

std::string VhCSimulationDataRouter::GetConfigurationInfoText(const std::string& name,
                                                              int full) const {
  VhCSimulationDataPoint* point = FindDataPoint(name);
  return point != nullptr ? point->GetConfigurationInfoText(full) : std::string();
}

bool VhCSimulationDataRouter::ActivateDataPoint(const std::string& name) {
  // A point that is already active is left as it is, without a new notification. Otherwise it must
  // be able to act as a source.
  if (FindActiveDataPoint(name) != nullptr) return true;
  VhCSimulationDataPoint* point = FindDataPoint(name);
  if (point == nullptr || point->CanBeSource() == 0) return false;
  if (!active_.empty()) {
    // The new point takes the place of the first one instead of joining it, so this method never
    // makes the list longer than it was, except from empty to one.
    active_.front() = point;
  } else {
    active_.push_back(point);
  }
  current_frames_.SetSimulationDataPoints(name);
  std::uint32_t count = 0;
  // A bulk source with an initial stream mode is read into its buffer right away, but only if the
  // buffer is empty, so activating it again does not reload its frames. Its messages are forwarded
  // before the listeners hear of the change.
  if (point->IsBulkSource() != 0 && point->GetInitialStreamMode() != 0 &&
      point->GetBufferedFrames(count) == 0) {
    point->StreamToBuffer();
    ForwardPointMessages(point);
  }
  NotifyDataPointChanged(point->GetConfigurationInfoText(0));
  return true;
}

// The connection is closed for any known point, even one that is not active. True is returned only
// if the point was active and has been removed; then the current frames are dropped as well and
// listeners receive an empty text.
bool VhCSimulationDataRouter::DeactivateDataPoint(const std::string& name) {
  VhCSimulationDataPoint* point = FindDataPoint(name);
  if (point == nullptr) return false;
  point->CloseConnection();
  const auto it = std::find(active_.begin(), active_.end(), point);
  if (it == active_.end()) return false;
  active_.erase(it);
  current_frames_.RemoveAll();
  current_frames_.SetSimulationDataPoints("");
  NotifyDataPointChanged("");
  return true;
}

void VhCSimulationDataRouter::SetFrameBufferSizeOfAll(std::uint32_t size) {
  // Reaches the points that exist at the time of the call.
  for (VhCSimulationDataPoint* point : created_raw_) point->SetFrameBufferSize(size);
}

bool VhCSimulationDataRouter::GetBodyStreamNames(const std::string& name, int& count,
                                                 std::vector<std::string>* names, int refresh) {
  VhCSimulationDataPoint* point = FindActiveDataPoint(name);
  if (point == nullptr) return false;
  std::string joined;
  const int result = point->GetBodies(&joined, refresh);
  if (result != 0) {
    // The point delivers its bodies as one string, so "a|b|c" yields three names and a count of 3.
    // They are appended to the caller's vector, and on failure both the count and the vector stay
    // unchanged.
    std::vector<std::string> tokens;
    const int n = SimulationDataPoints::VhCStringConverter::tokenizeAll(joined, tokens, "|");
    if (names != nullptr) names->insert(names->end(), tokens.begin(), tokens.end());
    count = n;
  }
  return result != 0;
}

int VhCSimulationDataRouter::FillDataSourceMenu(IWFCommandList* list) {
  std::vector<std::string> names;
  // With no sources or no list there is nothing to fill; the result is 1 here as well, so it does
  // not tell whether entries were added.
  if (GetDataPointNames(&names, 1) == 0 || list == nullptr) return 1;
  // One command per entry, FirstSource to LastSource: a source past them would get a command
  // that nothing handles, so it stays out of the list and the log says so once.
  const std::size_t commands = ids::cmd::kLastSource - ids::cmd::kFirstSource + 1;
  if (names.size() > commands) {
    if (!told_sources_left_out_) {
      told_sources_left_out_ = true;
      std::string left_out;
      for (std::size_t i = commands; i < names.size(); ++i) {
        left_out += (left_out.empty() ? "" : ", ") + names[i];
      }
      kt::Log(kt::LogLevel::kWarning, "Scenorama",
              "data sources: " + std::to_string(names.size()) + " loaded, the menu holds " +
                  std::to_string(commands) + "; left out: " + left_out);
    }
    // Cut only after the log text was built, since that needs the names beyond the limit.
    names.resize(commands);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string text = GetConfigurationInfoText(names[i], 0);
    std::string escaped;
    for (const char c : text) {
      escaped.push_back(c);
      // Menus read a single ampersand as the mark of a shortcut key, so it is doubled to appear as
      // text: "A&B" becomes "A&&B".
      if (c == '&') escaped.push_back('&');
    }
    try {
      // The command number is the first source command plus the position in the list, so it stands
      // for the order in which GetDataPointNames returns the sources.
      kt::com::Check(list->AddEntry(escaped, static_cast<std::int32_t>(ids::cmd::kFirstSource + i)),
                     IWFCommandList::kIid);
    } catch (const kt::com::ComError& error) {
      kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("data sources: ") + error.what());
      // After one failed entry the rest are left out, while the entries already added remain.
      break;
    }
  }
  return 1;
}

void VhCSimulationDataRouter::AddSinkDataPoint(VhCSimulationDataPoint* point) {
  // A point is entered at most once and stays owned by whoever created it.
  if (point != nullptr && std::find(sinks_.begin(), sinks_.end(), point) == sinks_.end()) {
    sinks_.push_back(point);
  }
}

VhCSimulationDataPoint* VhCSimulationDataRouter::ActiveOrFirst(const std::string& name) const {
  // An empty name means the first active point. A name that matches no active point gives null and
  // does not fall back to the first.
  return name.empty() ? GetActiveDataPoint(0) : FindActiveDataPoint(name);
}
