// The automation object model over the component as the host runs it: the component object's
// manager properties, the demo scene driven through them by name (list, move, read back, start,
// stop), geometry files, the scene manager's requests to the host and the property-grid
// provider registered at start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt/com/dispatch.h"
#include "kt/host/automation_objects.h"
#include "kt/host/host.h"
#include "kt/host/scene_requests.h"
#include "kt/ui/types.h"
#include "scenorama/access/host_model.h"
#include "scenorama/automation/managers.h"
#include "scenorama/automation/property_grid_provider.h"
#include "scenorama/automation/scene_generator.h"
#include "scenorama/ids.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/component_kinds.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/shell/automation_install.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/scenorama_impl.h"
#include "scenorama/ui/navigator_install.h"
#include "shell_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::shell::testing {
namespace {

using Names = std::vector<std::string>;
using kt::com::CallMethod;
using kt::com::GetProperty;
using kt::com::PutProperty;
using kt::com::Variant;

// A controller whose start and stop commands start and stop the data.
class CommandController final : public DataControllerPort {
 public:
  bool IsRunning() const override { return running; }
  bool IsReplayModeSet() const override { return false; }
  int Step() override { return 0; }
  // Only CN_COMMAND with the start or stop id counts as handled. A start that does not take effect
  // still returns true; the failure shows in running alone, which lets a test tell a refused start
  // from an unhandled command.
  bool OnCmdMsg(std::uint32_t id, int code, void*, kt::ui::HandlerInfo*) override {
    if (code != kt::ui::CN_COMMAND) return false;
    if (id == ids::cmd::kStartSimulation) running = start_works;
    if (id == ids::cmd::kStopSimulation) running = false;
    return id == ids::cmd::kStartSimulation || id == ids::cmd::kStopSimulation;
  }
  void StopCommand() override { running = false; }
  // Ignores start_works, unlike the start command, so a start that comes out false must have gone
  // through OnCmdMsg.
  void StartSimulation() override { running = true; }
  void StopSimulation() override { running = false; }
  void FillDataSourceMenu(IWFCommandList*) override {}
  bool running = false;
  bool start_works = true;  // false: the data points did not open
};

// The active data point as the scene sees it.
class DataPoint final : public scenorama::scene::SceneDataSource {
 public:
  std::string GetFirstActiveDataPointName() const override { return point; }
  std::vector<std::string> GetActiveBodyNames() const override { return bodies; }
  std::vector<std::string> GetActiveInstrumentNames() const override {
    // Counted so that a test can check how often the list is fetched. The counter is mutable
    // because the interface method is const.
    ++instrument_queries;
    return instruments;
  }
  // Empty until a test sets it, which the provider treats as no active point: the names below are
  // then not offered.
  std::string point;
  Names bodies;
  Names instruments;
  mutable int instrument_queries = 0;
};

Names Strings(const kt::com::SafeArray& array) {
  Names out;
  array.ToStrings(&out);
  return out;
}

Names Strings(const Variant& value) {
  // A value without an array becomes a marker text, so a comparison fails with a readable
  // difference instead of dereferencing null.
  return value.AsArray() != nullptr ? Strings(*value.AsArray()) : Names{"(no array)"};
}

// Installs the scene, navigator and automation parts around each test but leaves starting the host
// to the test, since some need a controller factory set first.
class AutomationModelTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    scenorama::scene::InstallComponentSceneKinds();
    scenorama::scene::InstallSceneFactory();
    scenorama::ui::InstallNavigatorItems();
    scenorama::shell::InstallAutomation();
    // Registers the address of a fixture member, so tests can change the data point at any moment
    // and the provider sees it on its next call.
    scenorama::scene::SetSceneDataSource(&point_);
  }
  void TearDown() override {
    // The host stops first, while the installed parts it may use are still in place. The data
    // source is cleared before the fixture, and point_ with it, is destroyed.
    StopHost();
    scenorama::scene::SetSceneDataSource(nullptr);
    scenorama::shell::UninstallAutomation();
    SetSceneKinds(nullptr);
    VhCOsgAssetManager::DestroyInstance();
    ShellTest::TearDown();
  }
  // Use instead of StartHost when the test needs a data controller. The factory is set before the
  // host starts so that the start can find it.
  void StartWithController() {
    SetDataControllerFactory([this] {
      auto made = std::make_unique<CommandController>();
      // The raw pointer is taken before ownership moves away. The fixture does not own the
      // controller, so commands_ must not be used after the host has stopped.
      commands_ = made.get();
      return std::unique_ptr<DataControllerPort>(std::move(made));
    });
    StartHost();
  }
  kt::com::ComPtr<IDispatch> Component() {
    // Takes the last component in the host's list, so the host must be running.
    return host_->Components().back().object.As<IDispatch>();
  }
  kt::com::ComPtr<IPropertyGridInfoProvider> Provider() {
    return kt::host::GetService<IPropertyGridInfoProvider>(IPropertyGridInfoProvider::kIid);
  }
  VhCScene3D* Scene() {
    VhCScenoramaDocument* document = App().GetSceneDocument();
    // Null without an open document, which the tests use to check that the scene is really there.
    return document != nullptr ? VhCScene3D::FromDocument(document) : nullptr;
  }
  // The demo scene as an experiment opens it: the document, then the scene's build.
  bool OpenDemoScene() {
    if (App().OpenSceneDocument(DemoScene()) != S_OK || Scene() == nullptr) return false;
    if (!Scene()->BuildFromModel(DemoScene(), false)) return false;
    // Follows the build because the bodies that observers refer to exist only from then on.
    Scene()->ReassignObservers();
    return true;
  }
  // Keeps the object alive in a ComPtr, as the Variant passed in is usually a temporary that ends
  // with the statement.
  static kt::com::ComPtr<IDispatch> Dispatch(const Variant& value) {
    return kt::com::ComPtr<IDispatch>(value.AsDispatch());
  }

  // Null unless the test started through StartWithController.
  CommandController* commands_ = nullptr;
  DataPoint point_;
};

