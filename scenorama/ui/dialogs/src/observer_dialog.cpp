/*
 * Lets the user edit one scene observer, writing offsets, behaviour and attached body straight
 * into it as the controls change. Only the name waits for Apply, where it is first tested against
 * the other names in the collection. A snapshot of the observer, read again on each apply, is what
 * a revert writes back. The chosen behaviour decides which offset boxes are enabled and whether a
 * body can be attached. While open, the dialog can also switch the active scene view to the edited
 * observer, and it restores the view's earlier observer when its window is destroyed.
 */
#include "scenorama/ui/dialogs/observer_dialog.h"

#include "kt/base/text.h"
#include "kt/ui/responder.h"
#include "scenorama/ids.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/ui/navigator_item.h"
#include "scenorama/ui/views/scene_view.h"

namespace ids = scenorama::ids;

namespace {

constexpr std::uint32_t kTranslationX = ids::ctl::kObserverTranslationX;
constexpr std::uint32_t kTranslationY = ids::ctl::kObserverTranslationY;
constexpr std::uint32_t kTranslationZ = ids::ctl::kObserverTranslationZ;
constexpr std::uint32_t kRotationX = ids::ctl::kObserverRotationX;
constexpr std::uint32_t kRotationY = ids::ctl::kObserverRotationY;
constexpr std::uint32_t kRotationZ = ids::ctl::kObserverRotationZ;
constexpr const char* kDuplicateName =
    "There allready exsists an observer with that name.\nPlease specify an unique name.";

// True when the body is one of the scene's own movable bodies (it may have left since a snapshot
// was taken).
bool IsSceneBody(const VhC3DObserver* observer, const VhC3DMovableBody* body) {
  VhC3DObservers* collection = observer != nullptr ? observer->GetCollection() : nullptr;
  VhCScene3D* scene = collection != nullptr ? collection->GetScene() : nullptr;
  if (scene == nullptr) return false;
  for (std::uint32_t g = 0; g < scene->GetMovableBodiesGroupCount(); ++g) {
    VhC3DBodies* group = scene->GetMovableBodiesGroup(g);
    if (group == nullptr) continue;
    // The search goes through all levels of every group, wider than the dialog's list, which
    // offers just the direct children of group 0. The body is compared by address and none of its
    // members are read, so it need not exist any more.
    std::vector<VhCKinetraAbstractNavigatorObject*> all;
    group->CollectDescendants(all);
    for (VhCKinetraAbstractNavigatorObject* object : all) {
      if (object == body) return true;
    }
  }
  return false;
}

}  // namespace

// ---- Snapshot ----------------------------------------------------------------------------------

void VhCCameraConfDataObject::ReadFrom(const VhCEditedObject& object) {
  // If the edited object yields no observer, the snapshot keeps the values it had.
  VhC3DObserver* observer = object.As<VhC3DObserver>();
  if (observer == nullptr) return;
  name = observer->GetName();
  const osg::Vec3f rotation = observer->GetOffsetRotation();
  offsetRotation = {rotation.x(), rotation.y(), rotation.z()};
  const osg::Vec3f translation = observer->GetOffsetTranslation();
  offsetTranslation = {translation.x(), translation.y(), translation.z()};
  observer->GetBehaviourName(behaviourName);
  // This body may leave the scene while the snapshot is held, which is why WriteTo looks it up
  // again before attaching it.
  attachedBody = observer->GetAttachedBody();
  firstCameraValue = observer->GetFirstCameraValue();
  secondCameraValue = observer->GetSecondCameraValue();
}

void VhCCameraConfDataObject::WriteTo(const VhCEditedObject& object) {
  VhC3DObserver* observer = object.As<VhC3DObserver>();
  if (observer == nullptr) return;
  observer->ApplyName(name);
  observer->ApplyOffsetRotation(offsetRotation[0], offsetRotation[1], offsetRotation[2]);
  observer->ApplyOffsetTranslation(offsetTranslation[0], offsetTranslation[1],
                                   offsetTranslation[2]);
  observer->ApplyBehaviourName(behaviourName);
  // A null body is written back too, since "attached to nothing" is a state to restore. A body
  // that is no longer found in the scene is skipped, and the observer then keeps its present
  // attachment.
  if (attachedBody == nullptr || IsSceneBody(observer, attachedBody)) {
    observer->ApplyAttachedBody(attachedBody);
  }
  observer->ApplyFirstCameraValue(firstCameraValue);
  observer->ApplySecondCameraValue(secondCameraValue);
}

