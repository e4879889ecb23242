// Object-library paths and file helpers.
#include "scenorama/access/object_library.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "kt/base/paths.h"
#include "kt/com/object.h"
#include "kt/host/host.h"
#include "kt/host/object_library.h"
#include "shell_fixture.h"

namespace scenorama::shell::testing {
namespace {

namespace fs = std::filesystem;

// A path service with the folders a test gives.
class FakeLibraryPaths final : public kt::com::Object<FakeLibraryPaths, IObjectLibraryPaths> {
 public:
  HRESULT get_MakerObjectsFolder(BSTR* folder) override { return Out(folder, maker); }
  HRESULT get_MakerObjectsSubFolder(BSTR* text) override { return Out(text, sub_folder); }
  // Only this getter obeys the fail switch; the two maker getters keep succeeding. On failure the
  // output string is left untouched.
  HRESULT get_CustomerObjectsFolder(BSTR* folder) override {
    if (fail) return E_FAIL;
    return Out(folder, customer);
  }
  // The maker folder already ends with the text of sub_folder, so the two values have to be
  // changed together.
  std::string maker = "C:\\Kin\\Varnholt Objects\\advanced";
  std::string sub_folder = "\\advanced";
  std::string customer = "C:\\Lib";
  bool fail = false;

 private:
  static HRESULT Out(BSTR* out, const std::string& value) {
    *out = value;
    return S_OK;
  }
};

// Puts a fake path service behind the library functions for the length of one test. Tests change
// the fake through paths_, and the functions see the change because the source hands out that same
// object.
class ObjectLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_ = FakeLibraryPaths::Create();
    // The lambda captures this and reads paths_ whenever it is called, so paths_ must be filled
    // first and must stay valid for as long as source_ exists.
    source_ = std::make_unique<scenorama::access::ScopedObjectLibraryServiceSource>(
        [this] { return kt::com::ComPtr<IUnknown>(paths_->GetUnknown()); });
  }
  void TearDown() override { source_.reset(); }
  kt::com::ComPtr<FakeLibraryPaths> paths_;
  // Declared after paths_, so it is destroyed first even when TearDown has not released it.
  std::unique_ptr<scenorama::access::ScopedObjectLibraryServiceSource> source_;
};

