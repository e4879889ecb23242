/*
 * Keeps the sun, the head light, the fog and the precipitation of a scene in an OpenSceneGraph
 * tree, in step with attributes of a model object and with a table of preset records. Set methods
 * write the nodes and the members behind them; Change methods call them for a value that differs
 * and then mark the object modified. Applying a preset pushes its record through the setters into
 * the graph and then into the model, while a thread-wide flag keeps the model's echoes from coming
 * back. BuildSceneNodes must run before presets or stored values can be used, since it creates
 * both the records and the nodes. In mode 0, edits arriving from the model are copied back into
 * record 0, so that record follows the user.
 */
#include "scenorama/scene/atmospherics.h"

#include <cmath>
#include <osg/Light>
#include <osg/StateSet>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/scene_ui.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {

constexpr float kSinglePi = 3.1415927f;

// The setters and the model keep angles in degrees; conversion happens where a vector is built. 70
// degrees becomes about 1.2217.
float Radians(float degrees) { return degrees * kSinglePi / 180.0f; }

// The numbers of an array value, padded with zeros to `count` (a shorter or unreadable value
// gives zeros rather than reading past its end).
std::vector<double> Numbers(const VARIANT& value, std::size_t count) {
  std::vector<double> numbers;
  if (const kt::com::SafeArray* array = value.AsArray()) {
    // A failed conversion may leave some numbers behind, so they are dropped and the padding below
    // starts from an empty list.
    if (FAILED(array->ToDoubles(&numbers))) numbers.clear();
  }
  // The larger of the two sizes is taken, so a longer array keeps its surplus numbers and is never
  // cut to `count`.
  numbers.resize(std::max(count, numbers.size()), 0.0);
  return numbers;
}

std::int32_t IntOf(const VARIANT& value) { return value.ToInt32(0); }

// How many numbers an array value holds (0 for anything else).
std::size_t NumberCount(const VARIANT& value) {
  // Needed beside Numbers, whose padding hides a short array: a stored pair read as three numbers
  // ends in a zero that looks like a real value.
  const kt::com::SafeArray* array = value.AsArray();
  return array != nullptr ? array->Count() : 0;
}

kt::com::Variant FloatArray(std::initializer_list<float> values) {
  return kt::com::Variant(kt::com::SafeArray::FromFloats(values));
}
kt::com::Variant IntArray(std::initializer_list<std::int32_t> values) {
  return kt::com::Variant(kt::com::SafeArray::FromInt32s(values));
}

using scenorama::scene::CheckedFloat;
using scenorama::scene::CheckedInt;
using scenorama::scene::CheckedVec3;
using scenorama::scene::FileReadReport;
using scenorama::scene::ParseFileFloat;
using scenorama::scene::VhEValueRange;

// Readers of legacy values (locale-independent): the whole text must be a number in its range;
// another text is reported and gives nothing.
std::optional<std::int32_t> ReadInteger(const std::string& text, const std::string& where) {
  // Surrounding blanks are trimmed before parsing, but the report gets the text as it was read.
  const std::optional<std::int32_t> value = kt::ParseInt32(kt::Trim(text));
  if (!value) FileReadReport::BadValue(where, text, VhEValueRange::kAny);
  return value;
}

// Three colour components 0-255 separated by blanks ("%li %li %li"); nothing unless all three
// read.
std::optional<std::array<long, 3>> ReadColour(const std::string& text, const std::string& where) {
  std::array<long, 3> values{};
  std::size_t count = 0;
  bool good = true;
  for (const std::string& piece : kt::Split(kt::Trim(text), ' ')) {
    // Two blanks in a row give an empty piece, so "255  128 0" still reads as three components.
    if (piece.empty()) continue;
    const std::optional<std::int32_t> value = kt::ParseInt32(piece);
    // The count is tested first, which also keeps the write below inside the array: in "1 2 3 4"
    // the fourth piece fails here before values[3] could be touched.
    if (count >= 3 || !value || *value < 0 || *value > 255) {
      good = false;
      break;
    }
    values[count++] = *value;
  }
  // Catches texts that are too short: "255 128" passes every test in the loop but ends with a
  // count of 2.
  if (!good || count != 3) {
    FileReadReport::BadValue(where, text, VhEValueRange::kColour);
    return std::nullopt;
  }
  return values;
}

