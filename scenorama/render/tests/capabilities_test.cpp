/*
 * Checks how graphics findings are judged, announced and written up, using hand-made values so
 * that no OpenGL context is needed. A test fills a VhTGraphicsFindings, builds a
 * VhCOsgCapabilities from it with a flag for whether the probe succeeded, and calls Classify
 * before reading the verdict or letting ReportResult pass it to a message sink. The report tests
 * call BuildReport and WriteReportFile without that step. The message sink and the resource source
 * are installed globally, so the tests that set one take it out again.
 */
#include "scenorama/render/capabilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kt/base/dynlib.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"

namespace {

// A glsl_version of 0 stands for a driver without a shading language, because glsl_supported is
// derived from it. The version text is the same whatever the vendor; FullFindings overwrites it
// where the report has to show it.
VhTGraphicsFindings Findings(const std::string& vendor, const std::string& renderer,
                             float gl_version, float glsl_version, std::int32_t memory_kb) {
  VhTGraphicsFindings f;
  f.vendor = vendor;
  f.renderer = renderer;
  f.version = "2.1.2 NVIDIA 100.0";
  f.gl_version = gl_version;
  f.glsl_supported = glsl_version > 0.0f;
  f.glsl_version = glsl_version;
  f.dedicated_video_memory_kb = memory_kb;
  return f;
}

// The true marks the findings as those of a probe that worked; with false, Classify would leave
// message 532 in place. The verdict is read only after Classify has run.
osg::ref_ptr<VhCOsgCapabilities> Classified(const VhTGraphicsFindings& f) {
  osg::ref_ptr<VhCOsgCapabilities> caps = new VhCOsgCapabilities(f, true);
  caps->Classify();
  return caps;
}

TEST(CapabilitiesTest, ClassificationTable) {
  struct Case {
    const char* vendor;
    const char* renderer;
    float gl;
    float glsl;
    std::int32_t memory_kb;
    bool supported;
    std::int32_t message;
    // In the table 1 goes with 535 and 536, 2 with 534, 3 with 533, and 0 with no message at all.
    std::int32_t severity;
  };
  // The lowest passing values are OpenGL 2.1, GLSL 1.4 and 524288 KB. The last row is one kilobyte
  // short and gets 536, yet stays supported. A memory of 0 means that the driver reported none and
  // brings no 536. Where several things are lacking, one number is left: OpenGL 2.1 with GLSL 1.2
  // and 262144 KB ends as 536 rather than 535, but supported remains false because of the GLSL
  // version.
  const Case cases[] = {
      // Thresholds exactly as the library reports them pass.
      {"NVIDIA Corporation", "Quadro FX 3700/PCI/SSE2", 2.1f, 1.4f, 1048576, true, 0, 0},
      {"NVIDIA Corporation", "GeForce 8600 GT/PCI/SSE2", 3.3f, 3.3f, 524288, true, 0, 0},
      {"NVIDIA Corporation", "NVS 300/PCIe/SSE2", 4.6f, 4.6f, 4194304, true, 0, 0},
      // An adapter with every needed capability passes, whatever its name or maker; the video
      // memory counts only where the driver reports it.
      {"NVIDIA Corporation", "GeForce 7300 LE/PCI/SSE2", 3.3f, 3.3f, 1048576, true, 0, 0},
      {"ATI Technologies Inc.", "Radeon HD 4850", 3.3f, 3.3f, 0, true, 0, 0},
      {"Intel", "Mesa Intel(R) UHD Graphics 620", 4.6f, 4.6f, 0, true, 0, 0},
      {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", 4.5f, 4.5f, 0, true, 0, 0},
      {"NVIDIA Corporation", "Quadro FX 570", 2.1f, 1.4f, 0, true, 0, 0},
      // What is missing is reported whatever the name: no shading language at all (533), an
      // old OpenGL (534) or GLSL (535), too little memory where it is known (536).
      {"Intel", "GMA 950", 1.4f, 0.0f, 0, false, 533, 3},
      {"NVIDIA Corporation", "Quadro FX 3700", 2.0f, 0.0f, 1048576, false, 533, 3},
      {"Intel", "GMA X3100", 2.0f, 1.1f, 0, false, 534, 2},
      {"ATI Technologies Inc.", "Radeon X1950", 2.1f, 1.2f, 0, false, 535, 1},
      {"NVIDIA Corporation", "GeForce 7300 LE/PCI/SSE2", 2.1f, 1.2f, 262144, false, 536, 1},
      // GL 2.0 with little memory: 534 is replaced by 536 (severity 1), supported stays false.
      {"NVIDIA Corporation", "Quadro FX 570", 2.0f, 1.1f, 262144, false, 536, 1},
      {"NVIDIA Corporation", "Quadro FX 570", 2.0f, 1.1f, 1048576, false, 534, 2},
      {"NVIDIA Corporation", "Quadro FX 570", 2.1f, 1.3f, 1048576, false, 535, 1},
      {"NVIDIA Corporation", "Quadro FX 570", 2.1f, 1.4f, 524287, true, 536, 1},
  };
  for (const Case& c : cases) {
    osg::ref_ptr<VhCOsgCapabilities> caps =
        Classified(Findings(c.vendor, c.renderer, c.gl, c.glsl, c.memory_kb));
    // Every row runs through the same expectations, so the trace puts the adapter's names into a
    // failure message.
    SCOPED_TRACE(std::string(c.vendor) + " / " + c.renderer);
    EXPECT_TRUE(caps->IsValid());
    EXPECT_EQ(caps->IsSupported(), c.supported);
    EXPECT_EQ(caps->GetMessageNumber(), c.message);
    EXPECT_EQ(caps->GetSeverity(), c.severity);
  }
}

TEST(CapabilitiesTest, FlagsAndLowerCaseNames) {
  osg::ref_ptr<VhCOsgCapabilities> caps =
      Classified(Findings("NVIDIA Corporation", "GeForce GTX 1080/PCIe/SSE2", 4.6f, 4.6f, 8388608));
  // Flag 3 stays clear even for an adapter that passes, so success must not be read as all flags
  // being set.
  for (int key : {0, 1, 2, 4, 5}) EXPECT_TRUE(caps->GetFlag(key)) << key;
  EXPECT_FALSE(caps->GetFlag(3));
  EXPECT_EQ(caps->GetRendererLower(), "geforce gtx 1080/pcie/sse2");
  EXPECT_EQ(caps->GetVendorLower(), "nvidia corporation");
  // 8 GB of video memory in bytes does not overflow.
  EXPECT_EQ(caps->GetDedicatedVideoMemoryBytes(), 8589934592LL);
}

TEST(CapabilitiesTest, InvalidProbeKeeps532AndClassifyChangesNothing) {
  // The false alone decides the outcome: Classify must return without judging the empty findings,
  // which would otherwise look like a driver with no shading language and give 533.
  osg::ref_ptr<VhCOsgCapabilities> caps = new VhCOsgCapabilities(VhTGraphicsFindings{}, false);
  caps->Classify();
  EXPECT_FALSE(caps->IsValid());
  EXPECT_FALSE(caps->IsSupported());
  EXPECT_EQ(caps->GetMessageNumber(), 532);
  EXPECT_EQ(caps->GetSeverity(), 3);
  for (int key = 0; key <= 5; ++key) EXPECT_FALSE(caps->GetFlag(key));
}

// Turns each message into a short text, so that the kind, number, flag and order of the messages
// can be compared as one string. W or E is the method called, and c or s tells whether
// created_only was true or false. A warning 536 with created_only and no texts becomes "W536c[];".
class RecordingSink : public scenorama::render::MessageSink {
 public:
  void DisplayWarning(std::int32_t id, const std::string& text, const std::string& parameter,
                      bool created_only) override {
    log << "W" << id << (created_only ? "c" : "s") << "[" << text << parameter << "];";
  }
  void DisplayError(std::int32_t id, const std::string& text, const std::string& parameter,
                    bool created_only) override {
    log << "E" << id << (created_only ? "c" : "s") << "[" << text << parameter << "];";
  }
  std::ostringstream log;
};

// Severity 0 displays nothing, 1 gives a warning, and 2 and 3 give errors. Only severity 3 is sent
// with created_only false, so 532 and 533 show an s where 534 and 536 show a c.
TEST(CapabilitiesTest, ReportResultBySeverity) {
  struct Case {
    VhTGraphicsFindings findings;
    bool valid;
    std::string expected;
  };
  const Case cases[] = {
      {Findings("NVIDIA", "Quadro", 2.1f, 1.4f, 1048576), true, ""},
      {Findings("NVIDIA", "Quadro", 2.1f, 1.4f, 1024), true, "W536c[];"},
      {Findings("NVIDIA", "Quadro", 2.0f, 1.4f, 1048576), true, "E534c[];"},
      {Findings("Mesa", "llvmpipe", 4.5f, 4.5f, 0), true, ""},
      {Findings("Mesa", "softpipe", 1.4f, 0.0f, 0), true, "E533s[];"},
      {VhTGraphicsFindings{}, false, "E532s[];"},
  };
  for (const Case& c : cases) {
    osg::ref_ptr<VhCOsgCapabilities> caps = new VhCOsgCapabilities(c.findings, c.valid);
    caps->Classify();
    // A new sink for each case keeps the log to that case's messages; comparing the whole log also
    // catches a second, unwanted message.
    RecordingSink sink;
    caps->ReportResult(sink);
    EXPECT_EQ(sink.log.str(), c.expected);
  }
  // The installed sink is used by the plain ReportResult.
  RecordingSink installed;
  scenorama::render::SetMessageSink(&installed);
  osg::ref_ptr<VhCOsgCapabilities> caps = new VhCOsgCapabilities(VhTGraphicsFindings{}, false);
  // Classify is not called here, so this also shows that 532 is already set by the constructor
  // when the probe failed.
  caps->ReportResult();
  // The installed pointer refers to a local object, so it has to be taken out before this test
  // returns.
  scenorama::render::SetMessageSink(nullptr);
  EXPECT_EQ(installed.log.str(), "E532s[];");
}

// Findings with a value for each line of the report. 3145728 KB gives 3072 MB and 3221225472
// bytes, which is more than a signed 32-bit number holds. The renderer name "GDI Generic" is what
// brings the "(No hardware acceleration)" suffix.
VhTGraphicsFindings FullFindings() {
  VhTGraphicsFindings f = Findings("NVIDIA Corporation", "GDI Generic", 2.1f, 1.4f, 3145728);
  f.version = "1.1.0";
  // Width and height differ so that a swapped pair would show in the report.
  f.max_viewport_dims[0] = 16384;
  f.max_viewport_dims[1] = 8192;
  f.aux_buffers = true;
  f.subpixel_bits = 4;
  f.max_attrib_stack_depth = 16;
  f.max_modelview_stack_depth = 32;
  f.max_name_stack_depth = 64;
  f.max_projection_stack_depth = 4;
  f.max_texture_stack_depth = 10;
  // The fractions used here are exact in binary, so the six printed decimals come out without
  // rounding, as in 0.125000.
  f.line_width_granularity = 0.125f;
  f.line_width_range[0] = 1.0f;
  f.line_width_range[1] = 10.0f;
  f.max_list_nesting = 64;
  f.max_clip_planes = 6;
  f.max_lights = 8;
  f.max_pixel_map_table = 256;
  f.max_eval_order = 30;
  f.max_texture_size = 4096;
  f.point_size_granularity = 0.25f;
  f.point_size_range[0] = 1.0f;
  f.point_size_range[1] = 63.5f;
  f.max_anisotropy = 16;
  f.max_cube_map_texture_size = 2048;
  f.max_elements_indices = 1048576;
  f.max_elements_vertices = 65536;
  f.max_vertex_units = 1;
  f.max_texture_units = 4;
  f.max_rectangle_texture_size = 4096;
  // A limit of 0 still gets its line in the report; it is not left out.
  f.max_vertex_array_range_element = 0;
  f.max_spot_exponent = 128;
  f.max_shininess = 128;
  f.extensions = {"GL_ARB_multitexture", "GL_EXT_bgra"};
  return f;
}

// The report's captions come from the string table: these tests wire the component's English
// resource library in, as the component does.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so no test compares captions
    // without the library.
    ASSERT_NE(chain_.LoadModule("ScenoramaRCU_Eng.dll", kt::ExecutableFolder(), &error), nullptr)
        << error;
    kt::ui::ResourceSource source;
    // Strings are looked up when a report is built, not here, and the lambda reaches chain_
    // through this fixture.
    source.string = [this](std::uint32_t id) { return chain_.LoadString(id); };
    kt::ui::SetResourceSource(source);
  }
  // The source holds a pointer to this fixture, so it must be cleared before the fixture and its
  // chain_ are destroyed.
  void TearDown() override { kt::ui::SetResourceSource({}); }
  kt::res::ResourceChain chain_;
};

