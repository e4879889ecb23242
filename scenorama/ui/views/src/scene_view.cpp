// VhCScenoramaView: the window of a pane's 3-D view, its input, its model object and its legacy
// settings.
#include "scenorama/ui/views/scene_view.h"

#include <cmath>
#include <limits>
#include <osg/Camera>
#include <osgGA/EventQueue>
#include <osgGA/GUIEventAdapter>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/variant.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/ui_render_window.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/views/child_frame.h"

namespace {

constexpr const char* kLogCategory = "views";
using Event = osgGA::GUIEventAdapter;

// The object type of a navigator object's model object (-1 without one).
std::int32_t ObjectTypeOf(VhCKinetraAbstractNavigatorObject* object) {
  if (object == nullptr || !object->GetModelObject()) return -1;
  try {
    return scenorama::access::GetObjectType(object->GetModelObject().Get());
  } catch (const kt::com::ComError&) {
    // An object whose type cannot be read counts as no object, so PickAt() treats the click like
    // one that hit no body.
    return -1;
  }
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------

namespace {
std::vector<VhCScenoramaView*>& LivingViews() {
  // Allocated and not freed, so the list still exists for a view destroyed late in the program's
  // shutdown, whose destructor removes itself from it.
  static auto* views = new std::vector<VhCScenoramaView*>;
  return *views;
}
}  // namespace

namespace scenorama::ui {
void ForgetObserverInViews(const VhC3DObserver* observer) {
  // Covers the views of all frames, so no view keeps a pointer to an observer that is about to go.
  for (VhCScenoramaView* view : LivingViews()) view->ForgetObserver(observer);
}
}  // namespace scenorama::ui

VhCScenoramaView::VhCScenoramaView() : m_mouseInput(std::make_unique<VhCBaseMouseInput>()) {
  LivingViews().push_back(this);
  m_internalId = NewInternalId();
  // The view's model object (type 3); its change events reach OnAttributeChanged.
  try {
    kt::com::ComPtr<IAttributeModel> model = scenorama::scene::GetSceneAttributeModel();
    if (model) {
      // Hands the view itself over as the receiver of change events, which is why the destructor
      // has to cut this link.
      VhTModelBinding binding = BindModelObject(model.Get(), VhESceneObjectType::View,
                                                m_internalId, "", [](IModelObject*) {}, this);
      m_modelObject = binding.object;
      m_sink = binding.sink;
    }
  } catch (const kt::com::ComError& error) {
    // A view without a model object still works: WriteAttribute() returns at once, so its values
    // are simply not stored.
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("the view's model object could not be created: ") + error.what());
  }
}

VhCScenoramaView::~VhCScenoramaView() {
  // Goes first, so ForgetObserverInViews() cannot reach a view that is partly destroyed.
  std::erase(LivingViews(), this);
  SetSurfaceListener(nullptr);
  m_contextFollower.Detach();
  if (m_sink) {
    // The sink is reference counted and may live longer than the view. After Unadvise() its owner
    // pointers are cleared too, so a late event finds no dead view.
    m_sink->Unadvise();
    m_sink->SetOwnerObject(nullptr);
    m_sink->SetOwnerView(nullptr);
  }
  m_sink = nullptr;
  m_modelObject = nullptr;
  if (VhCScene3D* scene = GetScene()) {
    // The scene drops its pointers to the view and its mouse input while both still exist; the
    // mouse input is freed right after this destructor body.
    scene->ForgetView(this);
    scene->GetMouseInputManager()->Forget(m_mouseInput.get());
  }
  if (m_renderView.valid()) RemoveViewFromViewer(m_renderView.get());
}

void VhCScenoramaView::AttachToFrame(VhCChildFrame* frame) { m_frame = frame; }

VhCScenoramaDocument* VhCScenoramaView::GetDocument() const {
  return m_frame != nullptr ? m_frame->GetDocument() : nullptr;
}

VhCScene3D* VhCScenoramaView::GetScene() const {
  return m_frame != nullptr ? m_frame->GetScene() : nullptr;
}

VhCChildFrame* VhCScenoramaView::GetChildFrame() const { return m_frame; }

// Current means the scene's active view, so just one view of a scene can answer true.
bool VhCScenoramaView::IsCurrentView() const {
  VhCScene3D* scene = GetScene();
  return scene != nullptr && scene->GetActiveView() == this;
}

// ---- Model ---------------------------------------------------------------------------------

void VhCScenoramaView::WriteAttribute(const std::string& name, const VARIANT& value) {
  if (!m_modelObject) return;
  // The write echoes back as a change event of the view's own object: it is not applied again.
  ++m_applyingAttribute;
  // A counter and not a flag, because writes nest. A changed name raises it to 1, SetName() then
  // writes the attribute and raises it to 2, and it has to return to 1, not 0, while the outer
  // change is still running. The exception path lowers it as well, or the view would ignore later
  // changes.
  try {
    scenorama::access::SetAttributeValue(m_modelObject.Get(), name, value);
  } catch (...) {
    --m_applyingAttribute;
    throw;
  }
  --m_applyingAttribute;
}

void VhCScenoramaView::StoreProjectionValue(const char* attribute, float value) {
  // Writes only if the object already has the attribute; none is added.
  if (m_modelObject && scenorama::access::HasAttribute(m_modelObject.Get(), attribute)) {
    WriteAttribute(attribute, kt::com::Variant(value));
  }
}

void VhCScenoramaView::SetName(const std::string& name) {
  // An unchanged name causes no write and no refresh of the navigator entry.
  if (name == m_name) return;
  m_name = name;
  WriteAttribute("name", kt::com::Variant(name));
  UpdateNavigatorItem();
}

void VhCScenoramaView::SetViewPosition(std::int32_t pane) {
  // Not checked here: callers pass 1 to 4, and values from the model go through CheckedInt()
  // first.
  m_viewPosition = pane;
  WriteAttribute("view_pos", kt::com::Variant::Int(pane));
}

void VhCScenoramaView::SetTrackIndex(std::int32_t index) {
  // No track (also a deleted track's views hear -1): the view lets go of the track at once.
  if (index == -1) DropTrack();
  // Kept even if no such track exists yet; ValidateTrack() tests the index later.
  StoreTrackIndex(index);
}

// Remembers and writes the index without touching the track in use, whereas SetTrackIndex() also
// lets go of the track for -1.
void VhCScenoramaView::StoreTrackIndex(std::int32_t index) {
  m_trackIndex = index;
  WriteAttribute("track", kt::com::Variant::Int(index));
}

void VhCScenoramaView::OnAttributeChanged(const std::string& /*object_id*/,
                                          const std::string& attribute_name,
                                          const VARIANT& value) {
  // Drops the echo of the view's own writes; without this a write made while applying a change
  // would be applied once more.
  if (m_applyingAttribute > 0) return;
  OnAttributeChanged(attribute_name, value);
  // A track chosen once the scene is shown must name a track (earlier, the render-view timer
  // and the stored tracks check it, when the tracks exist).
  if (attribute_name == "track" && m_renderView.valid()) ValidateTrack();
}

// Applies one named value and is also called directly by ApplyModelAttributes(), so the echo test
// is not repeated here. Names it does not know change nothing in the view, though the document is
// still marked as modified.
void VhCScenoramaView::OnAttributeChanged(const std::string& name, const VARIANT& value) {
  ++m_applyingAttribute;
  try {
    VhCBase3DView::SetViewportRect(m_paneRect);
    const auto as_float = [&](float& out) {
      // A value that is not a number becomes NaN. NaN equals nothing, so the comparisons below do
      // not take it for the current value and the setter gets to judge it.
      const double number = value.ToDouble(std::nan(""));
      out = static_cast<float>(number);
      return std::isfinite(number);
    };
    float number = 0.0f;
    // A value the view refused (and told) is replaced by the one it keeps.
    const auto keep = [&](bool taken, float kept) {
      // Example: if the view keeps an angle of 60 and refuses a new one, 60 is written back, so
      // the model and the picture agree again.
      if (!taken && m_modelObject) WriteAttribute(name, kt::com::Variant(kept));
    };
    if (name == "name") {
      SetName(value.ToString());
    } else if (name == "view_angle") {
      as_float(number);
      // The kept value is used only after a refusal, when the member still holds its old value.
      keep(SetViewAngleChecked(number), m_viewAngle);
    } else if (name == "front_clip_plane") {
      as_float(number);
      // An equal value counts as taken without calling the setter, so nothing is recomputed or
      // written back.
      keep(number == m_frontClipPlane || SetFrontClipPlane(number), m_frontClipPlane);
    } else if (name == "back_clip_plane") {
      as_float(number);
      keep(number == m_backClipPlane || SetBackClipPlane(number), m_backClipPlane);
    } else if (name == "observer") {
      AssignObserverByName(value.ToString());
    } else if (name == "track") {
      // -1 (no track) or a track's index.
      if (const auto index = scenorama::scene::CheckedInt(
              value, -1, std::numeric_limits<std::int32_t>::max(), m_name, name)) {
        SetTrackIndex(*index);
      } else if (m_modelObject) {
        // A refused index is replaced in the model by the one the view still has.
        WriteAttribute(name, kt::com::Variant::Int(m_trackIndex));
      }
    } else if (name == "view_pos") {
      // The pane, 1-4.
      if (const auto pane = scenorama::scene::CheckedInt(value, 1, 4, m_name, name)) {
        SetViewPosition(*pane);
      } else if (m_modelObject) {
        // A pane number of 5, for example, leaves the position alone and puts the old one back.
        WriteAttribute(name, kt::com::Variant::Int(m_viewPosition));
      }
    }
  } catch (...) {
    --m_applyingAttribute;
    throw;
  }
  --m_applyingAttribute;
  // Reached only if nothing was thrown; a change that failed does not mark the document.
  scenorama::scene::SetDocumentModified(GetDocument(), true);
}

void VhCScenoramaView::ApplyModelAttributes(IModelObject* object) {
  if (object == nullptr) return;
  for (const scenorama::access::ModelAttributePtr& attribute :
       scenorama::access::GetAttributes(object)) {
    const std::string name = scenorama::access::GetName(attribute.Get());
    // The id says which object the view is bound to, and only ChangeDataModelObject() may change
    // that.
    if (name == "internal_id") continue;
    // Calls the two-argument form directly, so the stored values count as real changes and a
    // stored track is not checked yet.
    OnAttributeChanged(name, scenorama::access::GetValue(attribute.Get()));
  }
}

// Moves the view from its own model object to an existing one. A view that has no object just
// takes over the id.
void VhCScenoramaView::ChangeDataModelObject(const std::string& id) {
  if (m_modelObject) {
    kt::com::ComPtr<IAttributeModel> model = scenorama::scene::GetSceneAttributeModel();
    // The sink lets go first, so removing the old object sends no event to this view.
    if (m_sink) m_sink->Unadvise();
    if (model) {
      // Needs the old id, which is why m_internalId changes only at the end.
      scenorama::access::RemoveObject(model.Get(), m_internalId);
      // If the model has no object with this id, the view is left without one, and later writes
      // have no effect.
      m_modelObject = scenorama::access::GetObject(model.Get(), id);
      if (m_modelObject && m_sink) m_sink->Advise(m_modelObject.Get());
    }
  }
  m_internalId = id;
}

// ---- Render view ---------------------------------------------------------------------------

namespace {
std::uint32_t g_renderViewCounter = 0;
}  // namespace

namespace scenorama::ui {
namespace {
RenderViewFactory& Factory() {
  static RenderViewFactory factory;
  return factory;
}
}  // namespace
// An empty factory brings back the default, CreateOsgView().
void SetRenderViewFactory(RenderViewFactory factory) { Factory() = std::move(factory); }
namespace {
SharedContextMaker& Maker() {
  static SharedContextMaker maker;
  return maker;
}
}  // namespace
void SetSharedContextMaker(SharedContextMaker maker) { Maker() = std::move(maker); }
// Uses the replacement maker if one is set, otherwise the built-in function.
void CreateSharedContext(const scenorama::render::RenderWindow* window) {
  if (Maker()) {
    Maker()(window);
  } else {
    CreateSharedGraphicsContext(window);
  }
}
void ResetRenderViewCounter() { g_renderViewCounter = 0; }
// Returns the number before counting up: after a reset the calls give 0, 1, 2.
std::uint32_t NextRenderViewCount() { return g_renderViewCounter++; }
}  // namespace scenorama::ui

void VhCScenoramaView::UpdatePaneRect() { m_paneRect = GetRectInParent(); }

// Builds the pane's render view, links it with the window and scene, and puts it into the viewer
// if the pane has an area. Most handlers below test m_renderView, so they are harmless before this
// has run.
void VhCScenoramaView::CreateRenderView() {
  UpdatePaneRect();
  // A rectangle turned inside out gives size 0, not a negative one.
  m_width = std::max(0, m_paneRect.Width());
  m_height = std::max(0, m_paneRect.Height());
  // A local object, so neither the factory nor the default function may keep a pointer to it after
  // returning.
  scenorama::render::UiRenderWindow window(this);
  // Starts at 0, 0 because the context fills the pane's own window, whatever the pane's place in
  // the splitter.
  const scenorama::render::PixelRect rect{0, 0, m_width, m_height};
  const scenorama::ui::RenderViewFactory& factory = scenorama::ui::Factory();
  osg::ref_ptr<osgViewer::View> view = factory ? factory(&window, rect) : CreateOsgView(&window, rect);
  // On failure the view stays as it was, without a render view.
  if (!view.valid()) return;
  SetRenderView(view.get());
  // The context follows the pane (place, size, visibility) and gives the pane its picture.
  m_contextFollower.Attach(this, view.get());
  SetSurfaceListener(&m_contextFollower);
  VhCScene3D* scene = GetScene();
  if (scene != nullptr) view->setSceneData(scene->GetRootNode());
  AssignInitialObserver();
  // The colour and the clipping planes the view holds (the defaults unless the stored view or
  // the atmospherics set others before the render view existed).
  const osg::Vec4 clear = m_clearColor;
  if (view->getCamera() != nullptr) view->getCamera()->setClearColor(clear);
  VhCBase3DView::SetViewportRect(m_paneRect);
  // An empty pane is not added now; OnSize() adds it as soon as it has an area.
  if (!m_paneRect.IsEmpty()) AddViewToViewer(view.get());
  // The cast picks the Window base of this class. Code that reads the pointer back must treat it
  // as that same type.
  view->setUserData(new VhCOsgUserData(static_cast<kt::ui::Window*>(this)));
}

// ---- Events --------------------------------------------------------------------------------

bool VhCScenoramaView::CanSendEvents() const {
  // Has to hold before NewEvent() is called, which uses the render view and its queue without
  // testing them.
  return GetScene() != nullptr && m_renderView.valid() && m_renderView->getEventQueue() != nullptr;
}

namespace {

// A new event from the queue's current state, at the render view's frame time, with the input
// range of the viewport.
osg::ref_ptr<Event> NewEvent(osgViewer::View* view, int width, int height) {
  osgGA::EventQueue* queue = view->getEventQueue();
  // At least 1 by 1, so the input range is not empty for a pane without size.
  queue->setMouseInputRange(0.0f, 0.0f, static_cast<float>(std::max(width, 1)),
                            static_cast<float>(std::max(height, 1)));
  // A copy: the new event starts with the queue's current state, and changing it leaves that state
  // alone.
  osg::ref_ptr<Event> event = new Event(*queue->getCurrentEventState());
  const osg::FrameStamp* stamp = view->getFrameStamp();
  // Time 0 is used when the view has no frame stamp.
  event->setTime(stamp != nullptr ? stamp->getSimulationTime() : 0.0);
  return event;
}

}  // namespace

void VhCScenoramaView::SendMouseEvent(int type, int x, int y) {
  if (!CanSendEvents()) return;
  osg::ref_ptr<Event> event = NewEvent(m_renderView.get(), m_width, m_height);
  event->setEventType(static_cast<Event::EventType>(type));
  event->setButton(Event::LEFT_MOUSE_BUTTON);
  // The mask comes from m_leftButtonDown, so the button handlers must update that flag before they
  // call this method.
  event->setButtonMask(m_leftButtonDown ? static_cast<unsigned int>(Event::LEFT_MOUSE_BUTTON) : 0u);
  // y grows upwards from the bottom of the viewport; the event says so.
  event->setX(static_cast<float>(x));
  // In a pane 600 high, a click at y 100 from the top becomes 500 from the bottom.
  event->setY(static_cast<float>(m_height - y));
  event->setMouseYOrientation(Event::Y_INCREASING_UPWARDS);
  m_renderView->getEventQueue()->addEvent(event.get());
  // A press, a drag or a release moves the camera: a frame at once, also when nothing else
  // changes (a still scene). Plain moves change nothing on screen.
  if (type != Event::MOVE) scenorama::scene::GetSceneHost().RequestRedraw();
}

// Ends a drag with an artificial release. No position is set, so the event keeps the one in the
// queue's current state.
void VhCScenoramaView::SendMouseLeave() {
  if (!CanSendEvents()) return;
  osg::ref_ptr<Event> event = NewEvent(m_renderView.get(), m_width, m_height);
  event->setEventType(Event::RELEASE);
  event->setButton(Event::LEFT_MOUSE_BUTTON);
  event->setButtonMask(0u);
  m_renderView->getEventQueue()->addEvent(event.get());
  scenorama::scene::GetSceneHost().RequestRedraw();
}

void VhCScenoramaView::ActivateFromPress(bool left_button) {
  VhCScene3D* scene = GetScene();
  // While the observer dialog is open a press does not switch views, so the dialog's view stays
  // current.
  if (scene == nullptr || scene->IsObserverDialogOpen()) return;
  ActivateView(left_button);
}

kt::ui::LResult VhCScenoramaView::OnLButtonDown(const kt::ui::Message& msg) {
  // Activation comes before the event, so the press goes out after the change of view.
  ActivateFromPress(true);
  m_leftButtonDown = true;
  SendMouseEvent(Event::PUSH, kt::ui::XOf(msg.lparam), kt::ui::YOf(msg.lparam));
  return Default();
}

kt::ui::LResult VhCScenoramaView::OnLButtonUp(const kt::ui::Message& msg) {
  // Cleared before the event is sent, so the release carries an empty button mask.
  m_leftButtonDown = false;
  SendMouseEvent(Event::RELEASE, kt::ui::XOf(msg.lparam), kt::ui::YOf(msg.lparam));
  return Default();
}

// The right button activates the view but sends no event to the render view.
kt::ui::LResult VhCScenoramaView::OnRButtonDown(const kt::ui::Message&) {
  ActivateFromPress(false);
  return Default();
}

kt::ui::LResult VhCScenoramaView::OnMouseMove(const kt::ui::Message& msg) {
  if (m_paneRect.IsEmpty()) {
    kt::ui::MessageBox(GetHandle(), "argl. mouse input on empty viewport -> removed view", "",
                       kt::ui::MB_OK);
    // An empty pane sends no event and skips the default handling.
    return 0;
  }
  if (VhCScene3D* scene = GetScene()) {
    // A drag in another view ends when the mouse moves on here.
    if (auto* other = dynamic_cast<VhCScenoramaView*>(scene->GetActiveView());
        other != nullptr && other != this) {
      // The release goes to the other view's queue, which would otherwise go on dragging without
      // seeing the button come up.
      other->SendMouseLeave();
    }
  }
  SendMouseEvent(m_leftButtonDown ? Event::DRAG : Event::MOVE, kt::ui::XOf(msg.lparam),
                 kt::ui::YOf(msg.lparam));
  return Default();
}

kt::ui::LResult VhCScenoramaView::OnMouseLeave(const kt::ui::Message&) {
  SendMouseLeave();
  return Default();
}

kt::ui::LResult VhCScenoramaView::OnLButtonDblClk(const kt::ui::Message& msg) {
  const int x = kt::ui::XOf(msg.lparam);
  const int y = kt::ui::YOf(msg.lparam);
  if (CanSendEvents()) {
    // The double click becomes the queue's current state (it is not queued).
    Event* state = m_renderView->getEventQueue()->getCurrentEventState();
    state->setEventType(Event::DOUBLECLICK);
    state->setButton(Event::LEFT_MOUSE_BUTTON);
    state->setX(static_cast<float>(x));
    state->setY(static_cast<float>(m_height - y));
    state->setMouseYOrientation(Event::Y_INCREASING_UPWARDS);
    // Picking gets y counted from the top, unlike the state above: with a height of 600, a click
    // at y 100 puts 500 in the state but picks at 100.
    PickAt(x, y);
  }
  return Default();
}

// A hit on a movable or static body selects it in the host and in the navigator. A hit on
// something else, or on nothing, switches the frame to a single view.
void VhCScenoramaView::PickAt(int x, int y) {
  VhCScene3D* scene = GetScene();
  if (scene == nullptr) return;
  VhCKinetraAbstractNavigatorObject* picked = scene->PickObject(m_renderView.get(), x, y);
  const std::int32_t type = ObjectTypeOf(picked);
  if (type == static_cast<std::int32_t>(VhESceneObjectType::MovableBody) ||
      type == static_cast<std::int32_t>(VhESceneObjectType::StaticBody)) {
    try {
      if (kt::com::ComPtr<IAttributeModel> model = scenorama::scene::GetSceneAttributeModel()) {
        scenorama::access::SelectObjects(model.Get(), {picked->GetId()});
      }
    } catch (const kt::com::ComError& error) {
      // A failing host costs only the selection there; the navigator entry is still selected
      // below.
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              std::string("the host could not select the picked object: ") + error.what());
    }
    SelectNavigatorItemOf(picked);
    return;
  }
  if (m_frame != nullptr) m_frame->SetSingleView();
}