// Keeps the low eight bits, so 256 would wrap to 0 rather than clamp to 255. Range checks
// therefore belong before this call.
std::uint8_t Byte(long value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Suspends the handling of attribute echoes while the object writes its own attributes.
class EchoGuard {
 public:
  // The earlier state is remembered instead of assuming false, so an inner guard that ends does
  // not switch echoes back on for an outer one. The destructor also restores it when an exception
  // leaves the scope.
  explicit EchoGuard(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
  ~EchoGuard() { m_flag = m_previous; }
  EchoGuard(const EchoGuard&) = delete;
  EchoGuard& operator=(const EchoGuard&) = delete;

 private:
  bool& m_flag;
  bool m_previous;
};

// One flag for all atmospherics objects on a thread, not one per object. An echo delivered on
// another thread is not held back by it.
thread_local bool g_writingOwnAttributes = false;

}  // namespace

// ---- VhCAtmosphericsPropertiesDataObject ---------------------------------------------------

VhCAtmosphericsPropertiesDataObject::VhCAtmosphericsPropertiesDataObject(std::int32_t index,
                                                                         std::int32_t scene_size) {
  // Rain and snow get only their on/off state here. Their intensity, size, speed, colour and wind
  // are not assigned, so a record keeps what its member initialisers give.
  const std::int32_t s = scene_size;
  struct Row {
    float head, sun;
    std::array<std::int32_t, 3> sun_color;
    float elevation;
    bool fog;
    std::int32_t range;
    std::array<std::uint8_t, 3> fog_color;
    bool rain, snow;
  };
  // The row number is the preset number. With a scene size of 490, rows 1, 2, 6 and 7 start with a
  // fog range of 390 and row 4 with 392. These are starting values: ApplyPresetValues works the
  // range out again from the scene's current radius.
  const Row rows[] = {
      {0.8f, 0.8f, {255, 255, 255}, 70, false, 10000, {195, 226, 255}, false, false},
      {0.8f, 0.8f, {195, 226, 255}, 70, false, s - 100, {255, 255, 255}, false, false},
      {0.8f, 0.8f, {255, 255, 255}, 70, true, s - 100, {255, 255, 255}, false, false},
      {0.8f, 0.8f, {255, 255, 255}, 70, true, 40, {220, 220, 220}, false, false},
      {0.8f, 1.0f, {255, 100, 100}, 30, true,
       static_cast<std::int32_t>(static_cast<float>(s) * 0.8f), {255, 100, 100}, false, false},
      {0.4f, 0.1f, {255, 255, 255}, 70, true, 200, {30, 30, 30}, false, false},
      {0.8f, 0.5f, {200, 200, 200}, 70, true, s - 100, {200, 200, 200}, true, false},
      {0.8f, 0.6f, {180, 180, 180}, 70, true, s - 100, {180, 180, 180}, false, true},
  };
  // An index outside the table falls back to row 0 instead of reading past its end.
  const Row& row = rows[index >= 1 && index <= 7 ? index : 0];
  headLightIntensity = row.head;
  sunIntensity = row.sun;
  sunColor = row.sun_color;
  sunElevation = row.elevation;
  sunAzimuth = 70.0f;
  sunEnabled = 1;
  fogEnabled = row.fog ? 1 : 0;
  fogRange = row.range;
  // Mode 1 is the exponential fog in SetFogMode. It is the same for every row, as are the sun's
  // azimuth and its enabled state.
  fogMode = 1;
  fogColor = row.fog_color;
  rainEnabled = row.rain ? 1 : 0;
  snowEnabled = row.snow ? 1 : 0;
}

// Takes a snapshot through the public getters, the reverse of WriteTo. The sun's enabled state is
// not part of it; HeldValue fills that in by itself.
void VhCAtmosphericsPropertiesDataObject::ReadFrom(const VhCAtmospherics* a) {
  if (a == nullptr) return;
  headLightIntensity = a->GetHeadLightIntensity();
  sunIntensity = a->GetSunLightIntensity();
  sunElevation = a->GetSunElevation();
  sunAzimuth = a->GetSunAzimuth();
  // Without a sun light the getter leaves its arguments alone, so the record keeps the colour it
  // had.
  a->GetSunLightColor(sunColor[0], sunColor[1], sunColor[2]);
  // The record holds whole units: a range of 12.5 is stored as 12. Code that needs the exact range
  // has to ask the object.
  fogRange = static_cast<std::int32_t>(a->GetFogRange());
  fogEnabled = a->IsFogEnabled() ? 1 : 0;
  fogMode = a->GetFogMode();
  a->GetFogColor(fogColor[0], fogColor[1], fogColor[2]);
  const auto read = [a](std::int32_t kind, std::uint8_t& enabled, float& intensity, float& speed,
                        float& size, std::array<float, 4>& colour, float& angle_y,
                        float& angle_z) {
    enabled = a->IsPrecipitationEnabled(kind) ? 1 : 0;
    intensity = a->GetPrecipitationIntensity(kind);
    speed = a->GetParticleSpeed(kind);
    size = a->GetParticleSize(kind);
    const osg::Vec4f argb = a->GetPrecipitationColor(kind);
    // The getter gives alpha first, the record keeps it last: (255, 200, 100, 50) becomes {200,
    // 100, 50, 255}.
    colour = {argb[1], argb[2], argb[3], argb[0]};
    const osg::Vec2f wind = a->GetWindAngles(kind);
    angle_y = wind[0];
    angle_z = wind[1];
  };
  read(kPrecipitationRain, rainEnabled, rainIntensity, rainSpeed, rainSize, rainColor,
       rainWindAngleY, rainWindAngleZ);
  read(kPrecipitationSnow, snowEnabled, snowIntensity, snowSpeed, snowSize, snowColor,
       snowWindAngleY, snowWindAngleZ);
}

void VhCAtmosphericsPropertiesDataObject::WriteTo(VhCAtmospherics* a) const {
  if (a == nullptr) return;
  // The colour goes before the intensity: this call puts the full colour on the light, and
  // SetSunLightIntensity then scales it from the stored base. The other way round the light would
  // be left at full strength.
  a->SetSunLightColor(sunColor[0], sunColor[1], sunColor[2]);
  a->SetHeadLightIntensity(headLightIntensity);
  a->SetSunLightIntensity(sunIntensity);
  a->SetSunElevation(sunElevation);
  a->SetSunAzimuth(sunAzimuth);
  // Range, colour and mode go before the switch. A fog created by EnableFog takes its values from
  // the members, and SetFogMode writes the mode into the usage uniform, which EnableFog(false)
  // must afterwards put back to -1.
  a->SetFogRange(static_cast<float>(fogRange));
  a->SetFogColor(fogColor[0], fogColor[1], fogColor[2]);
  a->SetFogMode(fogMode);
  a->EnableFog(fogEnabled != 0);
  const auto write = [a](std::int32_t kind, bool enabled, float intensity, float size,
                         float speed, const std::array<float, 4>& colour, float angle_y,
                         float angle_z) {
    a->EnablePrecipitation(kind, enabled);
    a->SetPrecipitationIntensity(kind, intensity);
    a->SetParticleSize(kind, size);
    a->SetParticleSpeed(kind, speed);
    // The setter wants alpha first, so the record's last entry is passed ahead of red, green and
    // blue.
    a->SetPrecipitationColor(kind, static_cast<std::int32_t>(colour[3]),
                             static_cast<std::int32_t>(colour[0]),
                             static_cast<std::int32_t>(colour[1]),
                             static_cast<std::int32_t>(colour[2]));
    a->SetWindAngles(kind, angle_y, angle_z);
  };
  write(kPrecipitationRain, rainEnabled != 0, rainIntensity, rainSize, rainSpeed, rainColor,
        rainWindAngleY, rainWindAngleZ);
  write(kPrecipitationSnow, snowEnabled != 0, snowIntensity, snowSize, snowSpeed, snowColor,
        snowWindAngleY, snowWindAngleZ);
}

// ---- Construction ---------------------------------------------------------------------------

VhCAtmospherics::VhCAtmospherics(VhCScenoramaDocument* document, VhCScene3D* scene)
    : VhCKinetraAbstractNavigatorObject(document, nullptr, std::string(), 0, std::string()),
      m_scene(scene),
      m_item(scenorama::scene::MakeNavigatorItem(this)) {
  BindToModel(VhESceneObjectType::Atmospherics, "", nullptr);
  m_item->SetMenuIndex(3);
  m_item->InsertAndBind();
}

VhCAtmospherics::~VhCAtmospherics() {
  // The dialog edits this object: it goes first.
  m_item->CloseProperties();
  if (m_root.valid()) {
    // The root can outlive this object, and it holds its own references: nodes left below it would
    // go on being drawn.
    if (m_sunLight.valid()) m_root->removeChild(m_sunLight.get());
    if (m_headLight.valid()) m_root->removeChild(m_headLight.get());
    if (m_rain.valid()) m_root->removeChild(m_rain.get());
    if (m_snow.valid()) m_root->removeChild(m_snow.get());
  }
  // Has to come before m_root is cleared, because GetFogStateSet finds its state set through the
  // root. That state set belongs to the scene's graph and would otherwise keep the fog switched
  // on.
  if (osg::StateSet* state_set = GetFogStateSet()) {
    if (m_fog.valid()) state_set->removeAttribute(m_fog.get());
    if (m_fogUsage.valid()) state_set->removeUniform(m_fogUsage.get());
  }
  for (auto& preset : m_presets) preset.reset();
  m_fog = nullptr;
  m_rain = nullptr;
  m_snow = nullptr;
  m_fogUsage = nullptr;
  m_sunLight = nullptr;
  m_headLight = nullptr;
  m_root = nullptr;
}

// A scene given at construction wins over the one found through the document. Callers must be
// ready for null.
VhCScene3D* VhCAtmospherics::GetScene() const {
  return m_scene != nullptr ? m_scene : VhCScene3D::FromDocument(GetDocument());
}

double VhCAtmospherics::GetSceneRadius() const {
  VhCScene3D* scene = GetScene();
  return scene != nullptr ? scene->GetSceneRadius() : 0.0;
}

// Takes the largest of five fog ranges, two scene radii and the fixed minimum. With a range of 40
// and a radius of 300 the first two give 200 and 600, so a dense fog never pulls the plane into
// the scene itself.
double VhCAtmospherics::ComputeBackClipPlane(float fog_range) const {
  double far_plane = static_cast<double>(fog_range) * 5.0;
  far_plane = std::max(far_plane, 2.0 * GetSceneRadius());
  return std::max(far_plane, kMinimumBackClipPlane);
}

void VhCAtmospherics::BuildSceneNodes(osg::Group* root) {
  // 1. The scene size of the presets.
  float size = 200.0f;
  if (VhCScene3D* scene = GetScene()) {
    // A radius of 500 gives presets for a size of 490. A radius of 205 would give 195 and is
    // raised to 200, the same size used when there is no scene.
    const float s = static_cast<float>(scene->GetSceneRadius()) - 10.0f;
    size = s >= 200.0f ? s : 200.0f;
  }
  // 2. The presets.
  m_mode = 0;
  // New records carry computed ranges, so none of them counts as holding the scene's stored values
  // until CopyModelAttributes says so.
  m_presetFromScene.fill(false);
  for (std::int32_t i = 0; i < kPresetCount; ++i) {
    m_presets[static_cast<std::size_t>(i)] =
        std::make_unique<VhCAtmosphericsPropertiesDataObject>(i, static_cast<std::int32_t>(size));
  }
  // 3. The root.
  m_root = root;
  // The presets are made before this test, so they exist even when there is no root to hang nodes
  // on.
  if (!m_root.valid()) return;
  // The fog usage is in the scene from the start ("off"), so that a program shared with another
  // scene never keeps that scene's fog here.
  m_fogUsage = new osg::Uniform(kFogUsageUniform, -1);
  if (osg::StateSet* state_set = GetFogStateSet()) {
    state_set->addUniform(m_fogUsage.get(), osg::StateAttribute::ON);
  }
  // 4. The sun.
  m_sunLight = new osg::LightSource;
  // Sun and head light need different light numbers. With the same number, one would overwrite the
  // other in the OpenGL state.
  m_sunLight->getLight()->setLightNum(0);
  m_sunLight->setName(ComponentString(ids::str::kSunLightNode));
  m_root->addChild(m_sunLight.get());
  // The setters used from here on work on m_sunLight and do no more than store their value while
  // it is missing, so the node is created first.
  EnableSunLight(true);
  SetSunElevation(70.0f);
  SetSunAzimuth(70.0f);
  scenorama::scene::SetDocumentModified(GetDocument(), false);
  SetSunLightIntensity(0.8f);
  // 5. The head light.
  m_headLight = new osg::LightSource;
  osg::Light* head = m_headLight->getLight();
  head->setLightNum(1);
  // With attenuation 1, 0, 0 the factor is 1 / (1 + 0 + 0) at any distance, so the head light does
  // not fade with the distance of an object.
  head->setConstantAttenuation(1.0f);
  head->setLinearAttenuation(0.0f);
  head->setQuadraticAttenuation(0.0f);
  m_root->addChild(m_headLight.get());
  SetHeadLightIntensity(0.8f);
  // 6-7. Rain and snow.
  const auto make = [](bool snow, float i) {
    osg::ref_ptr<osgParticle::PrecipitationEffect> effect = new osgParticle::PrecipitationEffect;
    if (snow) {
      // snow() and rain() fill in a whole set of the effect's parameters from the intensity. The
      // calls that follow replace some of them and must stay after it.
      effect->snow(i);
    } else {
      effect->rain(i);
    }
    // Density, cell size and far transition use the same formulas as SetPrecipitationIntensity;
    // change both together. At intensity 0.25, rain gets a density of 2.125, cells 10 wide and a
    // far transition at 70.
    effect->setMaximumParticleDensity(i * (snow ? 8.2f : 8.5f));
    const float cell = 5.0f / (i + 0.25f);
    effect->setCellSize(osg::Vec3(cell, cell, 5.0f));
    effect->setFarTransition(100.0f - 60.0f * std::sqrt(i));
    effect->setParticleColor(osg::Vec4(1, 1, 1, 1));
    effect->setParticleSize(snow ? 0.04f : 0.02f);
    effect->setParticleSpeed(snow ? 0.05f : 5.0f);
    return effect;
  };
  m_rain = make(false, m_rainIntensity);
  m_snow = make(true, m_snowIntensity);
  // 8. Below the root, with their wind, switched off.
  m_root->addChild(m_rain.get());
  m_root->addChild(m_snow.get());
  SetWindAngles(kPrecipitationRain, 50.0f, 70.0f);
  SetWindAngles(kPrecipitationSnow, 50.0f, 70.0f);
  EnablePrecipitation(kPrecipitationRain, false);
  EnablePrecipitation(kPrecipitationSnow, false);
  // 9. Preset 0 into the scene graph and the model.
  ApplyPreset(0);
}

// ---- Getters --------------------------------------------------------------------------------

void VhCAtmospherics::GetFogColor(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) const {
  r = m_fogColor[0];
  g = m_fogColor[1];
  b = m_fogColor[2];
}

// Reads the unscaled base colour, not the light's diffuse colour, so the intensity does not darken
// the result. Without a sun light the arguments stay as the caller set them.
void VhCAtmospherics::GetSunLightColor(std::int32_t& r, std::int32_t& g, std::int32_t& b) const {
  if (!m_sunLight.valid()) return;
  r = static_cast<std::int32_t>(m_sunBase[0].r() * 255.0f);
  g = static_cast<std::int32_t>(m_sunBase[0].g() * 255.0f);
  b = static_cast<std::int32_t>(m_sunBase[0].b() * 255.0f);
}

// Any kind other than snow means rain. The result is null until BuildSceneNodes has made the
// effects.
osgParticle::PrecipitationEffect* VhCAtmospherics::Effect(std::int32_t kind) const {
  return kind == kPrecipitationSnow ? m_snow.get() : m_rain.get();
}

osgParticle::PrecipitationEffect* VhCAtmospherics::GetEffect(std::int32_t kind) const {
  return Effect(kind);
}

osg::Vec2f VhCAtmospherics::GetWindAngles(std::int32_t kind) const {
  return kind == kPrecipitationSnow ? m_snowWind : m_rainWind;
}

float VhCAtmospherics::GetPrecipitationIntensity(std::int32_t kind) const {
  return kind == kPrecipitationSnow ? m_snowIntensity : m_rainIntensity;
}

float VhCAtmospherics::GetParticleSize(std::int32_t kind) const {
  const auto* effect = Effect(kind);
  return effect != nullptr ? effect->getParticleSize() : 0.0f;
}

float VhCAtmospherics::GetParticleSpeed(std::int32_t kind) const {
  const auto* effect = Effect(kind);
  return effect != nullptr ? effect->getParticleSpeed() : 0.0f;
}

// Alpha comes first, in the order the model uses, scaled to 0-255: a particle colour of red 1,
// green 0.5, blue 0, alpha 1 gives (255, 255, 127.5, 0).
osg::Vec4f VhCAtmospherics::GetPrecipitationColor(std::int32_t kind) const {
  const auto* effect = Effect(kind);
  if (effect == nullptr) return osg::Vec4f(255, 255, 255, 255);
  const osg::Vec4& c = effect->getParticleColor();
  return osg::Vec4f(c.a() * 255.0f, c.r() * 255.0f, c.g() * 255.0f, c.b() * 255.0f);
}

bool VhCAtmospherics::IsPrecipitationEnabled(std::int32_t kind) const {
  const auto* effect = Effect(kind);
  // The node mask is the sole record of the on/off state. A mask with only some of its bits set
  // counts as off.
  return effect != nullptr && effect->getNodeMask() == 0xFFFFFFFFu;
}

float VhCAtmospherics::ComputeFogDensity() const {
  // Written as a negated comparison so that a NaN range is caught along with zero and negative
  // ones; the division below never sees them.
  if (!(m_fogRange > 0.0f)) return 0.0f;
  // The logarithm is about 16.118, so a range of 40 gives 16.118 / 40 / 5, about 0.0806. Density
  // times five ranges is thus the same for every range, with the same factor of five that
  // ComputeBackClipPlane uses for the far plane.
  return static_cast<float>(std::log(9999999.883139027) / static_cast<double>(m_fogRange) / 5.0);
}

// ---- Setters --------------------------------------------------------------------------------

void VhCAtmospherics::ApplyLightColors(osg::LightSource* source,
                                       const std::array<osg::Vec4f, 3>& base, float intensity) {
  // The entries of `base` are diffuse, ambient and specular, in that order. They stay unscaled, so
  // intensities do not pile up: 0.8 followed by 0.5 gives half the base, not 0.4 of it.
  if (source == nullptr) return;
  osg::Light* light = source->getLight();
  light->setDiffuse(base[0] * intensity);
  light->setAmbient(base[1] * intensity);
  light->setSpecular(base[2] * intensity);
}

void VhCAtmospherics::SetHeadLightIntensity(float intensity) {
  // Stored even when there is no light yet, so the getter and the preset records agree on it.
  m_headLightIntensity = intensity;
  ApplyLightColors(m_headLight.get(), m_headBase, intensity);
}

void VhCAtmospherics::SetSunLightIntensity(float intensity) {
  m_sunIntensity = intensity;
  ApplyLightColors(m_sunLight.get(), m_sunBase, intensity);
}

void VhCAtmospherics::SetHeadLightPosition(float x, float y, float z) {
  // The last component 1 makes this a light at a point, unlike the sun, which has a direction
  // only.
  if (m_headLight.valid()) m_headLight->getLight()->setPosition(osg::Vec4(x, y, z, 1.0f));
}

void VhCAtmospherics::SetSunLightColor(std::int32_t r, std::int32_t g, std::int32_t b) {
  // Replaces the diffuse base alone; the ambient and specular bases keep their values.
  m_sunBase[0] = osg::Vec4f(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                            static_cast<float>(b) / 255.0f, 1.0f);
  if (m_sunLight.valid()) m_sunLight->getLight()->setDiffuse(m_sunBase[0]);
}

void VhCAtmospherics::SetSunAzimuth(float degrees) {
  m_sunAzimuth = degrees;
  UpdateSunDirection();
}

void VhCAtmospherics::SetSunElevation(float degrees) {
  m_sunElevation = degrees;
  UpdateSunDirection();
}

void VhCAtmospherics::UpdateSunDirection() {
  if (!m_sunLight.valid()) return;
  const float e = Radians(m_sunElevation);
  const float a = Radians(m_sunAzimuth);
  // Elevation is measured from the XY plane towards +Z, azimuth from +X towards +Y. With both at
  // 70 degrees the direction is about (0.117, 0.321, 0.940).
  osg::Vec3f direction(std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e));
  direction.normalize();
  // A last component of 0 tells OpenGL that this is a direction, so the light comes from
  // infinitely far away.
  m_sunLight->getLight()->setPosition(osg::Vec4(direction, 0.0f));
}

