// Installs a value into a process-wide port for one scope and puts the previous value back at
// its end, so that a test that replaces one of the product's ports leaves the next test the
// ports it found:
//   kt::ScopedPort factory(&SetSceneFactory, &GetSceneFactory, my_factory);
// For a port without a getter, the two-argument form empties the port at the scope's end:
//   kt::ScopedPort sink(&SetStreamNamesSink, my_sink);
#pragma once

#include <utility>

namespace kt {

template <typename Value>
class ScopedPort {
 public:
  using Setter = void (*)(Value);

  template <typename Getter, typename Installed>
  ScopedPort(Setter set, Getter get, Installed&& value) : set_(set), previous_(get()) {
    set_(Value(std::forward<Installed>(value)));
  }
  template <typename Installed>
  ScopedPort(Setter set, Installed&& value) : set_(set), previous_() {
    set_(Value(std::forward<Installed>(value)));
  }
  ~ScopedPort() { set_(std::move(previous_)); }

  ScopedPort(const ScopedPort&) = delete;
  ScopedPort& operator=(const ScopedPort&) = delete;

 private:
  Setter set_;
  Value previous_;
};

template <typename Value, typename Getter, typename Installed>
ScopedPort(void (*)(Value), Getter, Installed&&) -> ScopedPort<Value>;
template <typename Value, typename Installed>
ScopedPort(void (*)(Value), Installed&&) -> ScopedPort<Value>;

}  // namespace kt