// The whole path a script takes: component object -> managers -> object managers -> objects,
// every call late bound by name.
TEST_F(AutomationModelTest, AScriptDrivesTheDemoSceneThroughTheComponentObject) {
  StartWithController();
  ASSERT_TRUE(OpenDemoScene());
  auto component = Component();
  ASSERT_TRUE(component);

  auto visualization = Dispatch(GetProperty(component.Get(), "VisualizationManagement"));
  ASSERT_TRUE(visualization);
  auto movables = Dispatch(GetProperty(visualization.Get(), "MovableObjects"));
  auto statics = Dispatch(GetProperty(visualization.Get(), "StaticObjects"));
  ASSERT_TRUE(movables);
  ASSERT_TRUE(statics);

  // List.
  Names movable_names;
  // Item is used in two forms: here with an index from 0 to Count - 1 and a second argument,
  // further down with a name alone.
  const std::int32_t movable_count = GetProperty(movables.Get(), "Count").AsI4();
  for (std::int32_t i = 0; i < movable_count; ++i) {
    auto object = Dispatch(CallMethod(movables.Get(), "Item", {Variant(i), Variant(1)}));
    ASSERT_TRUE(object) << i;
    movable_names.push_back(GetProperty(object.Get(), "Name").AsBstr());
  }
  // Compares the order as well as the names; the provider's list is checked against the same
  // sequence later.
  EXPECT_EQ(movable_names,
            (Names{"Car", "Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR", "Trailer", "Crane arm"}));
  EXPECT_EQ(GetProperty(statics.Get(), "Count").AsI4(), 4);

  // Move and read back, on the body, in the model and through the object.
  auto car = Dispatch(CallMethod(movables.Get(), "Item", {Variant(std::string("car"))}));
  // The lookup uses "car" while the body is called "Car", so finding it shows that names are
  // matched without regard to case.
  ASSERT_TRUE(car);
  // 12.5 and 2.0 are exact in float, which the body stores, so the exact comparison as double
  // holds after the round trip.
  PutProperty(car.Get(), "PositionX", Variant(12.5));
  PutProperty(car.Get(), "ScaleY", Variant(2.0));
  EXPECT_DOUBLE_EQ(GetProperty(car.Get(), "PositionX").AsR8(), 12.5);
  EXPECT_DOUBLE_EQ(GetProperty(car.Get(), "ScaleY").AsR8(), 2.0);
  auto* body = dynamic_cast<VhC3DBody*>(Scene()->FindMovableBody("Car"));
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->GetCenterTranslationX(), 12.5f);
  // The script's Y scale is the body's Z scale, in percent: 2.0 arrives as 200.
  EXPECT_FLOAT_EQ(body->GetScaleZ(), 200.0f);
  // Each successful placement change selects the body, so after two changes to the car the
  // selection holds that one id.
  kt::com::SafeArray selection;
  ASSERT_EQ(App().GetAttributeModel()->GetSelection(&selection), S_OK);
  EXPECT_EQ(Strings(selection), Names{body->GetId()}) << "the moved body is the selection";
  auto road = Dispatch(CallMethod(statics.Get(), "Item", {Variant(std::string("Road"))}));
  ASSERT_TRUE(road);
  // For a static body the script's Y is the body's negated Z. Reading 5.0 back shows that the sign
  // is applied in both directions.
  PutProperty(road.Get(), "PositionY", Variant(5.0));
  EXPECT_DOUBLE_EQ(GetProperty(road.Get(), "PositionY").AsR8(), 5.0);

  // Start and stop.
  auto simulation = Dispatch(GetProperty(component.Get(), "SimulationManagement"));
  ASSERT_TRUE(simulation);
  EXPECT_EQ(CallMethod(simulation.Get(), "Start").AsVariantBool(), VARIANT_TRUE);
  EXPECT_EQ(CallMethod(simulation.Get(), "IsRunning").AsVariantBool(), VARIANT_TRUE);
  EXPECT_EQ(CallMethod(simulation.Get(), "Stop").AsVariantBool(), VARIANT_TRUE);
  EXPECT_EQ(CallMethod(simulation.Get(), "IsRunning").AsVariantBool(), VARIANT_FALSE);
  // Makes the next start command leave the controller stopped. Start has to report the resulting
  // state, not merely that the command was handled.
  commands_->start_works = false;
  EXPECT_EQ(CallMethod(simulation.Get(), "Start").AsVariantBool(), VARIANT_FALSE)
      << "the data did not start";

  // The provider answers for the same scene.
  auto provider = Provider();
  ASSERT_TRUE(provider);
  kt::com::SafeArray names;
  EXPECT_EQ(provider->GetMovableBodyNames(&names), S_OK);
  EXPECT_EQ(Strings(names), movable_names);
  EXPECT_EQ(provider->GetObserverNames(&names), S_OK);
  const Names observers = Strings(names);
  // Checks for one known observer and leaves the rest of the list open, unlike the movable names,
  // which are compared in full.
  EXPECT_NE(std::find(observers.begin(), observers.end(), "Free1"), observers.end());
  // Both the point name and the bodies are needed: the streams are offered only while a point is
  // named.
  point_.point = "demo-sim";
  point_.bodies = {"car", "trailer"};
  EXPECT_EQ(Strings(CallMethod(provider.As<IDispatch>().Get(), "GetBodyStreamChoices")),
            (Names{"Not connected", "car", "trailer"}));

  // Once the scene is gone, the objects and managers a script still holds answer as empty.
  App().CloseSceneDocuments();
  ASSERT_EQ(App().GetSceneDocument(), nullptr);
  // The script's object is still alive but its body is gone, so the name reads as empty and no
  // error is raised.
  EXPECT_EQ(GetProperty(car.Get(), "Name").AsBstr(), "");
  // 1.0 is within range, so the call gets as far as looking for the body. S_FALSE says that
  // nothing was moved, without being a COM failure.
  EXPECT_EQ(car.As<IKtMovableObject>()->put_PositionX(1.0), S_FALSE);
  // A raw pointer, so the reference gained from QueryInterface has to be released by hand below.
  IKtMovableObjectManager* manager = nullptr;
  ASSERT_EQ(movables->QueryInterface(IKtMovableObjectManager::kIid,
                                     reinterpret_cast<void**>(&manager)),
            S_OK);
  // Starts at 7 so that the 0 afterwards proves get_Count wrote the result even though it returned
  // E_POINTER.
  std::int32_t count = 7;
  EXPECT_EQ(manager->get_Count(&count), E_POINTER);
  EXPECT_EQ(count, 0);
  manager->Release();
  EXPECT_EQ(provider->GetMovableBodyNames(&names), S_OK);
  EXPECT_TRUE(Strings(names).empty());
}