kt::ui::LResult VhCScenoramaView::OnKey(const kt::ui::Message& msg) {
  int key = 0;
  switch (static_cast<std::uint32_t>(msg.wparam)) {
    case kt::ui::VK_TAB: key = Event::KEY_Tab; break;
    case kt::ui::VK_SHIFT:
    // The general shift code is reported as the left key, since it does not tell the sides apart.
    case kt::ui::VK_LSHIFT: key = Event::KEY_Shift_L; break;
    case kt::ui::VK_RSHIFT: key = Event::KEY_Shift_R; break;
    default: break;
  }
  // Other keys leave the code at 0 and get only the default handling.
  if (key != 0 && CanSendEvents()) {
    osg::ref_ptr<Event> event = NewEvent(m_renderView.get(), m_width, m_height);
    // The message map sends both key messages here, so the id tells press from release.
    event->setEventType(msg.id == kt::ui::WM_KEYDOWN ? Event::KEYDOWN : Event::KEYUP);
    event->setKey(key);
    event->setUnmodifiedKey(key);
    m_renderView->getEventQueue()->addEvent(event.get());
    scenorama::scene::GetSceneHost().RequestRedraw();
  }
  return Default();
}

kt::ui::LResult VhCScenoramaView::OnMouseWheel(const kt::ui::Message& msg) {
  // The distance is a signed value in the high word: 0xFF88 must read as -120, a turn towards the
  // user, and not as 65416.
  const auto delta = static_cast<std::int16_t>(kt::ui::HiWord(msg.wparam));
  if (delta != 0 && CanSendEvents()) {
    osg::ref_ptr<Event> event = NewEvent(m_renderView.get(), m_width, m_height);
    event->setEventType(Event::SCROLL);
    // Only the direction counts: a distance of 240 still makes one scroll event.
    event->setScrollingMotion(delta > 0 ? Event::SCROLL_UP : Event::SCROLL_DOWN);
    m_renderView->getEventQueue()->addEvent(event.get());
    scenorama::scene::GetSceneHost().RequestRedraw();
  }
  return 0;
}

