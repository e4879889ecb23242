/*
 * Drives VhCOsgCameramanipulator with hand-built OSG events and checks its pose, offsets,
 * accumulators and speeds, plus the effects that the stubs record. Bind picks the observer kind,
 * which decides where input goes: a free observer's own pose moves and is written back, while an
 * ordinary or absent observer gets a temporary offset that the release drops. A drag is a PUSH,
 * DRAGs with rising times and a RELEASE, all passed through Send to handle(). Write-back reaches
 * the observer two ways, as attributes in a real model and as setter calls, and the tests compare
 * both with the manipulator's pose.
 */
#include "scenorama/render/camera_manipulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kt/attributemodel/model.h"
#include "kt/com/ptr.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/render_services.h"
#include "test_support.h"

namespace {

using osgGA::GUIEventAdapter;

// Records what the manipulator asks of the viewer. Redraws are counted, so a test can tell one
// request from several, while the continuous flag keeps just the latest request: on after a press,
// off after the release.
class ActionAdapterStub : public osgGA::GUIActionAdapter {
 public:
  void requestRedraw() override { ++redraws; }
  void requestContinuousUpdate(bool needed) override { continuous = needed; }
  void requestWarpPointer(float, float) override {}
  int redraws = 0;
  bool continuous = false;
};

// An observer backed by an object of a real attribute model.
class ObserverStub : public scenorama::render::ManipulatedObserver {
 public:
  // Builds a model of its own for this stub, so attributes and selection start fresh with each
  // observer. The object needs an id from that same model before it can be added, hence the order
  // of the three calls.
  explicit ObserverStub(bool free) : free_(free) {
    kt::attributemodel::CreateAttributeModel(model.Put());
    object = scenorama::access::CreateObject(model.Get(),
                                             scenorama::access::NewObjectId(model.Get(), 9));
    scenorama::access::AddObject(model.Get(), "obs1", object.Get());
  }
  bool IsFreeObserver() const override { return free_; }
  IModelObject* GetModelObject() override { return object.Get(); }
  IAttributeModel* GetAttributeModel() override { return model.Get(); }
  // Stores the arguments without touching the model. A position that appears in the model's
  // attribute was therefore written there by the manipulator itself, not by this setter.
  void SetPosition(float x, float y, float z, bool update_views) override {
    position = osg::Vec3f(x, y, z);
    position_updates_views = update_views;
  }
  void SetOrientation(const osg::Quat& q, bool) override { orientation = q; }
  void SetViewMatrix(const osg::Matrixd& m, bool update_views) override {
    view_matrix = m;
    ++view_matrix_calls;
    view_matrix_updates_views = update_views;
  }
  void SyncViewsFromManipulator(osgViewer::View*) override { ++syncs; }
  void SetModified() override { ++modified; }
  bool IsNavigatorItemSelected() override { return selected; }
  std::string GetId() const override { return "obs1"; }
  void SetHeadLightPosition(float x, float y, float z) override {
    head_light = osg::Vec3f(x, y, z);
  }

  // Reads the value back from the model object, not from the fields recorded below, so a test can
  // check the attribute write separately from the setter call.
  osg::Vec3f Attribute(const std::string& name) {
    return VhCSafeArrayValue(scenorama::access::GetAttributeValue(object.Get(), name)).GetFloat3();
  }
  std::vector<std::string> Selection() {
    SAFEARRAY ids;
    model->GetSelection(&ids);
    std::vector<std::string> out;
    ids.ToStrings(&out);
    return out;
  }

  // Declared before object, so the object reference is released first and the model reference
  // last.
  kt::com::ComPtr<IAttributeModel> model;
  kt::com::ComPtr<IModelObject> object;
  bool selected = false;
  osg::Vec3f position;
  // Starts as true because the drag test expects the release to pass false; a call that never came
  // would leave it true and fail the test.
  bool position_updates_views = true;
  osg::Quat orientation;
  osg::Matrixd view_matrix;
  int view_matrix_calls = 0;
  // Starts as false, the opposite of what the release is expected to pass, so the check also
  // proves that the call was made.
  bool view_matrix_updates_views = false;
  int syncs = 0;
  int modified = 0;
  osg::Vec3f head_light;

