// The model reader: the VRML97 subset, the COLLADA extra data, the reader options and bad files.
#include "kt/modelreader/model_reader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <osg/AutoTransform>
#include <osg/ComputeBoundsVisitor>
#include <osg/CullFace>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LOD>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ProxyNode>
#include <osg/Switch>
#include <osg/Texture>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgUtil/Optimizer>
#include <set>

#include "kt/base/text.h"

namespace {

namespace fs = std::filesystem;
using kt::modelreader::ModelReadResult;
using kt::modelreader::ReadOptions;
using kt::modelreader::ReadVrml;

// A unit square in the xz plane as the geometry of a Shape.
constexpr const char* kSquare =
    "geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 0 1, 0 0 1 ] }"
    " coordIndex [ 0 1 2 3 -1 ] }";

std::string Vrml(const std::string& body) { return "#VRML V2.0 utf8\n" + body + "\n"; }

// Runs the text reader with no file behind it. The name "test.wrl" shows up in front of error
// messages, and the folder is one that does not exist, so a relative url becomes a path the tests
// can predict while nothing can be loaded from it by accident.
ModelReadResult Read(const std::string& body, const ReadOptions& options = ReadOptions()) {
  return ReadVrml(Vrml(body), "test.wrl", "/nonexistent", options, nullptr);
}

// Returns the matches in depth-first order with a parent before its children, so index 0 is the
// outermost or first match and tests may address results by position. A node that hangs under two
// parents is listed twice, once per path, which is how the tests recognise sharing.
template <typename T>
std::vector<T*> Collect(osg::Node* node) {
  // The traversal mode covers all children, including those a Switch hides or a LOD would not draw
  // at some distance. Tests that want only what is visible use ShapesSeenFrom instead.
  struct Collector : osg::NodeVisitor {
    Collector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Node& n) override {
      if (auto* t = dynamic_cast<T*>(&n)) found.push_back(t);
      traverse(n);
    }
    // Handles a Geode without calling traverse: its drawables are tested in the loop below, so a
    // drawable is added once per visit to its Geode, whether or not the scene graph library also
    // treats drawables as nodes. Going through the base class pointer lets the same cast serve
    // every T.
    void apply(osg::Geode& geode) override {
      if (auto* t = dynamic_cast<T*>(static_cast<osg::Node*>(&geode))) found.push_back(t);
      for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
        if (auto* t = dynamic_cast<T*>(static_cast<osg::Object*>(geode.getDrawable(i)))) {
          found.push_back(t);
        }
      }
    }
    // Plain pointers that hold no reference. They are good only while the scene graph that was
    // walked is alive, so the caller has to keep the read result for as long as it uses the list.
    std::vector<T*> found;
  } collector;
  node->accept(collector);
  return collector.found;
}

// Follows one shape through a DEF under a translated and rotated transform and a USE of it under a
// nested scale. The walk reaches "body" by two paths, so two Geodes are listed, and equal pointers
// prove that the second is a reference and not a copy.
TEST(VrmlTest, ShapesTransformsAndDefUse) {
  const ModelReadResult result = Read(
      "DEF car Transform { translation 1 2 3 rotation 0 1 0 1.5707963 children [\n"
      "  DEF body Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
      "    " + std::string(kSquare) + " }\n"
      "  Transform { scale 2 2 2 children [ USE body ] }\n"
      "] }");
  ASSERT_TRUE(result.node) << result.error;
  const auto transforms = Collect<osg::MatrixTransform>(result.node.get());
  ASSERT_EQ(transforms.size(), 2u);
  EXPECT_EQ(transforms[0]->getName(), "car");
  // The point (1, 0, 0) turns a quarter about y to (0, 0, -1), then moves by (1, 2, 3).
  const osg::Vec3 moved = osg::Vec3(1, 0, 0) * transforms[0]->getMatrix();
  EXPECT_NEAR(moved.x(), 1.0f, 1e-5);
  EXPECT_NEAR(moved.y(), 2.0f, 1e-5);
  EXPECT_NEAR(moved.z(), 2.0f, 1e-5);
  const auto geodes = Collect<osg::Geode>(result.node.get());
  ASSERT_EQ(geodes.size(), 2u);
  EXPECT_EQ(geodes[0], geodes[1]) << "USE shares the node";
  EXPECT_EQ(geodes[0]->getName(), "body");
  const osg::Geometry* geometry = geodes[0]->getDrawable(0)->asGeometry();
  // The four corners 0 1 2 3 are split into two triangles with three vertices each, without
  // sharing corners: 3 + 3 = 6. A reader that indexed the shared corners would give 4 here.
  EXPECT_EQ(geometry->getVertexArray()->getNumElements(), 6u) << "a quad is two triangles";
  ASSERT_NE(geometry->getNormalArray(), nullptr) << "facet normals";
  // The first triangle runs (0,0,0), (1,0,0), (1,0,1). Its edges from the first corner are (1,0,0)
  // and (1,0,1), and their cross product is (0,-1,0), so a counterclockwise face in the xz plane
  // looks towards negative y. A reversed winding would turn the sign.
  EXPECT_NEAR(static_cast<const osg::Vec3Array*>(geometry->getNormalArray())->at(0).y(), -1.0f,
              1e-5);
  const auto* material = dynamic_cast<const osg::Material*>(
      geometry->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->getDiffuse(osg::Material::FRONT), osg::Vec4(1, 0, 0, 1));
  // The material in the text sets only diffuseColor. This value and the ambient and specular ones
  // below therefore come from the way the default ReadOptions treat a material, and a change to
  // those defaults shows up here.
  EXPECT_FLOAT_EQ(material->getShininess(osg::Material::FRONT), 30.0f) << "useShininess";
  EXPECT_FLOAT_EQ(material->getAmbient(osg::Material::FRONT).x(), 0.7f) << "useAmbientIntensity";
  EXPECT_FLOAT_EQ(material->getSpecular(osg::Material::FRONT).x(), 1.0f) << "useSpecularity";
}

// With ccw FALSE the corners 0 1 2 must come out as 0 2 1, and everything attached to a corner has
// to move with it. The face also leaves out the closing -1 in coordIndex while colorIndex has one,
// so both spellings of the end of a list are read.
TEST(VrmlTest, PerVertexDataWindingAndCreases) {
  const ModelReadResult result = Read(
      "Shape { geometry IndexedFaceSet { ccw FALSE solid FALSE creaseAngle 1.0\n"
      "  coord Coordinate { point [ 0 0 0, 1 0 0, 1 0 1 ] } coordIndex [ 0 1 2 ]\n"
      "  color Color { color [ 1 0 0, 0 1 0 ] } colorIndex [ 1 0 1 -1 ]\n"
      "  texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1 ] }\n"
      "} }");
  ASSERT_TRUE(result.node) << result.error;
  const auto geometries = Collect<osg::Geometry>(result.node.get());
  ASSERT_EQ(geometries.size(), 1u);
  const osg::Geometry* geometry = geometries[0];
  const auto* vertices = static_cast<const osg::Vec3Array*>(geometry->getVertexArray());
  ASSERT_EQ(vertices->size(), 3u);
  // After the turn the second vertex is point 2, (1,0,1). Without it the second vertex would be
  // point 1, (1,0,0).
  EXPECT_EQ(vertices->at(1), osg::Vec3(1, 0, 1)) << "clockwise corners are turned round";
  const auto* colors = static_cast<const osg::Vec4Array*>(geometry->getColorArray());
  ASSERT_NE(colors, nullptr);
  EXPECT_EQ(colors->at(0), osg::Vec4(0, 1, 0, 1));
  // The colour indices 1 0 1 belong to corners 0 1 2. Turned round, the order is corner 0, corner
  // 2, corner 1, which picks green, green, red. If the colours stayed in file order while the
  // vertices turned, this second entry would be red.
  EXPECT_EQ(colors->at(1), osg::Vec4(0, 1, 0, 1)) << "corner 2's colour index";
  // No texCoordIndex is given, so the texture coordinates are picked with the coordIndex list, as
  // VRML97 lays down.
  EXPECT_NE(geometry->getTexCoordArray(0), nullptr);
  EXPECT_NE(geometry->getNormalArray(), nullptr) << "smoothed by the crease angle";
  // solid FALSE means both sides can be seen, so back-face culling has to be switched off
  // explicitly on this geometry instead of being inherited from the scene.
  EXPECT_EQ(geometry->getStateSet()->getMode(GL_CULL_FACE), osg::StateAttribute::OFF);
}

// One info list carries three kinds of string: an attribute block, which is handed on with its
// escaped quotes undone, a shader line that ties a node name to a shader name, and free text,
// which is ignored. The WorldInfo stands before the DEF it names, so the name can only be resolved
// once later nodes are known.
TEST(VrmlTest, WorldInfoGivesTheBlockAndShaderNames) {
  ReadOptions options;
  options.returnShaders = true;
  const ModelReadResult result = Read(
      "WorldInfo { info [ \"<vhattr:Attribute "
      "name=\\\"name\\\"><vhattr:value>Sign</vhattr:value></vhattr:Attribute>\"\n"
      "  \"shader plate CarPaint\" \"just a note\" ] }\n"
      "DEF plate Shape { " + std::string(kSquare) + " }\n"
      "DEF pole Shape { " + std::string(kSquare) + " }",
      options);
  ASSERT_TRUE(result.node) << result.error;
  EXPECT_EQ(result.attributes,
            "<vhattr:Attribute name=\"name\"><vhattr:value>Sign</vhattr:value></vhattr:Attribute>");
  ASSERT_EQ(result.shaders.size(), 1u);
  EXPECT_EQ(result.shaders[0].second, "CarPaint");
  // The pair holds the drawable itself and not its name. The plate is defined before the pole, so
  // it is the first geometry the walk finds, and the pole gets no entry because no shader line
  // names it.
  EXPECT_EQ(result.shaders[0].first.get(), Collect<osg::Geometry>(result.node.get())[0]);
  options.returnShaders = false;
  // The same kind of shader line with the option off gives an empty list and no error. It also
  // writes info as a single string without brackets, which VRML allows for a list of one.
  EXPECT_TRUE(Read("WorldInfo { info \"shader plate CarPaint\" }\nDEF plate Shape { " +
                       std::string(kSquare) + " }",
                   options)
                  .shaders.empty());
}

// Neither file exists, so loading is switched off and only names and paths are compared. Both
// Inlines of the group end up in a single proxy that carries the group's own name, each with a
// named child in the position of its file name.
TEST(VrmlTest, InlinesGatherInANamedProxyNode) {
  ReadOptions options;
  options.autoloadProxies = false;
  options.makerPath = "/lib/maker";
  const ModelReadResult result = Read(
      "DEF crossing Group { children [ DEF left Inline { url \"parts/a.wrl\" }\n"
      "  DEF right Inline { url \"%Varnholt_Objects%\\\\b.wrl\" } ] }",
      options);
  ASSERT_TRUE(result.node) << result.error;
  const auto proxies = Collect<osg::ProxyNode>(result.node.get());
  ASSERT_EQ(proxies.size(), 1u);
  ASSERT_EQ(proxies[0]->getNumChildren(), 2u);
  EXPECT_EQ(proxies[0]->getName(), "crossing");
  EXPECT_EQ(proxies[0]->getChild(0)->getName(), "left");
  EXPECT_EQ(proxies[0]->getChild(1)->getName(), "right");
  EXPECT_EQ(proxies[0]->getFileName(0), "/nonexistent/parts/a.wrl");
  // The C++ literal leaves two backslashes in the VRML text, which a VRML string reads as one. The
  // placeholder between the percent signs is replaced by makerPath and the backslash becomes a
  // slash, giving a path that does not depend on the folder of the model.
  EXPECT_EQ(proxies[0]->getFileName(1), "/lib/maker/b.wrl");
}

