// Importing legacy ini scenes (VhCScene3D::ImportLegacyScene with the real track manager),
// against a bare parse of the same file into a map, measured in the same run:
//
//   bodies     N "MOVABLEBODY_%d" sections, each applied to a body of the scene
//   observers  N "OBSERVER_%d" sections, each a new observer
//   tracks     N "TRACK_%d" sections (the manager takes its ten and stops)
//   clones     one track with N "MOVABLE_CLONE_T1_%d" sections, each a clone of a scene body
//
// each at N and 2N (the largest cases: 3 000 observer sections, 30 000 track sections, 2 000
// clone sections). The bare parse reads the file, splits its lines and puts every key of every
// section into a hash map by lower-case section and key.
//
// The timed imports read through the host's INI service as it is. The import's calls of the
// service are recorded in an import of their own before the timed rounds (a recorder in front of
// the service would weigh in the import's figure).
//
// Goal lines ("name value baseline ratio goal-met"):
//   legacy_read_<case>_<n>       the import's reading of the file (the INI service's open, its
//                                index and every look-up the import made, recorded in the
//                                recording import and replayed on a new service) against the bare
//                                parse followed by the same look-ups in its map: ratio <= 3
//   legacy_import_<case>_growth  the whole import's growth from N to 2N sections against the bare
//                                parse's: ratio <= 1.25 (linear)
// and, without a goal, the reading and the whole import (object creation included) against the
// bare parse alone.
//   bench_legacy_import [--rounds N] [--case bodies|observers|tracks|clones] [--no-record]
// --no-record leaves out the recording import and the reading's figures: every import the
// program makes is then a timed one (for a profile of the import alone).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_host.h"
#include "bench_options.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/host/ini_file.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/routing/track_manager.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/ui/navigator_install.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---- The INI service, recorded and replayed ----------------------------------------------------

// One call of the INI service as the import made it.
struct Call {
  enum Kind {
    kOpen,
    kClose,
    kOpenSection,
    kCloseSection,
    kHasValue,
    kGetValue,
    kReadText,  // the typed look-up: section and key
    kOther
  } kind;
  std::int32_t mode = 0;
  std::string text;  // path, section or key
  std::string key;   // the key of kReadText
};

std::vector<Call>& Recorded() {
  static std::vector<Call> calls;
  return calls;
}

kt::com::ComPtr<IClassFactory>& RealIniFactory() {
  static kt::com::ComPtr<IClassFactory> factory;
  return factory;
}

kt::com::ComPtr<IIniFileService> NewRealService() {
  kt::com::ComPtr<IIniFileService> service;
  RealIniFactory()->CreateInstance(nullptr, IIniFileService::kIid, service.PutVoid());
  return service;
}

// The host's INI service with a recorder in front: every call goes to the real service and is
// noted, so that the import's reading of the file can be replayed and timed on its own (a stop
// watch around each call would weigh more than the calls).
class RecordedIniService final
    : public kt::com::Object<RecordedIniService, IIniFileService, IIniFileLookup> {
 public:
  RecordedIniService() : real_(NewRealService()) { real_.As(&lookup_); }
  HRESULT Open(std::int32_t mode, const BSTR& path) override {
    Recorded().push_back({Call::kOpen, mode, path, {}});
    return real_->Open(mode, path);
  }
  HRESULT Close() override {
    Recorded().push_back({Call::kClose, 0, {}, {}});
    return real_->Close();
  }
  HRESULT OpenSection(const BSTR& name) override {
    Recorded().push_back({Call::kOpenSection, 0, name, {}});
    return real_->OpenSection(name);
  }
  HRESULT GetSectionNames(VARIANT* names) override {
    Recorded().push_back({Call::kOther, 0, {}, {}});
    return real_->GetSectionNames(names);
  }
  HRESULT GetKeyNames(VARIANT* names) override {
    Recorded().push_back({Call::kOther, 0, {}, {}});
    return real_->GetKeyNames(names);
  }
  HRESULT CloseSection() override {
    Recorded().push_back({Call::kCloseSection, 0, {}, {}});
    return real_->CloseSection();
  }
  HRESULT HasValue(const BSTR& key) override {
    Recorded().push_back({Call::kHasValue, 0, key, {}});
    return real_->HasValue(key);
  }
  HRESULT SetValue(const BSTR& key, const VARIANT& value) override {
    Recorded().push_back({Call::kOther, 0, {}, {}});
    return real_->SetValue(key, value);
  }
  HRESULT GetValue(const BSTR& key, VARIANT* value) override {
    Recorded().push_back({Call::kGetValue, 0, key, {}});
    return real_->GetValue(key, value);
  }
  HRESULT ReadText(std::string_view section, std::string_view key, std::string* value) override {
    Recorded().push_back({Call::kReadText, 0, std::string(section), std::string(key)});
    return lookup_->ReadText(section, key, value);
  }

 private:
  kt::com::ComPtr<IIniFileService> real_;
  kt::com::ComPtr<IIniFileLookup> lookup_;
};