 private:
  bool free_;
};

// Builds a pointer event in a 640 by 480 window, the size of the fixture's view, with y growing
// upwards. A larger y therefore means higher on the screen unless the test changes the orientation
// afterwards. The time matters for drags, since one that is not later than the last event is
// ignored.
osg::ref_ptr<GUIEventAdapter> MouseEvent(GUIEventAdapter::EventType type, float x, float y,
                                         double time, int button = GUIEventAdapter::LEFT_MOUSE_BUTTON) {
  osg::ref_ptr<GUIEventAdapter> ea = new GUIEventAdapter;
  ea->setEventType(type);
  ea->setMouseYOrientation(GUIEventAdapter::Y_INCREASING_UPWARDS);
  ea->setInputRange(0.0f, 0.0f, 640.0f, 480.0f);
  ea->setX(x);
  ea->setY(y);
  ea->setButton(button);
  ea->setTime(time);
  return ea;
}

osg::ref_ptr<GUIEventAdapter> KeyEvent(GUIEventAdapter::EventType type, int key) {
  osg::ref_ptr<GUIEventAdapter> ea = new GUIEventAdapter;
  ea->setEventType(type);
  ea->setKey(key);
  return ea;
}

osg::ref_ptr<GUIEventAdapter> FrameEvent(double time) {
  osg::ref_ptr<GUIEventAdapter> ea = new GUIEventAdapter;
  ea->setEventType(GUIEventAdapter::FRAME);
  ea->setTime(time);
  return ea;
}

// Compares element by element with an absolute tolerance, so a translation error counts in world
// units and a rotation error as a difference of matrix entries.
bool IsIdentity(const osg::Matrixd& m, double tolerance = 1e-9) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::abs(m(i, j) - (i == j ? 1.0 : 0.0)) > tolerance) return false;
  return true;
}

// Same element-wise test for two matrices, but with a looser default of 1e-5, which leaves room
// for poses that pass through single-precision vectors such as osg::Vec3f.
bool Near(const osg::Matrixd& a, const osg::Matrixd& b, double tolerance = 1e-5) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::abs(a(i, j) - b(i, j)) > tolerance) return false;
  return true;
}

// The three situations the manipulator distinguishes: no observer at all, one whose
// IsFreeObserver() is true, and one whose IsFreeObserver() is false.
enum class Binding { kNone, kFree, kOrdinary };

class ManipulatorTest : public ::testing::Test {
 protected:
  // Hands the manipulator a raw pointer while the fixture keeps ownership. Calling it again
  // destroys the previous observer, so tests that loop over bindings install a new manipulator
  // first. With kNone it changes nothing, which leaves a new manipulator unbound.
  void Bind(Binding binding) {
    if (binding == Binding::kNone) return;
    observer_ = std::make_unique<ObserverStub>(binding == Binding::kFree);
    manipulator_->SetObserver(observer_.get());
  }
  // Returns what handle() returns. That is separate from the handled mark, which is set on the
  // event itself, so tests that need the mark keep their own reference to the event.
  bool Send(const osg::ref_ptr<GUIEventAdapter>& ea) { return manipulator_->handle(*ea, aa_); }

  scenorama::render::testing::HostStub host_;
  // Refers to host_, so it must be declared after it: it is then built once the host exists and
  // destroyed before the host goes away.
  scenorama::render::ScopedRenderHost scoped_host_{host_};
  osg::ref_ptr<osgViewer::View> view_ = scenorama::render::testing::MakeStubView(640, 480);
  osg::ref_ptr<VhCOsgCameramanipulator> manipulator_ = new VhCOsgCameramanipulator;
  std::unique_ptr<ObserverStub> observer_;
  ActionAdapterStub aa_;
};

TEST_F(ManipulatorTest, IdentityAndConstruction) {
  EXPECT_STREQ(manipulator_->className(), "KinetraDrive");
  // With automatic home computation on, OSG would derive a home pose from the bounds of the scene.
  EXPECT_FALSE(manipulator_->getAutoComputeHomePosition());
  EXPECT_FLOAT_EQ(manipulator_->GetBaseSpeed(), 0.025f);
  EXPECT_FLOAT_EQ(manipulator_->GetTranslationSpeed(), 0.025f);
  EXPECT_FLOAT_EQ(manipulator_->GetRotationSpeed(), 0.00025f);
  EXPECT_TRUE(IsIdentity(manipulator_->GetAuxMatrix()));
  manipulator_->SetAuxMatrix(osg::Matrixd::translate(1, 2, 3));
  EXPECT_EQ(manipulator_->GetAuxMatrix().getTrans(), osg::Vec3d(1, 2, 3));
  manipulator_->ResetAuxMatrix();
  EXPECT_TRUE(IsIdentity(manipulator_->GetAuxMatrix()));
  // The value -0.5 shows that the sign is taken from the float itself; a conversion to int first
  // would give 0.
  EXPECT_EQ(Sign(-0.5f), -1);
  EXPECT_EQ(Sign(0.0f), 0);
  EXPECT_EQ(Sign(3.0f), 1);
  view_->setCameraManipulator(manipulator_.get(), true);
  EXPECT_EQ(GetViewCameraManipulator(view_.get()), manipulator_.get());
  EXPECT_EQ(GetViewCameraManipulator(nullptr), nullptr);
}

