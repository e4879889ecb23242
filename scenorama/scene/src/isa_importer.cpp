#include "scenorama/scene/isa_importer.h"

#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "kt/base/interrupt.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/ids.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/static_body.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using kt::kernel::VhCKinetraProgressBarManager;

namespace {

constexpr const char* kLogCategory = "scene";

VhTIsaSceneObjectList& Records() {
  static auto* records = new VhTIsaSceneObjectList;
  return *records;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

kt::com::Variant Float3(float x, float y, float z) {
  return kt::com::Variant(kt::com::SafeArray::FromFloats({x, y, z}));
}

osg::Quat RecordRotation(const std::array<float, 4>& axis_angle) {
  osg::Quat q(axis_angle[0], axis_angle[1], axis_angle[2], axis_angle[3]);
  AxisAngleToQuat(q);
  return q;
}

// True when the name marks a movable body: "MOV" in the name from its first "_" on.
bool IsMovableName(const std::string& name) {
  const std::size_t underscore = name.find('_');
  return underscore != std::string::npos && name.find("MOV", underscore) != std::string::npos;
}

// A record's fields in their ranges: a field with a value that is not (an infinity of a number
// beyond the float range, a NaN) is left out, so that the body keeps its default there, and
// reported.
void CheckRecord(VhTIsaSceneObject& record) {
  using scenorama::scene::IsInRange;
  using scenorama::scene::VhEValueRange;
  const auto check = [&record](auto& values, std::uint8_t& present, const char* field,
                               VhEValueRange range, bool angle_last) {
    if (!present) return;
    bool good = true;
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const bool last = angle_last && i + 1 == values.size();
      good = good && IsInRange(values[i], last ? VhEValueRange::kRadians : range);
      text += (i > 0 ? " " : "") + kt::FormatDouble(values[i]);
    }
    if (good) return;
    present = 0;
    scenorama::scene::FileReadReport::BadValue(record.name + " " + field, text, range);
  };
  check(record.translation, record.translationPresent, "translation", VhEValueRange::kDistance,
        false);
  check(record.center, record.centerPresent, "center", VhEValueRange::kDistance, false);
  check(record.rotation, record.rotationPresent, "rotation", VhEValueRange::kAxis, true);
  check(record.scale, record.scalePresent, "scale", VhEValueRange::kScaleFactor, false);
  check(record.scaleOrientation, record.scaleOrientationPresent, "scaleOrientation",
        VhEValueRange::kAxis, true);
}

// The record's values into the static body and its attributes (scene coordinates), then the
// body matrix rebuilt from them.
void ApplyRecord(VhC3DStaticBody& body, const VhTIsaSceneObject& record, const osg::Matrixd& m) {
  kt::com::ComPtr<IModelObject> object = body.GetModelObject();
  if (!object) kt::com::Raise(E_POINTER, IModelObject::kIid, "The static body has no object.");
  IModelObject* o = object.Get();
  if (record.translationPresent) {
    const auto& v = record.translation;
    body.SetPositionX(v[0]);
    body.SetPositionY(v[1]);
    body.SetPositionZ(v[2]);
    scenorama::access::SetAttributeValue(o, "position", Float3(v[0], -v[2], v[1]));
  }
  if (record.centerPresent) {
    const auto& v = record.center;
    body.SetCenterTranslationX(v[0]);
    body.SetCenterTranslationY(v[1]);
    body.SetCenterTranslationZ(v[2]);
    scenorama::access::SetAttributeValue(o, "center", Float3(v[0], -v[2], v[1]));
  }
  if (record.rotationPresent) {
    const osg::Vec3f e = BodyDegreesFromRotation(RecordRotation(record.rotation));
    body.SetCenterRotationX(e.x());
    body.SetCenterRotationY(e.y());
    body.SetCenterRotationZ(e.z());
    scenorama::access::SetAttributeValue(o, "rotation", Float3(e.x(), -e.z(), e.y()));
  }
  if (record.scalePresent) {
    const auto& v = record.scale;
    body.SetScaleX(100.0f * v[0]);
    body.SetScaleY(100.0f * v[1]);
    body.SetScaleZ(100.0f * v[2]);
    scenorama::access::SetAttributeValue(o, "scale", Float3(v[0], v[2], v[1]));
  }
  if (record.scaleOrientationPresent) {
    const osg::Vec3f e = BodyDegreesFromRotation(RecordRotation(record.scaleOrientation));
    body.SetScaleOrientationX(e.x());
    body.SetScaleOrientationY(e.y());
    body.SetScaleOrientationZ(e.z());
    scenorama::access::SetAttributeValue(o, "scale_orient", Float3(e.x(), -e.z(), e.y()));
  }
  body.SetOuterMatrix(m);
  body.RebuildCenterMatrix();
}

}  // namespace

