// The asset manager: reader options, the model cache, shader programs and declarations, clones,
// and every demo asset through its stored, encoded path.
#include "scenorama/render/asset_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LightModel>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ProxyNode>
#include <osg/Texture2D>
#include <osgDB/FileNameUtils>
#include <osgDB/Registry>

#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/host/host.h"
#include "kt/host/object_library.h"
#include "scenorama/access/object_library.h"

namespace {

namespace fs = std::filesystem;
using scenorama::access::ScopedObjectLibraryServiceSource;

// ---- An in-process test reader ---------------------------------------------------------------
// Reads "*.dae" files below its own folder, through a script of the test (only the model formats
// of the model reader are read at all).
class TestReader : public osgDB::ReaderWriter {
 public:
  using Script = std::function<ReadResult(const std::string&, const Options*)>;
  TestReader() { supportsExtension("dae", "test models"); }
  const char* className() const override { return "asset manager test reader"; }
  // A path that is not a ".dae" file below `folder` gets FILE_NOT_HANDLED, so the registry goes on
  // to the next reader. The extension is compared in lower case, so "GroupElement.DAE" is taken
  // too. `reads` goes up before the file is looked for, so an attempt on a missing file counts as
  // a read.
  ReadResult readNode(const std::string& file, const Options* options) const override {
    const std::string ext = osgDB::getLowerCaseFileExtension(file);
    if (!(ext == "dae" && file.starts_with(folder))) {
      return ReadResult::FILE_NOT_HANDLED;
    }
    ++reads;
    if (options != nullptr) {
      // `seen` describes the last read only. Options with an empty value are left out, so an
      // option that was never set and one set to "" look the same to a test.
      seen.clear();
      for (const char* key : {"useShininess", "useAmbientIntensity", "useSpecularity",
                              "autoloadProxies", "kinetraAssignsShaders", "vhCustomerPath",
                              "vhObjectsPath", "useVrmlTransform", "useMaxTexAnisotropy"}) {
        const std::string value = options->getPluginStringData(key);
        if (!value.empty()) seen[key] = value;
      }
    }
    if (!fs::exists(file)) return ReadResult::FILE_NOT_FOUND;
    // Without a script the reader returns an empty group, which is a successful read. Tests that
    // only care about caching or options need no script.
    return script ? script(file, options) : ReadResult(new osg::Group);
  }
  // Mutable because `readNode` is const in the reader interface, yet has to record what it was
  // asked.
  mutable int reads = 0;
  mutable std::map<std::string, std::string> seen;
  Script script;
  std::string folder;
};

// A path service with fixed folders.
class FixedLibraryPaths final : public kt::com::Object<FixedLibraryPaths, IObjectLibraryPaths> {
 public:
  // The maker and customer folders come back in the reader options as "vhObjectsPath" and
  // "vhCustomerPath", so changing a text here means changing the expected map in the options test.
  HRESULT get_MakerObjectsFolder(BSTR* folder) override { return Out(folder, "M:\\Varnholt Objects\\advanced"); }
  HRESULT get_MakerObjectsSubFolder(BSTR* text) override { return Out(text, "\\advanced"); }
  HRESULT get_CustomerObjectsFolder(BSTR* folder) override { return Out(folder, "C:\\Customer_Objects"); }

 private:
  static HRESULT Out(BSTR* out, const char* value) {
    *out = value;
    return S_OK;
  }
};

// A triangle at x offset `x` (no normals, no state set of its own).
osg::ref_ptr<osg::Geometry> Triangle(float x) {
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  vertices->push_back(osg::Vec3(x, 0, 0));
  vertices->push_back(osg::Vec3(x + 1, 0, 0));
  vertices->push_back(osg::Vec3(x, 1, 0));
  geometry->setVertexArray(vertices.get());
  geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 3));
  return geometry;
}

// The drawables below a node.
std::vector<osg::Drawable*> Drawables(osg::Node* node) {
  VhCOsgAssetManager::VhCOsgDrawableCollector collector;
  node->accept(collector);
  return collector.GetDrawables();
}

// Looks only at the drawable's own state set. A program set on a parent node gives an empty name
// here, which lets the tests tell whether a program was placed on the node or on the drawables
// below it.
std::string ProgramName(const osg::Drawable* drawable) {
  const osg::StateSet* state = drawable->getStateSet();
  if (state == nullptr) return {};
  const auto* program =
      dynamic_cast<const osg::Program*>(state->getAttribute(osg::StateAttribute::PROGRAM));
  return program == nullptr ? std::string() : program->getName();
}

