// The lighting and weather of a scene: fog, a directional sun light (light 0), a positional head
// light (light 1) that follows the active observer, and rain and snow particle effects. The
// values live in three places that the object keeps consistent: the scene-graph state, its own
// members and the attributes of its data-model object (object type 0). Eight presets
// (VhCAtmosphericsPropertiesDataObject, 0 Custom ... 7 Snowy) hold complete value sets; the
// current one is the "mode", and in Custom mode every change is mirrored into preset 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <osg/Fog>
#include <osg/Group>
#include <osg/LightSource>
#include <osg/Uniform>
#include <osg/ref_ptr>
#include <osgParticle/PrecipitationEffect>
#include <string>

#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/navigator_items.h"

// The uniform through which the scene's shaders learn the fog: -1 off, else the fog's mode.
inline constexpr const char* kFogUsageUniform = "osg_FogUsage";

class VhCAtmospherics;
class VhCIniAccessObject;
class VhCScene3D;

// Precipitation kinds: 1 is snow, every other value rain.
inline constexpr std::int32_t kPrecipitationRain = 0;
inline constexpr std::int32_t kPrecipitationSnow = 1;

// One complete set of atmospherics values: a preset, or the property dialog's snapshot.
class VhCAtmosphericsPropertiesDataObject {
 public:
  // The values of preset `index` (outside 1-7: Custom) for a scene of size `scene_size`.
  VhCAtmosphericsPropertiesDataObject(std::int32_t index, std::int32_t scene_size);
  virtual ~VhCAtmosphericsPropertiesDataObject() = default;

  // Copies the current values of the atmospherics (not the sun-enabled flag); nothing for null.
  virtual void ReadFrom(const VhCAtmospherics* atmospherics);
  // Applies the record (not the sun-enabled flag); nothing for null.
  virtual void WriteTo(VhCAtmospherics* atmospherics) const;

  float headLightIntensity = 0.8f;
  float sunIntensity = 0.8f;
  float sunElevation = 70.0f;
  float sunAzimuth = 70.0f;
  std::array<std::int32_t, 3> sunColor{255, 255, 255};
  std::uint8_t sunEnabled = 1;
  std::int32_t fogRange = 10000;
  std::uint8_t fogEnabled = 0;
  std::int32_t fogMode = 1;
  std::array<std::uint8_t, 3> fogColor{195, 226, 255};
  std::uint8_t rainEnabled = 0;
  float rainSpeed = 5.0f;
  float rainSize = 0.02f;
  float rainIntensity = 0.4f;
  float rainWindAngleZ = 70.0f;
  float rainWindAngleY = 50.0f;
  std::array<float, 4> rainColor{255, 255, 255, 255};  // red, green, blue, alpha
  std::uint8_t snowEnabled = 0;
  float snowSpeed = 0.05f;
  float snowSize = 0.04f;
  float snowIntensity = 0.5f;
  float snowWindAngleZ = 70.0f;
  float snowWindAngleY = 50.0f;
  std::array<float, 4> snowColor{255, 255, 255, 255};  // red, green, blue, alpha
};

class VhCAtmospherics : public VhCKinetraAbstractNavigatorObject {
 public:
  static constexpr std::int32_t kPresetCount = 8;
  // The far plane of the views never comes closer than this (scene units).
  static constexpr double kMinimumBackClipPlane = 1000.0;

  // A navigator object of the document with a data-model object of type 0 and its tree item.
  // `scene` is the scene that owns it (its radius and views); null: the document's scene.
  explicit VhCAtmospherics(VhCScenoramaDocument* document, VhCScene3D* scene = nullptr);
  ~VhCAtmospherics() override;

  // Builds the lights and effects below `root` and applies preset 0 (once, after construction).
  void BuildSceneNodes(osg::Group* root);

