// What the scene editor hands to the rest of the component, replaceable in tests.
#pragma once

#include <functional>
#include <string>

namespace scenorama::automation {

// Records a model file that the editor inserted into the scene: by default the active
// experiment's AddObjectFile (nothing without an experiment).
using ModelFileRecorder = std::function<void(const std::string& path)>;
void SetModelFileRecorder(ModelFileRecorder recorder);
void RecordModelFile(const std::string& path);

}  // namespace scenorama::automation
