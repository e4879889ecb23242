/*
 * Passes mouse input from one handler to the next; both pointers are already switched when the old
 * handler deactivates and the new one activates.
 */
#include "scenorama/scene/mouse_input.h"

void VhCMouseInputManager::SetActiveInput(VhCBaseMouseInput* handler) {
  if (handler == nullptr || handler == m_current) return;
  m_previous = m_current;
  m_current = handler;
  if (m_previous != nullptr) m_previous->Deactivate();
  m_current->Activate();
}

void VhCMouseInputManager::Forget(VhCBaseMouseInput* handler) {
  if (handler == nullptr) return;
  if (m_current == handler) m_current = nullptr;
  if (m_previous == handler) m_previous = nullptr;
}
