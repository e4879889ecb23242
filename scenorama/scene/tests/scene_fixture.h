// A small stand-in host for the scene's tests: a fresh host with the attribute model published
// in the service registry, the host's object-library path service (the demo assets' libraries
// below the build folder), the component's message handler connected, a fake clock, and a scene
// document (without the component's start-up). The asset manager starts and ends empty.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/clock.h"
#include "kt/com/ptr.h"
#include "kt/host/message_service.h"
#include "kt/ui/responder.h"
#include "scenorama/access/object_library.h"
#include "scenorama/shell/document.h"

namespace scenorama::scene::testing {

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  IAttributeModel* Model() { return model_.Get(); }
  // The ids of the model's registered objects, in model order (objects without an id skipped).
  std::vector<std::string> ModelIds();
  // The messages of the component shown or submitted since the last call (their ids).
  std::vector<std::int32_t> TakeMessageIds();
  std::vector<kt::host::RecordedMessage> TakeMessages();
  // A scene document (the scene factory is not installed: the document has no scene port).
  VhCScenoramaDocument* Document();
  // A file in a fresh folder of the test.
  std::string TempPath(const std::string& name) const;
  std::string WriteFile(const std::string& name, const std::string& bytes) const;
  static std::string SourcePath(const std::string& relative);

  kt::com::ComPtr<IAttributeModel> model_;
  kt::FakeClock clock_;
  std::unique_ptr<kt::ScopedClock> scoped_clock_;
  kt::ui::ScriptedResponder responder_;
  std::unique_ptr<kt::ui::ScopedResponder> scoped_responder_;
  kt::com::ComPtr<IUnknown> library_paths_;
  std::unique_ptr<scenorama::access::ScopedObjectLibraryServiceSource> library_source_;
  std::unique_ptr<VhCScenoramaDocument> document_;
  std::string temp_dir_;
  std::size_t seen_messages_ = 0;
};

}  // namespace scenorama::scene::testing
