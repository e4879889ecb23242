// How the scene objects reach the host's attribute model: through the application object, or,
// before the application fetched it (programs and tests that run the scene without the
// component's start-up), from the host's service registry.
#pragma once

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"

namespace scenorama::scene {

// The host's attribute model, or null when there is none.
kt::com::ComPtr<IAttributeModel> GetSceneAttributeModel();
// The same; E_POINTER is raised as a COM error when there is none.
kt::com::ComPtr<IAttributeModel> RequireSceneAttributeModel();

}  // namespace scenorama::scene