// Encoding works on the text of the path and leaves the file name alone: a ".wrl" stays a ".wrl",
// and no "$" folder is added. Only the library folder in front is exchanged for its placeholder.
TEST_F(ObjectLibraryTest, EncodeReplacesTheLeadingLibraryFolder) {
  struct Case {
    const char* path;
    const char* stored;
  };
  // Letter case and slash style do not matter for the match: "C:/Lib//cars" is treated like
  // "C:\Lib\cars", and the stored form has single backslashes. The "Old(Prior Kin 2.3)" folder
  // counts as the maker library too, although it is not below the maker folder. A match must end
  // at a separator, which is why "C:\Library" is not taken for "C:\Lib".
  const Case cases[] = {
      {"C:\\Lib\\cars\\car1.dae", "%Customer_Objects%\\cars\\car1.dae"},
      {"c:\\lib\\cars\\car1.wrl", "%Customer_Objects%\\cars\\car1.wrl"},
      {"C:/Lib//cars/$car1/car1.dae", "%Customer_Objects%\\cars\\$car1\\car1.dae"},
      {"C:\\Kin\\Varnholt Objects\\advanced\\Vehicles\\$car\\car.dae",
       "%Varnholt_Objects%\\Vehicles\\$car\\car.dae"},
      {"C:\\KIN\\varnholt objects\\Old(Prior Kin 2.3)\\Vehicles\\car.wrl",
       "%Varnholt_Objects%\\Vehicles\\car.wrl"},
      // Already stored: unchanged, whatever the letter case of the placeholder.
      {"%customer_OBJECTS%\\cars\\car1.dae", "%customer_OBJECTS%\\cars\\car1.dae"},
      // Inside neither library: unchanged (also a folder that only starts like a library).
      {"D:\\Elsewhere\\car.wrl", "D:\\Elsewhere\\car.wrl"},
      {"C:\\Library\\car.wrl", "C:\\Library\\car.wrl"},
      {"C:\\Kin\\Varnholt Objects\\loose.wrl", "C:\\Kin\\Varnholt Objects\\loose.wrl"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeObjectLibraryPath(c.path), c.stored) << c.path;
}

// None of these files is created, so the result comes from the path text and the two folders of
// the fake alone.
TEST_F(ObjectLibraryTest, ResolveGivesTheConvertedModel) {
  struct Case {
    const char* stored;
    const char* model;
  };
  // Inside a library, a file X becomes "$X\X.dae" in the same subfolder. For example,
  // "%Customer_Objects%\signs\sign.wrl" has the subfolder "signs" and the name "sign", which gives
  // "C:\Lib\signs\$sign\sign.dae". For legacy maker paths, everything up to and including
  // "advanced" or "Old(prior kin 2.3)" is dropped and the current maker folder takes its place.
  // Paths without a usable name or extension, such as "C:\Lib\.dae", come back as they are.
  const Case cases[] = {
      // A converted model resolves to itself.
      {"C:\\Lib\\cars\\$car1\\car1.dae", "C:\\Lib\\cars\\$car1\\car1.dae"},
      {"%Customer_Objects%\\cars\\$car1\\car1.dae", "C:\\Lib\\cars\\$car1\\car1.dae"},
      // Legacy maker paths go to the maker folder.
      {"X:\\Old\\Varnholt Objects\\advanced\\cars\\car1.wrl",
       "C:\\Kin\\Varnholt Objects\\advanced\\cars\\$car1\\car1.dae"},
      {"%Varnholt_Objects%\\Vehicles\\car.wrl",
       "C:\\Kin\\Varnholt Objects\\advanced\\Vehicles\\$car\\car.dae"},
      {"%Varnholt_Objects%\\Vehicles\\$car\\car.dae",
       "C:\\Kin\\Varnholt Objects\\advanced\\Vehicles\\$car\\car.dae"},
      {"X:\\Varnholt Objects\\Old(prior kin 2.3)\\a\\b\\sign.WRL",
       "C:\\Kin\\Varnholt Objects\\advanced\\a\\b\\$sign\\sign.dae"},
      // A library object file that is not in its "$" folder.
      {"%Varnholt_Objects%\\Terrain\\ground.dae",
       "C:\\Kin\\Varnholt Objects\\advanced\\Terrain\\$ground\\ground.dae"},
      // Customer ".wrl".
      {"%Customer_Objects%\\signs\\sign.wrl", "C:\\Lib\\signs\\$sign\\sign.dae"},
      {"E:\\Customer_Objects\\sign.wrl", "C:\\Lib\\$sign\\sign.dae"},
      // Another letter case of a placeholder is not expanded, and then lies in no library.
      {"%customer_objects%\\cars\\$car1\\car1.dae", "%customer_objects%\\cars\\$car1\\car1.dae"},
      // Outside both libraries: unchanged, never out of range.
      {"D:\\Models\\x.dae", "D:\\Models\\x.dae"},
      {"D:\\Models\\x.wrl", "D:\\Models\\x.wrl"},
      {"C:\\Lib", "C:\\Lib"},
      {"C:\\Lib\\noextension", "C:\\Lib\\noextension"},
      {"", ""},
      {"\\", "\\"},
      {"C:\\Lib\\.dae", "C:\\Lib\\.dae"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveObjectLibraryPath(c.stored), c.model) << c.stored;
}

TEST_F(ObjectLibraryTest, PlaceholdersAndSmallTextHelpers) {
  // The placeholder is found in any letter case and at any position, but the underscore is
  // required: the same words with a space are an ordinary folder name.
  EXPECT_TRUE(ContainsLibraryPlaceholder("%VARNHOLT_objects%\\a.dae"));
  EXPECT_TRUE(ContainsLibraryPlaceholder("x%Customer_Objects%"));
  EXPECT_FALSE(ContainsLibraryPlaceholder("%Varnholt Objects%\\a.dae"));
  // A run of slashes or backslashes of any length becomes one backslash.
  EXPECT_EQ(NormalizeBackslashes("a//b\\\\\\c/d"), "a\\b\\c\\d");
  // The text to look for is the first argument, and letter case counts here, unlike in the
  // placeholder check: "Car" does not occur in "my car".
  EXPECT_TRUE(DoesNotContain("Car", "my car"));
  EXPECT_FALSE(DoesNotContain("car", "my car"));
  EXPECT_EQ(VhCUnicodeHelper::ToWide(nullptr), "");
  // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
  // and "e" is one. The UTF-8 bytes must come back unchanged.
  EXPECT_EQ(VhCUnicodeHelper::ToWide("Stra\xc3\x9f" "e"), "Stra\xc3\x9f" "e");

  // A start value that no expected result uses shows that the function really writes the position.
  std::size_t position = 99;
  std::string match;
  EXPECT_TRUE(FindLegacyLibraryFolder("C:\\VARNHOLT Objects\\Advanced\\x", &position, &match));
  // The position is the offset where the match begins, here right after the three characters
  // "C:\". The match keeps the spelling of the path and takes in "\Advanced" when it follows.
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(match, "VARNHOLT Objects\\Advanced");
  EXPECT_TRUE(FindLegacyLibraryFolder("a\\Varnholt_Objects\\x", &position, &match));
  EXPECT_EQ(match, "Varnholt_Objects");
  EXPECT_FALSE(FindLegacyLibraryFolder("C:\\Lib\\x", &position, &match));
}

TEST_F(ObjectLibraryTest, BuildLibraryDaePath) {
  // Library 1 is the customer library and 0 the maker library. The comparison is exact, including
  // the two backslashes in front of the "$" folder.
  EXPECT_EQ(BuildLibraryDaePath("cars\\car1", 1), "C:\\Lib\\cars\\\\$car1\\car1.dae");
  EXPECT_EQ(BuildLibraryDaePath("car1", 0),
            "C:\\Kin\\Varnholt Objects\\advanced\\\\$car1\\car1.dae");
  // An unknown library number raises no error: the folder part is just empty.
  EXPECT_EQ(BuildLibraryDaePath("car1", 7), "\\\\$car1\\car1.dae");
  // From here on there is no path service. Building then gives an empty string, while encoding and
  // resolving hand back their input unchanged.
  scenorama::access::ScopedObjectLibraryServiceSource none({});
  EXPECT_EQ(BuildLibraryDaePath("cars\\car1", 1), "");
  EXPECT_EQ(EncodeObjectLibraryPath("C:\\Lib\\a.dae"), "C:\\Lib\\a.dae");
  EXPECT_EQ(ResolveObjectLibraryPath("%Customer_Objects%\\a.dae"), "%Customer_Objects%\\a.dae");
}

// A service that is present but fails is treated differently from an absent one: the error is
// thrown instead of falling back to the input. Both calls need the customer folder, the one getter
// that obeys the switch.
TEST_F(ObjectLibraryTest, AFailingServiceRaisesAComError) {
  paths_->fail = true;
  EXPECT_THROW(EncodeObjectLibraryPath("C:\\Lib\\a.dae"), kt::com::ComError);
  EXPECT_THROW(BuildLibraryDaePath("a", 1), kt::com::ComError);
}

// Encoding a model path of the host's own libraries and resolving it gives the path back.
TEST(ObjectLibraryHostTest, RoundTripThroughTheHostsFolders) {
  // This test does not use the fixture, so it resets the host itself, here and again at its end.
  kt::host::ResetHost();
  kt::host::Settings::Instance().SetString("Host.ObjectLibraryRoot", "/srv/kinetra/libs");
  kt::com::ComPtr<IUnknown> service;
  ASSERT_EQ(CoCreateInstance(kt::host::CLSID_ObjectLibraryPaths, nullptr, CLSCTX_ALL,
                             IUnknown::kIid, service.PutVoid()),
            S_OK);
  // The lambda holds its own reference to the service, so the source does not depend on the local
  // variable.
  scenorama::access::ScopedObjectLibraryServiceSource source([service] { return service; });
  // The expected folders are the configured root in stored form, with backslashes, followed by the
  // folder name of each library.
  const std::string maker = "\\srv\\kinetra\\libs\\Varnholt Objects\\advanced";
  const std::string customer = "\\srv\\kinetra\\libs\\Customer_Objects";
  for (const std::string& model : {maker + "\\Vehicles\\$car\\car.dae",
                                   customer + "\\signs\\$sign\\sign.dae"}) {
    const std::string stored = EncodeObjectLibraryPath(model);
    EXPECT_TRUE(ContainsLibraryPlaceholder(stored)) << stored;
    EXPECT_EQ(ResolveObjectLibraryPath(stored), model);
    // A Linux form of the same path encodes the same way.
    EXPECT_EQ(EncodeObjectLibraryPath(kt::FromStoredPath(model).string()), stored);
  }
  // A ".wrl" does not come back as itself: its stored form keeps the old name, and resolving that
  // leads to the converted model.
  EXPECT_EQ(EncodeObjectLibraryPath(maker + "\\Vehicles\\car.wrl"),
            "%Varnholt_Objects%\\Vehicles\\car.wrl");
  EXPECT_EQ(ResolveObjectLibraryPath("%Varnholt_Objects%\\Vehicles\\car.wrl"),
            maker + "\\Vehicles\\$car\\car.dae");
  kt::host::ResetHost();
}

class FileHelperTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Removing the folder first clears what an earlier run with the same id may have left.
    folder_ = fs::temp_directory_path() / ("kt_file_helpers_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    ShellTest::TearDown();
  }
  // The stream is a temporary that closes at the end of its statement, so the content is on disk
  // before the path is returned. An existing file is overwritten.
  std::string Write(const std::string& name, const std::string& text = "x") {
    std::ofstream(folder_ / name) << text;
    return kt::ToStoredPath(folder_ / name);
  }
  fs::path folder_;
};

// The path is changed in place, and the return value tells whether it had to change. The function
// only picks a name and creates no file: "a_2.txt" is still free after it was chosen.
TEST_F(FileHelperTest, MakeUniqueFileNameCountsUpFromOne) {
  std::string path = kt::ToStoredPath(folder_ / "a.txt");
  EXPECT_FALSE(MakeUniqueFileName(path)) << "a free name stays";
  Write("a.txt");
  Write("a_1.txt");
  EXPECT_TRUE(MakeUniqueFileName(path));
  EXPECT_EQ(path, kt::ToStoredPath(folder_ / "a_2.txt"));
  // "A.TXT" collides with "a.txt" and "A_1.TXT" with "a_1.txt", so the result is "A_2.TXT", in the
  // spelling the caller used.
  std::string other_case = kt::ToStoredPath(folder_ / "A.TXT");
  EXPECT_TRUE(MakeUniqueFileName(other_case)) << "names compare as the Windows file system does";
  EXPECT_EQ(other_case, kt::ToStoredPath(folder_ / "A_2.TXT"));
  // Without an extension the number goes at the very end of the name.
  Write("notes");
  std::string bare = kt::ToStoredPath(folder_ / "notes");
  EXPECT_TRUE(MakeUniqueFileName(bare));
  EXPECT_EQ(bare, kt::ToStoredPath(folder_ / "notes_1"));
}

TEST_F(FileHelperTest, CopyFileWithMessagesReportsWhatItDid) {
  StartHost();
  auto& log = kt::host::MessageLog::Instance();
  const std::string source = Write("scene.esd", "content");
  const std::string target = kt::ToStoredPath(folder_ / "copy.esd");

  ASSERT_TRUE(CopyFileWithMessages(source, target));
  auto last = log.Last();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->id, 488);
  EXPECT_EQ(last->dialog_format, 7);
  EXPECT_EQ(last->parameters, (std::vector<std::string>{source, target}));

  // The target exists now: the copy gets a new name, which a second message reports, and the
  // first copy is left alone.
  std::ofstream(folder_ / "copy.esd") << "keep";
  // The count marks where the messages of the second copy begin, so the checks do not depend on
  // what startup or the first copy logged.
  const std::size_t before = log.Count();
  ASSERT_TRUE(CopyFileWithMessages(source, target));
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), before + 2);
  EXPECT_EQ(messages[before].id, 488);
  // Message 488 carries full stored paths and already names the new target; 490 carries bare file
  // names.
  EXPECT_EQ(messages[before].parameters[1], kt::ToStoredPath(folder_ / "copy_1.esd"));
  EXPECT_EQ(messages[before + 1].id, 490);
  EXPECT_EQ(messages[before + 1].parameters,
            (std::vector<std::string>{"scene.esd", "copy_1.esd"}));
  std::string kept;
  // The source holds "content", so reading "keep" proves that the existing file was not
  // overwritten.
  std::ifstream(folder_ / "copy.esd") >> kept;
  EXPECT_EQ(kept, "keep");

  // A missing source: error 489, false.
  const std::string missing = kt::ToStoredPath(folder_ / "missing.esd");
  EXPECT_FALSE(CopyFileWithMessages(missing, target));
  last = log.Last();
  EXPECT_EQ(last->id, 489);
  EXPECT_EQ(last->severity, 3);
  EXPECT_EQ(last->parameters[0], missing);
}

TEST_F(FileHelperTest, WriteTimeInSecondsSince1970) {
  const std::string path = Write("model.dae");
  struct utimbuf times {};
  // The two times differ on purpose: only the modification time may come back.
  times.actime = 1700000000;
  times.modtime = 1234567890;
  ASSERT_EQ(::utime((folder_ / "model.dae").c_str(), &times), 0);
  EXPECT_EQ(GetFileWriteTimeSince1970(path), 1234567890u);
  EXPECT_EQ(GetFileWriteTimeSince1970(kt::ToStoredPath(folder_ / "MODEL.DAE")), 1234567890u);
  EXPECT_EQ(GetFileWriteTimeSince1970(kt::ToStoredPath(folder_ / "missing.dae")), 0u);
  // A negative time must give 0 and not wrap round to a huge unsigned number. Callers therefore
  // cannot tell such a file from a missing one.
  times.modtime = -5;
  ASSERT_EQ(::utime((folder_ / "model.dae").c_str(), &times), 0);
  EXPECT_EQ(GetFileWriteTimeSince1970(path), 0u) << "before 1970";
}

}  // namespace
}  // namespace scenorama::shell::testing
