// The atmospherics: presets, Custom mirroring, fog, sun, wind, precipitation, the attribute
// table, the legacy section and the navigator item's dialog.
#include <osg/Fog>
#include <osg/Light>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "kt/ui/responder.h"
#include "scenorama/access/host_model.h"
#include "scenorama/scene/ini_access.h"
#include "model3_support.h"
#include "scenorama/ui/atmospherics_items.h"

namespace scenorama::scene::testing {
namespace {

using Atmo = VhCAtmospherics;

// Wraps the values as a float array, the form in which the tests pass direction attributes:
// elevation first, then azimuth, both in degrees.
kt::com::Variant Floats(std::initializer_list<float> values) {
  return kt::com::Variant(kt::com::SafeArray::FromFloats(values));
}

// Gives the tests a second way into the component, through the host model's attributes, beside its
// own setters. Object() asks Atmospherics() again on each call, so Set and Text still work after a
// test has dropped scene_ and a new scene was built.
class AtmosphericsTest : public Model3Test {
 protected:
  // The raw pointer carries no reference of its own, so callers use it at once and do not keep it.
  IModelObject* Object() { return Atmospherics().GetModelObject().Get(); }
  void Set(const char* name, const kt::com::Variant& value) {
    scenorama::access::SetAttributeValue(Object(), name, value);
  }
  // The temporary from RequireAttribute lives until the end of the full expression, so the
  // attribute is still held while its text is read.
  std::string Text(const char* name) {
    return scenorama::access::GetValueText(
        scenorama::access::RequireAttribute(Object(), name).Get());
  }
};

// Builds the preset records directly, without a scene. At size 1000 the range 900 is the size less
// 100 and 800 is 0.8 times the size. The last row, index 9, is outside the eight presets and has
// to come out like preset 0.
TEST(AtmospherePresets, TheEightPresets) {
  struct Row {
    int index;
    float head, sun, elevation;
    std::array<std::int32_t, 3> sun_color;
    bool fog;
    std::int32_t range;
    std::array<std::uint8_t, 3> fog_color;
    bool rain, snow;
  };
  // Scene size 1000.
  const Row rows[] = {
      {0, 0.8f, 0.8f, 70, {255, 255, 255}, false, 10000, {195, 226, 255}, false, false},
      {1, 0.8f, 0.8f, 70, {195, 226, 255}, false, 900, {255, 255, 255}, false, false},
      {2, 0.8f, 0.8f, 70, {255, 255, 255}, true, 900, {255, 255, 255}, false, false},
      {3, 0.8f, 0.8f, 70, {255, 255, 255}, true, 40, {220, 220, 220}, false, false},
      {4, 0.8f, 1.0f, 30, {255, 100, 100}, true, 800, {255, 100, 100}, false, false},
      {5, 0.4f, 0.1f, 70, {255, 255, 255}, true, 200, {30, 30, 30}, false, false},
      {6, 0.8f, 0.5f, 70, {200, 200, 200}, true, 900, {200, 200, 200}, true, false},
      {7, 0.8f, 0.6f, 70, {180, 180, 180}, true, 900, {180, 180, 180}, false, true},
      {9, 0.8f, 0.8f, 70, {255, 255, 255}, false, 10000, {195, 226, 255}, false, false},
  };
  // The checks are EXPECTs under a trace of the index, so one wrong value neither hides the others
  // nor leaves its preset unnamed.
  for (const Row& row : rows) {
    const VhCAtmosphericsPropertiesDataObject p(row.index, 1000);
    SCOPED_TRACE(row.index);
    EXPECT_FLOAT_EQ(p.headLightIntensity, row.head);
    EXPECT_FLOAT_EQ(p.sunIntensity, row.sun);
    EXPECT_FLOAT_EQ(p.sunElevation, row.elevation);
    EXPECT_FLOAT_EQ(p.sunAzimuth, 70.0f);
    EXPECT_EQ(p.sunColor, row.sun_color);
    EXPECT_EQ(p.fogEnabled != 0, row.fog);
    EXPECT_EQ(p.fogRange, row.range);
    EXPECT_EQ(p.fogColor, row.fog_color);
    // The values without a column in the table are the same for all rows. The fog mode is 1
    // (exponential) even where the fog is off.
    EXPECT_EQ(p.fogMode, 1);
    EXPECT_EQ(p.sunEnabled, 1);
    EXPECT_EQ(p.rainEnabled != 0, row.rain);
    EXPECT_EQ(p.snowEnabled != 0, row.snow);
    EXPECT_FLOAT_EQ(p.rainIntensity, 0.4f);
    EXPECT_FLOAT_EQ(p.snowIntensity, 0.5f);
    EXPECT_FLOAT_EQ(p.snowSpeed, 0.05f);
    EXPECT_FLOAT_EQ(p.rainSize, 0.02f);
  }
}

TEST_F(AtmosphericsTest, BuildsLightsEffectsAndCustomInTheModel) {
  Atmo& a = Atmospherics();
  EXPECT_EQ(a.GetMode(), 0);
  ASSERT_NE(a.GetSunLight(), nullptr);
  // The light numbers are the OpenGL light slots; the sun and the head light must differ, or one
  // would overwrite the other's state.
  EXPECT_EQ(a.GetSunLight()->getLight()->getLightNum(), 0);
  EXPECT_EQ(a.GetHeadLight()->getLight()->getLightNum(), 1);
  EXPECT_FALSE(a.IsPrecipitationEnabled(kPrecipitationRain));
  EXPECT_FALSE(a.IsPrecipitationEnabled(kPrecipitationSnow));
  EXPECT_EQ(a.GetSunLight()->getParent(0), Scene().GetSystemGroup());
  // Preset 0 was written into the host model.
  EXPECT_EQ(Text("sunlight_direction"), "70 70");
  EXPECT_EQ(Text("fog_range"), "10000");
  EXPECT_EQ(Text("rain_color"), "255 255 255 255");
  EXPECT_FLOAT_EQ(a.GetHeadLightIntensity(), 0.8f);
  // Building writes the preset's values into the host model, but that is no user change, so the
  // document must stay unmodified.
  EXPECT_FALSE(Document()->IsModified());
}

TEST_F(AtmosphericsTest, PresetRangesFollowTheSceneRadius) {
  Atmo& a = Atmospherics();
  // Built on an empty scene: size 200.
  EXPECT_EQ(a.GetPreset(1)->fogRange, 100);
  EXPECT_EQ(a.GetPreset(2)->fogRange, 100);
  EXPECT_EQ(a.GetPreset(4)->fogRange, 160);
  GiveSceneRadius(1000.0f);
  ASSERT_GT(Scene().GetSceneRadius(), 999.0);
  // The expected ranges are computed from the radius the scene reports, because that need not be
  // exactly the 1000 asked for.
  const double r = Scene().GetSceneRadius();
  // Preset 3 has a fixed range: 40 here, as for the size of 1000 in the preset table.
  a.ApplyPreset(3);
  EXPECT_FLOAT_EQ(a.GetFogRange(), 40.0f);
  a.ApplyPreset(2);
  // Applying works the range out anew from the present radius; the 100 from the empty scene must
  // not survive. The component holds it as a float, while the record and the attribute's text are
  // compared as whole numbers with any fraction cut off.
  EXPECT_FLOAT_EQ(a.GetFogRange(), static_cast<float>(r - 100.0));
  EXPECT_EQ(a.GetPreset(2)->fogRange, static_cast<std::int32_t>(r - 100.0));
  EXPECT_EQ(Text("fog_range"), std::to_string(static_cast<int>(r - 100.0)));
  a.ApplyPreset(4);
  EXPECT_FLOAT_EQ(a.GetFogRange(), static_cast<float>(r * 0.8));
  EXPECT_EQ(a.GetMode(), 4);
  EXPECT_EQ(Text("fog_density"), "0");
  EXPECT_EQ(Text("sunlight_direction"), "30 70");
  // Out of range: nothing.
  a.ApplyPreset(8);
  a.ReapplyPreset(8);
  EXPECT_EQ(a.GetMode(), 4);
}

TEST_F(AtmosphericsTest, TheFarPlaneStaysPositiveAndBeyondTheScene) {
  // A radius of -1 stands for a scene left empty, since GiveSceneRadius is then not called. With
  // 50 the Hazy range, radius - 100, falls to about -50, so a far plane taken from the range alone
  // would be negative.
  for (float radius : {-1.0f, 50.0f, 1000.0f}) {
    SCOPED_TRACE(radius);
    // Dropping the scene makes the next access build a new one, so each radius starts without the
    // fog and range of the pass before. The recorded planes are cleared for the same reason.
    scene_.reset();
    port_.back_planes.clear();
    if (radius > 0) GiveSceneRadius(radius);
    const double r = Scene().GetSceneRadius();
    if (radius < 0) {
      EXPECT_LT(r, 0.0) << "an empty scene has no radius";
    }
    // Hazy: fog on at radius - 100.
    Atmospherics().SelectPreset(2);
    ASSERT_FALSE(port_.back_planes.empty());
    // Looks at every plane handed to the views, not only the last, because a bad value in between
    // would also reach them.
    for (double plane : port_.back_planes) {
      EXPECT_GE(plane, VhCAtmospherics::kMinimumBackClipPlane);
      EXPECT_GE(plane, 2.0 * r);
    }
    // Fog off in Sunny leaves the range at radius - 100, yet the views still see the scene.
    scenorama::access::SetAttributeValue(Object(), "fog_enabled", kt::com::Variant::Int(1));
    scenorama::access::SetAttributeValue(Object(), "fog_enabled", kt::com::Variant::Int(0));
    EXPECT_GE(port_.back_planes.back(), VhCAtmospherics::kMinimumBackClipPlane);
  }
  // The far plane lies at five times the fog range: 5 * 5000 = 25000. That is far beyond twice the
  // radius of about 1000 left by the last pass, so here the range decides and not the scene's
  // size.
  EXPECT_DOUBLE_EQ(Atmospherics().ComputeBackClipPlane(5000.0f), 25000.0);
}

// The views' far plane follows the fog only while it is on: a range without fog leaves the
// views' own planes (what a save writes), and fog going off gives them back.
TEST_F(AtmosphericsTest, OnlyAFogThatIsOnTakesTheViewsFarPlane) {
  Atmo& a = Atmospherics();
  a.SelectPreset(1);  // Sunny: no fog
  // Cleared only after the preset is selected, so that whatever the selection itself reported to
  // the views is not counted below.
  port_.back_planes.clear();
  port_.released_planes = 0;
  a.ChangeFogRange(3000.0f);
  EXPECT_TRUE(port_.back_planes.empty());
  a.ChangeFogEnabled(true);
  ASSERT_EQ(port_.back_planes.size(), 1u);
  EXPECT_DOUBLE_EQ(port_.back_planes.back(), a.ComputeBackClipPlane(3000.0f));
  // While the fog is on, each change of range hands the views exactly one new plane, also when the
  // range shrinks. The planes are released only when the fog goes off, not between two ranges.
  a.ChangeFogRange(50.0f);
  ASSERT_EQ(port_.back_planes.size(), 2u);
  EXPECT_DOUBLE_EQ(port_.back_planes.back(), a.ComputeBackClipPlane(50.0f));
  EXPECT_EQ(port_.released_planes, 0);
  // Off (as closing the dialog applies the preset it found): the views' own planes again.
  a.SelectPreset(1);
  EXPECT_EQ(port_.released_planes, 1);
}

TEST_F(AtmosphericsTest, CustomSurvivesASwitchAwayAndBack) {
  Atmo& a = Atmospherics();
  Set("headlight_intensity", kt::com::Variant(0.3f));
  Set("fog_range", kt::com::Variant(5000.0f));
  Set("fog_enabled", kt::com::Variant::Int(1));
  Set("fog_range", kt::com::Variant(5000.0f));
  EXPECT_FLOAT_EQ(a.GetPreset(0)->headLightIntensity, 0.3f) << "Custom mirrors each change";
  EXPECT_EQ(a.GetPreset(0)->fogRange, 5000);
  // Selecting Sunny through the attribute replaces the live values and turns the fog off. Those
  // values must not be mirrored into preset 0, or the user's own configuration would be lost.
  Set("mode", kt::com::Variant::Int(1));
  EXPECT_EQ(a.GetMode(), 1);
  EXPECT_FALSE(a.IsFogEnabled());
  EXPECT_FLOAT_EQ(a.GetPreset(0)->headLightIntensity, 0.3f) << "leaving Custom keeps it";
  EXPECT_EQ(a.GetPreset(0)->fogRange, 5000);
  EXPECT_EQ(a.GetPreset(0)->fogEnabled, 1);
  // In another mode a change is not mirrored.
  Set("headlight_intensity", kt::com::Variant(0.5f));
  EXPECT_FLOAT_EQ(a.GetPreset(0)->headLightIntensity, 0.3f);
  // Going back to Custom restores the live values and the attribute texts from the record in
  // preset 0. The 0.5 set under Sunny is therefore gone and 0.3 returns.
  Set("mode", kt::com::Variant::Int(0));
  EXPECT_EQ(a.GetMode(), 0);
  EXPECT_FLOAT_EQ(a.GetHeadLightIntensity(), 0.3f);
  EXPECT_FLOAT_EQ(a.GetFogRange(), 5000.0f);
  EXPECT_TRUE(a.IsFogEnabled());
  EXPECT_EQ(Text("fog_range"), "5000");
  EXPECT_EQ(Text("headlight_intensity"), "0.3");
}

TEST_F(AtmosphericsTest, FogDensityModeAndUsageUniform) {
  Atmo& a = Atmospherics();
  // Before the fog was ever on, the scene says "no fog" to its programs.
  ASSERT_NE(a.GetFogUsageUniform(), nullptr);
  // Starts at 99, which is none of the values the uniform takes here (-1 for no fog, otherwise the
  // mode 0 to 2), so a read that fails cannot pass for a right answer.
  int never = 99;
  a.GetFogUsageUniform()->get(never);
  EXPECT_EQ(never, -1);
  EXPECT_EQ(Scene().GetRootNode()->getStateSet()->getUniform("osg_FogUsage"),
            a.GetFogUsageUniform());
  // The overlay keeps the fog off against the root's override.
  const osg::StateSet* overlay = Scene().GetOverlayTransform()->getStateSet();
  ASSERT_NE(overlay, nullptr);
  // PROTECTED is what lets a child's state stand against an OVERRIDE set above it. With OFF alone,
  // the root's fog would still reach the overlay.
  EXPECT_EQ(overlay->getMode(GL_FOG), osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
  ASSERT_NE(overlay->getUniform("osg_FogUsage"), nullptr);
  // The pair's second part holds the override flags. The uniform needs the protection as well as
  // the GL mode, because shader programs go by the uniform.
  EXPECT_NE(overlay->getUniformPair("osg_FogUsage")->second & osg::StateAttribute::PROTECTED, 0);
  // The range is the divisor in the density, so zero and negative ranges are answered with density
  // 0 instead of an infinite or negative one.
  a.SetFogRange(0.0f);
  EXPECT_EQ(a.ComputeFogDensity(), 0.0f);
  a.SetFogRange(-5.0f);
  EXPECT_EQ(a.ComputeFogDensity(), 0.0f);
  a.SetFogRange(100.0f);
  // The logarithm is about 16.118 and 500 is five times the range, which gives about 0.0322.
  // Exponential fog then lets through about one ten-millionth at distance 500, the same five
  // ranges at which the far plane is set.
  EXPECT_FLOAT_EQ(a.ComputeFogDensity(), static_cast<float>(std::log(9999999.883139027) / 500.0));
  a.EnableFog(true);
  ASSERT_NE(a.GetFog(), nullptr);
  // On the root's first parent (the scene's root), overriding.
  osg::StateSet* state = Scene().GetRootNode()->getStateSet();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->getAttribute(osg::StateAttribute::FOG), a.GetFog());
  EXPECT_EQ(state->getUniform("osg_FogUsage"), a.GetFogUsageUniform());
  EXPECT_FLOAT_EQ(a.GetFog()->getEnd(), 100.0f);
  EXPECT_EQ(a.GetFog()->getFogCoordinateSource(), osg::Fog::FRAGMENT_DEPTH);
  a.SetFogMode(0);
  int usage = 99;
  EXPECT_EQ(a.GetFog()->getMode(), osg::Fog::LINEAR);
  a.GetFogUsageUniform()->get(usage);
  EXPECT_EQ(usage, 0);
  a.EnableFog(false);
  a.GetFogUsageUniform()->get(usage);
  EXPECT_EQ(usage, -1);
  // The mode's value also carries override bits, so only the ON bit is tested and not the whole
  // value.
  EXPECT_EQ(state->getMode(GL_FOG) & osg::StateAttribute::ON, 0u);
  // Switched on again, the fog shows its mode.
  a.SetFogMode(2);
  a.EnableFog(true);
  a.GetFogUsageUniform()->get(usage);
  EXPECT_EQ(usage, 2);
  EXPECT_EQ(a.GetFog()->getMode(), osg::Fog::EXP2);
  // The model's "fog_density" is the mode minus one.
  struct Case {
    int density;
    int mode;
    osg::Fog::Mode fog;
  };
  // Traced for the first case: the attribute -1 gives mode 0, which is linear fog. The fog stays
  // on throughout, so each change must show in the osg::Fog object at once.
  for (const Case c : {Case{-1, 0, osg::Fog::LINEAR}, Case{0, 1, osg::Fog::EXP},
                       Case{1, 2, osg::Fog::EXP2}}) {
    Set("fog_density", kt::com::Variant::Int(c.density));
    EXPECT_EQ(a.GetFogMode(), c.mode);
    EXPECT_EQ(a.GetFog()->getMode(), c.fog);
  }
}

// The application's services with the redraw requests counted; everything else answered by
// the services installed before.
class RedrawCountingHost : public SceneHostPort {
 public:
  // The host installed so far is fetched before this one takes its place. The other way round,
  // inner_ would refer to this object and each forwarded call would recurse without end.
  RedrawCountingHost() : inner_(GetSceneHost()) { SetSceneHost(this); }
  // Puts the former host back when the test's scope ends, so later code does not call into a
  // destroyed object. The former host must outlive this one, as only a reference to it is kept.
  ~RedrawCountingHost() override { SetSceneHost(&inner_); }
  kt::com::ComPtr<IAttributeModel> GetAttributeModel() const override {
    return inner_.GetAttributeModel();
  }
  std::filesystem::path GetComponentDirectory() override { return inner_.GetComponentDirectory(); }
  void RefreshSelectedNavigatorItem() override { inner_.RefreshSelectedNavigatorItem(); }
  // The request is counted and not passed on to the host before.
  void RequestRedraw() override { ++redraws; }
  int redraws = 0;

