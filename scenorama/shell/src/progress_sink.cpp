/*
 * Turns the host's progress notifications into calls that connect or disconnect numbered
 * activities of the progress bar manager. RegisterProgressSink gives the service a sink and keeps
 * the cookie that UnregisterProgressSink later hands back. When an activity starts or finishes,
 * the sink passes it to Dispatch, which looks up its category, id and kind in a fixed table and
 * runs the handler found there. Step, change and cancel notifications have no rows and change
 * nothing.
 */
#include "scenorama/shell/progress_sink.h"

#include <string>

#include "kt/com/error.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"

using kt::com::ComPtr;
using kt::kernel::VhCKinetraProgressBarManager;

namespace {

// The cookie has a meaning only together with the service that issued it, so both are kept and
// cleared together.
struct ProgressState {
  ComPtr<IProgressService> service;
  std::uint32_t cookie = 0;
};
ProgressState& State() {
  static auto* state = new ProgressState;
  return *state;
}

// The first five values are notification kinds; kEnd is no notification but marks the end of the
// table.
enum Kind { kStarted = 0, kQueryCancel = 1, kChanged = 2, kStep = 3, kFinished = 4, kEnd = 5 };

using Handler = void (*)(IProgressActivity* activity);

// A row applies when category, id and kind all match. The category is needed because ids are
// looked up within it.
struct Row {
  std::int32_t category;
  std::int32_t id;
  Kind kind;
  Handler handler;
};

// The numbers connected here belong to the progress bar manager and differ from the ids in the
// table: activity 1 of category 2 connects 40 and 41. DisconnectLoading must name the same two.
void ConnectLoading(IProgressActivity*) {
  const std::string text = scenorama::access::ComponentString(scenorama::ids::str::kLoadingSceneFile);
  VhCKinetraProgressBarManager::ConnectProgressActivity(40, text, text);
  VhCKinetraProgressBarManager::ConnectProgressActivity(41, "Loading Simulation Data....",
                                                        "Loading Simulation Data");
}
void DisconnectLoading(IProgressActivity*) {
  VhCKinetraProgressBarManager::DisconnectProgressActivity(40);
  VhCKinetraProgressBarManager::DisconnectProgressActivity(41);
}
void Connect5150(IProgressActivity*) {
  VhCKinetraProgressBarManager::ConnectProgressActivity(51, "", "");
  VhCKinetraProgressBarManager::ConnectProgressActivity(50, "", "");
}
void Disconnect5051(IProgressActivity*) {
  VhCKinetraProgressBarManager::DisconnectProgressActivity(50);
  VhCKinetraProgressBarManager::DisconnectProgressActivity(51);
}
void Connect52(IProgressActivity*) {
  VhCKinetraProgressBarManager::ConnectProgressActivity(52, "", "");
}
void Disconnect52(IProgressActivity*) {
  VhCKinetraProgressBarManager::DisconnectProgressActivity(52);
}
// Number 40 is shared with ConnectLoading, while 43 is connected only here.
void ConnectNavigator(IProgressActivity*) {
  const std::string text = scenorama::access::ComponentString(scenorama::ids::str::kLoadingSceneFile);
  VhCKinetraProgressBarManager::ConnectProgressActivity(40, text, text);
  VhCKinetraProgressBarManager::ConnectProgressActivity(43, "Updating navigator",
                                                        "Updating navigator");
}
void DisconnectNavigator(IProgressActivity*) {
  VhCKinetraProgressBarManager::DisconnectProgressActivity(40);
  VhCKinetraProgressBarManager::DisconnectProgressActivity(43);
}
void ConnectStoring(IProgressActivity*) {
  const std::string text = scenorama::access::ComponentString(scenorama::ids::str::kStoringSimulationData);
  VhCKinetraProgressBarManager::ConnectProgressActivity(44, text, text);
}
void DisconnectStoring(IProgressActivity*) {
  VhCKinetraProgressBarManager::DisconnectProgressActivity(44);
}
// Ids 100 to 129: the activity id + 50, the id asked of the activity again.
void ConnectNumbered(IProgressActivity* activity) {
  // Activity 100 connects 150 and activity 129 connects 179. One handler can serve the whole range
  // because it reads the id from the activity; if that fails, nothing is connected.
  std::int32_t id = 0;
  if (FAILED(activity->GetId(&id))) return;
  VhCKinetraProgressBarManager::ConnectProgressActivity(id + 50, "", "");
}
void DisconnectNumbered(IProgressActivity* activity) {
  std::int32_t id = 0;
  if (FAILED(activity->GetId(&id))) return;
  // The offset must equal the one in ConnectNumbered, or the number connected at the start would
  // not be the one taken off here.
  VhCKinetraProgressBarManager::DisconnectProgressActivity(id + 50);
}

// Built once, on first use. A new activity needs a kStarted and a kFinished row, so that what is
// connected at the start is disconnected at the end.
const std::vector<Row>& Table() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> table = {
        {2, 1, kStarted, &ConnectLoading},     {2, 1, kFinished, &DisconnectLoading},
        {2, 0, kStarted, &ConnectLoading},     {2, 0, kFinished, &DisconnectLoading},
        {13, 40, kStarted, &Connect5150},      {13, 40, kFinished, &Disconnect5051},
        {13, 41, kStarted, &Connect52},        {13, 41, kFinished, &Disconnect52},
        {13, 30, kStarted, &ConnectNavigator}, {13, 30, kFinished, &DisconnectNavigator},
        {13, 32, kStarted, &ConnectStoring},   {13, 32, kFinished, &DisconnectStoring},
    };
    // Adds 30 ids with two rows each, 60 in all; with the 12 rows above and the end row the table
    // has 73.
    for (std::int32_t id = 100; id <= 129; ++id) {
      table.push_back({13, id, kStarted, &ConnectNumbered});
      table.push_back({13, id, kFinished, &DisconnectNumbered});
    }
    // Must stay last, as Dispatch stops at this row and would not reach any row after it.
    table.push_back({0, 0, kEnd, nullptr});
    return table;
  }();
  return rows;
}

