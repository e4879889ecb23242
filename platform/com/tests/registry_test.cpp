// The class registry: in-process classes, and a component library found through its registry
// file and loaded by class id or ProgID.
#include "kt/com/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kt/com/error.h"
#include "test_component.h"

namespace {

using kt::com::ClassRegistry;
using kt::com::ComPtr;

struct ILocal : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{2A3B4C5D-6E7F-4081-92A3-B4C5D6E7F809}");
  virtual HRESULT Value(std::int32_t* v) = 0;
};
// Differs from the interface id above in its last byte, 0A instead of 09, because class and
// interface are named separately.
constexpr CLSID kLocalClsid = kt::com::MakeGuid("{2A3B4C5D-6E7F-4081-92A3-B4C5D6E7F80A}");

class Local final : public kt::com::Object<Local, ILocal> {
 public:
  HRESULT Value(std::int32_t* v) override {
    *v = 7;
    return S_OK;
  }
};

TEST(ClassRegistry, IsOneInstance) {
  EXPECT_EQ(&ClassRegistry::Instance(), &ClassRegistry::Instance());
}

TEST(ClassRegistry, InProcessClassesByClsidAndProgId) {
  auto& registry = ClassRegistry::Instance();
  // The order of the names matters: ProgIDFromCLSID below gives back the first one, while either
  // name leads to the class.
  ASSERT_EQ(registry.RegisterClass<Local>(kLocalClsid, {"Kinetra.Local.1", "Kinetra.Local"}), S_OK);
  ComPtr<ILocal> local;
  ASSERT_EQ(local.CreateInstance(kLocalClsid), S_OK);
  std::int32_t v = 0;
  local->Value(&v);
  EXPECT_EQ(v, 7);

  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID("kinetra.local", &clsid), S_OK);  // ProgIDs ignore case
  EXPECT_EQ(clsid, kLocalClsid);
  std::string prog_id;
  EXPECT_EQ(ProgIDFromCLSID(kLocalClsid, &prog_id), S_OK);
  EXPECT_EQ(prog_id, "Kinetra.Local.1");
  EXPECT_EQ(CLSIDFromString(StringFromCLSID(kLocalClsid), &clsid), S_OK);
  // CLSIDFromString takes a ProgID as well as the braced form.
  EXPECT_EQ(CLSIDFromString("Kinetra.Local", &clsid), S_OK);
  EXPECT_EQ(clsid, kLocalClsid);

  // The registry is shared by the whole process, so the class is taken out again here. Revoking
  // drops its ProgIDs too, and a second revoke finds nothing and says so with S_FALSE, which still
  // counts as success.
  EXPECT_EQ(registry.RevokeClass(kLocalClsid), S_OK);
  EXPECT_EQ(registry.RevokeClass(kLocalClsid), S_FALSE);
  EXPECT_EQ(local.CreateInstance(kLocalClsid), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromProgID("Kinetra.Local", &clsid), REGDB_E_CLASSNOTREG);
}

TEST(ClassRegistry, UnknownClassesAndBadArguments) {
  const CLSID unknown = kt::com::MakeGuid("{00000000-1111-2222-3333-444444444444}");
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IUnknown::kIid, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  // The null output pointer is reported ahead of the unknown class: the same id gave
  // REGDB_E_CLASSNOTREG one call earlier.
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IUnknown::kIid, nullptr), E_POINTER);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID("", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString("{not a guid}", &clsid), CO_E_CLASSSTRING);
  // An unknown name gives CO_E_CLASSSTRING here, whereas CLSIDFromProgID answers
  // REGDB_E_CLASSNOTREG for a name it does not know. Callers that test for one code must mind
  // which function they used.
  EXPECT_EQ(CLSIDFromString("No.Such.Class", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}

TEST(ClassRegistry, ComponentLibraryByClsidThroughTheDefaultRegistryFolder) {
  // The build writes com-registry/*.reg beside the libraries; the registry reads it lazily.
  ComPtr<IKtComTestGreeter> greeter;
  ASSERT_EQ(greeter.CreateInstance(CLSID_KtComTestComponent), S_OK)
      << ClassRegistry::Instance().LastLoadError();
  std::string text;
  ASSERT_EQ(greeter->Greet("host", &text), S_OK);
  EXPECT_EQ(text, "Hello, host");
  auto info = ClassRegistry::Instance().Find(CLSID_KtComTestComponent);
  ASSERT_TRUE(info);
  // Tells a class served by a library from one registered with RegisterClass.
  EXPECT_FALSE(info->in_process);
  EXPECT_EQ(info->module.filename(), "KtComTestComponent.so");
}

TEST(ClassRegistry, ComponentLibraryByProgIdAndItsErrorInfo) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID("Kinetra.ComTestComponent", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_KtComTestComponent);
  ComPtr<IKtComTestGreeter> greeter = kt::com::CreateOrRaise<IKtComTestGreeter>(clsid);
  // Call invokes the member function and throws ComError when it returns a failure, so a success
  // simply yields the result.
  EXPECT_EQ(greeter.Call(&IKtComTestGreeter::SetLevel, 3), S_OK);
  try {
    greeter.Call(&IKtComTestGreeter::SetLevel, -1);
    FAIL() << "no exception";
  } catch (const kt::com::ComError& e) {
    EXPECT_EQ(e.Error(), E_INVALIDARG);
    // The text was raised inside the component library and reaches the host through the error
    // info, not through the HRESULT, which carries a number alone.
    EXPECT_EQ(e.Description(), "Range check was not successful.");
  }
  std::int32_t level = 0;
  greeter->GetLevel(&level);
  // The refused value of -1 must leave the 3 set earlier in place.
  EXPECT_EQ(level, 3);
}