// With vrmlTransform off, the transform at the top of the file is not built into the model, while
// a transform nested inside it is kept with its own matrix. The two translations lie on different
// axes, so the check below also shows which one stayed and that they were not merged.
TEST(VrmlTest, TopLevelTransformsAreLeftToTheBodyWithoutTheVrmlTransform) {
  ReadOptions options;
  options.vrmlTransform = false;
  const ModelReadResult result = Read(
      "DEF placed Transform { translation 5 0 0 children [ Transform { translation 0 1 0 } ] }",
      options);
  ASSERT_TRUE(result.node) << result.error;
  const auto transforms = Collect<osg::MatrixTransform>(result.node.get());
  ASSERT_EQ(transforms.size(), 1u) << "only the inner transform stays";
  EXPECT_EQ(transforms[0]->getMatrix().getTrans(), osg::Vec3d(0, 1, 0));
}

// The names of the Shapes a traversal reaches from an eye at the given distance along +z: the
// active children of switches and levels of detail only.
std::vector<std::string> ShapesSeenFrom(osg::Node* node, float distance) {
  // Stands in for a renderer without drawing anything. In the active-children mode a Switch passes
  // the visitor on to its enabled children only, and a LOD asks the visitor for the distance and
  // passes it to the levels whose range holds it.
  struct Eye : osg::NodeVisitor {
    explicit Eye(float d) : osg::NodeVisitor(TRAVERSE_ACTIVE_CHILDREN), eye(0, 0, d) {}
    // The base visitor answers zero here, which would leave every LOD at its nearest level, so the
    // override is needed. The position is used as the LOD gives it: this visitor gathers no
    // matrices from transforms above, so distances are in the LOD's own coordinates.
    float getDistanceToViewPoint(const osg::Vec3& position, bool) const override {
      return (position - eye).length();
    }
    // Stops at the Geode, since its name is all that is wanted. Names are added in traversal
    // order, so the expected lists must follow the order in which the shapes are written in the
    // file.
    void apply(osg::Geode& geode) override { names.push_back(geode.getName()); }
    osg::Vec3 eye;
    std::vector<std::string> names;
  } eye(distance);
  node->accept(eye);
  return eye.names;
}

// Makes a shape that can be told apart after reading: the DEF name becomes the name of the Geode,
// which is what ShapesSeenFrom reports.
std::string NamedShape(const std::string& name) {
  return "DEF " + name + " Shape { " + kSquare + " }";
}

// The Inline sits between the two shapes on purpose. If it were dropped or gathered elsewhere, "c"
// would slip to index 1 and whichChoice 2 would show nothing. Index 3 is the first one past the
// three choices, and 99 is far past them: both show nothing and are no error.
TEST(VrmlTest, ASwitchShowsOnlyItsChoice) {
  struct Case {
    const char* which;  // the whichChoice field, or "" for none
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"", {}},
      {"whichChoice -1", {}},
      {"whichChoice 0", {"a"}},
      {"whichChoice 2", {"c"}},
      {"whichChoice 3", {}},
      {"whichChoice 99", {}},
  };
  ReadOptions options;
  // The inlined file does not exist. Left unloaded, it remains as a proxy that holds its place
  // among the choices, which the cast to ProxyNode below confirms.
  options.autoloadProxies = false;
  for (const Case& c : cases) {
    const ModelReadResult result =
        Read("DEF lights Switch { " + std::string(c.which) + " choice [ " + NamedShape("a") +
                 " DEF part Inline { url \"b.wrl\" } " + NamedShape("c") + " ] }",
             options);
    ASSERT_TRUE(result.node) << result.error;
    const auto switches = Collect<osg::Switch>(result.node.get());
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0]->getName(), "lights");
    ASSERT_EQ(switches[0]->getNumChildren(), 3u) << "every choice is kept, an Inline in its place";
    EXPECT_NE(dynamic_cast<osg::ProxyNode*>(switches[0]->getChild(1)), nullptr);
    EXPECT_EQ(ShapesSeenFrom(result.node.get(), 1.0f), c.seen) << c.which;
  }
}

// Checks how many levels and ranges are paired when their numbers differ. With ranges 10 and 50,
// three levels cover 0 to 10, 10 to 50 and everything beyond. With two levels for the same ranges,
// the second one takes both of the outer spans, so 20 and 500 give the same answer.
TEST(VrmlTest, LevelsOfDetailFollowTheDistanceToTheCentre) {
  struct Case {
    // The word LOD2 in some entries is not VRML. It is a marker for the loop below, which cuts it
    // out of the text and takes the list of two levels in place of the list of three.
    const char* fields;
    float distance;  // from the centre (the eye stands on +z, the centre at z = 2)
    std::vector<std::string> seen;
  };
  const std::string three =
      "level [ " + NamedShape("near") + " " + NamedShape("middle") + " " + NamedShape("far") + " ]";
  const std::string two = "level [ " + NamedShape("near") + " " + NamedShape("far") + " ]";
  const Case cases[] = {
      {"range [ 10 50 ] ", 5.0f, {"near"}},
      {"range [ 10 50 ] ", 20.0f, {"middle"}},
      {"range [ 10 50 ] ", 500.0f, {"far"}},
      // Fewer levels than ranges: the last level stays for every greater distance.
      {"range [ 10 50 ] LOD2", 20.0f, {"far"}},
      {"range [ 10 50 ] LOD2", 500.0f, {"far"}},
      // More levels than ranges: the extra ones are never drawn.
      {"range [ 10 ] ", 500.0f, {"middle"}},
      // No ranges: the first level at every distance.
      {"", 1e6f, {"near"}},
  };
  for (const Case& c : cases) {
    std::string fields = c.fields;
    const bool two_levels = fields.find("LOD2") != std::string::npos;
    // The marker has to go before the text is read, as the reader would meet it as an unknown
    // field of the LOD node.
    if (two_levels) fields.erase(fields.find("LOD2"));
    const ModelReadResult result =
        Read("DEF tree LOD { center 0 0 2 " + fields + (two_levels ? two : three) + " }");
    ASSERT_TRUE(result.node) << result.error;
    const auto lods = Collect<osg::LOD>(result.node.get());
    ASSERT_EQ(lods.size(), 1u);
    EXPECT_EQ(lods[0]->getName(), "tree");
    EXPECT_EQ(lods[0]->getCenter(), osg::Vec3(0, 0, 2));
    // The centre lies at z = 2, so an eye at 2 + distance is exactly that distance away from it.
    // For a distance of 5 the eye stands at z = 7; a reader that lost the centre would measure 7
    // from the origin, and the getCenter check above catches that.
    EXPECT_EQ(ShapesSeenFrom(result.node.get(), 2.0f + c.distance), c.seen)
        << c.fields << " at " << c.distance;
  }
}

// Three billboards cover the three readings of axisOfRotation: left out, which means y; all zero,
// which means facing the screen instead of turning about an axis; and a vector that is not of unit
// length, where 2 0 0 must become 1 0 0. The last one has no children and still gives a node.
TEST(VrmlTest, BillboardsTurnTheirChildrenTowardsTheViewer) {
  const ModelReadResult result = Read("DEF sign Billboard { children [ " + NamedShape("plate") +
                                      " ] }\n"
                                      "DEF label Billboard { axisOfRotation 0 0 0 children [ " +
                                      NamedShape("text") +
                                      " ] }\n"
                                      "Billboard { axisOfRotation 2 0 0 }");
  ASSERT_TRUE(result.node) << result.error;
  const auto billboards = Collect<osg::AutoTransform>(result.node.get());
  ASSERT_EQ(billboards.size(), 3u);
  EXPECT_EQ(billboards[0]->getName(), "sign");
  EXPECT_EQ(billboards[0]->getAutoRotateMode(), osg::AutoTransform::ROTATE_TO_AXIS);
  EXPECT_EQ(billboards[0]->getAxis(), osg::Vec3(0, 1, 0)) << "about y by default";
  EXPECT_EQ(billboards[0]->getNormal(), osg::Vec3(0, 0, 1)) << "the local z axis faces the viewer";
  ASSERT_EQ(billboards[0]->getNumChildren(), 1u);
  EXPECT_EQ(billboards[0]->getChild(0)->getName(), "plate");
  EXPECT_EQ(billboards[1]->getAutoRotateMode(), osg::AutoTransform::ROTATE_TO_SCREEN)
      << "a zero axis aligns with the screen";
  EXPECT_EQ(billboards[2]->getAxis(), osg::Vec3(1, 0, 0)) << "the axis is normalised";
}

// An optimiser pass may flatten static transforms, merge groups and remove nodes that look
// redundant. This makes sure that nodes which choose or turn their children at draw time come
// through such a pass with their behaviour intact, by comparing what is seen from near and from
// far afterwards.
TEST(VrmlTest, SwitchesLevelsAndBillboardsSurviveTheAssetManagersOptimiser) {
  const ModelReadResult result = Read(
      "Transform { translation 0 0 -3 children [\n"
      "  Switch { whichChoice 1 choice [ " +
      NamedShape("off") + " " + NamedShape("on") +
      " ] }\n"
      "  LOD { range [ 10 ] level [ " +
      NamedShape("near") + " " + NamedShape("far") +
      " ] }\n"
      "  Billboard { children [ Transform { translation 1 0 0 children [ " +
      NamedShape("plate") + " ] } ] } ] }");
  ASSERT_TRUE(result.node) << result.error;
  osgUtil::Optimizer optimizer;
  optimizer.optimize(result.node.get(), 0x110F9);  // the asset manager's options
  // The switch gives "on" from either eye, so the two lists differ only in the level of detail.
  // The outer translation of -3 may have been moved into the LOD centre by now. The distance is
  // then 4 instead of 1, and 103 instead of 100, which stays on the same side of the range 10.
  EXPECT_EQ(ShapesSeenFrom(result.node.get(), 1.0f),
            (std::vector<std::string>{"on", "near", "plate"}));
  EXPECT_EQ(ShapesSeenFrom(result.node.get(), 100.0f),
            (std::vector<std::string>{"on", "far", "plate"}));
  const auto billboards = Collect<osg::AutoTransform>(result.node.get());
  ASSERT_EQ(billboards.size(), 1u);
  // The plate keeps its offset from the billboard's pivot (nothing is flattened through it).
  const auto plates = Collect<osg::Geode>(billboards[0]);
  ASSERT_EQ(plates.size(), 1u);
  osg::NodePathList paths = plates[0]->getParentalNodePaths(billboards[0]);
  ASSERT_EQ(paths.size(), 1u);
  // The path starts with the billboard, and that first node is left out because its matrix depends
  // on the viewer. What remains is the fixed placement below the pivot, which may be one
  // transform, or none if the optimiser moved the offset into the vertices.
  const osg::Matrix local =
      osg::computeLocalToWorld(osg::NodePath(paths[0].begin() + 1, paths[0].end()));
  const osg::BoundingBox box = plates[0]->getBoundingBox();
  // The square reaches from x = 0 to 1, so its middle is 0.5, and the translation inside the
  // billboard adds 1. The sum is 1.5 whether the offset is still in a transform or already in the
  // vertices, so the check does not depend on how the optimiser left it.
  EXPECT_NEAR((box.center() * local).x(), 1.5f, 1e-4);
}

