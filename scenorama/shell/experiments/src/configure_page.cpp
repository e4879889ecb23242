/*
 * Runs the property page on which a user picks a scene file and the movable objects that get
 * default observers. The page keeps no copy of the choices: each handler writes them straight to
 * the application's experiment info object, and skips that step when none is held. The path shown
 * in the static control is the input of the list, so it has to be set before the list is filled.
 * The list itself comes from reading the scene file through the attribute model and keeping the
 * objects whose model file exists. A creation function at the end wraps the dialog as a COM
 * property page.
 */
#include "scenorama/shell/experiments/configure_page.h"

#include "kt/attributemodel/interfaces.h"
#include "kt/base/paths.h"
#include "kt/com/error.h"
#include "kt/ui/controls.h"
#include "kt/ui/responder.h"
#include "scenorama/access/object_library.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/experiments/experiment.h"
#include "scenorama/shell/experiments/experiment_info.h"
#include "scenorama/shell/experiments/file_helpers.h"
#include "scenorama/shell/experiments/registry.h"

using kt::com::ComPtr;
using namespace scenorama::experiments;

namespace {

// Empty when there is no registry or no active experiment; FillMovableList takes that as nothing
// to read.
std::string ActiveSceneConfigPath() {
  VhCExperimentRegistry* registry = GetExperimentRegistry();
  VhCExperiment* active = registry != nullptr ? registry->GetActiveExperiment() : nullptr;
  return active != nullptr ? active->GetSceneConfigPath() : std::string();
}

// True when the model of a stored model path exists: the object library's converted model
// (ResolveObjectLibraryPath); a path outside the libraries taken beside the scene file when
// relative. Placeholders of libraries the host does not report resolve to nothing.
bool ModelFileExists(const std::string& stored, const std::string& scene_file) {
  if (stored.empty()) return false;
  const std::string resolved = ResolveObjectLibraryPath(stored);
  if (ContainsLibraryPlaceholder(resolved)) return false;
  const std::filesystem::path model =
      kt::FromStoredPath(resolved, std::filesystem::path(scene_file).parent_path());
  std::error_code error;
  const auto found = kt::FindPathIgnoringCase(model);
  // The error_code overload makes a path that cannot be examined count as not there, where the
  // other overload would throw out of the list filling.
  return found && std::filesystem::is_regular_file(*found, error);
}

}  // namespace

VhCDlgConfigureExperiment::VhCDlgConfigureExperiment()
    : kt::ui::OlePropertyPage(kTemplate, kCaption) {
  // The fixed caption is a fallback for when the base class ends up with an empty one.
  if (GetCaption().empty()) SetCaption("Configure Experiment");
  SetHelpInfo("", "Dummy.chm", kTemplate);
}

const kt::ui::MessageMap& VhCDlgConfigureExperiment::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::OlePropertyPage::GetMessageMap())
          .Command(kSelectButton, &VhCDlgConfigureExperiment::OnSelectSceneConfig)
          .Command(kObserversCheck, &VhCDlgConfigureExperiment::OnObserversChecked)
          .Control(kt::ui::LBN_SELCHANGE, kMovablesList,
                   &VhCDlgConfigureExperiment::OnMovablesChanged);
  return map;
}

void VhCDlgConfigureExperiment::ReleaseObjects() {
  kt::ui::OlePropertyPage::ReleaseObjects();
  m_changed = true;
}

// The page opens in one of two ways. Normally the select button and the check box are enabled and
// the user chooses. When the info object's CreateDefaultObservers is 1, the page is tied to the
// active experiment: its scene path is shown, the observers are switched on and both controls are
// locked.
bool VhCDlgConfigureExperiment::OnInitDialog() {
  kt::ui::OlePropertyPage::OnInitDialog();
  if (auto* button = GetDlgItem(kSelectButton)) button->EnableWindow(true);
  if (auto* check = GetDlgItem(kObserversCheck)) check->EnableWindow(true);
  ComPtr<_ExperimentInfo> info = GetApplicationExperimentInfo();
  std::int32_t for_open = 0;
  if (info && SUCCEEDED(info->get_CreateDefaultObservers(&for_open)) && for_open == 1) {
    SetDlgItemText(kPathStatic, ActiveSceneConfigPath());
    if (auto* button = GetDlgItem(kSelectButton)) button->EnableWindow(false);
    // Needs the path set above, since the list is read from the file named in the static control.
    FillMovableList();
    // The info object is written here directly, together with the check box, because the box is
    // then disabled and the user cannot trigger OnObserversChecked to bring the two into step.
    info->put_GenerateDefaultObservers(1);
    CheckDlgButton(kObserversCheck, 1);
    if (auto* check = GetDlgItem(kObserversCheck)) check->EnableWindow(false);
    if (auto* list = GetDlgItem(kMovablesList)) list->EnableWindow(true);
  }
  return true;
}

