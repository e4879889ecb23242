// Tracks in files: legacy ini sections with relocation, scene configurations, the backup across
// a scene rebuild, the offer to store simulation buffers, and the navigator items.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <osg/Material>
#include <osgDB/WriteFile>

#include "kt/base/files.h"
#include "kt/com/guid.h"
#include "kt/host/message_service.h"
#include "kt/ui/dialog.h"
#include "kt/ui/menu.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/routing/clone_visibility.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/ui/track_items.h"
#include "track_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::routing::testing::track {
namespace {

namespace fs = std::filesystem;
namespace msg = track_messages;

// ---- Legacy ini scenes ----------------------------------------------------------------------

class LegacyTracks : public TrackTest {
 protected:
  // The manager reads from an opened ini object, so the text goes through a real file. With
  // `defer` a track gets the name of its motion data file but no frames yet.
  void Load(const std::string& text, bool defer = true) {
    const std::string path = WriteFile("scene.esd", text);
    VhCIniAccessObject ini;
    ASSERT_EQ(ini.Open(path, VhCIniAccessObject::kModeRead), S_OK);
    Manager().LoadTracksFromIni(&ini, defer);
    ini.Close();
  }
  // An imported experiment in "<temp>/exp/" whose legacy file lay in "<temp>/legacy/".
  void ImportedExperiment(bool answer_yes, bool copy_succeeds = true) {
    // Just "exp" is made here, not "exp/runs": a copy to "exp/runs/a.mdf" also needs that
    // subfolder made on the way.
    fs::create_directories(TempPath("exp"));
    fs::create_directories(TempPath("legacy/runs"));
    scenorama::routing::SetTrackExperimentProvider([this, answer_yes, copy_succeeds] {
      scenorama::routing::TrackExperiment experiment;
      experiment.folder = TempPath("exp") + "/";
      experiment.imported = true;
      experiment.base_folder = TempPath("legacy") + "/";
      experiment.ask_copy_once = [this, answer_yes] {
        ++asked_;
        return answer_yes;
      };
      experiment.copy_file = [this, copy_succeeds](const std::string& from, const std::string& to) {
        // The attempt is noted before its outcome is decided, so the target of a failing copy can
        // be checked too.
        copies_.push_back(from + " -> " + to);
        if (!copy_succeeds) return false;
        return kt::CopyFileWhole(from, to);  // as the experiment's copy does
      };
      experiment.add_motion_data_file = [this](const std::string& path) { added_.push_back(path); };
      return std::optional<scenorama::routing::TrackExperiment>(experiment);
    });
  }
  // Filled by the provider's callbacks during a load. A test that loads more than once has to
  // clear them in between, or the counts add up.
  int asked_ = 0;
  std::vector<std::string> copies_;
  std::vector<std::string> added_;
};

TEST_F(LegacyTracks, RequiredKeysEndTheListAndOptionalOnesDefault) {
  const std::string run = WriteMotionFile("run.mdf", 5);
  Load("[TRACK_1]\r\nName=First\r\nSource=" + run +
       "\r\nOffset=1.5s\r\nRepeat=2\r\nActive=1\r\n"
       "[TRACK_2]\r\nName=Second\r\nSource=\r\nOffset=abc\r\nRepeat=1\r\nActive=0\r\n"
       "FrameBufferFromSimulation=1\r\nAutoUpdateFrameBuffer=1\r\n"
       "[TRACK_3]\r\nName=Third\r\nSource=\r\nOffset=0\r\nActive=1\r\n"
       "[TRACK_4]\r\nName=Fourth\r\nSource=\r\nOffset=0\r\nRepeat=1\r\nActive=1\r\n");
  // The fourth section is complete, so a count of 3 would mean that the reader skipped the
  // incomplete section instead of stopping at it.
  ASSERT_EQ(Manager().GetTrackCount(), 2u) << "the third section lacks Repeat: the list ends";
  VhCTrack* first = Manager().GetTrack(0);
  EXPECT_EQ(first->GetName(), "First");
  EXPECT_DOUBLE_EQ(first->GetTimeOffset(), 1.5) << "the leading number";
  EXPECT_EQ(first->GetPlayLoop(), 0) << "Repeat 2 is not 1";
  // The first section has neither of the two optional keys: without FrameBufferFromSimulation the
  // source is 0, a motion data file.
  EXPECT_EQ(first->GetDataSource(), 0);
  EXPECT_EQ(first->GetMotionDataFile(), run);
  EXPECT_EQ(first->GetFrameCount(), 0) << "loading deferred";
  VhCTrack* second = Manager().GetTrack(1);
  // "abc" has no leading number, so the offset falls back to 0 and the track is still made.
  EXPECT_DOUBLE_EQ(second->GetTimeOffset(), 0.0);
  EXPECT_EQ(second->GetPlayLoop(), 1);
  EXPECT_EQ(second->GetDataSource(), 1);
  EXPECT_EQ(second->GetAutoUpdate(), 1);
  // Track ids count from 1 while GetTrack counts from 0, so the track at index 1 has id 2.
  EXPECT_EQ(second->GetTrackID(), 2u);
}

// In the section name, T1 is the track and the last number counts its clones. An unknown body is
// passed over and the reading goes on, whereas a section without Name ends it. Of the four
// sections here, the second alone yields a clone.
TEST_F(LegacyTracks, CloneSectionsCloneTheNamedBodiesUntilOneLacksItsName) {
  MakeSceneWithBodies();
  Load(
      "[TRACK_1]\r\nName=T\r\nSource=\r\nOffset=0\r\nRepeat=0\r\nActive=1\r\n"
      "[MOVABLE_CLONE_T1_1]\r\nName=Unknown\r\n"
      "[MOVABLE_CLONE_T1_2]\r\nName=Vehicle\r\nCenterTranslationX=4\r\n"
      "[MOVABLE_CLONE_T1_3]\r\nOther=1\r\n"
      "[MOVABLE_CLONE_T1_4]\r\nName=Wheel\r\n",
      false);
  ASSERT_EQ(Manager().GetTrackCount(), 1u);
  VhCTrack* track = Manager().GetTrack(0);
  EXPECT_EQ(track->GetCloneGroup()->GetChildCount(), 1);
  VhC3DMovableBody* clone = track->FindCloneBody("Vehicle");
  ASSERT_NE(clone, nullptr);
  // The value comes from the clone's own section, so the keys beside Name are applied to the clone
  // after it is made.
  EXPECT_EQ(clone->GetCenterTranslationX(), 4.0f);
  // "Wheel" is a body of the scene and could have been cloned: its absence shows that section 3
  // ended the list.
  EXPECT_EQ(track->FindCloneBody("Wheel"), nullptr);
}

// A clone starts out looking like its source, and a material shared between the two would carry a
// change of one over to the other. The test changes a clone and looks at the source, then changes
// a source and looks at the clone.
TEST_F(LegacyTracks, ChangesOfAnImportedCloneAndOfItsSourceAreEachTheirOwn) {
  // Reads the front diffuse colour from the state set of the first drawable, not from the geode's.
  // If a link of that chain is missing the result is (0, 0, 0, 0).
  const auto diffuse_of = [](VhC3DBody* body) {
    osg::Geode* geode =
        body->GetModelChild() != nullptr ? body->GetModelChild()->asGeode() : nullptr;
    if (geode == nullptr || geode->getNumDrawables() == 0) return osg::Vec4f();
    const osg::StateSet* state = geode->getDrawable(0)->getStateSet();
    const auto* material =
        state != nullptr
            ? dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL))
            : nullptr;
    return material != nullptr ? material->getDiffuse(osg::Material::FRONT) : osg::Vec4f();
  };
  // The manager has to exist before the import, because here the scene's own import fills it, not
  // Load. This call also makes the two bodies that the clone sections name.
  Manager();
  const std::string path =
      WriteFile("clones.esd",
                "[Scene Settings]\r\nVERSION=2.1\r\nLastGlobalRenderMode=Textured\r\n"
                "[TRACK_1]\r\nName=T\r\nSource=\r\nOffset=0\r\nRepeat=0\r\nActive=1\r\n"
                "[MOVABLE_CLONE_T1_1]\r\nName=Vehicle\r\n[MOVABLE_CLONE_T1_2]\r\nName=Wheel\r\n");
  ASSERT_EQ(Scene().ImportLegacyScene(path, false), 0);
  ASSERT_EQ(Manager().GetTrackCount(), 1u);
  VhCTrack* track = Manager().GetTrack(0);
  VhC3DMovableBody* vehicle = track->FindCloneBody("Vehicle");
  VhC3DMovableBody* wheel = track->FindCloneBody("Wheel");
  ASSERT_NE(vehicle, nullptr);
  ASSERT_NE(wheel, nullptr);
  // The colour before any change, which the clone must share. It is the reference for the checks
  // below, so it has to be read before the dye is set.
  const osg::Vec4f made = diffuse_of(vehicle_);
  ASSERT_EQ(diffuse_of(vehicle), made);
  // The clone's dye is the clone's; the source's transparent mode is the source's.
  scenorama::access::SetAttributeValue(
      vehicle->GetModelObject().Get(), "dye_color",
      kt::com::Variant(kt::com::SafeArray::FromInt32s({0, 255, 0})));
  scenorama::access::SetAttributeValue(vehicle->GetModelObject().Get(), "dye_enabled",
                                       kt::com::Variant::Int(1));
  // The dye replaces red, green and blue but leaves the alpha as it was.
  EXPECT_EQ(diffuse_of(vehicle), osg::Vec4f(0, 1, 0, made.a()));
  EXPECT_EQ(diffuse_of(vehicle_), made);
  wheel_->SetTransparency(0.5f);
  wheel_->SetDyeColor(0.0f, 0.0f, 1.0f);
  wheel_->ApplyTransparency(VhERenderMode_Transparent);
  // The dye gives the colour and the transparency scales the alpha: an alpha of 1 would become
  // 0.5.
  EXPECT_EQ(diffuse_of(wheel_), osg::Vec4f(0, 0, 1, made.a() * 0.5f));
  EXPECT_EQ(diffuse_of(wheel), made);
  // Equal colours alone could hide a shared node, so the two model nodes are compared as well.
  EXPECT_NE(wheel->GetModelChild(), wheel_->GetModelChild());
}

