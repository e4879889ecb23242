// What a user changes in a property dialog or in the property grid is kept: every field of the
// body, observer, view, instrument and atmospherics dialogs is changed as a user changes it, the
// dialog is confirmed with OK, the project is saved through the real host model, opened again,
// and the object shows the value. Close puts back every field changed since the last Apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs_fixture.h"
#include "kt/base/text.h"
#include "kt/host/host.h"
#include "kt/kernel/projects.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/instruments/install.h"
#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/instrument_group.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/scene/static_body.h"
#include "scenorama/shell/document.h"
#include "scenorama/ui/dialogs/atmospherics_dialog.h"
#include "scenorama/ui/dialogs/instrument_dialog.h"
#include "scenorama/ui/dialogs/observer_dialog.h"
#include "scenorama/ui/dialogs/view_dialog.h"
#include "scenorama/ui/instrument_items.h"

namespace scenorama::ui::testing {
namespace {

namespace fs = std::filesystem;
using kt::kernel::Projects;
using scenorama::ui::dialogs::GetInstrumentPropertyDialog;

// Carries single edits through the whole way to disk and back. Each test copies the example
// project to a temporary folder, opens it in the host, changes something through a dialog or a
// model attribute, and compares the value read from the live objects before and after
// SaveAndReopen. The tables keep the action and the reading apart as functions that take the
// fixture. Closing the project ends the life of its objects, so those functions look everything up
// by name or pane each time.
class KeptEditsTest : public DialogsTest {
 protected:
  // The scratch folder is created here because Open names it in the host's settings. No project is
  // left open from before, so each test starts with its own copy.
  void SetUp() override {
    DialogsTest::SetUp();
    scenorama::instruments::InstallInstruments();
    scenorama::ui::dialogs::SetInstrumentStreamSource(&instrument_streams_);
    project_ = fs::path(temp_dir_) / "demo";
    fs::create_directories(fs::path(temp_dir_) / "scratch");
    Projects().CloseProject();
  }
  // The project is closed first, while the stream source and the instruments it may use are still
  // in place. The source points to a member of this fixture and must be reset before the fixture
  // goes.
  void TearDown() override {
    Projects().CloseProject();
    scenorama::ui::dialogs::SetInstrumentStreamSource(nullptr);
    DialogsTest::TearDown();
    scenorama::instruments::UninstallInstruments();
  }

 public:
  // The table's rows reach these.
  using DialogsTest::Atmospherics;
  using DialogsTest::streams_;
  using ViewsTest::Model;
  using ViewsTest::View;