TEST_F(ManipulatorTest, PressSpeedsBySensitivityAndBinding) {
  struct Case {
    Binding binding;
    int sensitivity;
    float translation;
    float rotation;
  };
  // Speeds are set at the press. Going from sensitivity 5 to 10 doubles both: 0.025 becomes 0.05
  // and 0.00025 becomes 0.0005. No observer gives the same speeds as a free one, while an ordinary
  // observer gets far smaller ones, 0.0001 and 0.000005 at sensitivity 5.
  const Case cases[] = {
      {Binding::kNone, 5, 0.025f, 0.00025f},
      {Binding::kFree, 5, 0.025f, 0.00025f},
      {Binding::kOrdinary, 5, 0.0001f, 0.000005f},
      {Binding::kFree, 10, 0.05f, 0.0005f},
  };
  for (const Case& c : cases) {
    // A new manipulator in each round keeps the speeds and the held button of the last case from
    // leaking into the next, and it drops the old observer pointer before Bind replaces the
    // observer.
    manipulator_ = new VhCOsgCameramanipulator;
    host_.mouse_sensitivity = c.sensitivity;
    Bind(c.binding);
    EXPECT_TRUE(Send(MouseEvent(GUIEventAdapter::PUSH, 10, 10, 1.0)));
    EXPECT_FLOAT_EQ(manipulator_->GetTranslationSpeed(), c.translation) << c.sensitivity;
    EXPECT_FLOAT_EQ(manipulator_->GetRotationSpeed(), c.rotation) << c.sensitivity;
    EXPECT_TRUE(manipulator_->IsButtonHeld());
    EXPECT_TRUE(aa_.continuous);
  }
}

TEST_F(ManipulatorTest, EventResultsAndHandledMarks) {
  Bind(Binding::kFree);
  struct Case {
    osg::ref_ptr<GUIEventAdapter> event;
    bool result;
    bool handled;
  };
  // The return value and the handled mark are independent. A right or middle press returns true
  // yet stays unmarked; Tab and Shift return false yet are marked; a plain letter and a mouse move
  // do neither. The SCROLL event has no scrolling motion set and is still taken and marked.
  const Case cases[] = {
      {MouseEvent(GUIEventAdapter::PUSH, 1, 1, 1.0, GUIEventAdapter::RIGHT_MOUSE_BUTTON), true,
       false},
      {MouseEvent(GUIEventAdapter::PUSH, 1, 1, 1.0, GUIEventAdapter::MIDDLE_MOUSE_BUTTON), true,
       false},
      {KeyEvent(GUIEventAdapter::KEYDOWN, GUIEventAdapter::KEY_Tab), false, true},
      {KeyEvent(GUIEventAdapter::KEYUP, GUIEventAdapter::KEY_Tab), false, true},
      {KeyEvent(GUIEventAdapter::KEYDOWN, GUIEventAdapter::KEY_Shift_R), false, true},
      {KeyEvent(GUIEventAdapter::KEYUP, GUIEventAdapter::KEY_Shift_L), false, true},
      {KeyEvent(GUIEventAdapter::KEYDOWN, 'a'), false, false},
      {MouseEvent(GUIEventAdapter::MOVE, 1, 1, 1.0), false, false},
      {MouseEvent(GUIEventAdapter::SCROLL, 1, 1, 1.0), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.event), c.result) << c.event->getEventType();
    EXPECT_EQ(c.event->getHandled(), c.handled) << c.event->getEventType();
  }
  // The right and middle presses did not start a drag.
  EXPECT_FALSE(manipulator_->IsButtonHeld());
  EXPECT_EQ(manipulator_->GetFirstEvent(), nullptr);
  // An event already handled elsewhere is not taken.
  osg::ref_ptr<GUIEventAdapter> push = MouseEvent(GUIEventAdapter::PUSH, 1, 1, 2.0);
  // Marked before sending, so the manipulator must return false and must not start a drag, even
  // though this is a left press that would otherwise start one.
  push->setHandled(true);
  EXPECT_FALSE(Send(push));
  EXPECT_FALSE(manipulator_->IsButtonHeld());
  // A release of any button ends a left drag.
  Send(MouseEvent(GUIEventAdapter::PUSH, 1, 1, 3.0));
  EXPECT_TRUE(manipulator_->IsButtonHeld());
  osg::ref_ptr<GUIEventAdapter> release =
      MouseEvent(GUIEventAdapter::RELEASE, 1, 1, 4.0, GUIEventAdapter::RIGHT_MOUSE_BUTTON);
  EXPECT_TRUE(Send(release));
  EXPECT_TRUE(release->getHandled());
  EXPECT_FALSE(manipulator_->IsButtonHeld());
  EXPECT_FALSE(aa_.continuous);
  EXPECT_EQ(manipulator_->GetLastEvent(), nullptr);
}

