// Tracks and their manager: the replay table, creating and deleting tracks, the buffers of
// files and of the simulation, and the auto-update track.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kt/base/dynlib.h"
#include "kt/host/host.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/host_model.h"
#include "scenorama/scene/persistence.h"
#include "track_fixture.h"

namespace scenorama::routing::testing::track {
namespace {

namespace fs = std::filesystem;
namespace msg = track_messages;

using Frames = std::vector<std::pair<std::uint32_t, std::int32_t>>;
using SimulationDataPoints::TRACK_SAFETY;
using SimulationDataPoints::VhCSimulationDataPoint;

// The ids (track id, frame id) of the frames after the live one.
Frames TrackFrames(VhCSimulationDataTracker& list) {
  Frames out;
  bool first = true;
  for (VhCSimulationDataFrame* frame : list) {
    // The callers put the live frame at the head of the list before tracks append theirs, so the
    // first entry is passed over. A list holding only the live frame gives an empty result, which
    // is how the tests see that no track delivered.
    if (first) {
      first = false;
      continue;
    }
    out.emplace_back(frame->GetTrackID(), frame->GetFrameId());
  }
  return out;
}


// Frame ids count from 1 and the frames are 0.5 s apart, so a track time t inside the recording
// selects frame t / 0.5 + 1: at 0.5 s both tracks give frame 2, and 5.5 s less two loops of 2.0 s
// is 1.5 s, frame 4.
TEST_F(TrackTest, TheReplayTableWrapsAtTheLoopLengthAndHonoursOffsetsAndLoops) {
  // Track 1 loops over 0 ... 2.0 s (the loop length), track 2 does not loop and ends at 1.0 s.
  VhCTrack* looping = Create("Looping", "", 0.0, 1, true, 1);
  VhCTrack* once = Create("Once", "", 0.0, 0, true, 1);
  // Both buffers have to be in place before the table is rebuilt, because the loop length checked
  // below comes from their time stamps: (5 - 1) * 0.5 = 2.0 s for the first track against (3 - 1)
  // * 0.5 = 1.0 s for the second.
  looping->SetFrameBuffer(StampedBuffer(5, 0.0, 0.5));
  once->SetFrameBuffer(StampedBuffer(3, 0.0, 0.5));
  ASSERT_EQ(Manager().RebuildReplayTable(), 1);
  EXPECT_DOUBLE_EQ(Manager().GetReplayTable().GetLoopLength(), 2.0);
  const struct {
    double t;
    Frames expected;
  } rows[] = {
      {0.5, {{1, 2}, {2, 2}}},
      {2.0, {{1, 5}}},          // equal to the loop length: not wrapped; track 2 has ended
      {2.0006, {{1, 1}}},       // 2.001 wraps to 0.001: only the looping track delivers
      {5.5, {{1, 4}}},          // wraps to 1.5
      {-1.0, {}},               // before every track
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.t);
    VhCSimulationDataFrame live;
    // The live frame starts with an id other than 0, so that the check below proves the append
    // resets it even at times when no track delivers a frame.
    live.SetTrackID(7);
    VhCSimulationDataTracker list;
    list.AddTail(&live);
    Manager().GetReplayTable().AppendFramesAtTime(row.t, list);
    EXPECT_EQ(live.GetTrackID(), 0u) << "the live frame always has track id 0";
    // The comparison includes the order: frames follow in the order of the track ids, and a track
    // with nothing to show leaves no placeholder behind.
    EXPECT_EQ(TrackFrames(list), row.expected);
  }
}

TEST_F(TrackTest, AnOffsetDelaysTheTrackAndSteppedTimesMoveInTheirDirection) {
  VhCTrack* delayed = Create("Delayed", "", 3.0, 1, true, 1);
  delayed->SetFrameBuffer(StampedBuffer(9, 0.0, 0.5));  // 0 ... 4.0 s
  ASSERT_EQ(Manager().RebuildReplayTable(), 1);
  auto& table = Manager().GetReplayTable();
  // Looks up an absolute time in the table. The track's own time is that time less its offset, so
  // 2.0 gives -1.0 and no frame, while 3.0 gives 0.0 and frame 1.
  const auto at = [&](double t) {
    VhCSimulationDataFrame live;
    VhCSimulationDataTracker list;
    list.AddTail(&live);
    table.AppendFramesAtTime(t, list);
    return TrackFrames(list);
  };
  EXPECT_EQ(at(2.0), Frames{}) << "negative track time";
  EXPECT_EQ(at(3.0), (Frames{{1, 1}}));
  // The stepped calls move the base time by the span in their direction before the offset is taken
  // off: forward 4.0 + 0.5 - 3.0 = 1.5 s is frame 4, back 4.0 - 0.5 - 3.0 = 0.5 s is frame 2.
  const auto step = [&](bool forward, double base, double span) {
    VhCSimulationDataFrame live;
    VhCSimulationDataTracker list;
    list.AddTail(&live);
    if (forward) {
      Manager().AppendTrackFramesStepForward(base, span, 1.0, list);
    } else {
      Manager().AppendTrackFramesStepBack(base, span, 1.0, list);
    }
    return TrackFrames(list);
  };
  // Base 4.0 is track time 1.0 (frame 3); half a second on is frame 4, back is frame 2.
  EXPECT_EQ(step(true, 4.0, 0.5), (Frames{{1, 4}}));
  EXPECT_EQ(step(false, 4.0, 0.5), (Frames{{1, 2}}));
}

// The creation order matters here, since the looping track must come before the one that does not
// loop. At 2.5 s the first wraps to 0.5 s, frame 2; the second would have frame 3 at its own time
// of 1.0 s, yet it is left out because the wrap has already happened.
TEST_F(TrackTest, InASteppedAppendAWrapSilencesTheLaterTracksThatDoNotLoop) {
  VhCTrack* first = Create("First", "", 0.0, 1, true, 1);
  VhCTrack* second = Create("Second", "", 1.5, 0, true, 1);
  first->SetFrameBuffer(StampedBuffer(5, 0.0, 0.5));   // 0 ... 2.0: the loop length
  second->SetFrameBuffer(StampedBuffer(3, 0.0, 0.5));  // 0 ... 1.0
  ASSERT_EQ(Manager().RebuildReplayTable(), 1);
  VhCSimulationDataFrame live;
  VhCSimulationDataTracker list;
  list.AddTail(&live);
  // 2.5 wraps for the first track; the second's own time (1.0) did not wrap.
  Manager().AppendTrackFramesStepForward(2.5, 0.0, 1.0, list);
  EXPECT_EQ(TrackFrames(list), (Frames{{1, 2}}));
}

// The replay table is not rebuilt by hand in this test: the step call itself has to make the
// track's frame available, and it must leave replay switched off afterwards.
TEST_F(TrackTest, ASingleStepAddsTrackFramesOnlyForATrackSafeBuffer) {
  VhCTrack* track = Create("T", "", 0.0, 0, true, 1);
  track->SetFrameBuffer(StampedBuffer(3, 0.0, 0.5));
  live_->AddFrames(2);
  // Returns the call's own result together with the frames it appended, so that a refusal is
  // checked on both sides: 0 reported and nothing in the list. At 0.5 s the track delivers frame
  // 2.
  const auto step = [&](VhCSimulationDataPoint* point) {
    VhCSimulationDataFrame live;
    VhCSimulationDataTracker list;
    list.AddTail(&live);
    const int added = Manager().AppendTrackFramesForStep(point, 0.5, list);
    return std::make_pair(added, TrackFrames(list));
  };
  EXPECT_EQ(step(live_), std::make_pair(1, Frames{{1, 2}}));
  EXPECT_FALSE(Manager().IsTrackReplayEnabled()) << "enabled only for the call";
  // The safety of the point's buffer decides here, not that of the track. An unsafe buffer and a
  // null point are refused alike, and no frame is added in either case.
  live_->SetBufferSafety(SimulationDataPoints::TRACK_NOT_SAFE);
  EXPECT_EQ(step(live_), std::make_pair(0, Frames{}));
  EXPECT_EQ(step(nullptr), std::make_pair(0, Frames{}));
}

TEST_F(TrackTest, CreateTrackReportsEachRefusalWithItsCodeAndMessage) {
  // The limit is read when the scene is made and again when the manager is made, so the order of
  // these four calls gives a scene with one clone group and a manager for two tracks. Without that
  // difference the last row would meet the track limit, code 1, before the missing group, code 5.
  SetMaxTracks(1);  // the scene: one clone group
  MakeSceneWithBodies();
  SetMaxTracks(2);  // the manager: two tracks
  MakeManager();
  const std::string valid = WriteMotionFile("run1.mdf", 4, 0.01, 7.0f);
  const std::string broken = TempPath("broken.mdf");
  { std::ofstream(broken) << "not a motion data file"; }
  // The rows name their files without a folder. The experiment supplied here gives the folder they
  // are resolved against, which is why the track later reports the full path of run1.mdf.
  scenorama::routing::SetTrackExperimentProvider([this] {
    scenorama::routing::TrackExperiment experiment;
    experiment.folder = TempPath("") ;
    return std::optional<scenorama::routing::TrackExperiment>(experiment);
  });
  // Reading the ids also empties the record, so messages from the setup are dropped here and each
  // row below sees only its own.
  Ids();
  struct Row {
    std::string name;
    std::string path;
    int auto_update;
    std::int32_t code;
    std::vector<std::int32_t> messages;
  };
  const Row rows[] = {
      {"missing", "x.mdf", 0, 2, {msg::kInvalidMotionFile}},
      {"no name", ".mdf", 0, 2, {msg::kInvalidMotionFile}},
      {"other extension", "run1.mdfx", 0, 2, {msg::kInvalidMotionFile}},
      {"unreadable", "broken.mdf", 0, 4, {msg::kInvalidMotionFile}},
      {"first", "run1.mdf", 0, 0, {}},
      {"no group, auto update", "", 1, 5, {msg::kNoCloneGroup}},
  };
  // The rows depend on their order: "first" takes the only clone group, and just because of that
  // the row after it finds none. Rows that fail before it must not use the group up.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The start value -1 is none of the expected codes, so a call that leaves the error unwritten
    // fails the comparison.
    std::int32_t index = -1;
    std::int32_t error = -1;
    VhCTrack* track = Manager().CreateTrack(row.name, row.path, 0.0, 0, true, index, 0,
                                            row.auto_update, error);
    EXPECT_EQ(error, row.code);
    EXPECT_EQ(track != nullptr, row.code == 0);
    EXPECT_EQ(Ids(), row.messages);
  }
  // Only one of the six rows made a track, so the refused ones must not have left a half-made
  // track in the manager.
  EXPECT_EQ(Manager().GetTrackCount(), 1u);
  // The validated file's first frame posed the clones.
  EXPECT_FLOAT_EQ(Manager().GetTrack(0)->FindCloneBody("Vehicle")->GetFrameMatrix()(3, 0), 7.0f);
  EXPECT_EQ(Manager().GetTrack(0)->GetMotionDataFile(), valid);
  // The last row asked for auto update before it failed for want of a group. A pointer left in the
  // holder would be used by the next StopTrackReplay, which fetches the live buffer for the held
  // track.
  EXPECT_EQ(Manager().GetAutoUpdate().GetTrack(), nullptr)
      << "the holder forgot the track that was not made";
  // A finished simulation fetches for the auto-update track: nothing is held, nothing happens.
  Manager().StopTrackReplay();
}