void VhCDlgConfigureExperiment::OnSelectSceneConfig() {
  kt::ui::FileDialog dialog(true, "*.xml", "", 0x801004,
                            "Kinetra Scene Config Files (*.xml)|*.xml||", GetHandle());
  // Cancelling leaves the shown path, the info object and the list as they were.
  if (dialog.DoModal() != kt::ui::IDOK) return;
  const std::string path = dialog.GetPathName();
  SetDlgItemText(kPathStatic, path);
  if (ComPtr<_ExperimentInfo> info = GetApplicationExperimentInfo()) {
    // The path stored here is what VhCExperiment::ReadCreationInfo later takes as the source scene
    // of a created experiment.
    kt::com::Check(info->put_Source(path), _ExperimentInfo::kIid);
  }
  FillMovableList();
}

void VhCDlgConfigureExperiment::OnObserversChecked() {
  const int checked = IsDlgButtonChecked(kObserversCheck);
  if (ComPtr<_ExperimentInfo> info = GetApplicationExperimentInfo()) {
    kt::com::Check(info->put_GenerateDefaultObservers(checked != 0 ? 1 : 0),
                   _ExperimentInfo::kIid);
  }
  if (auto* list = GetDlgItem(kMovablesList)) list->EnableWindow(checked != 0);
}

// Rebuilds the whole text from the current selection at each change, so a deselected entry
// disappears without extra work. The entries are the stems that FillMovableList added, not the
// full object names.
void VhCDlgConfigureExperiment::OnMovablesChanged() {
  auto* list = Control<kt::ui::ListBox>(kMovablesList);
  if (list == nullptr) return;
  std::string text;
  for (const int index : list->GetSelItems()) text += list->GetText(index) + "|";
  if (ComPtr<_ExperimentInfo> info = GetApplicationExperimentInfo()) {
    kt::com::Check(info->put_MovablesList(text), _ExperimentInfo::kIid);
  }
}

// Clears the list first, so every early return below leaves it empty and not filled with the
// objects of an earlier scene.
void VhCDlgConfigureExperiment::FillMovableList() {
  auto* list = Control<kt::ui::ListBox>(kMovablesList);
  if (list == nullptr) return;
  list->ResetContent();
  std::string path = GetDlgItemText(kPathStatic);
  // Before a file has been picked the static control is empty, and the active experiment's scene
  // stands in for it.
  if (path.empty()) path = ActiveSceneConfigPath();
  ComPtr<IAttributeModel> model = GetScenoramaApp().GetAttributeModel();
  if (!model || path.empty()) return;
  kt::com::SafeArray objects;
  if (FAILED(model->ReadObjects(path, &objects))) return;
  for (std::uint32_t i = 0; i < objects.Count(); ++i) {
    const kt::com::Variant* element = objects.At(static_cast<std::int32_t>(i));
    ComPtr<IModelObject> object =
        element != nullptr ? ComPtr<IUnknown>(element->AsUnknown()).As<IModelObject>()
                           : ComPtr<IModelObject>();
    std::int32_t type = 0;
    // Elements that are no model objects, do not report a type or have a type other than 7 are
    // passed over; one bad element does not end the loop.
    if (!object || FAILED(object->GetObjectType(&type)) || type != 7) continue;
    // Reads an attribute as text. A missing attribute, a failed read and a value that cannot be
    // converted all give an empty string, which the test below treats as a reason to leave the
    // object out.
    const auto text_of = [&](const char* name) {
      ComPtr<IModelAttribute> attribute;
      kt::com::Variant value, text;
      if (FAILED(object->GetAttribute(name, attribute.Put())) || !attribute ||
          FAILED(attribute->GetValue(&value)) || FAILED(value.ChangeType(VT_BSTR, &text))) {
        return std::string();
      }
      return text.AsBstr();
    };
    const std::string name = text_of("name");
    if (!name.empty() && ModelFileExists(text_of("file_path"), path)) {
      list->AddString(StemOf(name));
    }
  }
}

// Follows the COM creation rules: the out pointer is cleared before anything can fail, and the
// caller's reference comes from the final QueryInterface, whose failure code is passed on for an
// interface the page lacks.
HRESULT CreateConfigureExperimentPage(IUnknown* outer, const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto page = kt::ui::ComPropertyPage::Create([]() -> std::unique_ptr<kt::ui::OlePropertyPage> {
    return std::make_unique<VhCDlgConfigureExperiment>();
  });
  if (!page) return E_OUTOFMEMORY;
  return page->QueryInterface(iid, out);
}
