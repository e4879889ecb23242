// The one modeless property dialog of an object kind. Every context-menu item that opens a
// property dialog keeps its kind's holder (one per kind in the process) and asks it to show the
// dialog: an open dialog is brought to the front (and shown when hidden), a dialog object whose
// window is gone is deleted and a new one made, and a dialog that cannot be made is reported with
// "Error Creating Dialog Object".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kt/ui/dialog.h"

class VhCPropertyDialogHolder {
 public:
  // Makes the dialog object for the current object (null: it cannot be made).
  using Factory = std::function<std::unique_ptr<kt::ui::Dialog>()>;

  VhCPropertyDialogHolder() = default;
  ~VhCPropertyDialogHolder();
  VhCPropertyDialogHolder(const VhCPropertyDialogHolder&) = delete;
  VhCPropertyDialogHolder& operator=(const VhCPropertyDialogHolder&) = delete;

  // Shows the kind's dialog. An existing window is raised (and shown when hidden) and true
  // returned; otherwise a stale dialog object is deleted, a new one made with `make`, created
  // modeless from `template_id` (0: the dialog's own) with `parent` and shown. False, with the
  // message box "Error Creating Dialog Object", when the object or its window cannot be made.
  bool Show(const Factory& make, std::uint32_t template_id = 0, kt::ui::Window* parent = nullptr);
  // Closes the dialog (destroys its window) and forgets it.
  void Close();
  // The dialog (null when there is none); the window may be gone.
  kt::ui::Dialog* Get() const { return m_dialog.get(); }
  // True when the dialog's window exists.
  bool IsOpen() const { return m_dialog != nullptr && m_dialog->IsWindow(); }

 private:
  std::unique_ptr<kt::ui::Dialog> m_dialog;
};
