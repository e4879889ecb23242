/*
 * Drives the INI service through its COM interface on real files and compares values and exact
 * bytes. Open loads a file in a mode, OpenSection picks the current section, GetValue and SetValue
 * act on that section, and Close writes the changes out. The calls depend on this order: a section
 * cannot be opened before a successful Open or after Close. Names of sections and keys compare
 * without regard to case throughout.
 */
#include "kt/host/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kt/com/ptr.h"
#include "kt/host/host.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;

// Gives each test a reset host, its own service instance and its own temporary folder, so neither
// settings nor files pass from one test to another.
class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    // The process id and the test name together keep the folders apart when several test processes
    // run at once.
    dir_ = std::filesystem::temp_directory_path() /
           ("kt_ini_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ASSERT_EQ(CoCreateInstance(kt::host::CLSID_IniFileService, nullptr, CLSCTX_ALL,
                               IIniFileService::kIid, service_.PutVoid()),
              S_OK);
  }
  void TearDown() override {
    // The service goes first, while its folder still exists, so that nothing it does on release
    // meets a folder already removed.
    service_.Reset();
    std::filesystem::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    // Binary mode keeps "\r\n" and "\n" exactly as given. The stream is a temporary that closes at
    // the end of this statement, so the bytes are in the file before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The value, or "<missing>" / "<failed>".
  std::string Read(const std::string& section, const std::string& key) {
    // FAILED is false for S_FALSE, so an absent section passes this check and shows up as
    // "<missing>" from GetValue. "<failed>" is left for real errors, such as a service with no
    // open file.
    if (FAILED(service_->OpenSection(section))) return "<failed>";
    Variant value;
    const HRESULT hr = service_->GetValue(key, &value);
    // No section is current after this call, so a test that goes on to SetValue or GetKeyNames has
    // to call OpenSection again.
    service_->CloseSection();
    if (FAILED(hr)) return "<failed>";
    return hr == S_OK ? value.AsBstr() : "<missing>";
  }

  std::filesystem::path dir_;
  ComPtr<IIniFileService> service_;
};

TEST_F(IniFile, ReadsSectionsAndKeysWithoutRegardToCase) {
  // The text mixes both kinds of line end, blanks around a key and a value, a quoted value that
  // keeps its blanks, repeated keys and sections, and a last line with neither "=" nor a line end.
  const std::string path = Write("scene.ini",
                                 "; a legacy scene\r\n"
                                 "[Scene Settings]\r\n"
                                 "VERSION=2.1\r\n"
                                 "  LastGlobalRenderMode =  WireFrame  \r\n"
                                 "Quoted=\" spaced \"\r\n"
                                 "Empty=\r\n"
                                 "\r\n"
                                 "[MOVABLEBODY_1]\n"
                                 "Name=Car\n"
                                 "Name=Second\n"
                                 "# Visible=0\n"
                                 "Visible=1\n"
                                 "[movablebody_1]\n"
                                 "Name=Third\n"
                                 "ScaleX=50\n"
                                 "[Empty Section]\n"
                                 "NoValue");
  ASSERT_EQ(service_->Open(kt::host::kIniModeRead, path), S_OK);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Scene Settings", "VERSION", "2.1"},
      {"scene settings", "version", "2.1"},
      {"Scene Settings", "LastGlobalRenderMode", "WireFrame"},
      {"Scene Settings", "Quoted", " spaced "},
      {"Scene Settings", "Empty", ""},
      {"Scene Settings", "Missing", "<missing>"},
      {"MOVABLEBODY_1", "Name", "Car"},       // the first duplicate wins
      {"MovableBody_1", "ScaleX", "50"},       // a repeated section adds its keys
      {"MOVABLEBODY_1", "Visible", "1"},       // comments are skipped
      {"MOVABLEBODY_2", "Name", "<missing>"},  // no such section
      {"Empty Section", "NoValue", "<missing>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << " / " << c.key;
  }
  // S_FALSE is a success code, so a caller that tests only FAILED does not notice that the section
  // is absent.
  EXPECT_EQ(service_->OpenSection("MOVABLEBODY_2"), S_FALSE);
  EXPECT_EQ(service_->OpenSection("movablebody_1"), S_OK);
  Variant keys;
  ASSERT_EQ(service_->GetKeyNames(&keys), S_OK);
  // The two blocks of this section hold five key lines, three of them Name. Each name counts once,
  // and the commented Visible line does not count.
  ASSERT_EQ(keys.AsArray()->Count(), 3u) << "Name, Visible, ScaleX";
  EXPECT_EQ(service_->Close(), S_OK);
  EXPECT_EQ(Read("MOVABLEBODY_1", "Name"), "<failed>") << "nothing is read after Close";
  EXPECT_EQ(service_->Close(), S_FALSE);
}