// Where a motion data file ends up depends on where it lies. Below the legacy folder it is copied
// without a question and keeps its relative path. Elsewhere the user is asked, and a yes puts it
// directly into the experiment's folder. If nothing can be copied, the track keeps the path it was
// given.
TEST_F(LegacyTracks, ImportedExperimentsCopyTheirFilesIntoTheExperiment) {
  struct Row {
    const char* name;
    std::string source;  // as written in the section
    bool answer;
    bool copy_succeeds;
    std::string expected;  // the track's file afterwards
    int asked;
    bool informed;  // message 470 and the file added
  };
  fs::create_directories(TempPath("legacy/runs"));
  fs::create_directories(TempPath("elsewhere"));
  const std::string inside = WriteMotionFile("legacy/runs/a.mdf", 2);
  const std::string outside = WriteMotionFile("elsewhere/b.mdf", 2);
  WriteMotionFile("legacy/c.mdf", 2);
  // A named pipe is not copied (the copy waited for a writer for good) and not taken in.
  const std::string pipe = TempPath("legacy/runs/pipe.mdf");
  // mkfifo fails on a path that exists, so a pipe left by an earlier run has to go first.
  fs::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // "legacy/runs/a.mdf" becomes "exp/runs/a.mdf", and a bare name is looked up in the legacy
  // folder. The dot-dot path begins with the legacy folder but leads out of it, so it counts as
  // outside and brings up the question. Answering no keeps the old path, yet the message still
  // comes and the file is still added; a failed copy or a pipe brings neither.
  const Row rows[] = {
      {"inside", inside, false, true, TempPath("exp/runs/a.mdf"), 0, true},
      {"bare name", "c.mdf", false, true, TempPath("exp/c.mdf"), 0, true},
      {"outside, yes", outside, true, true, TempPath("exp/b.mdf"), 1, true},
      {"outside, no", outside, false, true, outside, 1, true},
      {"dot-dot", TempPath("legacy/../elsewhere/b.mdf"), false, true,
       TempPath("legacy/../elsewhere/b.mdf"), 1, true},
      {"copy fails", inside, false, false, inside, 0, false},
      {"a named pipe", pipe, false, true, pipe, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Load then makes a new manager, so each row starts without the track of the row before.
    manager_.reset();
    // A file copied by an earlier row could otherwise pass for this row's result.
    // ImportedExperiment makes the folder again, so it has to be called after this.
    fs::remove_all(TempPath("exp"));
    asked_ = 0;
    copies_.clear();
    added_.clear();
    ImportedExperiment(row.answer, row.copy_succeeds);
    Ids();
    Load("[TRACK_1]\r\nName=T\r\nSource=" + row.source +
         "\r\nOffset=0\r\nRepeat=0\r\nActive=1\r\n");
    ASSERT_EQ(Manager().GetTrackCount(), 1u);
    // Both sides are normalised because the dot-dot row may keep its path as written or in its
    // short form.
    EXPECT_EQ(fs::path(Manager().GetTrack(0)->GetMotionDataFile()).lexically_normal(),
              fs::path(row.expected).lexically_normal());
    EXPECT_EQ(asked_, row.asked);
    const auto ids = Ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), msg::kSourceRelocated), row.informed ? 1 : 0);
    EXPECT_EQ(added_.size(), row.informed ? 1u : 0u);
    // Whatever was copied landed inside the experiment.
    for (const std::string& copy : copies_) {
      // The separator " -> " has four characters, so the target starts four places after its
      // beginning.
      const std::string target = copy.substr(copy.find(" -> ") + 4);
      const std::string folder = fs::path(TempPath("exp")).lexically_normal().string();
      // rfind with position 0 matches at the very start or not at all, which makes it a prefix
      // test. Since the target was normalised, a path such as "exp/../x" would not pass as inside.
      EXPECT_EQ(fs::path(target).lexically_normal().string().rfind(folder, 0), 0u) << copy;
    }
  }
  EXPECT_FALSE(fs::exists(TempPath("exp/runs/pipe.mdf"))) << "the last row's pipe";
}