// The flag "buffer_empty" describes the frames held in memory, and those do not go along with a
// model object. CloneModelObject takes the flag over as it stands, here 0, and CopyModelAttributes
// is what sets it to 1 on the copy.
TEST_F(TrackTest, ACopiedTrackObjectNeverClaimsABuffer) {
  VhCTrack* track = Create("T", "", 0.0, 0, true, 1);
  track->SetFrameBuffer(StampedBuffer(2));
  kt::com::ComPtr<IModelObject> copy = track->CloneModelObject();
  EXPECT_EQ(Text(copy.Get(), "buffer_empty"), "0");
  track->CopyModelAttributes(copy.Get());
  EXPECT_EQ(Text(copy.Get(), "buffer_empty"), "1");
  // With the attribute gone, the next copy has to create it rather than just change its value, and
  // it must come back with the type int.
  scenorama::access::RemoveAttribute(copy.Get(), "buffer_empty");
  track->CopyModelAttributes(copy.Get());
  EXPECT_EQ(Text(copy.Get(), "buffer_empty"), "1");
  EXPECT_EQ(scenorama::access::GetTypeName(
                scenorama::access::GetAttribute(copy.Get(), "buffer_empty").Get()),
            "int");
  EXPECT_EQ(track->GetFrameCount(), 2) << "the track itself keeps its buffer";
}