kt::ui::LResult VhCScenoramaView::OnPaint(const kt::ui::Message&) {
  // The picture comes from the renderer, so a paint request only asks for a new frame.
  if (m_renderView.valid()) scenorama::scene::GetSceneHost().RequestRedraw();
  return 0;
}

kt::ui::LResult VhCScenoramaView::OnContextMenu(const kt::ui::Message& msg) {
  kt::ui::Point point{kt::ui::XOf(msg.lparam), kt::ui::YOf(msg.lparam)};
  // From the keyboard: the centre of the view.
  if (point.x == -1 && point.y == -1) point = ClientToScreen(GetClientRect().Center());
  ShowContextMenu(point);
  return 0;
}

// Nonzero tells Windows that the background is done, so it is not filled over the rendered
// picture.
kt::ui::LResult VhCScenoramaView::OnEraseBackground(const kt::ui::Message&) { return 1; }

// ---- Size and life -------------------------------------------------------------------------

kt::ui::LResult VhCScenoramaView::OnSize(const kt::ui::Message&) {
  // Refreshed first, as the steps below decide by this rectangle.
  UpdatePaneRect();
  if (m_renderView.valid()) {
    if (!m_paneRect.IsEmpty()) {
      VhCBase3DView::SetViewportRect(m_paneRect);
      // The view is added only if it is not registered yet, so an ordinary resize does not add it
      // twice. This also brings back a pane that had shrunk to nothing.
      if (!IsViewRegistered(m_renderView.get())) AddViewToViewer(m_renderView.get());
    } else {
      VhCBase3DView::SetViewportRect(kt::ui::Rect{});
      // A pane without an area leaves the viewer but keeps its render view for when it grows
      // again.
      RemoveViewFromViewer(m_renderView.get());
    }
  } else {
    // Before the render view exists only the size is noted; CreateRenderView() works it out again
    // from the current rectangle.
    m_width = std::max(0, m_paneRect.Width());
    m_height = std::max(0, m_paneRect.Height());
  }
  if (scenorama::render::OverlayPaintManager* paint =
          scenorama::render::GetRenderHost().GetScenePaintManager()) {
    paint->RefreshAll();
  }
  // A new size shows nothing until a frame is drawn for it (a still scene too).
  if (m_renderView.valid()) scenorama::scene::GetSceneHost().RequestRedraw();
  return Default();
}

