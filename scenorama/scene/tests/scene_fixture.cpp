/*
 * Brings up a fresh in-process host around a scene test and takes it down again. SetUp swaps in
 * the fake clock and the scripted responder, resets the host, publishes a new attribute model and
 * points the component at a library path service; the document is made when a test first asks for
 * it. The message helpers share one read position in the host's log, so messages taken by one are
 * gone for the other.
 */
#include "scene_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/host/object_library.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/window.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/shell/app.h"
#include "scenorama/ui/navigator_install.h"

namespace scenorama::scene::testing {

void SceneTest::SetUp() {
  scoped_clock_ = std::make_unique<kt::ScopedClock>(clock_);
  scoped_responder_ = std::make_unique<kt::ui::ScopedResponder>(responder_);
  kt::ui::ResetWindowSystem();
  kt::host::ResetHost();
  kt::kernel::VhCKinetraProgressBarManager::Reset();
  // The scene's objects get the navigator's items, as in the component.
  scenorama::ui::InstallNavigatorItems();
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID("Varnholt.AttributeModel", &clsid), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IAttributeModel::kIid, model_.PutVoid()),
            S_OK);
  kt::host::GetServiceRegistry()->RegisterService(model_.Get(), IAttributeModel::kIid);
  VhCOsgAssetManager::DestroyInstance();
  // The application installs its own source when it is made: it comes first, so that the
  // test's source wins.
  (void)GetScenoramaApp();
  ASSERT_EQ(CoCreateInstance(kt::host::CLSID_ObjectLibraryPaths, nullptr, CLSCTX_ALL,
                             IUnknown::kIid, library_paths_.PutVoid()),
            S_OK);
  library_source_ = std::make_unique<scenorama::access::ScopedObjectLibraryServiceSource>(
      [this] { return library_paths_; });
  GetScenoramaMessageHandler()->Shutdown();
  ASSERT_TRUE(GetScenoramaMessageHandler()->Initialize(nullptr));
  // The set-up itself may log messages; starting at the current count keeps them out of a test's
  // first reading.
  seen_messages_ = kt::host::MessageLog::Instance().Count();
  // The process id and the test name in the folder name keep tests that run side by side apart.
  temp_dir_ = (std::filesystem::temp_directory_path() /
               ("kt_scene_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
  std::filesystem::create_directories(temp_dir_);
}

void SceneTest::TearDown() {
  // The document goes first, while the model, the library paths and the clock are still in place.
  document_.reset();
  VhCOsgAssetManager::DestroyInstance();
  // The source's lambda reads library_paths_ through this object, so the source is removed before
  // that pointer is released.
  library_source_.reset();
  library_paths_.Reset();
  model_.Reset();
  kt::host::GetServiceRegistry()->RevokeService(IAttributeModel::kIid);
  std::filesystem::remove_all(temp_dir_);
  scoped_responder_.reset();
  scoped_clock_.reset();
}

std::vector<std::string> SceneTest::ModelIds() {
  std::vector<std::string> ids;
  for (const auto& object : scenorama::access::GetObjects(model_.Get())) {
    auto id = scenorama::access::GetAttribute(object.Get(), "internal_id");
    if (!id) continue;
    const std::string text = scenorama::access::GetValueText(id.Get());
    // Only objects that the model finds under their id count as registered.
    if (scenorama::access::GetObject(model_.Get(), text).Get() == object.Get()) ids.push_back(text);
  }
  return ids;
}

std::vector<kt::host::RecordedMessage> SceneTest::TakeMessages() {
  const auto all = kt::host::MessageLog::Instance().Messages();
  std::vector<kt::host::RecordedMessage> fresh;
  for (std::size_t i = seen_messages_; i < all.size(); ++i) {
    if (all[i].source == "Scenorama") fresh.push_back(all[i]);
  }
  // Moves past messages of other sources too. With 5 seen and 8 logged, entries 5 to 7 are scanned
  // and the next call starts at 8.
  seen_messages_ = all.size();
  return fresh;
}

std::vector<std::int32_t> SceneTest::TakeMessageIds() {
  std::vector<std::int32_t> ids;
  for (const auto& message : TakeMessages()) ids.push_back(message.id);
  return ids;
}

VhCScenoramaDocument* SceneTest::Document() {
  // Made on first use, so that a derived fixture can still install its scene factory and kinds
  // after the base SetUp.
  if (!document_) document_ = std::make_unique<VhCScenoramaDocument>();
  return document_.get();
}

std::string SceneTest::TempPath(const std::string& name) const {
  return (std::filesystem::path(temp_dir_) / name).string();
}

std::string SceneTest::WriteFile(const std::string& name, const std::string& bytes) const {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string SceneTest::SourcePath(const std::string& relative) {
  // Without KT_SOURCE_DIR the path is taken relative to the working directory.
  const char* source = std::getenv("KT_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/" + relative;
}

}  // namespace scenorama::scene::testing