TEST_F(ReportTest, CaptionsAreTheStringTablesStrings) {
  kt::ui::ResourceSource source;
  // Returning the number itself makes each caption show which string was asked for. It replaces
  // the source from SetUp and captures nothing.
  source.string = [](std::uint32_t id) { return "<" + std::to_string(id) + ">"; };
  kt::ui::SetResourceSource(source);
  osg::ref_ptr<VhCOsgCapabilities> caps = new VhCOsgCapabilities(FullFindings(), true);
  std::vector<std::string> lines;
  caps->BuildReport(lines);
  // 49 lines are there for any findings, and one more follows for each of the two extensions.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[1], "<6834>");
  EXPECT_EQ(lines[2], "<6835>3072");
  EXPECT_EQ(lines[6], "<6838>NVIDIA Corporation");
  // The suffix is a string of its own, appended directly after the name, so its leading space
  // belongs to the text.
  EXPECT_EQ(lines[7], "<6839>GDI Generic<6876>");
  EXPECT_EQ(lines[36], "<6863>");
  EXPECT_EQ(lines[46], "<6873>128");
  EXPECT_EQ(lines[48], "<6874>");

  // Without a resource source the captions are the component's own texts.
  kt::ui::SetResourceSource({});
  // BuildReport appends, so without this the indices below would still find the first report.
  lines.clear();
  caps->BuildReport(lines);
  EXPECT_EQ(lines[1], "Video Memory Information");
  EXPECT_EQ(lines[2], "Total video memory (MB): 3072");
  EXPECT_EQ(lines[7], "Renderer: GDI Generic (No hardware acceleration)");
}