TEST_F(AutomationModelTest, EachManagerPropertyMakesANewManagerOfItsInterface) {
  StartHost();
  auto scenorama = host_->Components().back().object.As<IScenorama>();
  ASSERT_TRUE(scenorama);
  using Getter = HRESULT (IScenorama::*)(IUnknown**);
  // Pairs each getter with the interface its result must support; the getters themselves return a
  // bare IUnknown.
  const struct {
    Getter getter;
    IID iid;
  } cases[] = {{&IScenorama::get_SimulationManagement, IKtSimulationManager::kIid},
               {&IScenorama::get_SceneManagement, IKtSceneManager::kIid},
               {&IScenorama::get_VisualizationManagement, IKtVisualizationManager::kIid}};
  for (const auto& c : cases) {
    EXPECT_EQ((scenorama.Get()->*c.getter)(nullptr), E_POINTER);
    // Both managers are held at the same time. If the first were released before the second was
    // made, its address could be reused and the comparison would prove nothing.
    kt::com::ComPtr<IUnknown> first;
    kt::com::ComPtr<IUnknown> second;
    ASSERT_EQ((scenorama.Get()->*c.getter)(first.Put()), S_OK);
    ASSERT_EQ((scenorama.Get()->*c.getter)(second.Put()), S_OK);
    EXPECT_NE(first.Get(), second.Get()) << "a new manager per call";
    kt::com::ComPtr<IUnknown> typed;
    EXPECT_EQ(first->QueryInterface(c.iid, typed.PutVoid()), S_OK);
  }
  // Without a scene the visualisation manager has no object managers: clients ask again.
  auto visualization = Dispatch(GetProperty(Component().Get(), "VisualizationManagement"));
  ASSERT_TRUE(visualization);
  // The failing getter surfaces as an exception because GetProperty turns a failed HRESULT into a
  // ComError.
  EXPECT_THROW(GetProperty(visualization.Get(), "MovableObjects"), kt::com::ComError);
  EXPECT_EQ(
      visualization.As<IKtVisualizationManager>()->get_FrameRate(nullptr), E_POINTER);
}

