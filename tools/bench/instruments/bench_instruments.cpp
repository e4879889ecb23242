// Instruments, against a baseline measured in the same run (no GL: the work of the cull pass
// that the paint manager does, not the drawing):
//
// 1. 60 numeric instruments shown in 4 views (240 value texts): per frame every instrument takes
//    a new value (the receiver's SetValue) and the paint manager runs for each view (hide all,
//    select, lay out, update the value text, show), against a bare loop that formats the same
//    240 values, sets them on 240 osgText::Text and calls setMatrix on 240 MatrixTransforms.
//    Each side runs in rounds that alternate which goes first; the figure is the fastest round.
// 2. 60 instruments attached to bodies that all project to one point, in one view: the layout
//    stacks each below the ones before it (the quadratic pass); reported without a goal.
// 3. 20 bars, 20 gauges and 20 LEDs shown in 4 views. The goal line is their per-frame update:
//    every instrument takes a new value and updates its nodes in each view (`UpdateView`: fill
//    transform, needle transform, range colours of fill, frame, needle, hub and lamp), against a
//    bare loop over the same geometries: the instruments' own nodes that the update writes (per
//    view the bar's fill and frame colour arrays and fill transform, the gauge's needle and hub
//    colour arrays and needle transform, the LED's lamp colour array: 400 colour arrays and 160
//    transforms), each colour array given the range colour of the value (written and dirtied),
//    each transform a matrix of the value (setMatrix). A second line, without a goal, is the
//    paint manager's whole pass per view around the same update (which instruments the view
//    shows, placing, hiding and showing the roots); a third the whole pass against 240 fresh
//    geometries and transforms made side by side (the earliest baseline). Fastest round of
//    rounds that rotate which side goes first, as in 1.
// 4. The rebuild of all 60 in the 4 views after RefreshAll (every node set made anew: ticks,
//    labels, fill, needle, lamp), in milliseconds; reported without a goal.
//
// The last lines are "name value baseline ratio goal-met" (goal: ratio <= 1.5).
//   bench_instruments [--rounds N] [--frames N] [--only-drawn]
// --only-drawn runs figures 3 and 4 alone (for profiling them).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <osg/MatrixTransform>
#include <osgText/Text>
#include <osgViewer/View>
#include <string>
#include <vector>

#include "kt/attributemodel/model.h"
#include "kt/host/host.h"
#include "kt/ui/window.h"
#include "scenorama/instruments/install.h"
#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/instrument_bar.h"
#include "scenorama/instruments/instrument_gauge.h"
#include "scenorama/instruments/instrument_led.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/instruments/paint_manager.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ui.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/ports.h"
#include "scenorama/ui/navigator_install.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kInstruments = 60;
constexpr int kViews = 4;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

class ViewsPort : public VhCSceneUiPort {
 public:
  std::vector<VhTSceneViewInfo> GetDocumentViews(VhCScene3D&) override { return views; }
  std::vector<VhTSceneViewInfo> views;
};

osg::ref_ptr<osgViewer::View> MakeView() {
  osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
  osg::Camera* camera = view->getCamera();
  camera->setViewport(0, 0, 640, 480);
  camera->setViewMatrix(osg::Matrixd::identity());
  camera->setProjectionMatrixAsOrtho2D(0, 640, 0, 480);
  return view;
}

double Value(int i, int frame) { return 0.37 * i + 1.13 * frame; }