// Gives each test a fresh manager, a fixed path service, an empty temporary folder and the
// scripted reader. The manager and the registry's reader list are process-wide, so whatever
// `SetUp` puts there `TearDown` has to take out again.
class AssetManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: an instance left from an earlier test goes first, then the path service
    // is put in place, and only then is the manager created, because its creation needs that
    // service.
    VhCOsgAssetManager::DestroyInstance();
    paths_ = FixedLibraryPaths::Create();
    source_ = std::make_unique<ScopedObjectLibraryServiceSource>(
        [this] { return kt::com::ComPtr<IUnknown>(paths_->GetUnknown()); });
    manager_ = VhCOsgAssetManager::GetInstance();
    // The process id keeps test programs that run at the same time out of each other's files.
    // Tests within one process share the name, so the folder is emptied before use.
    folder_ = fs::temp_directory_path() / ("kt_assets_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    reader_ = new TestReader;
    reader_->folder = folder_.string();
    auto& list = osgDB::Registry::instance()->getReaderWriterList();
    // At the front of the list the test reader is asked before the installed readers. Behind them,
    // an installed reader for ".dae" could take the file first and the script would not run.
    list.insert(list.begin(), reader_);
  }
  void TearDown() override {
    auto& list = osgDB::Registry::instance()->getReaderWriterList();
    // The registry outlives the test, so a reader left in its list would keep answering for later
    // tests.
    list.erase(std::remove(list.begin(), list.end(), reader_), list.end());
    VhCOsgAssetManager::DestroyInstance();
    source_.reset();
    fs::remove_all(folder_);
  }
  // Creates missing parent folders, so a name such as "Parts/GroupElement.DAE" works, and replaces
  // a file that already exists. The stream is a temporary that closes at the end of its statement,
  // so the text is written out before the path is returned.
  std::string File(const std::string& name, const std::string& text = "model") {
    fs::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name) << text;
    return (folder_ / name).string();
  }
  // Sets the time explicitly so that "newer" does not depend on the clock or on the file system's
  // time resolution. It returns void because ASSERT_EQ needs that; a failed assertion leaves only
  // this helper, not the calling test.
  static void SetWriteTime(const std::string& file, time_t when) {
    struct utimbuf times {};
    times.actime = when;
    times.modtime = when;
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
  }
  // The Assets folder of the build, where the demo shaders are installed.
  std::string Assets() const { return manager_->GetShaderDirectory(); }

  kt::com::ComPtr<FixedLibraryPaths> paths_;
  std::unique_ptr<ScopedObjectLibraryServiceSource> source_;
  // Not owned. It dangles after `DestroyInstance`, so a test that destroys the manager midway must
  // fetch the pointer again.
  VhCOsgAssetManager* manager_ = nullptr;
  fs::path folder_;
  osg::ref_ptr<TestReader> reader_;
};

TEST_F(AssetManagerTest, TheReaderGetsTheContractsOptions) {
  const std::string file = File("a.dae");
  manager_->GetModel(file, false);
  const std::map<std::string, std::string> expected = {
      {"useShininess", "30.0"},       {"useAmbientIntensity", "0.7"},
      {"useSpecularity", "1.0"},      {"autoloadProxies", "0"},
      {"kinetraAssignsShaders", "1"}, {"vhCustomerPath", "C:\\Customer_Objects"},
      {"vhObjectsPath", "M:\\Varnholt Objects\\advanced"},
      {"useVrmlTransform", "0"},      {"useMaxTexAnisotropy", "8"}};
  // Compares the whole map, so an extra option among the recorded keys fails the test as much as a
  // missing or changed one.
  EXPECT_EQ(reader_->seen, expected);
  // The other flag value makes this a separate cache entry, so the reader runs again and fills
  // `seen` anew. A cache hit would leave the "useVrmlTransform" entry of the first read in place.
  manager_->GetModel(file, true);
  EXPECT_EQ(reader_->seen.count("useVrmlTransform"), 0u) << "set only when the flag is false";
  EXPECT_TRUE(manager_->GetShaderDirectory().ends_with("\\bin\\..\\Assets\\"))
      << manager_->GetShaderDirectory();
}

TEST_F(AssetManagerTest, AModelFileOfAnotherFormatIsRefusedUnread) {
  // The installed readers of other formats trust their files (an OBJ face index out of range
  // crashed the program): such a file gives its reason and an empty model, and no reader reads it.
  for (const char* name : {"bad.obj", "deep.osg", "packed.osgt.gz", "noextension"}) {
    const std::string file = File(name, "f 1 2 2000000000\n");
    osg::Group* root = manager_->GetModel(file, false);
    ASSERT_NE(root, nullptr) << name;
    EXPECT_EQ(root->getNumChildren(), 0u) << name;
    EXPECT_NE(manager_->GetModelReadError(file).find("is not read (model files are COLLADA"),
              std::string::npos)
        << name << ": " << manager_->GetModelReadError(file);
  }
  EXPECT_EQ(reader_->reads, 0);
}

// The read counter traces the cache: 1 after the first load, still 1 after the repeat, 2 for the
// other flag value, 3 once the file is newer and 4 after `LoadModel`.
TEST_F(AssetManagerTest, CacheHitReloadOfANewerFileAndTheFlagInTheKey) {
  const std::string file = File("car.dae");
  SetWriteTime(file, 1000000);
  osg::Group* first = manager_->GetModel(file, true);
  ASSERT_NE(first, nullptr);
  // The reader returned an empty group, so the one child is that group: the manager hands out a
  // root of its own with the reader's node below it.
  EXPECT_EQ(first->getNumChildren(), 1u);
  EXPECT_EQ(manager_->GetModel(file, true), first) << "unchanged file: the very same root";
  EXPECT_EQ(reader_->reads, 1);

  // A static body's load of the same file is a model of its own.
  osg::Group* flat = manager_->GetModel(file, false);
  EXPECT_NE(flat, first);
  EXPECT_EQ(reader_->reads, 2);
  EXPECT_EQ(manager_->GetModel(file, true), first);
  EXPECT_EQ(manager_->GetModel(file, false), flat);
  EXPECT_EQ(manager_->GetModelCount(), 2u);

  // A newer file is read again; LoadModel always reads.
  osg::ref_ptr<osg::Group> keep = first;
  SetWriteTime(file, 1000010);
  osg::Group* reloaded = manager_->GetModel(file, true);
  EXPECT_NE(reloaded, first);
  EXPECT_EQ(reader_->reads, 3);
  EXPECT_EQ(manager_->GetModel(file, true), reloaded);
  EXPECT_NE(manager_->LoadModel(file, true), reloaded);
  EXPECT_EQ(reader_->reads, 4);
}

