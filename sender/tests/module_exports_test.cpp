// kt_network_w32 as a module: exactly the eight API functions are exported by name, and they
// work when loaded at run time.
#include <gtest/gtest.h>

#include <string>

#include "kt/base/dynlib.h"
#include "ktni/ktni_api.h"

namespace {

// Loads the library anew for each test from the test program's own folder, so it has to be placed
// there. A failed load ends the test in SetUp() before any lookup.
class ModuleExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.Load("libkt_network_w32.so", kt::ExecutableFolder()))
        << module_.LastError();
  }
  kt::DynamicLibrary module_;
};

TEST_F(ModuleExportsTest, ExportsTheEightApiFunctions) {
  for (const char* name :
       {"KTNISetup", "KTNIStartAnimationNotify", "KTNISendAnimationData", "KTNIClose", "KTNIDebug",
        "KTNIUGetIPAdresses", "KTNIUIsValidIP", "KTNISetInstrumentData"}) {
    EXPECT_NE(module_.Symbol(name), nullptr) << name;
  }
}

TEST_F(ModuleExportsTest, HidesEverythingElse) {
  // The last two are mangled C++ names that encode the parameter types. If those signatures
  // change, the names must change here too, or the lookup fails for the wrong reason and the test
  // still passes.
  for (const char* name :
       {"KTNIGetAnimationSendInterval", "KTNIOnDataReceived", "KTNIGetCtrlReceiveBuffer",
        "KTNIOnConfigDataReq", "KTNIOnStartAnimationReq", "KTNIOnStopAnimationReq",
        "_Z14CtrlSocketSendPKvii", "_Z10TimeToSendd"}) {
    EXPECT_EQ(module_.Symbol(name), nullptr) << name;
  }
}

TEST_F(ModuleExportsTest, LoadedFunctionsWork) {
  // The compiler can't compare these hand-written types with the library; keep them in step with
  // the API.
  auto isValid = module_.Function<int (*)(const char*)>("KTNIUIsValidIP");
  auto send =
      module_.Function<int (*)(const float*, int, int, double, double)>("KTNISendAnimationData");
  auto close = module_.Function<int (*)()>("KTNIClose");
  ASSERT_TRUE(isValid && send && close);
  EXPECT_EQ(isValid("10.1.2.3"), 1);
  EXPECT_EQ(isValid("10.1.2.300"), 0);
  const float f[12] = {};
  EXPECT_EQ(send(f, 12, 0, 0, 0), -1);  // not set up
  EXPECT_EQ(close(), 0);
}

}  // namespace