TEST_F(IniFile, Windows1252TextBecomesUtf8AndUtf8StaysAsItIs) {
  // "Körper" and "Straße €" in Windows-1252.
  const std::string legacy = Write("legacy.ini", "[K\xF6rper]\r\nName=Stra\xDF" "e \x80\r\n");
  ASSERT_EQ(service_->Open(kt::host::kIniModeRead, legacy), S_OK);
  // Byte 0x80 is the euro sign in Windows-1252 and becomes the three bytes E2 82 AC. The literals
  // are split before the "e" because a hex escape takes in every hex digit that follows it.
  EXPECT_EQ(Read("K\xC3\xB6rper", "Name"), "Stra\xC3\x9F" "e \xE2\x82\xAC");
  EXPECT_EQ(Read("K\xC3\x96RPER", "name"), "Stra\xC3\x9F" "e \xE2\x82\xAC")
      << "Latin-1 capitals compare without regard to case";
  // The byte order mark EF BB BF stands before the "[" and must not count as part of the first
  // line, or the section would not be found.
  const std::string modern =
      Write("modern.ini", "\xEF\xBB\xBF[K\xC3\xB6rper]\nName=Stra\xC3\x9F" "e\n");
  ASSERT_EQ(service_->Open(kt::host::kIniModeRead, modern), S_OK);
  EXPECT_EQ(Read("K\xC3\xB6rper", "Name"), "Stra\xC3\x9F" "e");
}

