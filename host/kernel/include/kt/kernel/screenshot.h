// Screenshots of the host's windows: a window's client area as the window system paints it (its
// visible children at their places, each drawing its own picture), written as a PNG file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "kt/ui/types.h"

namespace kt::kernel {

// The document window the host shows: the first visible document frame (window class
// "VHCChildFrame") of the main window, else the first one; 0 when there is none.
kt::ui::Handle FindDocumentFrame();

// True when the document window shows views that draw (a visible surface window with its
// renderer), which the host waits for before it plays a user's first commands.
bool DocumentFrameShowsViews(kt::ui::Handle frame);

// Why a picture cannot be written to `file` ("is a folder", or the reason of the system call that
// failed, such as "No such file or directory"); nothing when a file can be created beside it.
// Tried by creating (and removing) a scratch file in its folder, as the picture will be written.
std::optional<std::string> FileWriteProblem(const std::filesystem::path& file);

// Paints the window's client area (kt::ui::PaintWindow) and writes it as a PNG file (the resource
// layer's EncodePng). The file is written under a temporary name beside it and moved into place,
// so a reader never sees half a file. False with the reason in *error (no window, an empty
// window, a file that cannot be written, with the system's reason).
bool WriteWindowPng(kt::ui::Handle window, const std::filesystem::path& file, std::string* error);

// The name of a numbered screenshot: the number before the extension ("shot.png", 40 ->
// "shot-40.png"; without an extension, "shot" -> "shot-40").
std::filesystem::path NumberedScreenshotPath(const std::filesystem::path& file,
                                             std::uint64_t number);

}  // namespace kt::kernel