  // ---- Getters ----
  float GetHeadLightIntensity() const { return m_headLightIntensity; }
  float GetSunLightIntensity() const { return m_sunIntensity; }
  float GetSunAzimuth() const { return m_sunAzimuth; }
  float GetSunElevation() const { return m_sunElevation; }
  bool IsFogEnabled() const { return m_fogEnabled != 0; }
  float GetFogRange() const { return m_fogRange; }
  std::int32_t GetFogMode() const { return m_fogMode; }
  void GetFogColor(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) const;
  // The sun's base diffuse colour x 255 (nothing is written without a sun).
  void GetSunLightColor(std::int32_t& r, std::int32_t& g, std::int32_t& b) const;
  bool IsSunLightEnabled() const { return m_sunEnabled != 0; }
  // (angle about Y, angle about Z) in degrees.
  osg::Vec2f GetWindAngles(std::int32_t kind) const;
  float GetPrecipitationIntensity(std::int32_t kind) const;
  float GetParticleSize(std::int32_t kind) const;
  float GetParticleSpeed(std::int32_t kind) const;
  // (alpha, red, green, blue), each 0-255.
  osg::Vec4f GetPrecipitationColor(std::int32_t kind) const;
  bool IsPrecipitationEnabled(std::int32_t kind) const;
  // ln(9999999.883139027) / range / 5; 0 for a range that is not positive.
  float ComputeFogDensity() const;

  // ---- Setters (state only) ----
  void SetHeadLightIntensity(float intensity);
  void SetSunLightIntensity(float intensity);
  void SetHeadLightPosition(float x, float y, float z);
  void SetSunLightColor(std::int32_t r, std::int32_t g, std::int32_t b);
  void SetSunAzimuth(float degrees);
  void SetSunElevation(float degrees);
  void EnableSunLight(bool on);
  void EnableFog(bool on);
  void SetFogColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void SetFogRange(float range);
  void SetFogMode(std::int32_t mode);
  void EnablePrecipitation(std::int32_t kind, bool on);
  void SetPrecipitationIntensity(std::int32_t kind, float intensity);
  void SetParticleSize(std::int32_t kind, float size);
  void SetParticleSpeed(std::int32_t kind, float speed);
  void SetPrecipitationColor(std::int32_t kind, std::int32_t alpha, std::int32_t r,
                             std::int32_t g, std::int32_t b);
  void SetWindAngles(std::int32_t kind, float angle_y, float angle_z);

  // A change marks the document modified and asks for a new frame: the views show it at once,
  // also while nothing else moves (the data stopped, a dialog open).
  void SetModified() override;

  // ---- Changes: the setter and SetModified, only when the value differs ----
  void ChangeHeadLightIntensity(float intensity);
  void ChangeSunLightIntensity(float intensity);
  void ChangeSunLightColor(std::int32_t r, std::int32_t g, std::int32_t b);
  void ChangeSunLightEnabled(bool on);
  void ChangeSunAzimuth(float degrees);
  void ChangeSunElevation(float degrees);
  void ChangeFogEnabled(bool on);
  void ChangeFogColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void ChangeFogRange(float range);
  void ChangeFogMode(std::int32_t mode);

  // ---- Presets ----
  // Applies preset p (0-7; others ignored): values, scene-dependent fog range, the model's
  // attributes, then the mode. The mode is set before the model is written, so that the echoed
  // attribute changes are not mirrored into preset 0 when leaving Custom.
  void ApplyPreset(std::int32_t preset);
  // The same without changing the mode; Night also sets its own stored fog range again.
  void ReapplyPreset(std::int32_t preset);
  // ApplyPreset, then SetModified.
  void SelectPreset(std::int32_t preset);
  void SetMode(std::int32_t mode) { m_mode = mode; }
  std::int32_t GetMode() const { return m_mode; }
  // Writes preset p into the data-model object (nothing without one).
  void WritePresetToModel(std::int32_t preset);
  VhCAtmosphericsPropertiesDataObject* GetPreset(std::int32_t preset) const;