TEST(ClassRegistry, UnloadsOnlyUnusedLibraries) {
  ComPtr<IKtComTestGreeter> greeter;
  ASSERT_EQ(greeter.CreateInstance(CLSID_KtComTestComponent), S_OK);
  // The greeter is still held, so the library's DllCanUnloadNow answers S_FALSE and nothing is
  // freed.
  EXPECT_EQ(ClassRegistry::Instance().FreeUnusedLibraries(), 0u);  // an object is alive
  greeter.Reset();
  // Exactly one library is expected to go, so an object of the component left alive by an earlier
  // test would break this count.
  EXPECT_EQ(ClassRegistry::Instance().FreeUnusedLibraries(), 1u);
  ASSERT_EQ(greeter.CreateInstance(CLSID_KtComTestComponent), S_OK);  // loads again
}

// Gives each test a scratch folder with its own com-registry subfolder. The process id in the name
// keeps test processes that run at the same time out of each other's files.
class RegistryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("kt-com-registry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "com-registry");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void Write(const std::string& name, const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the text is written
    // out before the registry reads the folder.
    std::ofstream(folder_ / "com-registry" / name) << text;
  }
  std::filesystem::path folder_;
};

TEST_F(RegistryFiles, ReadsLinesSkipsMalformedOnesAndReportsMissingLibraries) {
  // The registry file written below lies in the temporary folder, away from the built libraries,
  // so it has to name the component by its full path.
  const std::string component =
      (ClassRegistry::Instance().DefaultRegistryFolder().parent_path() / "KtComTestComponent.so")
          .string();
  // Two of these lines count. The id ending in 1 has a name and a library, and the id ending in 3
  // has a dash where the ProgID would stand. The comment, the blank line, the text that is no GUID
  // and the id without a library are passed over.
  Write("a.reg",
        "# comment\n"
        "\n"
        "{A1000000-0000-0000-0000-000000000001} Kinetra.FileTest " +
            component +
            "\n"
            "not-a-guid Kinetra.Broken x.so\n"
            "{A1000000-0000-0000-0000-000000000002}\n"
            "{A1000000-0000-0000-0000-000000000003} - Missing.dll\n");
  // The line itself is well formed; the .txt extension is what keeps it from being read, as the
  // failed ProgID lookup below confirms.
  Write("ignored.txt", "{A1000000-0000-0000-0000-000000000004} Kinetra.Ignored x.so\n");
  auto& registry = ClassRegistry::Instance();
  // A missing library does not lower the count, because loading is tried when an object is created
  // and not when the line is read.
  EXPECT_EQ(registry.LoadRegistryFolder(folder_ / "com-registry"), 2u);

  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID("Kinetra.FileTest", &clsid), S_OK);
  EXPECT_EQ(CLSIDFromProgID("Kinetra.Ignored", &clsid), REGDB_E_CLASSNOTREG);

  // The class id is served by that library's DllGetClassObject, which does not know it.
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(*kt::com::ParseGuid("{A1000000-0000-0000-0000-000000000001}"), nullptr,
                             CLSCTX_ALL, IUnknown::kIid, object.PutVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  // A library that does not exist is an error, not a crash.
  EXPECT_EQ(CoCreateInstance(*kt::com::ParseGuid("{A1000000-0000-0000-0000-000000000003}"), nullptr,
                             CLSCTX_ALL, IUnknown::kIid, object.PutVoid()),
            CO_E_DLLNOTFOUND);
  EXPECT_FALSE(registry.LastLoadError().empty());
}

}  // namespace