void VhCAtmospherics::EnableSunLight(bool on) {
  m_sunEnabled = on ? 1 : 0;
  if (!m_sunLight.valid()) return;
  if (on) {
    // A group accepts the same child twice, so membership is tested first; BuildSceneNodes has
    // already added the light when it calls this.
    if (m_root.valid() && !m_root->containsNode(m_sunLight.get())) {
      m_root->addChild(m_sunLight.get());
    }
    SetSunLightIntensity(m_sunIntensity);
    m_sunLight->setLocalStateSetModes(osg::StateAttribute::ON);
  } else {
    osg::Light* light = m_sunLight->getLight();
    // Off means black, not removed: the node and the light mode stay. Base colours and intensity
    // are kept in the members, from which switching on restores the light.
    light->setDiffuse(osg::Vec4(0, 0, 0, 1));
    light->setAmbient(osg::Vec4(0, 0, 0, 1));
    light->setSpecular(osg::Vec4(0, 0, 0, 1));
  }
}

osg::StateSet* VhCAtmospherics::GetFogStateSet() const {
  if (!m_root.valid()) return nullptr;
  // The fog acts on the whole scene: it sits on the root's first parent (the scene's root).
  osg::Group* holder = m_root->getNumParents() > 0 ? m_root->getParent(0) : m_root.get();
  // The holder is looked up on each call, so the answer depends on how the root is attached at
  // that moment. With a root set, a state set is created when there is none, and the result is not
  // null.
  return holder->getOrCreateStateSet();
}