kt::ui::LResult VhCScenoramaView::OnDestroy(const kt::ui::Message&) {
  // Taken out while the window still exists. The destructor does the same again for a view that is
  // deleted without this message.
  if (m_renderView.valid()) RemoveViewFromViewer(m_renderView.get());
  return Default();
}

// ---- Commands ------------------------------------------------------------------------------

bool VhCScenoramaView::OnCmdMsg(std::uint32_t id, int code, void* extra,
                                kt::ui::HandlerInfo* info) {
  // This answer stands only while the frame is routing the command; otherwise the handler's answer
  // replaces it.
  bool handled = kt::ui::SurfaceWindow::OnCmdMsg(id, code, extra, info);
  // During routing from the frame the handler has already declined the command, and asking again
  // would run it twice through the same code.
  if (m_frame != nullptr && !m_frame->IsRoutingToActiveView()) {
    // The frame's command handler always answers after the view; its answer counts.
    handled = m_frame->GetCommandsHandler().OnCmdMsg(id, code, extra, info);
  }
  // The context menu's item is the last resort, for commands nobody else took.
  if (!handled) handled = RouteToContextMenuItem(id, code, extra, info);
  return handled;
}

const kt::ui::MessageMap& VhCScenoramaView::GetMessageMap() const {
  using Self = VhCScenoramaView;
  // Key presses and releases share one handler; messages not listed go to the base map.
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&kt::ui::SurfaceWindow::GetMessageMap())
                                            .On(kt::ui::WM_SIZE, &Self::OnSize)
                                            .On(kt::ui::WM_DESTROY, &Self::OnDestroy)
                                            .On(kt::ui::WM_LBUTTONDOWN, &Self::OnLButtonDown)
                                            .On(kt::ui::WM_LBUTTONUP, &Self::OnLButtonUp)
                                            .On(kt::ui::WM_RBUTTONDOWN, &Self::OnRButtonDown)
                                            .On(kt::ui::WM_MOUSEMOVE, &Self::OnMouseMove)
                                            .On(kt::ui::WM_MOUSELEAVE, &Self::OnMouseLeave)
                                            .On(kt::ui::WM_LBUTTONDBLCLK, &Self::OnLButtonDblClk)
                                            .On(kt::ui::WM_KEYDOWN, &Self::OnKey)
                                            .On(kt::ui::WM_KEYUP, &Self::OnKey)
                                            .On(kt::ui::WM_MOUSEWHEEL, &Self::OnMouseWheel)
                                            .On(kt::ui::WM_PAINT, &Self::OnPaint)
                                            .On(kt::ui::WM_CONTEXTMENU, &Self::OnContextMenu)
                                            .On(kt::ui::WM_ERASEBKGND, &Self::OnEraseBackground);
  return map;
}