TEST_F(AssetManagerTest, AnUnreadableFileGivesAnEmptyCachedRootAndOneWarning) {
  std::map<kt::LogLevel, int> lines;
  const kt::LogLevel level = kt::GetLogLevel();
  // The missing file is reported at information level, so the level is set to let such lines
  // through to the sink. The previous level is put back at the end, since it applies to the whole
  // process.
  kt::SetLogLevel(kt::LogLevel::kInfo);
  // The sink holds a reference to the local `lines`, so it must be removed before the test
  // returns.
  const int sink = kt::AddLogSink([&lines](kt::LogLevel level, std::string_view category,
                                           std::string_view) {
    if (category == "assets") ++lines[level];
  });
  reader_->script = [](const std::string&, const osgDB::Options*) {
    // A read result made from a text is an error with that message, not a node. It applies to the
    // broken file; for the missing one the reader answers FILE_NOT_FOUND before it gets to the
    // script.
    return osgDB::ReaderWriter::ReadResult("not a model");
  };
  const std::string broken = (folder_ / "broken.dae").string();
  std::ofstream(broken) << "not a model";
  const std::string missing = (folder_ / "missing.dae").string();
  for (const std::string& file : {broken, missing}) {
    osg::Group* root = manager_->GetModel(file, false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumChildren(), 0u);
    EXPECT_EQ(manager_->GetModel(file, false), root);
    // `LoadModel` bypasses the cache and fails a second time for the same file. The counts of one
    // below therefore show that a repeated failure adds no further message.
    manager_->LoadModel(file, false);
    EXPECT_EQ(manager_->GetModelAttributes(file), "");
  }
  EXPECT_EQ(lines[kt::LogLevel::kWarning], 1) << "the file that cannot be read is named once";
  // A missing file is the scene's to tell, in one message for all of a load's missing models.
  EXPECT_EQ(lines[kt::LogLevel::kInfo], 1) << "the missing file is logged once, as information";
  EXPECT_EQ(manager_->GetModelAttributes("never loaded"), "");
  kt::RemoveLogSink(sink);
  kt::SetLogLevel(level);
}

// The reader's shader map: the programs land on the drawables they were named for, also where
// the optimiser merges drawables, and no entry dangles (the sanitizer build checks).
TEST_F(AssetManagerTest, ReaderShadersSurviveTheOptimiser) {
  reader_->script = [](const std::string&, const osgDB::Options* options) {
    // Static because the options carry only a bare pointer to the map, which the manager follows
    // after this function has returned. A local map would be gone by then.
    static VhTShaderNodeMap map;
    static std::vector<osg::ref_ptr<osg::Drawable>> held;
    map.clear();
    held.clear();
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    // All four triangles share one state set, which also lets the optimiser consider them for
    // merging. The programs must still end up separate: one written straight into the shared state
    // set would show on every drawable.
    osg::ref_ptr<osg::StateSet> shared = new osg::StateSet;
    // Each triangle reaches from x to x + 1, so the "CarPaint" vertices lie between 0 and 3 and
    // the "BumpBaseShader" ones between 10 and 13. A vertex's position thus tells which program it
    // belongs to even after merging, with 5 as the dividing line.
    const std::pair<float, const char*> parts[] = {
        {0, "CarPaint"}, {2, "CarPaint"}, {10, "BumpBaseShader"}, {12, "BumpBaseShader"}};
    for (const auto& [x, shader] : parts) {
      osg::ref_ptr<osg::Geometry> geometry = Triangle(x);
      geometry->setStateSet(shared.get());
      geode->addDrawable(geometry.get());
      map[geometry.get()] = shader;
    }
    // The reader keeps nothing: once the model is optimised only the scene graph holds them.
    options->setPluginData("shaderNodes", &map);
    return osgDB::ReaderWriter::ReadResult(geode.get());
  };
  osg::Group* root = manager_->LoadModel(File("shaded.dae"), false);
  ASSERT_EQ(root->getNumChildren(), 1u);
  int car = 0;
  int bump = 0;
  std::size_t vertices = 0;
  for (osg::Drawable* drawable : Drawables(root)) {
    const auto* geometry = drawable->asGeometry();
    ASSERT_NE(geometry, nullptr);
    const auto* array = dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
    ASSERT_NE(array, nullptr);
    vertices += array->size();
    const std::string program = ProgramName(drawable);
    for (const osg::Vec3& v : *array) {
      if (program == "CarPaint") {
        EXPECT_LT(v.x(), 5.0f);
      } else if (program == "BumpBaseShader") {
        EXPECT_GT(v.x(), 5.0f);
      } else {
        ADD_FAILURE() << "a drawable without its program";
      }
    }
    car += program == "CarPaint";
    bump += program == "BumpBaseShader";
  }
  // Four triangles of three vertices. The sum holds whether or not drawables were merged, while
  // the number of drawables may drop, which is why each program is only required on at least one.
  EXPECT_EQ(vertices, 12u);
  EXPECT_GE(car, 1);
  EXPECT_GE(bump, 1);
}