// ---- Backups --------------------------------------------------------------------------------

TEST_F(TrackTest, BackupsCarryTheBuffersAcrossANewManagerAndDropOrphans) {
  std::unique_ptr<VhCBackupObjectForTrack[]> none;
  // Starts at 7 to show that a backup with no tracks sets the count to 0 instead of leaving it
  // alone.
  std::uint32_t count = 7;
  EXPECT_EQ(Manager().BackupTracks(none, count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(none, nullptr);
  // The stored tracks of the scene configuration: the rebuilt scene makes its tracks of them.
  std::vector<kt::com::ComPtr<IModelObject>> stored;
  for (int i = 0; i < 3; ++i) {
    VhCTrack* track = Create("T" + std::to_string(i), "", 0.0, 0, true, 1);
    // The tracks get 2, 3 and 4 frames, so a frame count alone tells later whose buffer a track
    // holds.
    track->SetFrameBuffer(StampedBuffer(i + 2));
    // The counted reference keeps the model object alive after the manager that made the track is
    // gone.
    stored.emplace_back(track->GetTrackModelObject());
  }
  std::unique_ptr<VhCBackupObjectForTrack[]> records;
  ASSERT_EQ(Manager().BackupTracks(records, count), 1);
  ASSERT_EQ(count, 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].m_trackId, i + 1);
    EXPECT_EQ(records[i].m_name, "T" + std::to_string(i));
    EXPECT_EQ(records[i].m_frameBuffer->GetCount(), i + 2);
    // The backup moves the buffers out instead of copying them, so the old tracks are empty from
    // here on.
    EXPECT_EQ(Manager().GetTrack(i)->GetFrameCount(), 0);
  }
  // The new scene has the first and the third track, not the second.
  manager_.reset();
  // The old manager is reset first: assigning the new one over it would put two managers on one
  // document for a moment.
  MakeManager();
  Manager().BuildTracksFromModel({stored[0], stored[2]}, {}, {});
  ASSERT_EQ(Manager().GetTrackCount(), 2u);
  // T1's record carries id 2 as well. Matching by that number would give T2 the 3 frames of T1, so
  // the restore has to go by the internal id.
  ASSERT_EQ(Manager().GetTrack(1)->GetTrackID(), 2u) << "T2 has the id T1 had";
  Ids();
  // The result is 0 because the record of T1 finds no track, although the other two are restored.
  EXPECT_EQ(Manager().RestoreTracks(std::move(records), count), 0);
  EXPECT_EQ(Manager().GetTrack(0)->GetFrameCount(), 2);
  EXPECT_EQ(Manager().GetTrack(1)->GetFrameCount(), 4) << "T2's own frames, not T1's";
  EXPECT_EQ(Manager().GetTrack(1)->IsReloadDue(), 0);
  EXPECT_EQ(Ids(true), (std::vector<std::int32_t>{track_messages::kBackupWithoutTrack}))
      << "the user hears that T1's frames were dropped";
  // With no records there is nothing left over, which counts as success.
  EXPECT_EQ(Manager().RestoreTracks(nullptr, 0), 1);
  // A record of another track changes nothing.
  VhCBackupObjectForTrack other;
  // The number fits the first track but the internal id does not. The restore is refused, and the
  // track keeps its 2 frames instead of getting these 4.
  other.m_trackId = 1;
  other.m_internalId = "{00000000-0000-0000-0000-000000000009}";
  other.m_frameBuffer = StampedBuffer(4);
  EXPECT_EQ(Manager().GetTrack(0)->RestoreFromBackup(other), 0);
  EXPECT_EQ(Manager().GetTrack(0)->GetFrameCount(), 2);
}