struct World {
  World() {
    kt::host::ResetHost();
    kt::attributemodel::CreateAttributeModel(model.Put());
    kt::host::GetServiceRegistry()->RegisterService(model.Get(), IAttributeModel::kIid);
    (void)GetScenoramaApp();
    SetSceneUiPort(&port);
    scenorama::instruments::InstallInstruments();
    scenorama::scene::InstallSceneFactory();
    scenorama::ui::InstallNavigatorItems();
    document = std::make_unique<VhCScenoramaDocument>();
    scene = VhCScene3D::FromDocument(document.get());
    collection = dynamic_cast<VhCInstruments*>(scene->GetInstruments());
    observer = scene->GetObserverCollection()->FindObserver("Free1");
    for (int v = 0; v < kViews; ++v) {
      views.push_back(MakeView());
      observer->AddCamera(views.back()->getCamera());
      port.views.push_back({observer, views.back().get()});
    }
  }
  ~World() {
    for (auto& view : views) observer->RemoveCamera(view->getCamera());
    document.reset();
    scenorama::shell::SetSceneFactory(nullptr);
    SetSceneUiPort(nullptr);
    kt::host::GetServiceRegistry()->RevokeService(IAttributeModel::kIid);
  }
  kt::com::ComPtr<IAttributeModel> model;
  ViewsPort port;
  std::unique_ptr<VhCScenoramaDocument> document;
  VhCScene3D* scene = nullptr;  // the document's
  VhCInstruments* collection = nullptr;
  VhC3DObserver* observer = nullptr;
  std::vector<osg::ref_ptr<osgViewer::View>> views;
};

// Both sides of figure 1.
struct Numerics {
  explicit Numerics(World& world) : world(world) {
    for (int i = 0; i < kInstruments; ++i) {
      VhCInstrument* instrument = world.collection->AddNumericInstrument("", true, true, false);
      instrument->StoreSignalName("Signal" + std::to_string(i));
      instrument->StoreUnit("km/h");
      instrument->StoreObserver(world.observer);
      instrument->StoreOffset(0.01f + 0.16f * static_cast<float>(i % 6),
                              0.02f + 0.09f * static_cast<float>(i / 6));
      instruments.push_back(instrument);
    }
    for (int t = 0; t < kInstruments * kViews; ++t) {
      osg::ref_ptr<osgText::Text> text = CreateInstrumentText(
          0.0f, 0.0f, 14.0f, "0.0", osg::Vec4f(0, 1, 0, 1), world.views[0].get(), 0.5f);
      text->setAlignment(osgText::Text::RIGHT_BOTTOM_BASE_LINE);
      texts.push_back(text);
      transforms.push_back(new osg::MatrixTransform);
    }
  }
  void InstrumentFrame(int frame) {
    for (int i = 0; i < kInstruments; ++i) {
      instruments[static_cast<std::size_t>(i)]->SetValue(
          VhTInstrumentVariant::FromDouble(Value(i, frame)));
    }
    for (auto& view : world.views) {
      world.collection->GetInstrumentsPaintManager()->SetTargetWindow(view.get());
    }
  }
  void BareFrame(int frame) {
    char buffer[64];
    for (int t = 0; t < kInstruments * kViews; ++t) {
      const int i = t % kInstruments;
      std::snprintf(buffer, sizeof(buffer), "%*.*f", 6, 1, Value(i, frame));
      texts[static_cast<std::size_t>(t)]->setText(buffer);
      transforms[static_cast<std::size_t>(t)]->setMatrix(
          osg::Matrixd::translate(0.01 * i, 0.02 * i, 0.0));
    }
  }
  World& world;
  std::vector<VhCInstrument*> instruments;
  std::vector<osg::ref_ptr<osgText::Text>> texts;
  std::vector<osg::ref_ptr<osg::MatrixTransform>> transforms;
};