TEST(VrmlTest, ABadFileGivesAClearErrorAndNoModel) {
  struct Case {
    std::string text;
    // A part of the message, searched for anywhere in it. Entries that give only the file and line
    // leave the wording after it open.
    const char* error;
  };
  const std::string square(kSquare);
  const Case cases[] = {
      {"Shape {}", "test.wrl:1: not a VRML97 file"},
      {"#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 ]", "test.wrl:2:"},
      {Vrml("WorldInfo { title \"open"), "unterminated string"},
      {Vrml("Group { children [ Shape { } }"), "test.wrl:2:"},
      {Vrml("USE nothing"), "USE of undefined name \"nothing\""},
      {Vrml("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 1 1 0 ] }\n"
            "  coordIndex [ 0 1 7 ] } }"),
       "test.wrl:3: coordIndex 7 out of range (3 points)"},
      {Vrml("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 ] }"
            " coordIndex [ 0 1 2 ] } }"),
       "multiple of 3"},
      {Vrml("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 1 1 0 ] }"
            " coordIndex [ 0 1 2 ] normal Normal { vector [ 0 1 0 ] } normalIndex [ 0 0 4 ] } }"),
       "normal index 4 out of range"},
      {Vrml("Transform { translation 1e999 0 0 }"), "bad number"},
      {Vrml("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] } "
            "coordIndex [ 0 -2 ] } }"),
       "coordIndex -2 out of range"},
      {Vrml("WorldInfo { info \"shader ghost CarPaint\" }"), "which no node defines"},
      {Vrml("Group { children [ Inline { } ] }"), "Inline without url"},
      {Vrml("LOD { range [ 10 5 ] level [ Group { } Group { } Group { } ] }"),
       "LOD ranges must be non-negative and must not decrease"},
      {Vrml("LOD { range [ -1 ] }"), "LOD ranges must be non-negative"},
      {Vrml("Switch { choice [ Inline { } ] }"), "Inline without url"},
      {Vrml("Shape { appearance { } }"), "test.wrl:2: field value expected"},
      {Vrml("Shape { appearance Appearance ] }"), "'{' expected after Appearance"},
      {Vrml(std::string(5000, '[')), "test.wrl:2:"},
      {Vrml(std::string(3000, ' ') + "Group { children [ " +
            [] {
              std::string deep;
              // 300 groups inside one another, never closed. The depth limit has to stop the
              // reader on the way down, before it reaches the missing brackets, or the message
              // would be about the end of the file.
              for (int i = 0; i < 300; ++i) deep += "Group { children [ ";
              return deep;
            }()),
       "nested too deeply"},
  };
  for (const Case& c : cases) {
    // Calls the reader directly and not through Read, because the first two texts bring their own
    // first line: one to test a missing header, the other to control the line count.
    const ModelReadResult result = ReadVrml(c.text, "test.wrl", "/", ReadOptions(), nullptr);
    EXPECT_FALSE(result.node) << c.text;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.text << "\n -> " << result.error;
    // A file that fails must not hand over half of its results: neither a node nor an attribute
    // block may be left in the result next to the error.
    EXPECT_TRUE(result.attributes.empty());
  }
}

TEST(VrmlTest, NestedUsesAreBoundedByTheSceneTheyExpandTo) {
  // 3 KB: every level uses the one below four times, 4^30 shapes in all (the reader and every
  // walk over the scene graph would run for ever); chained USEs also nest the scene deeper than
  // any of its lines does.
  std::string fan = "DEF a0 Shape { " + std::string(kSquare) + " }\n";
  // Each level holds four uses of the level below, so a1 stands for 4 shapes, a2 for 16 and a10
  // for 1 048 576, which already passes the limit of 1 000 000. The text grows by one short line
  // per level, so only a count of the expanded scene can notice it.
  for (int i = 1; i <= 30; ++i) {
    const std::string below = "USE a" + std::to_string(i - 1);
    fan += "DEF a" + std::to_string(i) + " Group { children [ " + below + " " + below + " " +
           below + " " + below + " ] }\n";
  }
  std::string deep = "DEF d0 Group { children [ Shape { " + std::string(kSquare) + " } ] }\n";
  // Every line opens a single group, so the depth of brackets in the text stays small. The depth
  // of the scene grows by one with each USE and reaches about 300 at the last line, which is why
  // the limit has to add the depth of a used node to the place where it is used.
  for (int i = 1; i <= 300; ++i) {
    deep += "DEF d" + std::to_string(i) + " Group { children [ USE d" + std::to_string(i - 1) +
            " ] }\n";
  }
  struct Case {
    const char* what;
    std::string body;
    const char* error;
  };
  const Case cases[] = {
      {"uses that fan out", fan, "expands to more than 1000000 nodes"},
      {"uses that nest", deep, "nested too deeply (every USE counted)"},
  };
  for (const Case& c : cases) {
    // Pins down that the texts are small. If someone lengthened them, they could be refused for
    // another reason and the test would no longer show that a short file can describe an enormous
    // scene.
    ASSERT_LT(c.body.size(), 16000u) << c.what;
    const ModelReadResult result = Read(c.body);
    EXPECT_FALSE(result.node) << c.what;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.what << ": " << result.error;
  }
  // Within the budget the uses stay shared.
  const ModelReadResult shared = Read("DEF a Shape { " + std::string(kSquare) +
                                      " }\nDEF b Group { children [ USE a USE a ] }\n"
                                      "Group { children [ USE b USE b USE b ] }");
  ASSERT_TRUE(shared.node) << shared.error;
}

// Sensors, interpolators, scripts and routes have no part in a still model, but the parser has to
// get past them without losing its place. The Script is the hard one: it declares its own fields,
// and the type word in front of each name is what tells how many values follow.
TEST(VrmlTest, RoutesAndScriptInterfacesAreReadPast) {
  const ModelReadResult result = Read(
      "DEF clock TimeSensor { cycleInterval 4 loop TRUE }\n"
      "DEF turn OrientationInterpolator { key [ 0 1 ] keyValue [ 0 1 0 0, 0 1 0 3.14 ] }\n"
      "DEF script Script { eventIn SFFloat set_fraction eventOut SFRotation value_changed\n"
      "  field SFFloat speed 2.5 exposedField SFBool on TRUE url \"javascript: \" }\n"
      "DEF part Transform { children [ Shape { " +
      std::string(kSquare) +
      " } ] }\n"
      "ROUTE clock.fraction_changed TO turn.set_fraction\n"
      "ROUTE turn.value_changed TO part.set_rotation");
  ASSERT_TRUE(result.node) << result.error;
  EXPECT_EQ(Collect<osg::Geometry>(result.node.get()).size(), 1u);
}

TEST(VrmlTest, AnErrorQuotesItsLine) {
  // Route lines that are not routes: each is told with its line (a bad one once said only
  // 'bad number ".f"').
  const std::pair<const char*, const char*> routes[] = {
      {"ROUTE a.b TO c..d", "test.wrl:4: event name expected in \"ROUTE a.b TO c..d\""},
      {"ROUTE clock.f TO .f",
       "test.wrl:4: route's destination node expected in \"ROUTE clock.f TO .f\""},
      {"ROUTE a.b c.d", "test.wrl:4: TO expected in a route in \"ROUTE a.b c.d\""},
      {"ROUTE a TO b.c",
       "test.wrl:4: '.' and an event name expected after the route's source node in \"ROUTE a "
       "TO b.c\""},
  };
  for (const auto& [line, error] : routes) {
    const ModelReadResult result = Read("Group { children [ ]\n}\n" + std::string(line) + "\n");
    EXPECT_FALSE(result.node) << line;
    EXPECT_NE(result.error.find(error), std::string::npos) << result.error;
  }
  // The length is given because the bytes end in a zero, and a string made from the bare literal
  // would stop before it. The first two bytes mark gzip data, which the reader must recognise and
  // name instead of complaining about a missing VRML header.
  const ModelReadResult gzip =
      ReadVrml(std::string("\x1f\x8b\x08\x00", 4), "packed.wrl", "/", ReadOptions(), nullptr);
  EXPECT_NE(gzip.error.find("gzip-compressed"), std::string::npos) << gzip.error;
}

// ---- Through the reader registry ------------------------------------------------------------

class RegistryTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so registering the reader has to bear being repeated
  // within one process. The folder name holds the process id, which keeps test runs that happen at
  // the same time apart, and what an earlier run left under that name is cleared first.
  void SetUp() override {
    kt::modelreader::RegisterModelReader();
    folder_ = fs::temp_directory_path() / ("kt_modelreader_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // A fresh options object for each test. The reader hands results back through it as plugin
    // data, so an object shared between tests would let one test see the attributes, shader map or
    // left-out list of another.
    options_ = new osgDB::Options;
    options_->setPluginStringData("kinetraAssignsShaders", "1");
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Creates missing folders first, so a name such as "parts/part.wrl" works. The stream is a
  // temporary that is closed at the end of its statement, so the content is on disk before the
  // path is returned. The text is written byte for byte here, and PNG data with zero bytes goes
  // through it too.
  std::string Write(const std::string& name, const std::string& text) {
    fs::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name) << text;
    return (folder_ / name).string();
  }
  // Goes through the registry, as an application would, so the tests also cover the choice of
  // reader by extension and the way results travel. Everything beyond the node and the message
  // comes back in options_, where a later read in the same test replaces it.
  osgDB::ReaderWriter::ReadResult ReadFile(const std::string& file) {
    return osgDB::Registry::instance()->readNode(file, options_.get());
  }
  fs::path folder_;
  osg::ref_ptr<osgDB::Options> options_;
};

// The extension is in capitals, so the reader must be chosen without regard to case. Results that
// do not fit into a node are expected in the options under two keys: the attribute block as a
// string and the shader map as a plain pointer.
TEST_F(RegistryTest, AVrmlFileWritesBlockAndShaderMapIntoTheOptions) {
  const std::string file = Write(
      "sign.WRL", Vrml("WorldInfo { info [ \"<vhattr:Attribute name=\\\"a\\\"/>\" "
                       "\"shader s Paint\" ] }\nDEF s Shape { " + std::string(kSquare) + " }"));
  osgDB::ReaderWriter::ReadResult result = ReadFile(file);
  ASSERT_TRUE(result.validNode()) << result.message();
  EXPECT_EQ(options_->getPluginStringData("xmlAttributes"), "<vhattr:Attribute name=\"a\"/>");
  // Plugin data is stored as an untyped pointer, so this cast has to name exactly the type the
  // reader stored. The map belongs to the options' side of the exchange and is only looked at
  // here.
  const auto* map =
      static_cast<const kt::modelreader::ShaderNodeMap*>(options_->getPluginData("shaderNodes"));
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->size(), 1u);
  EXPECT_EQ(map->begin()->second, "Paint");
  // The model is held by the read result and by this pointer, so it is destroyed only when both
  // have let go. The drawable then loses its parent Geode, and a parent count of zero shows that
  // the graph is gone while the map's own reference still keeps the drawable alive to be asked.
  osg::ref_ptr<osg::Node> keep = result.getNode();
  result = osgDB::ReaderWriter::ReadResult();
  keep = nullptr;
  // The map's drawables live as long as the options do.
  EXPECT_EQ(map->begin()->first->getNumParents(), 0u);
}

