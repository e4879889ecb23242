// The navigator items of the scene window: "Views" (the child frame, a top-level entry) and one
// child entry per pane view, labelled with the view's name and marked with overlay 3 while the
// view is the scene's current view. The view's context-menu item builds the view's popup (the
// live simulation, one entry per recorded track, one per observer), runs its entries, activates
// a view on a mouse press and keeps the view property dialog on the current view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scenorama/ui/navigator_item.h"

class VhCChildFrame;
class VhCScenoramaView;
class VhCTrack;
class VhC3DObserver;

// The popup entries of a view: id 1 the live simulation, then one id per track, then one per
// observer shown in menus. The builder and both handlers share this last id.
inline constexpr std::uint32_t kViewPopupLastId = 1000;
// The entries go before the placeholders of popup "__VIEW__" (ids::cmd::kSimulationObservers,
// ids::cmd::kObserverList), which are deleted when it is built.
// The overlay of the current view's entry.
inline constexpr std::int32_t kOverlayCurrentView = 3;

// The view property dialog (one in the process) as the view items see it; the dialogs part
// installs a factory. Closing reverts what was not applied.
class VhCViewPropertyDialogPort {
 public:
  virtual ~VhCViewPropertyDialogPort() = default;
  virtual bool HasWindow() const = 0;
  virtual void Close() = 0;
  // Opens the dialog for the view; `item` is the context-menu item that opened it.
  virtual void OpenFor(VhCScenoramaView* view, class VhCViewContextMenuItem* item) = 0;
  virtual VhCScenoramaView* GetView() const = 0;
  // Brings an open dialog to the front and shows it when it was hidden (Esc hides it).
  virtual void BringToFront() {}
};
using ViewPropertyDialogFactory = std::function<std::unique_ptr<VhCViewPropertyDialogPort>()>;

namespace scenorama::ui {
// Installs the factory of the view property dialog (empty: none; the open dialog is dropped).
void SetViewPropertyDialogFactory(ViewPropertyDialogFactory factory);
bool IsViewPropertyDialogFactoryInstalled();
// The registered dialog (null when none was made).
VhCViewPropertyDialogPort* GetViewPropertyDialog();
}  // namespace scenorama::ui

class VhCViewContextMenuItem : public VhCContextMenuItem {
 public:
  explicit VhCViewContextMenuItem(VhCScenoramaView* view, VhCNavigatorItem* owner)
      : VhCContextMenuItem(owner), m_view(view) {}

  // Fills popup "__VIEW__" for the view (live entry, tracks, observers; placeholders removed).
  void UpdateMenu(kt::ui::Menu& menu, int x, int y) override;
  using VhCContextMenuItem::UpdateMenu;
  // Opens the view property dialog for the view (or brings it over to the view).
  void ShowPropertiesDialog() override;
  // The view's popup in the navigator offers "&Properties..." (once the dialog's factory is
  // installed), as the items of the other kinds with a property dialog do.
  bool HasPropertiesDialog() const override;
  // Closes an open view property dialog.
  void ClosePropertiesDialog() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

  // A mouse press in the view: the view becomes the scene's current view (nothing when it is).
  void ActivateView(VhCScenoramaView* view, bool left_button);
  // Moves an open view property dialog to the view (create set and a view given) or closes it;
  // false when none was open.
  bool RetargetViewPropertyDialog(VhCScenoramaView* view, bool create);

  // What the entries of the popup built now stand for.
  struct PopupEntries {
    std::vector<VhCTrack*> tracks;         // id 2 + k is tracks[k]
    std::vector<VhC3DObserver*> observers;  // id 2 + tracks.size() + k is observers[k]
    bool available = false;                 // false: no popup can be built for the view
  };
  PopupEntries CollectEntries() const;

 private:
  void OnEntry(std::uint32_t id);
  void OnUpdateEntry(kt::ui::CmdUI& ui);

  VhCScenoramaView* m_view;
};

class VhCViewNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // Label str::kViewsLabel, image 3, under the frame's "Views" entry, popup 0 ("__VIEW__").
  explicit VhCViewNavigatorItem(VhCScenoramaView* view);
  ~VhCViewNavigatorItem() override;

  VhCContextMenuItem* GetContextMenuItem() override { return &m_menu; }
  VhCViewContextMenuItem& GetViewMenuItem() { return m_menu; }
  kt::ui::TreeItem GetParentTreeItem() const override;
  // The view's name and overlay 3 while the view is the scene's current view.
  void UpdateItem() override;
  // Publishes the view (its internal id) as the host's selection; host failures are ignored.
  void OnClick() override;
  // Opens the view property dialog for the view.
  void OnDoubleClick() override { m_menu.ShowPropertiesDialog(); }
  VhCScenoramaView* GetView() const { return m_view; }

 private:
  VhCScenoramaView* m_view;
  VhCViewContextMenuItem m_menu;
};

// The context-menu item of "Views": no commands, no dialog.
class VhCWindowsContextMenuItem : public VhCContextMenuItem {
 public:
  using VhCContextMenuItem::VhCContextMenuItem;
};

class VhCWindowsNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // Label str::kViewsLabel ("Views"), image 4, at the tree root, no popup.
  explicit VhCWindowsNavigatorItem(VhCChildFrame* frame);
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menu; }
  VhCChildFrame* GetFrame() const { return m_frame; }

 private:
  VhCChildFrame* m_frame;
  VhCWindowsContextMenuItem m_menu{this};
};