void VhCAtmospherics::UpdateViewsFarPlane() {
  VhCScene3D* scene = GetScene();
  VhCSceneUiPort* port = GetSceneUiPort();
  // Without a scene, a port or a child frame there is no view to adjust, and the call does
  // nothing.
  if (scene == nullptr || port == nullptr || !port->HasChildFrame(*scene)) return;
  // Only a fog that is on takes the views' far plane (and gives it back when it goes off): the
  // views' own planes, which a save writes, never change with the fog.
  if (m_fogEnabled != 0) {
    port->SetBackClipPlaneAllViews(*scene, ComputeBackClipPlane(m_fogRange));
  } else {
    port->ReleaseBackClipPlaneAllViews(*scene);
  }
}

void VhCAtmospherics::EnableFog(bool on) {
  // Compared before the member is overwritten; afterwards the old state could no longer be told.
  const bool changed = (m_fogEnabled != 0) != on;
  m_fogEnabled = on ? 1 : 0;
  // Must follow the assignment above, because UpdateViewsFarPlane reads m_fogEnabled to decide
  // between taking and releasing the plane.
  if (changed) UpdateViewsFarPlane();
  osg::StateSet* state_set = GetFogStateSet();
  if (state_set == nullptr) return;
  if (!on) {
    // The attribute stays in the state set with its mode off, so the fog object and its settings
    // are there for the next switch on.
    if (m_fog.valid()) state_set->setAttributeAndModes(m_fog.get(), osg::StateAttribute::OFF);
    if (m_fogUsage.valid()) m_fogUsage->set(-1);
    return;
  }
  // The fog is created the first time it is switched on. Until then the setters change just the
  // members, and these supply the values here.
  if (!m_fog.valid()) {
    m_fog = new osg::Fog;
    // Start and end matter to linear fog, the density to the exponential kinds. All are set, so
    // the mode can change without touching them.
    m_fog->setStart(2.0f);
    m_fog->setEnd(m_fogRange);
    m_fog->setDensity(ComputeFogDensity());
    m_fog->setFogCoordinateSource(osg::Fog::FRAGMENT_DEPTH);
    m_fog->setColor(osg::Vec4(m_fogColor[0] / 255.0f, m_fogColor[1] / 255.0f,
                              m_fogColor[2] / 255.0f, 1.0f));
  }
  if (!m_fogUsage.valid()) m_fogUsage = new osg::Uniform(kFogUsageUniform, 0);
  // Switching the fog on shows it in the stored mode, also after it was switched off (which
  // left the usage uniform at -1).
  SetFogMode(m_fogMode);
  state_set->addUniform(m_fogUsage.get(), osg::StateAttribute::ON);
  // OVERRIDE makes this fog win over fog state set further down in the graph, unless a node there
  // is marked PROTECTED.
  state_set->setAttributeAndModes(m_fog.get(),
                                  osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
}

void VhCAtmospherics::SetFogColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  m_fogColor = {r, g, b};
  if (m_fog.valid()) m_fog->setColor(osg::Vec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f));
  VhCScene3D* scene = GetScene();
  VhCSceneUiPort* port = GetSceneUiPort();
  if (scene != nullptr && port != nullptr && port->HasChildFrame(*scene)) {
    // The background of the views follows the fog colour whether the fog is on or not, so distant
    // objects fade into the background. It also means that preset 0, which has no fog, still sets
    // its 195, 226, 255 as the background.
    port->SetClearColorAllViews(*scene, r, g, b);
  }
}

void VhCAtmospherics::SetFogRange(float range) {
  m_fogRange = range;
  if (m_fog.valid()) {
    m_fog->setStart(2.0f);
    m_fog->setEnd(range);
    m_fog->setDensity(ComputeFogDensity());
  }
  // With the fog off the views keep their own planes. The new range is used when EnableFog next
  // switches the fog on.
  if (m_fogEnabled != 0) UpdateViewsFarPlane();
}

void VhCAtmospherics::SetFogMode(std::int32_t mode) {
  m_fogMode = mode;
  if (m_fog.valid()) {
    // 0 is linear, 2 is squared exponential, and 1 or any other number is plain exponential.
    m_fog->setMode(mode == 0   ? osg::Fog::LINEAR
                   : mode == 2 ? osg::Fog::EXP2
                               : osg::Fog::EXP);
    m_fog->setDensity(ComputeFogDensity());
  }
  if (m_fogUsage.valid()) m_fogUsage->set(mode);
}

void VhCAtmospherics::EnablePrecipitation(std::int32_t kind, bool on) {
  // A mask of 0 hides the effect from every traversal while its settings stay in place.
  if (auto* effect = Effect(kind)) effect->setNodeMask(on ? 0xFFFFFFFFu : 0u);
}

void VhCAtmospherics::SetPrecipitationIntensity(std::int32_t kind, float i) {
  const bool snow = kind == kPrecipitationSnow;
  (snow ? m_snowIntensity : m_rainIntensity) = i;
  // The intensity is stored before this test, so a value set ahead of BuildSceneNodes is used when
  // the effects are made.
  auto* effect = Effect(kind);
  if (effect == nullptr) return;
  effect->setMaximumParticleDensity(i * (snow ? 8.2f : 8.5f));
  // At intensity 1 the cells are 5 / 1.25 = 4 wide. The 0.25 keeps the division defined at
  // intensity 0, where they are 20 wide.
  const float cell = 5.0f / (i + 0.25f);
  effect->setCellSize(osg::Vec3(cell, cell, 5.0f));
  // Heavier precipitation fades out nearer: 100 at intensity 0, 40 at intensity 1. The square root
  // needs an intensity that is not negative.
  effect->setFarTransition(100.0f - 60.0f * std::sqrt(i));
}