 private:
  SceneHostPort& inner_;
};

// A change the user makes (a dialog's control, a preset) asks for a new frame, so that the views
// show it while nothing else moves; a value set again unchanged does not.
TEST_F(AtmosphericsTest, AChangeAsksTheViewsForANewFrame) {
  Atmo& a = Atmospherics();
  // The fog is switched off before the counting host is installed, so that "fog on" in the list is
  // a real change and this call itself is not counted.
  a.ChangeFogEnabled(false);
  RedrawCountingHost host;
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"fog on", [&] { a.ChangeFogEnabled(true); }},
      {"fog range", [&] { a.ChangeFogRange(150.0f); }},
      {"fog colour", [&] { a.ChangeFogColor(10, 20, 30); }},
      {"fog mode", [&] { a.ChangeFogMode(2); }},
      {"sun", [&] { a.ChangeSunElevation(12.0f); }},
      {"head light", [&] { a.ChangeHeadLightIntensity(0.25f); }},
      {"preset", [&] { a.SelectPreset(3); }},
  };
  // The changes run in the order of the list on the same component, each on top of the last. The
  // count only has to grow, since one change, such as a preset, may ask more than once.
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const int before = host.redraws;
    change();
    EXPECT_GT(host.redraws, before);
  }
  const int before = host.redraws;
  a.ChangeFogRange(a.GetFogRange());
  EXPECT_EQ(host.redraws, before);
}

