#include "kt/attributemodel/schema.h"

namespace kt::attributemodel {
namespace {

// One attribute per line keeps the tables readable.
// clang-format off
#define KT_COMMON_ATTRIBUTES                                                     \
  {"internal_id", "string", ""}, {"name", "string", ""}, {"object_type", "int", ""}

// 0 atmospherics: fog, sun, head light, rain and snow of the scene. The defaults are the values
// of the "Custom" weather preset; "sunlight_direction" is (elevation, azimuth) in degrees, the
// precipitation directions are (angle about Y, angle about Z), their colours (alpha, r, g, b).
// "fog_density" holds the fog mode minus one. The shadow attributes are carried, not used.
constexpr SchemaAttribute kAtmospherics[] = {
    KT_COMMON_ATTRIBUTES,
    {"mode", "int", "0"},
    {"headlight_intensity", "float", "0.8"},
    {"sunlight_enabled", "int", "1"},
    {"sunlight_intensity", "float", "0.8"},
    {"sunlight_direction", "floatTupel2", "70 70"},
    {"sunlight_color", "intTupel3", "255 255 255"},
    {"fog_enabled", "int", "0"},
    {"fog_density", "int", "0"},
    {"fog_range", "float", "10000"},
    {"fog_color", "intTupel3", "195 226 255"},
    {"rain_enabled", "int", "0"},
    {"rain_intensity", "float", "0.4"},
    {"rain_size", "float", "0.02"},
    {"rain_speed", "float", "5"},
    {"rain_color", "intTupel4", "255 255 255 255"},
    {"rain_direction", "floatTupel2", "50 70"},
    {"snow_enabled", "int", "0"},
    {"snow_intensity", "float", "0.5"},
    {"snow_size", "float", "0.04"},
    {"snow_speed", "float", "0.05"},
    {"snow_color", "intTupel4", "255 255 255 255"},
    {"snow_direction", "floatTupel2", "50 70"},
    {"shadow_enabled", "int", "0"},
    {"shadow_transparency", "float", "0"},
    {"shadow_color", "intTupel3", "0 0 0"},
};

// 1 window layout (fixed id "Window_Layout"): the splitter's column-0 and row-0 shares.
constexpr SchemaAttribute kWindowLayout[] = {
    KT_COMMON_ATTRIBUTES,
    {"splitter_position", "floatTupel2", "0.5 0.5"},
};

// 2 render settings (fixed id "render_settings"): the global render mode 0-5.
constexpr SchemaAttribute kRenderSettings[] = {
    KT_COMMON_ATTRIBUTES,
    {"global_render_mode", "int", "5"},
};

// 3 view: one 3-D view of the child frame; "view_pos" is its pane 1-4, "track" the 0-based
// track index or -1, "observer" the shown observer's name, angles in degrees.
constexpr SchemaAttribute kView[] = {
    KT_COMMON_ATTRIBUTES,
    {"view_pos", "int", "1"},
    {"view_angle", "float", "40"},
    {"front_clip_plane", "float", "0.015"},
    {"back_clip_plane", "float", "10000"},
    {"observer", "string", ""},
    {"track", "int", "-1"},
};

// 4 instrument: placement and sizes in view units (0-1), colours 0-255. The scale attributes
// belong to the gauge and bar kinds, the sub-numeric ones to grouped instruments; every kind
// carries them so that a change of "instrument_type" keeps them. "font_size" is created by the
// instrument itself when missing.
constexpr SchemaAttribute kInstrument[] = {
    KT_COMMON_ATTRIBUTES,
    {"instrument_type", "int", "0"},
    {"visible", "int", "1"},
    {"signal_name", "string", "Not connected"},
    {"unit", "string", ""},
    {"attached_to", "string", "static"},
    {"observer", "string", ""},
    {"offset", "floatTupel2", "0.4 0.4"},
    {"size", "floatTupel2", "0 0"},
    {"range", "floatTupel2", "0 1000"},
    {"decimal_format", "intTupel2", "6 1"},
    {"background_enabled", "int", "0"},
    {"instrument_color", "intTupel3", "192 192 192"},
    {"background_color", "intTupel3", "255 255 255"},
    {"color_range_under", "intTupel3", "255 255 0"},
    {"color_range_inside", "intTupel3", "0 255 0"},
    {"color_range_over", "intTupel3", "255 0 0"},
    {"scale_range", "floatTupel2", "0 240"},
    {"scale_start", "float", "0"},
    {"scale_delta", "float", "20"},
    {"scale_ticks_count", "float", "3"},
    {"subnumeric_enable", "int", "1"},
    {"subnumeric_alignment", "int", "7"},
};

// 5 observer: a camera of the scene. "behaviour" is the follow mode index, "attached_to" the
// followed body's name, "translation"/"rotation" the offset. "position"/"orientation" and the
// track copies' "cloned" are created by the observer when missing.
constexpr SchemaAttribute kObserver[] = {
    KT_COMMON_ATTRIBUTES,
    {"behaviour", "int", "0"},
    {"attached_to", "string", "Not connected"},
    {"translation", "floatTupel3", "0 0 1.5"},
    {"rotation", "floatTupel3", "0 0 0"},
};

// 6 static body: a model at a fixed place, attributes in scene coordinates (Z up), angles in
// degrees, "scale" as plain factors. "parent_object_id" names the static group body it is a
// part of (empty for none). "center", the dye attributes and the group attributes
// ("is_grouped", "child_count", "child_ids") come from model files or are created when missing.
constexpr SchemaAttribute kStaticBody[] = {
    KT_COMMON_ATTRIBUTES,
    {"file_path", "string", ""},
    {"position", "floatTupel3", "0 0 0"},
    {"rotation", "floatTupel3", "0 0 0"},
    {"scale", "floatTupel3", "1 1 1"},
    {"scale_orient", "floatTupel3", "0 0 0"},
    {"parent_object_id", "string", ""},
    {"visible", "int", "1"},
    {"transparency", "float", "0"},
    {"render_mode", "int", "1"},
    {"selectable", "int", "1"},
    {"fixed_to_world", "int", "0"},
};

// 7 movable body: a body posed by the simulation. The stream attributes, the transform
// matrices, "center", the dye and the clone/group attributes are created by the body itself.
constexpr SchemaAttribute kMovableBody[] = {
    KT_COMMON_ATTRIBUTES,
    {"file_path", "string", ""},
    {"position", "floatTupel3", "0 0 0"},
    {"rotation", "floatTupel3", "0 0 0"},
    {"scale", "floatTupel3", "1 1 1"},
    {"visible", "int", "1"},
    {"transparency", "float", "0"},
    {"render_mode", "int", "1"},
    {"selectable", "int", "1"},
    {"fixed_to_world", "int", "0"},
};

// 8 track: a recorded motion; flags 0/1, "time_offset" in seconds, "track_id" 1-based.
constexpr SchemaAttribute kTrack[] = {
    KT_COMMON_ATTRIBUTES,
    {"active", "int", "0"},
    {"auto_update", "int", "0"},
    {"play_loop", "int", "0"},
    {"data_source", "int", "0"},
    {"mdf_file", "string", ""},
    {"time_offset", "float", "0"},
    {"track_id", "int", "0"},
    {"buffer_empty", "int", "1"},
};

// 9 free observer ("Free1", "Free2"): an observer whose camera pose is stored as well.
constexpr SchemaAttribute kFreeObserver[] = {
    KT_COMMON_ATTRIBUTES,
    {"behaviour", "int", "0"},
    {"attached_to", "string", "Not connected"},
    {"translation", "floatTupel3", "0 0 1.5"},
    {"rotation", "floatTupel3", "0 0 0"},
    {"position", "floatTupel3", "0 0 1.5"},
    {"orientation", "floatTupel3", "0 0 0"},
};

// Any other type number: the common attributes only.
constexpr SchemaAttribute kOther[] = {KT_COMMON_ATTRIBUTES};

#undef KT_COMMON_ATTRIBUTES
// clang-format on

}  // namespace

// clang-format off
std::span<const SchemaAttribute> SchemaAttributes(std::int32_t object_type) {
  switch (object_type) {
    case 0: return kAtmospherics;
    case 1: return kWindowLayout;
    case 2: return kRenderSettings;
    case 3: return kView;
    case 4: return kInstrument;
    case 5: return kObserver;
    case 6: return kStaticBody;
    case 7: return kMovableBody;
    case 8: return kTrack;
    case 9: return kFreeObserver;
    default: return kOther;
  }
}

const char* ObjectTypeName(std::int32_t object_type) {
  switch (object_type) {
    case 0: return "atmospherics";
    case 1: return "window layout";
    case 2: return "render settings";
    case 3: return "view";
    case 4: return "instrument";
    case 5: return "observer";
    case 6: return "static body";
    case 7: return "movable body";
    case 8: return "track";
    case 9: return "free observer";
    default: return "unknown";
  }
}

// clang-format on

}  // namespace kt::attributemodel
