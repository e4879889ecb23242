/*
 * Reads the version and limits of the OpenGL driver through a one-pixel context that lives only
 * for the probe, and judges whether they suffice for the visualisation. The constructor obtains
 * the findings, Classify turns them into flags, a message number and a severity, and ReportResult
 * sends the message to the installed sink or, without one, to the log. Classify has to run before
 * ReportResult, or only a failed probe is reported. BuildReport lists the findings as lines with
 * section markers, which VisitReportLines decodes for WriteReportFile.
 */
#include "scenorama/render/capabilities.h"

#include <GL/gl.h>

#include <cstdio>
#include <fstream>
#include <osg/GLExtensions>
#include <osg/GraphicsContext>
#include <system_error>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/render/graphics_context.h"
#include "scenorama/render/viewer.h"

namespace ids = scenorama::ids;

// Enums of extensions that older headers may lack.
#ifndef GL_MAX_TEXTURE_UNITS_ARB
#define GL_MAX_TEXTURE_UNITS_ARB 0x84E2
#endif
#ifndef GL_MAX_VERTEX_UNITS_ARB
#define GL_MAX_VERTEX_UNITS_ARB 0x86A4
#endif
#ifndef GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB
#define GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB 0x851C
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif
#ifndef GL_MAX_ELEMENTS_VERTICES
#define GL_MAX_ELEMENTS_VERTICES 0x80E8
#endif
#ifndef GL_MAX_ELEMENTS_INDICES
#define GL_MAX_ELEMENTS_INDICES 0x80E9
#endif
#ifndef GL_MAX_SHININESS_NV
#define GL_MAX_SHININESS_NV 0x8504
#endif
#ifndef GL_MAX_SPOT_EXPONENT_NV
#define GL_MAX_SPOT_EXPONENT_NV 0x8505
#endif
#ifndef GL_MAX_RECTANGLE_TEXTURE_SIZE_NV
#define GL_MAX_RECTANGLE_TEXTURE_SIZE_NV 0x84F8
#endif
#ifndef GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_NV
#define GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_NV 0x8520
#endif
#ifndef GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX 0x9047
#endif

namespace scenorama::render {

namespace {

// Until the component's message handler is installed, messages go to the log.
class LogMessageSink final : public MessageSink {
 public:
  void DisplayWarning(std::int32_t id, const std::string& text, const std::string& parameter,
                      bool created_only) override {
    kt::Logf(kt::LogLevel::kWarning, "render", "message %d (warning%s) %s %s", id,
             created_only ? ", created only" : "", text.c_str(), parameter.c_str());
  }
  void DisplayError(std::int32_t id, const std::string& text, const std::string& parameter,
                    bool created_only) override {
    kt::Logf(kt::LogLevel::kError, "render", "message %d (error%s) %s %s", id,
             created_only ? ", created only" : "", text.c_str(), parameter.c_str());
  }
};

// Not owned: whoever installs a sink keeps it alive until it is replaced or reset with null, which
// brings the log back.
MessageSink* g_message_sink = nullptr;

}  // namespace

MessageSink& GetMessageSink() {
  // A function static, built on first use, so a message can be sent at any time before a sink is
  // installed.
  static LogMessageSink log_sink;
  return g_message_sink != nullptr ? *g_message_sink : log_sink;
}

void SetMessageSink(MessageSink* sink) { g_message_sink = sink; }

bool IsMessageSinkInstalled() { return g_message_sink != nullptr; }

}  // namespace scenorama::render