TEST_F(AtmosphericsTest, SunDirectionAndWind) {
  Atmo& a = Atmospherics();
  struct Case {
    float elevation, azimuth;
    osg::Vec3 direction;
  };
  // Elevation is measured up from the horizon and azimuth from x towards y: (cos e cos a, cos e
  // sin a, sin e). At elevation 90 the cosine is 0, so azimuths 0 and 123 give the same direction.
  for (const Case& c : {Case{90, 0, {0, 0, 1}}, Case{90, 123, {0, 0, 1}}, Case{0, 90, {0, 1, 0}},
                        Case{0, 0, {1, 0, 0}}}) {
    a.SetSunElevation(c.elevation);
    a.SetSunAzimuth(c.azimuth);
    const osg::Vec4 position = a.GetSunLight()->getLight()->getPosition();
    // In OpenGL a light position with w = 0 is a direction, so the sun shines alike on the whole
    // scene wherever a body stands.
    EXPECT_EQ(position.w(), 0.0f) << "directional";
    EXPECT_TRUE(Near(osg::Vec3d(position.x(), position.y(), position.z()), c.direction))
        << c.elevation << " " << c.azimuth;
  }
  const float d = 3.1415927f / 180.0f;
  // The wind's default angles are 50 and 70 degrees. Unlike the sun's direction, z is negated
  // because precipitation falls: about (0.220, 0.604, -0.766).
  const osg::Vec3 expected(std::cos(50 * d) * std::cos(70 * d), std::cos(50 * d) * std::sin(70 * d),
                           -std::sin(50 * d));
  EXPECT_TRUE(Near(a.GetEffect(kPrecipitationRain)->getWind(), expected));
  Set("snow_direction", Floats({0, 90}));
  EXPECT_TRUE(Near(a.GetEffect(kPrecipitationSnow)->getWind(), {0, 1, 0}));
  EXPECT_EQ(a.GetWindAngles(kPrecipitationSnow), osg::Vec2f(0, 90));
  EXPECT_TRUE(Document()->IsModified());
}