TEST_F(RegistryTest, AutoloadedInlinesAreReadAndNamed) {
  // The second Inline names the file that contains it. With loading switched on, the read has to
  // notice this and come to an end instead of opening the file again and again. The first Inline
  // must still be loaded, and its content takes the DEF name p1.
  Write("parts/part.wrl", Vrml("Shape { " + std::string(kSquare) + " }"));
  const std::string file = Write("group.wrl", Vrml("DEF g Group { children [ DEF p1 Inline { url "
                                                   "\"parts/part.wrl\" } DEF self Inline { url "
                                                   "\"group.wrl\" } ] }"));
  options_->setPluginStringData("autoloadProxies", "1");
  osgDB::ReaderWriter::ReadResult result = ReadFile(file);
  ASSERT_TRUE(result.validNode()) << result.message();
  const auto proxies = Collect<osg::ProxyNode>(result.getNode());
  ASSERT_FALSE(proxies.empty());
  EXPECT_EQ(proxies[0]->getChild(0)->getName(), "p1");
  EXPECT_EQ(Collect<osg::Geometry>(proxies[0]->getChild(0)).size(), 1u);
  EXPECT_EQ(options_->getPluginStringData("xmlAttributes"), "") << "the part's read is its own";
}

TEST_F(RegistryTest, BadFilesGiveErrorsAndNoModel) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"broken.wrl", Vrml("Group { children [ "), "broken.wrl:3:"},
      {"text.dae", "not xml at all <", "not well-formed XML"},
      {"other.dae", "<?xml version=\"1.0\"?><scene/>", "not a COLLADA file"},
      {"ghost.dae",
       "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
       "version=\"1.4.1\"><library_visual_scenes><visual_scene id=\"s\"><node name=\"n\"><extra>"
       "<technique profile=\"Kinetra\"><shader>X</shader></technique></extra></node>"
       "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
       "</COLLADA>",
       "names node \"n\", which has no geometry"},
      {"badtexture.dae",
       "<?xml version=\"1.0\"?><COLLADA><library_visual_scenes><visual_scene><node name=\"n\">"
       "<extra><technique profile=\"Kinetra\"><texture unit=\"99\">a.png</texture></technique>"
       "</extra></node></visual_scene></library_visual_scenes></COLLADA>",
       "unit from 0 to 15"},
  };
  for (const Case& c : cases) {
    // All cases share one options object, so the string is emptied before each read. Otherwise
    // text from an earlier case could make the check after the read fail, or hide which file wrote
    // it.
    options_->setPluginStringData("xmlAttributes", "");
    osgDB::ReaderWriter::ReadResult result = ReadFile(Write(c.name, c.text));
    EXPECT_FALSE(result.validNode()) << c.name;
    EXPECT_NE(result.message().find(c.error), std::string::npos) << c.name << ": "
                                                                 << result.message();
    EXPECT_EQ(options_->getPluginStringData("xmlAttributes"), "");
  }
}

// A COLLADA document with one triangle mesh: `positions` floats (as declared and as held), an
// accessor of `count` points, and the triangles' indices; `nodes` goes into the visual scene.
std::string Collada(
    const std::string& positions_count, int positions_held, const std::string& accessor_count,
    const std::string& indices,
    const std::string& nodes = "<node id=\"n\"><instance_geometry url=\"#g\"/></node>") {
  // The values repeat 0 to 6, so nine of them give the points (0,1,2), (3,4,5) and (6,0,1), with a
  // lowest x and y of 0. Other tests rely on those minima and search for this exact run of digits.
  // The two counts are strings so that they can hold numbers too large for an int.
  std::string values;
  for (int i = 0; i < positions_held; ++i) values += (i > 0 ? " " : "") + std::to_string(i % 7);
  return "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><library_geometries>"
         "<geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"" +
         positions_count + "\">" + values +
         "</float_array><technique_common><accessor source=\"#pa\" count=\"" + accessor_count +
         "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
         "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
         "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" +
         indices +
         "</p></triangles></mesh></geometry></library_geometries><library_visual_scenes>"
         "<visual_scene id=\"s\">" +
         nodes +
         "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/>"
         "</scene></COLLADA>";
}

// Gives every node its own id, so that a refusal can only come from the depth and not from
// duplicate ids. The nodes hold no geometry.
std::string NestedNodes(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<node id=\"n" + std::to_string(i) + "\">";
  for (int i = 0; i < depth; ++i) text += "</node>";
  return text;
}

// A Collada() document whose geometry holds `triangles` triangles, with `library` in its
// library_nodes and `roots` root nodes, each instancing the library node "top".
std::string InstancedRoots(int triangles, const std::string& library, int roots) {
  // The triangle list is as long as asked, but the count attribute written by Collada stays at 1.
  // The index limits tested with these documents are therefore reached by the length of the list
  // itself.
  std::string indices;
  for (int i = 0; i < triangles; ++i) indices += "0 1 2 ";
  std::string nodes;
  for (int i = 0; i < roots; ++i) nodes += "<node><instance_node url=\"#top\"/></node>";
  std::string text = Collada("9", 9, "3", indices, nodes);
  // The library has to be placed among the other libraries, outside the visual scene, so it is put
  // in just before that element. The node "top" it defines is then found by reference and counted
  // once for every root that instances it.
  const std::size_t at = text.find("<library_visual_scenes>");
  text.insert(at, "<library_nodes>" + library + "</library_nodes>");
  return text;
}

// A node "m" with `children` child nodes that instance the geometry, and the node "top" that
// instances "m" `instances` times.
std::string LibraryNodes(int children, int instances) {
  // Multiplies cheaply: with c children and k instances, "m" is 1 + c nodes and "top" is 1 + k
  // times that. For 999 and 999 this gives 1000 and 999 001, and the root node that instances
  // "top" makes it 999 002.
  std::string text = "<node id=\"m\">";
  for (int i = 0; i < children; ++i) text += "<node><instance_geometry url=\"#g\"/></node>";
  text += "</node><node id=\"top\">";
  for (int i = 0; i < instances; ++i) text += "<instance_node url=\"#m\"/>";
  return text + "</node>";
}

// These documents are checked as text only, so sizes that would be dangerous to build are harmless
// here. Limits are tested from both sides where possible: 200 nested nodes pass and 201 do not,
// and five roots with 15 000 000 indices pass while six with 18 000 000 are refused.
TEST(DaeChecks, CorruptDocumentsAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // empty: the document passes
  };
  const Case cases[] = {
      {"a good mesh", Collada("9", 9, "3", "0 1 2"), ""},
      {"200 000 000 points over 576 floats", Collada("576", 576, "200000000", "0 1 2"),
       "beyond the 576 values of its array"},
      {"fewer values than declared", Collada("9", 6, "3", "0 1 2"),
       "declares 9 values but holds 6"},
      {"an array declaring billions", Collada("4000000000", 9, "3", "0 1 2"),
       "declares too many values"},
      {"an index beyond the points", Collada("9", 9, "3", "0 1 3"),
       "the index 3 beyond the 3 elements"},
      {"a negative index", Collada("9", 9, "3", "0 -1 2"), "not a number"},
      {"50 000 nested nodes", Collada("9", 9, "3", "0 1 2", NestedNodes(50000)),
       "nested more than 200 deep"},
      {"201 nested nodes", Collada("9", 9, "3", "0 1 2", NestedNodes(201)),
       "nested more than 200 deep"},
      {"200 nested nodes", Collada("9", 9, "3", "0 1 2", NestedNodes(200)), ""},
      {"a node that instances itself",
       Collada("9", 9, "3", "0 1 2",
               "<node id=\"a\"><node id=\"b\"><instance_node url=\"#a\"/></node></node>"),
       "contains an instance of itself"},
      {"instances that double 40 times",
       Collada("9", 9, "3", "0 1 2",
               [] {
                 std::string nodes = "<node id=\"d0\"/>";
                 // Each node instances the one before it twice, so d40 stands for 2 to the power
                 // of 40 copies of d0. The check has to add up sizes per node and not walk the
                 // expanded tree, or it would not come back.
                 for (int i = 1; i <= 40; ++i) {
                   const std::string below = "#d" + std::to_string(i - 1);
                   nodes += "<node id=\"d" + std::to_string(i) + "\"><instance_node url=\"" +
                            below + "\"/><instance_node url=\"" + below + "\"/></node>";
                 }
                 return nodes;
               }()),
       "expands to more than"},
      // The caps hold for the visual scene, all its roots together: each root is within
      // them. 999 002 nodes a root; 3 000 000 indices a root.
      {"one root at the node cap", InstancedRoots(1, LibraryNodes(999, 999), 1), ""},
      {"two roots at the node cap", InstancedRoots(1, LibraryNodes(999, 999), 2),
       "<visual_scene id=\"s\"> (2 root nodes) expands to more than 1000000 nodes (1998004)"},
      {"five roots under the index cap", InstancedRoots(1000, LibraryNodes(1000, 1), 5), ""},
      {"six roots beyond the index cap", InstancedRoots(1000, LibraryNodes(1000, 1), 6),
       "(6 root nodes) expands to geometry of more than 16777216 indices (18000000; more is "
       "not drawn in a frame)"},
      {"one node beyond the index cap", InstancedRoots(100, LibraryNodes(1000, 200), 1),
       "<node id=\"top\"> expands to geometry of more than 16777216 indices (60000000;"},
      {"an instance of a missing node",
       Collada("9", 9, "3", "0 1 2", "<node id=\"a\"><instance_node url=\"#zz\"/></node>"),
       "which does not exist"},
  };
  for (const Case& c : cases) {
    const ModelReadResult result = kt::modelreader::CheckDaeText(c.text, "model.dae");
    // A search for an empty text succeeds in any message, so the documents that must pass need
    // this branch of their own. Without it a wrongly refused document would go unnoticed.
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(result.error.empty()) << c.what << ": " << result.error;
    } else {
      EXPECT_NE(result.error.find(c.error), std::string::npos) << c.what << ": " << result.error;
    }
  }
}

// The other side of the strict checks: real models must not be refused. The folder is found
// through the environment variable or, without it, from the current directory, so the test has to
// be started from the source root in that case.
TEST(DaeChecks, TheDemoModelsPass) {
  const char* source = std::getenv("KT_SOURCE_DIR");
  const fs::path library =
      fs::path(source != nullptr ? source : ".") / "scenorama" / "assets" / "ObjectLibrary";
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(library)) {
    if (entry.path().extension() != ".dae") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ModelReadResult result = kt::modelreader::CheckDaeText(text, entry.path().string());
    EXPECT_TRUE(result.error.empty()) << result.error;
    ++checked;
  }
  // Without a lower limit on the number of files, a moved or emptied folder would leave the loop
  // with nothing to do and the test would pass without having checked anything.
  EXPECT_GT(checked, 5);
}

TEST_F(RegistryTest, CorruptColladaFilesNeverReachTheColladaReader) {
  // Both crashed the installed COLLADA reader: they must be refused before it reads them.
  for (const auto& [name, text] :
       {std::pair<std::string, std::string>{"count.dae", Collada("576", 576, "200000000", "0 1 2")},
        {"deep.dae", Collada("9", 9, "3", "0 1 2", NestedNodes(50000))}}) {
    // Uses the registry and not CheckDaeText, since the point is the order of things: the check
    // has to stand in front of the COLLADA reader on the path that applications take. The file
    // name in the message shows that the refusal tells the user which file it was.
    osgDB::ReaderWriter::ReadResult result = ReadFile(Write(name, text));
    EXPECT_FALSE(result.validNode()) << name;
    EXPECT_NE(result.message().find(name), std::string::npos) << result.message();
  }
}

// ---- Through the installed COLLADA reader ---------------------------------------------------

