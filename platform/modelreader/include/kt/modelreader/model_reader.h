// The model reader: an OpenSceneGraph reader-writer of our own for ".dae" and ".wrl" model files,
// registered in the process ahead of the stock readers (docs/assets.md).
//
// Besides the scene graph it writes into the reader options it is given:
//   string data "xmlAttributes"  the model's XML attribute block ("vhattr:Attribute" elements),
//                                empty when the file has none;
//   plug-in data "shaderNodes"   a ShaderNodeMap (drawable -> shader name), owned by the options
//                                (it lives as long as they do); absent when the file names no
//                                shaders or "kinetraAssignsShaders" is not "1".
// ".dae": geometry through the installed COLLADA reader, the block and shader names from the
// file's "Kinetra" extra data. ".wrl": a VRML97 subset read here. A file that cannot be read
// gives an error result with a message naming the file and the place, and no model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <osg/Drawable>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Node>
#include <osg/ref_ptr>
#include <osgDB/Options>
#include <string>
#include <string_view>
#include <vector>

namespace kt::modelreader {

using ShaderNodeMap = std::map<osg::Drawable*, std::string>;

// What one model may expand to and draw (docs/assets.md). A scene of a model file, every shared
// part (COLLADA instance_node, VRML USE) counted wherever it appears, over all its roots: at most
// kMaxModelNodes nodes and kMaxModelIndices primitive indices (about 5.6 M triangles: what
// software rendering draws in a frame of a second or so). The asset manager also keeps the
// models of one scene together within kMaxSceneIndices.
inline constexpr std::uint64_t kMaxModelNodes = 1000000;
inline constexpr std::uint64_t kMaxModelIndices = 16u * 1024u * 1024u;
inline constexpr std::uint64_t kMaxSceneIndices = 32u * 1024u * 1024u;

// Images (textures): at most kMaxImageSide pixels a side and kMaxImagePixels in all in the file;
// drawn at most kMaxTextureSide a side (a larger one is scaled down once, when it is read); the
// images of a scene (while an ImageScope is open) together at most kMaxSceneImageBytes decoded.
inline constexpr std::uint64_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = 64u * 1024u * 1024u;
inline constexpr unsigned kMaxTextureSide = 4096;
inline constexpr std::uint64_t kMaxSceneImageBytes = 512u * 1024u * 1024u;

// While one is open (they nest; the asset manager holds one for its scene, every model read one
// of its own), every image file the process reads is decoded once and shared by every texture
// that names it, and the images decoded count against kMaxSceneImageBytes (a file beyond it, or
// one that cannot be read, is refused once and stays refused). When the last one closes the
// shared images are forgotten (the textures keep theirs). A refused image leaves its texture
// out of the model, and the model's read names the file and the reason among what it leaves out
// (ModelReadResult::leftOut, the options' "leftOut").
class ImageScope {
 public:
  ImageScope();
  ~ImageScope();
  ImageScope(const ImageScope&) = delete;
  ImageScope& operator=(const ImageScope&) = delete;
};

// The decoded bytes the images of a scene may take together (kMaxSceneImageBytes; 0 sets it
// back): smaller in tests, which need not decode half a gigabyte to meet it.
void SetSceneImageBudget(std::uint64_t bytes);
std::uint64_t SceneImageBudget();

// A PNG or JPEG image from its bytes, as every image of a model is read (libpng, libjpeg; the
// size checked before anything is decoded, a larger one than kMaxTextureSide scaled down).
// Null with `error` set when it cannot be read.
osg::ref_ptr<osg::Image> DecodeImage(const std::uint8_t* data, std::size_t size,
                                     std::string& error);

// The primitive indices `node` draws in a frame: every geometry counted on every path to it.
std::uint64_t CountDrawnIndices(const osg::Node& node);

// Registers the reader for "dae" and "wrl" ahead of every other reader, and a read-file callback
// in the registry (unless the program installed one) through which the process reads only what
// is read here: models of these two formats, PNG and JPEG images of a bounded size, regular
// files (docs/assets.md). Idempotent.
void RegisterModelReader();

// Why a model file is not read, from its name alone (empty: its format is read): a format other
// than COLLADA (".dae") and VRML97 (".wrl"), or a network address.
std::string ModelFileRefusal(const std::string& file);

// The reader options the reader understands (docs/assets.md), read from osgDB::Options.
struct ReadOptions {
  float shininess = 30.0f;          // "useShininess": Material shininess when the file gives none
  float ambientIntensity = 0.7f;    // "useAmbientIntensity"
  float specularity = 1.0f;         // "useSpecularity": grey specular colour when none is given
  bool autoloadProxies = true;      // "autoloadProxies" ("0": Inline files are not read)
  bool returnShaders = false;       // "kinetraAssignsShaders" == "1"
  bool vrmlTransform = true;        // "useVrmlTransform" ("0": top-level Transforms not applied)
  float maxAnisotropy = 1.0f;       // "useMaxTexAnisotropy"
  std::string customerPath;         // "vhCustomerPath": expands "%Customer_Objects%" in URLs
  std::string makerPath;            // "vhObjectsPath": expands "%Varnholt_Objects%" in URLs

  static ReadOptions From(const osgDB::Options* options);
};

// What one read gives.
struct ModelReadResult {
  osg::ref_ptr<osg::Node> node;  // null on error
  std::string attributes;        // the XML attribute block
  std::vector<std::pair<osg::ref_ptr<osg::Drawable>, std::string>> shaders;
  std::string error;  // "<file>:<line>: <what>" when node is null
  // What the model does not show of the file (parts read past, each told once), for the user.
  std::vector<std::string> leftOut;
};

// Whether a geometry may be drawn, optimised and smoothed: every primitive's vertices within its
// vertex array, every primitive whole (a triangle list's count a multiple of 3), every array
// bound per vertex (per primitive set) at least as long as the vertices (the primitive sets).
bool GeometryIsConsistent(const osg::Geometry& geometry);

// Cuts the unfinished last primitive of every list in `node`'s graph (drawing leaves it out too),
// then removes every geometry that is still not consistent; returns how many were removed. The
// read of a COLLADA file does it to what the installed reader gave, the asset manager to what the
// optimiser made of a model.
std::size_t DropInconsistentGeometry(osg::Node& node);

// Reads VRML97 text. `name` names the source in errors; relative URLs are taken relative to
// `folder`; `options` are passed on to the readers of images and Inline files (may be null).
ModelReadResult ReadVrml(std::string_view text, const std::string& name, const std::string& folder,
                         const ReadOptions& read_options, const osgDB::Options* options);

// Reads a ".dae" file: geometry through the installed COLLADA reader, block and shader names
// from its extra data. The installed reader trusts the file, so the document is checked first
// (nesting, arrays, accessors, node instances, indices; dae_checks.cpp) and a file that fails
// is refused with the reason.
ModelReadResult ReadDae(const std::string& file, const ReadOptions& read_options,
                        const osgDB::Options* options);
// The same on COLLADA text (`name` names it in errors; relative image files are taken relative
// to `folder`): the fuzzing target's entry into the whole read, the installed reader included.
ModelReadResult ReadDaeText(std::string_view text, const std::string& name,
                            const std::string& folder, const ReadOptions& read_options,
                            const osgDB::Options* options);
// Everything ReadDae does before the installed reader reads the geometry, on COLLADA text: the
// checks and the attribute block. No node; `error` is set when the text would be refused.
ModelReadResult CheckDaeText(std::string_view text, const std::string& name);

}  // namespace kt::modelreader
