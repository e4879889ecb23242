// What the component's shell asks of the scene object model: the scene of a scene document,
// made by the factory the scene installs (InstallSceneFactory). Declared here, below the shell,
// so that the scene implements it without knowing the shell; the shell's ports name it too.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VhCScenoramaDocument;

namespace scenorama::scene {

// The scene object tree of the scene document.
class ScenePort {
 public:
  virtual ~ScenePort() = default;
  // The scene's update before a frame (observers follow their bodies).
  virtual void UpdateBeforeFrame() = 0;
  // Imports an ISA scene file (".wrl") into the scene.
  virtual bool ImportIsaScene(const std::string& path) = 0;

  // ---- What loading an experiment asks of the scene (defaults: nothing is built) ----
  // Builds the whole scene from the attribute model of the configuration file.
  virtual bool BuildFromModel(const std::string& /*path*/, bool /*skip*/) { return false; }
  virtual void ReassignObservers() {}
  virtual void SetSceneFilePath(const std::string& /*path*/) {}
  // Imports a legacy ini scene (".esd"); 0 on success.
  virtual int ImportLegacyScene(const std::string& /*path*/) { return -1; }
  virtual void RunDefaultObserverCreation() {}
  // Appends the model files of the scene's bodies; the count.
  virtual std::size_t CollectModelFilePaths(std::vector<std::string>& /*paths*/) const { return 0; }
  // Saves the scene's model to a file (a scratch copy).
  virtual bool SaveModelToFile(const std::string& /*path*/) { return false; }
  // Builds the whole scene anew from the bodies of one configuration file and every other
  // object of another (a scene whose bodies are replaced or reloaded); the host model holds
  // exactly the objects of that scene afterwards. False when either file cannot be read.
  virtual bool BuildReplacingBodies(const std::string& /*bodies_path*/,
                                    const std::string& /*others_path*/) {
    return false;
  }
  // Every movable body of the scene's own group keeps its current transform in the model.
  virtual void StoreLastTransformMatrices() {}
  // True while the scene changes by itself (an observer still catching up with its body): the
  // idle step keeps drawing, up to the frame-rate cap.
  virtual bool IsAnimating() { return false; }
  // Replaces the model of the scene object with the internal id by the model file (the
  // application's LoadObjectModelFile); false when no object has the id or the file gives no
  // model (the object is then left as it was).
  virtual bool LoadObjectModelFile(const std::string& /*object_id*/,
                                   const std::string& /*model_file*/) {
    return false;
  }
};
using SceneFactory = std::function<std::unique_ptr<ScenePort>(VhCScenoramaDocument* owner)>;
void SetSceneFactory(SceneFactory factory);
const SceneFactory& GetSceneFactory();

}  // namespace scenorama::scene