// A query and an attempt behave differently at the limit: CanCreateTrack(true) answers 0 and
// leaves no message, while CreateTrack returns null, sets error 1 and reports the limit.
TEST_F(TrackTest, AtTheTrackLimitCreateTrackShowsMessage422) {
  max_tracks_ = 1;
  SetMaxTracks(1);
  Create("One");
  // Clears what making the first track may have recorded, so that the empty list expected after
  // the query speaks for the query alone.
  Ids();
  std::int32_t index = -1;
  std::int32_t error = -1;
  EXPECT_EQ(Manager().CanCreateTrack(true), 0);
  EXPECT_EQ(Ids(), std::vector<std::int32_t>{});
  EXPECT_EQ(Manager().CreateTrack("Two", "", 0.0, 0, true, index, 0, 0, error), nullptr);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(Ids(true), std::vector<std::int32_t>{msg::kTrackLimit});
}

// A manager that finds no settings gets a limit of 0 tracks instead of a default. Every creation
// is then refused with code 1, the same code as for a manager that is full.
TEST_F(TrackTest, WithoutHostSettingsNoTrackCanBeMade) {
  kt::host::ResetHost();
  GetScenoramaMessageHandler()->Shutdown();
  ASSERT_TRUE(GetScenoramaMessageHandler()->Initialize(nullptr));
  // The model is registered again after the reset, so that the missing settings are what the
  // manager lacks when it is made next.
  kt::host::GetServiceRegistry()->RegisterService(Model(), IAttributeModel::kIid);
  // The manager has to be made after the reset, because the limit checked below is the one it took
  // when it was created.
  MakeManager();
  EXPECT_EQ(Manager().GetMaxTracks(), 0u);
  std::int32_t index = -1;
  std::int32_t error = -1;
  EXPECT_EQ(Manager().CreateTrack("T", "", 0.0, 0, true, index, 0, 0, error), nullptr);
  EXPECT_EQ(error, 1);
}

TEST_F(TrackTest, IsValidMotionDataFileNeedsAnExistingMdfFileOfItsOwnName) {
  const std::string upper = WriteMotionFile("ab.MDF", 1);
  WriteMotionFile("x.mdf", 1);
  WriteFile("run.mdfx", "x");
  // Neither the extension nor the rest of the name depends on letter case: the file written as
  // ab.MDF is accepted under that name and as AB.mdf. The extension must match as a whole, so the
  // existing run.mdfx is refused.
  EXPECT_TRUE(VhCTrackManager::IsValidMotionDataFile(upper));
  EXPECT_TRUE(VhCTrackManager::IsValidMotionDataFile(TempPath("AB.mdf")))
      << "any letter case of an existing file";
  EXPECT_FALSE(VhCTrackManager::IsValidMotionDataFile(TempPath("run.mdfx")));
  EXPECT_FALSE(VhCTrackManager::IsValidMotionDataFile(TempPath("missing.mdf")));
  EXPECT_FALSE(VhCTrackManager::IsValidMotionDataFile(""));
  EXPECT_FALSE(VhCTrackManager::IsValidMotionDataFile("x.mdf")) << "five characters";
}

// Every frame in a track's buffer carries the track's id, so that a receiver can tell whose clones
// it poses. The ids are written when the buffer is handed over and again when a deletion moves the
// track to another id.
TEST_F(TrackTest, ATracksFramesCarryItsIdFromTheirArrivalAndAfterARenumbering) {
  VhCTrack* first = Create("A", "", 0.0, 0, true, 1);
  VhCTrack* second = Create("B", "", 0.0, 0, true, 1);
  first->SetFrameBuffer(StampedBuffer(3, 0.0, 0.5));
  second->SetFrameBuffer(StampedBuffer(4, 0.0, 0.5));
  // Reads the id from each frame in the buffer and not from the track, since a renumbering that
  // changed only the track would leave frames addressed to the wrong clones.
  const auto ids = [](VhCTrack* track) {
    std::vector<std::uint32_t> out;
    for (const auto* frame : track->GetFrameBuffer()->GetFrameList()) {
      out.push_back(frame->GetTrackID());
    }
    return out;
  };
  EXPECT_EQ(ids(first), (std::vector<std::uint32_t>{1, 1, 1}));
  EXPECT_EQ(ids(second), (std::vector<std::uint32_t>{2, 2, 2, 2}));
  ASSERT_EQ(Manager().DeleteTrack(first), 1);
  EXPECT_EQ(ids(second), (std::vector<std::uint32_t>{1, 1, 1, 1})) << "renumbered";
  // The table is rebuilt after the deletion so that it holds the remaining track alone. At 1.0 s
  // that track gives frame 3, 1.0 / 0.5 + 1, now under id 1.
  ASSERT_EQ(Manager().RebuildReplayTable(), 1);
  VhCSimulationDataFrame live;
  VhCSimulationDataTracker list;
  list.AddTail(&live);
  Manager().GetReplayTable().AppendFramesAtTime(1.0, list);
  EXPECT_EQ(TrackFrames(list), (Frames{{1, 3}}));
}

// Track ids are positions that start at 1, so deleting the first of three moves the others down by
// one. All that stores an id has to follow: the track objects, their clones, the scene's clone
// groups and the views.
TEST_F(TrackTest, DeletingATrackKeepsIdsDenseAndRewritesTheStoredIds) {
  VhCTrack* first = Create("A");
  VhCTrack* second = Create("B");
  VhCTrack* third = Create("C");
  // The proposed name counts the tracks made so far, three here, and does not depend on the ids,
  // so names stay distinct when ids are given out again.
  EXPECT_EQ(Manager().MakeTrackName(), "Track_4");
  // Views stored with track ids 1 and 3.
  const auto view = [&](const std::string& id, std::int32_t track) {
    kt::com::ComPtr<IModelObject> object =
        scenorama::access::CreateObject(Model(), scenorama::access::NewObjectId(Model(), 3));
    scenorama::access::SetAttributeValue(object.Get(), "internal_id", kt::com::Variant(id));
    scenorama::access::SetAttributeValue(object.Get(), "track", kt::com::Variant::Int(track));
    scenorama::access::AddObject(Model(), id, object.Get());
    return object;
  };
  auto view1 = view("view1", 1);
  auto view3 = view("view3", 3);
  // The pointer to the first track must not be used after this call; those to the other two stay
  // valid and only their ids change.
  ASSERT_EQ(Manager().DeleteTrack(first), 1);
  EXPECT_EQ(Manager().GetTrackCount(), 2u);
  EXPECT_EQ(Manager().GetTrack(0), second);
  EXPECT_EQ(second->GetTrackID(), 1u);
  EXPECT_EQ(third->GetTrackID(), 2u);
  EXPECT_EQ(Manager().FindTrackByID(3), nullptr);
  EXPECT_TRUE(Manager().HasActiveTracks());
  EXPECT_EQ(Manager().MakeTrackName(), "Track_4") << "the counter does not go back";
  for (VhCTrack* track : {second, third}) {
    EXPECT_EQ(Text(track->GetTrackModelObject(), "track_id"),
              std::to_string(track->GetTrackID()));
    std::vector<VhCKinetraAbstractNavigatorObject*> clones;
    // Two clones are expected for each track, one for Vehicle and one for Wheel. The size is
    // asserted first, as the loop over an empty list would check nothing.
    track->GetCloneGroup()->CollectDescendants(clones);
    ASSERT_EQ(clones.size(), 2u);
    for (auto* clone : clones) {
      EXPECT_EQ(Text(clone->GetModelObject().Get(), "track_id"),
                std::to_string(track->GetTrackID()));
    }
  }
  // The scene's clone groups are addressed by track id, so the third track's group has to move
  // from 3 to 2 together with it.
  EXPECT_EQ(Scene().GetMovableBodiesGroup(2), third->GetCloneGroup());
  // A view of the deleted track gets -1 for no track, while a view of the third track follows it
  // from 3 to 2. If the first view kept its 1, it would show the track that has taken over that
  // id.
  EXPECT_EQ(Text(view1.Get(), "track"), "-1");
  EXPECT_EQ(Text(view3.Get(), "track"), "2");
  EXPECT_EQ(Manager().DeleteTrack(nullptr), 0);
  ASSERT_EQ(Manager().DeleteTrack(second), 1);
  ASSERT_EQ(Manager().DeleteTrack(third), 1);
  EXPECT_FALSE(Manager().HasActiveTracks());
  // The one group left is the scene's own; each of the three clone groups went with its track.
  EXPECT_EQ(Scene().GetMovableBodiesGroupCount(), 1u);
}