// ---- Legacy --------------------------------------------------------------------------------

std::int32_t VhCScenoramaView::ImportLegacySettings(VhCIniAccessObject* ini,
                                                    const std::string& section) {
  // The result is -1 on each path, so it does not tell whether something was imported.
  if (ini == nullptr || section.empty()) return -1;
  // The section "Scene Settings" holds the splitter's layout and no view values, so for it only
  // the modified mark at the end is changed.
  if (!kt::EqualsIgnoreCase(section, "Scene Settings")) {
    const auto read = [&](const char* key, std::string& text) {
      // An entry that is present but empty counts as missing, and the view keeps its value.
      return ini->ReadValue(section, key, text) == S_OK && !text.empty();
    };
    std::string text;
    if (read("Name", text)) SetName(text);
    if (read("ViewAngle", text)) {
      const std::optional<double> radians = kt::ParseDouble(kt::Trim(text));
      // The file holds radians and the view degrees: 1.5707963 becomes 90. Text that is not a
      // number reaches the setter as NaN.
      SetViewAngle(radians ? static_cast<float>(*radians * 180.0 / 3.1415927) : std::nanf(""));
    }
    if (read("FrontClippingPlane", text)) {
      SetFrontClipPlane(kt::ParseFloat(kt::Trim(text)).value_or(std::nanf("")));
    }
    if (read("BackClippingPlane", text)) {
      SetBackClipPlane(kt::ParseFloat(kt::Trim(text)).value_or(std::nanf("")));
    }
    if (read("AssignedObserver", text)) AssignObserverByName(text);
    std::string track;
    // The track is read without the helper: a missing or unreadable entry means -1, no track, and
    // not the previous index. It is only remembered here and applied later by ApplyStoredTrack().
    if (ini->ReadValue(section, "Track", track) != S_OK) {
      m_trackIndex = -1;
    } else {
      m_trackIndex = kt::ParseInt32(kt::Trim(track)).value_or(-1);
    }
    // Written from the members after all setters have run, so the model gets the values the view
    // really kept, not the raw text of the file.
    if (m_modelObject) {
      WriteAttribute("name", kt::com::Variant(m_name));
      WriteAttribute("internal_id", kt::com::Variant(m_internalId));
      WriteAttribute("front_clip_plane", kt::com::Variant(m_frontClipPlane));
      WriteAttribute("back_clip_plane", kt::com::Variant(m_backClipPlane));
      WriteAttribute("view_angle", kt::com::Variant(m_viewAngle));
      WriteAttribute("track", kt::com::Variant::Int(m_trackIndex));
      WriteAttribute("observer", kt::com::Variant(ObserverName()));
    }
  }
  // Clears the modified mark, also if the setters above had set it.
  scenorama::scene::SetDocumentModified(GetDocument(), false);
  return -1;
}

// ---- Free functions ------------------------------------------------------------------------

VhCScenoramaView* GetCurrentSceneView() {
  // Starts from the application's current scene document, so the result can be null without a
  // document, a scene or an active view.
  VhCScene3D* scene =
      VhCScene3D::FromDocument(scenorama::routing::GetAppServices().GetSceneDocument());
  return scene != nullptr ? dynamic_cast<VhCScenoramaView*>(scene->GetActiveView()) : nullptr;
}

bool VhCWTKWindow::RegisterWindowClass() {
  // Registers the class at the first call only. The result says whether it is registered now, not
  // whether this call did it.
  if (!kt::ui::IsWindowClassRegistered("wtkwindow")) {
    kt::ui::RegisterWindowClass("wtkwindow", [] { return std::make_unique<VhCWTKWindow>(); });
  }
  return kt::ui::IsWindowClassRegistered("wtkwindow");
}
