/*
 * Lists the body streams and signals of the data path and lets the user drag them onto the
 * navigator tree. A drag stores its payload under one of two clipboard formats, one for streams
 * and one for body names, and the drop target picks its action by that format. A stream connects a
 * movable body, and a body name adds a clone to a track. In the list, the row number carries
 * meaning: a body's row less one is the stream index that gets sent.
 */
#include "scenorama/routing/motion_data_selector.h"

#include <cstdlib>
#include <exception>
#include <optional>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/gdiplus_bitmap.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/menu.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/clipboard_formats.h"
#include "scenorama/routing/motion_data_payload.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/track.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/navigator_items.h"
#include "scenorama/scene/scene_model.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {

// The navigator object of the tree item at the point when the point is on the item's icon,
// label or state icon; the item becomes the drop highlight. Null otherwise.
VhCKinetraAbstractNavigatorObject* ObjectAt(kt::ui::TreeCtrl* tree, kt::ui::Point point,
                                            bool highlight) {
  if (tree == nullptr) return nullptr;
  std::uint32_t flags = 0;
  const kt::ui::TreeItem item = tree->HitTest(point, &flags);
  constexpr std::uint32_t kOnItem =
      kt::ui::TVHT_ONITEMICON | kt::ui::TVHT_ONITEMLABEL | kt::ui::TVHT_ONITEMSTATEICON;
  // A point beside the items also clears the earlier highlight, or the last item would stay
  // marked.
  if (item == 0 || (flags & kOnItem) == 0) {
    if (highlight) tree->SelectDropTarget(0);
    return nullptr;
  }
  if (highlight) tree->SelectDropTarget(item);
  // Any tree gets the highlight, but objects are looked up for the navigator's own tree only,
  // since an item handle has meaning only within its tree.
  if (tree != scenorama::scene::GetNavigatorTreeControl()) return nullptr;
  return scenorama::scene::GetNavigatorObjectAt(item);
}

}  // namespace

// ---- Drag object ------------------------------------------------------------------------------

void VhCMotionDataDragObject::SetStreamData(const std::string& name, std::int32_t index) {
  m_format = GetSimulationDataInfoClipboardFormat();
  m_streamName = name;
  m_streamIndex = index;
}

void VhCMotionDataDragObject::SetMovableName(const std::string& name) {
  m_format = GetMovableToTrackClipboardFormat();
  m_movableName = name;
}

// Renders the bytes at once and stores them in the object, so the stream or body name must be set
// before this call.
bool VhCMotionDataDragObject::DelayRenderFileData(kt::ui::ClipFormat format) {
  kt::ui::Bytes file;
  if (OnRenderFileData(format, &file) == 0) return false;
  Set(format, std::move(file));
  return true;
}

int VhCMotionDataDragObject::OnRenderFileData(kt::ui::ClipFormat request, kt::ui::Bytes* file) {
  // A format of 0 is refused first, so it can't match a clipboard format that has no number.
  if (file == nullptr || request == 0) return 0;
  // The requested format decides what is rendered; m_format isn't consulted.
  if (request == GetSimulationDataInfoClipboardFormat()) {
    *file = scenorama::routing::EncodeStreamPayload(m_streamName, m_streamIndex);
    return 1;
  }
  if (request == GetMovableToTrackClipboardFormat()) {
    *file = scenorama::routing::EncodeMovablePayload(m_movableName);
    return 1;
  }
  return 0;
}

// ---- Drop target ------------------------------------------------------------------------------

VhCMotionDataDropTarget::VhCMotionDataDropTarget() {
  EnableAutoExpand(1);
  EnableAutoScroll(1);
}

std::uint32_t VhCMotionDataDropTarget::OnDragOver(kt::ui::Handle window,
                                                  const kt::ui::DataObject& data,
                                                  std::uint32_t keys, kt::ui::Point point) {
  // The result of the base class is not used: the effect returned depends only on the object under
  // the pointer and the formats on offer.
  VHCOleDropTarget::OnDragOver(window, data, keys, point);
  try {
    kt::ui::TreeCtrl* tree = TreeOf(window);
    if (tree == nullptr) return kt::ui::DROPEFFECT_NONE;
    VhCKinetraAbstractNavigatorObject* object = ObjectAt(tree, point, true);
    const bool stream = data.Has(GetSimulationDataInfoClipboardFormat());
    const bool movable = data.Has(GetMovableToTrackClipboardFormat());
    if (auto* body = dynamic_cast<VhC3DMovableBody*>(object)) {
      // A stream may go onto a movable body of either sort, a body name only onto one that is a
      // track's clone.
      if (stream || (movable && body->IsTrackClone())) return kt::ui::DROPEFFECT_LINK;
    } else if (auto* group = dynamic_cast<VhCMovableBodies*>(object)) {
      // A group of bodies takes a body name only if it belongs to a track.
      if (group->GetTrack() != nullptr && movable) return kt::ui::DROPEFFECT_LINK;
    } else if (dynamic_cast<VhCTrack*>(object) != nullptr) {
      if (movable) return kt::ui::DROPEFFECT_LINK;
    }
  } catch (const std::exception& error) {
    // After an exception the drag goes on, with this position offering no drop.
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("drag over: ") + error.what());
  }
  return kt::ui::DROPEFFECT_NONE;
}