VhTIsaSceneObjectList& GetIsaSceneObjects() { return Records(); }

void ClearIsaSceneObjects() { Records().clear(); }

bool ParseIsaSceneFile(const std::string& path) {
  const std::vector<std::string> lines = ReadIsaSceneLines(kt::ResolveStoredPath(path).string());
  VhTIsaParseProgress progress;
  progress.start = [](std::int32_t count) {
    VhCKinetraProgressBarManager::SetProgresStepCount(50, count);
    VhCKinetraProgressBarManager::SetProgressDescription(
        50, ComponentString(ids::str::kParsingObjectFile));
  };
  progress.step = [] { VhCKinetraProgressBarManager::StepProgressActivity(50); };
  if (ParseIsaSceneLines(lines, Records(), progress)) return true;
  GetScenoramaMessageHandler()->DisplayError(31, "", "");
  return false;
}

void AxisAngleToQuat(osg::Quat& q) {
  const double half = q.w() / 2.0;
  const double s = std::sin(half);
  osg::Quat rotation(q.x() * s, q.y() * s, q.z() * s, std::cos(half));
  const double length = rotation.length();
  if (!(length > 0.0) || !std::isfinite(length)) {
    q = osg::Quat();
    return;
  }
  q = rotation / length;
}

VhTIsaTransformParts BuildIsaTransformParts(const VhTIsaSceneObject& record) {
  VhTIsaTransformParts parts;
  const auto invert = [&parts](const osg::Matrixd& m, osg::Matrixd& out) {
    if (!out.invert(m)) parts.inverse_failed = true;
  };
  if (record.translationPresent) {
    const auto& v = record.translation;
    parts.t = osg::Matrixd::translate(v[0], v[1], v[2]);
  }
  if (record.centerPresent) {
    const auto& v = record.center;
    parts.c = osg::Matrixd::translate(v[0], v[1], v[2]);
    invert(parts.c, parts.c_inverse);
  }
  if (record.rotationPresent) {
    parts.r = osg::Matrixd::rotate(RecordRotation(record.rotation));
    invert(parts.r, parts.r_inverse);
  }
  if (record.scaleOrientationPresent) {
    parts.so = osg::Matrixd::rotate(RecordRotation(record.scaleOrientation));
    invert(parts.so, parts.so_inverse);
  }
  if (record.scalePresent) {
    const auto& v = record.scale;
    parts.s = osg::Matrixd::scale(v[0], v[1], v[2]);
  }
  return parts;
}

osg::Matrixd ComposeVrmlTransform(const VhTIsaTransformParts& p) {
  return p.c_inverse * p.so_inverse * p.s * p.so * p.r * p.c * p.t;
}

