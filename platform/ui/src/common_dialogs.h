// The layer's own dialogs (common_dialogs.cpp), used by MessageBox, FileDialog, ColorDialog and BrowseForFolder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kt/ui/dialog.h"
#include "kt/ui/responder.h"

namespace kt::ui {

// The layout of a message box: the icon, the text wrapped to a width that keeps the box from
// growing too tall, and the buttons centred below.
DialogLayout MessageBoxLayout(const std::string& text, const std::string& caption,
                              std::uint32_t flags);

// A message box as a window: its buttons end it with their ids.
class MessageBoxWindow : public Dialog {
 public:
  MessageBoxWindow(const std::string& text, const std::string& caption, std::uint32_t flags);
  bool OnInitDialog() override;
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) override;

 private:
  std::uint32_t flags_;
};

// Shows the file dialog's window while the responder answers (request.window is set meanwhile);
// a user who accepted a file in the window answers it too.
std::optional<std::vector<std::string>> RunFileDialog(FileDialogRequest& request);

// Shows the folder dialog's window (a tree of the folders from "/", the chosen folder's path in
// an edit, OK and Cancel) while the responder answers (request.window is set meanwhile); a user
// who pressed OK on an existing folder answers it too.
std::optional<std::string> RunFolderDialog(FolderRequest& request);

}  // namespace kt::ui
