// The headless window system in one include.
#pragma once

#include "kt/ui/clipboard.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/dialog_helpers.h"
#include "kt/ui/frame.h"
#include "kt/ui/menu.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "kt/ui/types.h"
#include "kt/ui/window.h"