// A track deleted before the scene is built again: the ids of the tracks after it moved down,
// but every buffer goes back to the track it was taken from, and the deleted track, which the
// stored scene still has, gets none.
TEST_F(TrackTest, AfterADeletedTrackEachBackupReturnsToItsOwnTrack) {
  std::vector<kt::com::ComPtr<IModelObject>> stored;
  for (int i = 0; i < 3; ++i) {
    VhCTrack* track = Create("T" + std::to_string(i), "", 0.0, 0, true, 1);
    track->SetFrameBuffer(StampedBuffer(i + 2));
    stored.emplace_back(track->GetTrackModelObject());
  }
  // T1 moves to index 0 and id 1, and T2 to id 2. The records made below carry these new numbers.
  Manager().DeleteTrack(Manager().GetTrack(0));
  ASSERT_EQ(Manager().GetTrack(0)->GetName(), "T1");
  ASSERT_EQ(Manager().GetTrack(0)->GetTrackID(), 1u);
  std::unique_ptr<VhCBackupObjectForTrack[]> records;
  std::uint32_t count = 0;
  ASSERT_EQ(Manager().BackupTracks(records, count), 1);
  ASSERT_EQ(count, 2u);
  // The scene is read again from its file, which still has the deleted track.
  manager_.reset();
  MakeManager();
  // With T0 back, the numbers shift again: T0 has id 1, the number in T1's record. A restore by
  // number would hand T0 the 3 frames of T1.
  Manager().BuildTracksFromModel(stored, {}, {});
  ASSERT_EQ(Manager().GetTrackCount(), 3u);
  // Both records find their track, so the result is 1. A track without a record, such as T0, does
  // not count as a failure.
  EXPECT_EQ(Manager().RestoreTracks(std::move(records), count), 1);
  EXPECT_EQ(Manager().GetTrack(0)->GetName(), "T0");
  EXPECT_EQ(Manager().GetTrack(0)->GetFrameCount(), 0) << "the deleted track gets no frames";
  EXPECT_EQ(Manager().GetTrack(1)->GetFrameCount(), 3) << "T1's own";
  EXPECT_EQ(Manager().GetTrack(2)->GetFrameCount(), 4) << "T2's own";
}