// The recorded reads on a new service of the host: its open, its index and every look-up.
Clock::duration Replay(const std::vector<Call>& calls) {
  kt::com::ComPtr<IIniFileService> service = NewRealService();
  kt::com::ComPtr<IIniFileLookup> lookup;
  service.As(&lookup);
  std::size_t found = 0;
  std::string text;
  const Clock::time_point start = Clock::now();
  for (const Call& call : calls) {
    switch (call.kind) {
      case Call::kOpen:
        service->Open(call.mode, call.text);
        break;
      case Call::kClose:
        service->Close();
        break;
      case Call::kOpenSection:
        service->OpenSection(call.text);
        break;
      case Call::kCloseSection:
        service->CloseSection();
        break;
      case Call::kHasValue:
        found += service->HasValue(call.text) == S_OK;
        break;
      case Call::kGetValue: {
        kt::com::Variant value;
        found += service->GetValue(call.text, &value) == S_OK;
        break;
      }
      case Call::kReadText:
        found += lookup->ReadText(call.text, call.key, &text) == S_OK;
        break;
      case Call::kOther:
        break;
    }
  }
  const Clock::duration spent = Clock::now() - start;
  if (found == 0) std::exit(1);
  return spent;
}

// Keeps the host's INI service class for the replay; with `record`, registers the recording
// service in place of the host's (again after every reset of the host, which registers the
// host's classes anew).
void InstallIniService(bool record) {
  if (!RealIniFactory() &&
      FAILED(CoGetClassObject(kt::host::CLSID_IniFileService, CLSCTX_ALL, nullptr,
                              IClassFactory::kIid, RealIniFactory().PutVoid()))) {
    std::fprintf(stderr, "no INI service\n");
    std::exit(1);
  }
  if (!record) return;
  kt::com::ClassRegistry::Instance().RegisterClass<RecordedIniService>(
      kt::host::CLSID_IniFileService);
}

// ---- The files ---------------------------------------------------------------------------------

constexpr int kSceneBodies = 8;

std::string BodyName(int k) { return "Body" + std::to_string(k); }

struct Case {
  const char* name;
  int sizes[2];
  int bodies;  // bodies of the scene (0: kSceneBodies)
  std::string (*text)(int n);
};

std::string Header() {
  return "[Scene Settings]\r\nVERSION=2.1\r\nLastGlobalRenderMode=Textured\r\n"
         "LastPositionFreeObserver1=1 2 3\r\nLastOrientationFreeObserver1=0 0 0 1\r\n";
}

