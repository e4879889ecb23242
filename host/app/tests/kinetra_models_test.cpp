// The host program opening a scene whose bodies name hostile model files: every file gives its
// message and the run goes on and ends in order (the files crashed, froze or exhausted it).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "kt/base/dynlib.h"
#include "kt/res/resources.h"
#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace {

using kinetra_testing::ProcessResult;
using kinetra_testing::Quoted;
using kinetra_testing::RunKinetra;
using kinetra_testing::ScratchFolder;

// The words that send one of the component's commands ("--command 38728").
std::string SendCommand(std::uint32_t command) { return "--command " + std::to_string(command); }

// A scene configuration of static bodies, one per model file.
std::string SceneOf(const std::vector<std::filesystem::path>& models) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n";
  int k = 0;
  for (const std::filesystem::path& model : models) {
    ++k;
    text += "  <Object type=\"6\">\n"
            "    <Attribute name=\"internal_id\" type=\"string\">body-" +
            std::to_string(k) +
            "</Attribute>\n"
            "    <Attribute name=\"name\" type=\"string\">" +
            model.filename().string() +
            "</Attribute>\n"
            "    <Attribute name=\"object_type\" type=\"int\">6</Attribute>\n"
            "    <Attribute name=\"file_path\" type=\"string\">" +
            model.string() +
            "</Attribute>\n"
            "    <Attribute name=\"position\" type=\"floatTupel3\">" +
            std::to_string(k) + " 0 0</Attribute>\n  </Object>\n";
  }
  return text + "</SceneConfiguration>\n";
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A model whose attribute block holds a value the scene does not take (a scale "abc").
constexpr const char* kRefusedModel =
    "#VRML V2.0 utf8\nWorldInfo { info [ \"<vhattr:Attribute name=\\\"scale\\\" "
    "type=\\\"floatTupel3\\\"><vhattr:value>abc</vhattr:value></vhattr:Attribute>\" ] }\n"
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }"
    " coordIndex [ 0 1 2 -1 ] } }\n";

// A COLLADA box of 2000 units a side around the scene's origin, red on both sides, whose ids
// hold blanks, quotes and letters outside ASCII and whose names use XML entities: valid, and
// the installed COLLADA reader alone read no scene from it (565).
std::string RedBoxWithAwkwardIds() {
  std::string points;
  for (int x : {-1000, 1000}) {
    for (int y : {-1000, 1000}) {
      for (int z : {-1000, 1000}) {
        points += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " ";
      }
    }
  }
  // The six faces (corner index 4x + 2y + z), each as two triangles of either winding.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::string indices;
  for (const auto& f : faces) {
    for (int i : {f[0], f[1], f[2], f[0], f[2], f[3], f[0], f[2], f[1], f[0], f[3], f[2]}) {
      indices += std::to_string(i) + " ";
    }
  }
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
         "COLLADASchema\" version=\"1.4.1\">\n<library_effects><effect id=\"red &amp; shiny\">"
         "<profile_COMMON><technique sid=\"t\"><constant><emission><color>1 0 0 1</color>"
         "</emission></constant></technique></profile_COMMON></effect></library_effects>\n"
         "<library_materials><material id=\"Red &quot;1&quot;\"><instance_effect "
         "url=\"#red &amp; shiny\"/></material></library_materials>\n"
         "<library_geometries><geometry id=\"my box #1\"><mesh><source id=\"pos &amp; values\">"
         "<float_array id=\"p&quot;a\" count=\"24\">" +
         points +
         "</float_array><technique_common><accessor source=\"#p&quot;a\" count=\"8\" "
         "stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
         "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
         "<vertices id=\"v&#233;rtices\"><input semantic=\"POSITION\" "
         "source=\"#pos &amp; values\"/></vertices><triangles material=\"m\" count=\"24\">"
         "<input semantic=\"VERTEX\" source=\"#v&#233;rtices\" offset=\"0\"/><p>" +
         indices +
         "</p></triangles></mesh></geometry></library_geometries>\n"
         "<library_visual_scenes><visual_scene id=\"Scene 1\"><node id=\"caf&#233;\" "
         "name=\"Caf&#233; &amp; Bar &lt;1&gt;\"><instance_geometry url=\"#my box #1\">"
         "<bind_material><technique_common><instance_material symbol=\"m\" "
         "target=\"#Red &quot;1&quot;\"/></technique_common></bind_material>"
         "</instance_geometry></node></visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url=\"#Scene 1\"/></scene>\n</COLLADA>\n";
}