TEST_F(TrackTest, ANewTrackClonesTheBodiesAndTheirObservers) {
  MakeSceneWithBodies();
  VhC3DObserver* chase = Observers().CreateObserver("Chase", true, true);
  // The observer is attached before the track is made, since the track copies the observers
  // together with their attachments and points each copy at the clone instead of the original
  // body.
  chase->ApplyAttachedBody(vehicle_);
  VhCTrack* track = Manager().NewTrack();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->GetName(), "Track_1");
  EXPECT_EQ(track->GetPlayLoop(), 1);
  // The scene's port names the track as the navigator does (the views' popup shows it).
  scenorama::scene::SceneTrackManager* port = scenorama::scene::GetSceneTrackManager();
  ASSERT_EQ(port, &Manager());
  EXPECT_EQ(port->GetTrackName(track), "Track_1");
  track->SetName("Lap 1");
  EXPECT_EQ(port->GetTrackName(track), "Lap 1");
  EXPECT_EQ(port->GetTrackName(nullptr), "");
  track->SetName("Track_1");
  // The clone is looked up in lower case although the body is called Vehicle, so the search by
  // name has to ignore case. The next two lookups, by original body and by the clone's id, must
  // lead to the same object.
  VhC3DMovableBody* clone = track->FindCloneBody("vehicle");
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(track->FindCloneOf(vehicle_), clone);
  EXPECT_EQ(Manager().FindCloneBodyById(clone->GetId()), clone);
  VhC3DObserver* copy = track->FindObserver("Chase");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, chase);
  EXPECT_EQ(copy->GetAttachedBody(), clone);
  // Clones by name: an empty name is recorded only, a second clone of a body is refused.
  Ids();
  // Both refusals return 0, so the caller can tell them apart only by the message: the empty name
  // is recorded without being shown, the duplicate is shown with the names of the body and the
  // track.
  EXPECT_EQ(track->AddClone(""), 0);
  EXPECT_EQ(track->AddClone("Vehicle"), 0);
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, msg::kCloneNameEmpty);
  EXPECT_FALSE(messages[0].shown);
  EXPECT_EQ(messages[1].id, msg::kCloneExists);
  EXPECT_TRUE(messages[1].shown);
  EXPECT_EQ(messages[1].parameters.at(0), "Vehicle");
  EXPECT_EQ(messages[1].parameters.at(1), "Track_1");
  // Observer fan-out: a copy follows the clone of another body, and goes with a missing one.
  Manager().AttachObserverInTracks("Chase", "Wheel");
  EXPECT_EQ(copy->GetAttachedBody(), track->FindCloneBody("Wheel"));
  VhC3DObserver* found[3] = {nullptr, nullptr, nullptr};
  EXPECT_EQ(Manager().FindObserverInTracks("Chase", found), 1);
  EXPECT_EQ(found[0], copy);
  // The track has no clone called Nothing, so the copy is removed instead of staying on its old
  // body. From here on the pointer to it must not be used, and the check searches by name.
  Manager().AttachObserverInTracks("Chase", "Nothing");
  EXPECT_EQ(track->GetObservers()->FindChildObserver("Chase"), nullptr);
}

TEST_F(TrackTest, StoredFramesReadBackBitExactWithTheirNames) {
  VhCTrack* track = Create("Recorded", "", 0.0, 0, true, 1);
  auto buffer = StampedBuffer(25, 0.0, 0.01);
  // The comparison copy has to be taken before the buffer is moved into the track, because the
  // local pointer is empty after that.
  const VhCSimulationDataFrames copy(*buffer);
  track->SetFrameBuffer(std::move(buffer));
  track->SetStreamNames({{"Vehicle", "Wheel"}, {"Speed"}, {"m/s"}});
  const std::string path = TempPath("stored.mdf");
  ASSERT_EQ(track->StoreFrameBuffer(path), 1);
  Reelfeed::VhCReelfeed reader;
  ASSERT_EQ(reader.SetChannelProperties("MDF", path, 1, 0), 1);
  std::string bodies;
  reader.GetBodies(&bodies, 0);
  EXPECT_EQ(bodies, "Vehicle|Wheel");
  std::vector<std::string> instruments;
  reader.getInstrumentNames(instruments, false);
  EXPECT_EQ(instruments, std::vector<std::string>{"Speed"});
  std::unique_ptr<VhCSimulationDataFrames> read = reader.RelinquishFrameBuffer();
  // The equal count is asserted, not merely expected, because the loop below advances a second
  // iterator without an end check of its own.
  ASSERT_EQ(read->GetCount(), copy.GetCount()) << "the oldest frame is written too";
  EXPECT_EQ(read->GetTimestampsSupported(), 1);
  auto x = copy.GetFrameList().begin();
  for (const auto& frame : read->GetFrameList()) {
    EXPECT_EQ(frame->GetTimestamp(), (*x)->GetTimestamp());
    // The 64 bytes are the 4 by 4 floats of a pose. They are compared as bytes, with no tolerance,
    // so even a rounding in the last bit on the way through the file would be noticed.
    EXPECT_EQ(std::memcmp(frame->GetSimulationData(0)->GetMatrix4x4(),
                          (*x)->GetSimulationData(0)->GetMatrix4x4(), 64),
              0);
    ++x;
  }
  // An unwritable path fails and changes nothing.
  EXPECT_EQ(track->StoreFrameBuffer(TempPath("missing/folder/x.mdf")), 0);
  EXPECT_EQ(track->GetFrameCount(), 25);
  // The source is still the simulation even after the successful store above: StoreFrameBuffer
  // only writes the file. Turning the track into a track of that file belongs to the attribute
  // "StoreFrameBuffer", which is tested at the end.
  EXPECT_EQ(track->GetDataSource(), 1);
}