  // A fresh copy of the example project, opened as a user opens it.
  void OpenFreshProject() {
    // Order matters: the project is closed before its files are removed, and the folder is gone
    // before the copy, since a recursive copy without an overwrite option reports an error for a
    // file that already exists. No edit of an earlier row is left behind.
    Projects().CloseProject();
    fs::remove_all(project_);
    fs::copy(fs::path(DemoScene()).parent_path().parent_path() / "projects" / "demo", project_,
             fs::copy_options::recursive);
    Open();
  }
  void Open() {
    // The host is started once and kept for later openings in the same test.
    if (!host_) StartHost();
    kt::host::Settings::Instance().Set(
        "Host.CommonSettingsFolder", kt::com::Variant((fs::path(temp_dir_) / "scratch").string()));
    // A failed assertion leaves only this method. The caller goes on, and its own checks then
    // fail.
    ASSERT_EQ(Projects().OpenProjectFolder(project_.string()), S_OK);
    // Every opening makes a new frame, so the stored pointer is renewed here and those from before
    // the close are not used again.
    frame_ = dynamic_cast<VhCChildFrame*>(App().GetActiveChildFrame());
    ASSERT_NE(frame_, nullptr);
    RunTimer();
  }
  // Closing between save and open is what makes the second reading count: the values then come
  // from the files and not from objects still in memory. The example project is not copied again,
  // so the saved files are the ones read.
  void SaveAndReopen() {
    ASSERT_EQ(Projects().SaveProject(), S_OK);
    Projects().CloseProject();
    Open();
  }
  // Gives the saved scene as raw text for checks on the file itself. Binary mode keeps the bytes
  // as they are. A file that cannot be opened gives an empty string.
  std::string SceneFileText() const {
    std::ifstream in(project_ / "Demo" / "Demo.xml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Returns null when the group has another class or no body has this name. BodyDialog uses that
  // to tell movable bodies from static ones.
  VhC3DMovableBody* Movable(const std::string& name) {
    auto* bodies = dynamic_cast<VhCMovableBodies*>(Scene()->GetMovableBodiesGroup(0));
    return bodies != nullptr ? bodies->FindBodyByName(name) : nullptr;
  }
  VhC3DStaticBody* Static(const std::string& name) {
    return dynamic_cast<VhC3DStaticBody*>(Scene()->GetStaticBodies()->FindObjectByName(name));
  }
  VhC3DObserver* Observer(const std::string& name) { return Observers().FindObserver(name); }
  // Null means that the collection has another class or that the name is not found. The rename
  // rows use this to see whether the new name exists.
  VhCInstrument* Instrument(const std::string& name) {
    auto* collection = dynamic_cast<VhCInstruments*>(Scene()->GetInstruments());
    return collection != nullptr ? dynamic_cast<VhCInstrument*>(collection->FindObjectByName(name))
                                 : nullptr;
  }

  // The dialogs, opened through their objects' items as a user opens them.
  VhC3DBodyConfigDlg& BodyDialog(VhC3DBody* body) {
    // A movable body is reached through its own body item and any other body through its navigator
    // item. Both lead to the same dialog class, so one lookup by type serves both.
    if (auto* movable = dynamic_cast<VhC3DMovableBody*>(body)) {
      movable->GetBodyItem().GetContextMenuItem()->ShowPropertiesDialog();
    } else {
      body->GetNavigatorItem()->GetContextMenuItem()->ShowPropertiesDialog();
    }
    return *FindOpenDialog<VhC3DBodyConfigDlg>();
  }
  // The returned reference is good until the dialog is closed. Callers fetch a new one for each
  // edit.
  VhCCameraPropertyDlg& ObserverDialog(VhC3DObserver* observer) {
    observer->GetObserverItem().GetContextMenuItem()->ShowPropertiesDialog();
    return *GetObserverPropertyDialog();
  }
  VhCWTViewPropertyDlg& ViewDialog(int pane) {
    // Views are opened by a double click on their item, where bodies, observers and instruments
    // use the context menu.
    View(pane)->GetNavigatorItem().OnDoubleClick();
    return *GetViewPropertyDialogWindow();
  }
  VhCInstrumentPropertyDlg& InstrumentDialog(VhCInstrument* instrument) {
    instrument->GetInstrumentItem()->GetContextMenuItem()->ShowPropertiesDialog();
    return *GetInstrumentPropertyDialog();
  }
  VhCAtmosphericsConfigDlg& AtmosphericsDialog() {
    Atmospherics().GetAtmosphericsItem().GetNavigatorItem()->OnDoubleClick();
    return *FindOpenDialog<VhCAtmosphericsConfigDlg>();
  }
  // The page of the key, shown as a click on its tab shows it.
  static kt::ui::Dialog& Shown(VhCAbstractTabPageManager& dialog, std::uint32_t key) {
    // Controls are worked only on the page in front, as a user must do it, so the page is selected
    // before it is handed out.
    dialog.SelectPage(key);
    return *Page(dialog, key);
  }
  // Returns void so that it can assert: a missing list or entry is reported together with its
  // text. Such a failure leaves only this helper, not the row that called it.
  static void Choose(kt::ui::Dialog& dialog, std::uint32_t list, const std::string& text) {
    auto* combo = dialog.Control<kt::ui::ComboBox>(list);
    ASSERT_NE(combo, nullptr);
    const int index = combo->FindStringExact(-1, text);
    ASSERT_GE(index, 0) << text;
    ASSERT_TRUE(combo->UserSelect(index));
  }
  // OK (the owner may delete the dialog once its window is gone): no dialog of its kind is left.
  template <class Dialog>
  static void Ok(Dialog& dialog) {
    // The reference must not be used after this line. The check below therefore searches by the
    // dialog's type, which is deduced from the argument, so the caller has to pass the concrete
    // class.
    dialog.SendMessage(kt::ui::WM_COMMAND, kt::ui::IDOK);
    EXPECT_EQ(FindOpenDialog<Dialog>(), nullptr) << "OK closes the dialog";
  }

  // One folder for the whole test; OpenFreshProject empties and refills it.
  fs::path project_;
  // Streams for instruments. The inherited streams_ is a separate source, used by the body row.
  FakeInstrumentStreams instrument_streams_;
};

// Puts several values into one string, so a row with more than one part still has a single
// expected text: 0, 0.2 and 0.05 give "0 0.2 0.05".
std::string Floats(std::initializer_list<float> values) {
  std::vector<std::string> parts;
  for (float v : values) parts.push_back(kt::FormatFloat(v));
  return kt::Join(parts, " ");
}

// One edit and the way to read it back. The read function runs twice, on the live objects and
// after reopening, and must give the same text both times. It must not keep pointers between the
// two calls.
struct Edit {
  const char* field;
  std::function<void(KeptEditsTest&)> change;  // as a user changes it, then OK
  std::function<std::string(KeptEditsTest&)> read;
  const char* expected;
};

// One row per field of the five dialogs, one per kind of value the property grid changes.
TEST_F(KeptEditsTest, EveryFieldSurvivesOkSaveAndReopen) {
  using T = KeptEditsTest;
  // Builds the change function for one edit field. The arguments are copied into the returned
  // function, which runs later in the loop.
  const auto body_edit = [](const char* body, std::uint32_t page, std::uint32_t id,
                            const char* text) {
    return [=](T& t) {
      // A movable body with the name is taken first, otherwise a static one. The two casts give
      // both branches the common base type that the conditional operator needs.
      VhC3DBodyConfigDlg& d =
          t.BodyDialog(t.Movable(body) != nullptr ? static_cast<VhC3DBody*>(t.Movable(body))
                                                  : static_cast<VhC3DBody*>(t.Static(body)));
      ASSERT_TRUE(Type(Shown(d, page), id, text));
      Ok(d);
    };
  };
  // Short lookups for the objects that many rows read. They search by name at each call, so they
  // also find the new object after reopening.
  const auto car = [](T& t) { return t.Movable("Car"); };
  const auto hall = [](T& t) { return t.Static("Hall"); };
  const auto chase = [](T& t) { return t.Observer("Chase"); };
  // For the six offset and rotation edits, which all work on the observer "Chase".
  const auto offset_edit = [](std::uint32_t id, const char* text) {
    return [=](T& t) {
      VhCCameraPropertyDlg& d = t.ObserverDialog(t.Observer("Chase"));
      ASSERT_TRUE(Type(Shown(d, ids::dlg::kObserverOffsetPage), id, text));
      Ok(d);
    };
  };
  // Takes the instrument's name as well, because the fields belong to different kinds: the scale
  // rows, for example, use "Engine speed" and the height row uses "Oil temperature".
  const auto instrument_edit = [](const char* name, std::uint32_t page, std::uint32_t id,
                                  const char* text) {
    return [=](T& t) {
      VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument(name));
      ASSERT_TRUE(Type(Shown(d, page), id, text));
      Ok(d);
    };
  };
  // Selects preset 0 before the dialog is opened, because the example scene is stored with another
  // preset and these rows edit the Custom one. OK follows here, so the row's function must not
  // close the dialog itself.
  const auto custom_atmospherics = [](std::function<void(T&, VhCAtmosphericsConfigDlg&)> change) {
    return [=](T& t) {
      t.Atmospherics().SelectPreset(0);  // Visualization > Atmospherics > Custom
      VhCAtmosphericsConfigDlg& d = t.AtmosphericsDialog();
      change(t, d);
      Ok(d);
    };
  };
  // Writes the typed value straight to the model attribute. No dialog is open, so there is no OK:
  // the object has to follow the attribute by itself.
  const auto grid = [](std::function<IModelObject*(T&)> object, const char* attribute,
                       kt::com::Variant typed) {
    return [=](T& t) {
      // As the property grid writes a value the user typed: into the object's attribute.
      IModelObject* o = object(t);
      ASSERT_NE(o, nullptr);
      scenorama::access::SetAttributeValue(o, attribute, typed);
    };
  };
  // Attributes with several numbers take them as one array value, as in the position and range
  // rows.
  const auto floats = [](std::initializer_list<float> values) {
    return kt::com::Variant(kt::com::SafeArray::FromFloats(values));
  };
  // Expected texts are in the units of the getter, which are not always those typed. Offsets,
  // sizes and transparency are typed in hundredths, so "30" is read back as 0.3, while angles,
  // body scales and ranges come back as typed.
  const Edit edits[] = {
      // The body dialog of a movable body: centre, scale, render page, stream.
      {"centre x", body_edit("Car", ids::dlg::kBodyCentrePage, ids::ctl::kBodyTranslationX, "1.25"),
       [=](T& t) { return kt::FormatFloat(car(t)->GetCenterTranslationX()); }, "1.25"},
      {"centre y", body_edit("Car", ids::dlg::kBodyCentrePage, ids::ctl::kBodyTranslationY, "-0.5"),
       [=](T& t) { return kt::FormatFloat(car(t)->GetCenterTranslationY()); }, "-0.5"},
      {"centre z", body_edit("Car", ids::dlg::kBodyCentrePage, ids::ctl::kBodyTranslationZ, "1.5"),
       [=](T& t) { return kt::FormatFloat(car(t)->GetCenterTranslationZ()); }, "1.5"},
      {"centre rotation x",
       body_edit("Car", ids::dlg::kBodyCentrePage, ids::ctl::kBodyRotationX, "10"),
       [=](T& t) { return kt::FormatFloat(car(t)->GetCenterRotationX()); }, "10"},
      {"centre rotation y",
       body_edit("Car", ids::dlg::kBodyCentrePage, ids::ctl::kBodyRotationY, "-20"),
       [=](T& t) { return kt::FormatFloat(car(t)->GetCenterRotationY()); }, "-20"},
      {"centre rotation z",
       body_edit("Car", ids::dlg::kBodyCentrePage, ids::ctl::kBodyRotationZ, "30"),
       [=](T& t) { return kt::FormatFloat(car(t)->GetCenterRotationZ()); }, "30"},
      {"scale x", body_edit("Car", ids::dlg::kBodyScalePage, ids::ctl::kBodyScaleX, "150"),
       [=](T& t) { return kt::FormatFloat(car(t)->GetScaleX()); }, "150"},
      {"scale y", body_edit("Car", ids::dlg::kBodyScalePage, ids::ctl::kBodyScaleY, "175"),
       [=](T& t) { return kt::FormatFloat(car(t)->GetScaleY()); }, "175"},
      {"scale z", body_edit("Car", ids::dlg::kBodyScalePage, ids::ctl::kBodyScaleZ, "80"),
       [=](T& t) { return kt::FormatFloat(car(t)->GetScaleZ()); }, "80"},
      {"render mode",
       [](T& t) {
         // Flat is read back as render mode 2.
         VhC3DBodyConfigDlg& d = t.BodyDialog(t.Movable("Car"));
         ASSERT_TRUE(Shown(d, ids::dlg::kBodyRenderPage)
                         .Control<kt::ui::Button>(ids::ctl::kBodyFlat)
                         ->Click());  // Flat
         Ok(d);
       },
       [=](T& t) { return std::to_string(car(t)->GetRenderMode()); }, "2"},
      {"transparency",
       [](T& t) {
         VhC3DBodyConfigDlg& d = t.BodyDialog(t.Movable("Car"));
         kt::ui::Dialog& render = Shown(d, ids::dlg::kBodyRenderPage);
         // The mode is chosen before the value is typed. Both are read back together, so the
         // expected "4 0.4" covers mode 4 and the 40 typed as a percentage.
         ASSERT_TRUE(
             render.Control<kt::ui::Button>(ids::ctl::kBodyTransparent)->Click());  // Transparent
         ASSERT_TRUE(Type(render, ids::ctl::kBodyTransparency, "40"));
         Ok(d);
       },
       [=](T& t) {
         return std::to_string(car(t)->GetRenderMode()) + " " +
                kt::FormatFloat(car(t)->GetTransparency());
       },
       "4 0.4"},
      {"dye colour",
       [](T& t) {
         VhC3DBodyConfigDlg& d = t.BodyDialog(t.Movable("Car"));
         auto* well = Shown(d, ids::dlg::kBodyRenderPage)
                          .Control<kt::ui::VHCColorWell>(ids::ctl::kBodyDyeWell);
         // Entry numbers count from 0, and 0 is also the result of a pick that worked.
         ASSERT_EQ(well->UserChoosePaletteEntry(1), 0);  // (110, 166, 199)
         Ok(d);
       },
       [=](T& t) {
         const VhTDyeSettings& dye = car(t)->GetDyeSettings();
         // The dye is kept as fractions of 1. Scaling by 255 and rounding gives the whole channel
         // values again: 110 is stored as about 0.431 and comes back as 110. The first number is
         // the enabled flag, which the pick has to turn on.
         return Floats({dye.enabled, std::round(dye.red * 255), std::round(dye.green * 255),
                        std::round(dye.blue * 255)});
       },
       "1 110 166 199"},
      {"stream",
       [](T& t) {
         // The streams are set before the dialog opens, so that its list can offer them. "WheelFR"
         // is third, and the body stores its position counted from 0, which is 2.
         t.streams_.point = "Network";
         t.streams_.bodies = {"Vehicle", "WheelFL", "WheelFR"};
         VhC3DBodyConfigDlg& d = t.BodyDialog(t.Movable("Car"));
         Choose(d, VhC3DBodyConfigDlg::kStreamList, "WheelFR");
         Ok(d);
       },
       [=](T& t) { return std::to_string(car(t)->GetSimulationDataIndex()); }, "2"},
      // The body dialog of a static body: its render page.
      {"static render mode",
       [](T& t) {
         // Opens through the navigator item, since "Hall" is a static body. WireFrame is read back
         // as mode 3.
         VhC3DBodyConfigDlg& d = t.BodyDialog(t.Static("Hall"));
         ASSERT_TRUE(Shown(d, ids::dlg::kBodyRenderPage)
                         .Control<kt::ui::Button>(ids::ctl::kBodyWireFrame)
                         ->Click());  // WireFrame
         Ok(d);
       },
       [=](T& t) { return std::to_string(hall(t)->GetRenderMode()); }, "3"},
      {"static transparency",
       [](T& t) {
         VhC3DBodyConfigDlg& d = t.BodyDialog(t.Static("Hall"));
         // As for the movable body, the Transparent button comes before the value; 25 is stored as
         // 0.25.
         kt::ui::Dialog& render = Shown(d, ids::dlg::kBodyRenderPage);
         ASSERT_TRUE(render.Control<kt::ui::Button>(ids::ctl::kBodyTransparent)->Click());
         ASSERT_TRUE(Type(render, ids::ctl::kBodyTransparency, "25"));
         Ok(d);
       },
       [=](T& t) { return kt::FormatFloat(hall(t)->GetTransparency()); }, "0.25"},
      {"static dye colour",
       [](T& t) {
         VhC3DBodyConfigDlg& d = t.BodyDialog(t.Static("Hall"));
         // The same palette as for the movable body, here with entry 5.
         ASSERT_EQ(Shown(d, ids::dlg::kBodyRenderPage)
                       .Control<kt::ui::VHCColorWell>(ids::ctl::kBodyDyeWell)
                       ->UserChoosePaletteEntry(5),
                   0);  // (200, 0, 29)
         Ok(d);
       },
       [=](T& t) {
         const VhTDyeSettings& dye = hall(t)->GetDyeSettings();
         return Floats({dye.enabled, std::round(dye.red * 255), std::round(dye.green * 255),
                        std::round(dye.blue * 255)});
       },
       "1 200 0 29"},
      // The observer dialog.
      {"observer name",
       [](T& t) {
         // The reading looks for the observer under its new name, both times. Before the change
         // there is no such observer, so the text would be "-".
         VhCCameraPropertyDlg& d = t.ObserverDialog(t.Observer("Chase"));
         d.SetDlgItemText(VhCCameraPropertyDlg::kNameEdit, "Pursuit");
         Ok(d);
       },
       [](T& t) { return std::string(t.Observer("Pursuit") != nullptr ? "Pursuit" : "-"); },
       "Pursuit"},
      {"observer body",
       [](T& t) {
         VhCCameraPropertyDlg& d = t.ObserverDialog(t.Observer("Chase"));
         // The body is read back by name, which shows that the link between observer and body was
         // saved and found again.
         Choose(d, VhCCameraPropertyDlg::kAttachedList, "Trailer");
         Ok(d);
       },
       [=](T& t) { return chase(t)->GetAttachedBodyName(); }, "Trailer"},
      {"observer behaviour",
       [](T& t) {
         VhCCameraPropertyDlg& d = t.ObserverDialog(t.Observer("Chase"));
         // The list shows the behaviour by name, and the observer stores it as a number, here 6.
         Choose(d, VhCCameraPropertyDlg::kBehaviourList, "Follow_Translation");
         Ok(d);
       },
       [=](T& t) { return std::to_string(chase(t)->GetBehaviour()); }, "6"},
      {"observer offset x", offset_edit(ids::ctl::kObserverTranslationX, "-3"),
       [=](T& t) { return kt::FormatFloat(chase(t)->GetOffsetTranslation().x()); }, "-3"},
      {"observer offset y", offset_edit(ids::ctl::kObserverTranslationY, "2.5"),
       [=](T& t) { return kt::FormatFloat(chase(t)->GetOffsetTranslation().y()); }, "2.5"},
      {"observer offset z", offset_edit(ids::ctl::kObserverTranslationZ, "4"),
       [=](T& t) { return kt::FormatFloat(chase(t)->GetOffsetTranslation().z()); }, "4"},
      {"observer rotation x", offset_edit(ids::ctl::kObserverRotationX, "15"),
       [=](T& t) { return kt::FormatFloat(chase(t)->GetOffsetRotation().x()); }, "15"},
      {"observer rotation y", offset_edit(ids::ctl::kObserverRotationY, "-10"),
       [=](T& t) { return kt::FormatFloat(chase(t)->GetOffsetRotation().y()); }, "-10"},
      {"observer rotation z", offset_edit(ids::ctl::kObserverRotationZ, "25"),
       [=](T& t) { return kt::FormatFloat(chase(t)->GetOffsetRotation().z()); }, "25"},
      // The view dialog.
      {"view name",
       [](T& t) {
         // Pane 1 is used by the view rows for the dialog. The row for the property grid uses pane
         // 2.
         VhCWTViewPropertyDlg& d = t.ViewDialog(1);
         d.SetDlgItemText(VhCWTViewPropertyDlg::kNameEdit, "Cockpit");
         Ok(d);
       },
       [](T& t) { return t.View(1)->GetName(); }, "Cockpit"},
      {"view angle",
       [](T& t) {
         VhCWTViewPropertyDlg& d = t.ViewDialog(1);
         // The angle edit is on the projection page, which has to be shown first.
         ASSERT_TRUE(Type(Shown(d, ids::dlg::kViewProjectionPage), ids::ctl::kViewAngle, "55"));
         Ok(d);
       },
       [](T& t) { return kt::FormatFloat(t.View(1)->GetViewAngle()); }, "55"},
      // The instrument dialog.
      {"instrument name",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Speed"));
         // As with the observer, the reading succeeds only if the instrument is found by the new
         // name.
         d.SetDlgItemText(VhCInstrumentPropertyDlg::kNameEdit, "Velocity");
         Ok(d);
       },
       [](T& t) { return std::string(t.Instrument("Velocity") != nullptr ? "Velocity" : "-"); },
       "Velocity"},
      {"instrument kind",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Speed"));
         // The change of kind makes another instrument object under the same name, so the lookup
         // by "Speed" finds the gauge, whose kind is 1.
         Choose(d, VhCInstrumentPropertyDlg::kKindList, "Gauge");
         Ok(d);
       },
       [](T& t) { return std::to_string(t.Instrument("Speed")->GetKind()); }, "1"},
      {"instrument attached body",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Speed"));
         // Only movable bodies and "static" can be chosen in this list, and the reading gives
         // "static" for an instrument without a body.
         Choose(d, VhCInstrumentPropertyDlg::kAttachedList, "Trailer");
         Ok(d);
       },
       [](T& t) {
         VhC3DMovableBody* body = t.Instrument("Speed")->GetAttachedBodyConst();
         return body != nullptr ? body->GetName() : std::string("static");
       },
       "Trailer"},
      {"instrument stream",
       [](T& t) {
         // Set before the dialog is opened, which reads its list from this source. Names and units
         // belong together by position.
         t.instrument_streams_.point = "Network";
         t.instrument_streams_.names = {"Speed", "Acceleration"};
         t.instrument_streams_.units = {"km/h", "m/s2"};
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Speed"));
         // The entry is one text, but the instrument stores signal and unit apart. The reading
         // joins them without brackets, so the split is tested too.
         Choose(d, VhCInstrumentPropertyDlg::kStreamList, "Acceleration [m/s2]");
         Ok(d);
       },
       [](T& t) {
         return t.Instrument("Speed")->GetSignalName() + " " + t.Instrument("Speed")->GetUnit();
       },
       "Acceleration m/s2"},
      {"instrument offset",
       instrument_edit("Speed", ids::dlg::kInstrumentAppearancePage,
                       VhCInstrumentAppearancePage::kOffsetX, "30"),
       [](T& t) { return kt::FormatFloat(t.Instrument("Speed")->GetOffset().x()); }, "0.3"},
      {"instrument offset y",
       instrument_edit("Speed", ids::dlg::kInstrumentAppearancePage,
                       VhCInstrumentAppearancePage::kOffsetY, "40"),
       [](T& t) { return kt::FormatFloat(t.Instrument("Speed")->GetOffset().y()); }, "0.4"},
      {"instrument width",
       instrument_edit("Engine speed", ids::dlg::kInstrumentAppearancePage,
                       VhCInstrumentAppearancePage::kWidth, "30"),
       [](T& t) { return kt::FormatFloat(t.Instrument("Engine speed")->GetSize().x()); }, "0.3"},
      {"instrument height",
       instrument_edit("Oil temperature", ids::dlg::kInstrumentAppearancePage,
                       VhCInstrumentAppearancePage::kHeight, "30"),
       [](T& t) { return kt::FormatFloat(t.Instrument("Oil temperature")->GetSize().y()); }, "0.3"},
      {"bar form",
       [](T& t) {
         // A click on the first radio button turns the bar horizontal and swaps its sides. The
         // expected text holds the form, 0, and both sides, so a swap that was lost in the save,
         // or done a second time on loading, would show.
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Oil temperature"));
         ASSERT_TRUE(Shown(d, ids::dlg::kInstrumentAppearancePage)
                         .Control<kt::ui::Button>(VhCInstrumentAppearancePage::kFirstRadio)
                         ->Click());  // Horizontal
         Ok(d);
       },
       [](T& t) {
         VhCInstrument* bar = t.Instrument("Oil temperature");
         return Floats(
             {static_cast<float>(bar->GetForm()), bar->GetSize().x(), bar->GetSize().y()});
       },
       "0 0.2 0.05"},
      {"LED form",
       [](T& t) {
         // The first radio button of an LED is Rectangle, read back as form 0.
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Brake light"));
         ASSERT_TRUE(Shown(d, ids::dlg::kInstrumentAppearancePage)
                         .Control<kt::ui::Button>(VhCInstrumentAppearancePage::kFirstRadio)
                         ->Click());  // Rectangle
         Ok(d);
       },
       [](T& t) { return std::to_string(t.Instrument("Brake light")->GetForm()); }, "0"},
      {"instrument range",
       instrument_edit("Speed", ids::dlg::kInstrumentRangePage, VhCInstrumentRangePage::kMaximum,
                       "300"),
       [](T& t) { return kt::FormatFloat(t.Instrument("Speed")->GetRange().y()); }, "300"},
      {"instrument range minimum",
       instrument_edit("Speed", ids::dlg::kInstrumentRangePage, VhCInstrumentRangePage::kMinimum,
                       "-20"),
       [](T& t) { return kt::FormatFloat(t.Instrument("Speed")->GetRange().x()); }, "-20"},
      {"instrument range colour",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Speed"));
         // Entry 3 of this palette is (0, 7, 96). The sun colour well further down has a palette
         // of its own, where the same entry is another colour.
         ASSERT_EQ(Shown(d, ids::dlg::kInstrumentRangePage)
                       .Control<kt::ui::VHCColorWell>(VhCInstrumentRangePage::kOverWell)
                       ->UserChoosePaletteEntry(3),
                   0);  // (0, 7, 96)
         Ok(d);
       },
       [](T& t) {
         // All three colours are fetched in one call, but only the one for values over the range
         // was changed and is compared.
         osg::Vec4f under, inside, over;
         t.Instrument("Speed")->GetRangeColors(under, inside, over);
         return Floats(
             {std::round(over.r() * 255), std::round(over.g() * 255), std::round(over.b() * 255)});
       },
       "0 7 96"},
      {"instrument predecimal",
       instrument_edit("Speed", ids::dlg::kInstrumentNumericPage,
                       VhCInstrumentNumericPage::kPredecimal, "4"),
       [](T& t) { return kt::FormatFloat(t.Instrument("Speed")->GetFormat().x()); }, "4"},
      {"instrument format",
       instrument_edit("Speed", ids::dlg::kInstrumentNumericPage,
                       VhCInstrumentNumericPage::kDecimals, "2"),
       [](T& t) { return kt::FormatFloat(t.Instrument("Speed")->GetFormat().y()); }, "2"},
      {"sub-numeric",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Oil temperature"));
         // One click is expected to show the sub-numeric, so the row relies on the example project
         // having it hidden for this bar.
         ASSERT_TRUE(Shown(d, ids::dlg::kInstrumentNumericPage)
                         .Control<kt::ui::Button>(VhCInstrumentNumericPage::kSubNumeric)
                         ->Click());
         Ok(d);
       },
       [](T& t) {
         // The sub-numeric belongs to the group class. If the instrument came back as another
         // class, the text would be "-" and the row would fail without using a null pointer.
         auto* bar = dynamic_cast<VhCInstrumentGroup*>(t.Instrument("Oil temperature"));
         return bar != nullptr ? std::to_string(bar->IsAnyChildVisible()) : std::string("-");
       },
       "1"},
      {"sub-numeric alignment",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Brake light"));
         kt::ui::Dialog& numeric = Shown(d, ids::dlg::kInstrumentNumericPage);
         // This click has to come first: the alignment buttons are disabled while the sub-numeric
         // is hidden.
         ASSERT_TRUE(
             numeric.Control<kt::ui::Button>(VhCInstrumentNumericPage::kSubNumeric)->Click());
         ASSERT_TRUE(numeric.Control<kt::ui::Button>(VhCInstrumentNumericPage::kFirstAlignment + 2)
                         ->Click());  // top right
         Ok(d);
       },
       [](T& t) {
         auto* led = dynamic_cast<VhCInstrumentGroup*>(t.Instrument("Brake light"));
         // Visibility and alignment are checked together, so the expected "1 2" needs both clicks
         // to be saved.
         return led != nullptr ? Floats({static_cast<float>(led->IsAnyChildVisible()),
                                         static_cast<float>(led->GetChildAlignment())})
                               : std::string("-");
       },
       "1 2"},
      {"instrument observer",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Speed"));
         // Links the instrument to an observer, read back by name. The text is "-" while it has
         // none.
         Choose(d, VhCInstrumentPropertyDlg::kObserverList, "Chase");
         Ok(d);
       },
       [](T& t) {
         VhC3DObserver* o = t.Instrument("Speed")->GetObserver();
         return o != nullptr ? o->GetName() : std::string("-");
       },
       "Chase"},
      {"instrument background",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Speed"));
         // One click is expected to turn the background off, so the row relies on it being on in
         // the example project.
         ASSERT_TRUE(Shown(d, ids::dlg::kInstrumentColourPage)
                         .Control<kt::ui::Button>(VhCInstrumentColorPage::kBackground)
                         ->Click());
         Ok(d);
       },
       [](T& t) { return std::to_string(t.Instrument("Speed")->IsBackgroundEnabled()); }, "0"},
      {"instrument colour",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Speed"));
         // The well on the colour page that changes the instrument's own colour, not one of its
         // range colours.
         ASSERT_EQ(Shown(d, ids::dlg::kInstrumentColourPage)
                       .Control<kt::ui::VHCColorWell>(VhCInstrumentColorPage::kInstrumentWell)
                       ->UserChoosePaletteEntry(5),
                   0);  // (200, 0, 29)
         Ok(d);
       },
       [](T& t) {
         const osg::Vec4f& c = t.Instrument("Speed")->GetInstrumentColor();
         // Channels are fractions of 1. Rounding after the scaling removes the small error of the
         // float, so 29 does not show as 28.999.
         return Floats({std::round(c.r() * 255), std::round(c.g() * 255), std::round(c.b() * 255)});
       },
       "200 0 29"},
      {"instrument background colour",
       [](T& t) {
         VhCInstrumentPropertyDlg& d = t.InstrumentDialog(t.Instrument("Speed"));
         // A separate well and getter from the row before, so a mix-up of the two colours would be
         // noticed.
         ASSERT_EQ(Shown(d, ids::dlg::kInstrumentColourPage)
                       .Control<kt::ui::VHCColorWell>(VhCInstrumentColorPage::kBackgroundWell)
                       ->UserChoosePaletteEntry(1),
                   0);  // (110, 166, 199)
         Ok(d);
       },
       [](T& t) {
         const osg::Vec4f& c = t.Instrument("Speed")->GetBackgroundColor();
         return Floats({std::round(c.r() * 255), std::round(c.g() * 255), std::round(c.b() * 255)});
       },
       "110 166 199"},
      {"instrument scale step",
       instrument_edit("Engine speed", ids::dlg::kInstrumentScalePage,
                       VhCInstrumentScalePage::kDelta, "500"),
       [](T& t) {
         // The scale belongs to a class of its own below the instrument. The five scale rows cast
         // to it and give "-" for an instrument without a scale.
         auto* gauge = dynamic_cast<VhCInstrumentScaled*>(t.Instrument("Engine speed"));
         return gauge != nullptr ? kt::FormatFloat(gauge->GetScaleDelta()) : std::string("-");
       },
       "500"},
      {"instrument scale minimum",
       instrument_edit("Engine speed", ids::dlg::kInstrumentScalePage,
                       VhCInstrumentScalePage::kMinimum, "500"),
       [](T& t) {
         // The range is a pair with the minimum in x and the maximum in y.
         auto* gauge = dynamic_cast<VhCInstrumentScaled*>(t.Instrument("Engine speed"));
         return gauge != nullptr ? kt::FormatFloat(gauge->GetScaleRange().x()) : std::string("-");
       },
       "500"},
      {"instrument scale maximum",
       instrument_edit("Engine speed", ids::dlg::kInstrumentScalePage,
                       VhCInstrumentScalePage::kMaximum, "8000"),
       [](T& t) {
         // The maximum is typed while the minimum keeps its stored value, so 8000 must be above
         // that to be taken.
         auto* gauge = dynamic_cast<VhCInstrumentScaled*>(t.Instrument("Engine speed"));
         return gauge != nullptr ? kt::FormatFloat(gauge->GetScaleRange().y()) : std::string("-");
       },
       "8000"},
      {"instrument scale start",
       instrument_edit("Engine speed", ids::dlg::kInstrumentScalePage,
                       VhCInstrumentScalePage::kStart, "1500"),
       [](T& t) {
         // The start of the scale is a value of its own, separate from the minimum.
         auto* gauge = dynamic_cast<VhCInstrumentScaled*>(t.Instrument("Engine speed"));
         return gauge != nullptr ? kt::FormatFloat(gauge->GetScaleStart()) : std::string("-");
       },
       "1500"},
      {"instrument scale count",
       instrument_edit("Engine speed", ids::dlg::kInstrumentScalePage,
                       VhCInstrumentScalePage::kCount, "4"),
       [](T& t) {
         // The count must be less than the scale step, or the edit refuses it. The small number 4
         // stays within that limit.
         auto* gauge = dynamic_cast<VhCInstrumentScaled*>(t.Instrument("Engine speed"));
         return gauge != nullptr ? kt::FormatFloat(gauge->GetScaleCount()) : std::string("-");
       },
       "4"},
      // The atmospherics dialog on a scene with the Custom atmospherics.
      {"sun elevation", custom_atmospherics([](T&, VhCAtmosphericsConfigDlg& d) {
         // The assertion leaves only this inner function, and the dialog is still confirmed with
         // OK afterwards.
         ASSERT_TRUE(
             Type(Shown(d, ids::dlg::kAtmosphericsLightsPage), ids::ctl::kSunElevation, "35"));
       }),
       [](T& t) { return kt::FormatFloat(t.Atmospherics().GetSunElevation()); }, "35"},
      {"sun azimuth", custom_atmospherics([](T&, VhCAtmosphericsConfigDlg& d) {
         // Typed on the same page as the elevation but in a run of its own, so the two do not hide
         // each other's failure.
         ASSERT_TRUE(
             Type(Shown(d, ids::dlg::kAtmosphericsLightsPage), ids::ctl::kSunAzimuth, "120"));
       }),
       [](T& t) { return kt::FormatFloat(t.Atmospherics().GetSunAzimuth()); }, "120"},
      {"sun intensity", custom_atmospherics([](T&, VhCAtmosphericsConfigDlg& d) {
         // The slider runs in hundredths: position 40 becomes an intensity of 0.4.
         Shown(d, ids::dlg::kAtmosphericsLightsPage)
             .Control<kt::ui::SliderCtrl>(ids::ctl::kSunLight)
             ->UserDrag(40);
       }),
       [](T& t) { return kt::FormatFloat(t.Atmospherics().GetSunLightIntensity()); }, "0.4"},
      {"head light intensity", custom_atmospherics([](T&, VhCAtmosphericsConfigDlg& d) {
         // Same scale as the slider for the sun: 25 becomes 0.25.
         Shown(d, ids::dlg::kAtmosphericsLightsPage)
             .Control<kt::ui::SliderCtrl>(ids::ctl::kHeadLight)
             ->UserDrag(25);
       }),
       [](T& t) { return kt::FormatFloat(t.Atmospherics().GetHeadLightIntensity()); }, "0.25"},
      {"sun colour", custom_atmospherics([](T&, VhCAtmosphericsConfigDlg& d) {
         // Entry 3 of the sun's palette is (255, 240, 140).
         ASSERT_EQ(Shown(d, ids::dlg::kAtmosphericsLightsPage)
                       .Control<kt::ui::VHCColorWell>(ids::ctl::kSunColour)
                       ->UserChoosePaletteEntry(3),
                   0);  // (255, 240, 140)
       }),
       [](T& t) {
         // The sun colour comes back as whole numbers up to 255, so no rounding is needed, only
         // the conversion to float for the list.
         std::int32_t r = 0, g = 0, b = 0;
         t.Atmospherics().GetSunLightColor(r, g, b);
         return Floats({static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)});
       },
       "255 240 140"},
      {"fog on, range, mode and colour", custom_atmospherics([](T&, VhCAtmosphericsConfigDlg& d) {
         kt::ui::Dialog& fog = Shown(d, ids::dlg::kAtmosphericsFogPage);
         // The fog is switched on first, then its values are set. This is the one row that changes
         // several fields before a single OK.
         ASSERT_TRUE(fog.Control<kt::ui::Button>(ids::ctl::kFogCheck)->Click());
         ASSERT_TRUE(Type(fog, ids::ctl::kFogRange, "150"));
         Choose(fog, ids::ctl::kFogMode, "exponential-squared");
         ASSERT_EQ(
             fog.Control<kt::ui::VHCColorWell>(ids::ctl::kFogColour)->UserChoosePaletteEntry(4), 0);
       }),
       [](T& t) {
         VhCAtmospherics& a = t.Atmospherics();
         std::uint8_t r = 0, g = 0, b = 0;
         a.GetFogColor(r, g, b);
         // In order: fog on, range 150, mode 2 for "exponential-squared", and the three channels
         // of palette entry 4.
         return Floats({a.IsFogEnabled() ? 1.0f : 0.0f, a.GetFogRange(),
                        static_cast<float>(a.GetFogMode()), static_cast<float>(r),
                        static_cast<float>(g), static_cast<float>(b)});
       },
       "1 150 2 160 209 255"},
      {"preset button", custom_atmospherics([](T&, VhCAtmosphericsConfigDlg& d) {
         // The button sets several values at once. The fog and its range of 40 are checked, as OK
         // and the save have to keep what the preset brought.
         ASSERT_TRUE(Shown(d, ids::dlg::kAtmosphericsPresetsPage)
                         .PressButton(ids::ctl::kPresetFoggy));  // Foggy
       }),
       [](T& t) {
         return Floats(
             {t.Atmospherics().IsFogEnabled() ? 1.0f : 0.0f, t.Atmospherics().GetFogRange()});
       },
       "1 40"},
      // The property grid.
      {"grid: body position",
       grid([](T& t) { return t.Movable("Car")->GetModelObject().Get(); }, "position",
            floats({0, 0, 2})),
       [=](T& t) { return kt::FormatFloat(car(t)->GetCenterTranslationZ()); }, "2"},
      {"grid: observer translation",
       grid([](T& t) { return t.Observer("Chase")->GetModelObject().Get(); }, "translation",
            floats({-6, 1, 3})),
       [=](T& t) { return kt::FormatFloat(chase(t)->GetOffsetTranslation().x()); }, "-6"},
      {"grid: view angle",
       grid(
           [](T& t) {
             // The view is reached through the model by its internal id, where the other rows of
             // the grid ask the object for its model object.
             return scenorama::access::GetObject(t.Model(), t.View(2)->GetInternalId()).Get();
           },
           "view_angle", kt::com::Variant(33.0f)),
       [](T& t) { return kt::FormatFloat(t.View(2)->GetViewAngle()); }, "33"},
      {"grid: instrument range",
       grid([](T& t) { return t.Instrument("Speed")->GetModelObject().Get(); }, "range",
            floats({5, 180})),
       [](T& t) { return kt::FormatFloat(t.Instrument("Speed")->GetRange().y()); }, "180"},
      {"grid: fog range",
       grid([](T& t) { return t.Atmospherics().GetModelObject().Get(); }, "fog_range",
            kt::com::Variant(777.0f)),
       [](T& t) { return kt::FormatFloat(t.Atmospherics().GetFogRange()); }, "777"},
  };
  // Each row starts from a new copy of the project, so rows do not depend on each other or on
  // their order. The trace names the field in a failure, and a failed row does not stop the ones
  // after it.
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.field);
    OpenFreshProject();
    edit.change(*this);
    // Checked before the save as well, to tell an edit that never reached the object from one that
    // was lost on its way to or from the file.
    EXPECT_EQ(edit.read(*this), edit.expected) << "the change is live";
    SaveAndReopen();
    EXPECT_EQ(edit.read(*this), edit.expected) << "saved and read again";
  }
}