// A scene configuration with more stored tracks than a scene can have: the first ones are
// built, and the rest are told once, with their number (not once per track).
TEST_F(TrackTest, StoredTracksBeyondTheLimitAreToldOnceWithTheirNumber) {
  // A manager takes the limit when it is made, and the first Create below makes it, so the limit
  // has to be raised before the loop.
  SetMaxTracks(7);
  std::vector<kt::com::ComPtr<IModelObject>> stored;
  for (int i = 0; i < 7; ++i) {
    stored.emplace_back(
        Create("T" + std::to_string(i), "", 0.0, 0, true, 1)->GetTrackModelObject());
  }
  manager_.reset();
  // Lowered between the two managers, so that the new one meets 7 stored tracks with room for 3.
  SetMaxTracks(3);
  MakeManager();
  Ids();
  Manager().BuildTracksFromModel(stored, {}, {});
  EXPECT_EQ(Manager().GetTrackCount(), 3u);
  // One message stands for all 7 - 3 = 4 tracks left out; telling it per track would give four
  // equal ids here.
  EXPECT_EQ(Ids(true), std::vector<std::int32_t>{msg::kTrackLimit});
  const auto told = kt::host::MessageLog::Instance().WithId(msg::kTrackLimit);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(kt::host::MessageText(told.back()),
            "The maximum number of tracks is reached: no further track can be created (4 stored "
            "tracks of the scene are left out).");
}

// ---- Offer to store -------------------------------------------------------------------------

TEST_F(TrackTest, SimulationBuffersAreOfferedForStoringOneByOne) {
  // The default limit of 3 would leave no room for the fourth track, the one without frames.
  SetMaxTracks(4);
  VhCTrack* first = Create("First", "", 0.25, 1, true, 1);
  VhCTrack* second = Create("Second", "", 0.0, 0, true, 1);
  VhCTrack* third = Create("Third", "", 0.0, 0, true, 1);
  Create("Empty", "", 0.0, 0, true, 1);
  first->SetFrameBuffer(StampedBuffer(4));
  first->SetStreamNames({{"Vehicle", "Wheel"}, {}, {}});
  second->SetFrameBuffer(StampedBuffer(5));
  third->SetFrameBuffer(StampedBuffer(6));
  const std::string path = TempPath("first.mdf");
  // The prompt's template as the resource library has it.
  kt::ui::DialogLayout layout;
  layout.id = ids::dlg::kStoreTrack;
  layout.caption = "Save Track Simulation Data";
  layout.style = kt::ui::WS_POPUP | kt::ui::WS_CAPTION | kt::ui::WS_SYSMENU;
  layout.rect = {0, 0, 420, 96};
  layout.Add(ids::ctl::kStoreTrackText, "Static", "", kt::ui::WS_VISIBLE, {10, 10, 410, 50});
  layout.Add(ids::ctl::kStoreTrackYes, "Button", "Yes", kt::ui::WS_VISIBLE | kt::ui::WS_TABSTOP,
             {172, 62, 247, 85});
  layout.Add(ids::ctl::kStoreTrackNo, "Button", "No", kt::ui::WS_VISIBLE | kt::ui::WS_TABSTOP,
             {255, 62, 330, 85});
  layout.Add(ids::ctl::kStoreTrackNoToAll, "Button", "No to &All",
             kt::ui::WS_VISIBLE | kt::ui::WS_TABSTOP, {337, 62, 412, 85});
  kt::ui::RegisterDialogLayout(layout);
  // Yes (with a file), No, then No to All: the empty track is never asked about.
  std::vector<std::string> asked;
  // Queues the answer to one prompt. `button` is captured by value because the driver runs after
  // this call has returned, and the text is read before the button ends the prompt.
  const auto answer = [&](std::uint32_t button) {
    responder_.QueueDialogDriver(ids::dlg::kStoreTrack, [&asked, button](kt::ui::Dialog& prompt) {
      asked.push_back(prompt.GetDlgItemText(ids::ctl::kStoreTrackText));
      prompt.PressButton(button);
    });
  };
  answer(ids::ctl::kStoreTrackYes);
  // A yes leads on to a choice of file. The offer below runs through its prompts in a single call,
  // so every answer has to be queued before it starts.
  responder_.QueueFileChoice(std::vector<std::string>{path});
  answer(ids::ctl::kStoreTrackNo);
  answer(ids::ctl::kStoreTrackNoToAll);
  // Kept to compare the address afterwards: a buffer read back from the file could have equal
  // frames and still be another object.
  VhCSimulationDataFrames* kept = first->GetFrameBuffer();
  Manager().OfferToStoreTrackBuffers();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], "Do you want to save the simulation data of track First?");
  EXPECT_NE(asked[2].find("Third"), std::string::npos);
  EXPECT_TRUE(responder_.message_boxes.empty()) << "the prompt is the component's own dialog";
  // Storing turns the track from a simulation track (source 1) into a file track (source 0), both
  // in the track and in its model object, while its time offset stays.
  EXPECT_EQ(first->GetDataSource(), 0);
  EXPECT_EQ(first->GetMotionDataFile(), path);
  EXPECT_EQ(first->GetFrameBuffer(), kept) << "the file track keeps its buffer";
  EXPECT_DOUBLE_EQ(first->GetTimeOffset(), 0.25);
  EXPECT_EQ(Text(first->GetTrackModelObject(), "mdf_file"), path);
  EXPECT_TRUE(fs::exists(path));
  // Both ways of declining leave the tracks as they were, so they can be offered again below.
  EXPECT_EQ(second->GetDataSource(), 1);
  EXPECT_EQ(third->GetDataSource(), 1);
  // Closed with Escape at the first (no to all): nothing more is asked.
  asked.clear();
  responder_.QueueDialogDriver(ids::dlg::kStoreTrack, [&asked](kt::ui::Dialog& prompt) {
    asked.push_back(prompt.GetDlgItemText(ids::ctl::kStoreTrackText));
    // The key is posted to the window instead of pressing a button, so the prompt's own handling
    // of Escape is what gets tested.
    kt::ui::PostMessage(prompt.GetHandle(), kt::ui::WM_KEYDOWN, kt::ui::VK_ESCAPE);
  });
  // First is a file track by now and no longer offered. Second and Third still hold simulation
  // data, so without the "no to all" there would be two prompts.
  Manager().OfferToStoreTrackBuffers();
  EXPECT_EQ(asked.size(), 1u);
  // The registered layouts do not belong to the fixture and TearDown leaves them alone, so the
  // test removes its own.
  kt::ui::ClearRegisteredDialogLayouts();
}

