/*
 * Builds the surroundings an instrument test runs in and takes them down again. SetUp puts the
 * test's views port in place of the current one, registers the instrument kinds and the scene
 * factory, and only then asks the document for its scene. The helpers work through that scene or
 * through the model. TearDown drops the document first and puts the remembered port back near the
 * end.
 */
#include "instruments_fixture.h"

#include "scenorama/access/host_model.h"
#include "scenorama/instruments/install.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observers.h"
#include "scenorama/shell/ports.h"

namespace scenorama::instruments::testing {

void InstrumentsTest::SetUp() {
  SceneTest::SetUp();
  previous_port_ = GetSceneUiPort();
  SetSceneUiPort(&views_port_);
  InstallInstruments();
  VhCInstruments::RegisterInstrumentKind(
      kPlainKind, [](VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                     const std::string& name, bool show, bool persistent) {
        return new VhCInstrument(document, parent, name, show, persistent);
      });
  scenorama::scene::InstallSceneFactory();
  scene_ = VhCScene3D::FromDocument(Document());
  // After a fatal failure here GoogleTest skips the test body but still runs TearDown, so the port
  // and the factories are reset either way.
  ASSERT_NE(scene_, nullptr);
  ASSERT_NE(Collection(), nullptr);
}

void InstrumentsTest::TearDown() {
  // The scene dies with its document, so scene_ is cleared next, before the factories and the port
  // go.
  document_.reset();
  scene_ = nullptr;
  scenorama::shell::SetSceneFactory(nullptr);
  VhCInstruments::RegisterInstrumentKind(kPlainKind, nullptr);
  UninstallInstruments();
  SetSceneUiPort(previous_port_);
  SceneTest::TearDown();
}

VhCInstruments* InstrumentsTest::Collection() const {
  return scene_ != nullptr ? dynamic_cast<VhCInstruments*>(scene_->GetInstruments()) : nullptr;
}

VhC3DObserver* InstrumentsTest::Observer(const std::string& name) const {
  return scene_->GetObserverCollection()->FindObserver(name);
}

VhC3DMovableBody* InstrumentsTest::AddBody(const std::string& name) {
  return new VhC3DMovableBody(Document(), scene_->GetMovableBodiesGroup(0), name, "",
                              osg::Matrixd::identity(), 1, nullptr, "");
}

int InstrumentsTest::CountInstrumentObjects() {
  int count = 0;
  for (const auto& object : scenorama::access::GetObjects(Model())) {
    if (scenorama::access::GetObjectType(object.Get()) == 4) ++count;
  }
  return count;
}

std::unique_ptr<VhCIniAccessObject> InstrumentsTest::OpenIni(const std::string& text) {
  const std::string path = WriteFile("scene.ini", text);
  auto ini = std::make_unique<VhCIniAccessObject>();
  EXPECT_EQ(ini->Open(path, VhCIniAccessObject::kModeRead), S_OK);
  return ini;
}

}  // namespace scenorama::instruments::testing