// Close puts back what the dialog changed since the last Apply: the dye on the body's materials
// and in its object, the view angle of the last Apply.
TEST_F(KeptEditsTest, CloseRestoresEveryFieldChangedSinceTheLastApply) {
  OpenFreshProject();
  VhC3DMovableBody* car = Movable("Car");
  ASSERT_NE(car, nullptr);
  // The diffuse colours of the materials the body's node shows.
  const auto diffuse = [&] {
    // Collects the materials from the scene graph itself, so the test sees what is drawn and not
    // what the body says about its dye.
    VhCOsgNodeMaterialCollector collector;
    car->GetNode()->accept(collector);
    std::vector<osg::Vec4f> colours;
    for (const auto& [drawable, record] : collector.GetMaterialMap()) {
      colours.push_back(record->GetMaterial()->getDiffuse(osg::Material::FRONT));
    }
    // Sorted because the map's order need not be the same from one call to the next. Two lists can
    // then be compared by value.
    std::sort(colours.begin(), colours.end());
    return colours;
  };
  const std::vector<osg::Vec4f> before = diffuse();
  // Without materials both lists would be empty and equal, and the comparison after Close would
  // prove nothing.
  ASSERT_FALSE(before.empty());
  // The dye, then another render mode (the dyed body shows its model's copy).
  VhC3DBodyConfigDlg& body = BodyDialog(car);
  kt::ui::Dialog& render = Shown(body, ids::dlg::kBodyRenderPage);
  // Entry 5 is (200, 0, 29), the colour that the search in the saved file looks for at the end.
  ASSERT_EQ(render.Control<kt::ui::VHCColorWell>(ids::ctl::kBodyDyeWell)->UserChoosePaletteEntry(5),
            0);
  ASSERT_TRUE(render.Control<kt::ui::Button>(ids::ctl::kBodyFlat)->Click());  // Flat
  EXPECT_NE(diffuse(), before) << "the dye is live";
  // Nothing was applied, so the dye and the render mode both go back. The mode was changed after
  // the dye, so Close has to reach the materials the body showed before either change.
  EXPECT_TRUE(body.PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(diffuse(), before) << "Close takes the dye off the materials";
  // The flag in the settings must be off as well, or the next save would store the dye again.
  EXPECT_EQ(car->GetDyeSettings().enabled, 0.0f);
  // The view angle: applied, changed again, closed: the applied angle is the view's and the
  // saved one.
  VhCWTViewPropertyDlg& view = ViewDialog(1);
  // Three angles are in play: the stored one, 50 applied, and 30 typed later. After Close the view
  // must show 50, before and after the save.
  ASSERT_TRUE(Type(Shown(view, ids::dlg::kViewProjectionPage), ids::ctl::kViewAngle, "50"));
  EXPECT_TRUE(view.PressButton(ids::ctl::kViewApply));  // Apply
  ASSERT_TRUE(Type(Shown(view, ids::dlg::kViewProjectionPage), ids::ctl::kViewAngle, "30"));
  EXPECT_TRUE(view.PressButton(kt::ui::IDCANCEL));
  EXPECT_FLOAT_EQ(View(1)->GetViewAngle(), 50.0f);
  SaveAndReopen();
  EXPECT_FLOAT_EQ(View(1)->GetViewAngle(), 50.0f);
  // The body is looked up again, since its earlier pointer ended with the closed project.
  EXPECT_EQ(Movable("Car")->GetDyeSettings().enabled, 0.0f);
  // The file itself is searched too, in the form in which a dye of (200, 0, 29) would be written,
  // so a leftover is found even if loading ignored it.
  const std::string text = SceneFileText();
  EXPECT_EQ(text.find("<Attribute name=\"dye_color\" type=\"intTupel3\">200 0 29</Attribute>"),
            std::string::npos);
}

// Close after Apply and a further change, one row per dialog: the field shows the applied value,
// and the save holds it.
TEST_F(KeptEditsTest, CloseAfterApplyKeepsTheAppliedValueInEveryDialog) {
  using T = KeptEditsTest;
  // The rows open different dialogs through their common base, and each brings its own apply
  // command, page and edit. The functions name their return type because a lambda without one
  // would return the dialog by value instead of a reference.
  struct Row {
    const char* dialog;
    std::function<VhCTabPropertyDialog&(T&)> open;
    std::uint32_t apply, page, edit;
    const char* applied;
    const char* later;
    std::function<std::string(T&)> read;
    const char* expected;
  };
  // The value typed later differs from the applied one in each row, so a Close that kept it would
  // be noticed. In these fields the getter gives the number as typed, so the expected text equals
  // the applied one.
  const Row rows[] = {
      {"body centre z",
       [](T& t) -> VhCTabPropertyDialog& { return t.BodyDialog(t.Movable("Car")); },
       VhCTabPropertyDialog::kBody.apply_command, ids::dlg::kBodyCentrePage,
       ids::ctl::kBodyTranslationZ, "1.5", "3",
       [](T& t) { return kt::FormatFloat(t.Movable("Car")->GetCenterTranslationZ()); }, "1.5"},
      {"body scale x", [](T& t) -> VhCTabPropertyDialog& { return t.BodyDialog(t.Movable("Car")); },
       VhCTabPropertyDialog::kBody.apply_command, ids::dlg::kBodyScalePage, ids::ctl::kBodyScaleX,
       "150", "60", [](T& t) { return kt::FormatFloat(t.Movable("Car")->GetScaleX()); }, "150"},
      {"observer offset z",
       [](T& t) -> VhCTabPropertyDialog& { return t.ObserverDialog(t.Observer("Chase")); },
       VhCTabPropertyDialog::kObserver.apply_command, ids::dlg::kObserverOffsetPage,
       ids::ctl::kObserverTranslationZ, "4", "9",
       [](T& t) { return kt::FormatFloat(t.Observer("Chase")->GetOffsetTranslation().z()); }, "4"},
      {"view angle", [](T& t) -> VhCTabPropertyDialog& { return t.ViewDialog(1); },
       VhCTabPropertyDialog::kView.apply_command, ids::dlg::kViewProjectionPage,
       ids::ctl::kViewAngle, "50", "30",
       [](T& t) { return kt::FormatFloat(t.View(1)->GetViewAngle()); }, "50"},
      {"instrument range",
       [](T& t) -> VhCTabPropertyDialog& { return t.InstrumentDialog(t.Instrument("Speed")); },
       VhCTabPropertyDialog::kInstrument.apply_command, ids::dlg::kInstrumentRangePage,
       VhCInstrumentRangePage::kMaximum, "300", "120",
       [](T& t) { return kt::FormatFloat(t.Instrument("Speed")->GetRange().y()); }, "300"},
      {"atmospherics sun elevation",
       [](T& t) -> VhCTabPropertyDialog& {
         // The preset is chosen before the dialog opens, so it is part of the state the dialog
         // starts from, and Close does not take it back.
         t.Atmospherics().SelectPreset(0);  // Custom
         return t.AtmosphericsDialog();
       },
       VhCTabPropertyDialog::kAtmospherics.apply_command, ids::dlg::kAtmosphericsLightsPage,
       ids::ctl::kSunElevation, "35", "70",
       [](T& t) { return kt::FormatFloat(t.Atmospherics().GetSunElevation()); }, "35"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dialog);
    OpenFreshProject();
    VhCTabPropertyDialog& dialog = row.open(*this);
    // The page is shown before each of the two edits, because both times the control is worked as
    // a user would.
    ASSERT_TRUE(Type(Shown(dialog, row.page), row.edit, row.applied));
    EXPECT_TRUE(dialog.PressButton(row.apply));
    ASSERT_TRUE(Type(Shown(dialog, row.page), row.edit, row.later));
    // The last use of the dialog. The values below are read from the objects, fetched again by the
    // row's function.
    EXPECT_TRUE(dialog.PressButton(kt::ui::IDCANCEL));
    EXPECT_EQ(row.read(*this), row.expected) << "Close keeps the applied value";
    // The later value must not reach the file either, even though it was live in the object for a
    // while.
    SaveAndReopen();
    EXPECT_EQ(row.read(*this), row.expected) << "saved and read again";
  }
}

// The example scene is stored as Sunny with its own colours and fog: choosing Sunny again, and
// the atmospherics dialog's Close after a change it did not apply, leave every value as stored.
TEST_F(KeptEditsTest, TheScenesOwnAtmosphericsPresetAndCloseKeepItsLook) {
  OpenFreshProject();
  // Puts mode, sun, head light and fog into one text of twelve numbers, so a single comparison
  // covers them all. The azimuth and the fog mode are not part of it.
  const auto look = [&] {
    VhCAtmospherics& a = Atmospherics();
    std::int32_t sr = 0, sg = 0, sb = 0;
    a.GetSunLightColor(sr, sg, sb);
    // The fog colour comes as bytes and the sun colour as 32 bit integers, so each has variables
    // of its own type and is converted to float for the list.
    std::uint8_t fr = 0, fg = 0, fb = 0;
    a.GetFogColor(fr, fg, fb);
    return Floats({static_cast<float>(a.GetMode()), a.GetSunElevation(), a.GetSunLightIntensity(),
                   a.GetHeadLightIntensity(), static_cast<float>(sr), static_cast<float>(sg),
                   static_cast<float>(sb), a.IsFogEnabled() ? 1.0f : 0.0f, a.GetFogRange(),
                   static_cast<float>(fr), static_cast<float>(fg), static_cast<float>(fb)});
  };
  // Taken right after opening, before anything is chosen. All later comparisons are against this
  // text.
  const std::string stored = look();
  ASSERT_EQ(Atmospherics().GetMode(), 1) << "the example scene is Sunny";
  // The scene's values differ from those of the preset it names. Selecting the preset that is
  // already set must therefore not load the preset's values over them.
  Atmospherics().SelectPreset(1);  // Visualization > Atmospherics > Sunny
  EXPECT_EQ(look(), stored) << "choosing the scene's own preset";
  VhCAtmosphericsConfigDlg& dialog = AtmosphericsDialog();
  ASSERT_TRUE(Type(Shown(dialog, ids::dlg::kAtmosphericsLightsPage), ids::ctl::kSunElevation,
                   "5"));  // sun elevation, not applied
  // The elevation of 5 was live but not applied. Close has to bring back the scene's own values
  // and not those of the Sunny preset.
  EXPECT_TRUE(dialog.PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(look(), stored) << "Close";
  // The save comes after both the choice and the Close, so it also shows that neither left a
  // changed value in the model.
  SaveAndReopen();
  EXPECT_EQ(look(), stored) << "saved and read again";
}

}  // namespace
}  // namespace scenorama::ui::testing