TEST_F(AssetManagerTest, RecalcNormalsSmoothsOnlyWithAReadableValue) {
  std::string block;
  // The block is captured by reference, so each pass of the loop below changes what the next read
  // reports without replacing the script.
  reader_->script = [&block](const std::string&, const osgDB::Options* options) {
    options->setPluginStringData("xmlAttributes", block);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(Triangle(0).get());
    return osgDB::ReaderWriter::ReadResult(geode.get());
  };
  struct Case {
    const char* block;
    bool normals;
  };
  // Only a number inside the attribute's own value smooths the model; 30.5 and the padded " 45 "
  // both count. A missing value, the word "flat", a longer attribute name that merely starts the
  // same, and a value that belongs to the following attribute must all leave the model alone.
  const Case cases[] = {
      {"<vhattr:Attribute name=\"recalc_normals\"><vhattr:value>30.5</vhattr:value></vhattr:Attribute>", true},
      {"<vhattr:Attribute name=\"recalc_normals\" type=\"float\"><vhattr:value> 45 </vhattr:value></vhattr:Attribute>", true},
      {"<vhattr:Attribute name=\"recalc_normals\"></vhattr:Attribute>", false},
      {"<vhattr:Attribute name=\"recalc_normals\"><vhattr:value>flat</vhattr:value></vhattr:Attribute>", false},
      {"<vhattr:Attribute name=\"recalc_normals_x\"><vhattr:value>30</vhattr:value></vhattr:Attribute>", false},
      {"<vhattr:Attribute name=\"recalc_normals\"></vhattr:Attribute><vhattr:Attribute name=\"x\"><vhattr:value>3</vhattr:value></vhattr:Attribute>", false},
      {"", false},
  };
  const std::string file = File("smooth.dae");
  for (const Case& c : cases) {
    block = c.block;
    // `LoadModel` reads each time. The file does not change between the cases, so `GetModel` would
    // return the first case's model from the cache.
    osg::Group* root = manager_->LoadModel(file, false);
    const std::vector<osg::Drawable*> drawables = Drawables(root);
    ASSERT_EQ(drawables.size(), 1u);
    // `Triangle` sets no normals, so a normal array can only have come from the smoothing.
    EXPECT_EQ(drawables[0]->asGeometry()->getNormalArray() != nullptr, c.normals) << c.block;
    EXPECT_EQ(manager_->GetModelAttributes(file), c.block);
  }
}

TEST_F(AssetManagerTest, GroupElementsAreNotOptimisedAndLegacyModelsAreLitOnBothSides) {
  reader_->script = [](const std::string&, const osgDB::Options*) {
    osg::ref_ptr<osg::MatrixTransform> transform =
        new osg::MatrixTransform(osg::Matrix::translate(1, 2, 3));
    // The optimiser flattens only transforms marked static. Without this mark the transform would
    // survive in the plain model too, and the two files could not be told apart.
    transform->setDataVariance(osg::Object::STATIC);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(Triangle(0).get());
    transform->addChild(geode.get());
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->addChild(transform.get());
    return osgDB::ReaderWriter::ReadResult(group.get());
  };
  const auto has_transform = [](osg::Group* root) {
    struct Finder : osg::NodeVisitor {
      Finder() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
      // The visitor's default handling of a MatrixTransform passes it on to this overload, so both
      // kinds of transform are found.
      void apply(osg::Transform& t) override {
        found = true;
        traverse(t);
      }
      bool found = false;
    } finder;
    root->accept(finder);
    return finder.found;
  };
  EXPECT_FALSE(has_transform(manager_->GetModel(File("plain.dae"), false)))
      << "static transforms are flattened";
  osg::Group* group = manager_->GetModel(File("Parts/GroupElement.DAE"), false);
  // One read for each file: the group element really came through the script, upper-case extension
  // included, so its transform is the one made above.
  EXPECT_EQ(reader_->reads, 2);
  EXPECT_TRUE(has_transform(group)) << "a group element keeps its structure";

  // The file name is ordinary; it is the folder part of the path that brings the two-sided
  // lighting and the culling switch checked below.
  osg::Group* legacy = manager_->GetModel(
      File("Varnholt Objects/OLD(prior kin 2.3)/a.dae"), false);
  const osg::StateSet* state = legacy->getStateSet();
  ASSERT_NE(state, nullptr);
  const auto* light_model =
      dynamic_cast<const osg::LightModel*>(state->getAttribute(osg::StateAttribute::LIGHTMODEL));
  ASSERT_NE(light_model, nullptr);
  EXPECT_TRUE(light_model->getTwoSided());
  // With the override bit, a culling mode set further down in the model cannot turn culling on
  // again, unless it is marked protected. Back faces therefore stay visible, which two-sided
  // lighting needs to have an effect.
  EXPECT_EQ(state->getMode(GL_CULL_FACE), osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
  EXPECT_EQ(manager_->GetModel(File("b.dae"), false)->getStateSet(), nullptr);
}

TEST_F(AssetManagerTest, ProgramsShareShadersAndAMissingShaderIsTriedAgain) {
  const std::string vertex = Assets() + "CarPaint.vert";
  manager_->CreateProgram("p1", vertex, Assets() + "CarPaint.frag");
  manager_->CreateProgram("p2", vertex, Assets() + "BumpBaseShader.frag");
  osg::Program* p1 = manager_->FindProgram("p1");
  osg::Program* p2 = manager_->FindProgram("p2");
  ASSERT_NE(p1, nullptr) << "the demo shaders are installed in " << Assets();
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p1->getShader(0), p2->getShader(0)) << "one osg::Shader per file";
  EXPECT_EQ(p1->getShader(0), manager_->FindShader(vertex));
  // The indices are fixed before linking, so geometry that supplies tangents and binormals in
  // slots 6 and 7 matches every program bound this way.
  EXPECT_EQ(p1->getAttribBindingList().at("Tangent"), 6u);
  EXPECT_EQ(p1->getAttribBindingList().at("Binormal"), 7u);

  // The manager is given shader paths in stored form, like the ones built from
  // `GetShaderDirectory`, so the native temporary path is converted first.
  const std::string late = kt::ToStoredPath(folder_ / "late.vert");
  manager_->CreateProgram("late", late, Assets() + "CarPaint.frag");
  // A failed attempt must leave neither a program nor a shader in the cache. A remembered failure
  // would keep the second call, made once the file exists, from succeeding.
  EXPECT_EQ(manager_->FindProgram("late"), nullptr);
  EXPECT_EQ(manager_->FindShader(late), nullptr);
  File("late.vert", "#version 120\nvoid main() { gl_Position = ftransform(); }\n");
  manager_->CreateProgram("late", late, Assets() + "CarPaint.frag");
  EXPECT_NE(manager_->FindProgram("late"), nullptr) << "a later call tries again";
}