bool VhCMotionDataDropTarget::OnDrop(kt::ui::Handle window, const kt::ui::DataObject& data,
                                     std::uint32_t effect, kt::ui::Point point) {
  // The base class is called first, but its answer doesn't hold back the work below; it only
  // counts in the result, which is true when the base took the drop and something was connected or
  // cloned.
  const bool taken = VHCOleDropTarget::OnDrop(window, data, effect, point);
  bool done = false;
  try {
    kt::ui::TreeCtrl* tree = TreeOf(window);
    const kt::ui::ClipFormat stream_format = GetSimulationDataInfoClipboardFormat();
    const kt::ui::ClipFormat movable_format = GetMovableToTrackClipboardFormat();
    std::optional<kt::ui::Bytes> file;
    // Streams are tried first, so data with both formats is handled as a stream. The assignment
    // inside the condition fetches the bytes only after Has says they are there.
    if (data.Has(stream_format) && (file = data.Get(stream_format)) &&
        effect == kt::ui::DROPEFFECT_LINK) {
      // A stream onto a movable body: connect it (index -1 disconnects) and select it.
      std::optional<scenorama::routing::StreamPayload> payload =
          scenorama::routing::DecodeStreamPayload(*file);
      // A null tree needs no test here, as ObjectAt answers null for it.
      auto* body = dynamic_cast<VhC3DMovableBody*>(ObjectAt(tree, point, false));
      if (payload && body != nullptr) {
        body->ConnectToStream(payload->index, payload->name);
        done = true;
        // The selection is an extra: without a scene model the body is still connected.
        if (auto model = scenorama::scene::GetSceneAttributeModel()) {
          scenorama::access::SelectObjects(model.Get(), {body->GetId()});
        }
      }
    } else if (data.Has(movable_format) && (file = data.Get(movable_format)) &&
               effect == kt::ui::DROPEFFECT_LINK) {
      // A body name onto a track, one of its clones or its clone group: a new clone.
      std::optional<std::string> name = scenorama::routing::DecodeMovablePayload(*file);
      VhCKinetraAbstractNavigatorObject* object = ObjectAt(tree, point, false);
      // The three casts cover the track itself, one of its clones and its clone group. A body or
      // group without a track leaves this null, and nothing is added.
      VhCTrack* track = dynamic_cast<VhCTrack*>(object);
      if (auto* body = dynamic_cast<VhC3DMovableBody*>(object)) track = body->GetTrack();
      if (auto* group = dynamic_cast<VhCMovableBodies*>(object)) track = group->GetTrack();
      if (name && track != nullptr) {
        track->AddClone(*name);
        done = true;
      }
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("drop: ") + error.what());
  } catch (const std::exception& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("drop: ") + error.what());
  }
  return taken && done;
}

std::uint32_t StartMovableToTrackDrag(const std::string& body_name) {
  VhCMotionDataDragObject object;
  object.SetMovableName(body_name);
  // The payload has to be in the object before the drag begins; if it can't be rendered, no drag
  // takes place.
  if (!object.DelayRenderFileData(GetMovableToTrackClipboardFormat())) {
    return kt::ui::DROPEFFECT_NONE;
  }
  VhCMotionDataDropSource source;
  // The picture is optional: without a tree, an image list or a first image the drag runs without
  // one.
  if (kt::ui::TreeCtrl* tree = scenorama::scene::GetNavigatorTreeControl()) {
    if (kt::ui::ImageList* images = tree->GetImageList()) {
      if (const kt::ui::Bitmap* image = images->GetImage(0)) source.SetDragImage(*image, {0, 10});
    }
  }
  return source.DoDragDrop(object, kt::ui::DROPEFFECT_LINK);
}

// ---- Selector ---------------------------------------------------------------------------------

VhCMotionDataSelector::VhCMotionDataSelector() = default;

VhCMotionDataSelector::~VhCMotionDataSelector() {
  // Takes the image list away from the control before it is freed, as the control was given only a
  // plain pointer to it.
  if (IsWindow()) SetImageList(nullptr, kt::ui::LVSIL_SMALL);
  m_images.reset();
}