// ---- Enable table ------------------------------------------------------------------------------

VhTOffsetEnables OffsetEnablesForBehaviour(std::int32_t behaviour) {
  // Starts with all seven entries on, and each listed behaviour takes one away:
  // VhEObserver_FollowXTranslation, for example, returns translationX off and the other six on.
  // The free behaviour ignores this start and returns the struct's own defaults. A behaviour not
  // listed here leaves everything on.
  VhTOffsetEnables all{true, true, true, true, true, true, true};
  switch (behaviour) {
    case VhEObserver_Free:
      return {};
    case VhEObserver_FixedInertial:
      all.attachedBody = false;
      return all;
    case VhEObserver_FollowRotation:
      all.rotationZ = false;
      return all;
    case VhEObserver_FollowXTranslation:
      all.translationX = false;
      return all;
    case VhEObserver_FollowYTranslation:
      all.translationY = false;
      return all;
    default:
      return all;
  }
}

// ---- Offset page -------------------------------------------------------------------------------

const kt::ui::MessageMap& VhCOffsetPage::GetMessageMap() const {
  using Self = VhCOffsetPage;
  // Built once, on the first call, and chained to the base page's map so that its handlers stay in
  // effect. Three boxes share one handler because the observer takes x, y and z in a single call.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .Control(kt::ui::EN_CHANGE, kTranslationX, &Self::OnTranslationChanged)
          .Control(kt::ui::EN_CHANGE, kTranslationY, &Self::OnTranslationChanged)
          .Control(kt::ui::EN_CHANGE, kTranslationZ, &Self::OnTranslationChanged)
          .Control(kt::ui::EN_CHANGE, kRotationX, &Self::OnRotationChanged)
          .Control(kt::ui::EN_CHANGE, kRotationY, &Self::OnRotationChanged)
          .Control(kt::ui::EN_CHANGE, kRotationZ, &Self::OnRotationChanged);
  return map;
}

bool VhCOffsetPage::OnInitDialog() {
  // Filling the boxes raises change notifications. The flag makes both change handlers return
  // early, so a half-filled set of values is not written to the observer; it is cleared only after
  // all six boxes are shown.
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  const std::uint32_t ids[6] = {kTranslationX, kTranslationY, kTranslationZ,
                                kRotationX,    kRotationY,    kRotationZ};
  for (std::size_t i = 0; i < 6; ++i) {
    const bool rotation = i >= 3;
    // The order of ids fixes the layout of m_edits that the whole page relies on: 0 to 2 are
    // translation x, y, z and 3 to 5 are rotation x, y, z. So i = 1 is translation y, from -100000
    // to 100000 with three decimals, and i = 4 is rotation y, from -360 to 360 with one.
    SetUpNumericEdit(ids[i], m_edits[i], rotation ? -360.0 : -100000.0,
                     rotation ? 360.0 : 100000.0, rotation ? "%.1f" : "%.3f",
                     rotation ? 0.1 : 0.001);
  }
  ShowObserverValues();
  SetUpdating(false);
  return true;
}

// Reads the observer itself and no stored copy, because the dialog's OnRevert also calls this
// right after writing the snapshot back.
void VhCOffsetPage::ShowObserverValues() {
  VhC3DObserver* observer = GetEditedObject().As<VhC3DObserver>();
  if (observer == nullptr) return;
  const osg::Vec3f rotation = observer->GetOffsetRotation();
  const osg::Vec3f translation = observer->GetOffsetTranslation();
  for (int i = 0; i < 3; ++i) {
    ShowValue(m_edits[static_cast<std::size_t>(i)], translation[i]);
    // Rotation sits three places after translation: for i = 2, translation z goes to m_edits[2]
    // and rotation z to m_edits[5].
    ShowValue(m_edits[static_cast<std::size_t>(i) + 3], rotation[i]);
  }
}

// Empty because the dialog's own OnRevert restores the whole observer and then refreshes this
// page.
void VhCOffsetPage::OnRevert() {}

// The page manager asks this before it applies, changes tab or hides the page; false stops that
// step. The rotation boxes are passed first, unlike their order in m_edits.
bool VhCOffsetPage::Validate() {
  return EditsValid({&m_edits[3], &m_edits[4], &m_edits[5], &m_edits[0], &m_edits[1],
                     &m_edits[2]});
}

