/*
 * Keeps process-wide callbacks that answer which experiment is active and what its track data is.
 * Both getters ask the callbacks anew on each call and store no result. Each has its own
 * overriding provider, and both fall back on the one shared source.
 */
#include "scenorama/routing/experiment_port.h"

namespace scenorama::routing {

namespace {
struct Experiments {
  std::function<ExperimentPort*()> source;
  std::function<ExperimentPort*()> provider;
  TrackExperimentProvider tracks;
};
Experiments& GetExperiments() {
  // Never deleted, so the callbacks can still be reached while other static objects are destroyed.
  static auto* experiments = new Experiments;
  return *experiments;
}
ExperimentPort* SourceExperiment() {
  return GetExperiments().source ? GetExperiments().source() : nullptr;
}
}  // namespace

void SetExperimentSource(std::function<ExperimentPort*()> source) {
  GetExperiments().source = std::move(source);
}
void SetActiveExperimentProvider(std::function<ExperimentPort*()> provider) {
  GetExperiments().provider = std::move(provider);
}
ExperimentPort* GetActiveExperiment() {
  // A provider that is set has the last word: its null is returned as it is, without trying the
  // source.
  if (GetExperiments().provider) return GetExperiments().provider();
  return SourceExperiment();
}

void SetTrackExperimentProvider(TrackExperimentProvider provider) {
  GetExperiments().tracks = std::move(provider);
}
std::optional<TrackExperiment> GetTrackExperiment() {
  if (GetExperiments().tracks) return GetExperiments().tracks();
  // The fallback asks the source directly, so the provider of the active experiment has no
  // influence on track data.
  ExperimentPort* experiment = SourceExperiment();
  return experiment != nullptr ? experiment->GetTrackExperiment() : std::nullopt;
}

}  // namespace scenorama::routing
