// The framework of the modeless tabbed property dialogs that edit one object live (the
// atmospherics, a body, an observer, a view, an instrument).
//
// A dialog (a VhCAbstractTabPageManager) hosts pages (VhCAbstractPage), child dialogs of which one
// is shown at a time, chosen by a tab control. Every change made on a page is written into the
// edited object at once, so the scene follows the input while the dialog is open. The dialog keeps
// a snapshot of the object (a VhCAbstractPageDataObject), taken when the dialog opens and after
// each successful Apply; Close writes it back, so Close discards everything since the last Apply.
//
//   Apply  : CanApply (a FALSE ends Apply without an error), every page's Validate in page order
//            (the first FALSE stops it: nothing applied, no new snapshot), every page's
//            OnApplied, then the manager's OnApply (a concrete dialog takes a new snapshot).
//   Close  : when CanRevert: every page's OnRevert, then the manager's OnRevert (a concrete dialog
//            writes the snapshot back); in every case OnCancel runs last. A concrete dialog ends
//            and destroys its window there, and must not touch itself afterwards: its owner may
//            release the dialog object as soon as the window is gone.
//   Esc    : on the dialog (not inside a page) only hides it (EndDialog(IDCANCEL)): nothing is
//            reverted; whoever shows the dialog again finds it with its edits.
//
// A concrete dialog derives its manager from VhCAbstractTabPageManager with its ids (tab control,
// close command 2, apply command, page-area control, template), creates its pages and adds them in
// tab order in OnInitDialog (AddPage), and selects the first (SelectPage). Pages reach the edited
// object through GetManager()->GetEditedObject().
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <typeinfo>

#include "kt/ui/dialog.h"

// The object a property dialog edits, with the type it was handed over as. Concrete dialogs read
// it back as that type (As<T>() is null for another type), so a dialog that edits bodies hands
// every body over as a VhC3DBody* and tells the kinds apart with dynamic_cast.
class VhCEditedObject {
 public:
  VhCEditedObject() = default;
  template <class T>
  VhCEditedObject(T* object)  // NOLINT(google-explicit-constructor): a pointer converts
      : m_object(static_cast<void*>(object)),
        m_type(object != nullptr ? &typeid(T) : nullptr) {}

  template <class T>
  T* As() const {
    return m_type != nullptr && *m_type == typeid(T) ? static_cast<T*>(m_object) : nullptr;
  }
  bool IsNull() const { return m_object == nullptr; }
  explicit operator bool() const { return m_object != nullptr; }
  const void* Address() const { return m_object; }

 private:
  void* m_object = nullptr;
  const std::type_info* m_type = nullptr;
};

// The snapshot of the edited object. The destructor is virtual: the manager's owner may delete a
// snapshot through this base.
class VhCAbstractPageDataObject {
 public:
  VhCAbstractPageDataObject() = default;
  virtual ~VhCAbstractPageDataObject() = default;
  VhCAbstractPageDataObject(const VhCAbstractPageDataObject&) = delete;
  VhCAbstractPageDataObject& operator=(const VhCAbstractPageDataObject&) = delete;

  // Copies the object's current values into the snapshot; nothing in the base.
  virtual void ReadFrom(const VhCEditedObject& /*object*/) {}
  // Writes the snapshot's values into the object; nothing in the base.
  virtual void WriteTo(const VhCEditedObject& /*object*/) {}
};

class VhCAbstractPageManager;

// One page of a property dialog: a child dialog of the manager from its own template. Enter and
// Esc pressed inside a page neither end nor close anything.
class VhCAbstractPage : public kt::ui::Dialog {
 public:
  VhCAbstractPage(std::uint32_t template_id, kt::ui::Window* parent);

  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  // A page writes every change of its controls into the edited object at once: after each
  // notification of a control the views are drawn again, so that a still scene shows it.
  kt::ui::LResult WindowProc(const kt::ui::Message& msg) override;

  // ---- Page protocol (empty in the base) ----
  virtual void OnPageShown() {}
  virtual void OnPageHidden() {}
  virtual void OnPageCreated() {}
  virtual void OnPageDestroyed() {}
  // False keeps the page visible and stops an Apply; the page reports its own error.
  virtual bool Validate() { return true; }
  // Close is reverting: the page shows the snapshot's values (most pages do nothing).
  virtual void OnRevert() = 0;
  // Apply succeeded.
  virtual void OnApplied() = 0;

  // The manager that hosts the page (null before it is added or when the parent is another
  // window).
  VhCAbstractPageManager* GetManager() const;
  // The manager's edited object (null without a manager).
  VhCEditedObject GetEditedObject() const;
};