TEST_F(AutomationModelTest, GeometryFileReplacesTheModelOfABodyOfTheOpenScene) {
  StartHost();
  ASSERT_TRUE(OpenDemoScene());
  auto visualization = Dispatch(GetProperty(Component().Get(), "VisualizationManagement"));
  auto statics = Dispatch(GetProperty(visualization.Get(), "StaticObjects"));
  auto hall = Dispatch(CallMethod(statics.Get(), "Item", {Variant(std::string("Hall"))}));
  ASSERT_TRUE(hall);
  const std::string before = GetProperty(hall.Get(), "GeometryFile").AsBstr();
  const std::string road = GetProperty(
      Dispatch(CallMethod(statics.Get(), "Item", {Variant(std::string("Road"))})).Get(),
      "GeometryFile").AsBstr();
  // The two files must differ at the start, otherwise the replacement below would pass without
  // having done anything.
  ASSERT_NE(before, road);

  PutProperty(hall.Get(), "GeometryFile", Variant(road));
  EXPECT_EQ(GetProperty(hall.Get(), "GeometryFile").AsBstr(), road);
  auto* body = dynamic_cast<VhC3DBody*>(Scene()->GetStaticBodies()->FindObjectByName("Hall"));
  ASSERT_NE(body, nullptr);
  // The model attribute is checked apart from the body, since the change has to reach both. It
  // holds the path with its placeholder in front.
  EXPECT_EQ(
      scenorama::access::GetValueText(
          scenorama::access::RequireAttribute(body->GetModelObject().Get(), "file_path").Get()),
      "%Varnholt_Objects%\\Roads\\$course\\course.dae");

  // A file that gives no model: the error text, the body keeps its model.
  osg::Group* node = body->GetNode();
  // This is the error PutGeometryFile raises when the load gives no model; the late-bound call
  // throws it as a ComError.
  EXPECT_THROW(PutProperty(hall.Get(), "GeometryFile", Variant(std::string("/no/such.dae"))),
               kt::com::ComError);
  // The same node pointer means that the body's model was not taken down and rebuilt during the
  // failed load.
  EXPECT_EQ(body->GetNode(), node);
  EXPECT_EQ(GetProperty(hall.Get(), "GeometryFile").AsBstr(), road);
}

