// Whether a dialog template's controls stay inside what holds them (the dialog and its group
// boxes), beside the text and overlap checks of resources.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/ui/dialog.h"
#include "kt/ui/types.h"

namespace kt::ui {

// A visible control that leaves what holds it: a control that starts inside a group box and
// crosses its frame (or its caption's line), or a control that runs past the dialog's (the
// page's) own rectangle. `frame_id` is the group box's id (-1 also for a group without one),
// `frame_text` its text; both empty (-1, "") for the dialog's rectangle, which `frame` then is.
struct ControlOutside {
  std::int32_t control_id = -1;
  std::string control_text;
  Rect control;
  bool in_group = false;
  std::int32_t frame_id = -1;
  std::string frame_text;
  Rect frame;
};
std::vector<ControlOutside> FindControlsOutsideTheirFrames(const DialogLayout& layout);

}  // namespace kt::ui
