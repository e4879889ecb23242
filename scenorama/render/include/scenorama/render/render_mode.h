// Render modes of the scene's bodies and the helper that turns a mode into scene-graph state.
#pragma once

#include <cstdint>
#include <osg/Group>
#include <osg/StateSet>

#include "scenorama/render/collectors.h"

enum VhERenderMode : std::int32_t {
  VhERenderMode_Gouraud = 0,
  VhERenderMode_Textured = 1,
  VhERenderMode_Flat = 2,
  VhERenderMode_WireFrame = 3,
  VhERenderMode_Transparent = 4,
  VhERenderMode_Mixed = 5,
};

namespace scenorama::render {

// What the render-mode helper uses of a body of the scene.
class RenderModeBody {
 public:
  virtual ~RenderModeBody() = default;
  // The group that carries the model (child or copy).
  virtual osg::Group* GetRenderNode() = 0;
  virtual std::int32_t GetRenderMode() const = 0;
  // The body's model as loaded.
  virtual osg::Node* GetModelChild() = 0;
  // The deep copy of the model; made on first use when `create` is set, else null until then.
  virtual osg::Node* GetModelCopy(bool create) = 0;
  // The dye record's first word: colouring with the dye is enabled.
  virtual bool IsDyeEnabled() const = 0;
  // Map 2: the live material records that AdjustMaterials walks.
  virtual VhCOsgMaterialMap& GetLiveMaterials() = 0;
  // Map 2 := the records of the model as loaded (map 1) / of the model copy (map 3).
  virtual void UseModelMaterials() = 0;
  virtual void UseCopyMaterials() = 0;
};

}  // namespace scenorama::render

class VhCRenderModeHelper {
 public:
  explicit VhCRenderModeHelper(scenorama::render::RenderModeBody* body = nullptr);
  virtual ~VhCRenderModeHelper() = default;

  // Rebinds to the body and takes its mode; a null body changes nothing.
  void SetBody(scenorama::render::RenderModeBody* body);
  // Applies the mode to the bound body (the previous mode is not used).
  void SetRenderMode(std::int32_t previous_mode, std::int32_t mode);
  void ApplyModeToStateSet(osg::StateSet* state_set, std::int32_t mode);
  void AdjustMaterials();

  std::int32_t GetMode() const { return m_mode; }
  scenorama::render::RenderModeBody* GetBody() const { return m_body; }

 private:
  std::int32_t m_mode = VhERenderMode_Textured;
  scenorama::render::RenderModeBody* m_body = nullptr;
};