TEST(KinetraModels, HostileModelFilesAreRefusedWithTheirReasonAndTheRunGoesOn) {
  ScratchFolder folder("kinetra_models");
  const std::filesystem::path dir = folder.path();
  // An OBJ face index out of range (the installed OBJ reader crashed on it).
  WriteFile(dir / "bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 2000000000\n");
  // 20 000 nested groups of the OpenSceneGraph text format (the stack overflowed).
  std::string nested;
  for (int i = 0; i < 20000; ++i) nested += "Group {\n";
  WriteFile(dir / "deep.osg", nested);
  // Skin weights and joints out of range (the installed COLLADA reader crashed on them): read
  // without the skin.
  WriteFile(dir / "skin.dae",
            "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/"
            "COLLADASchema\" version=\"1.4.1\"><library_geometries><geometry id=\"g\"><mesh>"
            "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 1 1 0</float_array>"
            "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"/>"
            "</technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" "
            "source=\"#p\"/></vertices><triangles count=\"1\"><input semantic=\"VERTEX\" "
            "source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>"
            "</library_geometries><library_controllers><controller id=\"c\"><skin "
            "source=\"#g\"><source id=\"w\"><float_array id=\"wa\" count=\"1\">1</float_array>"
            "<technique_common><accessor source=\"#wa\" count=\"1\"/></technique_common>"
            "</source><vertex_weights count=\"3\"><input semantic=\"WEIGHT\" source=\"#w\" "
            "offset=\"0\"/><vcount>1 1 1</vcount><v>900 900 900</v></vertex_weights></skin>"
            "</controller></library_controllers><library_visual_scenes><visual_scene id=\"s\">"
            "<node id=\"n\"><instance_controller url=\"#c\"/></node></visual_scene>"
            "</library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
            "</COLLADA>");
  // 3 KB of nested USEs that expand to 4^30 shapes (the reader hung for good).
  std::string fan = "#VRML V2.0 utf8\nDEF a0 Shape { geometry IndexedFaceSet { coord Coordinate"
                    " { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n";
  for (int i = 1; i <= 30; ++i) {
    const std::string below = "USE a" + std::to_string(i - 1);
    fan += "DEF a" + std::to_string(i) + " Group { children [ " + below + " " + below + " " +
           below + " " + below + " ] }\n";
  }
  WriteFile(dir / "fan.wrl", fan);
  // An attribute block the scene refuses: the body is not kept (a freed body stayed in the
  // scene's tree, and the render mode's walk over the static bodies crashed).
  WriteFile(dir / "refused.wrl", kRefusedModel);
  // A small compressed file that inflates to 256 MB, as the OpenSceneGraph reader of ".gz" files
  // would inflate it (the 1 GB one froze the program for 41 s and took 2.2 GB), and the same
  // bytes named as the two formats that are read.
  ASSERT_EQ(std::system(("head -c 268435456 /dev/zero | gzip -9 >" + Quoted(dir / "bomb.osg.gz") +
                         " && cp " + Quoted(dir / "bomb.osg.gz") + " " + Quoted(dir / "packed.wrl") +
                         " && cp " + Quoted(dir / "bomb.osg.gz") + " " + Quoted(dir / "packed.dae"))
                            .c_str()),
            0);
  ASSERT_LT(std::filesystem::file_size(dir / "bomb.osg.gz"), 1u << 20);
  const std::filesystem::path scene = dir / "hostile.xml";
  WriteFile(scene, SceneOf({dir / "bad.obj", dir / "deep.osg", dir / "skin.dae", dir / "fan.wrl",
                            dir / "refused.wrl", dir / "bomb.osg.gz", dir / "packed.wrl",
                            dir / "packed.dae"}));

  // The render mode's walk over the static bodies, then the run's end.
  const ProcessResult run =
      RunKinetra("--offscreen --cycles 10 " + SendCommand(ids::cmd::kRenderWire) + " " +
                 SendCommand(ids::cmd::kRenderMixed) + " " + Quoted(scene));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto told = [&run](const std::string& what) {
    return run.output.find(what) != std::string::npos;
  };
  EXPECT_TRUE(told("bad.obj\" cannot be read")) << run.output;
  EXPECT_TRUE(told("the format \".obj\" is not read")) << run.output;
  EXPECT_TRUE(told("the format \".osg\" is not read")) << run.output;
  EXPECT_TRUE(told("skin.dae\" is shown without some of what it holds: skinning")) << run.output;
  EXPECT_TRUE(told("expands to more than 1000000 nodes")) << run.output;
  EXPECT_TRUE(told("refused.wrl")) << run.output;
  EXPECT_TRUE(told("the format \".gz\" is not read")) << run.output;
  EXPECT_TRUE(told("packed.wrl:1: a gzip-compressed file is not read")) << run.output;
  EXPECT_TRUE(told("packed.dae\" cannot be read")) << run.output;
  EXPECT_TRUE(told("hostile.xml opened")) << run.output;
  EXPECT_TRUE(told("10 idle cycles run")) << run.output;
}

