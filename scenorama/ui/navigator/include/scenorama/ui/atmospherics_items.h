// The atmospherics in the navigator tree: one item ("Atmospherics", image 5, below the root)
// whose context-menu entry "__ATMOSPHERICS__" is a plain entry without commands. A double click
// opens the process-wide atmospherics property dialog (scenorama/scene/scene_ui.h).
#pragma once

#include "scenorama/ui/navigator_item.h"

class VhCAtmospherics;
class VhCAtmosphericsNavigatorItem;

class VhCAtmosphericsContextMenuItem : public VhCContextMenuItem {
 public:
  explicit VhCAtmosphericsContextMenuItem(VhCAtmosphericsNavigatorItem* owner) : m_owner(owner) {}

  void ShowProperties() override { ShowPropertiesDialog(); }
  bool HasPropertiesDialog() const override { return true; }
  void CloseProperties() override { ClosePropertiesDialog(); }
  // Brings the open dialog to the foreground, or makes a new one for the item's atmospherics.
  void ShowPropertiesDialog();
  // The dialog forgets its atmospherics, its window goes and the dialog object is deleted.
  void ClosePropertiesDialog();
  static bool IsAtmosphericsDialogOpen();

 private:
  VhCAtmosphericsNavigatorItem* m_owner;
};

class VhCAtmosphericsNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // Label str::kAtmosphericsLabel, image 5, below the tree root; popup index 3 of the context menu.
  explicit VhCAtmosphericsNavigatorItem(VhCAtmospherics* atmospherics);

  // Opens the property dialog directly.
  void OnDoubleClick() override { m_menuItem.ShowPropertiesDialog(); }
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menuItem; }

 private:
  VhCAtmosphericsContextMenuItem m_menuItem;
};