// A quad mesh "g" (positions and texture coordinates), `sources` in place of its two sources.
std::string QuadMesh(const std::string& sources =
                         "<source id=\"p\"><float_array id=\"pa\" count=\"12\">0 0 0 1 0 0 1 1 0 "
                         "0 1 0</float_array><technique_common><accessor source=\"#pa\" "
                         "count=\"4\" stride=\"3\"/></technique_common></source>",
                     const std::string& id = "g") {
  // The vertices element refers to a source with the id "p", so a replacement for the sources has
  // to define one or change that reference as well. The default holds four points, 12 values at 3
  // each. Several tests replace pieces of this text by exact match, so its spelling matters to
  // them.
  return "<geometry id=\"" + id + "\"><mesh>" + sources +
         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
         "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
         "<p>0 1 2 0 2 3</p></triangles></mesh></geometry>";
}

// A document: the geometries, other libraries, and a visual scene of `nodes`.
std::string Document(const std::string& geometries, const std::string& libraries,
                     const std::string& nodes, const std::string& scene_id = "s") {
  // The extra libraries come between the geometries and the visual scene. The scene's id is
  // written both where it is defined and where it is instanced, so an unusual id passed in tests
  // the lookup too.
  return "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/"
         "COLLADASchema\" version=\"1.4.1\"><library_geometries>" +
         geometries + "</library_geometries>" + libraries +
         "<library_visual_scenes><visual_scene id=\"" + scene_id + "\">" + nodes +
         "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#" + scene_id +
         "\"/></scene></COLLADA>";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // Continues behind the inserted text, so a replacement that contains the searched text ends as
    // well: replacing a by aa in "a" gives "aa" and stops. The searched text must not be empty,
    // since that is found at every position, and a text without a match is returned unchanged.
    at += to.size();
  }
  return text;
}

// The accessor is where a file can promise more than it holds. The first case asks for 4 000 000
// points of 3 values from an array of 3 floats. In the case with two sources, the foreign array
// exists and is large enough, so the refusal can only be about whose array it is.
TEST(DaeRead, WhatTheColladaReaderWouldTrustIsCheckedFirst) {
  // Each of these crashed the installed COLLADA reader once it read them (it reads an accessor's
  // count and stride over the array of the accessor's own source, whatever the accessor names).
  const std::string node = "<node id=\"n\"><instance_geometry url=\"#g\"/></node>";
  struct Case {
    const char* what;
    std::string sources;
    const char* error;
  };
  const Case cases[] = {
      {"an accessor without a source",
       "<source id=\"p\"><float_array id=\"pa\" count=\"3\">0 0 0</float_array>"
       "<technique_common><accessor count=\"4000000\" stride=\"3\"/></technique_common>"
       "</source>",
       "its accessor names no array"},
      {"an accessor into another file",
       "<source id=\"p\"><float_array id=\"pa\" count=\"3\">0 0 0</float_array>"
       "<technique_common><accessor source=\"other.dae#pa\" count=\"4000000\" stride=\"3\"/>"
       "</technique_common></source>",
       "reads an array of another file"},
      {"an accessor into another source's array",
       "<source id=\"p\"><float_array id=\"pa\" count=\"3\">0 0 0</float_array>"
       "<technique_common><accessor source=\"#big\" count=\"4\" stride=\"3\"/>"
       "</technique_common></source><source id=\"q\"><float_array id=\"big\" count=\"12\">"
       "0 0 0 1 0 0 1 1 0 0 1 0</float_array><technique_common><accessor source=\"#big\" "
       "count=\"4\" stride=\"3\"/></technique_common></source>",
       "which is not the array of this source"},
      {"a source without an accessor",
       "<source id=\"p\"><float_array id=\"pa\" count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0"
       "</float_array><technique_common/></source>",
       "which has no accessor"},
  };
  for (const Case& c : cases) {
    const ModelReadResult result =
        kt::modelreader::ReadDaeText(Document(QuadMesh(c.sources), "", node), "model.dae",
                                     "/nonexistent", ReadOptions(), nullptr);
    EXPECT_FALSE(result.node) << c.what;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.what << ": " << result.error;
  }
}

// The quad's list holds six indices. A count of 3 asks for nine; an offset of 1 makes each corner
// two numbers wide, so the six hold one triangle while the count says 2. The polylist and polygons
// versions declare two faces and provide one.
TEST(DaeRead, APrimitiveCountBeyondItsListsIsRefused) {
  // The reader reads as many primitives as the count says, past the end of the lists: a fuzzed
  // file crashed the smoothing of the model it gave.
  const std::string node = "<node id=\"n\"><instance_geometry url=\"#g\"/></node>";
  const struct {
    const char* what;
    const char* from;
    const char* to;
  } cases[] = {
      {"triangles", "<triangles count=\"2\">", "<triangles count=\"3\">"},
      {"triangles with a wider stride",
       "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>",
       "<input semantic=\"VERTEX\" source=\"#v\" offset=\"1\"/>"},
      {"a polylist",
       "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
       "<p>0 1 2 0 2 3</p></triangles>",
       "<polylist count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
       "<vcount>4</vcount><p>0 1 2 3</p></polylist>"},
      {"polygons",
       "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
       "<p>0 1 2 0 2 3</p></triangles>",
       "<polygons count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
       "<p>0 1 2 3</p></polygons>"},
  };
  for (const auto& c : cases) {
    const std::string text = Document(Replaced(QuadMesh(), c.from, c.to), "", node);
    // Replaced returns its input when nothing matches. This makes sure the damage was really done,
    // so that a change to the wording of QuadMesh is reported here and not as a puzzling missing
    // refusal.
    ASSERT_NE(text, Document(QuadMesh(), "", node)) << c.what;
    const ModelReadResult result = kt::modelreader::ReadDaeText(text, "model.dae",
                                                                "/nonexistent", ReadOptions(), nullptr);
    EXPECT_FALSE(result.node) << c.what;
    EXPECT_NE(result.error.find("beyond what its lists hold"), std::string::npos)
        << c.what << ": " << result.error;
  }
  // The same lists with the count they hold are read.
  const ModelReadResult whole = kt::modelreader::ReadDaeText(
      Document(QuadMesh(), "", node), "model.dae", "/nonexistent", ReadOptions(), nullptr);
  EXPECT_TRUE(whole.node) << whole.error;
}

// A quad of four vertices drawn as two indexed triangles, with a normal and a colour each.
osg::ref_ptr<osg::Geometry> IndexedQuad() {
  // Builds a mesh in which everything agrees: four vertices, four normals, four texture
  // coordinates, one colour for the whole mesh, and indices from 0 to 3. Each call makes new
  // arrays, so a test may damage one quad and keep another as a sound control.
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  auto* vertices = new osg::Vec3Array;
  for (const osg::Vec3& corner : {osg::Vec3(0, 0, 0), osg::Vec3(1, 0, 0), osg::Vec3(1, 1, 0),
                                  osg::Vec3(0, 1, 0)}) {
    vertices->push_back(corner);
  }
  geometry->setVertexArray(vertices);
  auto* normals = new osg::Vec3Array(4);
  for (osg::Vec3& normal : *normals) normal.set(0, 0, 1);
  // Bound per vertex, so this array must be at least as long as the vertex array. The colour below
  // is bound to the whole mesh and needs a single entry. The damaged cases in the next test break
  // each of these rules separately.
  geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
  auto* colours = new osg::Vec4Array(1);
  (*colours)[0].set(1, 1, 1, 1);
  geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
  geometry->setTexCoordArray(0, new osg::Vec2Array(4));
  auto* triangles = new osg::DrawElementsUShort(GL_TRIANGLES);
  for (const unsigned short index : {0, 1, 2, 0, 2, 3}) triangles->push_back(index);
  geometry->addPrimitiveSet(triangles);
  return geometry;
}

TEST(GeometryChecks, MeshesWhoseIndicesPassTheirArraysAreDropped) {
  // A fuzzed COLLADA file gave a mesh whose triangles named vertices past its array; the
  // smoothing of the model crashed on it.
  const struct {
    const char* what;
    // Damages one aspect of a sound quad. The added triangle 0 3 4 is complete, so only its index
    // 4 is wrong, one past the last vertex. The drawn arrays cover vertices 2 to 4 and the lengths
    // start at 1 and cover 1 to 4, which both pass the end by one.
    void (*spoil)(osg::Geometry&);
  } cases[] = {
      {"an index past the vertices",
       [](osg::Geometry& g) {
         auto* triangles = static_cast<osg::DrawElementsUShort*>(g.getPrimitiveSet(0));
         for (const unsigned short index : {0, 3, 4}) triangles->push_back(index);
       }},
      {"drawn arrays past the vertices",
       [](osg::Geometry& g) { g.addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 2, 3)); }},
      {"lengths past the vertices",
       [](osg::Geometry& g) {
         auto* lengths = new osg::DrawArrayLengths(GL_POLYGON, 1);
         lengths->push_back(4);
         g.addPrimitiveSet(lengths);
       }},
      {"fewer normals than vertices",
       [](osg::Geometry& g) { static_cast<osg::Vec3Array*>(g.getNormalArray())->resize(3); }},
      {"fewer texture coordinates than vertices",
       [](osg::Geometry& g) { static_cast<osg::Vec2Array*>(g.getTexCoordArray(0))->resize(2); }},
      {"an empty overall colour",
       [](osg::Geometry& g) { static_cast<osg::Vec4Array*>(g.getColorArray())->clear(); }},
      {"primitives without vertices", [](osg::Geometry& g) { g.setVertexArray(nullptr); }},
  };
  for (const auto& c : cases) {
    osg::ref_ptr<osg::Geometry> kept = IndexedQuad();
    osg::ref_ptr<osg::Geometry> broken = IndexedQuad();
    c.spoil(*broken);
    EXPECT_TRUE(kt::modelreader::GeometryIsConsistent(*kept)) << c.what;
    EXPECT_FALSE(kt::modelreader::GeometryIsConsistent(*broken)) << c.what;
    // Shared by two parents, as the optimiser leaves shared geometry.
    osg::ref_ptr<osg::Group> root = new osg::Group;
    auto* first = new osg::Geode;
    auto* second = new osg::Geode;
    first->addDrawable(kept.get());
    first->addDrawable(broken.get());
    second->addDrawable(broken.get());
    root->addChild(first);
    root->addChild(second);
    // The broken mesh hangs under both Geodes. It has to be taken out of each of them but counted
    // once, as the result tells how many meshes were dropped and not how many places they were
    // removed from.
    EXPECT_EQ(kt::modelreader::DropInconsistentGeometry(*root), 1u) << c.what;
    EXPECT_EQ(first->getNumDrawables(), 1u) << c.what;
    // The sound mesh next to the broken one must be left alone, so a Geode loses only the
    // drawables that are wrong and stays in the graph even when, like the second one, it ends up
    // empty.
    EXPECT_EQ(first->getDrawable(0), kept.get()) << c.what;
    EXPECT_EQ(second->getNumDrawables(), 0u) << c.what;
  }
}

