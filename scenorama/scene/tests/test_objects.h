// Small navigator objects for the scene's tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "scenorama/access/host_model.h"
#include "scenorama/scene/abstract_object.h"

namespace scenorama::scene::testing {

// A navigator object bound to the host model with the given type; counts the living objects
// and records the attribute changes it receives.
class TestObject : public VhCKinetraAbstractNavigatorObject {
 public:
  TestObject(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
             const std::string& name, const std::string& id = {},
             VhESceneObjectType type = VhESceneObjectType::StaticBody, bool bind = true)
      : VhCKinetraAbstractNavigatorObject(document, parent, name, 1, id) {
    ++Living();
    if (bind) {
      BindToModel(type, "", [&](IModelObject* object) {
        scenorama::access::SetAttributeValue(object, "name", kt::com::Variant(name));
      });
    }
  }
  ~TestObject() override { --Living(); }

  void OnAttributeChanged(const std::string& id, const std::string& attribute,
                          const VARIANT& value) override {
    changes.push_back(attribute);
    VhCKinetraAbstractNavigatorObject::OnAttributeChanged(id, attribute, value);
  }

  static int& Living() {
    static int living = 0;
    return living;
  }

  std::vector<std::string> changes;
};

}  // namespace scenorama::scene::testing