TEST_F(AtmosphericsTest, PrecipitationNumbers) {
  Atmo& a = Atmospherics();
  // Expected values of the snow effect at intensity 0.5. They agree with 0.5 * 8.2 = 4.1, 5 /
  // (0.25 + 0.5) = 6.667 and 100 - 60 * sqrt(0.5) = 57.57, so all of them must be refreshed when
  // the intensity changes.
  const auto check = [&](const char* how) {
    const auto* snow = a.GetEffect(kPrecipitationSnow);
    EXPECT_NEAR(snow->getMaximumParticleDensity(), 4.1f, 1e-5) << how;
    EXPECT_NEAR(snow->getCellSize().x(), 6.6667f, 1e-3) << how;
    EXPECT_NEAR(snow->getCellSize().y(), 6.6667f, 1e-3) << how;
    EXPECT_FLOAT_EQ(snow->getCellSize().z(), 5.0f) << how;
    EXPECT_NEAR(snow->getFarTransition(), 57.57f, 0.01f) << how;
  };
  // The presets already have snow at 0.5, so 0.9 goes first to make the second call a real change.
  // The same pair through the attribute then cannot pass on what the setter left behind.
  a.SetPrecipitationIntensity(kPrecipitationSnow, 0.9f);
  a.SetPrecipitationIntensity(kPrecipitationSnow, 0.5f);
  check("setter");
  Set("snow_intensity", kt::com::Variant(0.9f));
  Set("snow_intensity", kt::com::Variant(0.5f));
  check("attribute");
  // Rain: 8.5 per unit of intensity; colours as (alpha, red, green, blue).
  a.SetPrecipitationIntensity(kPrecipitationRain, 2.0f);
  EXPECT_FLOAT_EQ(a.GetEffect(kPrecipitationRain)->getMaximumParticleDensity(), 17.0f);
  // The attribute has alpha first, while OSG wants red, green, blue, alpha from 0 to 1: 51 / 255 =
  // 0.2 becomes blue and 128 / 255 the alpha. The preset record below keeps the 0 to 255 scale.
  Set("rain_color", kt::com::Variant(kt::com::SafeArray::FromInt32s({128, 255, 0, 51})));
  const osg::Vec4 colour = a.GetEffect(kPrecipitationRain)->getParticleColor();
  EXPECT_NEAR(colour.r(), 1.0f, 1e-6);
  EXPECT_NEAR(colour.g(), 0.0f, 1e-6);
  EXPECT_NEAR(colour.b(), 0.2f, 1e-6);
  EXPECT_NEAR(colour.a(), 128 / 255.0f, 1e-6);
  Set("rain_enabled", kt::com::Variant::Int(1));
  EXPECT_TRUE(a.IsPrecipitationEnabled(kPrecipitationRain));
  // Custom mirrors it into preset 0 in the record's order (red, green, blue, alpha).
  EXPECT_NEAR(a.GetPreset(0)->rainColor[3], 128.0f, 1e-3);
  EXPECT_NEAR(a.GetPreset(0)->rainColor[2], 51.0f, 1e-3);
  // Rain was switched on above, so this also shows that a preset turns off what it does not use.
  a.SelectPreset(7);
  EXPECT_TRUE(a.IsPrecipitationEnabled(kPrecipitationSnow));
  EXPECT_FALSE(a.IsPrecipitationEnabled(kPrecipitationRain));
}