  // ---- Scene objects ----
  void CopyModelAttributes(IModelObject* source) override;
  void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                          const VARIANT& value) override;
  // Section "ATMOSPHERICS" into preset 0 and the mode; -1 without ini access or another
  // section, 0 when "AtmosphericsMode" was present.
  virtual HRESULT ReadLegacySection(VhCIniAccessObject* ini, const std::string& section);

  // ---- Scene graph ----
  osg::LightSource* GetSunLight() const { return m_sunLight.get(); }
  osg::LightSource* GetHeadLight() const { return m_headLight.get(); }
  osg::Fog* GetFog() const { return m_fog.get(); }
  osg::Uniform* GetFogUsageUniform() const { return m_fogUsage.get(); }
  osgParticle::PrecipitationEffect* GetEffect(std::int32_t kind) const;
  // The scene's radius (-1 for an empty scene); 0 without a scene.
  double GetSceneRadius() const;
  // The views' far plane for a fog range: five times the range, but at least twice the scene's
  // radius and never below kMinimumBackClipPlane, so the scene is never clipped away.
  double ComputeBackClipPlane(float fog_range) const;
  scenorama::scene::NavigatorItemPort& GetAtmosphericsItem() { return *m_item; }

 private:
  VhCScene3D* GetScene() const;
  // The views show the fog's far plane while the fog is on, their own planes otherwise.
  void UpdateViewsFarPlane();
  osg::StateSet* GetFogStateSet() const;
  void UpdateSunDirection();
  void ApplyPresetValues(std::int32_t preset);
  void ApplyLightColors(osg::LightSource* source, const std::array<osg::Vec4f, 3>& base,
                        float intensity);
  osgParticle::PrecipitationEffect* Effect(std::int32_t kind) const;
  void MirrorIntoCustom();
  // The values of a stored atmospherics object into a preset (a value that is not taken keeps
  // the preset's, and is told); the names of the values not taken.
  std::vector<std::string> ReadPresetValues(IModelObject* source,
                                            VhCAtmosphericsPropertiesDataObject& preset);
  // The value the atmospherics hold for one of their attributes, in the attribute's form.
  kt::com::Variant HeldValue(const std::string& name) const;

  std::array<std::unique_ptr<VhCAtmosphericsPropertiesDataObject>, kPresetCount> m_presets;
  // The presets that hold the values of the scene's configuration (its current preset as it
  // was stored): applied again, they keep their own fog range.
  std::array<bool, kPresetCount> m_presetFromScene{};
  std::int32_t m_mode = 0;
  VhCScene3D* m_scene = nullptr;
  osg::ref_ptr<osg::LightSource> m_headLight;
  osg::ref_ptr<osg::LightSource> m_sunLight;
  osg::ref_ptr<osg::Group> m_root;
  osg::ref_ptr<osg::Fog> m_fog;
  osg::ref_ptr<osgParticle::PrecipitationEffect> m_rain;
  osg::ref_ptr<osgParticle::PrecipitationEffect> m_snow;
  osg::ref_ptr<osg::Uniform> m_fogUsage;
  // diffuse, ambient, specular
  std::array<osg::Vec4f, 3> m_sunBase{osg::Vec4f(1, 1, 1, 1), osg::Vec4f(0.4f, 0.4f, 0.4f, 1),
                                      osg::Vec4f(0.5f, 0.5f, 0.5f, 1)};
  std::array<osg::Vec4f, 3> m_headBase{osg::Vec4f(1, 1, 1, 1), osg::Vec4f(0.4f, 0.4f, 0.4f, 1),
                                       osg::Vec4f(0.5f, 0.5f, 0.5f, 1)};
  float m_sunIntensity = 1.0f;
  float m_headLightIntensity = 1.0f;
  float m_sunElevation = 70.0f;
  float m_sunAzimuth = 0.0f;
  std::uint8_t m_fogEnabled = 0;
  std::uint8_t m_sunEnabled = 1;
  float m_fogRange = 10000.0f;
  std::int32_t m_fogMode = 1;
  float m_rainIntensity = 0.4f;
  float m_snowIntensity = 0.5f;
  osg::Vec2f m_rainWind{50.0f, 70.0f};  // about Y, about Z
  osg::Vec2f m_snowWind{50.0f, 70.0f};
  std::unique_ptr<scenorama::scene::NavigatorItemPort> m_item;
  std::array<std::uint8_t, 3> m_fogColor{195, 226, 255};
  // The shadow attributes: carried, not shown.
  std::int32_t m_shadowEnabled = 0;
  float m_shadowTransparency = 0.0f;
  std::array<std::int32_t, 3> m_shadowColor{0, 0, 0};
};