std::string BodySections(int n) {
  std::string text = Header();
  for (int k = 1; k <= n; ++k) {
    text += kt::Format(
        "[MOVABLEBODY_%d]\r\nName=%s\r\nSimulationDataIndex=%d\r\nTransparency=0.25\r\n"
        "CenterRotationX=%d\r\nCenterTranslationX=%d.5\r\nScaleX=100\r\nScaleY=100\r\n"
        "ScaleZ=100\r\nRenderMode=Textured\r\nVisible=1\r\n",
        k, BodyName(k).c_str(), k % 40, k % 360, k);
  }
  return text;
}

std::string ObserverSections(int n) {
  std::string text = Header();
  for (int k = 1; k <= n; ++k) {
    text += kt::Format(
        "[OBSERVER_%d]\r\nName=Camera %d\r\nOffsetRotationX=%d\r\nOffsetRotationY=0\r\n"
        "OffsetRotationZ=0\r\nOffsetTranslationX=0\r\nOffsetTranslationY=-5\r\n"
        "OffsetTranslationZ=1.5\r\nFollowMode=Fixed_to_Object\r\nConnectedBody=%s\r\n",
        k, k, k % 90, BodyName(1 + k % kSceneBodies).c_str());
  }
  return text;
}

std::string TrackSections(int n) {
  std::string text = Header();
  for (int k = 1; k <= n; ++k) {
    text += kt::Format(
        "[TRACK_%d]\r\nName=Run %d\r\nSource=\r\nOffset=%d.25\r\nRepeat=0\r\nActive=1\r\n"
        "FrameBufferFromSimulation=0\r\nAutoUpdateFrameBuffer=0\r\n",
        k, k, k % 10);
  }
  return text;
}

std::string CloneSections(int n) {
  std::string text =
      Header() + "[TRACK_1]\r\nName=Run\r\nSource=\r\nOffset=0\r\nRepeat=0\r\nActive=1\r\n";
  for (int k = 1; k <= n; ++k) {
    text += kt::Format("[MOVABLE_CLONE_T1_%d]\r\nName=%s\r\n", k,
                       BodyName(1 + k % kSceneBodies).c_str());
  }
  return text;
}

// ---- The world of one import -------------------------------------------------------------------

// A host with its attribute model (and the recording INI service with `record`), a scene
// document whose scene has the bodies, shown in their modes as a built scene's are, and a track
// manager (ten tracks at most).
struct World {
  World(int bodies, bool record) {
    InstallIniService(record);
    kt::com::ComPtr<IDataPointBufferSettings> settings;
    kt::host::PublishDataPointBufferSettings()->GetBufferSettings(settings.Put());
    settings->put_MaxTracks(10);
    (void)GetScenoramaApp();
    scenorama::scene::InstallSceneFactory();
    scenorama::ui::InstallNavigatorItems();
    document = std::make_unique<VhCScenoramaDocument>();
    scene = VhCScene3D::FromDocument(document.get());
    osg::ref_ptr<osg::Geode> box = new osg::Geode;
    box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3f(), 0.5f)));
    for (int k = 1; k <= bodies; ++k) {
      new VhC3DMovableBody(document.get(), scene->GetMainMovableBodies(), BodyName(k), "",
                           osg::Matrixd::identity(), 1, box.get(), "");
    }
    // The bodies show their modes, as at the end of a scene's build.
    scene->ApplyGlobalRenderMode(scene->GetGlobalRenderMode(), true);
    manager = std::make_unique<VhCTrackManager>(document.get(), nullptr, 2000000000, nullptr);
  }
  ~World() {
    manager.reset();
    document.reset();
  }
  kt::bench::HostModel host;
  std::unique_ptr<VhCScenoramaDocument> document;
  VhCScene3D* scene = nullptr;
  std::unique_ptr<VhCTrackManager> manager;
};

// ---- Measuring
// -----------------------------------------------------------------------------------

using BareMap = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