TEST_F(AtmosphericsTest, WritesThePresetIntoTheAttributes) {
  Atmo& a = Atmospherics();
  a.SelectPreset(6);
  struct Case {
    const char* name;
    const char* text;
  };
  for (const Case& c : {Case{"headlight_intensity", "0.8"}, Case{"sunlight_enabled", "1"},
                        Case{"sunlight_intensity", "0.5"}, Case{"sunlight_direction", "70 70"},
                        Case{"sunlight_color", "200 200 200"}, Case{"fog_enabled", "1"},
                        Case{"fog_density", "0"}, Case{"fog_color", "200 200 200"},
                        Case{"rain_enabled", "1"}, Case{"rain_intensity", "0.4"},
                        Case{"rain_size", "0.02"}, Case{"rain_speed", "5"},
                        Case{"rain_color", "255 255 255 255"}, Case{"rain_direction", "50 70"},
                        Case{"snow_enabled", "0"}, Case{"snow_speed", "0.05"}}) {
    EXPECT_EQ(Text(c.name), c.text) << c.name;
  }
  EXPECT_EQ(Text("mode"), "0") << "the mode attribute is not written by the preset";
  EXPECT_TRUE(Document()->IsModified()) << "selecting marks the document";
  Document()->SetModifiedFlag(false);
  // The same preset at the same scene radius gives the same range, so nothing is left to mark the
  // document.
  a.ApplyPreset(6);
  EXPECT_FALSE(Document()->IsModified()) << "applying alone marks only a changed range";
}