void VhCOffsetPage::EnableEdits(const VhTOffsetEnables& enables) {
  // Must list the flags in the same order as m_edits, since both are read with one index.
  const bool on[6] = {enables.translationX, enables.translationY, enables.translationZ,
                      enables.rotationX,    enables.rotationY,    enables.rotationZ};
  for (std::size_t i = 0; i < 6; ++i) {
    if (m_edits[i].IsWindow()) m_edits[i].EnableWindow(on[i]);
  }
}

// Writes the translation to the observer while the user types. The three values go together, so if
// one box holds no valid value nothing is written and the observer keeps its last complete
// translation.
void VhCOffsetPage::OnTranslationChanged() {
  VhC3DObserver* observer = GetEditedObject().As<VhC3DObserver>();
  if (IsUpdating() || observer == nullptr) return;
  const auto x = ValidValue(m_edits[0]);
  const auto y = ValidValue(m_edits[1]);
  const auto z = ValidValue(m_edits[2]);
  if (!x || !y || !z) return;
  observer->ApplyOffsetTranslation(static_cast<float>(*x), static_cast<float>(*y),
                                   static_cast<float>(*z));
}

// Works on boxes 3 to 5 alone, so an invalid translation box does not hold back a rotation change.
void VhCOffsetPage::OnRotationChanged() {
  VhC3DObserver* observer = GetEditedObject().As<VhC3DObserver>();
  if (IsUpdating() || observer == nullptr) return;
  const auto x = ValidValue(m_edits[3]);
  const auto y = ValidValue(m_edits[4]);
  const auto z = ValidValue(m_edits[5]);
  if (!x || !y || !z) return;
  observer->ApplyOffsetRotation(static_cast<float>(*x), static_cast<float>(*y),
                                static_cast<float>(*z));
}

// ---- The dialog --------------------------------------------------------------------------------

VhCCameraPropertyDlg::VhCCameraPropertyDlg(kt::ui::Window* parent)
    : VhCTabPropertyDialog(kObserver, parent),
      m_snapshot(std::make_unique<VhCCameraConfDataObject>()) {
  // The base class gets a plain pointer while m_snapshot keeps ownership, so the pointer has to be
  // cleared before the snapshot is deleted; PostNcDestroy does so.
  SetDataObject(m_snapshot.get());
}

// Done here and not left to a base destructor, where virtual calls would no longer reach this
// class's overrides such as PostNcDestroy.
VhCCameraPropertyDlg::~VhCCameraPropertyDlg() { DestroyWindowWithoutItem(); }

const kt::ui::MessageMap& VhCCameraPropertyDlg::GetMessageMap() const {
  using Self = VhCCameraPropertyDlg;
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCTabPropertyDialog::GetMessageMap())
          .Control(kt::ui::CBN_SELCHANGE, kAttachedList, &Self::OnAttachedChanged)
          .Control(kt::ui::CBN_SELCHANGE, kBehaviourList, &Self::OnBehaviourChanged)
          .Control(kt::ui::BN_CLICKED, kViewThrough, &Self::OnViewThroughClicked);
  return map;
}

void VhCCameraPropertyDlg::DoDataExchange(kt::ui::DataExchange& dx) {
  // m_name mirrors just the text in the box. The observer receives it in CanApply.
  kt::ui::DdxText(dx, kNameEdit, m_name);
  kt::ui::DdxCheck(dx, kViewThrough, m_viewThrough);
}

// Gives the active view only when the edited observer belongs to the scene this dialog holds, so a
// view of another scene is never switched. The last test is needed because two null collections
// would compare equal in the one before it. The result is also null when the active view is of
// another type.
VhCScenoramaView* VhCCameraPropertyDlg::ActiveSceneView() const {
  VhC3DObserver* observer = GetObserver();
  if (observer == nullptr || m_scene == nullptr ||
      observer->GetCollection() != m_scene->GetObserverCollection() ||
      observer->GetCollection() == nullptr) {
    return nullptr;
  }
  return dynamic_cast<VhCScenoramaView*>(m_scene->GetActiveView());
}