// The sides of figure 3.
struct Drawn {
  explicit Drawn(World& world) : world(world) {
    const std::int32_t kinds[3] = {VhEInstrumentKind_Bar, VhEInstrumentKind_Gauge,
                                   VhEInstrumentKind_Led};
    for (int i = 0; i < kInstruments; ++i) {
      VhCInstrument* instrument =
          world.collection->CreateInstrument(kinds[i % 3], "", true, false);
      instrument->StoreSignalName("Signal" + std::to_string(i));
      instrument->StoreObserver(world.observer);
      instrument->StoreRange(20.0f, 180.0f);
      instrument->StoreOffset(0.01f + 0.16f * static_cast<float>(i % 6),
                              0.02f + 0.09f * static_cast<float>(i / 6));
      instruments.push_back(instrument);
    }
    for (int t = 0; t < kInstruments * kViews; ++t) {
      osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
      osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array(4);
      geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
      geometries.push_back(geometry);
      transforms.push_back(new osg::MatrixTransform);
    }
  }
  // The instruments' own nodes that the per-frame update writes, view by view (after a first
  // frame has built them). False when one is missing.
  bool CollectOwnNodes() {
    own_colours.clear();
    own_transforms.clear();
    for (auto& view : world.views) {
      for (int i = 0; i < kInstruments; ++i) {
        VhCInstrumentMapObject* map = instruments[static_cast<std::size_t>(i)]->GetMapObject(view.get());
        if (auto* bar = dynamic_cast<VhCInstrumentBarMapObject*>(map)) {
          own_colours.push_back({bar->m_fillGeometry.get(), i});
          own_colours.push_back({bar->m_frameGeometry.get(), i});
          own_transforms.push_back({bar->m_valueTransform.get(), i});
        } else if (auto* gauge = dynamic_cast<VhCInstrumentGaugeMapObject*>(map)) {
          own_colours.push_back({gauge->m_needleGeometry.get(), i});
          own_colours.push_back({gauge->m_hubGeometry.get(), i});
          own_transforms.push_back({gauge->m_needleTransform.get(), i});
        } else if (auto* led = dynamic_cast<VhCInstrumentLedMapObject*>(map)) {
          own_colours.push_back({led->m_fillGeometry.get(), i});
        } else {
          return false;
        }
      }
    }
    const auto missing = [](const auto& entry) { return entry.node == nullptr; };
    return std::none_of(own_colours.begin(), own_colours.end(), missing) &&
           std::none_of(own_transforms.begin(), own_transforms.end(), missing);
  }
  // Every instrument takes its value of the frame (the receiver's SetValue).
  void SetValues(int frame) {
    for (int i = 0; i < kInstruments; ++i) {
      instruments[static_cast<std::size_t>(i)]->SetValue(
          VhTInstrumentVariant::FromDouble(std::fmod(Value(i, frame), 200.0)));
    }
  }
  void InstrumentFrame(int frame) {
    SetValues(frame);
    for (auto& view : world.views) {
      world.collection->GetInstrumentsPaintManager()->SetTargetWindow(view.get());
    }
  }
  // The per-frame update alone: every instrument takes a new value and updates its nodes in
  // every view (what the paint manager's pass calls for each shown instrument).
  void UpdateFrame(int frame) {
    SetValues(frame);
    for (auto& view : world.views) {
      for (VhCInstrument* instrument : instruments) instrument->UpdateView(view.get());
    }
  }
  static osg::Vec4f RangeColour(double v) {
    return v < 20.0 ? osg::Vec4f(1, 1, 0, 1) : v > 180.0 ? osg::Vec4f(1, 0, 0, 1)
                                                         : osg::Vec4f(0, 1, 0, 1);
  }
  // The instruments' own colour arrays and transforms.
  void OwnFrame(int frame) {
    double values[kInstruments];
    for (int i = 0; i < kInstruments; ++i) values[i] = std::fmod(Value(i, frame), 200.0);
    for (const OwnColour& entry : own_colours) {
      auto* colours = static_cast<osg::Vec4Array*>(entry.node->getColorArray());
      (*colours)[0] = RangeColour(values[entry.instrument]);
      colours->dirty();
    }
    for (const OwnTransform& entry : own_transforms) {
      entry.node->setMatrix(osg::Matrixd::rotate(values[entry.instrument] / 100.0, 0, 0, 1));
    }
  }
  // Fresh geometries and transforms made side by side.
  void FreshFrame(int frame) {
    for (int t = 0; t < kInstruments * kViews; ++t) {
      const int i = t % kInstruments;
      const double v = std::fmod(Value(i, frame), 200.0);
      osg::Geometry* geometry = geometries[static_cast<std::size_t>(t)].get();
      auto* colours = static_cast<osg::Vec4Array*>(geometry->getColorArray());
      (*colours)[0] = RangeColour(v);
      colours->dirty();
      transforms[static_cast<std::size_t>(t)]->setMatrix(osg::Matrixd::rotate(v / 100.0, 0, 0, 1));
    }
  }
  struct OwnColour {
    osg::Geometry* node;
    int instrument;
  };
  struct OwnTransform {
    osg::MatrixTransform* node;
    int instrument;
  };
  World& world;
  std::vector<VhCInstrument*> instruments;
  std::vector<OwnColour> own_colours;
  std::vector<OwnTransform> own_transforms;
  std::vector<osg::ref_ptr<osg::Geometry>> geometries;
  std::vector<osg::ref_ptr<osg::MatrixTransform>> transforms;
};

