// Drops on the navigator tree: which object takes which drag format (link or nothing), body
// streams connecting movable bodies, body names giving tracks clones, and payloads that cannot
// be read.
#include <map>

#include "kt/ui/clipboard.h"
#include "kt/ui/controls.h"
#include "scenorama/routing/motion_data_payload.h"
#include "scenorama/routing/motion_data_selector.h"
#include "scenorama/shell/app.h"
#include "scenorama/ui/navigator_item.h"
#include "track_fixture.h"

namespace scenorama::routing::testing::track {
namespace {

// Fixture with a real tree window and a registered drop target, so each drop is aimed at a screen
// point and the target has to find the object from the tree entry there. Tests get a point from
// On(), which creates the entry on first use, build data with Stream() or Movable(), and pass both
// to Drop() or straight to OnDragOver().
class MotionDataDropTest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    ASSERT_TRUE(parent_.Create("Static", "", kt::ui::WS_VISIBLE, {0, 0, 600, 800}, 0));
    ASSERT_TRUE(tree_.Create(kt::ui::WS_VISIBLE | kt::ui::TVS_LINESATROOT, {0, 0, 600, 800},
                             parent_.GetHandle(), 2));
    SetNavigatorTreeControl(&tree_);
    ASSERT_TRUE(target_.Register(&tree_));
    EXPECT_TRUE(target_.IsAutoExpandEnabled());
    EXPECT_TRUE(target_.IsAutoScrollEnabled());
  }
  void TearDown() override {
    // The target lets go of the tree while the window still exists, and the shared tree pointer is
    // cleared before the scene goes. The windows are destroyed last, child before parent.
    target_.Revoke();
    SetNavigatorTreeControl(nullptr);
    manager_.reset();
    TrackTest::TearDown();
    tree_.DestroyWindow();
    parent_.DestroyWindow();
  }
  // A point on the label of an entry of the object's navigator item (an entry of its own at the
  // root, so that the scene build, which these tests leave out, is not needed).
  kt::ui::Point On(VhCKinetraAbstractNavigatorObject* object) {
    EXPECT_NE(object, nullptr);
    // A point outside the tree, so a drop aimed at it can't land on another object's entry.
    if (object == nullptr || object->GetNavigatorItem() == nullptr) return {-1, -1};
    // The map gives 0 for an object seen for the first time, which marks it as not yet inserted.
    // The reference stores the new handle, so later calls reuse the same entry.
    kt::ui::TreeItem& entry = entries_[object];
    if (entry == 0) {
      entry = tree_.InsertItem(object->GetName(), kt::ui::TVI_ROOT);
      // The cast to VhCNavigatorItem comes before the conversion to an integer, because a pointer
      // to another class of the same object can hold a different address. Code that reads the item
      // data back must use that same type.
      tree_.SetItemData(entry, reinterpret_cast<std::uintptr_t>(
                                   static_cast<VhCNavigatorItem*>(object->GetNavigatorItem())));
    }
    kt::ui::Rect rect;
    EXPECT_TRUE(tree_.GetItemRect(entry, rect, true));
    return {rect.left + 2, rect.top + 2};
  }
  // Gives 0 for an object that On() has not been called for.
  kt::ui::TreeItem EntryOf(VhCKinetraAbstractNavigatorObject* object) { return entries_[object]; }
  static kt::ui::DataObject Stream(const std::string& name, std::int32_t index) {
    kt::ui::DataObject data;
    data.Set(GetSimulationDataInfoClipboardFormat(),
             scenorama::routing::EncodeStreamPayload(name, index));
    return data;
  }
  // Builds the data through the drag object's own rendering, where Stream() encodes it directly.
  // Only the DataObject part is returned, so the format must be put in before the return.
  static kt::ui::DataObject Movable(const std::string& name) {
    VhCMotionDataDragObject object;
    object.SetMovableName(name);
    EXPECT_TRUE(object.DelayRenderFileData(GetMovableToTrackClipboardFormat()));
    return object;
  }
  // Link is the only effect offered, so the result tells acceptance (link) from refusal (none).
  std::uint32_t Drop(const kt::ui::DataObject& data, kt::ui::Point point) {
    return kt::ui::SimulateDragDrop(data, tree_.GetHandle(), point, kt::ui::DROPEFFECT_LINK);
  }