TEST_F(AtmosphericsTest, AStoredCustomConfigurationGoesIntoPresetZero) {
  Atmo& a = Atmospherics();
  // The edits go into a clone, so the live component does not react to them until
  // CopyModelAttributes reads them all together.
  auto stored = a.CloneModelObject();
  scenorama::access::SetAttributeValue(stored.Get(), "mode", kt::com::Variant::Int(0));
  scenorama::access::SetAttributeValue(stored.Get(), "sunlight_direction", Floats({45.7f, 10.2f}));
  scenorama::access::SetAttributeValue(stored.Get(), "fog_density", kt::com::Variant::Int(1));
  scenorama::access::SetAttributeValue(stored.Get(), "fog_color",
                                       kt::com::Variant(kt::com::SafeArray::FromInt32s({1, 2, 3})));
  a.CopyModelAttributes(stored.Get());
  // Stored angles are cut to whole degrees and not rounded: 45.7 gives 45 and 10.2 gives 10. The
  // cut values are also what goes back into the live sun and the attribute's text.
  EXPECT_FLOAT_EQ(a.GetPreset(0)->sunElevation, 45.0f);
  EXPECT_FLOAT_EQ(a.GetPreset(0)->sunAzimuth, 10.0f);
  EXPECT_FLOAT_EQ(a.GetSunElevation(), 45.0f);
  EXPECT_EQ(a.GetFogMode(), 2);
  std::uint8_t r = 0, g = 0, b = 0;
  a.GetFogColor(r, g, b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(Text("sunlight_direction"), "45 10");
  // A stored preset other than Custom is copied attribute by attribute and selects it.
  scenorama::access::SetAttributeValue(stored.Get(), "mode", kt::com::Variant::Int(3));
  a.CopyModelAttributes(stored.Get());
  EXPECT_EQ(a.GetMode(), 3);
}

TEST_F(AtmosphericsTest, LegacySectionReadsIntoCustomAndSelectsTheMode) {
  struct Case {
    const char* mode_line;
    int mode;
  };
  // A missing key and a key without a value both select mode 1; only a number that is there
  // selects Custom or another preset.
  for (const Case& c : {Case{"", 1}, Case{"AtmosphericsMode=0\n", 0},
                        Case{"AtmosphericsMode=\n", 1}, Case{"AtmosphericsMode=3\n", 3}}) {
    const std::string path =
        WriteFile("legacy.ini", std::string("[ATMOSPHERICS]\nHeadLightIntensity=0.25\n"
                                            "SunLightIntensity=abc\nSunLightEnabled=false\n"
                                            "FogEnabled=true\nLightColor=10 20 30\n"
                                            "FogColor=1 2 300\nFogRange=1234.9\nFogDensity=2\n") +
                                    c.mode_line);
    VhCIniAccessObject ini;
    ASSERT_EQ(ini.Open(path, VhCIniAccessObject::kModeRead), S_OK);
    Atmo& a = Atmospherics();
    const HRESULT result = a.ReadLegacySection(&ini, "ATMOSPHERICS");
    if (*c.mode_line != '\0') {
      EXPECT_EQ(result, 0) << c.mode_line;
    } else {
      EXPECT_NE(result, 0) << "no mode key: the reader's result";
    }
    EXPECT_EQ(a.GetMode(), c.mode) << c.mode_line;
    // The section's values go into preset 0 whichever mode is selected, so they are found there
    // also when the mode is 1 or 3.
    const VhCAtmosphericsPropertiesDataObject& custom = *a.GetPreset(0);
    EXPECT_FLOAT_EQ(custom.headLightIntensity, 0.25f);
    EXPECT_FLOAT_EQ(custom.sunIntensity, 0.8f) << "not convertible: the default";
    EXPECT_EQ(custom.sunEnabled, 0);
    EXPECT_EQ(custom.fogEnabled, 1);
    EXPECT_EQ(custom.sunColor, (std::array<std::int32_t, 3>{10, 20, 30}));
    // 300 is no colour component: the colour stays the preset's, and the file's report says so.
    EXPECT_EQ(custom.fogColor, (std::array<std::uint8_t, 3>{195, 226, 255}));
    // The fraction is cut off, 1234.9 to 1234. FogDensity=2 is taken as the mode itself, without
    // the offset of one that the model's attribute has.
    EXPECT_EQ(custom.fogRange, 1234);
    EXPECT_EQ(custom.fogMode, 2);
    EXPECT_FALSE(Document()->IsModified());
    // A section that is not the atmospherics' own and a null reader both give -1.
    EXPECT_EQ(a.ReadLegacySection(&ini, "STATICBODY_1"), -1);
    EXPECT_EQ(a.ReadLegacySection(nullptr, "ATMOSPHERICS"), -1);
    ini.Close();
    // The next pass must find fresh presets, or values read in this one could satisfy its checks.
    // The reference a ends with the pass and is fetched again.
    scene_.reset();
  }
}

TEST_F(AtmosphericsTest, TheItemOpensOneDialogAtATime) {
  auto& item = static_cast<VhCAtmosphericsNavigatorItem&>(
      *Atmospherics().GetAtmosphericsItem().GetNavigatorItem());
  EXPECT_EQ(item.GetLabel(), "Atmospherics");
  EXPECT_EQ(item.GetImage(), 5);
  EXPECT_EQ(item.GetMenuIndex(), 3);
  EXPECT_EQ(item.GetContextMenuItem()->GetDefaultCommandId(), 0u);
  item.OnDoubleClick();
  item.OnDoubleClick();
  EXPECT_EQ(port_.created, 1);
  EXPECT_EQ(port_.foreground, 1) << "the second double click brings it to the front";
  EXPECT_TRUE(VhCAtmosphericsContextMenuItem::IsAtmosphericsDialogOpen());
  // The dialog's window is gone without CloseProperties having been called. The item has to notice
  // this and create a second dialog instead of raising one that no longer exists.
  port_.last->window = false;  // closed by other means
  item.OnDoubleClick();
  EXPECT_EQ(port_.created, 2);
  item.GetContextMenuItem()->CloseProperties();
  EXPECT_FALSE(VhCAtmosphericsContextMenuItem::IsAtmosphericsDialogOpen());
  // When creation fails the user gets one message box, and the dialog must not count as open, or
  // later double clicks would try to raise a dialog that was never made.
  port_.fail = true;
  item.OnDoubleClick();
  ASSERT_EQ(responder_.message_boxes.size(), 1u);
  EXPECT_EQ(responder_.message_boxes[0].text, "Error Creating Dialog Object");
  EXPECT_FALSE(VhCAtmosphericsContextMenuItem::IsAtmosphericsDialogOpen());
}

}  // namespace
}  // namespace scenorama::scene::testing