TEST_F(ReportTest, ReportLines) {
  osg::ref_ptr<VhCOsgCapabilities> caps = new VhCOsgCapabilities(FullFindings(), true);
  // The entry already in the vector must survive in front of the report.
  std::vector<std::string> lines = {"kept"};
  caps->BuildReport(lines);
  // The "\r\n" entries are separators that count as lines, which is why the other tests' indices
  // include them.
  const std::vector<std::string> expected = {
      "kept",
      "\r\n",
      "Video Memory Information",
      "Total video memory (MB): 3072",
      "Total video memory (bytes): 3221225472",
      "\r\n",
      "OpenGL Driver Capabilities",
      "Vendor: NVIDIA Corporation",
      "Renderer: GDI Generic (No hardware acceleration)",
      "Version: 1.1.0",
      "\r\n",
      "Implementation-specific",
      "\r\n",
      "Frame buffer properties",
      "Max viewport size : 16384 x 8192",
      "Auxiliary buffers: 1",
      "Sub pixel bits: 4",
      "\r\n",
      "Maximum stack depths",
      "Attribute stack: 16",
      "Model view matrix stack: 32",
      "Name stack: 64",
      "Projection matrix stack: 4",
      "Texture matrix stack: 10",
      "\r\n",
      "Diverse limitations",
      "Line width granularity: 0.125000",
      "Line width range: 1.000000 - 10.000000",
      "Max. display nesting level: 64",
      "Max. clipping planes: 6",
      "Max. light sources: 8",
      "Max. pixel map table size: 256",
      "Max. evaluator order: 30",
      "Max. texture size: 4096 x 4096",
      "Point size granularity: 0.250000",
      "Point size range: 1.000000 - 63.500000",
      "\r\n",
      "Extension-specific",
      "Max. level of anisotropic filtering: 16",
      "Max. cube map texture size: 2048 x 2048",
      "Max. recommended index count: 1048576",
      "Max. recommended vertex count: 65536",
      "Max. vertex blending channels: 1",
      "Multitexture texture units: 4",
      "Max. texture rectangle size: 4096 x 4096",
      "Max. vertex array range size: 0",
      "Max. spot light exponent: 128",
      "Max. light shininess: 128",
      "\r\n",
      "OpenGL Extensions",
      "GL_ARB_multitexture",
      "GL_EXT_bgra",
  };
  EXPECT_EQ(lines, expected);
}