int VhCIsaImporter::Import(const std::string& path, VhCStaticBodies* statics,
                           VhC3DBodies* movables) {
  VhCScenoramaMessageHandler* messages = GetScenoramaMessageHandler();
  // 1. The records.
  const bool has_site = ParseIsaSceneFile(path);
  messages->DisplayInfo(21, "", "");
  const auto refuse = [messages] {
    messages->DisplayInfo(18, "", "");
    ClearIsaSceneObjects();
    return 0;
  };
  // 2-3. Where the bodies go, and the file.
  if (statics == nullptr || movables == nullptr) {
    messages->DisplayError(16, "", "");
    return refuse();
  }
  std::error_code error;
  const auto status = std::filesystem::status(kt::ResolveStoredPath(path), error);
  if (error || !std::filesystem::exists(status)) {
    messages->DisplayError(20, path, "");
    return refuse();
  }
  // A file without an object site was reported (31): it holds nothing to build, and the import
  // ran through.
  if (!has_site) {
    messages->DisplayInfo(18, "", "");
    ClearIsaSceneObjects();
    return 1;
  }

  // Values that are not taken and objects nested too deep are told once, at the end.
  scenorama::scene::FileReadReport report(path);
  VhCScene3D* scene = VhCScene3D::FromDocument(m_document);
  VhTIsaSceneObjectList& records = Records();
  VhCKinetraProgressBarManager::SetProgresStepCount(51, static_cast<std::int32_t>(records.size()));
  // The objects by name with their depth below the collection (a later object of a name
  // replaces the earlier one), and the names of objects left out for their depth.
  struct Built {
    VhCKinetraAbstractNavigatorObject* object;
    int depth;
  };
  std::unordered_map<std::string, Built> names;
  std::unordered_set<std::string> too_deep;
  // Objects the scene refused (a model whose attribute block it does not take): left out, told
  // once at the end with how many there were.
  std::vector<std::string> left_out;
  std::size_t done = 0;
  for (const auto& record_ptr : records) {
    // Ctrl+C or SIGTERM: what is built stays, the rest is not built.
    if (kt::InterruptRequested()) {
      scenorama::scene::FileReadReport::Stopped(records.size() - done);
      break;
    }
    ++done;
    VhTIsaSceneObject& record = *record_ptr;
    try {
      VhCKinetraProgressBarManager::SetProgressDescription(50, "Building object " + record.name);
      CheckRecord(record);
      const VhTIsaTransformParts parts = BuildIsaTransformParts(record);
      if (parts.inverse_failed) scenorama::scene::FileReadReport::NotInvertible();
      const osg::Matrixd m = ComposeVrmlTransform(parts);
      // The parent: the collection for "Root", else the object of that name. An unknown parent
      // is reported; the body then goes under the collection, where a reload would put it.
      VhCKinetraAbstractNavigatorObject* parent = nullptr;
      int depth = 1;
      if (kt::EqualsIgnoreCase(record.parentName, "Root")) {
        parent = statics;
        names[statics->GetName()] = Built{statics, 0};
      } else if (auto it = names.find(record.parentName); it != names.end()) {
        parent = it->second.object;
        depth = it->second.depth + 1;
      } else if (too_deep.count(record.parentName) != 0) {
        depth = scenorama::scene::kMaxBodyNestingDepth + 1;
      } else {
        scenorama::scene::FileReadReport::ParentMissing(record.parentName);
        parent = statics;
      }
      const bool movable = IsMovableName(record.name);
      if (!movable && depth > scenorama::scene::kMaxBodyNestingDepth) {
        // Deeper than the scene takes (the scene graph's walks would run out of stack): the
        // object is left out, and so is everything below it.
        scenorama::scene::FileReadReport::TooDeep(record.name, true);
        names.erase(record.name);
        too_deep.insert(record.name);
        VhCKinetraProgressBarManager::StepProgressActivity(51);
        continue;
      }
      const std::string model_path = scenorama::scene::ResolveStoredModelPath(record.modelFile);
      if (!FileExists(model_path)) {
        scenorama::scene::FileReadReport::ModelFileMissing(record.name, model_path);
      }
      VhCKinetraAbstractNavigatorObject* built = nullptr;
      if (movable) {
        // A movable body lies in the scene's main group, whatever its parent.
        depth = 1;
        if (scene != nullptr) {
          built = GetSceneKinds().CreateImportedMovableBody(*scene, movables, record.name,
                                                            model_path, m);
        }
        if (built == nullptr) {
          kt::Log(kt::LogLevel::kWarning, kLogCategory,
                  "the movable body \"" + record.name + "\" is not built: no movable bodies");
        }
      } else {
        auto* body = new VhC3DStaticBody(m_document, parent, record.name, model_path, m, 1, "");
        try {
          ApplyRecord(*body, record, m);
        } catch (...) {
          DiscardRefusedBody(body, "");
          throw;
        }
        built = body;
      }
      if (built != nullptr) {
        names[record.name] = Built{built, depth};
        too_deep.erase(record.name);
      }
    } catch (const kt::com::ComError& failure) {
      left_out.push_back("the object \"" + record.name + "\": " + MessageReason(failure));
      kt::Log(kt::LogLevel::kWarning, kLogCategory, left_out.back());
    }
    VhCKinetraProgressBarManager::StepProgressActivity(51);
  }
  if (!left_out.empty()) {
    std::string text = left_out.front();
    if (left_out.size() > 1) text += " (and " + std::to_string(left_out.size() - 1) + " more)";
    messages->DisplayWarning(kMessageSceneObjectsLeftOut, path, text);
  }
  VhCKinetraProgressBarManager::SetProgressDescription(51, "");
  ClearIsaSceneObjects();
  messages->DisplayInfo(18, "", "");
  return 1;
}
