// The base of every scene object that owns a scene-graph node (movable and static bodies,
// observers) and the group that holds bodies.
//
// VhC3DBody keeps the transform values the user edits (scale in percent, centre translation and
// rotation in degrees, position), the centre matrix the kinds build from them, the body's
// transform node and model, the material records that dye, transparency and render modes work
// on, and the body's visibility and render mode, which it writes into its data-model object.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Matrixd>
#include <osg/ref_ptr>
#include <string>
#include <vector>

#include "scenorama/render/collectors.h"
#include "scenorama/render/render_mode.h"
#include "scenorama/scene/abstract_object.h"

class VhCIniAccessObject;

// The dye of a body: enabled flag and colour (0-1).
struct VhTDyeSettings {
  float enabled = 0.0f;
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
};

// A centre matrix whose first three rows each hold one non-zero element, in the first three
// columns, and whose last column is (0, 0, 0, 1): rotations by whole quarter turns with any scale
// and translation, as every movable body's default centre. Row r (r < 3) of centre x M is then
// factor[r] times row column[r] of M, and row 3 is translation x M's first three rows plus its
// row 3; posing a body takes six multiplications instead of a matrix product. `valid` is false
// for any other centre.
struct VhTAxisAlignedCentre {
  bool valid = false;
  bool translated = false;  // a translation other than (0, 0, 0)
  std::array<std::uint8_t, 3> column{};
  std::array<double, 3> factor{};
  std::array<double, 3> translation{};
};

// The axis-aligned form of the matrix (not valid when it has none).
VhTAxisAlignedCentre AxisAlignedForm(const osg::Matrixd& centre);