TEST_F(AutomationModelTest, TheGeneratorsReplaceGeometryGoesThroughTheApplication) {
  StartHost();
  ASSERT_TRUE(OpenDemoScene());
  auto* hall = dynamic_cast<VhC3DBody*>(Scene()->GetStaticBodies()->FindObjectByName("Hall"));
  auto* road = dynamic_cast<VhC3DBody*>(Scene()->GetStaticBodies()->FindObjectByName("Road"));
  ASSERT_NE(hall, nullptr);
  ASSERT_NE(road, nullptr);
  const std::string road_file = road->GetModelFilePath();
  // Guards the test's meaning: with equal files, neither call below could show an effect.
  ASSERT_NE(hall->GetModelFilePath(), road_file);
  kt::com::ComPtr<VHIVisualization_SceneGeneratorImpl> generator =
      VHIVisualization_SceneGeneratorImpl::Create();
  ASSERT_TRUE(generator);
  // An unknown id changes nothing; a known one takes the file.
  EXPECT_EQ(generator->ReplaceGeometry("{00000000-0000-0000-0000-000000000000}", road_file), S_OK);
  EXPECT_NE(hall->GetModelFilePath(), road_file);
  // S_OK comes back for the unknown id as well, so the return value says nothing about success;
  // the path on the body does.
  EXPECT_EQ(generator->ReplaceGeometry(hall->GetId(), road_file), S_OK);
  EXPECT_EQ(hall->GetModelFilePath(), road_file);
}

TEST_F(AutomationModelTest, SceneRequestsReachTheHostsServiceAndItsFailuresComeBack) {
  StartHost();
  auto scene = Dispatch(GetProperty(Component().Get(), "SceneManagement"));
  ASSERT_TRUE(scene);
  // One request goes late bound by name and the next through the typed interface. Both must end in
  // the same list, in the order sent.
  CallMethod(scene.Get(), "SendSceneRequest", {Variant(std::string("show Hall"))});
  auto manager = scene.As<IKtSceneManager>();
  EXPECT_EQ(manager->SendSceneRequest("hide Hall"), S_OK);
  EXPECT_EQ(kt::host::GetSceneRequests(), (Names{"show Hall", "hide Hall"}));
  // Reloading adds no entry to the request list: it still holds two at the end of the test.
  EXPECT_EQ(manager->ReloadScene(), S_OK);
  CallMethod(scene.Get(), "ReloadScene");

  // A service without the interface takes nothing; no service at all is the registry's error.
  auto registry = kt::host::GetServiceRegistry();
  // The provider stands in as a service that lacks the request interface. Sending then succeeds,
  // yet the text is not recorded.
  ASSERT_EQ(registry->RegisterService(Provider().Get(), kt::host::SID_SceneRequestService),
            S_OK);
  EXPECT_EQ(manager->SendSceneRequest("lost"), S_OK);
  ASSERT_EQ(registry->RevokeService(kt::host::SID_SceneRequestService), S_OK);
  EXPECT_EQ(manager->SendSceneRequest("lost"), E_NOINTERFACE);
  // Still the first two requests, so neither "lost" text arrived, whether the call returned S_OK
  // or E_NOINTERFACE.
  EXPECT_EQ(kt::host::GetSceneRequests().size(), 2u);
}