// Leaves position, button and time at their defaults, so the wheel tests depend on the scrolling
// motion alone.
osg::ref_ptr<GUIEventAdapter> WheelEvent(GUIEventAdapter::ScrollingMotion motion) {
  osg::ref_ptr<GUIEventAdapter> ea = new GUIEventAdapter;
  ea->setEventType(GUIEventAdapter::SCROLL);
  ea->setScrollingMotion(motion);
  return ea;
}

TEST_F(ManipulatorTest, TheWheelMovesAFreeObserverAlongItsViewAndWritesItBack) {
  Bind(Binding::kFree);
  // Looking along +Y of the world: the camera's -Z.
  manipulator_->SetPosition(osg::Vec3f(1, 2, 3));
  // A quarter turn about X takes the camera's forward vector (0, 0, -1) to (0, 1, 0), so a move
  // along the view shows up purely in y.
  manipulator_->SetRotation(osg::Quat(osg::PI_2, osg::Vec3d(1, 0, 0)));
  EXPECT_TRUE(Send(WheelEvent(GUIEventAdapter::SCROLL_UP)));
  const osg::Vec3f forward = manipulator_->GetPosition() - osg::Vec3f(1, 2, 3);
  EXPECT_NEAR(forward.x(), 0.0f, 1e-5f);
  // One notch equals 20 pixels at the base speed: 20 * 0.025 = 0.5.
  EXPECT_NEAR(forward.y(), 0.5f, 1e-5f) << "a notch: the distance of a 20-pixel drag";
  EXPECT_NEAR(forward.z(), 0.0f, 1e-5f);
  EXPECT_EQ(aa_.redraws, 1);
  EXPECT_EQ(observer_->Attribute("position"), manipulator_->GetPosition());
  EXPECT_EQ(observer_->position, manipulator_->GetPosition());
  EXPECT_GE(observer_->syncs, 1);
  // Down goes back.
  Send(WheelEvent(GUIEventAdapter::SCROLL_DOWN));
  EXPECT_NEAR((manipulator_->GetPosition() - osg::Vec3f(1, 2, 3)).length(), 0.0f, 1e-5f);
  // Other scrolling (sideways, 2-D) moves nothing.
  Send(WheelEvent(GUIEventAdapter::SCROLL_LEFT));
  // Still two, one for the notch up and one for the notch down; the sideways scroll asked for no
  // redraw.
  EXPECT_EQ(aa_.redraws, 2);
}

TEST_F(ManipulatorTest, TheWheelOfAnOrdinaryObserverIsAnOffsetThatTheNextReleaseDrops) {
  Bind(Binding::kOrdinary);
  // Read before scrolling, so the later comparison does not depend on the model's default
  // position.
  const osg::Vec3f stored = observer_->Attribute("position");
  EXPECT_TRUE(Send(WheelEvent(GUIEventAdapter::SCROLL_UP)));
  // The offset is in camera space, where forward is -Z, so the 0.5 notch appears as -0.5 in z. A
  // free observer's position would have moved instead.
  EXPECT_FLOAT_EQ(manipulator_->GetOffsetTranslation().z(), -0.5f);
  EXPECT_EQ(observer_->Attribute("position"), stored) << "nothing written back";
  EXPECT_EQ(observer_->modified, 0);
  // A press and release at the same point, with no drag between them, is enough to drop the
  // wheel's offset.
  Send(MouseEvent(GUIEventAdapter::PUSH, 1, 1, 1.0));
  Send(MouseEvent(GUIEventAdapter::RELEASE, 1, 1, 1.1));
  EXPECT_EQ(manipulator_->GetOffsetTranslation(), osg::Vec3f());
  EXPECT_GE(aa_.redraws, 2) << "the release shows the observer's pose again";
}

