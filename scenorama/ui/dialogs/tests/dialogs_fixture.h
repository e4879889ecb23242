// The scene window of the stand-in host with the property dialogs installed: a test opens the
// window, adds bodies that show a box, and opens the dialogs through the objects' items.
#pragma once

#include <osg/Geode>
#include <osg/Material>
#include <osg/ShapeDrawable>

#include <string>
#include <vector>

#include "kt/ui/controls.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene_ui.h"
#include "scenorama/ui/dialogs/body_dialog.h"
#include "scenorama/ui/dialogs/install.h"
#include "scenorama/ui/dialogs/instrument_dialog.h"
#include "views_fixture.h"

namespace scenorama::ui::testing {

// The data path's stream names as a test sets them.
class FakeStreams final : public VhCBodyStreamSource {
 public:
  std::string GetActiveDataPointName() override { return point; }
  std::vector<std::string> GetBodyNames(const std::string& name) override {
    return name == point ? bodies : std::vector<std::string>{};
  }
  void RefreshStreamNames(int refresh) override { refreshes.push_back(refresh); }
  std::string point;
  std::vector<std::string> bodies;
  std::vector<int> refreshes;
};

// The data path's instrument names and units as a test sets them.
class FakeInstrumentStreams final : public VhCInstrumentStreamSource {
 public:
  std::string GetActiveDataPointName() override { return point; }
  std::vector<std::string> GetInstrumentNames() override { return names; }
  std::vector<std::string> GetInstrumentUnits() override { return units; }
  std::string point;
  std::vector<std::string> names;
  std::vector<std::string> units;
};

class DialogsTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    InstallPropertyDialogs();
    scenorama::ui::dialogs::SetBodyStreamSource(&streams_);
  }
  void TearDown() override {
    UninstallPropertyDialogs();
    scenorama::ui::dialogs::SetBodyStreamSource(nullptr);
    ViewsTest::TearDown();
  }
  VhCAtmospherics& Atmospherics() {
    return *dynamic_cast<VhCAtmospherics*>(Scene()->GetAtmospherics());
  }
  VhC3DObservers& Observers() { return *Scene()->GetObserverCollection(); }
  // A movable body of the scene that shows a box with a material.
  VhC3DMovableBody* AddBody(const std::string& name) {
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    auto* drawable = new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 1.0f));
    auto* material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4f(1, 0, 0, 1));
    drawable->getOrCreateStateSet()->setAttribute(material);
    geode->addDrawable(drawable);
    return new VhC3DMovableBody(Scene()->GetDocument(), Scene()->GetMainMovableBodies(), name, "",
                                osg::Matrixd::identity(), 1, geode.get(), "");
  }
  // The open dialog of a kind as the scene's one-dialog functions hold it.
  template <class Dialog>
  static Dialog* FindOpenDialog() {
    for (kt::ui::Handle handle : kt::ui::TopLevelWindows()) {
      if (auto* dialog = dynamic_cast<Dialog*>(kt::ui::Window::FromHandle(handle))) return dialog;
    }
    return nullptr;
  }
  template <class T>
  static T* Item(kt::ui::Dialog& page, std::uint32_t id) {
    return page.Control<T>(id);
  }
  // The page of a key of an open dialog.
  static kt::ui::Dialog* Page(VhCAbstractPageManager& dialog, std::uint32_t key) {
    const VhCAbstractPageManager::PageEntry* entry = dialog.FindPage(key);
    return entry != nullptr ? entry->page.get() : nullptr;
  }
  static bool Type(kt::ui::Dialog& page, std::uint32_t id, const std::string& text) {
    auto* edit = page.Control<kt::ui::Edit>(id);
    return edit != nullptr && edit->UserType(text);
  }

  FakeStreams streams_;
};

}  // namespace scenorama::ui::testing
