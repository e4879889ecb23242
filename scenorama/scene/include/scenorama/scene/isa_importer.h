// Importing an ISA scene file (".wrl") into the scene: the file's records (isa_parser.h) become
// movable bodies of the scene's main group (names with "MOV" from their first "_" on) and static
// bodies below the static-body collection or below their parent object, placed by their VRML
// Transform fields.
#pragma once

#include <osg/Matrixd>
#include <osg/Quat>
#include <string>

#include "scenorama/scene/isa_parser.h"

class VhCScenoramaDocument;
class VhC3DBodies;
class VhCStaticBodies;

// The process-wide record list: filled by ParseIsaSceneFile, emptied by ClearIsaSceneObjects
// (every import ends with it empty).
VhTIsaSceneObjectList& GetIsaSceneObjects();
void ClearIsaSceneObjects();
// Reads and parses the file into the record list with progress (activity 50); a file without
// an object site line (also a missing or unreadable one) shows error 31 and gives false.
bool ParseIsaSceneFile(const std::string& path);

// (x, y, z, angle) becomes the rotation quaternion: (x s, y s, z s, cos(a/2)) / length with
// s = sin(a/2); the axis is not normalised first. A zero quaternion becomes the identity.
void AxisAngleToQuat(osg::Quat& q);

// The record's partial matrices (each the identity when its field is absent).
struct VhTIsaTransformParts {
  osg::Matrixd t, c, c_inverse, r, r_inverse, so, so_inverse, s;
  bool inverse_failed = false;
};
VhTIsaTransformParts BuildIsaTransformParts(const VhTIsaSceneObject& record);
// M = C^-1 . SO^-1 . S . SO . R . C . T (row vectors): p' = T C R SO S SO^-1 C^-1 p.
osg::Matrixd ComposeVrmlTransform(const VhTIsaTransformParts& parts);

class VhCIsaImporter {
 public:
  explicit VhCIsaImporter(VhCScenoramaDocument* document) : m_document(document) {}
  virtual ~VhCIsaImporter() = default;

  // 1 when the file's records were built into the scene, 0 when the import was refused (no
  // collection or group, unreadable file, or no object site in the file).
  int Import(const std::string& path, VhCStaticBodies* statics, VhC3DBodies* movables);

 private:
  VhCScenoramaDocument* m_document;
};