// ---- Scene configurations -------------------------------------------------------------------

TEST_F(TrackTest, ASavedSceneBuildsItsTracksWithTheirClonesInTheRightTracks) {
  // Bodies with a model file, so that the rebuilt scene has models to clone.
  const std::string model = TempPath("box.osgt");
  ASSERT_TRUE(osgDB::writeNodeFile(
      *scenorama::scene::testing::MakeBox(1.0f, osg::Vec4f(1, 0, 0, 1)), model));
  for (const char* name : {"Vehicle", "Wheel"}) {
    new VhC3DMovableBody(Document(), &Bodies(), name, model, osg::Matrixd::identity(), 1, nullptr,
                         "");
  }
  // With vehicle_ set, making the manager adds no bodies of its own. Those would have the same
  // names but no model file to build them from again.
  vehicle_ = Bodies().FindBodyByName("Vehicle");
  const std::string run = WriteMotionFile("run.mdf", 6, 0.1);
  // The first track is there to be deleted: that moves Kept from id 2 to 1 and Last from 3 to 2,
  // so clones stored under an old number would land in the wrong track.
  VhCTrack* gone = Create("Gone");
  Create("Kept", run, 0.5, 1, true, 0);
  VhCTrack* last = Create("Last");
  // This takes the wheel's clone out of the track. Kept then has two clones and Last has one,
  // which tells their groups apart after the rebuild.
  last->FindCloneBody("Wheel")->RemoveTrackObservers();
  ASSERT_EQ(Manager().DeleteTrack(gone), 1);
  const std::string file = TempPath("scene.xml");
  ASSERT_TRUE(scenorama::access::SaveFile(Model(), file));
  // A new document builds the saved scene, whole or as a merge of its bodies and the rest (as
  // a reload of the experiment's scene does).
  for (bool merged : {false, true}) {
    SCOPED_TRACE(merged ? "merged" : "whole");
    // The manager refers to the document and therefore goes first.
    manager_.reset();
    document_.reset();
    // The bodies went with the old document, so the pointers are cleared before anything can use
    // them.
    vehicle_ = wheel_ = nullptr;
    // Made directly and not through MakeManager, which would see the cleared vehicle_ and add two
    // bodies to a document that has to start empty.
    manager_ = std::make_unique<VhCTrackManager>(
        Document(), std::make_unique<Reelfeed::VhCReelfeed>(), 1000000, controller_.get());
    if (merged) {
      // The bodies are built in the first step, so they are there when the second one builds the
      // tracks with their clones.
      ASSERT_TRUE(Scene().BuildBodiesFromModel(file));
      ASSERT_TRUE(Scene().BuildObjectsFromModel(file));
    } else {
      ASSERT_TRUE(Scene().BuildFromModel(file, false));
    }
    // The clones bear the names of their bodies, but they belong to the track groups and must not
    // be counted here.
    ASSERT_EQ(Bodies().GetChildCount(), 2);
    ASSERT_EQ(Manager().GetTrackCount(), 2u);
    VhCTrack* first = Manager().GetTrack(0);
    VhCTrack* second = Manager().GetTrack(1);
    EXPECT_EQ(first->GetName(), "Kept");
    EXPECT_EQ(first->GetTrackID(), 1u);
    EXPECT_DOUBLE_EQ(first->GetTimeOffset(), 0.5);
    // The scene holds the path of the motion data file, so the 6 frames show that building the
    // track also read that file.
    EXPECT_EQ(first->GetFrameCount(), 6) << "the file was loaded";
    EXPECT_EQ(first->GetCloneGroup()->GetChildCount(), 2);
    EXPECT_EQ(second->GetName(), "Last");
    EXPECT_EQ(second->GetCloneGroup()->GetChildCount(), 1) << "the clones of the third track";
    EXPECT_NE(second->FindCloneBody("Vehicle"), nullptr);
    EXPECT_EQ(Text(second->GetTrackModelObject(), "track_id"), "2");
  }
}

