/*
 * Exercises a scope guard that installs a value through a setter and undoes it when the scope
 * ends. With a getter it puts the previous value back, so nested guards unwind in order; without
 * one it leaves the port empty. A std::function and a raw pointer serve as ports.
 */
#include "kt/base/scoped_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::function<std::string()>& Port() {
  static std::function<std::string()> port;
  return port;
}
void SetPort(std::function<std::string()> port) { Port() = std::move(port); }
const std::function<std::string()>& GetPort() { return Port(); }

int* g_pointer = nullptr;
void SetPointer(int* pointer) { g_pointer = pointer; }
int* GetPointer() { return g_pointer; }

TEST(ScopedPortTest, PutsThePreviousValueBackAtTheEndOfTheScope) {
  SetPort([] { return std::string("product"); });
  {
    kt::ScopedPort scoped(&SetPort, &GetPort, [] { return std::string("test"); });
    EXPECT_EQ(GetPort()(), "test");
    {
      kt::ScopedPort inner(&SetPort, &GetPort, [] { return std::string("inner"); });
      EXPECT_EQ(GetPort()(), "inner");
    }
    EXPECT_EQ(GetPort()(), "test");
  }
  EXPECT_EQ(GetPort()(), "product");
  // The port is static and outlives the test, so it is emptied here.
  SetPort({});
}

TEST(ScopedPortTest, WithoutAGetterEmptiesThePortAtTheEndOfTheScope) {
  int value = 7;
  {
    kt::ScopedPort scoped(&SetPointer, &value);
    EXPECT_EQ(GetPointer(), &value);
  }
  EXPECT_EQ(GetPointer(), nullptr);
  {
    kt::ScopedPort scoped(&SetPort, [] { return std::string("test"); });
    EXPECT_TRUE(GetPort());
  }
  EXPECT_FALSE(GetPort());
}

}  // namespace