void VhCAtmospherics::SetParticleSize(std::int32_t kind, float size) {
  if (auto* effect = Effect(kind)) effect->setParticleSize(size);
}

void VhCAtmospherics::SetParticleSpeed(std::int32_t kind, float speed) {
  if (auto* effect = Effect(kind)) effect->setParticleSpeed(speed);
}

void VhCAtmospherics::SetPrecipitationColor(std::int32_t kind, std::int32_t alpha,
                                            std::int32_t r, std::int32_t g, std::int32_t b) {
  if (auto* effect = Effect(kind)) {
    // Alpha is the first colour parameter here but the last component in the effect.
    effect->setParticleColor(osg::Vec4(r / 255.0f, g / 255.0f, b / 255.0f, alpha / 255.0f));
  }
}

void VhCAtmospherics::SetWindAngles(std::int32_t kind, float angle_y, float angle_z) {
  (kind == kPrecipitationSnow ? m_snowWind : m_rainWind) = osg::Vec2f(angle_y, angle_z);
  // The angles are kept in the members because the effect stores only the resulting vector, from
  // which GetWindAngles could not give them back as they were set.
  auto* effect = Effect(kind);
  if (effect == nullptr) return;
  const float y = Radians(angle_y);
  const float z = Radians(angle_z);
  // The minus sign makes a positive first angle blow downwards. Angles of 50 and 70 degrees give
  // about (0.220, 0.604, -0.766), a vector of length 1.
  effect->setWind(osg::Vec3(std::cos(y) * std::cos(z), std::cos(y) * std::sin(z), -std::sin(y)));
}

// ---- Changes --------------------------------------------------------------------------------

void VhCAtmospherics::SetModified() {
  VhCKinetraAbstractNavigatorObject::SetModified();
  // The redraw belongs here so that a Change method needs no call of its own to show its result.
  scenorama::scene::GetSceneHost().RequestRedraw();
}

void VhCAtmospherics::ChangeHeadLightIntensity(float i) {
  // The Change methods stop at an equal value, so repeating one neither marks the document
  // modified nor asks for a frame. The comparison is exact, so even a tiny difference in a float
  // counts as a change.
  if (i == m_headLightIntensity) return;
  SetHeadLightIntensity(i);
  SetModified();
}

void VhCAtmospherics::ChangeSunLightIntensity(float i) {
  if (i == m_sunIntensity) return;
  SetSunLightIntensity(i);
  SetModified();
}

void VhCAtmospherics::ChangeSunLightColor(std::int32_t r, std::int32_t g, std::int32_t b) {
  // -1 is no colour component. When there is no sun light to fill these in, a valid colour
  // therefore always differs and is passed on.
  std::int32_t cr = -1, cg = -1, cb = -1;
  GetSunLightColor(cr, cg, cb);
  if (r == cr && g == cg && b == cb) return;
  SetSunLightColor(r, g, b);
  SetModified();
}

void VhCAtmospherics::ChangeSunLightEnabled(bool on) {
  if (on == (m_sunEnabled != 0)) return;
  EnableSunLight(on);
  SetModified();
}

void VhCAtmospherics::ChangeSunAzimuth(float degrees) {
  if (degrees == m_sunAzimuth) return;
  SetSunAzimuth(degrees);
  SetModified();
}

void VhCAtmospherics::ChangeSunElevation(float degrees) {
  if (degrees == m_sunElevation) return;
  SetSunElevation(degrees);
  SetModified();
}

void VhCAtmospherics::ChangeFogEnabled(bool on) {
  if (on == (m_fogEnabled != 0)) return;
  EnableFog(on);
  SetModified();
}

void VhCAtmospherics::ChangeFogColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (m_fogColor == std::array<std::uint8_t, 3>{r, g, b}) return;
  SetFogColor(r, g, b);
  SetModified();
}

void VhCAtmospherics::ChangeFogRange(float range) {
  if (range == m_fogRange) return;
  SetFogRange(range);
  SetModified();
}

void VhCAtmospherics::ChangeFogMode(std::int32_t mode) {
  if (mode == m_fogMode) return;
  SetFogMode(mode);
  SetModified();
}

// ---- Presets --------------------------------------------------------------------------------

VhCAtmosphericsPropertiesDataObject* VhCAtmospherics::GetPreset(std::int32_t preset) const {
  // Null has two meanings for the callers: a number outside the table, or a record not yet made
  // because BuildSceneNodes has not run.
  if (preset < 0 || preset >= kPresetCount) return nullptr;
  return m_presets[static_cast<std::size_t>(preset)].get();
}

void VhCAtmospherics::ApplyPresetValues(std::int32_t p) {
  VhCAtmosphericsPropertiesDataObject* preset = GetPreset(p);
  if (preset == nullptr) return;
  preset->WriteTo(this);
  if (GetDocument() == nullptr && m_scene == nullptr) return;
  // A preset that holds the scene's stored values keeps their range.
  VhCScene3D* scene = m_presetFromScene[static_cast<std::size_t>(p)] ? nullptr : GetScene();
  if (scene != nullptr) {
    // These presets follow the size of the scene at the moment they are applied. A radius of 600
    // gives a range of 500 for presets 1, 2, 6 and 7, and 480 for preset 4.
    const double r = scene->GetSceneRadius();
    if (p == 1 || p == 2 || p == 6 || p == 7) {
      // A Change method, so a range that differs from the record's also marks the object modified.
      ChangeFogRange(static_cast<float>(r - 100.0));
    } else if (p == 4) {
      ChangeFogRange(static_cast<float>(r * 0.8));
    }
  }
  // The record takes the range now in force, cut to a whole number, so that WritePresetToModel
  // sends the model the range that is shown rather than the older one.
  preset->fogRange = static_cast<std::int32_t>(m_fogRange);
}

void VhCAtmospherics::ApplyPreset(std::int32_t p) {
  // An unknown preset leaves the mode, the scene graph and the model untouched.
  if (GetPreset(p) == nullptr) return;
  ApplyPresetValues(p);
  // The mode first: the model's echoes of the values below must not be taken for changes made
  // in the previous mode (in Custom they would overwrite the user's preset 0).
  SetMode(p);
  WritePresetToModel(p);
  // The views show the preset's light and fog (nothing else may ask for a frame).
  scenorama::scene::GetSceneHost().RequestRedraw();
}

// Shows a preset again without touching m_mode; ApplyPreset is the one that also makes it the
// current mode.
void VhCAtmospherics::ReapplyPreset(std::int32_t p) {
  VhCAtmosphericsPropertiesDataObject* preset = GetPreset(p);
  if (preset == nullptr) return;
  const std::int32_t night_range = preset->fogRange;
  ApplyPresetValues(p);
  if (p == 5) {
    ChangeFogRange(static_cast<float>(night_range));
    preset->fogRange = night_range;
  }
  WritePresetToModel(p);
  scenorama::scene::GetSceneHost().RequestRedraw();
}

void VhCAtmospherics::SelectPreset(std::int32_t p) {
  ApplyPreset(p);
  // Marks the object modified even when the preset chosen is the current one, because ApplyPreset
  // does not compare.
  SetModified();
}