TEST(KinetraModels, AProjectWhoseSceneNamesARefusedModelOpens) {
  // The experiment's scene names a model whose attribute block the scene refuses: the project
  // could not be opened at all once saved (the freed body crashed the scene's walks).
  ScratchFolder folder("kinetra_refused_project");
  const std::filesystem::path dir = folder.path();
  WriteFile(dir / "refused.wrl", kRefusedModel);
  WriteFile(dir / "plain.wrl",
            "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0,"
            " 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n");
  const std::filesystem::path scene = dir / "scene.xml";
  WriteFile(scene, SceneOf({dir / "refused.wrl", dir / "plain.wrl"}));
  const std::filesystem::path project = dir / "project";
  const ProcessResult created = RunKinetra(
      "--offscreen --cycles 3 --new-project " + Quoted(project) +
      " --new-experiment Run --answer dialog=6702,finish --answer file=" + Quoted(scene) +
      " --save");
  ASSERT_EQ(created.exit_code, 0) << created.output;
  EXPECT_NE(created.output.find("experiment Run created"), std::string::npos) << created.output;
  // Opened again, with the render mode's walk over the static bodies.
  const ProcessResult opened = RunKinetra("--offscreen --cycles 5 --project " + Quoted(project) +
                                          " " + SendCommand(ids::cmd::kRenderWire) + " " +
                                          SendCommand(ids::cmd::kRenderMixed) + " --save");
  ASSERT_EQ(opened.exit_code, 0) << opened.output;
  EXPECT_NE(opened.output.find("active experiment Run"), std::string::npos) << opened.output;
  EXPECT_NE(opened.output.find("refused.wrl"), std::string::npos) << opened.output;
  EXPECT_NE(opened.output.find("project saved"), std::string::npos) << opened.output;
  EXPECT_NE(opened.output.find("5 idle cycles run"), std::string::npos) << opened.output;
}