TEST_F(AutomationModelTest, ProviderListsAreNeverNullAndSayNotConnectedWithoutData) {
  StartHost();
  auto provider = Provider();
  ASSERT_TRUE(provider) << "registered at start-up";
  kt::com::SafeArray list;
  // No controller: the one element, not a null array.
  EXPECT_EQ(provider->GetBodyStreamChoices(&list), S_OK);
  EXPECT_EQ(Strings(list), Names{"Not connected"});
  // Without a controller the two lists differ: body streams fall back to a single entry,
  // instrument signals fail.
  EXPECT_EQ(provider->GetInstrumentSignalChoices(&list), E_FAIL);
  // No scene: empty arrays.
  EXPECT_EQ(provider->GetMovableBodyNames(&list), S_OK);
  // The same array held "Not connected" a moment ago, so finding it empty shows that the call
  // replaced its content.
  EXPECT_TRUE(Strings(list).empty());
  EXPECT_EQ(provider->GetObserverNames(&list), S_OK);
  EXPECT_TRUE(Strings(list).empty());
  // Null out-parameters.
  EXPECT_EQ(provider->GetBodyStreamChoices(nullptr), E_POINTER);
  EXPECT_EQ(provider->GetMovableBodyNames(nullptr), E_POINTER);
  EXPECT_EQ(provider->GetObserverNames(nullptr), E_POINTER);
  // E_FAIL where the other lists give E_POINTER. The next test gets the same code with a
  // controller present, so a null argument does not change it.
  EXPECT_EQ(provider->GetInstrumentSignalChoices(nullptr), E_FAIL);
}

TEST_F(AutomationModelTest, ProviderListsTheActiveDataPointsStreamsAndInstruments) {
  StartWithController();
  auto provider = Provider();
  ASSERT_TRUE(provider);
  kt::com::SafeArray list;
  // A body is listed but the point name is still empty; the provider must look at the name before
  // it offers the bodies.
  point_.bodies = {"car"};  // no active point: its names are not offered
  EXPECT_EQ(provider->GetBodyStreamChoices(&list), S_OK);
  EXPECT_EQ(Strings(list), Names{"Not connected"});
  point_.point = "demo-sim";
  EXPECT_EQ(provider->GetBodyStreamChoices(&list), S_OK);
  // The fixed entry comes first, so names are shifted by one: "car" is element 0 of bodies and
  // element 1 of the choices.
  EXPECT_EQ(Strings(list), (Names{"Not connected", "car"}));
  point_.instruments = {"Speed", "Engine speed"};
  EXPECT_EQ(provider->GetInstrumentSignalChoices(&list), S_OK);
  EXPECT_EQ(Strings(list), (Names{"Not connected", "Speed", "Engine speed"}));
  // One call for the instrument choices makes one query, and the earlier calls for body streams
  // made none.
  EXPECT_EQ(point_.instrument_queries, 1);
  EXPECT_EQ(provider->GetInstrumentSignalChoices(nullptr), E_FAIL);
}

}  // namespace
}  // namespace scenorama::shell::testing