// A track made with Create Track, saved and built again from the file: its clones are hidden
// until the track's frames pose them, before the save and after it; every id the file holds
// has the file's own form (a GUID upper case in braces); the file holds no observer copies.
TEST_F(TrackTest, ACreatedTrackIsSavedAndBuiltAgainAsItWasShown) {
  const std::string model = TempPath("box.osgt");
  ASSERT_TRUE(osgDB::writeNodeFile(
      *scenorama::scene::testing::MakeBox(1.0f, osg::Vec4f(1, 0, 0, 1)), model));
  for (const char* name : {"Vehicle", "Wheel"}) {
    new VhC3DMovableBody(Document(), &Bodies(), name, model, osg::Matrixd::identity(), 1, nullptr,
                         "");
  }
  vehicle_ = Bodies().FindBodyByName("Vehicle");
  // Attached to a body that the track clones, so that the track makes its own copy of the
  // observer. Without one, the check that the file holds no copies would prove nothing.
  VhC3DObserver* chase = Scene().GetObserverCollection()->CreateObserver("Chase", true, true);
  chase->ApplyAttachedBody(vehicle_);
  auto& create = static_cast<VhCTrackManagerContextMenuItem&>(
      *Manager().GetManagerItem()->GetContextMenuItem());
  create.OnCreateTrack();
  ASSERT_EQ(Manager().GetTrackCount(), 1u);
  // Looks the clones up again at each call, because the rebuild below destroys the ones found
  // before. The cast passes over children of the group that are not bodies.
  const auto clones = [this] {
    std::vector<VhC3DMovableBody*> found;
    for (VhCKinetraAbstractNavigatorObject* child :
         Manager().GetTrack(0)->GetCloneGroup()->GetChildren()) {
      if (auto* clone = dynamic_cast<VhC3DMovableBody*>(child)) found.push_back(clone);
    }
    return found;
  };
  ASSERT_EQ(clones().size(), 2u);
  std::vector<std::string> ids;
  for (VhC3DMovableBody* clone : clones()) {
    EXPECT_FALSE(scenorama::routing::IsCloneShown(*clone))
        << clone->GetName() << " before its track poses it";
    // Stored as text, so the ids can still be compared after the clones are gone.
    ids.push_back(clone->GetId());
  }
  ASSERT_NE(Manager().GetTrack(0)->FindObserver("Chase"), nullptr) << "the track copies Chase";
  const std::string file = TempPath("scene.xml");
  ASSERT_TRUE(scenorama::access::SaveFile(Model(), file));
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("<Attribute name=\"cloned\""), std::string::npos) << "no observer copy";
  const std::string open = "<Attribute name=\"internal_id\" type=\"string\">";
  int guids = 0;
  // Walks through the stored ids one by one. Each search starts one character after the last hit,
  // or it would find the same place again.
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const std::size_t begin = at + open.size();
    const std::string id = text.substr(begin, text.find('<', begin) - begin);
    const auto guid = kt::com::ParseGuid(id);
    // An id need not be a GUID; the others have no fixed form to check.
    if (!guid) continue;
    ++guids;
    // Parsing and formatting again gives the file's form, so an id that parses but is written
    // otherwise, say in lower case, differs from the result.
    EXPECT_EQ(id, kt::com::FormatGuid(*guid)) << "the file's own form";
  }
  // Without a lower bound the loop would also pass on a file in which it found no GUID at all.
  EXPECT_GE(guids, 5) << text;
  // Built again from the file, in a new document.
  manager_.reset();
  document_.reset();
  vehicle_ = wheel_ = nullptr;
  manager_ = std::make_unique<VhCTrackManager>(
      Document(), std::make_unique<Reelfeed::VhCReelfeed>(), 1000000, controller_.get());
  ASSERT_TRUE(Scene().BuildFromModel(file, false));
  ASSERT_EQ(Manager().GetTrackCount(), 1u);
  ASSERT_EQ(clones().size(), 2u);
  for (VhC3DMovableBody* clone : clones()) {
    EXPECT_FALSE(scenorama::routing::IsCloneShown(*clone))
        << clone->GetName() << " after the file was opened";
    // The ids have to survive the save, but the order of the clones is left open.
    EXPECT_NE(std::find(ids.begin(), ids.end(), clone->GetId()), ids.end()) << clone->GetId();
  }
  // Posed by a frame of its track, a clone shows; one the user hid stays hidden.
  VhC3DMovableBody* shown = clones()[0];
  VhC3DMovableBody* hidden = clones()[1];
  // Hidden through its attribute before a frame poses it, as a user would do. Being posed must not
  // undo that.
  scenorama::access::SetAttributeValue(hidden->GetModelObject().Get(), "visible",
                                       kt::com::Variant::Int(0));
  for (VhC3DMovableBody* clone : {shown, hidden}) {
    // The matrix comes first: a clone that has not been posed yet is to stay hidden.
    clone->SetFrameMatrix(osg::Matrixd::translate(1, 2, 3));
    scenorama::routing::ShowPosedClone(*clone);
  }
  EXPECT_TRUE(scenorama::routing::IsCloneShown(*shown));
  EXPECT_FALSE(scenorama::routing::IsCloneShown(*hidden));
  ASSERT_NE(Bodies().FindBodyByName("Vehicle"), nullptr);
  EXPECT_TRUE(Bodies().FindBodyByName("Vehicle")->IsVisible()) << "the scene's own bodies show";
}

