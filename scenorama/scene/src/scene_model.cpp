/*
 * Finds the scene's attribute model: the scene host's own comes first, the host service stands in
 * when that is null, and the Require form raises E_POINTER instead of returning null.
 */
#include "scenorama/scene/scene_model.h"

#include "kt/com/error.h"
#include "kt/host/host.h"
#include "scenorama/scene/scene_ports.h"

namespace scenorama::scene {

kt::com::ComPtr<IAttributeModel> GetSceneAttributeModel() {
  if (auto model = GetSceneHost().GetAttributeModel()) return model;
  return kt::host::GetService<IAttributeModel>(IAttributeModel::kIid);
}

kt::com::ComPtr<IAttributeModel> RequireSceneAttributeModel() {
  auto model = GetSceneAttributeModel();
  if (!model) kt::com::Raise(E_POINTER, IAttributeModel::kIid, "No attribute model.");
  return model;
}

}  // namespace scenorama::scene