template <typename Frame>
double TimeFrames(int frames, int& frame, Frame run) {
  const auto start = Clock::now();
  for (int f = 0; f < frames; ++f) run(frame++);
  return Micros(Clock::now() - start) / frames;
}

void Report(const char* name, double value, double baseline, bool with_goal) {
  const double ratio = value / baseline;
  std::printf("%s %.2f %.2f %.3f %s\n", name, value, baseline, ratio,
              with_goal ? (ratio <= 1.5 ? "yes" : "no") : "-");
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  int frames = 200;
  bool only_drawn = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only-drawn") == 0) {
      only_drawn = true;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--rounds") == 0) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (i + 1 < argc && std::strcmp(argv[i], "--frames") == 0) {
      frames = std::max(1, std::atoi(argv[++i]));
    }
  }
  kt::ui::ResetWindowSystem();
  World world;
  double instruments_best = 1e300;
  double bare_best = 1e300;
  if (!only_drawn) {
    Numerics numerics(world);
    int frame = 0;
    // The first frames build every view's nodes.
    for (int f = 0; f < 5; ++f) {
      numerics.InstrumentFrame(frame);
      numerics.BareFrame(frame++);
    }
    for (int r = 0; r < rounds; ++r) {
      const auto instruments = [&] {
        instruments_best = std::min(
            instruments_best, TimeFrames(frames, frame, [&](int f) { numerics.InstrumentFrame(f); }));
      };
      const auto bare = [&] {
        bare_best =
            std::min(bare_best, TimeFrames(frames, frame, [&](int f) { numerics.BareFrame(f); }));
      };
      if (r % 2 == 0) {
        instruments();
        bare();
      } else {
        bare();
        instruments();
      }
    }
    std::printf("60 numerics in 4 views: %.2f us per frame (bare setText + setMatrix on 240 "
                "texts: %.2f us)\n",
                instruments_best, bare_best);
    world.collection->DeleteAll();
  }
  // 2. The quadratic layout: 60 attached instruments at one point, one view.
  double overlap_best = 1e300;
  if (!only_drawn) {
    auto* group = world.scene->GetMovableBodiesGroup(0);
    auto* body = new VhC3DMovableBody(world.document.get(), group, "Car", "",
                                      osg::Matrixd::identity(), 1, nullptr, "");
    body->SetMatrix(osg::Matrixd::translate(320, 240, 0));
    for (int i = 0; i < kInstruments; ++i) {
      VhCInstrument* instrument = world.collection->AddNumericInstrument("", true, true, false);
      instrument->StoreSignalName("Signal" + std::to_string(i));
      instrument->StoreObserver(world.observer);
      instrument->StoreAttachedBody(body);
      instrument->StoreOffset(0.0f, 0.0f);
    }
    osgViewer::View* view = world.views[0].get();
    VhCInstrumentsPaintManager* manager = world.collection->GetInstrumentsPaintManager();
    for (int f = 0; f < 5; ++f) manager->SetTargetWindow(view);
    int frame = 0;
    for (int r = 0; r < rounds; ++r) {
      overlap_best = std::min(overlap_best,
                              TimeFrames(frames, frame, [&](int) { manager->SetTargetWindow(view); }));
    }
    std::printf("60 attached instruments that all overlap, one view: %.2f us per view\n",
                overlap_best);
    world.collection->DeleteAll();
  }
  // 3. and 4. Bars, gauges and LEDs.
  double drawn_best = 1e300;
  double own_best = 1e300;
  double fresh_best = 1e300;
  double rebuild_best = 1e300;
  double update_best = 1e300;
  {
    Drawn drawn(world);
    int frame = 0;
    for (int f = 0; f < 5; ++f) {
      drawn.InstrumentFrame(frame);
      drawn.FreshFrame(frame++);
    }
    if (!drawn.CollectOwnNodes()) {
      std::fprintf(stderr, "the instruments' nodes were not built\n");
      return 1;
    }
    for (int r = 0; r < rounds; ++r) {
      const auto instruments = [&] {
        drawn_best = std::min(drawn_best,
                              TimeFrames(frames, frame, [&](int f) { drawn.InstrumentFrame(f); }));
      };
      const auto update = [&] {
        update_best = std::min(update_best,
                               TimeFrames(frames, frame, [&](int f) { drawn.UpdateFrame(f); }));
      };
      const auto own = [&] {
        own_best = std::min(own_best, TimeFrames(frames, frame, [&](int f) { drawn.OwnFrame(f); }));
      };
      const auto fresh = [&] {
        fresh_best =
            std::min(fresh_best, TimeFrames(frames, frame, [&](int f) { drawn.FreshFrame(f); }));
      };
      // Each side takes each place in the order in turn.
      switch (r % 4) {
        case 0: update(); instruments(); own(); fresh(); break;
        case 1: instruments(); own(); fresh(); update(); break;
        case 2: own(); fresh(); update(); instruments(); break;
        default: fresh(); update(); instruments(); own(); break;
      }
    }
    VhCInstrumentsPaintManager* manager = world.collection->GetInstrumentsPaintManager();
    for (int r = 0; r < rounds; ++r) {
      manager->RefreshAll();
      const auto start = Clock::now();
      drawn.InstrumentFrame(frame++);
      rebuild_best = std::min(rebuild_best, Micros(Clock::now() - start) / 1000.0);
    }
    std::printf("20 bars, 20 gauges, 20 LEDs in 4 views: per-frame update %.2f us, the paint "
                "manager's whole pass %.2f us per frame (bare colour array + setMatrix on the "
                "instruments' own %zu geometries and %zu transforms: %.2f us; on 240 fresh "
                "geometries and transforms: %.2f us); rebuild of all after RefreshAll: %.2f ms\n",
                update_best, drawn_best, drawn.own_colours.size(), drawn.own_transforms.size(),
                own_best, fresh_best, rebuild_best);
    world.collection->DeleteAll();
  }
  if (!only_drawn) Report("instruments_60x4_vs_bare_settext", instruments_best, bare_best, true);
  Report("instruments_bar_gauge_led_60x4_update_vs_bare_colour_setmatrix", update_best, own_best,
         true);
  Report("instruments_bar_gauge_led_60x4_paint_pass_vs_bare_colour_setmatrix", drawn_best, own_best,
         false);
  Report("instruments_bar_gauge_led_60x4_paint_pass_vs_bare_fresh_geometries", drawn_best,
         fresh_best, false);
  std::printf("instruments_bar_gauge_led_60x4_rebuild_after_refreshall_ms %.3f - - -\n",
              rebuild_best);
  if (!only_drawn) {
    Report("instruments_60_overlapping_layout_vs_bare_settext_60", overlap_best, bare_best / kViews,
           false);
  }
  return 0;
}