// A list that ends in the middle of a triangle is repaired instead of dropped. Seven indices are
// cut to 6 and four drawn vertices to 3. A strip of four vertices is two whole triangles, so the
// multiple-of-three rule must not be applied to it and it keeps all 4.
TEST(GeometryChecks, AnUnfinishedLastPrimitiveIsCutAndTheRestKept) {
  // A fuzzed COLLADA file gave a triangle list of 17 indices: the smoother's triangle walk read a
  // sixth triangle's third index from past the list and crashed.
  osg::ref_ptr<osg::Geometry> elements = IndexedQuad();
  static_cast<osg::DrawElementsUShort*>(elements->getPrimitiveSet(0))->push_back(1);
  osg::ref_ptr<osg::Geometry> arrays = IndexedQuad();
  arrays->setPrimitiveSet(0, new osg::DrawArrays(GL_TRIANGLES, 0, 4));
  osg::ref_ptr<osg::Geometry> strip = IndexedQuad();
  strip->setPrimitiveSet(0, new osg::DrawArrays(GL_TRIANGLE_STRIP, 0, 4));
  EXPECT_FALSE(kt::modelreader::GeometryIsConsistent(*elements));
  EXPECT_FALSE(kt::modelreader::GeometryIsConsistent(*arrays));
  EXPECT_TRUE(kt::modelreader::GeometryIsConsistent(*strip));
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(elements.get());
  geode->addDrawable(arrays.get());
  geode->addDrawable(strip.get());
  // Zero means that no mesh was dropped; shortening a list is not counted. The meshes were
  // reported as inconsistent before this call, so the check alone does not decide between dropping
  // and repairing.
  EXPECT_EQ(kt::modelreader::DropInconsistentGeometry(*geode), 0u);
  EXPECT_EQ(geode->getNumDrawables(), 3u);
  EXPECT_EQ(elements->getPrimitiveSet(0)->getNumIndices(), 6u);
  EXPECT_EQ(arrays->getPrimitiveSet(0)->getNumIndices(), 3u);
  EXPECT_EQ(strip->getPrimitiveSet(0)->getNumIndices(), 4u);
}

TEST(DaeRead, TextXmlDoesNotAllowIsRefusedBeforeTheInstalledReaderSeesIt) {
  // The installed reader's XML library stops at such text, and the reader then looped for good
  // (a fuzzed file with four bytes that are no UTF-8 in a parameter's name).
  const std::string node = "<node id=\"n\"><instance_geometry url=\"#g\"/></node>";
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"bytes that are no UTF-8", std::string("T\xFE\xFF\xFF\xFF"), "bytes that are not UTF-8"},
      {"U+FFFF", std::string("T\xEF\xBF\xBF"), "the character U+FFFF"},
      {"U+FFFE", std::string("\xEF\xBF\xBET"), "the character U+FFFE"},
      // Read further with it left out, the file made the installed reader leak its geometry.
      {"a control character", std::string("T\x1C"), "the control character U+001C"},
  };
  // Puts the text into the name attribute of an accessor's parameter, a place that has no
  // influence on the mesh. A refusal is then due to the characters alone, and the accepted names
  // further down prove that the surrounding document is good.
  const auto with_name = [&](const std::string& name) {
    return Document(Replaced(QuadMesh(), "stride=\"3\"/>",
                             "stride=\"3\"><param name=\"" + name +
                                 "\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
                                 "<param name=\"Z\" type=\"float\"/></accessor>"),
                    "", node);
  };
  for (const auto& c : cases) {
    const ModelReadResult result = kt::modelreader::ReadDaeText(
        with_name(c.text), "model.dae", "/nonexistent", ReadOptions(), nullptr);
    EXPECT_FALSE(result.node) << c.what;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.what << ": " << result.error;
  }
  // Tabs, line ends and letters beyond ASCII are text.
  for (const char* name : {"X\t\xC3\xA9\xEF\xBF\xBD", "X\r\nY"}) {
    const ModelReadResult read = kt::modelreader::ReadDaeText(
        with_name(name), "model.dae", "/nonexistent", ReadOptions(), nullptr);
    EXPECT_TRUE(read.node) << read.error;
  }
}

TEST(DaeRead, ReferencesToWhatTheReductionDropsAreDroppedToo) {
  // The installed reader follows a material's target unchecked (and reads past its list when
  // the target is missing): a material without an effect, a node hidden in an extra, a library
  // that comes before the one it names.
  const std::string text = Document(
      Replaced(QuadMesh(), "<triangles count", "<triangles material=\"m\" count"),
      "<library_materials><material id=\"bare\"/></library_materials><library_nodes><extra>"
      "<node id=\"hidden\"><instance_geometry url=\"#g\"/></node></extra></library_nodes>",
      "<node id=\"n\"><instance_node url=\"#hidden\"/><instance_geometry url=\"#g\">"
      "<bind_material><technique_common><instance_material symbol=\"m\" target=\"#bare\"/>"
      "<instance_material symbol=\"m\" target=\"#bare\"/></technique_common></bind_material>"
      "</instance_geometry></node>");
  const ModelReadResult result = kt::modelreader::ReadDaeText(text, "model.dae", "/nonexistent",
                                                              ReadOptions(), nullptr);
  ASSERT_TRUE(result.node) << result.error;
  // The quad that the node instances itself is kept, without a usable material. The instance of
  // the node inside the extra gives nothing, so one geometry is expected and not two; the dangling
  // references must not make the read fail either.
  EXPECT_EQ(Collect<osg::Geometry>(result.node.get()).size(), 1u);
}

// Each of the four vertices is given the pair 7 900: joint 7 where there is one joint, and weight
// 900 where there is one weight. The document must still give a model, with both controllers
// replaced by the mesh they are based on and the loss listed in leftOut.
TEST(DaeRead, SkinsAndMorphsAreShownInTheirRestShapeAndTold) {
  // Weights and joint indices out of range (the reader indexes its arrays with them unchecked):
  // the skin is not read, its mesh is shown as it is bound.
  const std::string controllers =
      "<library_controllers><controller id=\"skin\"><skin source=\"#g\">"
      "<bind_shape_matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>"
      "<source id=\"j\"><Name_array id=\"ja\" count=\"1\">bone</Name_array><technique_common>"
      "<accessor source=\"#ja\" count=\"1\"/></technique_common></source>"
      "<source id=\"w\"><float_array id=\"wa\" count=\"1\">1</float_array><technique_common>"
      "<accessor source=\"#wa\" count=\"1\"/></technique_common></source>"
      "<joints><input semantic=\"JOINT\" source=\"#j\"/></joints>"
      "<vertex_weights count=\"4\"><input semantic=\"JOINT\" source=\"#j\" offset=\"0\"/>"
      "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/><vcount>1 1 1 1</vcount>"
      "<v>7 900 7 900 7 900 7 900</v></vertex_weights></skin></controller>"
      "<controller id=\"morph\"><morph source=\"#g\"><targets/></morph></controller>"
      "</library_controllers>"
      "<library_animations><animation id=\"a\"/></library_animations>";
  const ModelReadResult result = kt::modelreader::ReadDaeText(
      Document(QuadMesh(), controllers,
               "<node id=\"bone\" sid=\"bone\" type=\"JOINT\"/><node id=\"skinned\">"
               "<instance_controller url=\"#skin\"><skeleton>#bone</skeleton>"
               "</instance_controller></node><node id=\"morphed\">"
               "<instance_controller url=\"#morph\"/></node>"),
      "model.dae", "/nonexistent", ReadOptions(), nullptr);
  ASSERT_TRUE(result.node) << result.error;
  EXPECT_EQ(Collect<osg::Geometry>(result.node.get()).size(), 2u);
  // The skinned copy is moved by its bind-shape matrix.
  osg::ComputeBoundsVisitor bounds;
  result.node->accept(bounds);
  // The bind-shape matrix moves x by 5, and the quad reaches to x = 1, so the skinned copy ends at
  // 6. The morphed copy stays between 0 and 1. A skin shown without its matrix would leave the
  // highest x at 1.
  EXPECT_FLOAT_EQ(bounds.getBoundingBox().xMax(), 6.0f);
  const std::string told = kt::Join(result.leftOut, "; ");
  EXPECT_NE(told.find("skinning"), std::string::npos) << told;
  EXPECT_NE(told.find("morph targets"), std::string::npos) << told;
  EXPECT_NE(told.find("animations"), std::string::npos) << told;
}

TEST(DaeRead, WhatRealWorldFilesHoldIsReadAndWhatCannotBeIsLeftOutAndTold) {
  // Files of other programs: numbers with decimal commas and a skin's joint names that declare 2
  // and hold 3 refused the whole file; lights and cameras were left out without a word.
  const auto with_node = [](const std::string& inside, const std::string& libraries = "") {
    std::string text =
        Collada("9", 9, "3", "0 1 2",
                "<node id=\"n\">" + inside + "<instance_geometry url=\"#g\"/></node>");
    text.insert(text.find("<library_visual_scenes>"), libraries);
    return text;
  };
  const std::string skin =
      "<library_controllers><controller id=\"c\"><skin source=\"#g\"><source id=\"j\">"
      "<Name_array id=\"ja\" count=\"2\">hip knee foot</Name_array><technique_common><accessor "
      "source=\"#ja\" count=\"3\"><param name=\"JOINT\" type=\"name\"/></accessor>"
      "</technique_common></source><joints><input semantic=\"JOINT\" source=\"#j\"/></joints>"
      "</skin></controller></library_controllers>";
  struct Case {
    const char* what;
    std::string text;
    // Compared as a whole and not searched for, so a file that is read completely must leave the
    // list empty, and a file with one loss must report that loss and nothing more.
    std::string left_out;
    double x_min;  // where the mesh's lowest x lies (its points from 0 up)
    double y_min;
  };
  const Case cases[] = {
      {"decimal commas", with_node("<translate>1,500000 2,25 0,000000</translate>"), "", 1.5, 2.25},
      {"decimal commas in the mesh's array",
       Replaced(with_node(""), ">0 1 2 3 4 5 6 0 1<", ">0,5 1 2 3 4 5 6 0 1<"), "", 0.5, 0},
      {"commas and points mixed", with_node("<translate>1,5 2.25 0</translate>"),
       "transforms whose numbers cannot be read", 0, 0},
      {"a transform of two numbers",
       with_node("<translate>1 2</translate><translate>3 0 0</translate>"),
       "transforms whose numbers cannot be read", 3, 0},
      // The installed reader leaked 152 bytes of an int_array source: read as floats.
      {"positions as integers", Replaced(with_node(""), "float_array", "int_array"), "", 0, 0},
      {"a skin's names declaring 2 and holding 3",
       Replaced(with_node("", skin), "<instance_geometry url=\"#g\"/>",
                "<instance_controller url=\"#c\"/>"),
       "skinning (the mesh is shown in its rest shape)", 0, 0},
      {"lights",
       with_node("<instance_light url=\"#l\"/>",
                 "<library_lights><light id=\"l\"><technique_common><point><color>1 1 1"
                 "</color></point></technique_common></light></library_lights>"),
       "lights (the scene has its own)", 0, 0},
      {"a camera", with_node("<instance_camera url=\"#cam\"/>"), "cameras (the scene has its own)",
       0, 0},
  };
  for (const Case& c : cases) {
    const ModelReadResult result =
        kt::modelreader::ReadDaeText(c.text, "model.dae", "/nonexistent", ReadOptions(), nullptr);
    ASSERT_TRUE(result.node) << c.what << ": " << result.error;
    // A transform that cannot be read is skipped as a whole and the rest of the node is kept. With
    // "1 2" followed by "3 0 0", the first is listed here and the second still moves the mesh to x
    // = 3. Commas and points in one list count as unreadable, because a comma could then mean
    // either a decimal or a separator.
    EXPECT_EQ(kt::Join(result.leftOut, "; "), c.left_out) << c.what;
    osg::ComputeBoundsVisitor bounds;
    result.node->accept(bounds);
    EXPECT_NEAR(bounds.getBoundingBox().xMin(), c.x_min, 1e-6) << c.what;
    EXPECT_NEAR(bounds.getBoundingBox().yMin(), c.y_min, 1e-6) << c.what;
  }
  // A file of lights only: no model to see, and the word why.
  const std::string lights_only =
      "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><library_lights><light id=\"l\">"
      "<technique_common><ambient><color>1 1 1</color></ambient></technique_common></light>"
      "</library_lights><library_visual_scenes><visual_scene id=\"s\"><node id=\"n\">"
      "<instance_light url=\"#l\"/></node></visual_scene></library_visual_scenes><scene>"
      "<instance_visual_scene url=\"#s\"/></scene></COLLADA>";
  // With nothing left to draw, the list of what was left out is the only explanation the user can
  // get, so it has to be filled in this case too. Whether a node is returned is not checked.
  const ModelReadResult lights = kt::modelreader::ReadDaeText(
      lights_only, "lights.dae", "/nonexistent", ReadOptions(), nullptr);
  EXPECT_EQ(kt::Join(lights.leftOut, "; "), "lights (the scene has its own)") << lights.error;
}

