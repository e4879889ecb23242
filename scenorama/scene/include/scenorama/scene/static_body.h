// Static bodies: models at fixed places (buildings, roads, terrain, signs), placed by a VRML-style
// transform of their "position", "center", "rotation", "scale" and "scale_orient" attributes,
// optionally grouped (a model whose Inline parts become part bodies), with the road and bump
// shader set-up for road surfaces. They live in the scene's static body collection, whose
// transform turns the Y-up model frame into the Z-up scene: a model point (x, y, z) is shown at
// (x, -z, y). The attributes are in scene coordinates, the body's own values in the model frame.
#pragma once

#include <cstdint>
#include <memory>
#include <osg/Geode>
#include <osg/Matrixd>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/Quat>
#include <osg/ref_ptr>
#include <string>
#include <vector>

#include "scenorama/scene/body.h"
#include "scenorama/scene/navigator_items.h"

// Collects every Geode below a node (all children are traversed).
class VhCOsgGeodeCollector : public osg::NodeVisitor {
 public:
  VhCOsgGeodeCollector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Geode& geode) override;
  const std::vector<osg::Geode*>& GetGeodes() const { return m_geodes; }

 private:
  std::vector<osg::Geode*> m_geodes;
};

// The rotation of three angles in degrees as the static and movable bodies build it: about Z by
// the third angle, then about Y by the second, then about X by the first.
osg::Quat BodyRotationFromDegrees(float x, float y, float z);
// The angles of that construction for a rotation (its exact inverse).
osg::Vec3f BodyDegreesFromRotation(const osg::Quat& q);

class VhC3DStaticBody : public VhC3DBody {
 public:
  // Builds the body below `parent` (the collection, a group body, or null) showing the model of
  // `model_path`, placed by `initial`, and binds it to the host model (a new data-model object
  // of type 6, or the model file's attribute block).
  VhC3DStaticBody(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                  const std::string& name, const std::string& model_path,
                  const osg::Matrixd& initial, std::uint8_t object_flag,
                  const std::string& internal_id);
  ~VhC3DStaticBody() override;

  // M = C^-1 . SO^-1 . S . SO . R . C . T (row vectors), the VRML Transform order.
  void RebuildCenterMatrix() override;
  void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                          const VARIANT& value) override;
  // Returns true when the section named this body (its "Name" equals the display name).
  bool ReadLegacySection(VhCIniAccessObject* ini, const std::string& section) override;
  bool WriteLegacySection(VhCIniAccessObject* ini, const std::string& section) override;
  void SetupRoadAndBumpShaders() override;
  // The new node becomes the outer transform and its first child the model node.
  void ReplaceModel(osg::Group* new_node) override;
  void ApplyUniformFromAttribute(const std::string& attribute_name,
                                 const std::string& program_name);
  void GetOuterMatrix(osg::Matrixd& matrix) const;
  void SetOuterMatrix(const osg::Matrixd& matrix);
  // Rebinds the body to the host object `object_id` and creates its dye attributes when missing.
  void EnsureDyeAttributes(const std::string& object_id);
  void BuildGroupParts();

  // The legacy section's return value of the last ReadLegacySection (-1: the name differed).
  HRESULT GetLastLegacyResult() const { return m_lastLegacyResult; }
  osg::MatrixTransform* GetOuterTransform() const { return m_outerTransform.get(); }
  osg::Node* GetModelNode() const { return m_modelNode.get(); }
  std::size_t GetPartIdCount() const { return m_partIds.size(); }
  scenorama::scene::NavigatorItemPort& GetStaticBodyItem() { return *m_item; }

  // The part-id list of a grouped body.
  const std::vector<std::string>& GetPartIds() const { return m_partIds; }

 private:
  // The constructor's work after the base parts (tree item, model, nodes, data-model object).
  void Build(const std::string& name, const std::string& model_path, const osg::Matrixd& initial);
  void SetTransformFields(const osg::Vec3f& position, const osg::Vec3f& rotation,
                          const osg::Vec3f& scale_percent, const osg::Vec3f& scale_orientation);
  bool ApplyPartAttribute(const std::string& name, const VARIANT& value);
  // The value the body holds for one of its checked attributes, in the attribute's form.
  kt::com::Variant HeldValue(const std::string& name) const;
  void InitialiseAttributes(IModelObject* object, const osg::Matrixd& initial);

  std::unique_ptr<scenorama::scene::NavigatorItemPort> m_item;
  osg::ref_ptr<osg::MatrixTransform> m_outerTransform;
  osg::ref_ptr<osg::Node> m_modelNode;
  osg::ref_ptr<osg::Group> m_parentNode;
  std::vector<std::string> m_partIds;
  HRESULT m_lastLegacyResult = -1;
};

// The scene's static bodies: a body group whose node is a transform from the Y-up model frame
// into the scene (rows (1,0,0,0), (0,0,1,0), (0,-1,0,0), (0,0,0,1)).
class VhCStaticBodies : public VhC3DBodies {
 public:
  VhCStaticBodies(VhCScenoramaDocument* document, osg::Group* parent_group,
                  const std::string& name);
  ~VhCStaticBodies() override;

  std::string GetLegacySectionFormat() const override { return "STATICBODY_%d"; }
  // Depth first, parts included, without regard to case; null when none.
  VhC3DBody* FindBodyById(const std::string& internal_id) const;
  // The body leaves its parent (and is destroyed); the navigator's selection is refreshed.
  void DeleteBodyById(const std::string& internal_id);
  void RemoveAll();
  osg::MatrixTransform* GetAxisTransform() const { return m_transform.get(); }

 private:
  std::unique_ptr<scenorama::scene::NavigatorItemPort> m_item;
  osg::ref_ptr<osg::MatrixTransform> m_transform;
};
