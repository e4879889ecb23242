/*
 * Supplies the lists of names that a property grid offers for selection: data streams for bodies,
 * signals for instruments, movable bodies and observers. The stream and signal lists come from the
 * scene's data source and begin with the "not connected" text, while the other two are read from
 * the open scene and hold names only. Each call builds its list afresh, so nothing is cached
 * between calls. The dispatch table wraps all four methods alike, since they share one signature.
 */
#include "scenorama/automation/property_grid_provider.h"

#include <string>
#include <vector>

#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ports.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {

bool HasController() {
  return scenorama::routing::GetAppServices().GetSimulationDataController() != nullptr;
}

// Null when no document is open or the document has no scene; callers turn that into an empty
// list.
VhCScene3D* OpenScene() {
  VhCScenoramaDocument* document = scenorama::routing::GetAppServices().GetSceneDocument();
  return document != nullptr ? VhCScene3D::FromDocument(document) : nullptr;
}

// The display names of the object's direct children, in list order.
std::vector<std::string> ChildNames(VhCKinetraAbstractNavigatorObject* object) {
  std::vector<std::string> names;
  // A null object gives an empty list, which lets callers pass on the result of a missing scene
  // without a test of their own.
  if (object == nullptr || !object->HasChildList()) return names;
  for (std::int32_t i = 0; i < object->GetChildCount(); ++i) {
    if (VhCKinetraAbstractNavigatorObject* child = object->GetChildren().GetAt(i)) {
      names.push_back(child->GetName());
    }
  }
  return names;
}

}  // namespace

// The "not connected" entry is present even without data, so the grid has at least one choice. Two
// active bodies, for example, give three entries.
HRESULT VhIPropertyGridInfoProvider::GetBodyStreamChoices(SAFEARRAY* choices) {
  if (choices == nullptr) return E_POINTER;
  std::vector<std::string> list{ComponentString(ids::str::kNotConnected)};
  scenorama::scene::SceneDataSource* source = scenorama::scene::GetSceneDataSource();
  // Names are added only with a controller, a data source and a named first active data point; if
  // one is missing, the list stays at its single entry.
  if (HasController() && source != nullptr && !source->GetFirstActiveDataPointName().empty()) {
    for (std::string& name : source->GetActiveBodyNames()) list.push_back(std::move(name));
  }
  *choices = kt::com::SafeArray::FromStrings(list);
  return S_OK;
}

// Without an open scene this succeeds with an empty array. Only group 0 is listed, the same group
// that the movable object manager serves.
HRESULT VhIPropertyGridInfoProvider::GetMovableBodyNames(SAFEARRAY* names) {
  if (names == nullptr) return E_POINTER;
  VhCScene3D* scene = OpenScene();
  *names = kt::com::SafeArray::FromStrings(
      ChildNames(scene != nullptr ? scene->GetMovableBodiesGroup(0) : nullptr));
  return S_OK;
}

HRESULT VhIPropertyGridInfoProvider::GetObserverNames(SAFEARRAY* names) {
  if (names == nullptr) return E_POINTER;
  VhCScene3D* scene = OpenScene();
  *names = kt::com::SafeArray::FromStrings(
      ChildNames(scene != nullptr ? scene->GetObserverCollection() : nullptr));
  return S_OK;
}

// Unlike the body stream list, this one fails with E_FAIL when there is no controller. With a
// controller but no data source it succeeds with the "not connected" entry alone.
HRESULT VhIPropertyGridInfoProvider::GetInstrumentSignalChoices(SAFEARRAY* choices) {
  if (choices == nullptr || !HasController()) return E_FAIL;
  std::vector<std::string> list{ComponentString(ids::str::kNotConnected)};
  if (scenorama::scene::SceneDataSource* source = scenorama::scene::GetSceneDataSource()) {
    for (std::string& name : source->GetActiveInstrumentNames()) list.push_back(std::move(name));
  }
  *choices = kt::com::SafeArray::FromStrings(list);
  return S_OK;
}

const kt::com::DispatchTable<VhIPropertyGridInfoProvider>&
VhIPropertyGridInfoProvider::DispatchMembers() {
  using Impl = VhIPropertyGridInfoProvider;
  using Member = HRESULT (Impl::*)(SAFEARRAY*);
  static const auto table = [] {
    kt::com::DispatchTable<Impl> t;
    const struct {
      const char* name;
      DISPID id;
      Member member;
    } members[] = {{"GetBodyStreamChoices", 1, &Impl::GetBodyStreamChoices},
                   {"GetMovableBodyNames", 2, &Impl::GetMovableBodyNames},
                   {"GetObserverNames", 3, &Impl::GetObserverNames},
                   {"GetInstrumentSignalChoices", 4, &Impl::GetInstrumentSignalChoices}};
    for (const auto& m : members) {
      // Captured by value below, since the array it comes from does not outlive the building of
      // the table.
      Member member = m.member;
      t.Method(m.name, m.id,
               [member](Impl& o, const kt::com::DispatchArgs&, kt::com::Variant* r) {
                 kt::com::SafeArray list;
                 HRESULT hr = (o.*member)(&list);
                 // The array moves into the result only on success, so a failing method leaves the
                 // caller's variant unchanged.
                 if (SUCCEEDED(hr)) *r = kt::com::Variant(std::move(list));
                 return hr;
               });
    }
    return t;
  }();
  return table;
}