bool VhCMotionDataSelector::Create(const std::string& window_name, std::uint32_t style,
                                   const kt::ui::Rect& rect, kt::ui::Handle parent,
                                   std::uint32_t id) {
  // These styles are added to whatever the caller asks for. Report view is needed for the three
  // columns, and single selection fits StartDrag, which drags one row.
  const std::uint32_t full = style | kt::ui::WS_CHILD | kt::ui::WS_VISIBLE | kt::ui::WS_BORDER |
                             kt::ui::LVS_REPORT | kt::ui::LVS_SINGLESEL | kt::ui::LVS_AUTOARRANGE;
  const bool created = Window::Create("SysListView32", window_name, full, rect, parent, id);
  if (!created) return false;
  // A window made again (the component started anew) starts without the old rows and columns.
  DeleteAllItems();
  while (GetColumnCount() > 0) DeleteColumn(0);
  InsertColumn(0, ComponentString(ids::str::kDataStreamColumn), 180, kt::ui::LVCFMT_LEFT);
  InsertColumn(1, ComponentString(ids::str::kTypeColumn), 150, kt::ui::LVCFMT_LEFT);
  InsertColumn(2, ComponentString(ids::str::kUnitColumn), 150, kt::ui::LVCFMT_LEFT);
  m_images = std::make_unique<kt::ui::ImageList>(16, 16, 0, 0, 10);
  // The order of this list fixes the image numbers 0, 1 and 2 that the insert calls use.
  for (std::uint32_t resource : {ids::img::kSelectorNotConnected, ids::img::kSelectorBodyStream,
                                 ids::img::kSelectorSignal}) {
    VhCGDIPlusBitmapResource png;
    kt::ui::Icon icon;
    if (png.LoadPngResource(resource) && png.CreateIcon(icon)) {
      m_images->Add(icon.color);
    } else {
      // A blank picture of 16 by 16 pixels with 4 bytes each takes the place of one that can't be
      // loaded, so the images after it keep their numbers.
      m_images->Add(kt::ui::Bitmap{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0)});
    }
  }
  SetImageList(m_images.get(), kt::ui::LVSIL_SMALL);
  // Shows the row for missing motion data until the first names arrive.
  FillBodies({});
  return created;
}

void VhCMotionDataSelector::FillBodies(const std::vector<std::string>& bodies) {
  DeleteAllItems();
  if (bodies.empty()) {
    InsertItem(0, ComponentString(ids::str::kNoMotionData), 1);
    return;
  }
  // The disconnect row takes row 0, which puts body i at row i + 1; StartDrag relies on this shift
  // to get the stream index.
  InsertItem(0, ComponentString(ids::str::kDisconnect), 2);
  int row = 1;
  for (const std::string& name : bodies) {
    InsertRow(row++, name, ComponentString(ids::str::kMotionData), "-");
  }
}

void VhCMotionDataSelector::FillStreams(const std::vector<std::string>& bodies,
                                        const std::vector<std::string>& instruments,
                                        const std::vector<std::string>& units) {
  FillBodies(bodies);
  // Signals follow the bodies: two bodies fill rows 1 and 2, so signals begin at row 3. Without
  // bodies, row 0 holds the message and signals begin at row 1.
  int row = static_cast<int>(bodies.size()) + 1;
  const std::string type = ComponentString(ids::str::kSignalData);
  // Stops at the shorter list, so an instrument without a unit gets no row.
  for (std::size_t i = 0; i < instruments.size() && i < units.size(); ++i) {
    InsertRow(row++, instruments[i], type, units[i]);
  }
}

void VhCMotionDataSelector::InsertRow(int row, const std::string& text0, const std::string& text1,
                                      const std::string& text2) {
  // The other cells are set on the row the control reports back, which need not be the one asked
  // for.
  const int at = InsertItem(row, text0, 0);
  if (!text1.empty()) SetItemText(at, 1, text1);
  if (!text2.empty()) SetItemText(at, 2, text2);
}

const kt::ui::MessageMap& VhCMotionDataSelector::GetMessageMap() const {
  using C = VhCMotionDataSelector;
  // Built once and shared by all selectors; messages not listed here go on to the map of ListCtrl.
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&kt::ui::ListCtrl::GetMessageMap())
                                            .On(kt::ui::WM_LBUTTONDOWN, &C::OnLButtonDown)
                                            .On(kt::ui::WM_MOUSEMOVE, &C::OnMouseMove)
                                            .On(kt::ui::WM_CONTEXTMENU, &C::OnContextMenu)
                                            .On(kt::ui::WM_COMMANDHELP, &C::OnCommandHelp)
                                            .Command(kRefreshCommand, &C::OnRefresh);
  return map;
}

