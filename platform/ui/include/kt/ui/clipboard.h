// The in-process clipboard with registered formats, and drag and drop of byte payloads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kt/ui/types.h"

namespace kt::ui {

using ClipFormat = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;

// Standard formats.
constexpr ClipFormat CF_TEXT = 1;
constexpr ClipFormat CF_UNICODETEXT = 13;
constexpr ClipFormat CF_HDROP = 15;

// Registers a named format ("Varnholt Visualisation MovableToTrack"): the same name (compared
// ignoring case) always gives the same number, from 0xC000 upwards. 0 for an empty name.
ClipFormat RegisterClipboardFormat(const std::string& name);
// The name of a registered format; empty for unknown and standard formats.
std::string GetClipboardFormatName(ClipFormat format);

// The clipboard: data by format, replaced as a whole by EmptyClipboard + SetClipboardData.
void EmptyClipboard();
bool SetClipboardData(ClipFormat format, Bytes data);
std::optional<Bytes> GetClipboardData(ClipFormat format);
bool IsClipboardFormatAvailable(ClipFormat format);
std::vector<ClipFormat> ClipboardFormats();

// A data object: payloads by format (what is dragged or copied).
class DataObject {
 public:
  void Set(ClipFormat format, Bytes data) { data_[format] = std::move(data); }
  bool Has(ClipFormat format) const { return data_.count(format) != 0; }
  std::optional<Bytes> Get(ClipFormat format) const;
  std::vector<ClipFormat> Formats() const;
  // Copies every payload to the clipboard (after emptying it).
  void CopyToClipboard() const;
  static DataObject FromClipboard();

 private:
  std::map<ClipFormat, Bytes> data_;
};

// Drop effects.
constexpr std::uint32_t DROPEFFECT_NONE = 0;
constexpr std::uint32_t DROPEFFECT_COPY = 1;
constexpr std::uint32_t DROPEFFECT_MOVE = 2;
constexpr std::uint32_t DROPEFFECT_LINK = 4;

// A drop target registered on a window. Points are in the window's client coordinates.
class DropTarget {
 public:
  virtual ~DropTarget() = default;
  virtual std::uint32_t OnDragEnter(Handle window, const DataObject& data, std::uint32_t keys,
                                    Point point) = 0;
  virtual std::uint32_t OnDragOver(Handle window, const DataObject& data, std::uint32_t keys,
                                   Point point) = 0;
  virtual void OnDragLeave(Handle window) = 0;
  // True when the drop was taken.
  virtual bool OnDrop(Handle window, const DataObject& data, std::uint32_t effect, Point point) = 0;
};

bool RegisterDropTarget(Handle window, DropTarget* target);  // not owned
bool RevokeDropTarget(Handle window);
// The drop target of the window or of its nearest ancestor that has one.
DropTarget* FindDropTarget(Handle window, Handle* target_window = nullptr);

// Drags the data to the window at a client point: enter and over (the effects offered are
// intersected with the target's answers), then drop when an effect remains, else leave.
// Returns the effect of the drop (DROPEFFECT_NONE when refused or no target).
std::uint32_t SimulateDragDrop(const DataObject& data, Handle window, Point client_point,
                               std::uint32_t allowed_effects = DROPEFFECT_COPY | DROPEFFECT_MOVE,
                               std::uint32_t keys = 0);

// The drag source's side: asks the drop responder where the user drops (see SetDropResponder)
// and performs the drop there. Returns the effect.
struct DropChoice {
  Handle window = 0;
  Point point;
  std::uint32_t keys = 0;
};
using DropResponder = std::function<std::optional<DropChoice>(const DataObject&)>;
void SetDropResponder(DropResponder responder);
std::uint32_t DoDragDrop(const DataObject& data, std::uint32_t allowed_effects);

}  // namespace kt::ui