namespace {

// Doubles as the section marker in the report lines. VisitReportLines compares whole entries with
// it, so no ordinary row may equal it.
constexpr const char* kSeparator = "\r\n";

std::int32_t GetInt(GLenum name) {
  // The zero matters: OpenGL leaves the variable alone when it does not know the enum, so an
  // unsupported limit reads as 0.
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

float GetFloat(GLenum name) {
  GLfloat value = 0.0f;
  glGetFloatv(name, &value);
  return value;
}

std::string GetString(GLenum name) {
  const GLubyte* text = glGetString(name);
  // glGetString returns null on an error, and a std::string must not be built from null.
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Case-sensitive, so Classify passes lowered text.
bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The context must be current on this thread, because the gl calls below read from whichever
// context is current.
void ReadFindings(osg::GraphicsContext* context, VhTGraphicsFindings& f) {
  const unsigned int context_id = context->getState()->getContextID();
  // The second argument lets OSG create the extension record when this new context has none yet.
  const osg::GLExtensions* extensions = osg::GLExtensions::Get(context_id, true);

  f.renderer = GetString(GL_RENDERER);
  f.vendor = GetString(GL_VENDOR);
  f.version = GetString(GL_VERSION);
  if (extensions != nullptr) {
    f.gl_version = extensions->glVersion;
    f.glsl_supported = extensions->isGlslSupported;
    f.glsl_version = f.glsl_supported ? extensions->glslLanguageVersion : 0.0f;
  }
  // A trailing space in the extension string would leave an empty last entry, which the loop below
  // removes.
  f.extensions = kt::Split(GetString(GL_EXTENSIONS), ' ');
  while (!f.extensions.empty() && f.extensions.back().empty()) f.extensions.pop_back();

  if (Contains(kt::ToLower(f.vendor), "nvidia")) {
    // This query comes from an NVIDIA extension and answers in kilobytes. For other vendors the
    // field is left as it was.
    f.dedicated_video_memory_kb = GetInt(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX);
  }
  f.max_lights = GetInt(GL_MAX_LIGHTS);
  f.max_clip_planes = GetInt(GL_MAX_CLIP_PLANES);
  f.max_modelview_stack_depth = GetInt(GL_MAX_MODELVIEW_STACK_DEPTH);
  f.max_projection_stack_depth = GetInt(GL_MAX_PROJECTION_STACK_DEPTH);
  f.max_texture_stack_depth = GetInt(GL_MAX_TEXTURE_STACK_DEPTH);
  f.subpixel_bits = GetInt(GL_SUBPIXEL_BITS);
  f.max_texture_size = GetInt(GL_MAX_TEXTURE_SIZE);
  f.max_pixel_map_table = GetInt(GL_MAX_PIXEL_MAP_TABLE);
  f.max_name_stack_depth = GetInt(GL_MAX_NAME_STACK_DEPTH);
  f.max_list_nesting = GetInt(GL_MAX_LIST_NESTING);
  f.max_eval_order = GetInt(GL_MAX_EVAL_ORDER);
  // This limit has two components, width and height. GetInt has room for one, and OpenGL would
  // write past it.
  GLint viewport_dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport_dims);
  f.max_viewport_dims[0] = viewport_dims[0];
  f.max_viewport_dims[1] = viewport_dims[1];
  f.max_attrib_stack_depth = GetInt(GL_MAX_ATTRIB_STACK_DEPTH);
  GLfloat range[2] = {0.0f, 0.0f};
  glGetFloatv(GL_POINT_SIZE_RANGE, range);
  f.point_size_range[0] = range[0];
  f.point_size_range[1] = range[1];
  f.point_size_granularity = GetFloat(GL_POINT_SIZE_GRANULARITY);
  // Clears the point sizes, so a failed query does not report them as line widths.
  range[0] = range[1] = 0.0f;
  glGetFloatv(GL_LINE_WIDTH_RANGE, range);
  f.line_width_range[0] = range[0];
  f.line_width_range[1] = range[1];
  f.line_width_granularity = GetFloat(GL_LINE_WIDTH_GRANULARITY);
  GLboolean aux = GL_FALSE;
  // Queried as a boolean, any count above zero becomes true: four buffers appear as 1 in the
  // report.
  glGetBooleanv(GL_AUX_BUFFERS, &aux);
  f.aux_buffers = aux != GL_FALSE;

  // Compares whole names. A substring search would find GL_EXT_texture when only GL_EXT_texture3D
  // is listed.
  auto has = [&f](const char* name) {
    for (const std::string& e : f.extensions) {
      if (e == name) return true;
    }
    return false;
  };
  // Extension limits are queried only when the extension is listed; otherwise the field keeps the
  // value it came with.
  if (has("GL_ARB_multitexture")) f.max_texture_units = GetInt(GL_MAX_TEXTURE_UNITS_ARB);
  if (has("GL_ARB_vertex_blend")) f.max_vertex_units = GetInt(GL_MAX_VERTEX_UNITS_ARB);
  if (has("GL_ARB_texture_cube_map")) {
    f.max_cube_map_texture_size = GetInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB);
  }
  if (has("GL_EXT_texture_filter_anisotropic")) {
    f.max_anisotropy = GetInt(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
  }
  if (has("GL_EXT_draw_range_elements")) {
    f.max_elements_vertices = GetInt(GL_MAX_ELEMENTS_VERTICES);
    f.max_elements_indices = GetInt(GL_MAX_ELEMENTS_INDICES);
  }
  if (has("GL_NV_light_max_exponent")) {
    f.max_shininess = GetInt(GL_MAX_SHININESS_NV);
    f.max_spot_exponent = GetInt(GL_MAX_SPOT_EXPONENT_NV);
  }
  if (has("GL_NV_texture_rectangle")) {
    f.max_rectangle_texture_size = GetInt(GL_MAX_RECTANGLE_TEXTURE_SIZE_NV);
  }
  if (has("GL_NV_vertex_array_range")) {
    f.max_vertex_array_range_element = GetInt(GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_NV);
  }
  // Errors of queries the implementation does not know must not leak into later drawing.
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

// Fills findings only when it returns true, since each failure exit comes before ReadFindings.
bool ProbeGraphicsFindings(VhTGraphicsFindings& findings) {
  scenorama::render::ContextRequest request;
  request.rect = {0, 0, 1, 1};
  // In offscreen mode the probe asks for a pbuffer without a surface instead of a window.
  request.pbuffer = scenorama::render::IsOffscreenRendering();
  request.surfaceless = request.pbuffer;
  request.double_buffer = false;
  request.title = "Kinetra graphics probe";
  osg::ref_ptr<osg::GraphicsContext> context = scenorama::render::CreateContext(request);
  if (!context.valid()) return false;
  if (!context->realize() || !context->isRealized()) return false;
  // The context is realized from here on, so both remaining exits close it.
  if (!context->makeCurrent()) {
    context->close();
    return false;
  }
  ReadFindings(context.get(), findings);
  context->releaseContext();
  context->close();
  return true;
}

VhCOsgCapabilities::VhCOsgCapabilities() {
  for (int key = 0; key <= 5; ++key) m_flags[key] = false;
  VhTGraphicsFindings findings;
  if (ProbeGraphicsFindings(findings)) {
    TakeFindings(findings);
    m_valid = true;
  } else {
    // Set here because Classify returns early on invalid findings, so ReportResult can still send
    // 532 as an error.
    m_messageNumber = 532;
    m_severity = 3;
    m_valid = false;
  }
}

// Takes findings gathered elsewhere and makes no OpenGL call, so Classify can run on given values
// without a context.
VhCOsgCapabilities::VhCOsgCapabilities(const VhTGraphicsFindings& findings, bool valid) {
  for (int key = 0; key <= 5; ++key) m_flags[key] = false;
  if (valid) {
    TakeFindings(findings);
    m_valid = true;
  } else {
    m_messageNumber = 532;
    m_severity = 3;
  }
}

void VhCOsgCapabilities::TakeFindings(const VhTGraphicsFindings& findings) {
  m_findings = findings;
  // The lowered copies serve the name matching in Classify; m_findings keeps the driver's spelling
  // for the report.
  m_vendorLower = kt::ToLower(findings.vendor);
  m_rendererLower = kt::ToLower(findings.renderer);
}

bool VhCOsgCapabilities::GetFlag(int key) const {
  // An unknown key reads as false. The const map rules out operator[], which would insert the key.
  auto it = m_flags.find(key);
  return it != m_flags.end() && it->second;
}

std::int64_t VhCOsgCapabilities::GetDedicatedVideoMemoryBytes() const {
  // Widened before multiplying: 8 GB is 8388608 KB, and 1024 times that is 8589934592, too large
  // for 32 bits.
  return static_cast<std::int64_t>(m_findings.dedicated_video_memory_kb) * 1024;
}

void VhCOsgCapabilities::Classify() {
  if (!m_valid) return;
  // Assumed at first and taken back by the version checks below.
  m_supported = true;
  m_flags[0] = Contains(m_vendorLower, "nvidia");
  // A renderer containing "geforce gtx" matches, because "gt" is found inside "gtx"; "geforce rtx"
  // alone does not.
  m_flags[1] = Contains(m_rendererLower, "quadro") || Contains(m_rendererLower, "nvs") ||
               (Contains(m_rendererLower, "geforce") && Contains(m_rendererLower, "gt"));
  // The thresholds are compared in single precision, as the library reports the versions:
  // a reported 2.1 or 1.4 passes.
  m_flags[2] = m_findings.gl_version >= 2.1f;
  m_flags[4] = m_findings.glsl_version >= 1.4f;
  // 512 MB is 524288 KB, so the flag is true from exactly 512 MB upwards.
  m_flags[5] = m_findings.dedicated_video_memory_kb > 524287;

  // The verdict is about what the visualisation needs, never about the adapter's name or maker:
  // the vendor and model flags only describe the adapter (the report, the GeForce/NVS
  // workaround). Without any shading language the scene's shaders cannot run at all.
  if (!m_findings.glsl_supported) {
    m_messageNumber = 533;
    m_severity = 3;
    m_supported = false;
    return;
  }
  // The OpenGL version is checked first: 2.0 with GLSL 1.2 sets 534, and the GLSL check is not
  // reached. OpenGL 3.0 with GLSL 1.3 sets 535, which has the severity of a warning but still
  // clears m_supported.
  if (!m_flags[2]) {
    m_messageNumber = 534;
    m_severity = 2;
    m_supported = false;
  } else if (!m_flags[4]) {
    m_messageNumber = 535;
    m_severity = 1;
    m_supported = false;
  }
  // The video memory is known only where the driver reports it (NVIDIA); an unknown amount is
  // no shortage.
  const bool memory_known = m_flags[0] && m_findings.dedicated_video_memory_kb > 0;
  // Low memory alone gives a warning and leaves m_supported as it is. 262144 KB (256 MB)
  // qualifies, while 0 counts as unknown.
  if (memory_known && !m_flags[5]) {
    m_messageNumber = 536;
    m_severity = 1;
  }
}

void VhCOsgCapabilities::ReportResult() const { ReportResult(scenorama::render::GetMessageSink()); }

void VhCOsgCapabilities::ReportResult(scenorama::render::MessageSink& sink) const {
  // A severity of zero means there is nothing to report.
  if (m_severity <= 0) return;
  if (m_severity == 1) {
    sink.DisplayWarning(m_messageNumber, "", "", true);
  } else if (m_severity == 2) {
    sink.DisplayError(m_messageNumber, "", "", true);
  } else {
    // Severity 3, a failed probe or a missing shading language, is the case sent with created_only
    // false. The texts are empty, so the sink has only the number to identify the message.
    sink.DisplayError(m_messageNumber, "", "", false);
  }
}

// Appends to lines without clearing them. Each section begins with a kSeparator entry that marks
// the next entry as a caption, and a row is its label and value joined into one string.
void VhCOsgCapabilities::BuildReport(std::vector<std::string>& lines) const {
  const VhTGraphicsFindings& f = m_findings;
  // Captions come from the component's string table.
  auto caption = [](std::uint32_t id) { return scenorama::access::ComponentString(id); };
  auto section = [&lines, &caption](std::uint32_t id) {
    lines.push_back(kSeparator);
    lines.push_back(caption(id));
  };
  auto value = [&lines, &caption](std::uint32_t id, const std::string& text) {
    lines.push_back(caption(id) + text);
  };
  // std::int64_t is long on some platforms, so the cast makes the argument match %lld.
  auto integer = [](std::int64_t v) { return kt::Format("%lld", static_cast<long long>(v)); };
  auto real = [](float v) { return kt::Format("%f", static_cast<double>(v)); };
  auto square = [](std::int32_t v) { return kt::Format("%d x %d", v, v); };

  section(ids::str::kVideoMemoryInformation);  // "Video Memory Information"
  // Whole megabytes, rounded down: 8388608 KB gives 8192.
  value(ids::str::kTotalVideoMemoryMb, integer(f.dedicated_video_memory_kb / 1024));
  value(ids::str::kTotalVideoMemoryBytes, integer(GetDedicatedVideoMemoryBytes()));
  section(ids::str::kOpenGlDriverCapabilities);  // "OpenGL Driver Capabilities"
  value(ids::str::kVendorLabel, f.vendor);
  // Windows calls its software renderer "GDI Generic", and such a name gets the note about missing
  // acceleration. The test needs the original spelling with its capital G.
  value(ids::str::kRendererLabel,
        f.renderer + (Contains(f.renderer, "Generic") ? caption(ids::str::kNoHardwareAcceleration)
                                                      : std::string()));
  value(ids::str::kVersionLabel, f.version);
  // This section has no rows of its own: its caption is followed directly by the next separator
  // and serves as a heading for the sections below.
  section(ids::str::kImplementationSpecific);  // "Implementation-specific"
  section(ids::str::kFrameBufferProperties);   // "Frame buffer properties"
  value(ids::str::kMaxViewportSize,
        kt::Format("%d x %d", f.max_viewport_dims[0], f.max_viewport_dims[1]));
  value(ids::str::kAuxiliaryBuffers, f.aux_buffers ? "1" : "0");
  value(ids::str::kSubPixelBits, integer(f.subpixel_bits));
  section(ids::str::kMaximumStackDepths);  // "Maximum stack depths"
  value(ids::str::kAttributeStack, integer(f.max_attrib_stack_depth));
  value(ids::str::kModelViewMatrixStack, integer(f.max_modelview_stack_depth));
  value(ids::str::kNameStack, integer(f.max_name_stack_depth));
  value(ids::str::kProjectionMatrixStack, integer(f.max_projection_stack_depth));
  value(ids::str::kTextureMatrixStack, integer(f.max_texture_stack_depth));
  section(ids::str::kDiverseLimitations);  // "Diverse limitations"
  value(ids::str::kLineWidthGranularity, real(f.line_width_granularity));
  value(ids::str::kLineWidthRange,
        real(f.line_width_range[0]) + " - " + real(f.line_width_range[1]));
  value(ids::str::kMaxDisplayNestingLevel, integer(f.max_list_nesting));
  value(ids::str::kMaxClippingPlanes, integer(f.max_clip_planes));
  value(ids::str::kMaxLightSources, integer(f.max_lights));
  value(ids::str::kMaxPixelMapTableSize, integer(f.max_pixel_map_table));
  value(ids::str::kMaxEvaluatorOrder, integer(f.max_eval_order));
  value(ids::str::kMaxTextureSize, square(f.max_texture_size));
  value(ids::str::kPointSizeGranularity, real(f.point_size_granularity));
  value(ids::str::kPointSizeRange,
        real(f.point_size_range[0]) + " - " + real(f.point_size_range[1]));
  section(ids::str::kExtensionSpecific);  // "Extension-specific"
  value(ids::str::kMaxAnisotropy, integer(f.max_anisotropy));
  value(ids::str::kMaxCubeMapTextureSize, square(f.max_cube_map_texture_size));
  value(ids::str::kMaxRecommendedIndexCount, integer(f.max_elements_indices));
  value(ids::str::kMaxRecommendedVertexCount, integer(f.max_elements_vertices));
  value(ids::str::kMaxVertexBlendingChannels, integer(f.max_vertex_units));
  value(ids::str::kMultitextureUnits, integer(f.max_texture_units));
  value(ids::str::kMaxTextureRectangleSize, square(f.max_rectangle_texture_size));
  value(ids::str::kMaxVertexArrayRangeSize, integer(f.max_vertex_array_range_element));
  value(ids::str::kMaxSpotLightExponent, integer(f.max_spot_exponent));
  value(ids::str::kMaxLightShininess, integer(f.max_shininess));
  section(ids::str::kOpenGlExtensions);  // "OpenGL Extensions"
  // Extension names are added bare, without a label.
  for (const std::string& extension : f.extensions) lines.push_back(extension);
}

void VhCOsgCapabilities::VisitReportLines(
    const std::vector<std::string>& lines,
    const std::function<void(const std::string& text, bool caption)>& visit) {
  // The separators themselves are not passed on. For the entries separator, A, b the visitor gets
  // A as a caption and then b as a row.
  bool caption_next = false;
  for (const std::string& line : lines) {
    if (line == kSeparator) {
      caption_next = true;
      continue;
    }
    visit(line, caption_next);
    caption_next = false;
  }
}

// False means the file could not be made writable, opened or completely written. Opening already
// empties an existing file.
bool VhCOsgCapabilities::WriteReportFile(const std::filesystem::path& path) const {
  // With an error_code the filesystem calls report failure through the value instead of throwing.
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    // A read-only report file is made writable again; a file that cannot be is an error.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
    if (error) return false;
  }
  // Binary mode keeps the explicit line ends; text mode on Windows would turn each \r\n into
  // \r\r\n.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;

  std::vector<std::string> lines;
  BuildReport(lines);
  std::string text;
  // A blank line before each caption; rows indented under it.
  VisitReportLines(lines, [&text](const std::string& line, bool caption) {
    text += (caption ? "\r\n" : "\t") + line + "\r\n";
  });
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the stream, so an error that shows up only then still reaches the check below.
  out.close();
  return !out.fail();
}