TEST_F(ManipulatorTest, TabAndShiftExcludeEachOtherAndTheLaterKeyWins) {
  Send(KeyEvent(GUIEventAdapter::KEYDOWN, GUIEventAdapter::KEY_Tab));
  EXPECT_TRUE(manipulator_->IsTabMode());
  Send(KeyEvent(GUIEventAdapter::KEYDOWN, GUIEventAdapter::KEY_Shift_L));
  EXPECT_TRUE(manipulator_->IsShiftMode());
  EXPECT_FALSE(manipulator_->IsTabMode());
  // Tab mode was already replaced by Shift mode, so releasing Tab must not end the mode that came
  // later.
  Send(KeyEvent(GUIEventAdapter::KEYUP, GUIEventAdapter::KEY_Tab));
  EXPECT_TRUE(manipulator_->IsShiftMode());  // pan stays on
  // A pan drag with an ordinary observer moves the offset sideways only.
  Bind(Binding::kOrdinary);
  Send(MouseEvent(GUIEventAdapter::PUSH, 100, 100, 1.0));
  Send(MouseEvent(GUIEventAdapter::DRAG, 110, 100, 1.1));
  EXPECT_GT(manipulator_->GetOffsetTranslation().x(), 0.0f);
  EXPECT_EQ(manipulator_->GetOffsetTranslation().z(), 0.0f);
  // The mode was entered with the left Shift key and ends here with the right one: the two keys
  // are interchangeable.
  Send(KeyEvent(GUIEventAdapter::KEYUP, GUIEventAdapter::KEY_Shift_R));
  EXPECT_FALSE(manipulator_->IsShiftMode());
  // RESIZE resets the modes, offsets and accumulators.
  Send(KeyEvent(GUIEventAdapter::KEYDOWN, GUIEventAdapter::KEY_Tab));
  osg::ref_ptr<GUIEventAdapter> resize = new GUIEventAdapter;
  resize->setEventType(GUIEventAdapter::RESIZE);
  EXPECT_TRUE(Send(resize));
  EXPECT_FALSE(manipulator_->IsTabMode());
  EXPECT_EQ(manipulator_->GetOffsetTranslation(), osg::Vec3f());
  EXPECT_EQ(manipulator_->GetHorizontalAccumulator(), 0.0f);
  EXPECT_EQ(manipulator_->GetFirstEvent(), nullptr);
}

TEST_F(ManipulatorTest, MatrixTimesInverseIsIdentity) {
  for (Binding binding : {Binding::kNone, Binding::kFree, Binding::kOrdinary}) {
    manipulator_ = new VhCOsgCameramanipulator;
    Bind(binding);
    // OSG multiplies row vectors, so the left factor acts first: the camera is rotated about its
    // own origin and then moved to (4, -2, 9).
    manipulator_->setByMatrix(osg::Matrixd::rotate(0.7, osg::Vec3d(0.3, 1, 0.2)) *
                              osg::Matrixd::translate(4, -2, 9));
    for (int key : {0, static_cast<int>(GUIEventAdapter::KEY_Tab),
                    static_cast<int>(GUIEventAdapter::KEY_Shift_L)}) {
      // No KEYUP is sent between rounds. The Shift press replaces Tab mode, so the three rounds
      // run in the default, Tab and Shift modes in turn.
      if (key != 0) Send(KeyEvent(GUIEventAdapter::KEYDOWN, key));
      Send(MouseEvent(GUIEventAdapter::PUSH, 100, 100, 1.0));
      Send(MouseEvent(GUIEventAdapter::DRAG, 150, 60, 1.5));
      Send(MouseEvent(GUIEventAdapter::DRAG, 170, 20, 2.0));
      // Checked while the button is still down, so the two matrices must agree with the drag's
      // offsets included, not just for the pose at rest.
      EXPECT_TRUE(IsIdentity(manipulator_->getMatrix() * manipulator_->getInverseMatrix(), 1e-6));
      Send(MouseEvent(GUIEventAdapter::RELEASE, 170, 20, 2.5));
    }
  }
  // setByInverseMatrix of a view matrix gives it back.
  const osg::Matrixd view_matrix =
      osg::Matrixd::inverse(osg::Matrixd::rotate(1.1, osg::Vec3d(0, 0, 1)) *
                            osg::Matrixd::translate(1, 2, 3));
  manipulator_->setByInverseMatrix(view_matrix);
  EXPECT_TRUE(Near(manipulator_->getInverseMatrix(), view_matrix));
}