  kt::ui::Window parent_;
  kt::ui::TreeCtrl tree_;
  VhCMotionDataDropTarget target_;
  std::map<VhCKinetraAbstractNavigatorObject*, kt::ui::TreeItem> entries_;
};

TEST_F(MotionDataDropTest, WhatMayBeDroppedWhere) {
  MakeSceneWithBodies();
  VhCTrack* track = Create("Lap");
  ASSERT_NE(track, nullptr);
  VhC3DMovableBody* clone = track->FindCloneBody("Vehicle");
  ASSERT_NE(clone, nullptr);
  const struct {
    const char* what;
    VhCKinetraAbstractNavigatorObject* object;
    std::uint32_t stream;
    std::uint32_t movable;
  } rows[] = {
      {"scene body", vehicle_, kt::ui::DROPEFFECT_LINK, kt::ui::DROPEFFECT_NONE},
      {"clone body", clone, kt::ui::DROPEFFECT_LINK, kt::ui::DROPEFFECT_LINK},
      {"scene's bodies", &Bodies(), kt::ui::DROPEFFECT_NONE, kt::ui::DROPEFFECT_NONE},
      {"track's clones", track->GetCloneGroup(), kt::ui::DROPEFFECT_NONE, kt::ui::DROPEFFECT_LINK},
      {"track", track, kt::ui::DROPEFFECT_NONE, kt::ui::DROPEFFECT_LINK},
  };
  // Hovering only asks for the effect and drops nothing, so all rows can share one scene and
  // track.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const kt::ui::Point at = On(row.object);
    EXPECT_EQ(target_.OnDragOver(tree_.GetHandle(), Stream("Wheel", 1), 0, at), row.stream);
    EXPECT_EQ(target_.OnDragOver(tree_.GetHandle(), Movable("Wheel"), 0, at), row.movable);
    // The highlight follows the entry under the pointer, not acceptance: the scene's bodies refuse
    // both formats and are still highlighted.
    EXPECT_EQ(tree_.GetDropHilightItem(), EntryOf(row.object));
  }
  // Beside the label and below the last entry nothing is accepted.
  EXPECT_EQ(target_.OnDragOver(tree_.GetHandle(), Stream("Wheel", 1), 0, {590, 2}),
            kt::ui::DROPEFFECT_NONE);
  EXPECT_EQ(target_.OnDragOver(tree_.GetHandle(), Stream("Wheel", 1), 0, {5, 795}),
            kt::ui::DROPEFFECT_NONE);
  EXPECT_EQ(tree_.GetDropHilightItem(), 0u);
}

TEST_F(MotionDataDropTest, AStreamConnectsTheBodyAndDisconnectUnconnectsIt) {
  MakeSceneWithBodies();
  EXPECT_EQ(Drop(Stream("Wheel", 1), On(vehicle_)), kt::ui::DROPEFFECT_LINK);
  EXPECT_EQ(vehicle_->GetSimulationDataIndex(), 1);
  EXPECT_EQ(tree_.GetDropHilightItem(), 0u);
  // Index -1 is what disconnects the body, and the drop still reports a link because the payload
  // was accepted.
  EXPECT_EQ(Drop(Stream("Disconnect", -1), On(vehicle_)), kt::ui::DROPEFFECT_LINK);
  EXPECT_EQ(vehicle_->GetSimulationDataIndex(), -1);
  EXPECT_EQ(vehicle_->GetConnectionState(), 0);
  // A stream onto the collection is not accepted.
  EXPECT_EQ(Drop(Stream("Wheel", 1), On(&Bodies())), kt::ui::DROPEFFECT_NONE);
}