TEST(KinetraModels, ValidModelFilesAreShownAndRepeatedMessagesAreCounted) {
  ScratchFolder folder("kinetra_valid_models");
  const std::filesystem::path dir = folder.path();
  WriteFile(dir / "box.dae", RedBoxWithAwkwardIds());
  // Animation routes and a script's interface (read past), and a route line that is not one
  // (its message said only 'bad number ".f"').
  const std::string square =
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } "
      "coordIndex [ 0 1 2 -1 ] } }\n";
  WriteFile(dir / "routes.wrl",
            "#VRML V2.0 utf8\nDEF clock TimeSensor { loop TRUE }\nDEF turn "
            "OrientationInterpolator { key [ 0 1 ] keyValue [ 0 1 0 0, 0 1 0 3.14 ] }\n"
            "DEF script Script { eventIn SFFloat set_fraction field SFFloat speed 2.5 }\n"
            "DEF part Transform { children [ " +
                square +
                " ] }\nROUTE clock.fraction_changed TO turn.set_fraction\n"
                "ROUTE turn.value_changed TO part.set_rotation\n");
  WriteFile(dir / "badroute.wrl", "#VRML V2.0 utf8\nDEF part Transform { children [ " + square +
                                      " ] }\nROUTE clock.f TO .f\n");
  // Textures whose images are refused (a file that is no PNG image, a format that is not read,
  // a file that is not there), one of them named twice: the model is shown untextured and the
  // user is told which files and why (they were only logged).
  WriteFile(dir / "broken.png", std::string("\x89PNG\r\n\x1a\nnot the rest of a PNG", 28));
  WriteFile(dir / "picture.bmp", "BM");
  std::string textured = "#VRML V2.0 utf8\n";
  for (const char* image : {"broken.png", "picture.bmp", "broken.png", "absent.png"}) {
    textured += std::string("Shape { appearance Appearance { texture ImageTexture { url \"") +
                image +
                "\" } } geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 "
                "0 ] } coordIndex [ 0 1 2 -1 ] texCoord TextureCoordinate { point [ 0 0, 1 0, 1 "
                "1 ] } } }\n";
  }
  WriteFile(dir / "textured.wrl", textured);
  std::vector<std::filesystem::path> models = {dir / "box.dae", dir / "routes.wrl",
                                               dir / "badroute.wrl", dir / "textured.wrl"};
  // 40 bodies whose model files do not exist: one message that names 16 and counts the rest
  // (each was an error line of its own).
  for (int i = 0; i < 40; ++i) models.push_back(dir / ("missing-" + std::to_string(i) + ".dae"));
  const std::filesystem::path scene = dir / "scene.xml";
  WriteFile(scene, SceneOf(models));
  const std::filesystem::path shot = dir / "shot.png";
  const ProcessResult run =
      RunKinetra("--offscreen --cycles 5 --screenshot " + Quoted(shot) + " " + Quoted(scene));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto count = [&run](const std::string& what) {
    int n = 0;
    for (std::size_t at = run.output.find(what); at != std::string::npos;
         at = run.output.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count("box.dae\" cannot be read"), 0) << run.output;
  EXPECT_EQ(count("box.dae\" is shown without"), 0) << run.output;
  EXPECT_EQ(count("routes.wrl"), 0) << run.output;
  EXPECT_EQ(count("[Scenorama 565]: The model file \"" + (dir / "badroute.wrl").string() +
                  "\" cannot be read: " + (dir / "badroute.wrl").string() +
                  ":4: route's destination node expected in \"ROUTE clock.f TO .f\""),
            1)
      << run.output;
  EXPECT_EQ(count("[Scenorama 568]: Model files of objects of"), 1) << run.output;
  const std::string shown_without = "[Scenorama 567]: The model file \"" +
                                    (dir / "textured.wrl").string() +
                                    "\" is shown without some of what it holds: ";
  EXPECT_EQ(count(shown_without), 1) << run.output;
  const std::size_t told = run.output.find(shown_without);
  const std::string line =
      told == std::string::npos ? "" : run.output.substr(told, run.output.find('\n', told) - told);
  const struct {
    std::string file;
    const char* reason;
  } refused[] = {{(dir / "broken.png").string(), "not a PNG image"},
                 {(dir / "picture.bmp").string(), "the format \".bmp\" is not read"},
                 {(dir / "absent.png").string(), "the file was not found"}};
  for (const auto& r : refused) {
    const std::string entry = "the texture \"" + r.file + "\" (" + r.reason;
    std::size_t times = 0;
    for (std::size_t at = line.find(r.file); at != std::string::npos;
         at = line.find(r.file, at + 1)) {
      ++times;
    }
    EXPECT_EQ(times, 1u) << r.file << " is named once: " << line;
    EXPECT_NE(line.find(entry), std::string::npos) << entry << "\n" << run.output;
  }
  EXPECT_EQ(count("[Scenorama 528]"), 0) << run.output;
  EXPECT_EQ(count("missing-15.dae\"") , 2) << "in the message and its log line" << run.output;
  EXPECT_EQ(count("missing-16.dae"), 0) << "nor a log line of its own" << run.output;
  EXPECT_EQ(count("and 24 more."), 1) << run.output;
  // The box fills every view: the camera is inside it (without the model three of the four
  // views are grey).
  std::ifstream in(shot, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const std::optional<kt::res::Image> image = kt::res::DecodePng(bytes.data(), bytes.size());
  ASSERT_TRUE(image) << run.output;
  std::size_t red = 0;
  for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    if (image->rgba[i] > 200 && image->rgba[i + 1] < 40 && image->rgba[i + 2] < 40) ++red;
  }
  EXPECT_GT(red, image->rgba.size() / 4 * 9 / 10) << "red pixels of the box";
}