// The name decides the place: "streetShader" goes on the node's state set without override,
// "bumpBaseShader" on the same state set with override, and a name such as "other" on the
// drawables below. `AssignShaderToDrawable` uses the drawable itself even for "streetShader".
TEST_F(AssetManagerTest, ShadersGoWhereTheirNamesSay) {
  osg::ref_ptr<osg::Group> node = new osg::Group;
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(Triangle(0).get());
  node->addChild(geode.get());
  const std::string vert = Assets() + "VtxShader.vert";
  const std::string frag = Assets() + "PixShader.frag";

  manager_->AssignShaderToNode(node.get(), "streetShader", vert, frag);
  ASSERT_NE(node->getStateSet(), nullptr);
  // A state set keeps the override bit of an attribute (ON is the default).
  EXPECT_EQ(node->getStateSet()->getAttributePair(osg::StateAttribute::PROGRAM)->second &
                osg::StateAttribute::OVERRIDE,
            0u);
  // A state set holds one program at a time, so this replaces "streetShader" on the node, and the
  // pair read next belongs to the new program.
  manager_->AssignShaderToNode(node.get(), "bumpBaseShader", Assets() + "BumpBaseShader.vert",
                               Assets() + "BumpBaseShader.frag");
  EXPECT_NE(node->getStateSet()->getAttributePair(osg::StateAttribute::PROGRAM)->second &
                osg::StateAttribute::OVERRIDE,
            0u);
  manager_->AssignShaderToNode(node.get(), "other", vert, frag);
  EXPECT_EQ(ProgramName(geode->getDrawable(0)), "other");
  manager_->AssignShaderToDrawable(geode->getDrawable(0), "streetShader", vert, frag);
  EXPECT_EQ(ProgramName(geode->getDrawable(0)), "streetShader");
  // Null targets are accepted and ignored; reaching the next line is the whole check.
  manager_->AssignShaderToNode(nullptr, "streetShader", vert, frag);
  manager_->AssignShaderToDrawable(nullptr, "streetShader", vert, frag);
  osg::ref_ptr<osg::Group> untouched = new osg::Group;
  manager_->AssignShaderToNode(untouched.get(), "nothing", Assets() + "no.vert", Assets() + "no.frag");
  EXPECT_EQ(untouched->getStateSet(), nullptr) << "a program that cannot be made goes nowhere";
  manager_->DirtyAllPrograms();
}

