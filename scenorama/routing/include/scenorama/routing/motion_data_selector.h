// Drag and drop of motion data, and the data stream selector.
//
// The data stream selector ("Data Stream Selector" pane) lists the streams of the active data
// point: a head row that disconnects (or says that there is no motion data), one row per body
// stream ("Motion data") and one per instrument signal ("Signal data"). A body row dragged onto a
// movable body of the scene navigator connects the body to that stream (the head row
// disconnects it). A movable body dragged from the navigator onto a track gives the track a clone
// of the body. Both travel in the clipboard formats "Varnholt Visualisation SimulationDataInfo"
// and "Varnholt Visualisation MovableToTrack" (payloads: motion_data_payload.h); the navigator
// tree's drop target decides what may be dropped where.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kt/ui/clipboard.h"
#include "kt/ui/controls.h"
#include "scenorama/access/ole_drag.h"
#include "scenorama/ids.h"

// The drag data: a body stream (name and index) or a movable body name. The window layer's data
// object holds bytes, so an offered format is rendered at once through OnRenderFileData.
class VhCMotionDataDragObject : public kt::ui::DataObject {
 public:
  VhCMotionDataDragObject() = default;
  virtual ~VhCMotionDataDragObject() = default;

  // The payload becomes a body stream ("Varnholt Visualisation SimulationDataInfo").
  void SetStreamData(const std::string& name, std::int32_t index);
  // The payload becomes a movable body name ("Varnholt Visualisation MovableToTrack").
  void SetMovableName(const std::string& name);
  // Offers the format: its data is rendered into the object (a format that renders nothing is
  // not offered). True when offered.
  bool DelayRenderFileData(kt::ui::ClipFormat format);
  // Writes the payload of the requested format into the file: 1 for SimulationDataInfo (stream
  // name block and index) and MovableToTrack (movable name block); 0 for another format, a
  // null file or no request.
  virtual int OnRenderFileData(kt::ui::ClipFormat request, kt::ui::Bytes* file);

  kt::ui::ClipFormat GetFormat() const { return m_format; }
  std::int32_t GetStreamIndex() const { return m_streamIndex; }
  const std::string& GetStreamName() const { return m_streamName; }
  const std::string& GetMovableName() const { return m_movableName; }

 private:
  kt::ui::ClipFormat m_format = 0;
  std::int32_t m_streamIndex = 0;
  std::string m_streamName;
  std::string m_movableName;
};

// The drop source of motion data drags.
class VhCMotionDataDropSource : public VHCImageCursorDropSource {};

// The navigator tree's drop target: body streams onto movable bodies, body names onto tracks,
// their clone groups and clones. A payload that cannot be read refuses the drop.
class VhCMotionDataDropTarget : public VHCOleDropTarget {
 public:
  VhCMotionDataDropTarget();
  // Link or none, by the object of the tree item at the point; the item becomes the drop
  // highlight.
  std::uint32_t OnDragOver(kt::ui::Handle window, const kt::ui::DataObject& data,
                           std::uint32_t keys, kt::ui::Point point) override;
  // Connects the body to the stream (and makes it the host's selection), or gives the track a
  // clone. True when something was done.
  bool OnDrop(kt::ui::Handle window, const kt::ui::DataObject& data, std::uint32_t effect,
              kt::ui::Point point) override;
};

// Starts the drag of a movable body's name from the navigator (link effect, the tree's drag image
// with hot spot (0, 10)). The effect of the drop.
std::uint32_t StartMovableToTrackDrag(const std::string& body_name);

class VhCMotionDataSelector : public kt::ui::ListCtrl {
 public:
  static constexpr std::uint32_t kRefreshCommand = scenorama::ids::cmd::kRefreshSelector;
  static constexpr std::uint32_t kPopupMenu = scenorama::ids::menu::kSelectorContext;
  static constexpr std::uint32_t kHelpTopic = scenorama::ids::str::kDataStreamSelectorPane;

  VhCMotionDataSelector();
  ~VhCMotionDataSelector() override;

  // The list window (report view, single selection, border) with its three columns and images,
  // showing "No motion data available.".
  bool Create(const std::string& window_name, std::uint32_t style, const kt::ui::Rect& rect,
              kt::ui::Handle parent, std::uint32_t id);

  // Row 0 ("Disconnect", or "No motion data available." without bodies), then one row per body.
  void FillBodies(const std::vector<std::string>& bodies);
  // The bodies, then one row per instrument (names and units walked together).
  void FillStreams(const std::vector<std::string>& bodies,
                   const std::vector<std::string>& instruments,
                   const std::vector<std::string>& units);
  // Inserts a row with image 0; columns 1 and 2 only when their texts are not empty.
  void InsertRow(int row, const std::string& text0, const std::string& text1,
                 const std::string& text2);

  kt::ui::ImageList* GetImages() const { return m_images.get(); }
  kt::ui::Point GetButtonDownPoint() const { return {m_downX, m_downY}; }
  // The drop source of the last drag (for the record); null before the first.
  const VhCMotionDataDropSource* GetLastDropSource() const { return m_lastSource.get(); }

  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  kt::ui::LResult OnLButtonDown(const kt::ui::Message& msg);
  kt::ui::LResult OnMouseMove(const kt::ui::Message& msg);
  kt::ui::LResult OnContextMenu(const kt::ui::Message& msg);
  kt::ui::LResult OnCommandHelp(const kt::ui::Message& msg);
  void OnRefresh();
  void StartDrag();

  std::unique_ptr<kt::ui::ImageList> m_images;
  std::int32_t m_downX = 0;
  std::int32_t m_downY = 0;
  std::unique_ptr<VhCMotionDataDropSource> m_lastSource;
};