bool VhCCameraPropertyDlg::OnInitDialog() {
  VhCTabPropertyDialog::OnInitDialog();
  std::unique_ptr<VhCAbstractPage> page = std::make_unique<VhCOffsetPage>(this);
  // The plain pointer is taken first because AddPage moves the page out of the unique_ptr on
  // success. On failure the page stays in the local and is deleted on return, so m_offsetPage must
  // not be set.
  auto* offset = static_cast<VhCOffsetPage*>(page.get());
  if (AddPage(VhCOffsetPage::kTemplate, page, "&Offset") != nullptr) m_offsetPage = offset;
  SelectPage(VhCOffsetPage::kTemplate);
  auto* bodies = Control<kt::ui::ComboBox>(kAttachedList);
  auto* behaviours = Control<kt::ui::ComboBox>(kBehaviourList);
  if (bodies != nullptr) bodies->ResetContent();
  if (behaviours != nullptr) behaviours->ResetContent();
  VhC3DObserver* observer = GetObserver();
  if (observer != nullptr) {
    m_name = observer->GetName();
    std::string behaviour;
    observer->GetBehaviourName(behaviour);
    if (behaviours != nullptr) {
      std::vector<std::string> names;
      observer->GetBehaviourNames(&names);
      for (const std::string& name : names) behaviours->AddString(name);
      if (!behaviour.empty()) {
        const int found = behaviours->FindStringExact(-1, behaviour);
        // An exact find in a combo box ignores case, so the text is compared again. If the list
        // holds "orbit" and the observer reports "Orbit", the second test fails and entry 0 is
        // selected.
        behaviours->SetCurSel(found >= 0 && behaviours->GetLBText(found) == behaviour ? found : 0);
      }
    }
    VhC3DMovableBody* followed = observer->GetAttachedBody();
    const std::string followed_name = followed != nullptr ? followed->GetName() : std::string();
    if (bodies != nullptr) {
      // The followed body gets its entry first, because it may lie outside the direct children of
      // group 0 that are listed below.
      if (followed != nullptr) {
        const int item = bodies->AddString(followed_name);
        bodies->SetItemData(item, reinterpret_cast<std::uintptr_t>(followed));
        bodies->SetCurSel(item);
      }
      VhC3DBodies* group = m_scene != nullptr ? m_scene->GetMovableBodiesGroup(0) : nullptr;
      if (group != nullptr) {
        for (VhCKinetraAbstractNavigatorObject* child : group->GetChildren()) {
          auto* body = dynamic_cast<VhC3DMovableBody*>(child);
          // Unnamed bodies cannot be told apart in the list. The followed body is already in it
          // and is recognised by name, ignoring case, so another body with the same name is left
          // out too.
          if (body == nullptr || body->GetName().empty() ||
              kt::EqualsIgnoreCase(body->GetName(), followed_name)) {
            continue;
          }
          const int item = bodies->AddString(body->GetName());
          // OnAttachedChanged casts this number back to VhC3DMovableBody*, so the address must be
          // stored from exactly that pointer type, after the dynamic_cast.
          bodies->SetItemData(item, reinterpret_cast<std::uintptr_t>(body));
        }
      }
    }
    // Opening the dialog puts the view on the edited observer at once and remembers the name of
    // the one shown before. If the view already shows the edited observer there is nothing to
    // switch, and the check box stays ticked but disabled.
    if (VhCScenoramaView* view = ActiveSceneView()) {
      m_viewThrough = 1;
      VhC3DObserver* shown = view->GetObserver();
      if (shown != nullptr) m_previousObserver = shown->GetName();
      if (shown == observer) {
        if (kt::ui::Window* check = GetDlgItem(kViewThrough)) check->EnableWindow(false);
      } else {
        view->AssignObserverByName(observer->GetName());
      }
    }
    // The free observers keep their names.
    if (kt::ui::Window* name = GetDlgItem(kNameEdit)) {
      name->EnableWindow(!observer->IsFreeObserver());
    }
    if (behaviours != nullptr) behaviours->EnableWindow(m_scene != nullptr);
    // Comes after the page was added, because the edit boxes are reached through m_offsetPage.
    EnableForBehaviour(observer->GetBehaviour());
  } else {
    if (bodies != nullptr) bodies->EnableWindow(false);
    if (behaviours != nullptr) behaviours->EnableWindow(false);
  }
  // Moves m_name and m_viewThrough into the controls; until now they were set only as members.
  UpdateData(false);
  return true;
}

void VhCCameraPropertyDlg::EnableForBehaviour(std::int32_t behaviour) {
  const VhTOffsetEnables enables = OffsetEnablesForBehaviour(behaviour);
  if (kt::ui::Window* bodies = GetDlgItem(kAttachedList)) {
    bodies->EnableWindow(m_scene != nullptr && enables.attachedBody);
  }
  if (m_offsetPage != nullptr) m_offsetPage->EnableEdits(enables);
}