namespace {

// The attributes of an atmospherics object that a record gives, in the order they are written.
std::vector<std::pair<std::string, kt::com::Variant>> ModelValuesOf(
    const VhCAtmosphericsPropertiesDataObject& v) {
  // The names must match those OnAttributeChanged and ReadPresetValues understand. The mode and
  // the shadow values are not in the list; they are not part of a record, and HeldValue answers
  // for them itself.
  std::vector<std::pair<std::string, kt::com::Variant>> out;
  const auto add = [&out](const std::string& name, kt::com::Variant value) {
    out.emplace_back(name, std::move(value));
  };
  add("headlight_intensity", kt::com::Variant(v.headLightIntensity));
  add("sunlight_enabled", kt::com::Variant::Int(v.sunEnabled != 0 ? 1 : 0));
  add("sunlight_intensity", kt::com::Variant(v.sunIntensity));
  // Elevation first, then azimuth. The readers of this attribute rely on that order.
  add("sunlight_direction", FloatArray({v.sunElevation, v.sunAzimuth}));
  add("sunlight_color", IntArray({v.sunColor[0], v.sunColor[1], v.sunColor[2]}));
  add("fog_enabled", kt::com::Variant::Int(v.fogEnabled != 0 ? 1 : 0));
  // The model counts the fog mode from -1 to 1, the record from 0 to 2: mode 1 is written as 0.
  // The readers add the 1 again.
  add("fog_density", kt::com::Variant::Int(v.fogMode - 1));
  add("fog_range", kt::com::Variant(static_cast<float>(v.fogRange)));
  add("fog_color", IntArray({v.fogColor[0], v.fogColor[1], v.fogColor[2]}));
  const auto precipitation = [&](const std::string& prefix, bool enabled, float intensity,
                                 float size, float speed, const std::array<float, 4>& c,
                                 float angle_y, float angle_z) {
    add(prefix + "_enabled", kt::com::Variant::Int(enabled ? 1 : 0));
    add(prefix + "_intensity", kt::com::Variant(intensity));
    add(prefix + "_size", kt::com::Variant(size));
    add(prefix + "_speed", kt::com::Variant(speed));
    // Alpha moves to the front for the model: {200, 100, 50, 255} is written as 255, 200, 100, 50.
    add(prefix + "_color",
        IntArray({static_cast<std::int32_t>(c[3]), static_cast<std::int32_t>(c[0]),
                  static_cast<std::int32_t>(c[1]), static_cast<std::int32_t>(c[2])}));
    add(prefix + "_direction", FloatArray({angle_y, angle_z}));
  };
  precipitation("rain", v.rainEnabled != 0, v.rainIntensity, v.rainSize, v.rainSpeed, v.rainColor,
                v.rainWindAngleY, v.rainWindAngleZ);
  precipitation("snow", v.snowEnabled != 0, v.snowIntensity, v.snowSize, v.snowSpeed, v.snowColor,
                v.snowWindAngleY, v.snowWindAngleZ);
  return out;
}

}  // namespace

void VhCAtmospherics::WritePresetToModel(std::int32_t p) {
  IModelObject* object = ModelObject();
  const VhCAtmosphericsPropertiesDataObject* source = GetPreset(p);
  if (object == nullptr || source == nullptr) return;
  // The scene graph holds these values already: their echoes are not applied again.
  const VhCAtmosphericsPropertiesDataObject v = *source;
  // Covers the rest of the method. An echo delivered after the return would be handled like an
  // ordinary change.
  EchoGuard guard(g_writingOwnAttributes);
  for (const auto& [name, value] : ModelValuesOf(v)) {
    scenorama::access::SetAttributeValue(object, name, value);
  }
  m_rainIntensity = v.rainIntensity;
  m_snowIntensity = v.snowIntensity;
}

kt::com::Variant VhCAtmospherics::HeldValue(const std::string& name) const {
  // Answered from the member, because the record path below would cut the range to a whole number.
  if (name == "fog_range") return kt::com::Variant(m_fogRange);
  if (name == "mode") return kt::com::Variant::Int(m_mode);
  if (name == "shadow_enabled") return kt::com::Variant::Int(m_shadowEnabled);
  if (name == "shadow_transparency") return kt::com::Variant(m_shadowTransparency);
  if (name == "shadow_color") {
    return IntArray({m_shadowColor[0], m_shadowColor[1], m_shadowColor[2]});
  }
  // The arguments do not matter much: ReadFrom replaces the values a caller can ask for, and the
  // record serves merely to reuse the attribute names and formats of ModelValuesOf.
  VhCAtmosphericsPropertiesDataObject current(0, 0);
  current.ReadFrom(this);
  current.sunEnabled = m_sunEnabled;
  for (auto& [attribute, value] : ModelValuesOf(current)) {
    if (attribute == name) return value;
  }
  // An empty variant tells that the name is none of the attributes held here.
  return kt::com::Variant();
}

void VhCAtmospherics::MirrorIntoCustom() {
  // Record 0 follows the user's edits while mode 0 is current. In the other modes it is left
  // alone, so going back to mode 0 brings the user's own settings back.
  if (m_mode == 0 && m_presets[0]) m_presets[0]->ReadFrom(this);
}

// ---- Model ----------------------------------------------------------------------------------

void VhCAtmospherics::CopyModelAttributes(IModelObject* source) {
  if (source == nullptr) kt::com::Raise(E_POINTER, IModelObject::kIid, "No object to copy.");
  // Holds a reference to the source until the method ends.
  kt::com::ComPtr<IModelObject> keep(source);
  const std::int32_t mode = scenorama::access::GetAttributeValue(source, "mode").ToInt32(0);
  VhCAtmosphericsPropertiesDataObject* preset = GetPreset(mode);
  // Either the stored mode is outside the table or the records are not built yet. With no record
  // to fill, the attributes take the base class's way alone.
  if (preset == nullptr) {
    VhCKinetraAbstractNavigatorObject::CopyModelAttributes(source);
    return;
  }
  // The stored values are the scene's own look of its preset: they become that preset, so that
  // choosing the preset again (or closing the property dialog) shows the scene as it was stored.
  const std::vector<std::string> refused = ReadPresetValues(source, *preset);
  // From now on ApplyPresetValues leaves the fog range of this preset alone instead of working it
  // out from the scene radius.
  m_presetFromScene[static_cast<std::size_t>(mode)] = true;
  if (mode != 0) {
    // Every attribute is copied; "mode" selects the preset, the others give its values again.
    SetMode(mode);
    VhCKinetraAbstractNavigatorObject::CopyModelAttributes(source);
    return;
  }
  ApplyPreset(0);
  // Runs after ApplyPreset, when the held values are final. Each attribute that failed its check
  // is given the value the object really uses.
  for (const std::string& name : refused) KeepOwnValue(name, HeldValue(name));
}