TEST_F(MotionDataDropTest, ABodyNameGivesTheTrackAClone) {
  MakeSceneWithBodies();
  // With false as the last argument the track starts with a clone group but no clone of the
  // vehicle, unlike the plain Create("Lap") above.
  VhCTrack* track = Create("Lap", "", 0.0, 0, false);
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->GetCloneGroup(), nullptr);
  ASSERT_EQ(track->FindCloneBody("Vehicle"), nullptr);
  EXPECT_EQ(Drop(Movable("Vehicle"), On(track)), kt::ui::DROPEFFECT_LINK);
  VhC3DMovableBody* clone = track->FindCloneBody("Vehicle");
  ASSERT_NE(clone, nullptr);
  // Onto a clone or onto the clone group: the same track gets the clone.
  EXPECT_EQ(Drop(Movable("Wheel"), On(clone)), kt::ui::DROPEFFECT_LINK);
  EXPECT_NE(track->FindCloneBody("Wheel"), nullptr);
  // Read here to discard what the earlier drops recorded, so the check below sees only the next
  // drop.
  Ids();
  // The effect is still a link although no second clone is needed.
  EXPECT_EQ(Drop(Movable("Wheel"), On(track->GetCloneGroup())), kt::ui::DROPEFFECT_LINK);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{428}));  // the track holds that clone already
  // A body name onto a scene body is not accepted.
  EXPECT_EQ(Drop(Movable("Wheel"), On(vehicle_)), kt::ui::DROPEFFECT_NONE);
}

TEST_F(MotionDataDropTest, PayloadsThatCannotBeReadChangeNothing) {
  MakeSceneWithBodies();
  VhCTrack* track = Create("Lap", "", 0.0, 0, false);
  ASSERT_NE(track, nullptr);
  const scenorama::routing::PayloadBytes good = scenorama::routing::EncodeStreamPayload("X", 7);
  const std::vector<scenorama::routing::PayloadBytes> bad = {
      {},
      scenorama::routing::PayloadBytes(good.begin(), good.end() - 1),
      {0xFF, 0xFE, 0xFF, 0x09, 'X', 0},
      {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 'X', 0, 7, 0, 0, 0},
      {0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xD8, 7, 0, 0, 0},
  };
  // Each payload is tried as a stream on a body, then as a body name on a track unless a name can
  // be read from it.
  for (const auto& bytes : bad) {
    kt::ui::DataObject stream;
    stream.Set(GetSimulationDataInfoClipboardFormat(), bytes);
    EXPECT_EQ(Drop(stream, On(vehicle_)), kt::ui::DROPEFFECT_NONE);
    // The body keeps the index 0 it had before any drop. A cut payload that got through would show
    // up here, since the good one carries 7.
    EXPECT_EQ(vehicle_->GetSimulationDataIndex(), 0);
    // (A stream payload cut in its index still holds a whole name.)
    if (scenorama::routing::DecodeMovablePayload(bytes)) continue;
    kt::ui::DataObject movable;
    movable.Set(GetMovableToTrackClipboardFormat(), bytes);
    EXPECT_EQ(Drop(movable, On(track)), kt::ui::DROPEFFECT_NONE);
  }
  EXPECT_EQ(track->FindCloneBody("Vehicle"), nullptr);
}

TEST(MotionDataDragObject, RendersThePayloadOfItsFormat) {
  VhCMotionDataDragObject object;
  kt::ui::Bytes file;
  // With no output buffer the call returns 0 and must not write.
  EXPECT_EQ(object.OnRenderFileData(GetSimulationDataInfoClipboardFormat(), nullptr), 0);
  EXPECT_EQ(object.OnRenderFileData(0, &file), 0);
  EXPECT_EQ(object.OnRenderFileData(kt::ui::CF_TEXT, &file), 0);
  object.SetStreamData("Body", 3);
  EXPECT_EQ(object.GetFormat(), GetSimulationDataInfoClipboardFormat());
  EXPECT_EQ(object.OnRenderFileData(GetSimulationDataInfoClipboardFormat(), &file), 1);
  EXPECT_EQ(file, scenorama::routing::EncodeStreamPayload("Body", 3));
  // The same object switches from stream to body name, so its format follows the last setter
  // called.
  object.SetMovableName("Crane");
  EXPECT_EQ(object.GetFormat(), GetMovableToTrackClipboardFormat());
  EXPECT_EQ(object.OnRenderFileData(GetMovableToTrackClipboardFormat(), &file), 1);
  // Equality with the whole encoding also shows that the earlier stream bytes in the buffer were
  // replaced, not appended to.
  EXPECT_EQ(file, scenorama::routing::EncodeMovablePayload("Crane"));
  // A refused format must leave no entry behind in the data object.
  EXPECT_FALSE(object.DelayRenderFileData(kt::ui::CF_TEXT));
  EXPECT_FALSE(object.Has(kt::ui::CF_TEXT));
}

}  // namespace
}  // namespace scenorama::routing::testing::track