// A file point that records the channel modes and counts the frames it is given.
class RecordingFilePoint : public scenorama::routing::testing::FakePoint {
 public:
  RecordingFilePoint() : FakePoint("File") {}
  int SetChannelProperties(const std::string&, const std::string&, std::int32_t mode,
                           std::uint32_t) override {
    // The mode arrives as a signed number but is a packed pair, so it is kept unsigned: a count
    // part of 32768 or more would otherwise read as negative.
    modes.push_back(static_cast<std::uint32_t>(mode));
    return 1;
  }
  int SetSimulationData(VhCSimulationDataTracker& list) override {
    // Adds up the frames over all calls, so the total holds whether the track writes its buffer in
    // one piece or in several.
    written += static_cast<int>(list.GetCount());
    return 1;
  }
  std::vector<std::uint32_t> modes;
  int written = 0;
};

TEST_F(TrackTest, TheStoreModeCarriesTheFrameCountModulo65536) {
  MakeSceneWithBodies();
  auto point = std::make_unique<RecordingFilePoint>();
  // The manager takes the point over below, which empties the unique pointer. This plain pointer
  // stays usable for as long as the manager holds the point.
  RecordingFilePoint* recorder = point.get();
  manager_ = std::make_unique<VhCTrackManager>(Document(), std::move(point), 1000000,
                                               controller_.get());
  VhCTrack* track = Create("Big", "", 0.0, 0, true, 1);
  track->SetFrameBuffer(StampedBuffer(70000, 0.0, 0.001, 1));
  const std::string path = TempPath("big.mdf");
  { std::ofstream(path) << "x"; }  // the fake point writes nothing: the file must exist
  EXPECT_EQ(track->StoreFrameBuffer(path), 1);
  ASSERT_EQ(recorder->modes.size(), 1u);
  // The count sits in the upper 16 bits and the store mode 2 in the lower ones. 70000 does not fit
  // in 16 bits, so 70000 - 65536 = 4464 is left, and the mode is 4464 * 65536 + 2 = 292552706.
  EXPECT_EQ(recorder->modes[0], 4464u * 65536u + 2u);
  // Only the count in the mode wraps; all 70000 frames still have to be handed to the point.
  EXPECT_EQ(recorder->written, 70000);
}

TEST_F(TrackTest, OpeningAFileTrackAndChangingItsSource) {
  const std::string run1 = WriteMotionFile("run1.mdf", 10, 0.1);
  const std::string run2 = WriteMotionFile("run2.mdf", 20, 0.1, 100.0f);
  VhCTrack* track = Create("File", run1, 0.5, 1, true, 0);
  ASSERT_NE(track->LoadFrameBuffer(false), nullptr);
  EXPECT_EQ(track->GetFrameCount(), 10);
  EXPECT_EQ(track->GetBodyNames(), "Vehicle|Wheel");
  EXPECT_EQ(Text(track->GetTrackModelObject(), "buffer_empty"), "0");
  // The same file does not load again.
  VhCSimulationDataFrames* loaded = track->GetFrameBuffer();
  // The arguments of SetSource are file, time offset, loop, data source and auto update. With
  // nothing changed it reports success and keeps the very same buffer, which the pointer
  // comparison shows.
  EXPECT_EQ(track->SetSource(run1, 0.5, 1, 0, 0), 1);
  EXPECT_EQ(track->GetFrameBuffer(), loaded);
  EXPECT_EQ(track->IsReloadDue(), 0);
  // A refused file: its message, and the track stays as it was (attributes too).
  Ids();
  const std::string broken = WriteFile("broken.mdf", "no motion data");
  // The refused call also carries a new offset of 2.0 and switches the loop off. The checks below
  // expect 0.5 and 1 as before: the file is examined first, and nothing is taken over when it
  // fails.
  EXPECT_EQ(track->SetSource(broken, 2.0, 0, 0, 0), 0);
  EXPECT_EQ(Ids(true), std::vector<std::int32_t>{msg::kInvalidMotionFile});
  EXPECT_EQ(track->GetMotionDataFile(), run1);
  EXPECT_EQ(track->GetFrameCount(), 10);
  EXPECT_DOUBLE_EQ(track->GetTimeOffset(), 0.5);
  EXPECT_EQ(track->GetPlayLoop(), 1);
  EXPECT_EQ(Text(track->GetTrackModelObject(), "mdf_file"), run1);
  // Another file replaces the buffer.
  EXPECT_EQ(track->SetSource(run2, 0.0, 0, 0, 0), 1);
  // The count of 20 shows that the frames of the new file replace the old ten; appended they would
  // be 30.
  EXPECT_EQ(track->GetFrameCount(), 20);
  EXPECT_EQ(Text(track->GetTrackModelObject(), "mdf_file"), run2);
  // "ClearBuffer" from the host's grid detaches the file.
  track->OnAttributeChanged(track->GetId(), "ClearBuffer", kt::com::Variant::Int(1));
  EXPECT_EQ(track->GetFrameCount(), 0);
  EXPECT_FALSE(track->HasMotionDataFile());
  EXPECT_EQ(Text(track->GetTrackModelObject(), "buffer_empty"), "1");
}

