// A scene with its instrument collection for the instruments' tests: the scene fixture's host
// (attribute model, fake clock, scripted responder, a scene document), the instruments
// installed, a scene with the base kinds (observers "Free1" and "Free2"), and a views port
// whose views the test lists (observer and render view of each).
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <osg/Matrixd>
#include <string>
#include <vector>

#include "scene_fixture.h"
#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/instrument_numeric.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/scene_ui.h"

namespace scenorama::instruments::testing {

// The views of the document as a test sets them.
class ViewsPort : public VhCSceneUiPort {
 public:
  VhC3DObserver* GetActiveViewObserver(VhCScene3D&) override { return active_observer; }
  std::vector<VhTSceneViewInfo> GetDocumentViews(VhCScene3D&) override { return views; }

  VhC3DObserver* active_observer = nullptr;
  std::vector<VhTSceneViewInfo> views;
};

// A plain instrument of the base class (its extent is its size), registered as a kind far past
// the kind table's rows, so that a new row never takes its number (the fixture's TearDown
// removes its factory again).
inline constexpr std::int32_t kPlainKind = 1000;

// A matrix formed in one step equals the product of its steps up to the rounding of a few
// products, entry by entry.
inline void ExpectSameMatrix(const osg::Matrixd& one, const osg::Matrixd& product,
                             const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(one(i, j), product(i, j), 1e-12 * std::max(1.0, std::abs(product(i, j))))
          << i << "," << j << " " << what;
    }
  }
}

class InstrumentsTest : public scenorama::scene::testing::SceneTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  VhCInstruments* Collection() const;
  VhC3DObserver* Observer(const std::string& name) const;
  // A movable body of the scene's main group with the name.
  VhC3DMovableBody* AddBody(const std::string& name);
  // The type-4 objects of the model.
  int CountInstrumentObjects();
  // An ini file with the text, opened for reading.
  std::unique_ptr<VhCIniAccessObject> OpenIni(const std::string& text);

  ViewsPort views_port_;
  VhCSceneUiPort* previous_port_ = nullptr;
  // The document's scene (the document owns it).
  VhCScene3D* scene_ = nullptr;
};

}  // namespace scenorama::instruments::testing