std::vector<std::string> VhCAtmospherics::ReadPresetValues(
    IModelObject* source, VhCAtmosphericsPropertiesDataObject& p) {
  // Collects the names of attributes that were present but not acceptable. An attribute that is
  // missing is not listed, since nothing has to be put right for it.
  std::vector<std::string> refused;
  // A value the object lacks keeps the preset's.
  const auto value = [source](const char* name) -> std::optional<kt::com::Variant> {
    if (!scenorama::access::HasAttribute(source, name)) return std::nullopt;
    return kt::com::Variant(scenorama::access::GetAttributeValue(source, name));
  };
  // Every value in its range; one that is not keeps the preset's. Told with the stored name (the
  // object takes it later).
  std::string where = GetName();
  if (scenorama::access::HasAttribute(source, "name")) {
    const std::string stored_name = scenorama::access::GetAttributeValue(source, "name").ToString();
    if (!stored_name.empty()) where = stored_name;
  }
  const auto number = [&](const char* name, VhEValueRange range, float& field) {
    const std::optional<kt::com::Variant> v = value(name);
    if (!v) return;
    if (auto checked = CheckedFloat(*v, range, where, name)) {
      field = *checked;
    } else {
      refused.emplace_back(name);
    }
  };
  const auto numbers = [&](const char* name, VhEValueRange range,
                           std::size_t count) -> std::optional<std::vector<double>> {
    const std::optional<kt::com::Variant> v = value(name);
    if (!v) return std::nullopt;
    std::vector<double> out = Numbers(*v, count);
    for (std::size_t i = 0; i < count; ++i) {
      // The length is tested along with each number, because Numbers has padded a short array with
      // zeros that could pass the range test.
      if (NumberCount(*v) != count || !scenorama::scene::IsInRange(out[i], range)) {
        FileReadReport::BadValue(
            where + " \"" + name + "\"", v->ToString(),
            kt::Format("%zu numbers, each ", count) + scenorama::scene::RangeText(range));
        refused.emplace_back(name);
        // One bad number refuses the whole attribute, so a colour or direction is never half old
        // and half new.
        return std::nullopt;
      }
    }
    return out;
  };
  const auto flag = [&](const char* name, std::uint8_t& field) {
    const std::optional<kt::com::Variant> v = value(name);
    if (!v) return;
    if (const auto checked = CheckedInt(*v, 0, 1, where, name)) {
      field = static_cast<std::uint8_t>(*checked);
    } else {
      refused.emplace_back(name);
    }
  };
  number("headlight_intensity", VhEValueRange::kIntensity, p.headLightIntensity);
  number("sunlight_intensity", VhEValueRange::kIntensity, p.sunIntensity);
  number("rain_intensity", VhEValueRange::kIntensity, p.rainIntensity);
  number("rain_size", VhEValueRange::kDistance, p.rainSize);
  number("rain_speed", VhEValueRange::kDistance, p.rainSpeed);
  number("snow_intensity", VhEValueRange::kIntensity, p.snowIntensity);
  number("snow_size", VhEValueRange::kDistance, p.snowSize);
  number("snow_speed", VhEValueRange::kDistance, p.snowSpeed);
  flag("sunlight_enabled", p.sunEnabled);
  flag("fog_enabled", p.fogEnabled);
  flag("rain_enabled", p.rainEnabled);
  flag("snow_enabled", p.snowEnabled);
  if (const auto direction = numbers("sunlight_direction", VhEValueRange::kAngle, 2)) {
    // Sun angles are cut to whole degrees, 45.7 to 45. The wind angles further down keep their
    // fractions.
    p.sunElevation = static_cast<float>(static_cast<std::int32_t>((*direction)[0]));
    p.sunAzimuth = static_cast<float>(static_cast<std::int32_t>((*direction)[1]));
  }
  if (const auto sun = numbers("sunlight_color", VhEValueRange::kColour, 3)) {
    for (std::size_t i = 0; i < 3; ++i) p.sunColor[i] = static_cast<std::int32_t>((*sun)[i]);
  }
  if (const std::optional<kt::com::Variant> density = value("fog_density")) {
    if (const auto mode = CheckedInt(*density, -1, 1, where, "fog_density")) {
      // Undoes the shift made by ModelValuesOf: -1, 0 and 1 become modes 0, 1 and 2.
      p.fogMode = *mode + 1;
    } else {
      refused.emplace_back("fog_density");
    }
  }
  // The shadow values are carried, not shown: kept while each is one.
  if (const std::optional<kt::com::Variant> v = value("shadow_enabled")) {
    if (const auto on = CheckedInt(*v, 0, 1, where, "shadow_enabled")) {
      // Goes into the object itself, not into the record `p`, which has no part in the shadow
      // values.
      m_shadowEnabled = *on;
    } else {
      refused.emplace_back("shadow_enabled");
    }
  }
  if (const std::optional<kt::com::Variant> v = value("shadow_transparency")) {
    if (const auto t = CheckedFloat(*v, VhEValueRange::kFraction, where, "shadow_transparency")) {
      m_shadowTransparency = *t;
    } else {
      refused.emplace_back("shadow_transparency");
    }
  }
  if (const std::optional<kt::com::Variant> v = value("shadow_color")) {
    if (const auto c = scenorama::scene::CheckedInts(*v, 3, 0, 255, where, "shadow_color")) {
      m_shadowColor = {(*c)[0], (*c)[1], (*c)[2]};
    } else {
      refused.emplace_back("shadow_color");
    }
  }
  // The checker writes to a float while the record holds a whole number, hence the detour. If the
  // attribute is missing or refused, the record's own range comes back through it.
  float fog_range = static_cast<float>(p.fogRange);
  number("fog_range", VhEValueRange::kDistance, fog_range);
  p.fogRange = static_cast<std::int32_t>(fog_range);
  if (const auto fog = numbers("fog_color", VhEValueRange::kColour, 3)) {
    for (std::size_t i = 0; i < 3; ++i) p.fogColor[i] = Byte(static_cast<long>((*fog)[i]));
  }
  if (const auto rain_direction = numbers("rain_direction", VhEValueRange::kAngle, 2)) {
    p.rainWindAngleY = static_cast<float>((*rain_direction)[0]);
    p.rainWindAngleZ = static_cast<float>((*rain_direction)[1]);
  }
  if (const auto snow_direction = numbers("snow_direction", VhEValueRange::kAngle, 2)) {
    p.snowWindAngleY = static_cast<float>((*snow_direction)[0]);
    p.snowWindAngleZ = static_cast<float>((*snow_direction)[1]);
  }
  if (const auto rain_color = numbers("rain_color", VhEValueRange::kColour, 4)) {
    const auto& c = *rain_color;
    // The model stores alpha first and the record keeps it last, the reverse of the order written
    // by ModelValuesOf.
    p.rainColor = {static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3]),
                   static_cast<float>(c[0])};
  }
  if (const auto snow_color = numbers("snow_color", VhEValueRange::kColour, 4)) {
    const auto& c = *snow_color;
    p.snowColor = {static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3]),
                   static_cast<float>(c[0])};
  }
  return refused;
}

