#include "scenorama/instruments/install.h"

#include "scenorama/instruments/instruments.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ports.h"

namespace scenorama::instruments {

void InstallInstruments() {
  scenorama::scene::SetSceneInstrumentsFactory(
      [](VhCScene3D& scene) -> scenorama::scene::SceneInstruments* {
        // The scene holds the collection's one reference (it has no parent).
        return new VhCInstruments(scene.GetDocument(), nullptr, false);
      });
}

void UninstallInstruments() { scenorama::scene::SetSceneInstrumentsFactory(nullptr); }

}  // namespace scenorama::instruments
