// The mouse input handlers of the 3-D views and the scene's manager that switches the active one.
// A view owns its handler; the scene embeds the manager. Pressing a button in a view makes that
// view's handler the active one.
#pragma once

#include <cstdint>

class VhCBaseMouseInput {
 public:
  VhCBaseMouseInput() = default;
  virtual ~VhCBaseMouseInput() = default;
  VhCBaseMouseInput(const VhCBaseMouseInput&) = delete;
  VhCBaseMouseInput& operator=(const VhCBaseMouseInput&) = delete;

  // The handler becomes / stops being the active one (nothing in the base).
  virtual void Activate() {}
  virtual void Deactivate() {}

 private:
  std::int32_t m_reserved = 0;
};

class VhCMouseInputManager {
 public:
  // Null or the current handler is ignored; otherwise the current one becomes the previous one,
  // the new one the current one, and the previous one is deactivated, the new one activated.
  void SetActiveInput(VhCBaseMouseInput* handler);
  VhCBaseMouseInput* GetActiveInput() const { return m_current; }
  VhCBaseMouseInput* GetPreviousInput() const { return m_previous; }
  // A handler that goes away is forgotten (a view's destructor).
  void Forget(VhCBaseMouseInput* handler);

 private:
  VhCBaseMouseInput* m_current = nullptr;
  VhCBaseMouseInput* m_previous = nullptr;
};