TEST_F(TrackTest, TheSharedPointIsUsedByEveryTrackWithItsOwnOutcome) {
  // Open table on a fake point: each failure gives its id and leaves the track as it was.
  MakeSceneWithBodies();
  auto point = std::make_unique<scenorama::routing::testing::FakePoint>("File");
  // Each row sets the answers of this one point before the track opens a file through it. The
  // pointer is kept because the point itself moves into the manager.
  scenorama::routing::testing::FakePoint* fake = point.get();
  manager_ = std::make_unique<VhCTrackManager>(Document(), std::move(point), 1000000,
                                               controller_.get());
  VhCTrack* track = Create("T", "", 0.0, 0, true, 1);
  track->SetFrameBuffer(StampedBuffer(3));
  struct Row {
    const char* name;
    std::string path;
    int open;
    TRACK_SAFETY safety;
    std::string bodies;
    int result;
    std::int32_t message;
    int warning;
  };
  const Row rows[] = {
      {"empty path", "", 1, SimulationDataPoints::TRACK_SAFE, "A", 0, msg::kInvalidMotionFile, 0},
      {"not opened", "a.mdf", 0, SimulationDataPoints::TRACK_SAFE, "A", 0, msg::kFileNotOpened, 0},
      {"unsafe", "a.mdf", 1, SimulationDataPoints::TRACK_NOT_SAFE, "A", 0, msg::kFileNotTrackSafe, 0},
      {"no bodies", "a.mdf", 1, SimulationDataPoints::TRACK_SAFE, "", 0, msg::kNoBodyNames, 0},
      {"conditional", "a.mdf", 1, SimulationDataPoints::TRACK_CONDITIONALLY_SAFE, "A", 1,
       msg::kConditionallySafeFile, 1},
      {"safe", "a.mdf", 1, SimulationDataPoints::TRACK_SAFE, "A|B", 1, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake->open_result = row.open;
    fake->safety = row.safety;
    fake->bodies = row.bodies;
    // The id has to be 0 when there is nothing to report, as in the last row, while the warning
    // starts at -1 so that a value never written is noticed. A warning of 1 goes with success: the
    // conditionally safe file is opened all the same.
    std::int32_t id = 0;
    int warning = -1;
    EXPECT_EQ(track->OpenMotionDataFile(row.path, id, warning), row.result);
    EXPECT_EQ(id, row.message);
    EXPECT_EQ(warning, row.warning);
    // This holds for the rows that succeed as well: opening only checks the file and takes its
    // body names, and the frames are replaced when the buffer is loaded.
    EXPECT_EQ(track->GetFrameCount(), 3) << "the track keeps its buffer";
  }
  // The names are those of the last row, the latest file that was opened successfully.
  EXPECT_EQ(track->GetBodyNames(), "A|B");
}

// ---- The simulation's buffer ----------------------------------------------------------------

TEST_F(TrackTest, FetchingTheSimulationBufferChecksSizeAndSafety) {
  VhCTrack* track = Create("Fetch");
  Ids();
  // Nothing buffered: warning 447, the buffer stays.
  track->FetchSimulationData();
  EXPECT_EQ(Ids(true), std::vector<std::int32_t>{msg::kLiveBufferEmpty});
  live_->AddFrames(5);
  // More frames than the capacity: 445.
  manager_.reset();
  MakeManager(4);
  // The tracks belong to the manager, so after each replacement the old pointer is dead and the
  // track has to be made again. With a capacity of 4 the five live frames are refused as a whole,
  // not cut down to four.
  track = Create("Fetch");
  Ids();
  track->FetchSimulationData();
  EXPECT_EQ(Ids(true), std::vector<std::int32_t>{msg::kLiveDoesNotFit});
  EXPECT_EQ(track->GetFrameCount(), 0);
  manager_.reset();
  MakeManager(100);
  track = Create("Fetch");
  Ids();
  // Not track safe: 435 and nothing copied; conditionally safe: 437, then the copy.
  live_->SetBufferSafety(SimulationDataPoints::TRACK_NOT_SAFE);
  track->FetchSimulationData();
  EXPECT_EQ(Ids(true), std::vector<std::int32_t>{msg::kLiveNotTrackSafe});
  EXPECT_EQ(track->GetFrameCount(), 0);
  live_->SetBufferSafety(SimulationDataPoints::TRACK_CONDITIONALLY_SAFE);
  // The track gets two frames of its own first, so that the five expected after the fetch prove a
  // replacement; appending would give seven.
  track->SetFrameBuffer(StampedBuffer(2));
  track->FetchSimulationData();
  EXPECT_EQ(Ids(true), std::vector<std::int32_t>{msg::kLiveConditionallySafe});
  EXPECT_EQ(track->GetFrameCount(), 5);
  EXPECT_EQ(track->GetDataSource(), 1);
  EXPECT_FALSE(track->HasMotionDataFile());
  EXPECT_EQ(track->GetStreamNames().bodies, (std::vector<std::string>{"Vehicle", "Wheel"}));
}

TEST_F(TrackTest, WhileAnotherTrackFollowsTheSimulationAFetchKeepsTheBuffer) {
  live_->AddFrames(5);
  VhCTrack* follower = Create("Follower", "", 0.0, 0, true, 1, 1);
  EXPECT_EQ(Manager().GetAutoUpdate().GetTrack(), follower);
  EXPECT_EQ(follower->GetFrameCount(), 5) << "the auto-update track took the live buffer";
  VhCTrack* other = Create("Other");
  other->SetFrameBuffer(StampedBuffer(3));
  // The fetch is refused because the follower holds the simulation. The track keeps its three
  // frames, and its flag must still say that it has a buffer.
  other->FetchSimulationData();
  EXPECT_EQ(other->GetFrameCount(), 3);
  EXPECT_EQ(Text(other->GetTrackModelObject(), "buffer_empty"), "0");
  // A second auto-update track is refused its flag; the first stays held.
  EXPECT_EQ(other->SetSource("", 0.0, 0, 1, 1), 1);
  EXPECT_EQ(other->GetAutoUpdate(), 0);
  EXPECT_EQ(Manager().GetAutoUpdate().GetTrack(), follower);
  // At the end of a run the held track takes the new live buffer.
  live_->AddFrames(3);
  Manager().StopTrackReplay();
  EXPECT_EQ(follower->GetFrameCount(), 8);
}

TEST_F(TrackTest, AtAStopTheAutoUpdateTrackSharesTheLiveFramesAndFetchesOnce) {
  live_->AddFrames(5);
  VhCTrack* follower = Create("Follower", "", 0.0, 0, true, 1, 1);
  ASSERT_EQ(Manager().GetAutoUpdate().GetTrack(), follower);
  live_->AddFrames(3);
  Manager().StopTrackReplay();
  VhCSimulationDataFrames* live = live_->GetFrameBuffer();
  VhCSimulationDataFrames* taken = follower->GetFrameBuffer();
  ASSERT_NE(taken, nullptr);
  ASSERT_EQ(taken->GetCount(), 8u);
  // The track's frames are its own (its id, the live frames keep theirs), their samples the
  // live ones: nothing of the recording was copied.
  for (std::uint32_t i = 0; i < 8; ++i) {
    VhCSimulationDataFrame* mine = taken->GetFrameList().GetAtIndex(i);
    VhCSimulationDataFrame* theirs = live->GetFrameList().GetAtIndex(i);
    ASSERT_NE(mine, theirs);
    // Equal pointers mean one shared sample, so taking a long recording costs only the frame
    // objects. Those have to be separate, because the track writes its id into them while the live
    // frames stay at 0.
    EXPECT_EQ(mine->GetSimulationData(1), theirs->GetSimulationData(1)) << i;
    EXPECT_EQ(mine->GetTrackID(), follower->GetTrackID());
    EXPECT_EQ(theirs->GetTrackID(), 0u);
    EXPECT_EQ(mine->GetTimestamp(), theirs->GetTimestamp());
  }
  // The stop at shutdown (after the user's stop) takes nothing again.
  const std::uint64_t version = taken->GetVersion();
  Manager().StopTrackReplay();
  EXPECT_EQ(follower->GetFrameBuffer(), taken);
  EXPECT_EQ(taken->GetVersion(), version);
  // A new run empties the live buffer; the track keeps the frames of the last one.
  live->ResetBuffer();
  float m[4][4];
  taken->GetFrameList().GetAtIndex(7)->GetSimulationData(1)->GetMatrix4x4(m);
  EXPECT_EQ(m[0][3], 7.0f);
  EXPECT_EQ(m[1][3], 10.0f);
  // The next stop with new live frames takes them.
  live_->AddFrames(2);
  Manager().StopTrackReplay();
  EXPECT_EQ(follower->GetFrameCount(), 2);
}

TEST_F(TrackTest, AnAutoUpdateThatDoesNotFitIsRecordedAndCopiesNothing) {
  MakeManager(4);
  live_->AddFrames(6);
  Ids();
  // The track is made without auto update, so that the single message counted below comes from the
  // SetSource call alone.
  VhCTrack* follower = Create("Follower", "", 0.0, 0, true, 1, 0);
  // Six frames do not fit into four, yet the call returns 1 and the track is held from now on.
  // That is why the stop further down tries again and records the same message a second time.
  EXPECT_EQ(follower->SetSource("", 0.0, 0, 1, 1), 1);
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, msg::kAutoUpdateDoesNotFit);
  EXPECT_FALSE(messages[0].shown);
  EXPECT_EQ(follower->GetFrameCount(), 0);
  Manager().StopTrackReplay();
  EXPECT_EQ(Ids(), std::vector<std::int32_t>{msg::kAutoUpdateDoesNotFit});
  EXPECT_EQ(follower->GetFrameCount(), 0);
}