// A COLLADA file of a few tens of kilobytes: a 100-triangle mesh instanced 1000 times by one
// node, that node `instances` times by another, the latter the scene's root `roots` times. With
// 200 instances and one root (200 201 nodes, 60 M indices) the program opened the scene, then 20
// idle cycles never finished (software rendering takes minutes a frame); 50 roots made 10 M
// nodes and 3 G indices.
std::string InstancedScene(int instances, int roots) {
  std::string indices;
  for (int i = 0; i < 100; ++i) indices += "0 1 2 ";
  std::string text =
      "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
      "COLLADASchema\" version=\"1.4.1\"><library_geometries><geometry id=\"g\"><mesh>"
      "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 1 1 0</float_array>"
      "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param "
      "name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
      "type=\"float\"/></accessor></technique_common></source><vertices id=\"v\"><input "
      "semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"100\"><input "
      "semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" +
      indices +
      "</p></triangles></mesh></geometry></library_geometries>\n<library_nodes>"
      "<node id=\"m\">";
  for (int i = 0; i < 1000; ++i) text += "<node><instance_geometry url=\"#g\"/></node>";
  text += "</node>\n<node id=\"big\">";
  for (int i = 0; i < instances; ++i) text += "<instance_node url=\"#m\"/>";
  text += "</node></library_nodes>\n<library_visual_scenes><visual_scene id=\"s\">";
  for (int i = 0; i < roots; ++i) text += "<node><instance_node url=\"#big\"/></node>";
  return text +
         "</visual_scene></library_visual_scenes><scene><instance_visual_scene "
         "url=\"#s\"/></scene></COLLADA>\n";
}

TEST(KinetraModels, ModelsThatExpandBeyondAFramesDrawingAreRefusedWithTheirFigures) {
  ScratchFolder folder("kinetra_instanced");
  const std::filesystem::path dir = folder.path();
  WriteFile(dir / "one-root.dae", InstancedScene(200, 1));
  // Each root within the caps, the roots together beyond them.
  WriteFile(dir / "two-roots.dae", InstancedScene(50, 2));
  WriteFile(dir / "fifty-roots.dae", InstancedScene(50, 50));
  ASSERT_LT(std::filesystem::file_size(dir / "fifty-roots.dae"), 64u * 1024u);
  const std::filesystem::path scene = dir / "instanced.xml";
  WriteFile(scene, SceneOf({dir / "one-root.dae", dir / "two-roots.dae", dir / "fifty-roots.dae"}));
  // Bounded: the run that froze was killed after minutes.
  const ProcessResult run =
      RunKinetra("--offscreen --cycles 20 " + Quoted(scene), "timeout -s KILL 300 ");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto told = [&run](const std::string& what) {
    return run.output.find(what) != std::string::npos;
  };
  EXPECT_TRUE(told("[Scenorama 565]: The model file \"" + (dir / "one-root.dae").string()))
      << run.output;
  EXPECT_TRUE(
      told("<node id=\"big\"> expands to geometry of more than 16777216 indices "
           "(60000000;"))
      << run.output;
  EXPECT_TRUE(told("[Scenorama 565]: The model file \"" + (dir / "two-roots.dae").string()))
      << run.output;
  EXPECT_TRUE(told("(2 root nodes) expands to geometry of more than 16777216 indices (30000000;"))
      << run.output;
  EXPECT_TRUE(told("[Scenorama 565]: The model file \"" + (dir / "fifty-roots.dae").string()))
      << run.output;
  EXPECT_TRUE(told("(50 root nodes) expands to more than 1000000 nodes (2502600)")) << run.output;
  EXPECT_TRUE(told("20 idle cycles run")) << run.output;
}

