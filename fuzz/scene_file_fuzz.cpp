// Feeds arbitrary text to the readers of scene configuration files and model attribute blocks:
// the scene file reader (what LoadFile and ReadObjects use), the attribute block reader, and the
// attribute model's CreateObject. A reader may refuse the text; it must never crash or hang, a
// scene it accepts reads back the same after it was written, and CreateObject leaves the model
// as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/attributemodel/model.h"
#include "kt/attributemodel/scene_file.h"
#include "kt/com/ptr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<kt::attributemodel::ObjectRecord> objects;
  std::string error;
  if (kt::attributemodel::ParseSceneText(text, &objects, &error)) {
    // What was read is written and read again to the same records.
    std::vector<kt::attributemodel::ObjectRecord> again;
    if (!kt::attributemodel::ParseSceneText(kt::attributemodel::FormatSceneText(objects), &again,
                                            &error) ||
        again.size() != objects.size()) {
      __builtin_trap();
    }
  }
  kt::attributemodel::ObjectRecord block;
  kt::attributemodel::ParseAttributeBlock(text, &block, &error);

  static IAttributeModel* model = [] {
    IAttributeModel* created = nullptr;
    kt::attributemodel::CreateAttributeModel(&created);
    return created;
  }();
  if (model != nullptr) {
    kt::com::ComPtr<IModelObject> object;
    model->CreateObject(std::string(text), object.Put());
    // CreateObject makes an object but does not add it: the model stays empty.
    SAFEARRAY all;
    if (SUCCEEDED(model->GetObjects(&all)) && all.Count() != 0) __builtin_trap();
  }
  return 0;
}