// The bare parse: every key of every section into a map by lower-case section and key.
BareMap BareParse(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  BareMap sections;
  std::unordered_map<std::string, std::string>* current = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      const std::size_t close = line.find(']');
      current = &sections[kt::ToLower(line.substr(1, close - 1))];
    } else if (current != nullptr) {
      const std::size_t equals = line.find('=');
      if (equals != std::string_view::npos) {
        current->emplace(kt::ToLower(line.substr(0, equals)), std::string(line.substr(equals + 1)));
      }
    }
    start = end + 1;
  }
  return sections;
}

// The recorded look-ups answered from the bare map: each section and key found by its lower-case
// name, each value copied out.
std::size_t BareLookUps(const BareMap& sections, const std::vector<Call>& calls) {
  const std::unordered_map<std::string, std::string>* current = nullptr;
  std::string last_section;
  std::size_t found = 0;
  for (const Call& call : calls) {
    // A section is found when it changes (the import reads a section key by key).
    if (call.kind == Call::kOpenSection ||
        (call.kind == Call::kReadText && call.text != last_section)) {
      const auto section = sections.find(kt::ToLower(call.text));
      current = section == sections.end() ? nullptr : &section->second;
      last_section = call.text;
    }
    if (call.kind == Call::kReadText && current != nullptr) {
      const auto value = current->find(kt::ToLower(call.key));
      if (value != current->end()) {
        std::string copy = value->second;
        found += 1 + copy.size() % 2;
      }
    } else if ((call.kind == Call::kGetValue || call.kind == Call::kHasValue) &&
               current != nullptr) {
      const auto value = current->find(kt::ToLower(call.text));
      if (value != current->end()) {
        std::string copy = value->second;
        found += 1 + copy.size() % 2;
      }
    }
  }
  return found;
}

struct Figures {
  double parse_ms = 1e300;          // the bare parse
  double parse_lookups_ms = 1e300;  // the bare parse and the import's look-ups in its map
  double read_ms = 1e300;           // the import's reading through the INI service
  double import_ms = 1e300;         // the whole import
  std::size_t lookups = 0;
};

// One import of the file into a new world; the time it took.
Clock::duration Import(const Case& c, int n, const std::string& path, bool record) {
  World world(c.bodies > 0 ? c.bodies : std::max(kSceneBodies, n), record);
  const Clock::time_point start = Clock::now();
  const int result = world.scene->ImportLegacyScene(path, true);
  const Clock::duration spent = Clock::now() - start;
  if (result != 0) {
    std::fprintf(stderr, "%s %d: the import failed (%d)\n", c.name, n, result);
    std::exit(1);
  }
  return spent;
}

