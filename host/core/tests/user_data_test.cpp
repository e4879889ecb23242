/*
 * Tests the user data service and the UserDataStore behind it. The service keeps one object per
 * key and can create it by class id; SaveAll carries the objects' values into named sections of
 * the store, and a newly created object takes its values from there. The store saves the sections
 * to an XML file, loads them, or merges its own changes into a file that another instance may have
 * altered. This state is process-wide, so the fixture resets the host before each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kt/com/ptr.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;

class UserData : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    service_ = kt::host::GetService<IUserDataService>(kt::host::SID_UserDataService);
    ASSERT_TRUE(service_);
    // The key is the text form of the object's class id, which is what lets the service create the
    // object when none is stored yet.
    key_ = StringFromCLSID(kt::host::CLSID_DataPointBufferSettings);
  }
  // SUCCEEDED also holds for S_FALSE, the answer when nothing is stored and creation was not asked
  // for, so this check passes without an object. A test that needs one has to check the pointer.
  ComPtr<IDataPointBufferSettingsService> Fetch(VARIANT_BOOL create) {
    ComPtr<IUnknown> object;
    const HRESULT hr = service_->GetUserDataObject(key_, create, object.Put());
    EXPECT_TRUE(SUCCEEDED(hr));
    return object.As<IDataPointBufferSettingsService>();
  }

  ComPtr<IUserDataService> service_;
  std::string key_;
};

TEST_F(UserData, AskingWithoutCreationFindsNothingAtFirst) {
  ComPtr<IUnknown> object;
  EXPECT_EQ(service_->GetUserDataObject(key_, VARIANT_FALSE, object.Put()), S_FALSE);
  EXPECT_FALSE(object);
  ComPtr<IDataPointBufferSettingsService> created = Fetch(VARIANT_TRUE);
  ASSERT_TRUE(created);
  ComPtr<IDataPointBufferSettingsService> again = Fetch(VARIANT_FALSE);
  EXPECT_TRUE(again.IsEqualObject(created.Get()));
}

TEST_F(UserData, BufferSettingsReadBackWhatWasWritten) {
  // The component publishes the object as the data-point buffer settings service.
  ComPtr<IDataPointBufferSettingsService> service = Fetch(VARIANT_TRUE);
  ASSERT_TRUE(service);
  kt::host::GetServiceRegistry()->RegisterService(service.Get(),
                                                  kt::host::SID_DataPointBufferSettingsService);

  auto published = kt::host::GetService<IDataPointBufferSettingsService>(
      kt::host::SID_DataPointBufferSettingsService);
  ASSERT_TRUE(published);
  ComPtr<IDataPointBufferSettings> buffer;
  ASSERT_EQ(published->GetBufferSettings(buffer.Put()), S_OK);
  buffer->put_MaxTrackFrames(500);
  buffer->put_MaxSimulationFrames(3000);
  std::uint32_t track = 0, simulation = 0;
  buffer->get_MaxTrackFrames(&track);
  buffer->get_MaxSimulationFrames(&simulation);
  EXPECT_EQ(track, 500u);
  EXPECT_EQ(simulation, 3000u);

  ComPtr<INetworkSettings> network;
  ASSERT_EQ(published->GetNetworkSettings(network.Put()), S_OK);
  EXPECT_EQ(network->put_Port1(4711), S_OK);
  // A port number has 16 bits, so the highest is 65535 and 70000 is refused.
  EXPECT_EQ(network->put_Port2(70000), E_INVALIDARG);
  std::int32_t port = 0;
  network->get_Port1(&port);
  EXPECT_EQ(port, 4711);
  ComPtr<IUnknown> reserved;
  EXPECT_EQ(published->GetReserved1(reserved.Put()), E_NOTIMPL);
  ComPtr<IVideoExportSettings> video;
  EXPECT_EQ(published->GetVideoExportSettings(video.Put()), S_OK);
  ComPtr<ILogPathSettings> log_path;
  ASSERT_EQ(published->GetLogPathSettings(log_path.Put()), S_OK);
  BSTR path;
  log_path->get_LogPath(&path);
  // The getter returns the path with its placeholder still in it, not a folder that can be opened
  // as it stands.
  EXPECT_NE(path.find("{COMMONGLOBALSETTINGSPATH}"), std::string::npos);
}

TEST_F(UserData, SavedObjectsLoadIntoNewInstances) {
  {
    // The inner scope releases the local references before the object is removed, so the values
    // read later cannot come from an instance kept alive here.
    ComPtr<IDataPointBufferSettingsService> service = Fetch(VARIANT_TRUE);
    ComPtr<IDataPointBufferSettings> buffer;
    service->GetBufferSettings(buffer.Put());
    buffer->put_StreamBufferSize(77);
    ComPtr<INetworkSettings> network;
    service->GetNetworkSettings(network.Put());
    network->put_IpAddress("192.168.0.5");
  }
  // The order matters: SaveAll carries the values into the store, and the removal then drops the
  // live object but leaves its section for the next instance to read.
  ASSERT_EQ(service_->SaveAll(), S_OK);
  ASSERT_EQ(service_->RemoveUserDataObject(key_), S_OK);

  ComPtr<IDataPointBufferSettingsService> reloaded = Fetch(VARIANT_TRUE);
  ComPtr<IDataPointBufferSettings> buffer;
  reloaded->GetBufferSettings(buffer.Put());
  std::uint32_t size = 0;
  buffer->get_StreamBufferSize(&size);
  EXPECT_EQ(size, 77u);
  ComPtr<INetworkSettings> network;
  reloaded->GetNetworkSettings(network.Put());
  BSTR address;
  network->get_IpAddress(&address);
  EXPECT_EQ(address, "192.168.0.5");
  const auto* section = kt::host::UserDataStore::Instance().FindSection("DataPointBufferSettings");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->at("StreamBufferSize"), Variant(77u));
}

TEST_F(UserData, KeysThatAreNotCreatableClasses) {
  ComPtr<IUnknown> object;
  // Three kinds of bad key give three answers: a well-formed class id that is not registered, text
  // that is no class id, and an empty key.
  EXPECT_EQ(service_->GetUserDataObject("{00000000-0000-0000-0000-00000000ABCD}", VARIANT_TRUE,
                                        object.Put()),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(service_->GetUserDataObject("not a class", VARIANT_TRUE, object.Put()),
            CO_E_CLASSSTRING);
  EXPECT_EQ(service_->GetUserDataObject("", VARIANT_TRUE, object.Put()), E_INVALIDARG);
  ComPtr<IUserDataService> self = service_;
  // A key has to be a class id when the service must create the object. An object set by the
  // caller can go under free text, and the lookup ignores case, so "MINE" finds "mine".
  EXPECT_EQ(service_->SetUserDataObject("mine", self.Get()), S_OK);
  EXPECT_EQ(service_->GetUserDataObject("MINE", VARIANT_FALSE, object.Put()), S_OK);
  EXPECT_TRUE(object.IsEqualObject(self.Get()));
  service_->RemoveUserDataObject("mine");
}

// The sections are kept in a file of the user's and read back with their types; a file that is
// not a user data file is refused with the reason; a value not of its type is left out.
TEST_F(UserData, SectionsAreKeptInTheUsersFileWithTheirTypes) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kt_user_data_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  // Neither the folder nor its subfolder exists at this point, so Save has to create both.
  const std::filesystem::path file = folder / "deeper" / "user-data.xml";
  auto& store = kt::host::UserDataStore::Instance();
  store.SectionFor("Visualisation")["MouseSensitivity"] = Variant(std::uint32_t{7});
  // The characters <, > and & have a meaning in XML, so this value survives the round trip only if
  // it is escaped on writing and restored on reading.
  store.SectionFor("Visualisation")["FullscreenUseScreens"] = Variant("1,3 <&>");
  store.SectionFor("Other")["Flag"] = Variant(true);
  // 0.1 has no exact binary form, so the file must hold enough digits to give back the same
  // double.
  store.SectionFor("Other")["Ratio"] = Variant(0.1);
  std::string error;
  ASSERT_TRUE(store.Save(file, &error)) << error;
  store.Reset();
  ASSERT_TRUE(store.Load(file, &error)) << error;
  const auto* visualisation = store.FindSection("Visualisation");
  ASSERT_NE(visualisation, nullptr);
  EXPECT_EQ(visualisation->at("MouseSensitivity"), Variant(std::uint32_t{7}));
  EXPECT_EQ(visualisation->at("FullscreenUseScreens"), Variant("1,3 <&>"));
  EXPECT_EQ(store.FindSection("Other")->at("Flag"), Variant(true));
  EXPECT_EQ(store.FindSection("Other")->at("Ratio"), Variant(0.1));
  // A missing file is no failure: nothing was kept yet.
  EXPECT_TRUE(store.Load(folder / "none.xml", &error));
  // The end tags are missing, so this is not well-formed XML. The stream is a temporary that
  // closes at the end of the statement, which puts the text in the file before Load opens it.
  std::ofstream(folder / "broken.xml") << "<kinetra-user-data><section name=\"A\">";
  EXPECT_FALSE(store.Load(folder / "broken.xml", &error));
  EXPECT_NE(error.find("broken.xml"), std::string::npos) << error;
  std::ofstream(folder / "typed.xml")
      << "<kinetra-user-data><section name=\"B\"><value name=\"N\" type=\"VT_UI4\">many</value>"
         "<value name=\"M\" type=\"VT_I4\">-3</value></section></kinetra-user-data>";
  ASSERT_TRUE(store.Load(folder / "typed.xml", &error)) << error;
  // "many" is no unsigned number, so N is left out while its neighbour M still loads as -3: one
  // bad value does not cost the whole file.
  EXPECT_EQ(store.FindSection("B")->count("N"), 0u);
  EXPECT_EQ(store.FindSection("B")->at("M"), Variant(std::int32_t{-3}));
  store.Reset();
  std::filesystem::remove_all(folder);
}

// Two instances with one file: each writes only what it changed, over the file as it is when
// it ends; the one that ends last keeps the other's changes.
TEST_F(UserData, TwoInstancesWithOneFileKeepEachOthersChanges) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kt_user_data_two_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const std::filesystem::path file = folder / "user-data.xml";
  auto& store = kt::host::UserDataStore::Instance();
  std::string error;
  store.SectionFor("Net")["Port"] = Variant(std::int32_t{50101});
  store.SectionFor("Vis")["Mouse"] = Variant(std::int32_t{5});
  ASSERT_TRUE(store.Save(file, &error)) << error;
  // This instance starts: it finds the file's values.
  store.Reset();
  ASSERT_TRUE(store.Load(file, &error)) << error;
  // The values present now, Port 50101 and Mouse 5, become the starting point from which
  // SaveChanges later tells what this instance changed.
  store.MarkFound();
  // Another instance changes the port (and adds a value) while this one runs...
  {
    std::string text;
    std::ifstream in(file);
    // The whole text is read into memory before the output stream below opens the same file, since
    // that opening empties it.
    text.assign(std::istreambuf_iterator<char>(in), {});
    const std::string from = ">50101<";
    text.replace(text.find(from), from.size(), ">50201<");
    std::ofstream(file) << text;
  }
  // ...and this one changes the mouse sensitivity; its objects also write a default they had.
  store.SectionFor("Vis")["Mouse"] = Variant(std::int32_t{7});
  store.SectionFor("Vis")["New"] = Variant(std::int32_t{1});
  // Port was not touched here, so the file's 50201 stands. Mouse went from 5 to 7 and New was not
  // there at the start, so both are written.
  ASSERT_TRUE(store.SaveChanges(file, &error)) << error;
  store.Reset();
  ASSERT_TRUE(store.Load(file, &error)) << error;
  EXPECT_EQ(store.FindSection("Net")->at("Port"), Variant(std::int32_t{50201})) << "theirs";
  EXPECT_EQ(store.FindSection("Vis")->at("Mouse"), Variant(std::int32_t{7})) << "ours";
  EXPECT_EQ(store.FindSection("Vis")->at("New"), Variant(std::int32_t{1}));
  // A file that cannot be read when the run ends is not written over.
  store.MarkFound();
  std::ofstream(file) << "<kinetra-user-data><section";
  store.SectionFor("Vis")["Mouse"] = Variant(std::int32_t{9});
  // Merging needs the file's present content; when that cannot be parsed, SaveChanges gives up,
  // and the error names the file.
  EXPECT_FALSE(store.SaveChanges(file, &error));
  EXPECT_NE(error.find("user-data.xml"), std::string::npos) << error;
  store.Reset();
  std::filesystem::remove_all(folder);
}

// The settings file follows the desktop's convention: XDG_CONFIG_HOME (absolute), else
// ~/.config; without either there is none (never a folder every user shares).
TEST_F(UserData, TheSettingsFileFollowsTheXdgBaseDirectories) {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Copied because getenv returns a pointer into the environment, which the setenv calls below may
  // invalidate.
  const std::string saved_home = home != nullptr ? home : "";
  const std::string saved_config = config != nullptr ? config : "";
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(kt::host::UserDataFilePath(), std::filesystem::path("/cfg/kinetra/user-data.xml"));
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(kt::host::UserDataFilePath(),
            std::filesystem::path("/home/someone/.config/kinetra/user-data.xml"));
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(kt::host::UserDataFilePath(),
            std::filesystem::path("/home/someone/.config/kinetra/user-data.xml"));
  EXPECT_EQ(kt::host::EarlierUserDataFilePath(),
            std::filesystem::path("/home/someone/.kinetra/user-data.xml"));
  unsetenv("HOME");
  EXPECT_TRUE(kt::host::UserDataFilePath().empty());
  EXPECT_TRUE(kt::host::EarlierUserDataFilePath().empty());
  // The old pointers are just compared with null here, not read. A variable that was not set at
  // the start needs no work, since both have been unset by now.
  if (home != nullptr) setenv("HOME", saved_home.c_str(), 1);
  if (config != nullptr) setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
}

}  // namespace
