// The model reader's OpenSceneGraph reader-writer and its registration.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <osg/Object>
#include <osg/UserDataContainer>
#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>
#include <osgDB/Registry>
#include <sstream>

#include "internal.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/modelreader/model_reader.h"

namespace kt::modelreader {
namespace {

constexpr std::uintmax_t kMaxVrmlFileSize = 256u * 1024u * 1024u;

// The shader map handed back under "shaderNodes": owned by the options it was written into, with
// a reference to each drawable so that no entry can dangle.
class ShaderNodeHolder : public osg::Object {
 public:
  ShaderNodeHolder() = default;
  ShaderNodeHolder(const ShaderNodeHolder& other, const osg::CopyOp& copy)
      : osg::Object(other, copy), map(other.map), drawables(other.drawables) {}
  META_Object(kt, ShaderNodeHolder)

  ShaderNodeMap map;
  std::vector<osg::ref_ptr<osg::Drawable>> drawables;
};

float OptionFloat(const osgDB::Options* options, const char* key, float fallback) {
  const std::string text = options->getPluginStringData(key);
  if (text.empty()) return fallback;
  return kt::ParseFloat(kt::Trim(text)).value_or(fallback);
}

bool IsRegularFile(const std::string& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

// What OpenSceneGraph reads in the process is input of the user's files (a scene names its
// models, a model its textures and inlined files): only the formats read here pass. Models are
// COLLADA and VRML97 files (ours); images PNG and JPEG (the installed readers over libpng and
// libjpeg) of a bounded size. Every other format, archives and network addresses are refused
// unopened, with the reason: the installed readers of other formats trust their input (an OBJ
// face index out of range, a deeply nested text file or a compressed file that inflates to
// gigabytes crash or exhaust the program).
class ReadGate : public osgDB::Registry::ReadFileCallback {
 public:
  using ReadResult = osgDB::ReaderWriter::ReadResult;

  ReadResult openArchive(const std::string& file, osgDB::ReaderWriter::ArchiveStatus, unsigned int,
                         const osgDB::Options*) override {
    return Refused(file, "archives are not read");
  }
  ReadResult readObject(const std::string& file, const osgDB::Options* options) override {
    if (std::string why = internal::WhyNotReadable(file, options); !why.empty()) {
      return Refused(file, why);
    }
    return ReadFileCallback::readObject(file, options);
  }
  ReadResult readImage(const std::string& file, const osgDB::Options* options) override {
    if (std::string why = internal::WhyNotReadableImage(file, options); !why.empty()) {
      internal::RefusedImages::Note(file, why);
      return Refused(file, why);
    }
    // PNG and JPEG are decoded here (the installed readers leaked what they decoded of a
    // truncated file), each file once in a scope.
    const std::string found = osgDB::findDataFile(file, options);
    if (found.empty()) {
      internal::RefusedImages::Note(file, "the file was not found");
      return ReadResult::FILE_NOT_FOUND;
    }
    ReadResult result = internal::ReadImageFile(found);
    if (!result.success()) {
      kt::Logf(kt::LogLevel::kWarning, internal::kLogCategory, "%s", result.message().c_str());
      std::string why = result.message();
      if (why.starts_with(found + ": ")) why.erase(0, found.size() + 2);
      internal::RefusedImages::Note(file, why.empty() ? "cannot be read" : why);
    }
    return result;
  }
  ReadResult readHeightField(const std::string& file, const osgDB::Options*) override {
    return Refused(file, "height fields are not read");
  }
  ReadResult readNode(const std::string& file, const osgDB::Options* options) override {
    if (std::string why = internal::WhyNotReadableModel(file, options); !why.empty()) {
      return Refused(file, why);
    }
    return ReadFileCallback::readNode(file, options);
  }
  ReadResult readShader(const std::string& file, const osgDB::Options* options) override {
    if (std::string why = internal::WhyNotReadable(file, options); !why.empty()) {
      return Refused(file, why);
    }
    return ReadFileCallback::readShader(file, options);
  }
  ReadResult readScript(const std::string& file, const osgDB::Options*) override {
    return Refused(file, "scripts are not read");
  }

 private:
  static ReadResult Refused(const std::string& file, const std::string& why) {
    kt::Logf(kt::LogLevel::kWarning, internal::kLogCategory, "%s: %s", file.c_str(), why.c_str());
    return ReadResult(file + ": " + why);
  }
};

class ModelReaderWriter : public osgDB::ReaderWriter {
 public:
  ModelReaderWriter() {
    supportsExtension("dae", "COLLADA model with Kinetra extra data");
    supportsExtension("wrl", "VRML97 model (Kinetra subset)");
    supportsOption("useVrmlTransform", "0: top-level VRML Transforms are not applied");
    supportsOption("autoloadProxies", "0: Inline files are not read");
    supportsOption("kinetraAssignsShaders", "1: shader names are returned in \"shaderNodes\"");
  }
  const char* className() const override { return "Kinetra model reader"; }

  ReadResult readNode(const std::string& location, const Options* options) const override {
    const std::string ext = osgDB::getLowerCaseFileExtension(location);
    if (!acceptsExtension(ext)) return ReadResult::FILE_NOT_HANDLED;
    const std::string file = osgDB::findDataFile(location, options);
    if (file.empty()) return ReadResult::FILE_NOT_FOUND;
    // A FIFO or a device would block the read (or never end): only regular files are read.
    if (!IsRegularFile(file)) return ReadResult(file + ": not a regular file");
    const ReadOptions read_options = ReadOptions::From(options);
    kt::Logf(kt::LogLevel::kInfo, internal::kLogCategory, "reading the model file \"%s\"",
             file.c_str());
    // The textures of one model (its Inline files too) share each image file; the images it
    // cannot take are told with the rest of what it leaves out.
    const ImageScope images;
    const internal::RefusedImages refused_images;

    ModelReadResult result;
    if (ext == "wrl") {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(file, error);
      if (error) return ReadResult(file + ": cannot be read");
      if (size > kMaxVrmlFileSize) return ReadResult(file + ": file too large");
      std::ifstream stream(file, std::ios::binary);
      std::ostringstream text;
      text << stream.rdbuf();
      if (!stream) return ReadResult(file + ": cannot be read");
      result = ReadVrml(text.str(), file, osgDB::getFilePath(file), read_options, options);
    } else {
      result = ReadDae(file, read_options, options);
    }
    if (!result.node) return ReadResult(result.error);
    for (std::string& entry : refused_images.Entries()) result.leftOut.push_back(std::move(entry));

    if (options != nullptr) {
      options->setPluginStringData("xmlAttributes", result.attributes);
      std::string left_out;
      for (const std::string& part : result.leftOut) {
        left_out += (left_out.empty() ? "" : "; ") + part;
      }
      options->setPluginStringData("leftOut", left_out);
      if (read_options.returnShaders && !result.shaders.empty()) {
        osg::ref_ptr<ShaderNodeHolder> holder = new ShaderNodeHolder;
        for (const auto& [drawable, name] : result.shaders) {
          holder->map[drawable.get()] = name;
          holder->drawables.push_back(drawable);
        }
        // Options are always heap objects; the holder lives as long as they do.
        const_cast<Options*>(options)->getOrCreateUserDataContainer()->addUserObject(holder.get());
        options->setPluginData("shaderNodes", &holder->map);
      } else {
        options->setPluginData("shaderNodes", nullptr);
      }
    }
    return result.node.get();
  }
};

}  // namespace

ReadOptions ReadOptions::From(const osgDB::Options* options) {
  ReadOptions result;
  if (options == nullptr) return result;
  result.shininess = OptionFloat(options, "useShininess", result.shininess);
  result.ambientIntensity = OptionFloat(options, "useAmbientIntensity", result.ambientIntensity);
  result.specularity = OptionFloat(options, "useSpecularity", result.specularity);
  result.autoloadProxies = options->getPluginStringData("autoloadProxies") != "0";
  result.returnShaders = options->getPluginStringData("kinetraAssignsShaders") == "1";
  result.vrmlTransform = options->getPluginStringData("useVrmlTransform") != "0";
  result.maxAnisotropy = OptionFloat(options, "useMaxTexAnisotropy", result.maxAnisotropy);
  result.customerPath = options->getPluginStringData("vhCustomerPath");
  result.makerPath = options->getPluginStringData("vhObjectsPath");
  return result;
}

namespace {
// The installed COLLADA reader's library, named before the extensions are taken over.
std::string& StockDaeLibrary() {
  static std::string name;
  return name;
}
}  // namespace

void RegisterModelReader() {
  static std::once_flag once;
  std::call_once(once, [] {
    osgDB::Registry* registry = osgDB::Registry::instance();
    StockDaeLibrary() = registry->createLibraryNameForExtension("dae");
    osgDB::Registry::ReaderWriterList& list = registry->getReaderWriterList();
    list.insert(list.begin(), new ModelReaderWriter);
    // Ours is the only reader of these files: when it refuses a file no other plug-in is loaded
    // for it (a stock reader would give a model without its block, or a partial one).
    registry->addFileExtensionAlias("wrl", "kinetra_models_only");
    registry->addFileExtensionAlias("dae", "kinetra_models_only");
    // Unless the program reads through a callback of its own.
    if (registry->getReadFileCallback() == nullptr) {
      registry->setReadFileCallback(new ReadGate);
    }
  });
}

namespace internal {

osgDB::ReaderWriter* StockDaeReader() {
  static osg::ref_ptr<osgDB::ReaderWriter> stock;
  static bool tried = false;
  if (stock || tried) return stock.get();
  tried = true;
  // The library's name is taken before ours takes the extension over.
  RegisterModelReader();
  osgDB::Registry* registry = osgDB::Registry::instance();
  const auto take = [registry]() -> osg::ref_ptr<osgDB::ReaderWriter> {
    osgDB::Registry::ReaderWriterList& list = registry->getReaderWriterList();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (dynamic_cast<ModelReaderWriter*>(it->get()) == nullptr && (*it)->acceptsExtension("dae")) {
        osg::ref_ptr<osgDB::ReaderWriter> found = *it;
        // Kept here only, so that the registry never hands it a file ours refused.
        list.erase(it);
        return found;
      }
    }
    return nullptr;
  };
  stock = take();
  if (!stock) {
    registry->loadLibrary(StockDaeLibrary());
    stock = take();
  }
  if (!stock) {
    kt::Logf(kt::LogLevel::kWarning, kLogCategory, "the COLLADA reader %s is not installed",
             StockDaeLibrary().c_str());
  }
  return stock.get();
}

}  // namespace internal

}  // namespace kt::modelreader