TEST_F(ManipulatorTest, OrdinaryObserverReturnsToItsPoseOnRelease) {
  Bind(Binding::kOrdinary);
  const osg::Matrixd pose = osg::Matrixd::inverse(
      osg::Matrixd::rotate(0.4, osg::Vec3d(1, 0, 0)) * osg::Matrixd::translate(0, -10, 2));
  manipulator_->setByInverseMatrix(pose);
  for (int key : {0, static_cast<int>(GUIEventAdapter::KEY_Tab),
                  static_cast<int>(GUIEventAdapter::KEY_Shift_L)}) {
    if (key != 0) Send(KeyEvent(GUIEventAdapter::KEYDOWN, key));
    // Times start again at 1.0 in each round although the last release came at 1.4. This works
    // because the release clears the last event, so a drag is compared with its own press.
    Send(MouseEvent(GUIEventAdapter::PUSH, 100, 100, 1.0));
    Send(MouseEvent(GUIEventAdapter::DRAG, 140, 160, 1.2));
    EXPECT_FALSE(Near(manipulator_->getInverseMatrix(), pose)) << key;
    // Holding still moves an ordinary observer no further (only drags do).
    host_.current_view = view_.get();
    manipulator_->SetView(view_.get());
    const osg::Matrixd held = manipulator_->getInverseMatrix();
    Send(FrameEvent(1.3));
    EXPECT_TRUE(Near(manipulator_->getInverseMatrix(), held));
    Send(MouseEvent(GUIEventAdapter::RELEASE, 140, 160, 1.4));
    EXPECT_TRUE(Near(manipulator_->getInverseMatrix(), pose)) << key;
    // Leaves the mode before the next round, so Shift is tested from the default mode and not as a
    // takeover from Tab.
    if (key != 0) Send(KeyEvent(GUIEventAdapter::KEYUP, key));
  }
  // Nothing is written back for an ordinary observer.
  EXPECT_EQ(observer_->view_matrix_calls, 0);
  EXPECT_EQ(observer_->modified, 0);
}

TEST_F(ManipulatorTest, OrdinaryObserverAccumulatesStepsAndRestartsOnReversal) {
  Bind(Binding::kOrdinary);
  Send(MouseEvent(GUIEventAdapter::PUSH, 100, 100, 1.0));
  Send(MouseEvent(GUIEventAdapter::DRAG, 110, 100, 1.1));
  // The accumulator adds up the steps between events: 110 - 100 = 10, then 115 - 110 = 5 makes 15.
  EXPECT_FLOAT_EQ(manipulator_->GetHorizontalAccumulator(), 10.0f);
  Send(MouseEvent(GUIEventAdapter::DRAG, 115, 100, 1.2));
  EXPECT_FLOAT_EQ(manipulator_->GetHorizontalAccumulator(), 15.0f);
  // Reversal: the accumulator starts over from the reversing step.
  Send(MouseEvent(GUIEventAdapter::DRAG, 112, 100, 1.3));
  // The step is 112 - 115 = -3. Its sign differs from the running total of 15, so the total is
  // replaced by -3 instead of becoming 12.
  EXPECT_FLOAT_EQ(manipulator_->GetHorizontalAccumulator(), -3.0f);
  // A drag event that is not later than the last one is ignored.
  Send(MouseEvent(GUIEventAdapter::DRAG, 50, 100, 1.3));
  Send(MouseEvent(GUIEventAdapter::DRAG, 40, 100, 1.25));
  EXPECT_FLOAT_EQ(manipulator_->GetLastEvent()->getX(), 112.0f);
}