kt::ui::LResult VhCMotionDataSelector::OnLButtonDown(const kt::ui::Message& msg) {
  // Remembers where the press began, for both the distance test and the row test in OnMouseMove.
  // Default then lets the list select the row that StartDrag reads.
  m_downX = kt::ui::XOf(msg.lparam);
  m_downY = kt::ui::YOf(msg.lparam);
  return Default();
}

kt::ui::LResult VhCMotionDataSelector::OnMouseMove(const kt::ui::Message& msg) {
  const int x = kt::ui::XOf(msg.lparam);
  const int y = kt::ui::YOf(msg.lparam);
  // A drag needs more than one pixel of movement on either axis: from x = 100, 101 is still a
  // click and 102 is a drag.
  const bool moved = std::abs(x - m_downX) > 1 || std::abs(y - m_downY) > 1;
  // A drag starts from a row (not from the scroll bar's thumb or the header).
  if (moved && (msg.wparam & (kt::ui::MK_LBUTTON | kt::ui::MK_RBUTTON)) != 0 &&
      HitTest({m_downX, m_downY}) >= 0) {
    StartDrag();
  }
  return Default();
}

void VhCMotionDataSelector::StartDrag() {
  const int row = GetNextItem(-1, kt::ui::LVNI_SELECTED);
  if (row < 0) return;
  // Row 0 gives -1, which disconnects the body it is dropped on; row 3 gives stream 2.
  const std::int32_t index = row - 1;
  const std::string name = GetItemText(row, 0);
  auto source = std::make_unique<VhCMotionDataDropSource>();
  if (m_images != nullptr) {
    const int image = GetItemImage(row);
    // A row without an image of its own borrows image 0.
    const kt::ui::Bitmap* bitmap = m_images->GetImage(image >= 0 ? image : 0);
    const int right = m_images->GetImageSize().cx;  // the right edge of image 0's rectangle
    // With the 16-pixel images made in Create, x comes to 16 - 35 = -19.
    if (bitmap != nullptr) source->SetDragImage(*bitmap, {right - 35, 10});
  }
  // Signal rows are not draggable.
  if (VhCSimulationDataController* controller = GetApplicationDataController()) {
    // Without a controller or an active point there are no signal names to compare with, and the
    // drag goes ahead.
    if (!controller->GetActiveDataPointName(0).empty()) {
      std::vector<std::string> instruments;
      controller->GetInstrumentNames(instruments, 1);
      for (const std::string& instrument : instruments) {
        // Signals are recognised by name, ignoring case, not by their row. Returning here leaves
        // m_lastSource from the previous drag in place.
        if (kt::EqualsIgnoreCase(instrument, name)) return;
      }
    }
  }
  VhCMotionDataDragObject object;
  object.SetStreamData(name, index);
  object.DelayRenderFileData(GetSimulationDataInfoClipboardFormat());
  // Kept in a member so that the source outlives this call; the next drag replaces it.
  m_lastSource = std::move(source);
  m_lastSource->DoDragDrop(object, kt::ui::DROPEFFECT_LINK);
}

kt::ui::LResult VhCMotionDataSelector::OnContextMenu(const kt::ui::Message& msg) {
  try {
    std::optional<kt::ui::Menu> loaded = kt::ui::LoadMenu(kPopupMenu);
    if (!loaded || loaded->GetSubMenu(0) == nullptr) return 0;
    VhCMenu menu;
    menu.Attach(kt::ui::Menu(*loaded->GetSubMenu(0)));
    int x = kt::ui::XOf(msg.lparam);
    int y = kt::ui::YOf(msg.lparam);
    // Both coordinates are -1 when the menu is opened from the keyboard; it then appears at the
    // top left corner of the list.
    if (x == -1 && y == -1) {
      const kt::ui::Point corner = ClientToScreen(kt::ui::Point{0, 0});
      x = corner.x;
      y = corner.y;
    }
    // Passing this window's handle lets the chosen command come back through the message map,
    // where kRefreshCommand leads to OnRefresh.
    TrackHostPopupMenu(&menu, kt::ui::TPM_RIGHTBUTTON, x, y, GetHandle());
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("selector menu: ") + error.what());
  }
  return 0;
}

void VhCMotionDataSelector::OnRefresh() {
  if (VhCSimulationDataController* controller = GetApplicationDataController()) {
    controller->RefreshStreamNames(1);
  }
}

kt::ui::LResult VhCMotionDataSelector::OnCommandHelp(const kt::ui::Message& msg) {
  // A nonzero lparam means a help context is already given, so the message is left unhandled with
  // 0; 1 reports that help was shown.
  if (msg.lparam != 0) return 0;
  scenorama::routing::GetAppServices().DisplayHelp(kHelpTopic, 0);
  return 1;
}
