// The navigator items of the observer collection ("&Create", cmd::kCreateObserver) and of each
// observer ("&Delete", cmd::kDeleteObserver; a double click shows the observer in the active
// view).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scenorama/ids.h"
#include "scenorama/ui/navigator_item.h"

class VhC3DObserver;
class VhC3DObservers;

inline constexpr std::uint32_t kCmdCreateObserver = scenorama::ids::cmd::kCreateObserver;
inline constexpr std::uint32_t kCmdDeleteObserver = scenorama::ids::cmd::kDeleteObserver;
// The overlay of the observer that the active view shows.
inline constexpr std::int32_t kOverlayShownObserver = 3;

// Shows an observer in the scene's active 3-D view by name (the views part installs it).
void SetActiveViewObserverAssigner(std::function<void(const std::string& name)> assign);
bool IsActiveViewObserverAssignerInstalled();
// The observer that the scene's active view shows (null when none).
void SetActiveViewObserverGetter(std::function<VhC3DObserver*()> getter);
bool IsActiveViewObserverGetterInstalled();

class VhCObserversContextMenuItem : public VhCContextMenuItem {
 public:
  VhCObserversContextMenuItem(VhC3DObservers* observers, VhCNavigatorItem* owner)
      : VhCContextMenuItem(owner), m_observers(observers) {}
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnCreate();
  void OnUpdateCreate(kt::ui::CmdUI& ui);
  VhC3DObservers* m_observers;
};

class VhCObserversNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // Label str::kObserversLabel ("Observers"), image 7, at the tree root, popup 1.
  explicit VhCObserversNavigatorItem(VhC3DObservers* observers);
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menu; }

 private:
  VhCObserversContextMenuItem m_menu;
};

class VhCObserverContextMenuItem : public VhCContextMenuItem {
 public:
  VhCObserverContextMenuItem(VhC3DObserver* observer, VhCNavigatorItem* owner)
      : VhCContextMenuItem(owner), m_observer(observer) {}
  ~VhCObserverContextMenuItem() override;
  void ShowPropertiesDialog() override;
  void ClosePropertiesDialog() override;
  bool HasPropertiesDialog() const override { return true; }
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnDelete();
  void OnUpdateDelete(kt::ui::CmdUI& ui);
  VhC3DObserver* m_observer;
};

class VhCObserverNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // The observer's name, image 2, below the collection's entry, popup 2.
  explicit VhCObserverNavigatorItem(VhC3DObserver* observer);
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menu; }
  // Shows the observer in the active view.
  void OnDoubleClick() override;
  // Text, image and the overlay of the observer shown by the active view.
  void UpdateItem() override;
  VhC3DObserver* GetObserver() const { return m_observer; }

 private:
  VhC3DObserver* m_observer;
  VhCObserverContextMenuItem m_menu;
};