TEST_F(ManipulatorTest, FreeObserverDrivesLikeAJoystickAndWritesItsPoseBack) {
  Bind(Binding::kFree);
  observer_->selected = true;
  // Ties the manipulator to the view that the host reports as current, which is what lets the
  // FRAME events below drive the camera.
  manipulator_->SetView(view_.get());
  host_.current_view = view_.get();
  // Looking along world +Y, level.
  manipulator_->SetRotation(osg::Quat(osg::PI_2, osg::Vec3d(1, 0, 0)));
  Send(MouseEvent(GUIEventAdapter::PUSH, 100, 100, 1.0));
  // Dragging up drives forward.
  Send(MouseEvent(GUIEventAdapter::DRAG, 100, 140, 1.1));
  const osg::Vec3f after_drag = manipulator_->GetPosition();
  EXPECT_GT(after_drag.y(), 0.0f);
  EXPECT_NEAR(after_drag.z(), 0.0f, 1e-5);
  // For a free observer the accumulator is the distance from the press point, 140 - 100 = 40, and
  // works like the deflection of a stick: while it is held, frames keep applying it.
  EXPECT_FLOAT_EQ(manipulator_->GetVerticalAccumulator(), 40.0f);  // total since the press
  EXPECT_EQ(observer_->head_light, after_drag);
  EXPECT_EQ(observer_->syncs, 2);  // the press and the drag
  // Holding still keeps driving on every frame of the current view ...
  EXPECT_TRUE(Send(FrameEvent(1.2)));
  EXPECT_GT(manipulator_->GetPosition().y(), after_drag.y());
  // ... but not on frames of another view.
  host_.current_view = nullptr;
  const osg::Vec3f held = manipulator_->GetPosition();
  Send(FrameEvent(1.3));
  EXPECT_EQ(manipulator_->GetPosition(), held);
  // Dragging right turns right (clockwise seen from above): the view direction gains +X.
  Send(MouseEvent(GUIEventAdapter::DRAG, 160, 100, 1.4));
  const osg::Vec3d forward = manipulator_->GetRotation() * osg::Vec3d(0, 0, -1);
  EXPECT_GT(forward.x(), 0.0);
  // Release writes the pose back.
  Send(MouseEvent(GUIEventAdapter::RELEASE, 160, 100, 1.5));
  const osg::Vec3f position = manipulator_->GetPosition();
  EXPECT_EQ(observer_->Attribute("position"), position);
  EXPECT_EQ(observer_->position, position);
  EXPECT_FALSE(observer_->position_updates_views);
  // The stored angles are the Euler angles in another order and with offsets: first y, then 90 -
  // x, then z + 90. An x of 90 degrees, for example, is stored as 0 in the second component. The
  // expectation is derived from the current rotation, so it does not depend on how far the camera
  // turned.
  const osg::Vec3f euler = QuatToEulerDegrees(manipulator_->GetRotation());
  const osg::Vec3f orientation = observer_->Attribute("orientation");
  EXPECT_NEAR(orientation.x(), euler.y(), 1e-4);
  EXPECT_NEAR(orientation.y(), 90.0f - euler.x(), 1e-4);
  EXPECT_NEAR(orientation.z(), euler.z() + 90.0f, 1e-4);
  // The observer's quaternion is the camera rotation between two opposite quarter turns about X.
  // It is compared as a matrix because q and -q describe the same rotation and differ in their
  // components.
  const osg::Quat qa(osg::PI_2, osg::Vec3d(1, 0, 0));
  const osg::Quat qb(-osg::PI_2, osg::Vec3d(1, 0, 0));
  EXPECT_TRUE(Near(osg::Matrixd::rotate(observer_->orientation),
                   osg::Matrixd::rotate(qa * manipulator_->GetRotation() * qb)));
  EXPECT_TRUE(Near(observer_->view_matrix, manipulator_->getInverseMatrix()));
  EXPECT_TRUE(observer_->view_matrix_updates_views);
  EXPECT_EQ(observer_->Selection(), std::vector<std::string>{"obs1"});
  EXPECT_GT(observer_->modified, 0);
}

TEST_F(ManipulatorTest, WindowCoordinatesGrowingDownwardsDriveTheSameWay) {
  Bind(Binding::kFree);
  manipulator_->SetRotation(osg::Quat(osg::PI_2, osg::Vec3d(1, 0, 0)));
  // Here y shrinks from 300 to 260 while the pointer moves up the screen, so the difference must
  // be negated to give the same +40 as in the upward-growing case.
  osg::ref_ptr<GUIEventAdapter> push = MouseEvent(GUIEventAdapter::PUSH, 100, 300, 1.0);
  push->setMouseYOrientation(GUIEventAdapter::Y_INCREASING_DOWNWARDS);
  osg::ref_ptr<GUIEventAdapter> drag = MouseEvent(GUIEventAdapter::DRAG, 100, 260, 1.1);
  drag->setMouseYOrientation(GUIEventAdapter::Y_INCREASING_DOWNWARDS);
  Send(push);
  Send(drag);  // up on the screen
  EXPECT_FLOAT_EQ(manipulator_->GetVerticalAccumulator(), 40.0f);
  EXPECT_GT(manipulator_->GetPosition().y(), 0.0f);
}

TEST_F(ManipulatorTest, UnboundManipulatorMovesButWritesNothing) {
  Send(MouseEvent(GUIEventAdapter::PUSH, 100, 100, 1.0));
  Send(MouseEvent(GUIEventAdapter::DRAG, 100, 140, 1.1));
  EXPECT_NE(manipulator_->GetOffsetTranslation(), osg::Vec3f());
  EXPECT_TRUE(Send(FrameEvent(1.2)));
  EXPECT_TRUE(Send(MouseEvent(GUIEventAdapter::RELEASE, 100, 140, 1.3)));
  EXPECT_EQ(manipulator_->GetOffsetTranslation(), osg::Vec3f());
  // The pose itself was never changed by the drag or the frame, so once the release clears the
  // offset the matrix is the initial identity again.
  EXPECT_TRUE(IsIdentity(manipulator_->getMatrix()));
}