class VhC3DBody : public VhCKinetraAbstractNavigatorObject,
                  public scenorama::render::RenderModeBody {
 public:
  VhC3DBody(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
            const std::string& name, std::uint8_t object_flag, const std::string& internal_id);
  // Takes the node out of the holder group, drops the user data's owner, releases the material
  // records and every node reference.
  ~VhC3DBody() override;

  // ---- Virtual operations, continuing the navigator object's ----
  // The transform node's matrix (identity without a matrix transform).
  virtual void GetMatrix(osg::Matrixd& matrix) const;
  virtual void SetMatrix(const osg::Matrixd& matrix);
  // Builds the centre matrix from the transform values, then Apply (empty in the base).
  virtual void RebuildCenterMatrix() {}
  // The kind's legacy ini section.
  virtual bool ReadLegacySection(VhCIniAccessObject* ini, const std::string& section) = 0;
  virtual bool WriteLegacySection(VhCIniAccessObject* ini, const std::string& section) = 0;
  virtual void SetupRoadAndBumpShaders() {}
  // node matrix = S x centre matrix, S = diag(ScaleX/100, ScaleY/100, ScaleZ/100, 1).
  virtual void Apply();
  // Takes the node out of the parent body's group node (not for a plain navigator parent), then
  // leaves the parent's child list.
  void RemoveFromParent() override;

  // ---- Transform values: each setter stores, rebuilds the centre matrix and marks modified ----
  void SetScaleX(float v) { SetValue(m_scale[0], v); }
  void SetScaleY(float v) { SetValue(m_scale[1], v); }
  void SetScaleZ(float v) { SetValue(m_scale[2], v); }
  void SetScaleOrientationX(float v) { SetValue(m_scaleOrientation[0], v); }
  void SetScaleOrientationY(float v) { SetValue(m_scaleOrientation[1], v); }
  void SetScaleOrientationZ(float v) { SetValue(m_scaleOrientation[2], v); }
  void SetCenterTranslationX(float v) { SetValue(m_centerTranslation[0], v); }
  void SetCenterTranslationY(float v) { SetValue(m_centerTranslation[1], v); }
  void SetCenterTranslationZ(float v) { SetValue(m_centerTranslation[2], v); }
  void SetCenterRotationX(float v) { SetValue(m_centerRotation[0], v); }
  void SetCenterRotationY(float v) { SetValue(m_centerRotation[1], v); }
  void SetCenterRotationZ(float v) { SetValue(m_centerRotation[2], v); }
  void SetPositionX(float v) { SetValue(m_position[0], v); }
  void SetPositionY(float v) { SetValue(m_position[1], v); }
  void SetPositionZ(float v) { SetValue(m_position[2], v); }
  // Spare values 1-6 (index 0-5); other indices are ignored.
  void SetSpareValue(int index, float v);
  void SetSpareValue1(float v) { SetSpareValue(0, v); }
  void SetSpareValue2(float v) { SetSpareValue(1, v); }
  void SetSpareValue3(float v) { SetSpareValue(2, v); }
  void SetSpareValue4(float v) { SetSpareValue(3, v); }
  void SetSpareValue5(float v) { SetSpareValue(4, v); }
  void SetSpareValue6(float v) { SetSpareValue(5, v); }

  float GetScaleX() const { return m_scale[0]; }
  float GetScaleY() const { return m_scale[1]; }
  float GetScaleZ() const { return m_scale[2]; }
  float GetScaleOrientationX() const { return m_scaleOrientation[0]; }
  float GetScaleOrientationY() const { return m_scaleOrientation[1]; }
  float GetScaleOrientationZ() const { return m_scaleOrientation[2]; }
  float GetCenterTranslationX() const { return m_centerTranslation[0]; }
  float GetCenterTranslationY() const { return m_centerTranslation[1]; }
  float GetCenterTranslationZ() const { return m_centerTranslation[2]; }
  float GetCenterRotationX() const { return m_centerRotation[0]; }
  float GetCenterRotationY() const { return m_centerRotation[1]; }
  float GetCenterRotationZ() const { return m_centerRotation[2]; }
  float GetPositionX() const { return m_position[0]; }
  float GetPositionY() const { return m_position[1]; }
  float GetPositionZ() const { return m_position[2]; }
  float GetSpareValue(int index) const;
  const osg::Matrixd& GetCenterMatrix() const { return m_centerMatrix; }
  // The centre matrix's axis-aligned form, kept with it.
  const VhTAxisAlignedCentre& GetAxisAlignedCenter() const { return m_axisCentre; }

  // ---- Nodes and model ----
  // The transform node (a group for a body group); null until the kind sets it.
  osg::Group* GetNode() const { return m_node.get(); }
  void SetNode(osg::Group* node);
  // The group that carries the transform node.
  osg::Group* GetHolderGroup() const { return m_holderGroup.get(); }
  void SetHolderGroup(osg::Group* group) { m_holderGroup = group; }
  // Adds the model below the transform node as the model child and collects its materials.
  void AttachModel(osg::Node* model);
  const std::string& GetModelFilePath() const { return m_modelFilePath; }
  void SetModelFilePath(const std::string& path) { m_modelFilePath = path; }
  // Swaps the transform node for a new one (the old node's user data moves over); its first
  // child becomes the model child and the materials are collected anew.
  virtual void ReplaceModel(osg::Group* new_node);
  // Map 2 from the node's materials, map 1 copies of them.
  void CollectModelMaterials();
  // Shows the source's model child as this body's own, shared: nodes, drawables, state sets and
  // materials stay the source's until either body changes its materials or the model's state
  // (dye, transparency, render mode, material edits); then the body that shows the other's model
  // takes its own copy of it (ShowOwnModel), as it was when it was shared. The source's model
  // replaces this body's.
  void ShareModelOf(VhC3DBody& source);
  // True while the body shows another body's model (ShareModelOf).
  bool SharesModel() const { return m_modelSource != nullptr; }

  // ---- Render modes and transparency ----
  std::int32_t GetRenderMode() const override { return m_renderMode; }
  // A different mode: ApplyRenderMode, modified, "render_mode" written.
  void SetRenderMode(std::int32_t mode);
  // Stores the mode; shown at once only while the scene's global mode is Mixed (5).
  void ApplyRenderMode(std::int32_t mode);
  // From the previous (5: the body's own) to the new mode, then ApplyTransparency (new); nothing
  // where the node shows the new mode already (the last change showed it, and neither the
  // model, its materials, the dye nor the transparency changed since).
  void ChangeRenderMode(std::int32_t previous_mode, std::int32_t new_mode);
  float GetTransparency() const { return m_transparency; }
  void SetTransparency(float transparency);
  // What the property dialog changes: the value, shown, and "transparency" in the data-model
  // object (as the body's own write), so that a save keeps it.
  void ChangeTransparency(float transparency);
  // Material alpha = stored alpha x (1 - transparency) in mode 4, else the stored alpha;
  // blending and the transparent bin below 1.
  void ApplyTransparency(std::int32_t mode);

  // ---- Dye ----
  const VhTDyeSettings& GetDyeSettings() const { return m_dye; }
  void SetDyeSettings(const VhTDyeSettings& dye);
  void SetDyeColor(float red, float green, float blue);
  void SetDyeColorBytes(std::int32_t red, std::int32_t green, std::int32_t blue);
  void RestoreMaterials();
  // What the property dialog changes: the dye (or none) shown on the materials and written into
  // "dye_enabled" and "dye_color" (0-255, rounded) of the data-model object.
  void ChangeDyeColorBytes(std::int32_t red, std::int32_t green, std::int32_t blue);
  void ChangeDyeSettings(const VhTDyeSettings& dye);
  static void TintMaterialMap(VhCOsgMaterialMap& map, std::int32_t red, std::int32_t green,
                              std::int32_t blue);
  // Copies of the live materials by drawable (a body that shares its model takes its own copy
  // first: the drawables are the ones ApplyMaterialMap changes).
  void CopyMaterialMap(VhCOsgMaterialMap& out);
  void ApplyMaterialMap(const VhCOsgMaterialMap& edited);
  const VhCOsgMaterialMap& GetStoredMaterials() const { return m_storedMaterials; }

  // ---- Visibility and bounding box ----
  void SetVisible(bool visible);
  bool IsVisible() const;
  void ShowBoundingBox(bool show);
  bool IsBoundingBoxShown() const;

  // ---- Legacy keys shared by all bodies ----
  HRESULT ReadLegacyDye(const std::string& section, VhCIniAccessObject* ini);
  HRESULT ReadLegacyVisible(const std::string& section, VhCIniAccessObject* ini);
  HRESULT WriteLegacyDye(const std::string& section, VhCIniAccessObject* ini);
  HRESULT WriteLegacyVisible(const std::string& section, VhCIniAccessObject* ini);

  // ---- Flags ----
  bool IsGrouped() const { return m_grouped != 0; }
  bool IsGroupPart() const { return m_groupPart != 0; }
  void SetGroupPart(bool part) { m_groupPart = part ? 1 : 0; }
  bool IsSelectable() const { return m_selectable != 0; }
  bool IsFixedToWorld() const { return m_fixedToWorld != 0; }
  const std::string& GetExtraText() const { return m_extraText; }
  std::list<std::string>& GetTexts() { return m_texts; }

  // ---- scenorama::render::RenderModeBody ----
  osg::Group* GetRenderNode() override { return m_node.get(); }
  osg::Node* GetModelChild() override { return m_modelChild.get(); }
  osg::Node* GetModelCopy(bool create) override;
  bool IsDyeEnabled() const override { return m_dye.enabled != 0.0f; }
  VhCOsgMaterialMap& GetLiveMaterials() override { return m_liveMaterials; }
  void UseModelMaterials() override;
  void UseCopyMaterials() override;

 protected:
  // The integer attributes every body has ("visible", "selectable", "fixed_to_world",
  // "dye_enabled": 0 or 1; "render_mode": 0-4): true when `name` is one and its value is not
  // taken; it is then told and the body's own value written over it.
  bool RefusedBodyInt(const std::string& name, const VARIANT& value);
  // A subclass whose constructor fails takes the body out of the scene graph before it throws:
  // the transform node leaves the holder group, and no node's user data names the body.
  void LeaveSceneGraph();
  void SetGrouped(bool grouped) { m_grouped = grouped ? 1 : 0; }
  void SetSelectable(bool selectable) { m_selectable = selectable ? 1 : 0; }
  void SetFixedToWorld(bool fixed) { m_fixedToWorld = fixed ? 1 : 0; }
  // The transform node when the node is a matrix transform (else null).
  osg::MatrixTransform* GetTransformNode() const { return m_transform; }
  void SetCenterMatrix(const osg::Matrixd& matrix) {
    m_centerMatrix = matrix;
    m_axisCentre = AxisAlignedForm(matrix);
  }
  // Store transform values only: no rebuild, the document is not marked modified.
  void StoreScale(const osg::Vec3f& v) { m_scale = {v.x(), v.y(), v.z()}; }
  void StoreScaleOrientation(const osg::Vec3f& v) { m_scaleOrientation = {v.x(), v.y(), v.z()}; }
  void StoreCenterTranslation(const osg::Vec3f& v) { m_centerTranslation = {v.x(), v.y(), v.z()}; }
  void StoreCenterRotation(const osg::Vec3f& v) { m_centerRotation = {v.x(), v.y(), v.z()}; }
  void StorePosition(const osg::Vec3f& v) { m_position = {v.x(), v.y(), v.z()}; }
  void SetExtraText(const std::string& text) { m_extraText = text; }
  // Writes an attribute of the data-model object when there is one.
  void WriteModelValue(const std::string& name, const kt::com::Variant& value);
  // After a transform setter changed a value: the kinds whose attributes hold the transform
  // values write them (nothing in the base).
  virtual void StoreTransformInModel() {}
  // The dye record into "dye_enabled" and "dye_color", as the body's own write.
  void StoreDyeInModel();

 private:
  void SetValue(float& field, float value);
  // Before a change of the materials or of the model's state: a body that shows another's model
  // takes a copy of it, and the bodies that show this body's model take theirs.
  void OwnModelState();
  // The copy of the shared model in its place (nodes, drawables, state sets and materials are
  // copied; vertex arrays, primitive sets, textures and images stay shared).
  void ShowOwnModel();
  // Leaves the source's list of sharers (the model child stays as it is).
  void StopSharingModel();
  // True when the drawable has no texture in unit 0.
  static bool IsUntextured(const osg::Drawable* drawable);

  std::uint8_t m_selectable = 1;
  std::uint8_t m_fixedToWorld = 0;
  std::list<std::string> m_texts;
  std::uint8_t m_groupPart = 0;
  std::array<float, 3> m_scale{100.0f, 100.0f, 100.0f};
  std::array<float, 3> m_scaleOrientation{};
  std::array<float, 3> m_centerTranslation{};
  std::array<float, 3> m_centerRotation{};
  std::array<float, 3> m_position{};
  std::array<float, 6> m_spare{};
  VhCOsgMaterialMap m_storedMaterials;  // map 1
  VhCOsgMaterialMap m_liveMaterials;    // map 2
  VhCOsgMaterialMap m_copyMaterials;    // map 3
  osg::ref_ptr<osg::Group> m_holderGroup;
  VhTDyeSettings m_dye;
  osg::ref_ptr<osg::Group> m_node;
  osg::ref_ptr<osg::Node> m_modelChild;
  osg::ref_ptr<osg::Node> m_modelCopy;
  osg::ref_ptr<osg::Node> m_boundingBox;
  std::string m_modelFilePath;
  osg::Matrixd m_centerMatrix;
  // What posing a body reads, side by side (a movable body's frame matrix follows): the node as
  // a matrix transform (null for other nodes), the grouped flag and the centre's axis-aligned
  // form.
  osg::MatrixTransform* m_transform = nullptr;
  std::uint8_t m_grouped = 0;
  VhTAxisAlignedCentre m_axisCentre = AxisAlignedForm(m_centerMatrix);
  std::int32_t m_renderMode = VhERenderMode_Textured;
  // The mode that ChangeRenderMode showed last, while the node, its model and materials are as it
  // left them (kNoShownMode once anything else changed them).
  static constexpr std::int32_t kNoShownMode = -1;
  std::int32_t m_shownMode = kNoShownMode;
  float m_transparency = 0.0f;
  std::uint8_t m_visible = 1;
  std::string m_extraText;
  // The body whose model child this body shows (ShareModelOf), and the bodies that show this
  // body's model child.
  VhC3DBody* m_modelSource = nullptr;
  std::vector<VhC3DBody*> m_modelSharers;
};

// User data on the nodes of scene objects (VhCOsgUserData) always points at the object as a
// VhCKinetraAbstractNavigatorObject*: picking reads it back as that type.
//
// A group of bodies: its transform node is a plain scene-graph group named after the group and
// carrying user data that points at the group. Groups have no data-model object.
class VhC3DBodies : public VhC3DBody {
 public:
  VhC3DBodies(VhCScenoramaDocument* document, osg::Group* parent_group, const std::string& name,
              VhCKinetraAbstractNavigatorObject* parent);
  // Takes the group's node out of the parent group.
  ~VhC3DBodies() override;

  bool ReadLegacySection(VhCIniAccessObject*, const std::string&) override { return false; }
  bool WriteLegacySection(VhCIniAccessObject*, const std::string&) override { return false; }
  osg::Group* GetParentGroup() const { return m_parentGroup.get(); }

 private:
  osg::observer_ptr<osg::Group> m_parentGroup;
};