TEST_F(AssetManagerTest, ShaderDeclarations) {
  // The program has to be cached beforehand: a "varying" declaration looks it up by name and does
  // nothing when it is absent, as the "notCached" case shows.
  manager_->CreateProgram("streetShader", Assets() + "VtxShader.vert", Assets() + "PixShader.frag");
  ASSERT_NE(manager_->FindProgram("streetShader"), nullptr);
  struct Case {
    VhTShaderDeclaration declaration;
    std::optional<int> uniform;    // the uniform's value when one is expected
    std::optional<unsigned> bound;  // the binding when one is expected
  };
  // Each declaration holds kind, name, type, value and program. Samplers and integers become
  // integer uniforms: " -3" is read despite its leading blank, and the unreadable "x" gives 0. The
  // "float" type adds no uniform here. A binding needs a cached program and an index that is not
  // negative.
  const Case cases[] = {
      {{"uniform", "basetexture", "sampler2D", "0", ""}, 0, std::nullopt},
      {{"uniform", "decalMap", "sampler2D", "1", "streetShader"}, 1, std::nullopt},
      {{"uniform", "count", "int", " -3", ""}, -3, std::nullopt},
      {{"uniform", "scale", "float", "2.5", ""}, std::nullopt, std::nullopt},
      {{"uniform", "junk", "int", "x", ""}, 0, std::nullopt},
      {{"varying", "SecondaryColor", "vertexAttribBinding", "4", "streetShader"}, std::nullopt, 4u},
      {{"varying", "Unbound", "vertexAttribBinding", "5", "notCached"}, std::nullopt, std::nullopt},
      {{"varying", "NoProgram", "vertexAttribBinding", "5", ""}, std::nullopt, std::nullopt},
      {{"varying", "Negative", "vertexAttribBinding", "-1", "streetShader"}, std::nullopt, std::nullopt},
      {{"attribute", "x", "int", "1", ""}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case gets a new node, so a uniform found on it comes from that case alone. The bindings
    // pile up on the one shared program instead, which works because every case uses a different
    // name.
    osg::ref_ptr<osg::Group> node = new osg::Group;
    manager_->ApplyShaderDeclaration(node.get(), c.declaration);
    const osg::StateSet* state = node->getStateSet();
    const osg::Uniform* uniform =
        state == nullptr ? nullptr : state->getUniform(c.declaration.name);
    EXPECT_EQ(uniform != nullptr, c.uniform.has_value()) << c.declaration.name;
    if (uniform != nullptr && c.uniform) {
      // Starts at a value that no case expects, so a `get` that wrote nothing cannot pass for the
      // expected 0.
      int value = 99;
      EXPECT_TRUE(uniform->get(value));
      EXPECT_EQ(value, *c.uniform);
      EXPECT_NE(state->getUniformPair(c.declaration.name)->second & osg::StateAttribute::OVERRIDE,
                0u);
    }
    const auto& bindings = manager_->FindProgram("streetShader")->getAttribBindingList();
    const auto bound = bindings.find(c.declaration.name);
    EXPECT_EQ(bound != bindings.end(), c.bound.has_value()) << c.declaration.name;
    if (bound != bindings.end() && c.bound) {
      EXPECT_EQ(bound->second, *c.bound);
    }
  }
  manager_->ApplyShaderDeclaration(nullptr, cases[0].declaration);
}

// A clone may be changed without affecting the cached model: geometry, vertices, state set,
// material and uniforms are all separate objects. Only the texture is the same object, so its
// image is neither copied nor uploaded again for each clone.
TEST_F(AssetManagerTest, ClonesShareTexturesButNotTheirState) {
  osg::ref_ptr<osg::Group> model = new osg::Group;
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  osg::ref_ptr<osg::Geometry> geometry = Triangle(0);
  osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(new osg::Image);
  osg::ref_ptr<osg::Material> material = new osg::Material;
  geometry->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get());
  geometry->getOrCreateStateSet()->setAttributeAndModes(material.get());
  geometry->getOrCreateStateSet()->addUniform(new osg::Uniform("u", 1));
  geode->addDrawable(geometry.get());
  model->addChild(geode.get());

  const osg::ref_ptr<osg::Node> clone = VhCOsgAssetManager::CloneModel(model.get());
  ASSERT_TRUE(clone);
  const std::vector<osg::Drawable*> drawables = Drawables(clone.get());
  ASSERT_EQ(drawables.size(), 1u);
  const osg::Geometry* copy = drawables[0]->asGeometry();
  EXPECT_NE(copy, geometry.get());
  EXPECT_NE(copy->getVertexArray(), geometry->getVertexArray());
  EXPECT_NE(copy->getStateSet(), geometry->getStateSet());
  EXPECT_NE(copy->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL), material.get());
  EXPECT_NE(copy->getStateSet()->getUniform("u"), geometry->getStateSet()->getUniform("u"));
  EXPECT_EQ(copy->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE),
            texture.get());
  EXPECT_FALSE(VhCOsgAssetManager::CloneModel(nullptr));
}

// A model that draws `thousands` x 3000 indices: one Geode of 1000 triangles used that many
// times (the readers give such shared parts for instanced nodes).
osg::ref_ptr<osg::Node> SharedTriangles(int thousands) {
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
  points->push_back(osg::Vec3(0, 0, 0));
  points->push_back(osg::Vec3(1, 0, 0));
  points->push_back(osg::Vec3(0, 1, 0));
  geometry->setVertexArray(points.get());
  osg::ref_ptr<osg::DrawElementsUShort> triangles = new osg::DrawElementsUShort(GL_TRIANGLES);
  // The indices run 0, 1, 2, 0, 1, 2 and so on, so 3000 of them draw the same three points as 1000
  // triangles.
  for (int i = 0; i < 3000; ++i) triangles->push_back(static_cast<GLushort>(i % 3));
  geometry->addPrimitiveSet(triangles.get());
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(geometry.get());
  osg::ref_ptr<osg::Group> group = new osg::Group;
  // The group gets the same Geode as a child again and again. Memory stays small while the drawn
  // amount grows: 4000 uses draw 4000 x 3000 = 12,000,000 indices. The budget must therefore count
  // every use of a part, not every distinct part.
  for (int i = 0; i < thousands; ++i) group->addChild(geode.get());
  return group;
}