TEST(KinetraModels, TheFirstInterruptStopsALongLoad) {
  // A scene of 150 000 observers loads for many seconds: the first Ctrl+C (SIGINT) stops the
  // load at its next object, and the run ends in order.
  ScratchFolder folder("kinetra_long_load");
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n";
  for (int k = 0; k < 150000; ++k) {
    text += "<Object type=\"5\"><Attribute name=\"internal_id\" type=\"string\">o" +
            std::to_string(k) +
            "</Attribute><Attribute name=\"name\" type=\"string\">Camera " + std::to_string(k) +
            "</Attribute><Attribute name=\"object_type\" type=\"int\">5</Attribute></Object>\n";
  }
  text += "</SceneConfiguration>\n";
  const std::filesystem::path scene = folder.path() / "long.xml";
  WriteFile(scene, text);
  // The interrupt goes once the components have started (the handlers are in place); --seconds
  // bounds the run should it be lost.
  const std::string command =
      "out=$(mktemp); " +
      kinetra_testing::KinetraCommand("--offscreen --seconds 600 " + Quoted(scene)) + " >\"$out\" 2>&1 & pid=$!; for i in $(seq 1 600); do grep -q 'Varnholt.Scenorama started' "
      "\"$out\" && break; sleep 0.1; done; kill -INT $pid; wait $pid; echo \"exit=$?\"; "
      "cat \"$out\"; rm -f \"$out\"";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
  EXPECT_NE(output.find("the load was stopped before"), std::string::npos) << output;
}

TEST(KinetraModels, AnInterruptStopsASingleModelsRead) {
  // One VRML model of 1.5 million points read for seconds: SIGTERM (as Ctrl+C) stops the read
  // itself, not only the load after it, and the run ends in order.
  ScratchFolder folder("kinetra_long_model");
  const std::filesystem::path model = folder.path() / "large.wrl";
  {
    std::ofstream out(model, std::ios::binary);
    out << "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [\n";
    constexpr int kPoints = 1500000;
    char line[64];
    for (int i = 0; i < kPoints; ++i) {
      std::snprintf(line, sizeof line, "%d.123456 %d.654321 %d.5,\n", i % 977, i % 991, i % 997);
      out << line;
    }
    out << "] }\ncoordIndex [\n";
    for (int i = 0; i + 2 < kPoints; i += 3) out << i << ' ' << i + 1 << ' ' << i + 2 << " -1\n";
    out << "] } }\n";
  }
  const std::filesystem::path scene = folder.path() / "large.xml";
  WriteFile(scene, SceneOf({model}));
  // The log (at level info) says when the read begins.
  const std::filesystem::path log = folder.path() / "run.log";
  kinetra_testing::BackgroundKinetra kinetra(
      {"--offscreen", "--seconds", "600", "--log", log.string(), scene.string()},
      folder.path() / "kinetra.log", {"KT_LOG_LEVEL=info"});
  ASSERT_TRUE(kinetra_testing::WaitFor(
      [&] {
        return kinetra_testing::ReadText(log).find("reading the model file \"" + model.string()) !=
               std::string::npos;
      },
      120))
      << kinetra.Output();
  kinetra.Signal(SIGTERM);
  EXPECT_EQ(kinetra.Wait(120), 0) << kinetra.Output();
  const std::string output = kinetra.Output();
  EXPECT_NE(output.find(model.string() + ": the read was interrupted"), std::string::npos)
      << output;
  EXPECT_NE(output.find("[Scenorama 565]: The model file \"" + model.string()), std::string::npos)
      << output;
  EXPECT_NE(output.find("\n0 idle cycles run"), std::string::npos) << "no idle cycle ran\n"
                                                                   << output;
}

}  // namespace