Figures Measure(const Case& c, int n, int rounds, bool record, const std::string& folder) {
  const std::string path = folder + "/" + c.name + "_" + std::to_string(n) + ".esd";
  std::ofstream(path, std::ios::binary) << c.text(n);
  Figures best;
  // A first read that is not timed: the file is in the page cache for every timed one.
  if (BareParse(path).empty()) std::exit(1);
  // The import's calls of the INI service, in an import that is not timed.
  Recorded().clear();
  if (record) {
    (void)Import(c, n, path, true);
    for (const Call& call : Recorded()) {
      best.lookups += call.kind == Call::kGetValue || call.kind == Call::kHasValue ||
                      call.kind == Call::kReadText;
    }
  }
  for (int round = 0; round < rounds; ++round) {
    // The baselines and the import take turns going first.
    const auto baselines = [&] {
      Clock::time_point start = Clock::now();
      if (BareParse(path).empty()) std::exit(1);
      best.parse_ms = std::min(best.parse_ms, Ms(Clock::now() - start));
      if (Recorded().empty()) return;
      // The map goes within the time, as the parse alone's does (and the service's lines go
      // in its Close).
      start = Clock::now();
      if (BareLookUps(BareParse(path), Recorded()) == 0) std::exit(1);
      best.parse_lookups_ms = std::min(best.parse_lookups_ms, Ms(Clock::now() - start));
    };
    if (round % 2 == 1) baselines();
    best.import_ms = std::min(best.import_ms, Ms(Import(c, n, path, false)));
    if (record) best.read_ms = std::min(best.read_ms, Ms(Replay(Recorded())));
    if (round % 2 == 0) baselines();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = kt::bench::TakeIntOption(argc, argv, "--rounds", 5);
  // One case alone (for a profile); all of them when not given.
  const std::string only = kt::bench::TakeTextOption(argc, argv, "--case", "");
  const bool record = !kt::bench::TakeFlagOption(argc, argv, "--no-record");
  // Freed memory stays with the process: a large file's first touch of fresh pages (expensive in
  // a virtual machine) then weighs on neither side more than on the other.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  kt::SetLogLevel(kt::LogLevel::kError);
  kt::host::ResetHost();
  GetScenoramaMessageHandler()->Initialize(nullptr);
  // A folder of this process: two runs at once (or a run beside another user's) must not write
  // or remove each other's files.
  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("kt_bench_legacy_import_" + std::to_string(::getpid())))
                                 .string();
  std::filesystem::create_directories(folder);

  // The bodies case has one scene body per section; the others eight.
  const Case cases[] = {
      {"bodies", {1000, 2000}, -1, &BodySections},
      {"observers", {1500, 3000}, kSceneBodies, &ObserverSections},
      {"tracks", {15000, 30000}, kSceneBodies, &TrackSections},
      {"clones", {1000, 2000}, kSceneBodies, &CloneSections},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    if (!only.empty() && only != c.name) continue;
    Case measured = c;
    if (measured.bodies < 0) measured.bodies = 0;  // one body per section
    Figures figures[2];
    for (int i = 0; i < 2; ++i) {
      figures[i] = Measure(measured, c.sizes[i], rounds, record, folder);
      if (record) {
        std::printf(
            "%s %d sections: import %.2f ms, its reading %.2f ms (%zu look-ups); bare parse "
            "%.2f ms, with the look-ups %.2f ms\n",
            c.name, c.sizes[i], figures[i].import_ms, figures[i].read_ms, figures[i].lookups,
            figures[i].parse_ms, figures[i].parse_lookups_ms);
      } else {
        std::printf("%s %d sections: import %.2f ms; bare parse %.2f ms\n", c.name, c.sizes[i],
                    figures[i].import_ms, figures[i].parse_ms);
      }
    }
    for (int i = 0; i < 2; ++i) {
      const Figures& f = figures[i];
      if (record) {
        const double ratio = f.read_ms / f.parse_lookups_ms;
        lines.push_back(kt::Format("legacy_read_%s_%d %.3f %.3f %.2f %s", c.name, c.sizes[i],
                                   f.read_ms, f.parse_lookups_ms, ratio,
                                   ratio <= 3.0 ? "yes" : "no"));
        lines.push_back(kt::Format("legacy_read_%s_%d_vs_parse_only %.3f %.3f %.2f -", c.name,
                                   c.sizes[i], f.read_ms, f.parse_ms, f.read_ms / f.parse_ms));
      }
      lines.push_back(kt::Format("legacy_import_%s_%d_whole %.3f %.3f %.2f -", c.name, c.sizes[i],
                                 f.import_ms, f.parse_ms, f.import_ms / f.parse_ms));
    }
    // Linear growth: twice the sections cost the import at most 1.25 times what they cost the
    // bare parse (which is linear, and shows what the machine's caches do to a larger file).
    const double growth = figures[1].import_ms / figures[0].import_ms;
    const double parse_growth = figures[1].parse_ms / figures[0].parse_ms;
    lines.push_back(kt::Format("legacy_import_%s_growth %.3f %.3f %.2f %s", c.name, growth,
                               parse_growth, growth / parse_growth,
                               growth / parse_growth <= 1.25 ? "yes" : "no"));
  }
  std::filesystem::remove_all(folder);
  std::printf("name value baseline ratio goal-met\n");
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