// ---- Navigator items ------------------------------------------------------------------------

TEST_F(TrackTest, TheTrackCommandsAreGreyedWhileSimulationDataIsActive) {
  VhCTrack* track = Create("T");
  EXPECT_EQ(Manager().GetManagerItem()->GetMenuIndex(), 7);
  EXPECT_EQ(track->GetTrackItem()->GetMenuIndex(), 8);
  EXPECT_EQ(Manager().GetManagerItem()->GetImage(), 12);
  EXPECT_EQ(track->GetTrackItem()->GetImage(), 13);
  // Builds a popup with the one command, which starts out enabled, and lets the item update it.
  // What comes back is thus the item's decision for the present state.
  const auto state = [&](VhCKinetraNavigatorItem& item, std::uint32_t command) {
    kt::ui::Menu popup;
    popup.AppendItem(command, "Command");
    item.GetContextMenuItem()->UpdateMenu(popup);
    return popup.IsItemEnabled(command);
  };
  EXPECT_TRUE(state(*Manager().GetManagerItem(), kCmdCreateTrack));
  EXPECT_TRUE(state(*track->GetTrackItem(), kCmdDeleteTrack));
  controller_->ForceRunState(VhCSimulationDataController::kRunning);
  EXPECT_FALSE(state(*Manager().GetManagerItem(), kCmdCreateTrack)) << "running";
  EXPECT_FALSE(state(*track->GetTrackItem(), kCmdDeleteTrack));
  // The run is stopped before the replay starts, so the greying below can come from the replay
  // alone.
  controller_->ForceRunState(VhCSimulationDataController::kStopped);
  controller_->StartReplay();
  ASSERT_TRUE(controller_->IsReplayModeSet());
  EXPECT_FALSE(state(*Manager().GetManagerItem(), kCmdCreateTrack)) << "replaying";
  EXPECT_FALSE(state(*track->GetTrackItem(), kCmdDeleteTrack));
  controller_->StopReplay();
  // The greying follows the present state and is not kept: once the replay stops, the command is
  // back.
  EXPECT_TRUE(state(*Manager().GetManagerItem(), kCmdCreateTrack));
}

TEST_F(TrackTest, CreateTrackAndDeleteTrackFromTheirItems) {
  MakeSceneWithBodies();
  auto& create = static_cast<VhCTrackManagerContextMenuItem&>(
      *Manager().GetManagerItem()->GetContextMenuItem());
  create.OnCreateTrack();
  create.OnCreateTrack();
  ASSERT_EQ(Manager().GetTrackCount(), 2u);
  EXPECT_EQ(Manager().GetTrack(1)->GetName(), "Track_2");
  VhCTrack* track = Manager().GetTrack(0);
  auto& remove =
      static_cast<VhCTrackContextMenuItem&>(*track->GetTrackItem()->GetContextMenuItem());
  // The question comes up inside OnDeleteTrack, so its answer has to be queued before the call.
  responder_.QueueMessageBoxAnswer(kt::ui::IDNO);
  remove.OnDeleteTrack();
  EXPECT_EQ(Manager().GetTrackCount(), 2u) << "No keeps the track";
  ASSERT_FALSE(responder_.message_boxes.empty());
  EXPECT_EQ(responder_.message_boxes.back().text, "Are you sure you want to delete the track?");
  responder_.QueueMessageBoxAnswer(kt::ui::IDYES);
  remove.OnDeleteTrack();
  EXPECT_EQ(Manager().GetTrackCount(), 1u);
  // The remaining track moves to the front but keeps its name; the number in it is not adjusted to
  // the new place.
  EXPECT_EQ(Manager().GetTrack(0)->GetName(), "Track_2");
  // At the limit: 422 and nothing new.
  create.OnCreateTrack();
  // One track was left, so these two calls fill the limit of 3. Their messages are dropped next,
  // and the call after that is the one too many.
  create.OnCreateTrack();
  Ids();
  create.OnCreateTrack();
  EXPECT_EQ(Ids(true), std::vector<std::int32_t>{msg::kTrackLimit});
  EXPECT_EQ(Manager().GetTrackCount(), 3u);
}

}  // namespace
}  // namespace scenorama::routing::testing::track