// The modeless dialog that owns the pages.
class VhCAbstractPageManager : public kt::ui::Dialog {
 public:
  // One page of the list. The page object belongs to the entry from AddPage on.
  struct PageEntry {
    bool created = false;
    bool shown = false;
    std::uint32_t key = 0;  // the page's template id, also the item data of its tab
    std::unique_ptr<VhCAbstractPage> page;
    VhCAbstractPageManager* manager = nullptr;
  };

  VhCAbstractPageManager(std::uint32_t page_area_id, std::uint32_t template_id,
                         kt::ui::Window* parent);
  ~VhCAbstractPageManager() override;

  // ---- Manager protocol ----
  // False: Close restores nothing (the dialog still ends).
  virtual bool CanRevert() { return true; }
  // False: Apply does nothing else (and reports success: the hook has told the user).
  virtual bool CanApply() { return true; }
  virtual void OnRevert() = 0;
  virtual void OnApply() = 0;
  // A page was shown (true) or hidden (false).
  virtual void OnPageShown(std::uint32_t key, bool shown) = 0;
  // Stores the object; with `snapshot`, a data object and an object, the data object reads it
  // (the opener calls this before the window exists, so the first snapshot holds the values at
  // opening).
  virtual void SetEditedObject(const VhCEditedObject& object, bool snapshot);
  virtual VhCEditedObject GetEditedObject() const { return m_editedObject; }
  virtual VhCAbstractPageDataObject* GetDataObject() const { return m_dataObject; }

  // Apply and Close (see the file comment). Apply returns false when a page refused.
  bool Apply();
  void Close();

  bool OnInitDialog() override;
  // Esc on the dialog hides it with the cancel result; nothing is reverted.
  bool PreTranslateMessage(kt::ui::Message& msg) override;
  const kt::ui::MessageMap& GetMessageMap() const override;

  // ---- Pages ----
  const std::list<PageEntry>& GetPages() const { return m_pages; }
  // The visible page (null when none).
  VhCAbstractPage* GetVisiblePage() const;
  // The entry of a key (null when none).
  const PageEntry* FindPage(std::uint32_t key) const;

 protected:
  // The concrete dialog sets its snapshot (not owned by the base).
  void SetDataObject(VhCAbstractPageDataObject* data_object) { m_dataObject = data_object; }
  std::uint32_t GetPageAreaId() const { return m_pageAreaId; }
  std::list<PageEntry>& Pages() { return m_pages; }
  // Hides the page, calls OnPageHidden and OnPageDestroyed, destroys its window and deletes it
  // (only for a created entry).
  void DestroyPageEntry(PageEntry& entry);
  // Shows and hides entries; the visible one must validate first.
  void SelectPageEntry(std::uint32_t key);

 private:
  kt::ui::LResult OnDestroy(const kt::ui::Message& msg);

  std::uint32_t m_pageAreaId;
  std::list<PageEntry> m_pages;
  VhCEditedObject m_editedObject;
  VhCAbstractPageDataObject* m_dataObject = nullptr;
};

// The manager with a tab control and Close and Apply commands.
class VhCAbstractTabPageManager : public VhCAbstractPageManager {
 public:
  VhCAbstractTabPageManager(std::uint32_t tab_control_id, std::uint32_t close_command_id,
                            std::uint32_t apply_command_id, std::uint32_t page_area_id,
                            std::uint32_t template_id, kt::ui::Window* parent);

  // Creates the page window from the template `key` as a child of the dialog, places it on the
  // page area, enables it, tells it OnPageCreated and appends a tab with the caption (item data:
  // the key). The page is not shown yet. Null (the page stays the caller's) for a null page or
  // when its window cannot be created.
  const PageEntry* AddPage(std::uint32_t key, std::unique_ptr<VhCAbstractPage>& page,
                           const std::string& caption);
  // Deletes the tab of the key and destroys its entry (the page object too). When it was the
  // current tab, the tab beside it (the previous one, the next one for the first) becomes current
  // and its page is selected. False for a null page, without a tab control or without such a tab.
  bool RemovePage(std::uint32_t key, const VhCAbstractPage* page);
  // Shows the page of the key; the visible page must validate first (else nothing changes).
  // Selecting the visible page's own key validates it, hides it and shows it again. The tab of
  // the page shown becomes the current tab.
  void SelectPage(std::uint32_t key);

  std::uint32_t GetTabControlId() const { return m_tabControlId; }
  std::uint32_t GetCloseCommandId() const { return m_closeCommandId; }
  std::uint32_t GetApplyCommandId() const { return m_applyCommandId; }

  bool OnCommand(kt::ui::WParam wparam, kt::ui::LParam lparam) override;
  bool OnNotify(kt::ui::WParam wparam, kt::ui::LParam lparam, kt::ui::LResult* result) override;
  void DoDataExchange(kt::ui::DataExchange&) override {}

 private:
  std::uint32_t m_tabControlId;
  std::uint32_t m_closeCommandId;
  std::uint32_t m_applyCommandId;
};