void VhCCameraPropertyDlg::OnAttachedChanged() {
  VhC3DObserver* observer = GetObserver();
  auto* bodies = Control<kt::ui::ComboBox>(kAttachedList);
  if (observer == nullptr || bodies == nullptr || bodies->GetCurSel() < 0) return;
  // An item that carries no address leaves the attachment as it is.
  if (auto* body = reinterpret_cast<VhC3DMovableBody*>(bodies->GetItemData(bodies->GetCurSel()))) {
    observer->ApplyAttachedBody(body);
  }
}

void VhCCameraPropertyDlg::OnBehaviourChanged() {
  VhC3DObserver* observer = GetObserver();
  auto* behaviours = Control<kt::ui::ComboBox>(kBehaviourList);
  if (observer == nullptr || behaviours == nullptr || behaviours->GetCurSel() < 0) return;
  observer->ApplyBehaviourName(behaviours->GetLBText(behaviours->GetCurSel()));
  // The behaviour is read back from the observer, not derived from the list text, so the enabled
  // controls match what the observer really holds.
  EnableForBehaviour(observer->GetBehaviour());
}

void VhCCameraPropertyDlg::OnViewThroughClicked() {
  UpdateData(true);
  VhC3DObserver* observer = GetObserver();
  VhCScenoramaView* view = ActiveSceneView();
  if (observer == nullptr || view == nullptr) return;
  // Unticking returns the view to the observer noted when the dialog opened. If none was noted,
  // the view stays as it is.
  if (m_viewThrough != 0) {
    view->AssignObserverByName(observer->GetName());
  } else if (!m_previousObserver.empty()) {
    view->AssignObserverByName(m_previousObserver);
  }
}

// Checks the name and, if it is acceptable, writes it. An observer outside this dialog's scene has
// no collection to check against, so the answer is then true and the name is not written.
bool VhCCameraPropertyDlg::CanApply() {
  UpdateData(true);
  VhC3DObserver* observer = GetObserver();
  VhC3DObservers* collection = observer != nullptr ? observer->GetCollection() : nullptr;
  if (collection == nullptr || m_scene == nullptr ||
      collection != m_scene->GetObserverCollection()) {
    return true;
  }
  // Tested before uniqueness, so that the observer's own entry is not taken for a duplicate. Case
  // is ignored: changing "Cam1" to "cam1" counts as no change and does not reach ApplyName.
  if (kt::EqualsIgnoreCase(m_name, observer->GetName())) return true;
  if (!collection->IsNameUnique(m_name)) {
    kt::ui::MessageBox(GetHandle(), kDuplicateName, "", kt::ui::MB_OK);
    if (kt::ui::Window* name = GetDlgItem(kNameEdit)) name->SetFocus();
    return false;
  }
  // This happens before the pages are validated. If one of them then refuses, the snapshot still
  // holds the old name and a revert brings it back.
  observer->ApplyName(m_name);
  return true;
}

void VhCCameraPropertyDlg::OnApply() {
  // Makes the applied state the new baseline, so a later revert goes back to here and not to the
  // state at opening.
  if (VhCAbstractPageDataObject* snapshot = GetDataObject()) snapshot->ReadFrom(GetEditedObject());
}

void VhCCameraPropertyDlg::OnRevert() {
  // The observer has to be restored first, because the name, the offset page and finally the
  // controls are all refreshed from it.
  if (VhCAbstractPageDataObject* snapshot = GetDataObject()) snapshot->WriteTo(GetEditedObject());
  if (VhC3DObserver* observer = GetObserver()) m_name = observer->GetName();
  if (m_offsetPage != nullptr) m_offsetPage->ShowObserverValues();
  UpdateData(false);
}

void VhCCameraPropertyDlg::PostNcDestroy() {
  VhCTabPropertyDialog::PostNcDestroy();
  // The page was deleted when the window was destroyed, so this pointer would dangle.
  m_offsetPage = nullptr;
  VhCScenoramaView* view = ActiveSceneView();
  // The view's window may already be gone when the whole application closes, hence the window
  // test.
  if (view != nullptr && view->IsWindow() && !m_previousObserver.empty()) {
    view->AssignObserverByName(m_previousObserver);
  }
  SetDataObject(nullptr);
  m_snapshot.reset();
  // Kept last, so that no member is used after the item has been told, whatever it then does with
  // the dialog.
  TellItemClosed();
}