TEST_F(TrackTest, ReplayStartsOnlyForASafeSource) {
  Create("T", "", 0.0, 0, true, 1)->SetFrameBuffer(StampedBuffer(3));
  Ids();
  const struct {
    TRACK_SAFETY safety;
    bool enabled;
    std::vector<std::int32_t> messages;
  } rows[] = {
      {SimulationDataPoints::TRACK_SAFE, true, {}},
      {SimulationDataPoints::TRACK_CONDITIONALLY_SAFE, true, {msg::kSimulationConditionallySafe}},
      {SimulationDataPoints::TRACK_NOT_SAFE, false, {msg::kSimulationNotTrackSafe}},
  };
  for (const auto& row : rows) {
    live_->safety = row.safety;
    // This call decides about replay and, when it allows it, builds the table as well. For an
    // unsafe source the table stays empty, so no track frame can get into a list.
    Manager().ApplyDataPointTrackSafety(live_);
    EXPECT_EQ(Manager().IsTrackReplayEnabled(), row.enabled);
    EXPECT_EQ(Ids(), row.messages);
    EXPECT_EQ(Manager().GetReplayTable().GetCount(), row.enabled ? 1u : 0u);
    // Stopping clears the table in every row, so each one starts from the same state and its count
    // of 1 or 0 is its own result.
    Manager().StopTrackReplay();
    EXPECT_EQ(Manager().GetReplayTable().GetCount(), 0u);
  }
}

}  // namespace
}  // namespace scenorama::routing::testing::track

