// The views' observers and tracks, the view and window items and the view popup.
#include <gtest/gtest.h>

#include <map>
#include <osg/Camera>

#include "kt/base/text.h"
#include "kt/com/variant.h"
#include "kt/ui/controls.h"
#include "scenorama/access/menu.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/shell/document.h"
#include "views_fixture.h"

namespace scenorama::ui::testing {
namespace {

// Tracks as records: an id, a name and the track's observer copies.
class FakeTracks : public scenorama::scene::SceneTrackManager {
 public:
  struct Track {
    std::int32_t id = 0;
    std::string name;
    VhC3DObservers* observers = nullptr;
  };
  std::vector<VhCTrack*> GetTracks() override { return order; }
  std::int32_t GetTrackId(VhCTrack* track) override { return tracks.at(track).id; }
  std::string GetTrackName(VhCTrack* track) override { return tracks.at(track).name; }
  VhC3DMovableBody* FindCloneOf(VhCTrack*, VhC3DMovableBody*) override { return nullptr; }
  VhC3DMovableBody* FindCloneBody(VhCTrack*, const std::string&) override { return nullptr; }
  VhC3DObservers* GetObservers(VhCTrack* track) override {
    auto found = tracks.find(track);
    return found == tracks.end() ? nullptr : found->second.observers;
  }
  void RemoveClone(VhCTrack*, VhC3DMovableBody*) override {}
  std::map<VhCTrack*, Track> tracks;
  std::vector<VhCTrack*> order;
};

// A view property dialog that records what it was asked.
class FakeDialog : public VhCViewPropertyDialogPort {
 public:
  explicit FakeDialog(std::vector<std::string>* log) : log_(log) {}
  bool HasWindow() const override { return open_; }
  void Close() override {
    open_ = false;
    log_->push_back("close " + (view_ != nullptr ? view_->GetName() : std::string()));
  }
  void OpenFor(VhCScenoramaView* view, VhCViewContextMenuItem*) override {
    open_ = true;
    view_ = view;
    log_->push_back("open " + view->GetName());
  }
  VhCScenoramaView* GetView() const override { return view_; }

