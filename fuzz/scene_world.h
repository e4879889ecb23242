// The stand-in host for the fuzz targets of files that become scenes (ISA scenes, legacy ini
// scenes, scene configurations): the attribute model, the demo object libraries, the component's
// scene kinds and scene factory, its message handler, and a track manager for every document.
// Each input is written to a file of the process and read through the program's own path into a
// fresh scene document, which goes again after the input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <string>

#include "kt/base/log.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "kt/host/object_library.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/object_library.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/routing/track_manager.h"
#include "scenorama/scene/component_kinds.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/ui/navigator_install.h"

namespace kt::fuzz {

class SceneWorld {
 public:
  static SceneWorld& Get() {
    static SceneWorld* world = new SceneWorld;
    return *world;
  }

  // The input as the file "input.<extension>" of the process.
  std::string Write(const std::uint8_t* data, std::size_t size, const std::string& extension) {
    const std::filesystem::path path = folder_ / ("input." + extension);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
  }

  // A scene document with its scene (the component's kinds), the bodies "Car" and "Trailer"
  // when asked, and a track manager. What an input left behind goes with the last document.
  struct Document {
    std::unique_ptr<VhCScenoramaDocument> document;
    std::unique_ptr<VhCTrackManager> tracks;
    VhCScene3D* scene = nullptr;
    // What an input built must be a scene graph whose bounding sphere can be computed (the walk
    // recurses once per level of nesting).
    void CheckBound() const {
      const osg::BoundingSphere bound = scene->GetRootNode()->getBound();
      (void)bound;
    }
    ~Document() {
      tracks.reset();
      document.reset();
      VhCOsgAssetManager::DestroyInstance();
      kt::host::MessageLog::Instance().Clear();
    }
  };
  std::unique_ptr<Document> NewDocument(bool with_bodies) {
    auto made = std::make_unique<Document>();
    made->document = std::make_unique<VhCScenoramaDocument>();
    made->scene = VhCScene3D::FromDocument(made->document.get());
    if (made->scene == nullptr) __builtin_trap();
    if (with_bodies && made->scene != nullptr) {
      for (const char* name : {"Car", "Trailer"}) {
        new VhC3DMovableBody(made->document.get(), made->scene->GetMainMovableBodies(), name, "",
                             osg::Matrixd::identity(), 1, box_.get(), "");
      }
    }
    made->tracks =
        std::make_unique<VhCTrackManager>(made->document.get(), nullptr, 100000, nullptr);
    return made;
  }

 private:
  SceneWorld() {
    kt::SetLogLevel(kt::LogLevel::kOff);
    kt::ui::ResetWindowSystem();
    kt::host::ResetHost();
    responder_ = std::make_unique<kt::ui::ScopedResponder>(answers_);
    CLSID clsid{};
    CLSIDFromProgID("Varnholt.AttributeModel", &clsid);
    CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IAttributeModel::kIid, model_.PutVoid());
    kt::host::GetServiceRegistry()->RegisterService(model_.Get(), IAttributeModel::kIid);
    kt::com::ComPtr<IDataPointBufferSettings> settings;
    kt::host::PublishDataPointBufferSettings()->GetBufferSettings(settings.Put());
    settings->put_MaxTracks(4);
    (void)GetScenoramaApp();
    CoCreateInstance(kt::host::CLSID_ObjectLibraryPaths, nullptr, CLSCTX_ALL, IUnknown::kIid,
                     library_paths_.PutVoid());
    library_source_ = std::make_unique<scenorama::access::ScopedObjectLibraryServiceSource>(
        [this] { return library_paths_; });
    GetScenoramaMessageHandler()->Initialize(nullptr);
    SetSceneKinds(std::make_shared<VhCComponentSceneKinds>());
    scenorama::scene::InstallSceneFactory();
    scenorama::ui::InstallNavigatorItems();
    box_ = new osg::Geode;
    box_->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3f(), 0.5f)));
    folder_ =
        std::filesystem::temp_directory_path() / ("kt_fuzz_scene_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }

  kt::ui::ScriptedResponder answers_;
  std::unique_ptr<kt::ui::ScopedResponder> responder_;
  kt::com::ComPtr<IAttributeModel> model_;
  kt::com::ComPtr<IUnknown> library_paths_;
  std::unique_ptr<scenorama::access::ScopedObjectLibraryServiceSource> library_source_;
  osg::ref_ptr<osg::Geode> box_;
  std::filesystem::path folder_;
};

}  // namespace kt::fuzz