namespace scenorama::routing::testing::track {
namespace {

// ---- End to end -----------------------------------------------------------------------------

TEST_F(TrackTest, ARecordedTrackIsStoredReloadedAndReplayedBesideTheLiveBodies) {
  MakeSceneWithBodies();
  live_->AddFrames(20, 0.0, 0.1);  // frame k: vehicle at x = k, t = 0.1 k
  // The track starts as one of a file, with source 0 and no path; the fetch on the next line makes
  // it a track of the simulation.
  VhCTrack* track = Create("Recorded", "", 0.2, 0, true, 0);
  track->FetchSimulationData();
  ASSERT_EQ(track->GetFrameCount(), 20);
  // The host's grid stores the buffer: the track becomes a track of the new file.
  const std::string path = TempPath("recorded.mdf");
  track->OnAttributeChanged(track->GetId(), "StoreFrameBuffer", kt::com::Variant(path));
  EXPECT_EQ(track->GetDataSource(), 0);
  EXPECT_EQ(track->GetMotionDataFile(), path);
  ASSERT_EQ(track->GetFrameCount(), 20) << "read back from the file";
  // The simulation runs on: the live vehicle at frame 5, the track's clone 0.2 s behind.
  auto receiver_scene = scenorama::routing::MakeScene3DReceiver(&Scene());
  // The provider refers to a local variable of this test, which is why it is taken away again once
  // the frames have been applied.
  scenorama::routing::SetReceiverSceneProvider([&] { return receiver_scene.get(); });
  VhCSimulationDataReceiver receiver(nullptr);
  // This has to come before the append: it enables replay and builds the table that
  // AppendTrackFrames reads.
  Manager().ApplyDataPointTrackSafety(live_);
  ASSERT_TRUE(Manager().IsTrackReplayEnabled());
  // Frames are selected by an id that starts at 1, so 6 is the frame with k = 5, at 0.5 s. The
  // clone shows 0.5 - 0.2 = 0.3 s, which is k = 3.
  live_->SetRecent(6);
  std::uint32_t id = 0;
  VhCSimulationDataTracker list;
  list.AddTail(live_->GetRecent(id));
  Manager().AppendTrackFrames(0.5, list);
  ASSERT_EQ(list.GetCount(), 2u);
  // One pass poses both: the live frame with track id 0 moves the scene's own bodies, and the
  // frame with the track's id moves its clones.
  receiver.ApplyFrames(list);
  scenorama::routing::SetReceiverSceneProvider(nullptr);
  // A body's matrix keeps the translation in row 3, so x is at (3, 0), while the samples read
  // elsewhere in these tests keep it in column 3, at [0][3].
  EXPECT_FLOAT_EQ(vehicle_->GetFrameMatrix()(3, 0), 5.0f);
  VhC3DMovableBody* clone = track->FindCloneBody("Vehicle");
  ASSERT_NE(clone, nullptr);
  EXPECT_FLOAT_EQ(clone->GetFrameMatrix()(3, 0), 3.0f);
  EXPECT_FLOAT_EQ(track->FindCloneBody("Wheel")->GetFrameMatrix()(3, 1), 10.0f);
  Manager().StopTrackReplay();
  EXPECT_FALSE(Manager().IsTrackReplayEnabled());
}

TEST_F(TrackTest, TheControllerOwnsTheManagerAndDeletesOneLeftAtShutdown) {
  MakeSceneWithBodies();
  scenorama::routing::PlugInSet files;
  files.modules = {"ReelfeedU.dll", "", "", "", "", ""};
  files.folder = kt::ExecutableFolder();
  auto controller = std::make_unique<VhCSimulationDataController>(files);
  // The factory is set for the whole process and must be in place before CreateTrackManager, which
  // calls it. It is emptied at the end so that no later test gets a manager from here.
  scenorama::routing::SetTrackManagerFactory(
      [](VhCScenoramaDocument* document,
         std::unique_ptr<SimulationDataPoints::VhCSimulationDataPoint> point, std::int32_t frames)
          -> std::unique_ptr<scenorama::routing::TrackManagerPort> {
        return std::make_unique<VhCTrackManager>(document, std::move(point), frames);
      });
  ASSERT_TRUE(controller->CreateTrackManager(Document()));
  auto* manager = dynamic_cast<VhCTrackManager*>(controller->GetTrackManager());
  ASSERT_NE(manager, nullptr);
  EXPECT_NE(manager->GetDataPoint(), nullptr) << "the manager holds the file point";
  // The factory passes no controller on, yet the manager has to know the one that created it.
  EXPECT_EQ(manager->GetController(), controller.get());
  std::int32_t index = -1;
  std::int32_t error = -1;
  ASSERT_NE(manager->CreateTrack("T", "", 0.0, 0, true, index, 0, 0, error), nullptr);
  EXPECT_EQ(scenorama::scene::GetSceneTrackManager(), manager);
  // Backups survive the manager's replacement inside the controller.
  controller->BackupTracks();
  // The manager, its tracks and their pointers are gone after this call, which the group count
  // confirms. The backup has to be made before it, and it is kept in the controller so that the
  // next manager can receive it.
  controller->DeleteTrackManager();
  EXPECT_EQ(Scene().GetMovableBodiesGroupCount(), 1u);
  ASSERT_TRUE(controller->CreateTrackManager(Document()));
  controller->RestoreTracks();
  // The application ends with a manager left: the controller deletes it.
  controller.reset();
  scenorama::routing::SetTrackManagerFactory({});
  EXPECT_EQ(scenorama::scene::GetSceneTrackManager(), nullptr);
  EXPECT_EQ(Scene().GetMovableBodiesGroupCount(), 1u);
}

}  // namespace
}  // namespace scenorama::routing::testing::track

namespace scenorama::routing::testing::track {
namespace {

// The scene window's Start runs the data first and leaves the track safety to StartSimulation,
// where the command goes next: a conditionally safe source is reported once.
TEST_F(TrackTest, StartFromTheSceneWindowReportsTheTrackSafetyOnce) {
  MakeSceneWithBodies();
  // A controller with the file plug-in (its track manager needs the file point) and a live point.
  scenorama::routing::PlugInSet files;
  files.modules = {"ReelfeedU.dll", "", "", "", "", ""};
  files.folder = kt::ExecutableFolder();
  auto controller = std::make_unique<VhCSimulationDataController>(files);
  auto live = std::make_unique<scenorama::routing::testing::FakePoint>("Source");
  // The router takes the point over on the next line; this pointer remains for setting its safety
  // later on.
  scenorama::routing::testing::FakePoint* source = live.get();
  controller->GetRouter()->AddCreatedDataPoint(std::move(live));
  ASSERT_TRUE(controller->ActivateDataPoint("Source"));
  scenorama::routing::SetTrackManagerFactory(
      [](VhCScenoramaDocument* document,
         std::unique_ptr<SimulationDataPoints::VhCSimulationDataPoint> point, std::int32_t frames)
          -> std::unique_ptr<scenorama::routing::TrackManagerPort> {
        return std::make_unique<VhCTrackManager>(document, std::move(point), frames);
      });
  ASSERT_TRUE(controller->CreateTrackManager(Document()));
  auto* manager = dynamic_cast<VhCTrackManager*>(controller->GetTrackManager());
  ASSERT_NE(manager, nullptr);
  std::int32_t index = -1;
  std::int32_t error = -1;
  VhCTrack* track = manager->CreateTrack("T", "", 0.0, 0, true, index, 1, 0, error);
  ASSERT_NE(track, nullptr);
  track->SetFrameBuffer(StampedBuffer(3));
  // The safety is set before the run begins, so BeginRunForStart could already report it. The
  // check for an empty list therefore shows that it really leaves the report to StartSimulation.
  source->safety = SimulationDataPoints::TRACK_CONDITIONALLY_SAFE;
  Ids();
  ASSERT_TRUE(controller->BeginRunForStart());
  EXPECT_TRUE(controller->IsRunning());
  controller->ResetSceneObserverSmoothing();
  EXPECT_EQ(Ids(), std::vector<std::int32_t>{}) << "nothing reported before StartSimulation";
  // The run is already going at this point. StartSimulation still has to check the track safety,
  // which gives the one message and enables the replay.
  controller->StartSimulation();
  EXPECT_EQ(Ids(), std::vector<std::int32_t>{msg::kSimulationConditionallySafe});
  EXPECT_TRUE(manager->IsTrackReplayEnabled());
  controller->StopSimulation();
  // Without an active point the Start of the scene window does nothing.
  ASSERT_TRUE(controller->DeactivateDataPoint("Source"));
  EXPECT_FALSE(controller->BeginRunForStart());
  EXPECT_FALSE(controller->IsRunning());
  // The controller goes first and takes its manager with it; the factory is cleared after that.
  controller.reset();
  scenorama::routing::SetTrackManagerFactory({});
}

}  // namespace
}  // namespace scenorama::routing::testing::track