 private:
  std::vector<std::string>* log_;
  bool open_ = false;
  VhCScenoramaView* view_ = nullptr;
};

class ViewItemsTest : public ViewsTest {
 protected:
  void TearDown() override {
    if (frame_ != nullptr && Scene() != nullptr) {
      // The track copies go before the scene.
      for (auto& [key, track] : tracks_.tracks) {
        (void)key;
        if (track.observers != nullptr) track.observers->Release();
      }
    }
    tracks_.tracks.clear();
    tracks_.order.clear();
    scenorama::scene::SetSceneTrackManager(nullptr);
    SetViewPropertyDialogFactory({});
    SetNavigatorTreeControl(nullptr);
    ViewsTest::TearDown();
  }
  VhC3DObservers& Observers() { return *Scene()->GetObserverCollection(); }
  VhC3DObserver* Free(int n) {
    return n == 1 ? Observers().GetFreeObserver1() : Observers().GetFreeObserver2();
  }
  osg::Camera* Camera(int pane) { return View(pane)->GetRenderView()->getCamera(); }
  // A track whose copies of the scene's observers are made from the scene's (without the free
  // ones, which the track shares).
  VhCTrack* AddTrack(std::int32_t id, const std::string& name) {
    auto* track = reinterpret_cast<VhCTrack*>(static_cast<std::uintptr_t>(0x1000 + id));
    FakeTracks::Track& record = tracks_.tracks[track];
    record.id = id;
    record.name = name;
    record.observers = new VhC3DObservers(App().GetSceneDocument(), nullptr, Scene(), track);
    record.observers->CopyFromScene(&Observers(), track);
    tracks_.order.push_back(track);
    scenorama::scene::SetSceneTrackManager(&tracks_);
    return track;
  }
  VhC3DMovableBody* AddBody(const std::string& name) {
    return new VhC3DMovableBody(App().GetSceneDocument(), Scene()->GetMainMovableBodies(), name,
                                "", osg::Matrixd::identity(), 1, nullptr, "");
  }
  // The popup of the view as its item builds it (popup "__VIEW__" of menu 6202).
  std::string Popup(int pane) {
    VhCMenu menu;
    menu.CreatePopupMenu();
    if (!View(pane)->GetNavigatorItem().BuildContextMenu(menu, -1, -1)) return "<none>";
    return menu.GetMenu()->Dump();
  }
  void Choose(int pane, std::uint32_t id) {
    ASSERT_TRUE(View(pane)->OnCmdMsg(id, kt::ui::CN_COMMAND, nullptr, nullptr)) << id;
  }
  kt::ui::CmdUI Update(int pane, std::uint32_t id) {
    kt::ui::CmdUI ui(id);
    View(pane)->GetNavigatorItem().GetContextMenuItem()->OnCmdMsg(
        id, kt::ui::CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui;
  }
  std::string StoredObserver(int pane) {
    return scenorama::access::GetAttributeValue(View(pane)->GetModelObject(), "observer")
        .ToString();
  }

  FakeTracks tracks_;
};

TEST_F(ViewItemsTest, FreeObserversOnCreationAndInTurnWithTheRenderViews) {
  OpenWindow();
  // The frame gives Free1 to the left and Free2 to the right panes; pane 1 then takes what the
  // last pane got.
  const VhC3DObserver* created[] = {Free(2), Free(2), Free(1), Free(2)};
  for (int pane = 1; pane <= 4; ++pane) EXPECT_EQ(View(pane)->GetObserver(), created[pane - 1]);
  EXPECT_EQ(Frame()->CountViewsShowingObserver(Free(2)), 3);
  RunTimer();
  // Each render view takes Free2 and Free1 in turn and shows its observer through its camera.
  const VhC3DObserver* rendered[] = {Free(2), Free(1), Free(2), Free(1)};
  for (int pane = 1; pane <= 4; ++pane) {
    EXPECT_EQ(View(pane)->GetObserver(), rendered[pane - 1]) << pane;
    EXPECT_TRUE(View(pane)->GetObserver()->IsShownByCamera(Camera(pane))) << pane;
  }
  EXPECT_EQ(Free(1)->GetCameraCount(), 2u);
  EXPECT_EQ(Free(2)->GetCameraCount(), 2u);
}

TEST_F(ViewItemsTest, TheTickAssignsTheStoredObserversAfterTheRenderViews) {
  OpenWindow();
  VhC3DObserver* chase = Observers().CreateObserver("Chase", true, true);
  // Stored before the render views exist (as a build leaves it).
  scenorama::access::SetAttributeValue(View(3)->GetModelObject(), "observer",
                                       kt::com::Variant("chase"));
  EXPECT_EQ(View(3)->GetObserver(), chase);
  RunTimer();
  EXPECT_EQ(View(3)->GetObserver(), chase);
  EXPECT_TRUE(chase->IsShownByCamera(Camera(3)));
  EXPECT_TRUE(chase->IsShownInView());
  EXPECT_FALSE(Free(2)->IsShownByCamera(Camera(3)));
  EXPECT_TRUE(IsRenderingEnabled());
  // An unknown name changes nothing.
  EXPECT_FALSE(View(3)->AssignObserverByName("Nobody"));
  EXPECT_EQ(View(3)->GetObserver(), chase);
}

TEST_F(ViewItemsTest, ABuildShowsTheCurrentViewsObserverWithTheHeadLightAtItsEye) {
  OpenWindow();
  RunTimer();
  ASSERT_EQ(Scene()->GetActiveView(), View(1));
  VhC3DObserver* observer = View(1)->GetObserver();
  ASSERT_NE(observer, nullptr);
  observer->SetPosition(3.0f, -4.0f, 5.0f, true);
  const std::string path = WriteFile("built.xml", "");
  ASSERT_TRUE(Scene()->SaveModelToFile(path));
  observer->SetShownInView(false);
  auto* atmospherics = dynamic_cast<VhCAtmospherics*>(Scene()->GetAtmospherics());
  ASSERT_NE(atmospherics, nullptr);
  atmospherics->SetHeadLightPosition(0.0f, 0.0f, 0.0f);

  ASSERT_TRUE(Scene()->BuildFromModel(path, false));
  VhC3DObserver* shown = View(1)->GetObserver();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->IsShownInView());
  const osg::Vec3f eye = shown->GetEyePosition();
  EXPECT_NE(eye, osg::Vec3f(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(atmospherics->GetHeadLight()->getLight()->getPosition(), osg::Vec4(eye, 1.0f));
}

TEST_F(ViewItemsTest, AnObserverStaysShownWhileAnotherPaneShowsIt) {
  OpenWindow();
  RunTimer();
  VhC3DObserver* chase = Observers().CreateObserver("Chase", true, true);
  ASSERT_TRUE(View(2)->AssignObserverByName("Chase"));
  ASSERT_TRUE(View(4)->AssignObserverByName("Chase"));
  EXPECT_EQ(Frame()->CountViewsShowingObserver(chase), 2);
  EXPECT_EQ(StoredObserver(4), "Chase");
  View(2)->AssignObserver(Free(1));
  EXPECT_TRUE(chase->IsShownInView());
  EXPECT_FALSE(chase->IsShownByCamera(Camera(2)));
  View(4)->AssignObserver(Free(1));
  EXPECT_FALSE(chase->IsShownInView());
  EXPECT_EQ(chase->GetCameraCount(), 0u);
  View(4)->AssignObserver(nullptr);
  EXPECT_EQ(View(4)->GetObserver(), Free(1));
}

TEST_F(ViewItemsTest, TheCurrentViewWithoutObserverKeepsItSo) {
  OpenWindow();
  Observers().CreateObserver("Chase", true, true);
  VhCScenoramaView* current = View(1);
  ASSERT_EQ(Scene()->GetActiveView(), current);
  ASSERT_TRUE(current->AssignObserverByName("Chase"));
  EXPECT_EQ(current->GetObserver()->GetName(), "Chase");
  EXPECT_EQ(StoredObserver(1), "Chase");
  current->ForgetObserver(current->GetObserver());
  EXPECT_TRUE(current->AssignObserverByName("Free1"));
  EXPECT_EQ(current->GetObserver(), nullptr);
}

TEST_F(ViewItemsTest, DeletedObserversLeaveTheViews) {
  OpenWindow();
  RunTimer();
  VhC3DObserver* chase = Observers().CreateObserver("Chase", true, true);
  View(2)->AssignObserverByName("Chase");
  View(3)->AssignObserverByName("Chase");
  // The collection's delete switches the views to Free1 first.
  ASSERT_TRUE(Observers().DeleteObserver("Chase"));
  EXPECT_EQ(View(2)->GetObserver(), Free(1));
  EXPECT_EQ(View(3)->GetObserver(), Free(1));
  EXPECT_EQ(StoredObserver(3), "Free1");
  // An observer that goes any other way is forgotten by the views that show it.
  VhC3DObserver* hood = Observers().CreateObserver("Hood", true, true);
  View(4)->AssignObserver(hood);
  Observers().RemoveChild(hood);
  EXPECT_EQ(View(4)->GetObserver(), nullptr);
  Frame()->ReassignObserverByName(nullptr, "Free2");
  EXPECT_EQ(View(4)->GetObserver(), nullptr);
  (void)chase;
}

TEST_F(ViewItemsTest, AStoredTrackMustNameATrack) {
  OpenWindow();
  VhCTrack* track = AddTrack(4, "Lap 1");
  VhC3DObserver* chase = Observers().CreateObserver("Chase", true, true);
  tracks_.tracks[track].observers->AddTrackCopyOfObserver(chase, track);
  scenorama::access::SetAttributeValue(View(2)->GetModelObject(), "track",
                                       kt::com::Variant::Int(4));
  scenorama::access::SetAttributeValue(View(3)->GetModelObject(), "track",
                                       kt::com::Variant::Int(9));
  EXPECT_EQ(View(3)->GetTrackIndex(), 9) << "checked once the scene is complete";
  RunTimer();
  EXPECT_EQ(View(2)->GetTrack(), track);
  EXPECT_EQ(View(3)->GetTrack(), nullptr);
  EXPECT_EQ(View(3)->GetTrackIndex(), -1);
  EXPECT_EQ(scenorama::access::GetAttributeValue(View(3)->GetModelObject(), "track").ToInt32(), -1);
  // Afterwards a change is checked at once; the track's copy is found by name.
  scenorama::access::SetAttributeValue(View(4)->GetModelObject(), "track",
                                       kt::com::Variant::Int(12));
  EXPECT_EQ(View(4)->GetTrackIndex(), -1);
  ASSERT_TRUE(View(2)->AssignObserverByName("Chase"));
  EXPECT_NE(View(2)->GetObserver(), chase);
  EXPECT_TRUE(View(2)->GetObserver()->IsTrackCopy());
  // An id naming no track takes the view back to the scene's observer of the copy's name.
  scenorama::access::SetAttributeValue(View(2)->GetModelObject(), "track",
                                       kt::com::Variant::Int(13));
  EXPECT_EQ(View(2)->GetTrack(), nullptr);
  EXPECT_EQ(View(2)->GetObserver(), chase);
  EXPECT_TRUE(chase->IsShownByCamera(Camera(2)));
  // The stored tracks of a scene: a view whose observer has no copy in the track drops it.
  View(2)->AssignObserver(Free(1));
  View(2)->SetTrackIndex(4);
  View(2)->ApplyStoredTrack();
  EXPECT_EQ(View(2)->GetTrack(), track) << "the free observers are shared";
  Observers().CreateObserver("Solo", true, true);
  View(2)->SetTrack(nullptr);
  View(2)->AssignObserverByName("Solo");
  View(2)->SetTrackIndex(4);
  View(2)->ApplyStoredTrack();
  EXPECT_EQ(View(2)->GetTrack(), nullptr);
  EXPECT_EQ(View(2)->GetTrackIndex(), -1);
}

TEST_F(ViewItemsTest, ADeletedTrackLeavesTheViewsThatShowIt) {
  OpenWindow();
  VhCTrack* track = AddTrack(4, "Lap 1");
  VhC3DObserver* chase = Observers().CreateObserver("Chase", true, true);
  tracks_.tracks[track].observers->AddTrackCopyOfObserver(chase, track);
  // Before the render views exist the track is taken as it is set.
  View(2)->SetTrack(track);
  ASSERT_TRUE(View(2)->AssignObserverByName("Chase"));
  ASSERT_TRUE(View(2)->GetObserver()->IsTrackCopy());
  View(3)->SetTrack(track);
  View(3)->AssignObserver(Free(1));
  ASSERT_EQ(View(2)->GetTrack(), track);
  // The track manager deletes a track: the views that show it hear "track" = -1 through the
  // model while the track's copies still exist, then the track and its copies go.
  for (int pane : {2, 3}) {
    scenorama::access::SetAttributeValue(View(pane)->GetModelObject(), "track",
                                         kt::com::Variant::Int(-1));
  }
  tracks_.tracks[track].observers->Release();
  tracks_.tracks.erase(track);
  tracks_.order.clear();
  for (int pane : {2, 3}) {
    EXPECT_EQ(View(pane)->GetTrack(), nullptr) << pane;
    EXPECT_EQ(View(pane)->GetTrackIndex(), -1) << pane;
  }
  // The scene's observer of the copy's name takes its place; the shared free one stays.
  EXPECT_EQ(View(2)->GetObserver(), chase);
  EXPECT_EQ(StoredObserver(2), "Chase");
  EXPECT_EQ(View(3)->GetObserver(), Free(1));
  // The views go on without the track: render views, observers by name and the popup.
  RunTimer();
  EXPECT_EQ(View(2)->GetObserver(), chase);
  EXPECT_TRUE(chase->IsShownByCamera(Camera(2)));
  ASSERT_TRUE(View(2)->AssignObserverByName("Free2"));
  ASSERT_TRUE(View(2)->AssignObserverByName("Chase"));
  EXPECT_EQ(View(2)->GetObserver(), chase);
  EXPECT_EQ(Popup(2).find("Track: "), std::string::npos) << Popup(2);
  EXPECT_NE(Popup(2).find("Chase"), std::string::npos) << Popup(2);
}

TEST_F(ViewItemsTest, ThePopupListsTheSourceTracksAndObservers) {
  OpenWindow();
  RunTimer();
  // Without tracks and without observers shown in menus (not even the free ones): the live
  // entry alone, without the separator of the observers.
  ASSERT_TRUE(Observers().DeleteObserver("Free1"));
  ASSERT_TRUE(Observers().DeleteObserver("Free2"));
  EXPECT_EQ(Popup(2),
            "----\n"
            "Simulator [1]\n"
            "----\n");
  AddTrack(1, "Lap 1");
  AddTrack(2, "Lap 2");
  for (const char* name : {"Chase", "Hood", "Tower"}) Observers().CreateObserver(name, true, true);
  Observers().CreateObserver("Hidden", false, true);
  View(2)->AssignObserverByName("Hood");
  EXPECT_EQ(Popup(2),
            "----\n"
            "Simulator [1]\n"
            "Track: Lap 1 [2]\n"
            "Track: Lap 2 [3]\n"
            "----\n"
            "Chase [4]\n"
            "Hood [5] checked\n"
            "Tower [6]\n"
            "----\n");
}

TEST_F(ViewItemsTest, EntriesChooseTheSourceAndTheObserver) {
  OpenWindow();
  RunTimer();
  VhCTrack* lap1 = AddTrack(1, "Lap 1");
  VhCTrack* lap2 = AddTrack(2, "Lap 2");
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DObserver* chase = Observers().CreateObserver("Chase", true, true);
  chase->SetAttachedBodyLocal(car);
  chase->SetBehaviour(VhEObserver_FollowDriver);
  Observers().CreateObserver("Tower", true, true);
  tracks_.tracks[lap1].observers->AddTrackCopyOfObserver(chase, lap1);
  // Ids: 1 live, 2 and 3 the tracks, 4 Free1, 5 Free2, 6 Chase, 7 Tower. An observer entry in
  // a view without track: the scene's observer.
  const int pane = 3;
  ASSERT_FALSE(View(pane)->IsCurrentView());
  Choose(pane, 6);
  EXPECT_EQ(View(pane)->GetObserver(), chase);
  EXPECT_EQ(StoredObserver(pane), "Chase");
  EXPECT_TRUE(App().GetSceneDocument()->IsModified());
  // The first track: the track's copy.
  Choose(pane, 2);
  EXPECT_EQ(View(pane)->GetTrack(), lap1);
  EXPECT_EQ(scenorama::access::GetAttributeValue(View(pane)->GetModelObject(), "track").ToInt32(),
            1);
  EXPECT_EQ(View(pane)->GetObserver(), tracks_.tracks[lap1].observers->FindObserver("Chase"));
  EXPECT_TRUE(View(pane)->GetObserver()->IsTrackCopy());
  // The second track has no copy and the observer follows a body: Free1.
  Choose(pane, 3);
  EXPECT_EQ(View(pane)->GetTrack(), lap2);
  EXPECT_EQ(View(pane)->GetObserver(), Free(1));
  // Live again: the scene's observer of the shown name.
  Choose(pane, 7);
  EXPECT_EQ(View(pane)->GetObserver()->GetName(), "Tower");
  Choose(pane, 1);
  EXPECT_EQ(View(pane)->GetTrack(), nullptr);
  EXPECT_EQ(View(pane)->GetObserver()->GetName(), "Tower");
  EXPECT_FALSE(View(pane)->GetObserver()->IsTrackCopy());
}

TEST_F(ViewItemsTest, TheViewsOwnContextMenuPostsTheChoice) {
  OpenWindow();
  RunTimer();
  Observers().CreateObserver("Chase", true, true);
  // Ids: 1 live, 2 Free1, 3 Free2, 4 Chase.
  responder_.QueuePopupChoice(4);
  View(3)->SendMessage(kt::ui::WM_CONTEXTMENU, View(3)->GetHandle(), kt::ui::MakeLParam(-1, -1));
  ASSERT_FALSE(responder_.popup_menus.empty());
  // The popup's blocks, without the separators of "__VIEW__" at its two ends.
  EXPECT_EQ(responder_.popup_menus.back(),
            "Simulator [1]\n----\nFree1 [2]\nFree2 [3] checked\nChase [4]\n");
  kt::ui::PumpMessages();
  EXPECT_EQ(View(3)->GetObserver()->GetName(), "Chase");
}

TEST_F(ViewItemsTest, TheUpdateRules) {
  OpenWindow();
  RunTimer();
  VhCTrack* lap1 = AddTrack(1, "Lap 1");
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DObserver* chase = Observers().CreateObserver("Chase", true, true);
  chase->SetAttachedBodyLocal(car);
  chase->SetBehaviour(VhEObserver_FollowDriver);
  Observers().CreateObserver("Tower", true, true);
  tracks_.tracks[lap1].observers->AddTrackCopyOfObserver(chase, lap1);
  View(2)->AssignObserverByName("tower");
  struct Case {
    std::uint32_t id;
    bool enabled;
    int check;
  };
  // Ids: 1 live, 2 the track, 3 Free1, 4 Free2, 5 Chase, 6 Tower. Live view: live checked, the
  // track not; observers enabled, Tower checked; ids beyond the popup stay off.
  for (const Case& c : {Case{1, true, 1}, Case{2, true, 0}, Case{3, true, 0}, Case{5, true, 0},
                        Case{6, true, 1}, Case{7, false, 0}, Case{999, false, 0}}) {
    const kt::ui::CmdUI ui = Update(2, c.id);
    EXPECT_EQ(ui.enabled.value_or(true), c.enabled) << c.id;
    EXPECT_EQ(ui.check.value_or(0), c.check) << c.id;
  }
  // In the track: the track is checked; the shared Free1 stays enabled; Chase's copy follows
  // no clone (the fake track has none) although it follows a body: disabled; Tower has no copy
  // in the track: disabled, still checked.
  View(2)->SetTrack(lap1);
  for (const Case& c : {Case{1, true, 0}, Case{2, true, 1}, Case{3, true, 0}, Case{5, false, 0},
                        Case{6, false, 1}}) {
    const kt::ui::CmdUI ui = Update(2, c.id);
    EXPECT_EQ(ui.enabled.value_or(true), c.enabled) << c.id;
    EXPECT_EQ(ui.check.value_or(0), c.check) << c.id;
  }
}

TEST_F(ViewItemsTest, EntriesBeyondOneHundredWork) {
  OpenWindow();
  RunTimer();
  for (int i = 0; i < 120; ++i) Observers().CreateObserver(kt::Format("Cam%03d", i), true, true);
  const std::string popup = Popup(4);
  // 1 live, 2 and 3 the free observers, then Cam000 (4) to Cam119 (123).
  EXPECT_NE(popup.find("Cam119 [123]"), std::string::npos);
  const kt::ui::CmdUI ui = Update(4, 123);
  EXPECT_TRUE(ui.enabled.value_or(false));
  Choose(4, 123);
  EXPECT_EQ(View(4)->GetObserver()->GetName(), "Cam119");
}

TEST_F(ViewItemsTest, TheTreeShowsTheWindowAndMarksTheCurrentView) {
  kt::ui::TreeCtrl tree;
  SetNavigatorTreeControl(&tree);
  OpenWindow();
  const kt::ui::TreeItem views = Frame()->GetWindowsItem().GetTreeItem();
  ASSERT_NE(views, 0u);
  EXPECT_EQ(tree.GetItemText(views), "Views");
  EXPECT_EQ(tree.GetParentItem(views), 0u);
  const auto overlay = [&](int pane) {
    return (tree.GetItemState(View(pane)->GetNavigatorItem().GetTreeItem(),
                              kt::ui::TVIS_OVERLAYMASK) >>
            8) &
           0xF;
  };
  for (int pane = 1; pane <= 4; ++pane) {
    const kt::ui::TreeItem entry = View(pane)->GetNavigatorItem().GetTreeItem();
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(tree.GetParentItem(entry), views);
    EXPECT_EQ(tree.GetItemText(entry), View(pane)->GetName());
    EXPECT_EQ(overlay(pane), pane == 1 ? 3u : 0u) << pane;
  }
  View(4)->ActivateView(true);
  EXPECT_EQ(overlay(1), 0u);
  EXPECT_EQ(overlay(4), 3u);
  View(4)->SetName("Chase Cam");
  EXPECT_EQ(tree.GetItemText(View(4)->GetNavigatorItem().GetTreeItem()), "Chase Cam");
  // A click on a view's entry publishes the view as the host's selection.
  View(3)->GetNavigatorItem().OnClick();
  SAFEARRAY ids;
  Model()->GetSelection(&ids);
  ASSERT_EQ(ids.Count(), 1u);
  EXPECT_EQ(ids.At(0)->AsBstr(), View(3)->GetInternalId());
}

TEST_F(ViewItemsTest, TheViewPropertyDialogFollowsTheCurrentView) {
  std::vector<std::string> log;
  SetViewPropertyDialogFactory([&log] { return std::make_unique<FakeDialog>(&log); });
  OpenWindow();
  RunTimer();
  VhCViewContextMenuItem& item = View(1)->GetNavigatorItem().GetViewMenuItem();
  // Nothing is open: nothing to move.
  EXPECT_FALSE(item.RetargetViewPropertyDialog(View(2), true));
  item.ShowPropertiesDialog();
  ASSERT_NE(GetViewPropertyDialog(), nullptr);
  EXPECT_EQ(GetViewPropertyDialog()->GetView(), View(1));
  // A left click in another view moves it there, a right click closes it.
  kt::ui::SimulateMouse(View(2)->GetHandle(), kt::ui::WM_LBUTTONDOWN, {5, 5});
  kt::ui::SimulateMouse(View(2)->GetHandle(), kt::ui::WM_LBUTTONUP, {5, 5});
  EXPECT_EQ(GetViewPropertyDialog()->GetView(), View(2));
  kt::ui::SimulateMouse(View(3)->GetHandle(), kt::ui::WM_RBUTTONDOWN, {5, 5});
  EXPECT_FALSE(GetViewPropertyDialog()->HasWindow());
  EXPECT_EQ(log, (std::vector<std::string>{"open Top Left", "close Top Left", "open Top Right",
                                           "close Top Right"}));
  EXPECT_EQ(Scene()->GetActiveView(), View(3));
}

TEST_F(ViewItemsTest, ALegacySceneSetsTheViewsAndTheSplitter) {
  OpenWindow();
  const std::string path = WriteFile(
      "legacy.esd",
      "[Scene Settings]\nVERSION=1\nSplitterPosX=1\nSplitterPosY=0.4\n"
      "[OBSERVER_1]\nName=Tower\n"
      "[3DVIEW_1]\nName=Front\nAssignedObserver=Free2\n"
      "[3DVIEW_3]\nName=Rear\nViewAngle=0.5235988\nAssignedObserver=Tower\n");
  ASSERT_EQ(Scene()->ImportLegacyScene(path, false), 0);
  EXPECT_EQ(View(1)->GetName(), "Front");
  EXPECT_EQ(View(2)->GetName(), "Top Right") << "a pane without section keeps its settings";
  EXPECT_EQ(View(3)->GetName(), "Rear");
  EXPECT_NEAR(View(3)->GetViewAngle(), 30.0f, 1e-4);
  EXPECT_EQ(View(3)->GetObserver()->GetName(), "Tower");
  EXPECT_EQ(StoredObserver(3), "Tower");
  // X = 1, Y = 0.4: the left column, stacked.
  EXPECT_EQ(Splitter()->GetLayoutKind(), 2);
  EXPECT_EQ(VisiblePanes(), (std::vector<int>{1, 3}));
  EXPECT_FALSE(App().GetSceneDocument()->IsModified());
}

}  // namespace
}  // namespace scenorama::ui::testing
