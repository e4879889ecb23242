// Support of the atmospherics, static body and ISA import tests: a scene of the component's
// kinds, the demo assets through the object-library service, and a recording views and dialogs
// port.
#pragma once

#include <memory>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osg/Vec4f>
#include <string>
#include <vector>

#include "kt/host/object_library.h"
#include "kt/ui/resources.h"
#include "scene_fixture.h"
#include "scenorama/access/object_library.h"
#include "scenorama/ids.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/component_kinds.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ui.h"
#include "scenorama/scene/static_body.h"

namespace scenorama::scene::testing {

// Stands in for a window: destroying it clears a flag while the object stays with its owner, so
// HasValidWindow turns false. The foreground count lives behind a pointer outside the dialog and
// outlasts it, but its target must outlive the dialog.
class RecordingDialog final : public VhCSceneDialog {
 public:
  explicit RecordingDialog(int* foreground) : foreground_(foreground) {}
  bool HasValidWindow() const override { return window; }
  void BringToForeground() override { ++*foreground_; }
  void DestroyWindow() override { window = false; }
  bool window = true;

 private:
  int* foreground_;
};

// Keeps what the scene asks of its views in the order of the calls, so a test can check both the
// values and how often they were sent. The scene argument is ignored, which means requests of
// several scenes would land in the same lists.
class RecordingUiPort final : public VhCSceneUiPort {
 public:
  bool HasChildFrame(VhCScene3D&) override { return true; }
  void SetClearColorAllViews(VhCScene3D&, std::int32_t r, std::int32_t g,
                             std::int32_t b) override {
    clear_colors.push_back({r, g, b});
  }
  void SetBackClipPlaneAllViews(VhCScene3D&, double distance) override {
    back_planes.push_back(distance);
  }
  void ReleaseBackClipPlaneAllViews(VhCScene3D&) override { ++released_planes; }
  std::unique_ptr<VhCSceneDialog> CreateAtmosphericsDialog(VhCAtmospherics&) override {
    return MakeDialog();
  }
  std::unique_ptr<VhCSceneDialog> CreateBodyDialog(VhC3DBody&, VhCContextMenuItem*) override {
    return MakeDialog();
  }
  // Counts the attempt before looking at fail, so created also grows when null is returned. The
  // caller owns the dialog; last is a bare pointer to it and must not be used once the owner has
  // let it go.
  std::unique_ptr<VhCSceneDialog> MakeDialog() {
    ++created;
    if (fail) return nullptr;
    auto dialog = std::make_unique<RecordingDialog>(&foreground);
    last = dialog.get();
    return dialog;
  }
  std::vector<std::array<std::int32_t, 3>> clear_colors;
  std::vector<double> back_planes;
  int released_planes = 0;
  int created = 0;
  int foreground = 0;
  bool fail = false;
  RecordingDialog* last = nullptr;
};

class Model3Test : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    VhCOsgAssetManager::DestroyInstance();
    ASSERT_EQ(CoCreateInstance(kt::host::CLSID_ObjectLibraryPaths, nullptr, CLSCTX_ALL,
                               IUnknown::kIid, library_.PutVoid()),
              S_OK);
    // The lambda reads library_ on every request instead of holding a copy, so the source must be
    // gone before library_ is reset; TearDown keeps that order.
    source_ = std::make_unique<scenorama::access::ScopedObjectLibraryServiceSource>(
        [this] { return library_; });
    // Kinds and port are registered before any scene exists, because Scene() builds one on first
    // use.
    SetSceneKinds(std::make_shared<VhCComponentSceneKinds>());
    SetSceneUiPort(&port_);
    // The strings of the navigator items, as the resource library gives them.
    kt::ui::ResourceSource resources;
    resources.string = [](std::uint32_t id) -> std::optional<std::string> {
      if (id == scenorama::ids::str::kAtmosphericsLabel) return std::string("Atmospherics");
      if (id == scenorama::ids::str::kStaticObjectsLabel) return std::string("Static Objects");
      return std::nullopt;
    };
    kt::ui::SetResourceSource(resources);
  }
  void TearDown() override {
    scenorama::scene::CloseAtmosphericsDialog();
    scenorama::scene::CloseBodyDialog();
    // The scene goes while its port and kinds are still registered, and after the dialogs have
    // been closed.
    scene_.reset();
    // The port is registered by address and is a member of the fixture, so it is withdrawn before
    // the fixture ends.
    SetSceneUiPort(nullptr);
    SetSceneKinds(nullptr);
    kt::ui::SetResourceSource({});
    VhCOsgAssetManager::DestroyInstance();
    source_.reset();
    library_.Reset();
    SceneTest::TearDown();
  }
  // Builds the scene on first call and returns the same one until TearDown, so a test can prepare
  // the document before touching the scene.
  VhCScene3D& Scene() {
    if (!scene_) scene_ = std::make_unique<VhCScene3D>(Document());
    return *scene_;
  }
  VhCAtmospherics& Atmospherics() {
    return *dynamic_cast<VhCAtmospherics*>(Scene().GetAtmospherics());
  }
  VhCStaticBodies& Statics() { return *dynamic_cast<VhCStaticBodies*>(Scene().GetStaticBodies()); }
  // A sphere of the radius below the scene root, so that the scene has that size.
  void GiveSceneRadius(float radius) {
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(), radius)));
    Scene().GetSceneRootGroup()->addChild(geode.get());
    // OSG caches bounding spheres; marking the root dirty makes the next query take the new sphere
    // into account.
    Scene().GetRootNode()->dirtyBound();
  }
  static std::string DemoModel(const std::string& stored) {
    return ::ResolveObjectLibraryPath(stored);
  }
  // The world matrix of a node (its own and its parents' transforms).
  static osg::Matrixd WorldMatrix(osg::Node* node) {
    osg::NodePathList paths = node->getParentalNodePaths();
    // A node below several parents has several paths and the first one counts. The path includes
    // the node itself, and a node without any path gives the identity.
    return osg::computeLocalToWorld(paths.empty() ? osg::NodePath{} : paths[0]);
  }

  RecordingUiPort port_;
  kt::com::ComPtr<IUnknown> library_;
  std::unique_ptr<scenorama::access::ScopedObjectLibraryServiceSource> source_;
  std::unique_ptr<VhCScene3D> scene_;
};

// Compares the distance of the two points, not their coordinates one by one, and a distance equal
// to the tolerance already fails.
inline bool Near(const osg::Vec3d& a, const osg::Vec3d& b, double tolerance = 1e-4) {
  return (a - b).length() < tolerance;
}

// Compares entry by entry, so the tolerance applies to rotation and translation numbers alike; a
// difference equal to it still passes, unlike in Near.
inline bool NearMatrix(const osg::Matrixd& a, const osg::Matrixd& b, double tolerance = 1e-4) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (std::fabs(a(r, c) - b(r, c)) > tolerance) return false;
    }
  }
  return true;
}

}  // namespace scenorama::scene::testing
