// The scene editor's test fixture: a scene of the component's kinds with the editor set up on
// two headless windows (edit view 400 x 300, overview 200 x 100), unit-cube models written as
// VRML files with attribute blocks, and the file list the insertion records.
#pragma once

#include <cmath>
#include <fstream>
#include <limits>
#include <osg/Viewport>
#include <sstream>

#include "kt/com/registry.h"
#include "kt/host/model_service.h"
#include "kt/ui/window.h"
#include "model3_support.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/automation/scene_editor.h"
#include "scenorama/automation/scene_editor_com.h"
#include "scenorama/automation/scene_editor_hooks.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/shell/app.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {

constexpr double kHalfPi = 1.5707963267948966;

// Builds one quoted string of a VRML info list. The inner quotes keep a backslash in the file
// because they stand inside a VRML string. An empty type leaves the type attribute out. Name, type
// and value go in unescaped, so they must not contain quotes or angle brackets.
inline std::string Attribute(const std::string& name, const std::string& type, const std::string& value) {
  return "    \"<vhattr:Attribute name=\\\"" + name + "\\\"" +
         (type.empty() ? std::string() : " type=\\\"" + type + "\\\"") + "><vhattr:value>" +
         value + "</vhattr:value></vhattr:Attribute>\"\n";
}

// A unit cube about the origin with the given attribute lines.
inline std::string CubeModel(const std::string& attributes) {
  std::string text = "#VRML V2.0 utf8\n";
  if (!attributes.empty()) text += "WorldInfo {\n  info [\n" + attributes + "  ]\n}\n";
  // Eight corners and six faces of four indices, each face closed by -1. With solid FALSE both
  // sides of a face are drawn. No WorldInfo node is written when there are no attributes.
  text +=
      "DEF cube Shape { geometry IndexedFaceSet { coord Coordinate { point [ -0.5 -0.5 -0.5, "
      "0.5 -0.5 -0.5, 0.5 0.5 -0.5, -0.5 0.5 -0.5, -0.5 -0.5 0.5, 0.5 -0.5 0.5, 0.5 0.5 0.5, "
      "-0.5 0.5 0.5 ] } coordIndex [ 0 3 2 1 -1 4 5 6 7 -1 0 1 5 4 -1 1 2 6 5 -1 2 3 7 6 -1 "
      "3 0 4 7 -1 ] solid FALSE } }\n";
  return text;
}

inline std::vector<std::string> Selection(IAttributeModel* model) {
  kt::com::SafeArray ids;
  EXPECT_EQ(model->GetSelection(&ids), S_OK);
  std::vector<std::string> out;
  ids.ToStrings(&out);
  return out;
}

// Answers the mouse sensitivity the test hands in, whatever the application's settings are.
class SensitivityHost final : public scenorama::render::RenderHost {
 public:
  explicit SensitivityHost(std::int32_t value) : value_(value) {}
  std::int32_t GetMouseSensitivity() override { return value_; }

 private:
  std::int32_t value_;
};

// The editor's state is static and thus shared by all tests in the process, so it is reset both
// before and after each one.
class SceneEditorTest : public Model3Test {
 protected:
  void SetUp() override {
    Model3Test::SetUp();
    VhCSceneEditor::ResetState();
    // This lambda and the recorder below capture the fixture. TearDown has to replace both with
    // empty ones, or they would point to a destroyed fixture.
    VhCSceneEditor::SetSceneSource([this] { return &Scene(); });
    scenorama::automation::SetModelFileRecorder(
        [this](const std::string& path) { recorded_.push_back(path); });
    ASSERT_TRUE(edit_.Create("Edit", "", 0, kt::ui::Rect::FromSize(0, 0, 400, 300), 0));
    ASSERT_TRUE(overview_.Create("Overview", "", 0, kt::ui::Rect::FromSize(0, 0, 200, 100), 0));
  }
  void TearDown() override {
    // The reset comes first, while the windows and the scene that the views refer to still exist.
    VhCSceneEditor::ResetState();
    VhCSceneEditor::SetSceneSource({});
    scenorama::automation::SetModelFileRecorder({});
    edit_.DestroyWindow();
    overview_.DestroyWindow();
    Model3Test::TearDown();
  }
  // Not part of SetUp, so a test can check the editor before it is opened. The scene is set up
  // before the views that show it.
  void Open() {
    VhCSceneEditor::SetupScene();
    VhCSceneEditor::CreateViews(edit_.GetHandle(), overview_.GetHandle());
  }
  static VhTSceneEditorState& State() { return VhCSceneEditor::State(); }
  static osg::Vec3d EditPosition() { return VhCSceneEditor::GetEditCameraMatrix().getTrans(); }

  VhC3DStaticBody* NewStatic(const std::string& name, const osg::Matrixd& matrix,
                             const std::string& attributes = {}) {
    // The model file is named after the body, so bodies with different models need different names
    // within a test.
    const std::string path = WriteFile(name + ".wrl", CubeModel(attributes));
    return new VhC3DStaticBody(Document(), &Statics(), name, path, matrix, 1, std::string());
  }
  VhC3DMovableBody* NewMovable(const std::string& name, const osg::Matrixd& matrix) {
    auto* body = new VhC3DMovableBody(Document(), Scene().GetMainMovableBodies(), name, "",
                                      osg::Matrixd::identity(), 1,
                                      MakeBox(1.0f, osg::Vec4f(1, 0, 0, 1)).get(), "");
    // The body is made at the identity and moved afterwards, so the placement goes through
    // SetMatrix and not the constructor.
    body->SetMatrix(matrix);
    return body;
  }
  // Gives null if the body's render node is not a MatrixTransform.
  static osg::MatrixTransform* NodeOf(VhC3DBody* body) {
    return dynamic_cast<osg::MatrixTransform*>(body->GetRenderNode());
  }
  // Reads the stored attribute through the model object and not the body's own getters, so a test
  // can compare the two.
  std::vector<float> Floats(VhC3DBody* body, const char* name) {
    VhCSafeArrayValue value(
        scenorama::access::GetAttributeValue(body->GetModelObject().Get(), name));
    std::vector<float> out;
    value.GetArray()->ToFloats(&out);
    return out;
  }

  kt::ui::Window edit_;
  kt::ui::Window overview_;
  std::vector<std::string> recorded_;
};

}  // namespace scenorama::scene::testing
