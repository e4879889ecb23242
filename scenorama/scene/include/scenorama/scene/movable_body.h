// A movable body: the scene object that the simulation moves. It carries its model below its own
// matrix transform; on every data step the scene receiver hands it the pose sample of the body
// stream it is connected to, and the node matrix becomes centre matrix x frame matrix (row
// vectors: the centre placement acts in the body's frame, then the pose).
//
// A grouped body (host attribute "is_grouped") has no matrix of its own: its parts, built from the
// proxy nodes of its model, are its children and are posed with it.
#pragma once

#include <cstdint>
#include <memory>
#include <osg/Matrixd>
#include <osg/NodeVisitor>
#include <osg/ProxyNode>
#include <osg/Vec3f>
#include <string>
#include <vector>

#include "scenorama/scene/body.h"
#include "scenorama/scene/navigator_items.h"

class VhCTrack;
class VhCMovableBodies;

// Collects the proxy nodes below a node (all children traversed).
class VhCOsgProxyFinder : public osg::NodeVisitor {
 public:
  VhCOsgProxyFinder() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::ProxyNode& node) override;
  void CollectNode(osg::ProxyNode& node) { m_nodes.push_back(&node); }
  const std::vector<osg::ProxyNode*>& GetNodes() const { return m_nodes; }

 private:
  std::vector<osg::ProxyNode*> m_nodes;
};

class VhC3DMovableBody : public VhC3DBody {
 public:
  // An empty internal id gets a new unique id. `prepared_model` (a track clone's copy) replaces
  // the model from the asset manager. The insert matrix is used only by a grouped body.
  VhC3DMovableBody(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                   const std::string& name, const std::string& model_path,
                   const osg::Matrixd& insert_matrix, std::uint8_t object_flag,
                   osg::Node* prepared_model, const std::string& internal_id);
  // Closes an open body dialog, removes the parts' data-model objects and the parts.
  ~VhC3DMovableBody() override;

  // ---- Virtual operations ----
  void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                          const VARIANT& value) override;
  // A grouped body hands (part local matrix x matrix) to each part; any other body sets its
  // transform node's matrix.
  void SetMatrix(const osg::Matrixd& matrix) override;
  // Scale, then the rotation (Z angle about Y, Y angle about Z, X angle about X with a quarter
  // turn added), then the translation row; identity for a grouped body. Then Apply.
  void RebuildCenterMatrix() override;
  // Section "MOVABLEBODY_%d": applied when its "Name" is this body's name; the values read are
  // written into the data-model object.
  bool ReadLegacySection(VhCIniAccessObject* ini, const std::string& section) override;
  bool WriteLegacySection(VhCIniAccessObject*, const std::string&) override { return false; }
  // centre matrix x frame matrix to SetMatrix.
  void Apply() override;
  // Adopts the stored object with the id, then creates the dye attributes when missing.
  virtual void EnsureDyeAttributes(const std::string& internal_id);

  // ---- Frames and connection ----
  // Stores the pose (element (3, 3) forced to 1) and applies it.
  void SetFrameMatrix(const osg::Matrixd& matrix);
  void GetFrameMatrix(osg::Matrixd& matrix) const { matrix = m_frameMatrix; }
  const osg::Matrixd& GetFrameMatrix() const { return m_frameMatrix; }
  // The pose sample M (rotation in M[0..2][0..2], position in the fourth column) as the frame
  // matrix: element (r, c) = M[c][r].
  void SetFrameFromSample(const float (&sample)[4][4]);
  std::int32_t GetSimulationDataIndex() const { return m_simulationDataIndex; }
  bool IsConnected() const { return m_simulationDataIndex != -1; }
  std::string GetSimulationDataStream() const { return m_streamName; }
  std::int32_t GetConnectionState() const { return m_connectionState; }
  // Connects the body to a stream of the active data point (-1: not connected); a grouped
  // body ignores it.
  void ConnectToStream(std::int32_t index, const std::string& stream_name);
  void UpdateConnectionState();

  // ---- Matrices of groups ----
  const osg::Matrixd& GetInsertTransformMatrix() const { return m_insertMatrix; }
  void SetInsertTransformMatrix(const osg::Matrixd& matrix);
  const osg::Matrixd& GetPartLocalMatrix() const { return m_partLocalMatrix; }
  void SetPartLocalMatrix(const osg::Matrixd& matrix) { m_partLocalMatrix = matrix; }
  // Writes the node's matrix to "last_transform_matrix" (and each part's of a grouped body).
  void StoreLastTransformMatrix();
  // The parts of a grouped body (its movable children).
  std::vector<VhC3DMovableBody*> GetParts() const;
  const std::vector<std::string>& GetPartIds() const { return m_partIds; }

  // ---- Track clones ----
  VhC3DMovableBody* GetCloneSource() const { return m_cloneSource; }
  VhCTrack* GetTrack() const { return m_track; }
  bool IsTrackClone() const { return m_track != nullptr; }
  // A clone in the target collection for the track; null when the target has no node or the
  // model copy is not a group.
  VhC3DMovableBody* CloneInto(VhCMovableBodies* target, VhCTrack* track);
  // A clone leaves its track with the observer copies that follow it.
  void RemoveTrackObservers();

  scenorama::scene::NavigatorItemPort& GetBodyItem() { return *m_item; }

 protected:
  // "position", "rotation" and "scale" from the centre translation, rotation and scale, in the
  // form the attribute change rule reads back (Y negated, the scale's Y and Z exchanged).
  void StoreTransformInModel() override;

 private:
  // The constructor's work after the base parts (model, nodes, tree item, data-model object).
  void Build(const std::string& name, const std::string& model_path,
             const osg::Matrixd& insert_matrix, osg::Node* prepared_model);
  // The materials follow the dye, the transparency and the render mode again.
  void RefreshMaterials();
  // The value the body holds for one of its checked attributes, in the attribute's form.
  kt::com::Variant HeldValue(const std::string& name) const;
  void WriteCreationAttributes(IModelObject* object, const osg::Matrixd& insert_matrix);
  void BuildGroupParts();
  // SetFrameFromSample for an ungrouped body with an axis-aligned centre and an affine sample.
  void SetFrameFromSampleAxisAligned(const float (&sample)[4][4], const VhTAxisAlignedCentre& axes);
  // The stream name that the active data point gives the index, else the fallback.
  static std::string ActivePointBodyName(std::int32_t index, const std::string& fallback);
  void WriteStreamAttributes();

  // First: posing writes it next to what it reads of the body (see VhC3DBody).
  osg::Matrixd m_frameMatrix;
  std::unique_ptr<scenorama::scene::NavigatorItemPort> m_item;
  std::int32_t m_simulationDataIndex = -1;
  std::string m_streamName;
  osg::Matrixd m_partLocalMatrix;
  osg::Matrixd m_insertMatrix;
  // The "center" the file gave (not used for the placement; kept for the next save).
  osg::Vec3f m_carriedCenter;
  std::int32_t m_connectionState = 0;
  VhC3DMovableBody* m_cloneSource = nullptr;
  VhCTrack* m_track = nullptr;
  std::vector<std::string> m_partIds;
};

// The centre matrix of a movable body from its transform values (angles in degrees, scale in
// percent); exposed for the tests and the benchmark.
osg::Matrixd MovableCenterMatrix(const osg::Vec3f& rotation, const osg::Vec3f& scale_percent,
                                 const osg::Vec3f& translation);