// The memory lines are present with 0 even when nothing was reported, so the lines after them keep
// their positions.
TEST_F(ReportTest, ReportWithoutNvidiaShowsNoMemory) {
  osg::ref_ptr<VhCOsgCapabilities> caps =
      new VhCOsgCapabilities(Findings("Mesa", "llvmpipe", 4.5f, 4.5f, 0), true);
  std::vector<std::string> lines;
  caps->BuildReport(lines);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Total video memory (MB): 0");
  EXPECT_EQ(lines[3], "Total video memory (bytes): 0");
  EXPECT_EQ(lines[7], "Renderer: llvmpipe");
}

// Binary mode keeps the "\r\n" pairs as they are in the file. A file that cannot be opened gives
// an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST_F(ReportTest, ReportFile) {
  // The process id keeps test processes running side by side out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kt_caps_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "graphics.txt";
  osg::ref_ptr<VhCOsgCapabilities> caps = new VhCOsgCapabilities(FullFindings(), true);
  ASSERT_TRUE(caps->WriteReportFile(file));
  const std::string text = ReadAll(file);
  // Searching backwards from position 0 can only match at the start, so this tests a prefix.
  // Headings stand at the margin and values behind a tab, and a separator entry is written as one
  // line end, not two.
  EXPECT_EQ(text.rfind("\r\nVideo Memory Information\r\n\tTotal video memory (MB): 3072\r\n", 0),
            0u);
  EXPECT_NE(text.find("\r\nImplementation-specific\r\n\r\nFrame buffer properties\r\n\tMax "),
            std::string::npos);
  EXPECT_TRUE(
      text.ends_with("\r\nOpenGL Extensions\r\n\tGL_ARB_multitexture\r\n\tGL_EXT_bgra\r\n"));

  // A read-only file is made writable and overwritten.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  osg::ref_ptr<VhCOsgCapabilities> mesa =
      new VhCOsgCapabilities(Findings("Mesa", "llvmpipe", 4.5f, 4.5f, 0), true);
  EXPECT_TRUE(mesa->WriteReportFile(file));
  // Only the second report names llvmpipe, so finding it proves that the second write reached the
  // file.
  EXPECT_NE(ReadAll(file).find("\tRenderer: llvmpipe\r\n"), std::string::npos);

  // A folder that does not exist is an error, not a crash.
  EXPECT_FALSE(caps->WriteReportFile(dir / "missing" / "graphics.txt"));
  std::filesystem::remove_all(dir);
}

}  // namespace