TEST_F(IniFile, OpenFailsForMissingFilesAndUnknownModes) {
  const std::string missing = (dir_ / "missing.ini").string();
  // This is the Windows "file not found" error as an HRESULT. The cast is needed because the
  // constant does not fit a signed 32-bit value.
  EXPECT_EQ(service_->Open(kt::host::kIniModeRead, missing), static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(service_->OpenSection("Scene Settings"), E_UNEXPECTED);
  EXPECT_EQ(service_->Open(0, missing), E_INVALIDARG);
  EXPECT_EQ(service_->Open(kt::host::kIniModeReadWrite, missing), S_OK)
      << "a file opened for writing may be new";
  EXPECT_EQ(service_->Close(), S_OK);
  EXPECT_FALSE(std::filesystem::exists(missing)) << "nothing was written";
}

TEST_F(IniFile, WritesChangeTheFileOnCloseAndKeepOtherLines) {
  const std::string path = Write("w.ini", "; keep me\r\n[A]\r\nX=1\r\nY=2\r\n\r\n[B]\r\nZ=3\r\n");
  ASSERT_EQ(service_->Open(kt::host::kIniModeRead, path), S_OK);
  ASSERT_EQ(service_->OpenSection("A"), S_OK);
  EXPECT_EQ(service_->SetValue("X", Variant(std::string("9"))), E_ACCESSDENIED);
  // The file is opened again without a Close in between; the new mode replaces the read-only one,
  // and the section has to be chosen anew.
  ASSERT_EQ(service_->Open(kt::host::kIniModeReadWrite, path), S_OK);
  ASSERT_EQ(service_->OpenSection("a"), S_OK);
  // The key matches "X" in any case, but the line is rewritten with the caller's spelling: "X=1"
  // becomes "x=9" in the same place.
  EXPECT_EQ(service_->SetValue("x", Variant(std::string("9"))), S_OK);
  EXPECT_EQ(service_->SetValue("W", Variant(std::int32_t{4})), S_OK);
  // An entry is a single line, so a line break in a key or a value is refused; written out, it
  // would split the entry in two.
  EXPECT_EQ(service_->SetValue("Bad\nKey", Variant(std::string("1"))), E_INVALIDARG);
  EXPECT_EQ(service_->SetValue("K", Variant(std::string("two\r\nlines"))), E_INVALIDARG);
  // An absent section still becomes the current one. It enters the file only through the SetValue
  // that follows.
  ASSERT_EQ(service_->OpenSection("C"), S_FALSE);
  EXPECT_EQ(service_->SetValue("N", Variant(std::string("new"))), S_OK);
  EXPECT_EQ(ReadBytes(path), "; keep me\r\n[A]\r\nX=1\r\nY=2\r\n\r\n[B]\r\nZ=3\r\n")
      << "nothing is written before Close";
  EXPECT_EQ(service_->Close(), S_OK);
  // W lands after Y=2 and before the blank line that closes [A], and [C] is added at the end with
  // a blank line ahead of it. The comment and [B] keep their bytes.
  EXPECT_EQ(ReadBytes(path),
            "; keep me\r\n[A]\r\nx=9\r\nY=2\r\nW=4\r\n\r\n[B]\r\nZ=3\r\n\r\n[C]\r\nN=new\r\n");
  ASSERT_EQ(service_->Open(kt::host::kIniModeRead, path), S_OK);
  EXPECT_EQ(Read("C", "n"), "new");
}

TEST_F(IniFile, LookUpsAfterWritesFindEveryLineWhereTheWriteLeftIt) {
  // Repeated sections, a key added into the first occurrence (the lines after it move), a new
  // section at the end, and a value changed in place: every later look-up finds its line.
  const std::string path =
      Write("index.ini", "[A]\r\nX=1\r\n[B]\r\nY=2\r\n[a]\r\nZ=3\r\nX=ignored\r\n[C]\r\nV=4\r\n");
  ASSERT_EQ(service_->Open(kt::host::kIniModeReadWrite, path), S_OK);
  // This look-up comes before the first write. Inserting W then moves [B] from the third line to
  // the fourth, so a line position kept from here would be out of date.
  EXPECT_EQ(Read("B", "Y"), "2");
  ASSERT_EQ(service_->OpenSection("A"), S_OK);
  EXPECT_EQ(service_->SetValue("W", Variant(std::string("5"))), S_OK);
  ASSERT_EQ(service_->OpenSection("D"), S_FALSE);
  EXPECT_EQ(service_->SetValue("N", Variant(std::string("6"))), S_OK);
  ASSERT_EQ(service_->OpenSection("c"), S_OK);
  EXPECT_EQ(service_->SetValue("v", Variant(std::string("7"))), S_OK);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"A", "X", "1"}, {"A", "W", "5"}, {"A", "Z", "3"},         {"B", "Y", "2"},
      {"C", "V", "7"}, {"D", "N", "6"}, {"B", "W", "<missing>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << " / " << c.key;
  }
  ASSERT_EQ(service_->OpenSection("a"), S_OK);
  Variant keys;
  ASSERT_EQ(service_->GetKeyNames(&keys), S_OK);
  std::vector<std::string> names;
  ASSERT_EQ(keys.AsArray()->ToStrings(&names), S_OK);
  // The order is that of the lines in the file: W was added to the first block, so it precedes Z
  // from the second. The later X is a duplicate and is not listed again.
  EXPECT_EQ(names, (std::vector<std::string>{"X", "W", "Z"}));
  Variant sections;
  ASSERT_EQ(service_->GetSectionNames(&sections), S_OK);
  ASSERT_EQ(sections.AsArray()->ToStrings(&names), S_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(service_->Close(), S_OK);
  EXPECT_EQ(ReadBytes(path),
            "[A]\r\nX=1\r\nW=5\r\n[B]\r\nY=2\r\n[a]\r\nZ=3\r\nX=ignored\r\n[C]\r\nv=7\r\n"
            "\r\n[D]\r\nN=6\r\n");
}

TEST_F(IniFile, ManySectionsAreFoundByNameInAnyCase) {
  // The look-ups of a large legacy file (thousands of numbered sections) by section and key.
  std::string text;
  for (int n = 1; n <= 3000; ++n) {
    text += "[TRACK_" + std::to_string(n) + "]\r\nName=Track " + std::to_string(n) +
            "\r\nOffset=" + std::to_string(n % 7) + "\r\n";
  }
  ASSERT_EQ(service_->Open(kt::host::kIniModeRead, Write("tracks.ini", text)), S_OK);
  // The first, a middle and the last section are read, so a look-up that loses either end of the
  // file is noticed.
  for (int n : {1, 1500, 3000}) {
    EXPECT_EQ(Read("track_" + std::to_string(n), "NAME"), "Track " + std::to_string(n));
  }
  EXPECT_EQ(Read("TRACK_3001", "Name"), "<missing>");
}

}  // namespace