TEST_F(ManipulatorTest, AlignLevelsACameraThatLooksStraightDown) {
  Bind(Binding::kFree);
  manipulator_->SetPosition(osg::Vec3f(1, 2, 30));
  // Identity: the camera looks along world -Z, straight down.
  manipulator_->Align();
  const osg::Quat r = manipulator_->GetRotation();
  const osg::Vec3d up = r * osg::Vec3d(0, 1, 0);
  const osg::Vec3d view_direction = r * osg::Vec3d(0, 0, -1);
  EXPECT_NEAR(up.z(), 1.0, 1e-9);
  EXPECT_NEAR(view_direction.z(), 0.0, 1e-9);
  // Align hands over the new view matrix at once, without waiting for a release.
  EXPECT_EQ(observer_->view_matrix_calls, 1);
  EXPECT_TRUE(Near(observer_->view_matrix, manipulator_->getInverseMatrix()));
  // The orientation is written, the position attribute is not.
  EXPECT_NE(observer_->Attribute("orientation"), osg::Vec3f());
  EXPECT_EQ(observer_->Attribute("position"), osg::Vec3f(0, 0, 1.5f));  // the default
  // A tilted camera keeps its heading.
  manipulator_->SetRotation(osg::Quat(0.3, osg::Vec3d(1, 0, 0)) *
                            osg::Quat(0.5, osg::Vec3d(0, 0, 1)));
  manipulator_->Align();
  EXPECT_NEAR((manipulator_->GetRotation() * osg::Vec3d(0, 1, 0)).z(), 1.0, 1e-9);
}

TEST_F(ManipulatorTest, AFailingWriteBackIsCaughtAndTheViewKeepsWorking) {
  Bind(Binding::kFree);
  // With the attribute gone, the write-back on release has no position to write to and fails. The
  // exception must stay inside handle(), and the release must still be marked handled and end the
  // drag.
  scenorama::access::RemoveAttribute(observer_->object.Get(), "position");
  Send(MouseEvent(GUIEventAdapter::PUSH, 100, 100, 1.0));
  Send(MouseEvent(GUIEventAdapter::DRAG, 100, 140, 1.1));
  osg::ref_ptr<GUIEventAdapter> release = MouseEvent(GUIEventAdapter::RELEASE, 100, 140, 1.2);
  EXPECT_NO_THROW(EXPECT_TRUE(Send(release)));
  EXPECT_TRUE(release->getHandled());
  EXPECT_FALSE(manipulator_->IsButtonHeld());
  // The next drag works as before.
  const osg::Vec3f before = manipulator_->GetPosition();
  Send(MouseEvent(GUIEventAdapter::PUSH, 100, 100, 2.0));
  Send(MouseEvent(GUIEventAdapter::DRAG, 100, 140, 2.1));
  EXPECT_NE(manipulator_->GetPosition(), before);
}

TEST_F(ManipulatorTest, CopyStateFromTakesPoseOffsetsAndEventsButNotSpeeds) {
  Bind(Binding::kOrdinary);
  manipulator_->SetPosition(osg::Vec3f(3, 4, 5));
  Send(MouseEvent(GUIEventAdapter::PUSH, 100, 100, 1.0));
  Send(MouseEvent(GUIEventAdapter::DRAG, 120, 130, 1.1));
  osg::ref_ptr<VhCOsgCameramanipulator> other = new VhCOsgCameramanipulator;
  // Both manipulators share one observer, so differences between them come from the copied state
  // and not from the binding.
  other->SetObserver(observer_.get());
  other->CopyStateFrom(*manipulator_);
  EXPECT_EQ(other->GetPosition(), manipulator_->GetPosition());
  EXPECT_EQ(other->GetOffsetTranslation(), manipulator_->GetOffsetTranslation());
  EXPECT_EQ(other->GetOffsetRotation(), manipulator_->GetOffsetRotation());
  // The pointers are equal, so the copy refers to the same event object instead of a clone.
  EXPECT_EQ(other->GetFirstEvent(), manipulator_->GetFirstEvent());
  EXPECT_TRUE(Near(other->getMatrix(), manipulator_->getMatrix()));
  // The source is in the middle of a drag, but the held button is not copied. The copy also keeps
  // its initial translation speed, since speeds are set by a press it never received.
  EXPECT_FALSE(other->IsButtonHeld());
  EXPECT_FLOAT_EQ(other->GetTranslationSpeed(), 0.025f);
}

}  // namespace
