// The graphics capability probe: reads the OpenGL implementation once through a small hidden
// context, classifies it and reports the verdict. Reading (ProbeGraphicsFindings) and judging
// (Classify, BuildReport, WriteReportFile) are separate, so the judging works on any findings.
#pragma once

#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <osg/Referenced>
#include <osg/ref_ptr>
#include <string>
#include <vector>

#include "scenorama/render/render_services.h"

// What the probe reads from OpenGL.
struct VhTGraphicsFindings {
  std::string vendor;
  std::string renderer;
  std::string version;
  float gl_version = 0.0f;
  bool glsl_supported = false;
  float glsl_version = 0.0f;
  // GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX in KB, read only from NVIDIA drivers.
  std::int32_t dedicated_video_memory_kb = 0;

  std::int32_t max_lights = 0;
  std::int32_t max_clip_planes = 0;
  std::int32_t max_modelview_stack_depth = 0;
  std::int32_t max_projection_stack_depth = 0;
  std::int32_t max_texture_stack_depth = 0;
  std::int32_t subpixel_bits = 0;
  std::int32_t max_texture_size = 0;
  std::int32_t max_pixel_map_table = 0;
  std::int32_t max_name_stack_depth = 0;
  std::int32_t max_list_nesting = 0;
  std::int32_t max_eval_order = 0;
  std::int32_t max_viewport_dims[2] = {0, 0};
  std::int32_t max_attrib_stack_depth = 0;
  float point_size_range[2] = {0.0f, 0.0f};
  float point_size_granularity = 0.0f;
  float line_width_range[2] = {0.0f, 0.0f};
  float line_width_granularity = 0.0f;
  bool aux_buffers = false;

  // Extension-specific limits (their defaults when the extension is missing).
  std::int32_t max_texture_units = 1;
  std::int32_t max_vertex_units = 1;
  std::int32_t max_cube_map_texture_size = 0;
  std::int32_t max_anisotropy = 0;
  std::int32_t max_elements_vertices = 0;
  std::int32_t max_elements_indices = 0;
  std::int32_t max_shininess = 0;
  std::int32_t max_spot_exponent = 0;
  std::int32_t max_rectangle_texture_size = 0;
  std::int32_t max_vertex_array_range_element = 0;

  std::vector<std::string> extensions;
};

// Creates a 1x1 context (a pbuffer when rendering offscreen, else an undecorated window),
// realises it, makes it current and reads the findings. False when no context could be made.
bool ProbeGraphicsFindings(VhTGraphicsFindings& findings);

class VhCOsgCapabilities : public osg::Referenced {
 public:
  // Probes the OpenGL implementation; never fails to construct.
  VhCOsgCapabilities();
  // Takes findings read elsewhere; `valid` says whether a context was realised.
  VhCOsgCapabilities(const VhTGraphicsFindings& findings, bool valid);

  // Evaluates the flags, supported, message number and severity; nothing unless valid.
  void Classify();
  // Sends the verdict to the component's message handler (the installed message sink).
  void ReportResult() const;
  void ReportResult(scenorama::render::MessageSink& sink) const;
  // Appends the report lines; a separator line is "\r\n" and is followed by its caption.
  // Captions are strings (str::kVideoMemoryInformation ...) of the string table
  // (kt::ui::LoadString).
  void BuildReport(std::vector<std::string>& lines) const;
  // Writes the report as text with CR LF line ends; false on any file error.
  bool WriteReportFile(const std::filesystem::path& path) const;
  // Walks report lines as BuildReport makes them: every line but the separators, each with
  // whether it is a caption (the line that follows a separator) or a row.
  static void VisitReportLines(const std::vector<std::string>& lines,
                               const std::function<void(const std::string& text, bool caption)>& visit);

  bool IsValid() const { return m_valid; }
  bool IsSupported() const { return m_supported; }
  std::int32_t GetMessageNumber() const { return m_messageNumber; }
  std::int32_t GetSeverity() const { return m_severity; }
  bool GetFlag(int key) const;
  const std::string& GetVendor() const { return m_findings.vendor; }
  const std::string& GetVendorLower() const { return m_vendorLower; }
  const std::string& GetRenderer() const { return m_findings.renderer; }
  const std::string& GetRendererLower() const { return m_rendererLower; }
  const VhTGraphicsFindings& GetFindings() const { return m_findings; }
  // The dedicated video memory in bytes (64-bit: 2 GB and more do not overflow).
  std::int64_t GetDedicatedVideoMemoryBytes() const;

 protected:
  ~VhCOsgCapabilities() override = default;

 private:
  void TakeFindings(const VhTGraphicsFindings& findings);

  VhTGraphicsFindings m_findings;
  std::string m_vendorLower;
  std::string m_rendererLower;
  std::map<int, bool> m_flags;
  bool m_valid = false;
  bool m_supported = false;
  std::int32_t m_messageNumber = 0;
  std::int32_t m_severity = 0;
};

namespace scenorama::render {

// The message sink that ReportResult() uses (the component's message handler once it exists;
// until then a sink that writes to the log). Not owned.
MessageSink& GetMessageSink();
void SetMessageSink(MessageSink* sink);
bool IsMessageSinkInstalled();

}  // namespace scenorama::render
