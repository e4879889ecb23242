// The body dialog opened from a movable body's navigator item on the scene window.
#include "scenorama/ui/dialogs/body_dialog.h"

#include <memory>

#include "dialogs_fixture.h"
#include "scenorama/ids.h"
#include "scenorama/scene/static_body.h"

namespace scenorama::ui::testing {
namespace {

constexpr std::uint32_t kStreams = VhC3DBodyConfigDlg::kStreamList;

// Opens the dialog through the context menu item of the body's navigator item, then finds it by
// type among the top-level windows.
class BodyDialogTest : public DialogsTest {
 protected:
  VhC3DBodyConfigDlg& Open(VhC3DMovableBody* body) {
    body->GetBodyItem().GetContextMenuItem()->ShowPropertiesDialog();
    VhC3DBodyConfigDlg* dialog = FindOpenDialog<VhC3DBodyConfigDlg>();
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }
  kt::ui::ComboBox* Streams(VhC3DBodyConfigDlg& d) { return d.Control<kt::ui::ComboBox>(kStreams); }
};

TEST_F(BodyDialogTest, AMovableBodyGetsThreePagesAndItsStreams) {
  OpenWindow();
  // The fake source gives body names only for the active data point, so both are set before the
  // dialog opens and fills its list.
  streams_.point = "Live";
  streams_.bodies = {"chassis", "wheel"};
  VhC3DMovableBody* body = AddBody("Car");
  body->ConnectToStream(1, "wheel");
  VhC3DBodyConfigDlg& d = Open(body);
  auto* tabs = d.Control<kt::ui::TabCtrl>(ids::ctl::kBodyTabs);
  ASSERT_EQ(tabs->GetItemCount(), 3);
  EXPECT_EQ(tabs->GetItemText(0), "&Center");
  EXPECT_EQ(tabs->GetItemText(2), "&Render");
  EXPECT_EQ(d.GetDlgItemText(ids::ctl::kBodyNameLabel), "Car");
  // Two streams plus the leading "Not connected" entry make three, so stream n stands at entry n +
  // 1 and the body's stream 1 is entry 2.
  ASSERT_EQ(Streams(d)->GetCount(), 3);
  EXPECT_EQ(Streams(d)->GetLBText(0), "Not connected");
  EXPECT_EQ(Streams(d)->GetCurSel(), 2);
  // "Not connected" disconnects at once; Close connects the snapshot's stream again.
  ASSERT_TRUE(Streams(d)->UserSelect(0));
  EXPECT_EQ(body->GetSimulationDataIndex(), -1);
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(body->GetSimulationDataIndex(), 1);
  EXPECT_EQ(FindOpenDialog<VhC3DBodyConfigDlg>(), nullptr);
  EXPECT_FALSE(scenorama::scene::IsBodyDialogOpen());
  // The whole run from opening to Close asks the stream source for exactly one refresh, with the
  // argument 0.
  EXPECT_EQ(streams_.refreshes, (std::vector<int>{0}));
}

// With one known stream, index 5 has no place in the list and gets an extra entry at the end: "Not
// connected", "chassis" and the body's own stream.
TEST_F(BodyDialogTest, AnIndexBeyondTheListKeepsItsOwnEntry) {
  OpenWindow();
  streams_.point = "Live";
  streams_.bodies = {"chassis"};
  VhC3DMovableBody* body = AddBody("Car");
  body->ConnectToStream(5, "far body");
  VhC3DBodyConfigDlg& d = Open(body);
  ASSERT_EQ(Streams(d)->GetCount(), 3);
  EXPECT_EQ(Streams(d)->GetCurSel(), 2);
  EXPECT_EQ(Streams(d)->GetLBText(2), body->GetSimulationDataStream());
  ASSERT_TRUE(Streams(d)->UserSelect(1));
  EXPECT_EQ(body->GetSimulationDataIndex(), 0);
  // Going away and coming back shows that the extra entry remembers index 5; its place in the list
  // alone would give 2 - 1 = 1.
  ASSERT_TRUE(Streams(d)->UserSelect(2));
  EXPECT_EQ(body->GetSimulationDataIndex(), 5);
}

TEST_F(BodyDialogTest, TransparentTogglesTheEditWhichKeepsItsValue) {
  OpenWindow();
  VhC3DMovableBody* body = AddBody("Car");
  // Set while the body is not in the transparent mode, so the value exists although its edit
  // starts disabled.
  body->SetTransparency(0.25f);
  VhC3DBodyConfigDlg& d = Open(body);
  ASSERT_TRUE(d.Control<kt::ui::TabCtrl>(ids::ctl::kBodyTabs)->UserSelect(2));
  kt::ui::Dialog& render = *Page(d, ids::dlg::kBodyRenderPage);
  EXPECT_FALSE(render.GetDlgItem(ids::ctl::kBodyTransparency)->IsWindowEnabled());
  ASSERT_TRUE(render.Control<kt::ui::Button>(ids::ctl::kBodyTransparent)->Click());
  EXPECT_EQ(body->GetRenderMode(), 4);
  EXPECT_TRUE(render.GetDlgItem(ids::ctl::kBodyTransparency)->IsWindowEnabled());
  ASSERT_TRUE(Type(render, ids::ctl::kBodyTransparency, "60"));
  // The edit works in percent and the body in fractions: 60 becomes 0.6.
  EXPECT_FLOAT_EQ(body->GetTransparency(), 0.6f);
  ASSERT_TRUE(render.Control<kt::ui::Button>(ids::ctl::kBodyFlat)->Click());
  EXPECT_EQ(body->GetRenderMode(), 2);
  EXPECT_FALSE(render.GetDlgItem(ids::ctl::kBodyTransparency)->IsWindowEnabled());
  // Leaving the transparent mode disables the edit but must not clear or reset its text.
  EXPECT_EQ(render.GetDlgItemText(ids::ctl::kBodyTransparency), "60");
  // The dye well starts undefined and dyes the body.
  auto* well = render.Control<kt::ui::VHCColorWell>(ids::ctl::kBodyDyeWell);
  EXPECT_TRUE(well->IsUndefined());
  ASSERT_EQ(well->UserChoosePaletteEntry(1), 0);
  EXPECT_FALSE(well->IsUndefined());
  // The flag is a float in which 0.0 means that the dye is off.
  EXPECT_NE(body->GetDyeSettings().enabled, 0.0f);
  // Close puts mode, transparency and dye back.
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  // The body was never given a mode in this test, so 1 is the mode it had when the dialog opened.
  EXPECT_EQ(body->GetRenderMode(), 1);
  EXPECT_FLOAT_EQ(body->GetTransparency(), 0.25f);
  EXPECT_EQ(body->GetDyeSettings().enabled, 0.0f);
}

TEST_F(BodyDialogTest, CloseRightAfterOpeningChangesNothing) {
  OpenWindow();
  VhC3DMovableBody* body = AddBody("Car");
  // Unusual values in several fields, so that one that is reset or rounded on the way through the
  // dialog shows up in the comparison.
  body->SetSpareValue3(7.5f);
  body->SetCenterRotationY(12.0f);
  body->SetScaleZ(150.0f);
  // The dye is off but has colour values; these must survive too, which the check of red for 0.2
  // covers.
  body->SetDyeSettings({0.0f, 0.2f, 0.4f, 0.6f});
  VhCBodyConfDataObject before;
  before.ReadFrom(static_cast<VhC3DBody*>(body));
  VhC3DBodyConfigDlg& d = Open(body);
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  VhCBodyConfDataObject after;
  after.ReadFrom(static_cast<VhC3DBody*>(body));
  EXPECT_EQ(after.spare, before.spare);
  EXPECT_EQ(after.centerRotation, before.centerRotation);
  EXPECT_EQ(after.scale, before.scale);
  EXPECT_EQ(after.dye.red, 0.2f);
  EXPECT_EQ(after.dye.enabled, 0.0f);
  EXPECT_EQ(after.renderMode, before.renderMode);
  EXPECT_EQ(after.streamIndex, before.streamIndex);
  // Comparing the sizes first catches added or lost materials; the at() in the loop then throws if
  // a drawable of the first snapshot is missing from the second.
  ASSERT_EQ(after.materials.size(), before.materials.size());
  for (const auto& [drawable, record] : before.materials) {
    EXPECT_EQ(after.materials.at(drawable)->GetDiffuse(), record->GetDiffuse());
  }
}

TEST_F(BodyDialogTest, EditsAreLiveAndOkAppliesAndCloses) {
  OpenWindow();
  VhC3DMovableBody* body = AddBody("Car");
  VhC3DBodyConfigDlg& d = Open(body);
  EXPECT_TRUE(body->IsBoundingBoxShown()) << "while the dialog is open";
  ASSERT_TRUE(Type(*Page(d, ids::dlg::kBodyCentrePage), ids::ctl::kBodyTranslationX, "1.5"));
  EXPECT_FLOAT_EQ(body->GetCenterTranslationX(), 1.5f);
  ASSERT_TRUE(d.Control<kt::ui::TabCtrl>(ids::ctl::kBodyTabs)->UserSelect(1));
  ASSERT_TRUE(Type(*Page(d, ids::dlg::kBodyScalePage), ids::ctl::kBodyScaleY,
                   "-1"));  // below the range: refused, not applied
  // The body keeps the scale it had, as a refused text stays in the edit and goes no further.
  EXPECT_FLOAT_EQ(body->GetScaleY(), 100.0f);
  // The bad text is still in the edit, so this first OK is refused; only after 200 is typed does
  // the second one close the dialog.
  EXPECT_TRUE(d.PressButton(kt::ui::IDOK));
  EXPECT_NE(FindOpenDialog<VhC3DBodyConfigDlg>(), nullptr) << "the invalid scale keeps it open";
  EXPECT_TRUE(body->IsBoundingBoxShown()) << "and its box";
  ASSERT_TRUE(Type(*Page(d, ids::dlg::kBodyScalePage), ids::ctl::kBodyScaleY, "200"));
  EXPECT_TRUE(d.PressButton(kt::ui::IDOK));
  EXPECT_EQ(FindOpenDialog<VhC3DBodyConfigDlg>(), nullptr);
  EXPECT_FALSE(body->IsBoundingBoxShown()) << "OK takes the box away with the dialog";
  EXPECT_FLOAT_EQ(body->GetScaleY(), 200.0f);
  // The translation was typed before the refused OK and must still be there after the accepted
  // one.
  EXPECT_FLOAT_EQ(body->GetCenterTranslationX(), 1.5f);
  // One request more than in the test above that ends with Close, where the list holds a single 0.
  EXPECT_EQ(streams_.refreshes, (std::vector<int>{0, 0}));
}

TEST_F(BodyDialogTest, AStaticBodyGetsOnlyTheRenderPage) {
  OpenWindow();
  // The source does offer a body, so the disabled stream list checked below cannot be explained by
  // an empty list.
  streams_.point = "Live";
  streams_.bodies = {"chassis"};
  auto* body = new VhC3DStaticBody(Scene()->GetDocument(), Scene()->GetStaticBodies(), "Tower", "",
                                   osg::Matrixd::identity(), 1, std::string());
  body->GetNavigatorItem()->GetContextMenuItem()->ShowPropertiesDialog();
  VhC3DBodyConfigDlg* d = FindOpenDialog<VhC3DBodyConfigDlg>();
  ASSERT_NE(d, nullptr);
  auto* tabs = d->Control<kt::ui::TabCtrl>(ids::ctl::kBodyTabs);
  ASSERT_EQ(tabs->GetItemCount(), 1);
  EXPECT_EQ(tabs->GetItemText(0), "&Render");
  EXPECT_FALSE(Streams(*d)->IsWindowEnabled());
  EXPECT_EQ(d->GetVisiblePage(), Page(*d, ids::dlg::kBodyRenderPage));
  // Esc hides it; the item's next request shows the same dialog again.
  kt::ui::SimulateKeyStroke(d->GetHandle(), kt::ui::VK_ESCAPE);
  EXPECT_FALSE(d->IsWindowVisible());
  body->GetNavigatorItem()->GetContextMenuItem()->ShowPropertiesDialog();
  EXPECT_EQ(FindOpenDialog<VhC3DBodyConfigDlg>(), d);
  EXPECT_TRUE(d->IsWindowVisible());
  EXPECT_TRUE(d->PressButton(kt::ui::IDCANCEL));
  EXPECT_FALSE(scenorama::scene::IsBodyDialogOpen());
}

// A snapshot deleted through the framework's base frees its materials and strings.
TEST_F(BodyDialogTest, ASnapshotDeletedThroughTheBaseIsClean) {
  OpenWindow();
  VhC3DMovableBody* body = AddBody("Car");
  // Held by the base type, so the delete reaches the derived members only through a virtual
  // destructor.
  std::unique_ptr<VhCAbstractPageDataObject> snapshot = std::make_unique<VhCBodyConfDataObject>();
  snapshot->ReadFrom(static_cast<VhC3DBody*>(body));
  // Without materials in the snapshot the delete below would have little to free and the test
  // would show nothing.
  EXPECT_FALSE(static_cast<VhCBodyConfDataObject*>(snapshot.get())->materials.empty());
  snapshot.reset();
}

}  // namespace
}  // namespace scenorama::ui::testing