// An activity without a matching row is not an error: the loop finds nothing and S_OK is returned.
// Failed property reads leave through kt::com::Check, which is why the callers wrap this in
// kt::com::Boundary.
HRESULT Dispatch(Kind kind, IProgressActivity* activity) {
  // Holds the activity during the walk, since a handler may call it again, as ConnectNumbered does
  // for its id.
  ComPtr<IProgressActivity> hold(activity);
  std::int32_t category = 0;
  std::int32_t id = 0;
  kt::com::Check(activity->GetCategory(&category), IProgressActivity::kIid);
  kt::com::Check(activity->GetId(&id), IProgressActivity::kIid);
  for (const Row& row : Table()) {
    if (row.kind == kEnd) break;
    // The loop goes on after a match, so a second row with the same three values would run its
    // handler too.
    if (row.kind == kind && row.category == category && row.id == id) row.handler(activity);
  }
  return S_OK;
}

}  // namespace

HRESULT VhIProgressNotificationSinkImpl::OnProgressStarted(IProgressActivity* activity,
                                                           IUnknown* context) {
  // The context is only tested for null and not used further; without it the notification is
  // ignored, yet still answered with success.
  if (activity == nullptr || context == nullptr) return S_OK;
  return kt::com::Boundary(IProgressNotificationSink::kIid,
                           [&] { return Dispatch(kStarted, activity); });
}

HRESULT VhIProgressNotificationSinkImpl::OnQueryCancel(IProgressActivity* activity,
                                                       VARIANT_BOOL* cancel) {
  if (activity == nullptr || cancel == nullptr) return E_POINTER;
  return S_OK;  // no rows of this kind
}

HRESULT VhIProgressNotificationSinkImpl::OnProgressStep(IProgressActivity*, std::int32_t) {
  return S_OK;  // no rows of this kind
}

HRESULT VhIProgressNotificationSinkImpl::OnProgressChanged(IProgressActivity*) {
  return S_OK;  // no rows of this kind
}

HRESULT VhIProgressNotificationSinkImpl::OnProgressFinished(IProgressActivity* activity,
                                                            IUnknown* context) {
  if (activity == nullptr || context == nullptr) return S_OK;
  return kt::com::Boundary(IProgressNotificationSink::kIid,
                           [&] { return Dispatch(kFinished, activity); });
}

int RegisterProgressSink(IProgressService* service) {
  ProgressState& state = State();
  // The first service passed is kept: a later one is ignored until UnregisterProgressSink clears
  // the state, and null means use the one already held.
  if (!state.service && service != nullptr) state.service = ComPtr<IProgressService>(service);
  // 1 is returned whether or not a sink was registered, so the result does not tell the two cases
  // apart.
  if (!state.service) return 1;
  auto sink = VhIProgressNotificationSinkImpl::Create();
  if (!sink) return 1;
  std::uint32_t cookie = 0;
  kt::com::Check(state.service->RegisterSink(sink->GetUnknown(), &cookie), IProgressService::kIid);
  state.cookie = cookie;
  return 1;
}

HRESULT UnregisterProgressSink() {
  ProgressState& state = State();
  // As an HRESULT, 1 is S_FALSE, a success code: there was nothing to unregister.
  if (!state.service) return 1;
  const HRESULT hr = state.service->UnregisterSink(state.cookie);
  // A failure leaves here, before the state is cleared, so the service and cookie are still there
  // for another attempt.
  kt::com::Check(hr, IProgressService::kIid);
  state.service.Reset();
  state.cookie = 0;
  return hr;
}