TEST_F(AssetManagerTest, ModelsDrawWithinAFramesBudgetEachAndTogether) {
  // Drawn indices per file: 12 M, 12 M, 12 M (together beyond 32 Mi), 20 M (beyond 16 Mi).
  const std::map<std::string, int> thousands = {
      {"a.dae", 4000}, {"b.dae", 4000}, {"c.dae", 4000}, {"huge.dae", 6667}};
  reader_->script = [&thousands](const std::string& file, const osgDB::Options*) {
    return osgDB::ReaderWriter::ReadResult(
        SharedTriangles(thousands.at(fs::path(file).filename().string())).get());
  };
  // A refused model still gives a root, only an empty one, so the child count tells acceptance
  // from refusal.
  const auto loaded = [this](const std::string& file) {
    return manager_->LoadModel(file, false)->getNumChildren() == 1;
  };
  const std::string huge = File("huge.dae");
  // 6667 x 3000 = 20,001,000 indices, above the 16,777,216 allowed for one model, so it is refused
  // whatever else is loaded. The totals below show that it adds nothing to the scene's sum.
  EXPECT_FALSE(loaded(huge));
  EXPECT_NE(manager_->GetModelReadError(huge).find(
                "the model draws 20001000 indices a frame (at most 16777216 a model)"),
            std::string::npos)
      << manager_->GetModelReadError(huge);
  const std::string a = File("a.dae");
  const std::string b = File("b.dae");
  const std::string c = File("c.dae");
  EXPECT_TRUE(loaded(a));
  EXPECT_TRUE(loaded(b));
  // Two models make 24,000,000. Counting the first one twice would give 36,000,000, above the
  // 33,554,432 for all models, and this load would fail.
  EXPECT_TRUE(loaded(a)) << "a model read again counts once";
  // Within the limit for one model, but 24,000,000 + 12,000,000 passes the limit for all of them.
  // The message names both parts of the sum.
  EXPECT_FALSE(loaded(c));
  EXPECT_NE(manager_->GetModelReadError(c).find(
                "the model draws 12000000 indices a frame, and the scene's other models "
                "24000000 (at most 33554432 in all)"),
            std::string::npos)
      << manager_->GetModelReadError(c);
  // A new scene starts afresh.
  VhCOsgAssetManager::DestroyInstance();
  // The old pointer died with the instance. The path source and the test reader are still in
  // place, so the new manager works with the same script, and its sum starts at zero.
  manager_ = VhCOsgAssetManager::GetInstance();
  EXPECT_TRUE(loaded(c));
}

TEST(AssetManagerLifeTest, CreatingNeedsTheObjectLibraryService) {
  // An existing instance would simply be returned and the service not asked for, so it has to go
  // before the check.
  VhCOsgAssetManager::DestroyInstance();
  ScopedObjectLibraryServiceSource none({});
  try {
    VhCOsgAssetManager::GetInstance();
    ADD_FAILURE() << "no error without the service";
  } catch (const kt::com::ComError& error) {
    EXPECT_EQ(error.hr(), E_POINTER);
  }
  VhCOsgAssetManager::DestroyInstance();
}

// ---- The demo assets -----------------------------------------------------------------------

class DemoAssetTest : public ::testing::Test {
 protected:
  // Unlike the fixture above, this one uses the host's own path service and the installed readers,
  // so the tests depend on the demo assets being installed. The service must exist before the
  // manager, which asks for it while being created.
  void SetUp() override {
    kt::host::ResetHost();
    VhCOsgAssetManager::DestroyInstance();
    ASSERT_EQ(CoCreateInstance(kt::host::CLSID_ObjectLibraryPaths, nullptr, CLSCTX_ALL,
                               IUnknown::kIid, service_.PutVoid()),
              S_OK);
    source_ = std::make_unique<ScopedObjectLibraryServiceSource>([this] { return service_; });
    manager_ = VhCOsgAssetManager::GetInstance();
  }
  void TearDown() override {
    VhCOsgAssetManager::DestroyInstance();
    source_.reset();
  }
  kt::com::ComPtr<IUnknown> service_;
  std::unique_ptr<ScopedObjectLibraryServiceSource> source_;
  VhCOsgAssetManager* manager_ = nullptr;
};