TEST(DaeRead, ValidFilesTheColladaReaderCouldNotResolveAreRead) {
  // Ids with blanks and with characters that are no URI fragment, names with XML entities: the
  // installed reader alone reads no scene from them.
  const std::string weird_ids = Replaced(
      Document(
          QuadMesh(
              std::string("<source id=\"my positions\"><float_array id=\"pos values\" "
                          "count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0</float_array><technique_common>"
                          "<accessor source=\"#pos values\" count=\"4\" stride=\"3\"/>"
                          "</technique_common></source>"),
              "my mesh"),
          "<library_effects><effect id=\"red &amp; shiny\"><profile_COMMON><technique sid=\"t\">"
          "<phong><diffuse><color>1 0 0</color></diffuse></phong></technique></profile_COMMON>"
          "</effect></library_effects><library_materials><material id=\"Red &quot;1&quot;\">"
          "<instance_effect url=\"#red &amp; shiny\"/></material></library_materials>",
          "<node id=\"caf&#233;\" name=\"Caf&#233; &amp; Bar &lt;1&gt;\"><instance_geometry "
          "url=\"#my mesh\"><bind_material><technique_common><instance_material symbol=\"m\" "
          "target=\"#Red &quot;1&quot;\"/></technique_common></bind_material></instance_geometry>"
          "</node>",
          "Scene 1"),
      "source=\"#p\"", "source=\"#my positions\"");
  const ModelReadResult result =
      kt::modelreader::ReadDaeText(weird_ids, "model.dae", "/nonexistent", ReadOptions(), nullptr);
  ASSERT_TRUE(result.node) << result.error;
  const auto geodes = Collect<osg::Geode>(result.node.get());
  ASSERT_EQ(geodes.size(), 1u);
  // The name comes from the name attribute and not from the id, with the character reference and
  // the entities turned back into plain characters. The two bytes after "Caf" are the UTF-8 form
  // of the accented letter.
  EXPECT_EQ(geodes[0]->getName(), "Caf\xc3\xa9 & Bar <1>");
  EXPECT_TRUE(result.leftOut.empty()) << kt::Join(result.leftOut, "; ");
}

TEST(DaeRead, TheDemoModelsKeepTheirTextures) {
  // Their folders' names hold blanks and "$": the images are named by file URIs that the
  // installed reader turns back into these names.
  const char* source = std::getenv("KT_SOURCE_DIR");
  const fs::path ground = fs::path(source != nullptr ? source : ".") / "scenorama" / "assets" /
                          "ObjectLibrary" / "Varnholt Objects" / "advanced" / "Terrain" /
                          "$ground" / "ground.dae";
  // Reads from a path and not from text, because the images have to be found relative to the
  // model's own folder. Blanks and the dollar sign in that path have to survive being written as a
  // URI and read back.
  const ModelReadResult result = kt::modelreader::ReadDae(ground.string(), ReadOptions(), nullptr);
  ASSERT_TRUE(result.node) << result.error;
  int images = 0;
  for (osg::Geometry* geometry : Collect<osg::Geometry>(result.node.get())) {
    const osg::StateSet* state = geometry->getStateSet();
    const auto* texture = state == nullptr ? nullptr
                                           : dynamic_cast<const osg::Texture*>(state->getTextureAttribute(
                                                 0, osg::StateAttribute::TEXTURE));
    // A texture object may exist without an image when its file was not found, so the image is
    // asked for as well. Counting textures alone would pass even if no picture had been loaded.
    if (texture != nullptr && texture->getImage(0) != nullptr) ++images;
  }
  EXPECT_GT(images, 0) << "the grass texture";
}

TEST(DaeRead, TheFuzzSeedsAreReadWithWhatTheyLeaveOut) {
  // Seeds of every kind of part the reduction keeps or leaves out; each gives a model.
  const char* source = std::getenv("KT_SOURCE_DIR");
  const fs::path corpus = fs::path(source != nullptr ? source : ".") / "fuzz" / "corpus" / "dae";
  std::map<std::string, std::string> told;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ModelReadResult result = kt::modelreader::ReadDaeText(
        text, entry.path().filename().string(), corpus.string(), ReadOptions(), nullptr);
    ASSERT_TRUE(result.node) << result.error;
    EXPECT_FALSE(Collect<osg::Geometry>(result.node.get()).empty()) << entry.path();
    for (const osg::Geometry* geometry : Collect<osg::Geometry>(result.node.get())) {
      // unknown_inputs.dae (inputs of unknown semantics with offsets of their own) crashed the
      // smoothing of what the installed reader gave.
      EXPECT_TRUE(kt::modelreader::GeometryIsConsistent(*geometry)) << entry.path();
    }
    // Kept by file name, because a directory is walked in no particular order. The expectations
    // for single seeds can then be checked after the loop, while the checks inside it apply to
    // each seed.
    told[entry.path().filename().string()] = kt::Join(result.leftOut, "; ");
  }
  EXPECT_EQ(told["mesh.dae"], "");
  EXPECT_EQ(told["weird_ids.dae"], "");
  EXPECT_EQ(told["skin_morph_animation.dae"],
            "skinning (the mesh is shown in its rest shape); morph targets (the base mesh is "
            "shown); animations; cameras (the scene has its own)");
  EXPECT_EQ(told["materials_textures.dae"],
            "images that are not files; polygons with holes; parts in other files");
}

// The decision is made from the name, before any content is read: the refusal also answers for
// paths that do not exist, ignores the case of the extension and turns down a web address even
// though it ends in ".dae". An empty answer means that the file may be read.
TEST_F(RegistryTest, OnlyTheDocumentedFormatsAreRead) {
  // A 51-byte OBJ file whose face names a vertex that does not exist crashed the installed OBJ
  // reader; other formats go the same way, and compressed files inflate without bound.
  const std::string obj = Write("bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 2000000000\n");
  std::string nested;
  for (int i = 0; i < 20000; ++i) nested += "osg::Group {\n";
  const std::string osgt = Write("deep.osg", nested);
  const std::string gz = Write("model.osgt.gz", std::string("\x1f\x8b\x08\x00", 4));
  for (const std::string& file : {obj, osgt, gz}) {
    osgDB::ReaderWriter::ReadResult result = ReadFile(file);
    EXPECT_FALSE(result.validNode()) << file;
    EXPECT_NE(result.message().find("is not read (model files are COLLADA"), std::string::npos)
        << file << ": " << result.message();
    EXPECT_EQ(kt::modelreader::ModelFileRefusal(file).empty(), false) << file;
  }
  EXPECT_TRUE(kt::modelreader::ModelFileRefusal("/a/b/car.DAE").empty());
  EXPECT_TRUE(kt::modelreader::ModelFileRefusal("sign.wrl").empty());
  EXPECT_NE(kt::modelreader::ModelFileRefusal("http://host/car.dae"), "");
  // Images: PNG and JPEG of a bounded size.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29);
  const std::string huge = Write("huge.png", png);
  const std::string bmp = Write("picture.bmp", "BM");
  for (const std::string& file : {huge, bmp}) {
    EXPECT_FALSE(osgDB::readRefImageFile(file, options_.get()).valid()) << file;
  }
}

// A PNG file of width x height pixels (RGB; row y, column x holds x + 3y, y, 7 in its bytes).
std::string PngBytes(unsigned width, unsigned height) {
  // Width times height is computed in size_t, as the product of two unsigned values could overflow
  // before it is widened. The pattern makes pixels tell their position: x = 1, y = 2 gives 1 + 6 =
  // 7 in the first byte. On wide images that byte wraps at 256.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      unsigned char* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      pixel[0] = static_cast<unsigned char>(x + 3 * y);
      pixel[1] = static_cast<unsigned char>(y);
      pixel[2] = 7;
    }
  }
  png_image image;
  // libpng's simplified interface expects the structure to be zeroed with the version set before
  // anything else is done with it.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Called twice: without a buffer the call only reports the size needed, and the second call
  // writes into a string of that size. The string is cut to the written size afterwards. A row
  // stride of 0 means that rows follow each other without gaps.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string bytes(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
  png_image_free(&image);
  bytes.resize(size);
  return bytes;
}

// Every image of the textures of a model, and how many textures name one.
std::pair<std::set<const osg::Image*>, int> TextureImages(osg::Node* node) {
  std::set<const osg::Image*> images;
  int textures = 0;
  const auto take = [&](const osg::StateSet* state) {
    if (state == nullptr) return;
    // Goes through the state set's list of texture units, since models put textures on different
    // units: the COLLADA case below uses 1 and 2. Units without a texture are skipped, but a
    // texture without an image adds a null entry to the set, which callers can detect.
    for (unsigned unit = 0; unit < state->getTextureAttributeList().size(); ++unit) {
      const auto* texture = dynamic_cast<const osg::Texture*>(
          state->getTextureAttribute(unit, osg::StateAttribute::TEXTURE));
      if (texture == nullptr) continue;
      ++textures;
      images.insert(texture->getImage(0));
    }
  };
  // State sets may sit on nodes or on geometries, so both are searched. Where a geometry is itself
  // a node, its textures are counted twice, so the count is a lower bound check for callers. The
  // set is not affected, since equal pointers fall together.
  for (osg::Node* part : Collect<osg::Node>(node)) take(part->getStateSet());
  for (osg::Geometry* geometry : Collect<osg::Geometry>(node)) take(geometry->getStateSet());
  return {images, textures};
}