void VhCAtmospherics::OnAttributeChanged(const std::string& object_id,
                                         const std::string& name, const VARIANT& value) {
  // Values that WritePresetToModel is writing are already in the scene graph. Handling them again
  // would also mark the object modified.
  if (g_writingOwnAttributes) return;
  (void)object_id;
  constexpr std::int32_t kRain = kPrecipitationRain;
  constexpr std::int32_t kSnow = kPrecipitationSnow;
  // A value that is not taken (told by the checks) is replaced by the one the atmospherics keep.
  const auto refused = [&] { KeepOwnValue(name, HeldValue(name)); };
  // The integers: each in its range (a flag 0 or 1, the preset 0-7, the fog mode -1 to 1).
  struct IntRange {
    const char* name;
    std::int32_t low;
    std::int32_t high;
  };
  static constexpr IntRange kIntRanges[] = {
      {"mode", 0, kPresetCount - 1}, {"sunlight_enabled", 0, 1}, {"fog_enabled", 0, 1},
      {"fog_density", -1, 1},        {"rain_enabled", 0, 1},     {"snow_enabled", 0, 1},
      {"shadow_enabled", 0, 1},
  };
  // Done ahead of the dispatch, so the branches for these names can use IntOf without a check of
  // their own. A fog_density of 2, for example, is refused here and never reaches ChangeFogMode.
  for (const IntRange& row : kIntRanges) {
    if (name == row.name && !CheckedInt(value, row.low, row.high, GetName(), name)) {
      refused();
      return;
    }
  }
  if (name == "name") {
    // The display name only: renaming does not mark the document modified.
    SetName(value.ToString());
    scenorama::scene::SetNavigatorItemText(GetNavigatorItem(), GetName());
  } else if (name == "mode") {
    SetMode(IntOf(value));
    SelectPreset(IntOf(value));
    return;  // the mode is never mirrored
  } else if (name == "ApplyPreset") {
    // The number is not in the table above; one outside the presets finds no record and is ignored
    // by ReapplyPreset.
    ReapplyPreset(IntOf(value));
    if (auto model = scenorama::scene::GetSceneAttributeModel()) {
      scenorama::access::SelectObjects(model.Get(), {GetId()});
    }
  } else if (name == "headlight_intensity") {
    if (auto v = CheckedFloat(value, VhEValueRange::kIntensity, GetName(), name)) {
      ChangeHeadLightIntensity(*v);
    } else {
      refused();
    }
  } else if (name == "sunlight_enabled") {
    ChangeSunLightEnabled(IntOf(value) > 0);
  } else if (name == "sunlight_intensity") {
    if (auto v = CheckedFloat(value, VhEValueRange::kIntensity, GetName(), name)) {
      ChangeSunLightIntensity(*v);
    } else {
      refused();
    }
  } else if (name == "sunlight_direction") {
    if (auto v = CheckedVec3(value, VhEValueRange::kAngle, GetName(), name, 2)) {
      // The model's pair is elevation, then azimuth, so y is the azimuth and x the elevation.
      ChangeSunAzimuth(v->y());
      ChangeSunElevation(v->x());
    } else {
      refused();
    }
  } else if (name == "sunlight_color") {
    if (auto v = CheckedVec3(value, VhEValueRange::kColour, GetName(), name)) {
      ChangeSunLightColor(static_cast<std::int32_t>(v->x()), static_cast<std::int32_t>(v->y()),
                          static_cast<std::int32_t>(v->z()));
    } else {
      refused();
    }
  } else if (name == "fog_enabled") {
    ChangeFogEnabled(IntOf(value) > 0);
    if (IsFogEnabled()) {
      // The stored range when it is one (a range that is not is told with its own attribute).
      const float range = static_cast<float>(
          kt::com::Variant(scenorama::access::GetAttributeValue(ModelObject(), "fog_range"))
              .ToDouble(std::nan("")));
      if (scenorama::scene::IsInRange(range, VhEValueRange::kDistance)) ChangeFogRange(range);
      SetFogMode(m_fogMode);
    } else {
      // Switching off puts the range back to one fitting the scene, 500 for a radius of 600.
      // Switching on again takes the range from the model, as above.
      ChangeFogRange(static_cast<float>(GetSceneRadius() - 100.0));
    }
  } else if (name == "fog_density") {
    ChangeFogMode(IntOf(value) + 1);
  } else if (name == "fog_range") {
    if (auto v = CheckedFloat(value, VhEValueRange::kDistance, GetName(), name)) {
      ChangeFogRange(*v);
    } else {
      refused();
    }
  } else if (name == "fog_color") {
    if (auto v = CheckedVec3(value, VhEValueRange::kColour, GetName(), name)) {
      ChangeFogColor(Byte(static_cast<long>(v->x())), Byte(static_cast<long>(v->y())),
                     Byte(static_cast<long>(v->z())));
    } else {
      refused();
    }
  } else if (name.rfind("rain_", 0) == 0 || name.rfind("snow_", 0) == 0) {
    // Both prefixes are five characters long, so the first letter tells the kind and the same
    // offset gives the field name for both.
    const std::int32_t kind = name[0] == 's' ? kSnow : kRain;
    const std::string field = name.substr(5);
    if (field == "enabled") {
      EnablePrecipitation(kind, IntOf(value) > 0);
      SetModified();
    } else if (field == "intensity") {
      if (auto v = CheckedFloat(value, VhEValueRange::kIntensity, GetName(), name)) {
        SetPrecipitationIntensity(kind, *v);
      } else {
        refused();
      }
    } else if (field == "color") {
      if (const auto v = scenorama::scene::CheckedInts(value, 4, 0, 255, GetName(), name)) {
        // The model's order, alpha before red, green and blue, is also the parameter order of the
        // setter, so nothing is swapped.
        SetPrecipitationColor(kind, (*v)[0], (*v)[1], (*v)[2], (*v)[3]);
      } else {
        refused();
      }
    } else if (field == "size") {
      if (auto v = CheckedFloat(value, VhEValueRange::kDistance, GetName(), name)) {
        SetParticleSize(kind, *v);
      } else {
        refused();
      }
    } else if (field == "speed") {
      if (auto v = CheckedFloat(value, VhEValueRange::kDistance, GetName(), name)) {
        SetParticleSpeed(kind, *v);
      } else {
        refused();
      }
    } else if (field == "direction") {
      if (auto v = CheckedVec3(value, VhEValueRange::kAngle, GetName(), name, 2)) {
        SetWindAngles(kind, v->x(), v->y());
        SetModified();
      } else {
        refused();
      }
    }
  } else if (name == "shadow_enabled") {
    // The shadow values are carried for the file, each kept while it is one.
    m_shadowEnabled = IntOf(value);
  } else if (name == "shadow_transparency") {
    if (auto v = CheckedFloat(value, VhEValueRange::kFraction, GetName(), name)) {
      m_shadowTransparency = *v;
    } else {
      refused();
    }
  } else if (name == "shadow_color") {
    if (const auto v = scenorama::scene::CheckedInts(value, 3, 0, 255, GetName(), name)) {
      m_shadowColor = {(*v)[0], (*v)[1], (*v)[2]};
    } else {
      refused();
    }
  }
  // Reached after the changes above have been made, so record 0 receives the new state. A refused
  // value may come this way too; the snapshot then just holds the values still in force.
  MirrorIntoCustom();
}

// ---- Legacy section ---------------------------------------------------------------------------

HRESULT VhCAtmospherics::ReadLegacySection(VhCIniAccessObject* ini, const std::string& section) {
  // Record 0 must exist, so BuildSceneNodes has to run first. The -1 also tells the caller that
  // the section is not one for this object.
  if (ini == nullptr || !kt::EqualsIgnoreCase(section, "ATMOSPHERICS") || !m_presets[0]) {
    return -1;
  }
  // The values of the section go into record 0 whatever mode it names; the mode is read last and
  // decides which preset is shown.
  VhCAtmosphericsPropertiesDataObject& p = *m_presets[0];
  const auto read = [&](const char* key) -> std::optional<std::string> {
    std::string text;
    // A missing key and an empty one are treated alike: the record keeps its value. The fallbacks
    // further down are for a text that is there but cannot be used.
    if (ini->ReadValue(section, key, text) != 0 || text.empty()) return std::nullopt;
    return text;
  };
  // A number out of its range is reported and the default taken.
  const auto read_float = [&](const char* key, float& field, float fallback, VhEValueRange range) {
    if (auto text = read(key)) {
      auto number = ParseFileFloat(kt::Trim(*text), range, section + " " + key);
      field = number ? *number : fallback;
    }
  };
  read_float("HeadLightIntensity", p.headLightIntensity, 0.8f, VhEValueRange::kIntensity);
  read_float("SunLightIntensity", p.sunIntensity, 0.8f, VhEValueRange::kIntensity);
  read_float("SunLightAzimuth", p.sunAzimuth, 70.0f, VhEValueRange::kAngle);
  read_float("SunLightElevation", p.sunElevation, 70.0f, VhEValueRange::kAngle);
  // The two flags lean opposite ways: any text but FALSE leaves the sun on, while the fog needs an
  // explicit TRUE.
  if (auto text = read("SunLightEnabled")) p.sunEnabled = kt::EqualsIgnoreCase(*text, "FALSE") ? 0 : 1;
  if (auto text = read("FogEnabled")) p.fogEnabled = kt::EqualsIgnoreCase(*text, "TRUE") ? 1 : 0;
  if (auto text = read("LightColor")) {
    // A colour that cannot be read keeps the record's colour, unlike the numbers, which take a
    // fixed default.
    if (auto v = ReadColour(*text, section + " LightColor")) {
      for (std::size_t i = 0; i < 3; ++i) p.sunColor[i] = static_cast<std::int32_t>((*v)[i]);
    }
  }
  if (auto text = read("FogColor")) {
    if (auto v = ReadColour(*text, section + " FogColor")) {
      for (std::size_t i = 0; i < 3; ++i) p.fogColor[i] = Byte((*v)[i]);
    }
  }
  if (auto text = read("FogRange")) {
    auto number = ParseFileFloat(kt::Trim(*text), VhEValueRange::kDistance, section + " FogRange");
    p.fogRange = number ? static_cast<std::int32_t>(*number) : 10000;
  }
  if (auto text = read("FogDensity")) {
    // The section stores the mode as the record counts it, so the shift by one used for the
    // model's fog_density does not apply here.
    if (auto mode = ReadInteger(*text, section + " FogDensity")) p.fogMode = *mode;
  }
  std::string mode_text;
  const HRESULT mode_result = ini->ReadValue(section, "AtmosphericsMode", mode_text);
  if (mode_result != 0 || mode_text.empty()) {
    // Without a stored mode, preset 1 is shown. The values read above wait in record 0 until mode
    // 0 is chosen.
    SetMode(1);
    SelectPreset(1);
  } else if (auto mode = ReadInteger(mode_text, section + " AtmosphericsMode")) {
    SetMode(static_cast<std::int32_t>(*mode));
    SelectPreset(static_cast<std::int32_t>(*mode));
  }
  // SelectPreset has marked the object modified, but loading is not an edit, so the document's
  // mark is cleared after it.
  scenorama::scene::SetDocumentModified(GetDocument(), false);
  // A failed read of the mode key is passed on as the result, although preset 1 has been applied
  // by then.
  return mode_result == 0 ? 0 : mode_result;
}