TEST_F(DemoAssetTest, EveryDemoAssetLoadsFromItsStoredPathWithBlockAndShaders) {
  struct Case {
    const char* stored;   // as a scene stores it
    bool movable;
    const char* name;     // the block's "name"
    const char* shader;   // a reader shader on some drawable, or ""
  };
  const Case cases[] = {
      {"%Varnholt_Objects%\\Vehicles\\car.dae", true, "Car", "CarPaint"},
      {"%Varnholt_Objects%\\Vehicles\\$wheel\\wheel.dae", true, "Wheel", ""},
      {"%Varnholt_Objects%\\Vehicles\\trailer.dae", true, "Trailer", ""},
      {"%Varnholt_Objects%\\Machines\\crane_arm.dae", true, "Crane arm", ""},
      {"%Varnholt_Objects%\\Roads\\$road\\road.dae", false, "Road", ""},
      {"%Varnholt_Objects%\\Terrain\\ground.dae", false, "Ground", ""},
      {"%Varnholt_Objects%\\Buildings\\hall.dae", false, "Hall", ""},
      {"%Customer_Objects%\\sign.wrl", false, "Road sign", ""},
  };
  for (const Case& c : cases) {
    const std::string path = ResolveObjectLibraryPath(c.stored);
    // Checks the way back as well: the resolved path must encode to one that starts with a "%"
    // placeholder, as scenes store it, not to an absolute path of this machine.
    EXPECT_EQ(EncodeObjectLibraryPath(path).find("%"), 0u) << path;
    osg::Group* root = manager_->GetModel(path, c.movable);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getNumChildren(), 1u) << path << " (the demo assets are installed below "
                                          << kt::host::DefaultObjectLibraryRoot() << ")";
    EXPECT_FALSE(Drawables(root).empty()) << path;
    const std::string block = manager_->GetModelAttributes(path);
    EXPECT_NE(block.find(std::string("<vhattr:value>") + c.name + "</vhattr:value>"),
              std::string::npos)
        << path << ": " << block;
    // An empty shader name means that nothing is expected, and programs are then not looked at.
    // Otherwise one drawable with the program is enough, since a model can have parts that use
    // none.
    if (*c.shader != '\0') {
      bool found = false;
      for (osg::Drawable* drawable : Drawables(root)) found |= ProgramName(drawable) == c.shader;
      EXPECT_TRUE(found) << path;
    }
  }
  // The road carries what the road shader set-up needs.
  const std::string road = ResolveObjectLibraryPath("%Varnholt_Objects%\\Roads\\$road\\road.dae");
  // The road display test searches the block for these same three names to set the shader's
  // uniforms, so a road model without one of them could not be set up.
  for (const char* attribute : {"basetexture", "decalMap", "batterTexture"}) {
    EXPECT_NE(manager_->GetModelAttributes(road).find(std::string("name=\"") + attribute + "\""),
              std::string::npos);
  }
  bool road_geode = false;
  struct Geodes : osg::NodeVisitor {
    Geodes() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    // Does not traverse further: only the names of the Geodes themselves are wanted.
    void apply(osg::Geode& geode) override { names.push_back(geode.getName()); }
    std::vector<std::string> names;
  } geodes;
  manager_->GetModel(road, false)->accept(geodes);
  for (const std::string& name : geodes.names) road_geode |= name.find("_road_geometry") != std::string::npos;
  EXPECT_TRUE(road_geode);
}

TEST_F(DemoAssetTest, EveryModelOfTheDemoSceneResolvesToADemoAsset) {
  const char* source = std::getenv("KT_SOURCE_DIR");
  // Without the environment variable the source tree is found from this file's own path, three
  // folders up from scenorama/render/tests. A relative path from the compiler works only from a
  // matching working directory, and the variable covers the other cases.
  const fs::path root = source != nullptr ? fs::path(source)
                                          : fs::path(__FILE__).parent_path() / ".." / ".." / "..";
  std::ifstream scene(root / "examples" / "scenes" / "demo.xml");
  const std::string marker = "<Attribute name=\"file_path\" type=\"string\">";
  int models = 0;
  // The scene is searched as text, line by line, so a path is found only when its opening tag and
  // value stand on one line. The value runs from the end of the marker to the next "<".
  for (std::string line; std::getline(scene, line);) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    const std::size_t begin = at + marker.size();
    const std::string stored = line.substr(begin, line.find('<', begin) - begin);
    const std::string path = ResolveObjectLibraryPath(stored);
    EXPECT_EQ(manager_->GetModel(path, false)->getNumChildren(), 1u) << stored << " -> " << path;
    ++models;
  }
  // If the scene file could not be opened, the loop would not run and no check in it would fail.
  // The minimum count turns that into a failure.
  EXPECT_GE(models, 7);
}

TEST_F(DemoAssetTest, AGroupedModelGivesNamedProxiesThatAreNotLoaded) {
  const std::string path =
      ResolveObjectLibraryPath("%Customer_Objects%\\crossing\\groupelement.wrl");
  // A ".wrl" resolves to its converted model; the grouped model itself is read directly.
  const std::string source = kt::ToStoredPath(kt::FromStoredPath(path).parent_path().parent_path() /
                                              "groupelement.wrl");
  osg::Group* root = manager_->GetModel(source, false);
  struct Proxies : osg::NodeVisitor {
    Proxies() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::ProxyNode& proxy) override { found.push_back(&proxy); }
    std::vector<osg::ProxyNode*> found;
  } proxies;
  root->accept(proxies);
  ASSERT_EQ(proxies.found.size(), 1u) << source;
  osg::ProxyNode* proxy = proxies.found[0];
  // The proxy already has one child for each part, but these are empty groups that carry only a
  // name. Child i belongs to file name i, so the names and the files must keep the same order.
  ASSERT_EQ(proxy->getNumChildren(), 2u);
  EXPECT_EQ(proxy->getChild(0)->getName(), "sign_left");
  EXPECT_EQ(proxy->getChild(1)->getName(), "sign_right");
  EXPECT_EQ(proxy->getChild(0)->asGroup()->getNumChildren(), 0u) << "autoloadProxies is 0";
  for (unsigned i = 0; i < 2; ++i) {
    const fs::path part = proxy->getFileName(i);
    EXPECT_EQ(part.filename(), "sign.wrl");
    EXPECT_TRUE(fs::exists(part)) << part;
    // A part loads through the manager from its file name.
    EXPECT_EQ(manager_->GetModel(part.string(), false)->getNumChildren(), 1u);
  }
  EXPECT_NE(manager_->GetModelAttributes(source).find("is_grouped"), std::string::npos);
}

}  // namespace