TEST_F(RegistryTest, TexturesNamingOneImageShareItScaledDownOnce) {
  // Twelve VRML textures of one 16384 x 4096 image took 123 s and 3.2 GB: each decoded it
  // again, and the renderer scaled each at its upload. This one is 8192 x 1024.
  Write("big.png", PngBytes(8192, 1024));
  std::string wrl = "#VRML V2.0 utf8\n";
  for (int i = 0; i < 12; ++i) {
    wrl +=
        "Shape { appearance Appearance { texture ImageTexture { url \"big.png\" } } geometry "
        "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 "
        "2 -1 ] texCoord TextureCoordinate { point [ 0 0, 1 0, 0 1 ] } } }\n";
  }
  // Names the picture in the extra data of two nodes, on different units, so that neither the unit
  // nor the node can be the reason for sharing: both must end up with the same image object.
  std::string dae = Collada("9", 9, "3", "0 1 2",
                            "<node name=\"a\"><instance_geometry url=\"#g\"/><extra><technique "
                            "profile=\"Kinetra\"><texture unit=\"1\">big.png</texture></technique>"
                            "</extra></node><node name=\"b\"><instance_geometry url=\"#g\"/>"
                            "<extra><technique profile=\"Kinetra\"><texture unit=\"2\">big.png"
                            "</texture></technique></extra></node>");
  struct Case {
    const char* name;
    std::string text;
    int textures;
  };
  const Case cases[] = {{"twelve.wrl", wrl, 12}, {"two.dae", dae, 2}};
  for (const Case& c : cases) {
    osgDB::ReaderWriter::ReadResult result = ReadFile(Write(c.name, c.text));
    ASSERT_TRUE(result.validNode()) << c.name << ": " << result.message();
    const auto [images, textures] = TextureImages(result.getNode());
    EXPECT_GE(textures, c.textures) << c.name;
    // The set holds image addresses, so a size of 1 means one object in memory for all the
    // textures. Twelve separate decodes of the same file would give twelve entries.
    ASSERT_EQ(images.size(), 1u) << c.name << ": one image, read once";
    const osg::Image* image = *images.begin();
    ASSERT_NE(image, nullptr) << c.name;
    // The picture is 8192 x 1024 on disk. It is halved in both directions, which brings the longer
    // side to 4096 and keeps the proportions at 8 to 1. As the size is read from the shared image,
    // the scaling has been done at load time.
    EXPECT_EQ(image->s(), 4096) << c.name;
    EXPECT_EQ(image->t(), 512) << c.name;
  }
}

// A VRML model of one triangle per texture, each naming its url list (given as VRML strings).
std::string TexturedTriangles(const std::vector<std::string>& urls) {
  std::string wrl = "#VRML V2.0 utf8\n";
  for (const std::string& url : urls) {
    // The url text is placed between brackets as it is, so the caller writes the VRML quotes and
    // may give several names separated by blanks, which makes them alternatives for one texture.
    wrl += "Shape { appearance Appearance { texture ImageTexture { url [ " + url +
           " ] } } geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } "
           "coordIndex [ 0 1 2 -1 ] texCoord TextureCoordinate { point [ 0 0, 1 0, 0 1 ] } } }\n";
  }
  return wrl;
}

// How often `part` occurs in `text`.
int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A texture whose image is refused left the model untextured and was only logged: the model's
// read names each refused file once, with the reason, among what it leaves out (the user is
// told with 567).
TEST_F(RegistryTest, RefusedTexturesAreToldOncePerFileWithTheReason) {
  const std::string good = PngBytes(8, 8);
  Write("good.png", good);
  Write("truncated.png", PngBytes(300, 200).substr(0, 400));
  std::string huge = good;
  // Bytes 16 to 23 of a PNG file are the width and height, after 8 bytes of signature, 4 of length
  // and 4 of chunk name. Both are set to 100 000. The header's checksum no longer fits, yet the
  // message must speak of the size, so the size is judged first.
  huge.replace(16, 8, std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8));
  Write("huge.png", huge);
  Write("picture.bmp", "BM");
  Write("pretend.png", "not an image at all");
  // The truncated image named by three textures, once as the second of two urls after a file
  // that is not there (that file is named: no url of the texture was read); the missing file
  // named again before a good one (not named: the texture is read).
  const std::string file =
      Write("textures.wrl",
            TexturedTriangles({"\"good.png\"", "\"truncated.png\"", "\"truncated.png\"",
                               "\"nowhere.png\" \"truncated.png\"", "\"huge.png\"",
                               "\"picture.bmp\"", "\"pretend.png\"", "\"gone.png\" \"good.png\""}));
  osgDB::ReaderWriter::ReadResult result = ReadFile(file);
  ASSERT_TRUE(result.validNode()) << result.message();
  // Taken as a copy before the next read, which writes its own list under the same key. The last
  // check of this test relies on that replacement.
  const std::string told = options_->getPluginStringData("leftOut");
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"truncated.png\" (", "not a readable PNG image"},
      {"nowhere.png\" (", "the file was not found"},
      {"huge.png\" (", "the image is 100000 x 100000 pixels"},
      {"picture.bmp\" (", "the format \".bmp\" is not read"},
      {"pretend.png\" (", "not a PNG image"},
  };
  for (const auto& c : cases) {
    // Built to end right behind the opening bracket, so that the reason has to follow directly.
    // The full path is part of it, which also keeps a name from matching inside a longer one.
    const std::string entry = std::string("the texture \"") + folder_.string() + "/" + c.file;
    EXPECT_EQ(Occurrences(told, entry), 1) << c.file << ": " << told;
    const std::size_t at = told.find(entry);
    // Without an entry there is no position to compare from, and compare would throw for one past
    // the end. The count above has already reported the failure, so the remaining files can still
    // be checked.
    if (at == std::string::npos) continue;
    EXPECT_EQ(told.compare(at + entry.size(), std::strlen(c.reason), c.reason), 0)
        << c.file << ": " << told;
  }
  EXPECT_EQ(told.find("good.png"), std::string::npos) << told;
  EXPECT_EQ(told.find("gone.png"), std::string::npos) << "another url was read: " << told;
  // A model whose textures are all read leaves nothing out.
  ASSERT_TRUE(ReadFile(Write("fine.wrl", TexturedTriangles({"\"good.png\""}))).validNode());
  EXPECT_EQ(options_->getPluginStringData("leftOut"), "");
}

// The images of a scene (an open scope, as the asset manager holds for its scene) together take
// at most the scene's budget of decoded bytes (512 MB; a few KB here): an image beyond it is
// refused and named, an image shared by textures and models counts once, and the budget is
// given back when the scene's scope closes.
TEST_F(RegistryTest, TheScenesImagesStayWithinTheirBudget) {
  // 32 x 32 RGB: 3072 bytes decoded each; the budget holds two.
  kt::modelreader::SetSceneImageBudget(7000);
  for (const char* name : {"a.png", "b.png", "c.png"}) Write(name, PngBytes(32, 32));
  {
    // The budget is tied to the lifetime of this object: while it is open, the reads below count
    // against one sum. The inner braces matter, as they end the scope before the next one is
    // opened.
    const kt::modelreader::ImageScope scene;
    // The first model's textures name a twice and b once: two images, 6144 bytes.
    ASSERT_TRUE(
        ReadFile(Write("first.wrl", TexturedTriangles({"\"a.png\"", "\"a.png\"", "\"b.png\""})))
            .validNode());
    EXPECT_EQ(options_->getPluginStringData("leftOut"), "");
    // The second model shares a (no more bytes) and needs c, which is beyond the budget.
    osgDB::ReaderWriter::ReadResult second =
        ReadFile(Write("second.wrl", TexturedTriangles({"\"a.png\"", "\"c.png\"", "\"c.png\""})));
    ASSERT_TRUE(second.validNode()) << second.message();
    // The first model has already been released here, yet its two pictures still count: the
    // message names 6144 bytes in use. The sum therefore belongs to the open scope and not to the
    // models still alive. The refused picture is named by two textures and told once.
    const std::string told = options_->getPluginStringData("leftOut");
    EXPECT_EQ(Occurrences(told, "the texture \"" + (folder_ / "c.png").string() +
                                    "\" (the scene's images would take more than 7000 bytes "
                                    "(6144 bytes and this one 3072 bytes))"),
              1)
        << told;
    EXPECT_EQ(told.find("a.png"), std::string::npos) << told;
    const auto [images, textures] = TextureImages(second.getNode());
    ASSERT_EQ(images.size(), 1u) << "c's textures are left out";
    ASSERT_NE(*images.begin(), nullptr);
    EXPECT_EQ(fs::path((*images.begin())->getFileName()).filename(), "a.png");
  }
  // The scene closed: a new one has its whole budget.
  {
    // Asks for c, which was refused before, together with b. They fit only if the earlier scope
    // gave back its 6144 bytes on closing.
    const kt::modelreader::ImageScope scene;
    ASSERT_TRUE(
        ReadFile(Write("third.wrl", TexturedTriangles({"\"c.png\"", "\"b.png\""}))).validNode());
    EXPECT_EQ(options_->getPluginStringData("leftOut"), "");
  }
  // Zero brings back the default limit, as the next line confirms. Tests that run later in the
  // same process depend on this.
  kt::modelreader::SetSceneImageBudget(0);
  EXPECT_EQ(kt::modelreader::SceneImageBudget(), kt::modelreader::kMaxSceneImageBytes);
}

TEST(ImageDecoding, ImagesAreCheckedBeforeTheyAreDecoded) {
  const std::string good = PngBytes(5, 3);
  std::string error;
  osg::ref_ptr<osg::Image> image = kt::modelreader::DecodeImage(
      reinterpret_cast<const std::uint8_t*>(good.data()), good.size(), error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->s(), 5);
  EXPECT_EQ(image->t(), 3);
  // Rows from the bottom up: the first row in memory is the file's last (y = 2).
  EXPECT_EQ(image->data(1, 0)[0], 1 + 3 * 2);
  EXPECT_EQ(image->data(1, 0)[1], 2);
  EXPECT_EQ(image->data(4, 2)[0], 4);
  // A truncated file (the installed reader leaked its whole decoded image), a bad checksum, a
  // header beyond the limits, JPEG markers without a frame: refused, nothing kept.
  const std::string large = PngBytes(300, 200);
  std::string bad_crc = large;
  // Changes one byte in the middle of the file, where the compressed pixels lie, and leaves the
  // length as it was. The damage can then be noticed only while decoding or by a checksum, not
  // from the header.
  bad_crc[bad_crc.size() / 2] = static_cast<char>(bad_crc[bad_crc.size() / 2] ^ 0x55);
  std::string huge = good;
  huge.replace(16, 8, std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8));
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"truncated", large.substr(0, large.size() / 2), "not a readable PNG image"},
      {"a bad checksum", bad_crc, "not a readable PNG image"},
      {"a header beyond the limits", huge, ""},
      {"a JPEG without a frame", std::string("\xff\xd8\xff\xd9", 4), "not a readable JPEG"},
      {"neither", "GIF89a", "neither a PNG nor a JPEG image"},
  };
  for (const Case& c : cases) {
    // The string is reused, so it is emptied first: a message from the case before could otherwise
    // satisfy the checks below for a case that set none.
    error.clear();
    EXPECT_FALSE(kt::modelreader::DecodeImage(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                              c.bytes.size(), error))
        << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    // Needed for the entry that expects no particular wording, where the search above finds its
    // empty text in anything. The decoder must still give some reason.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A mistake here would show as a hanging test and not as a failed check, because opening the pipe
// for reading would wait for good. The ".osgt" name is refused for being no regular file, not for
// its format, so the kind of file is looked at first.
TEST_F(RegistryTest, FilesThatAreNotRegularFilesAreNotOpened) {
  // A FIFO blocks whoever opens it for reading until a writer comes: the readers of every format
  // (ours, the stock ones and the image readers) must refuse it unopened.
  for (const char* name : {"pipe.dae", "pipe.wrl", "pipe.osgt", "pipe.png"}) {
    const fs::path fifo = folder_ / name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << name;
    const std::string extension = fifo.extension().string();
    if (extension == ".png") {
      // The image call returns only a pointer and no message, so an empty pointer is all that can
      // be checked. For models the reason is compared as well.
      EXPECT_FALSE(osgDB::readRefImageFile(fifo.string(), options_.get()).valid()) << name;
    } else {
      osgDB::ReaderWriter::ReadResult result = ReadFile(fifo.string());
      EXPECT_FALSE(result.validNode()) << name;
      EXPECT_NE(result.message().find("not a regular file"), std::string::npos)
          << name << ": " << result.message();
    }
  }
}

}  // namespace
