/*
 * Property page that chooses which displays fullscreen mode uses: either all of them, or an
 * ordered list of screen numbers. Settings objects, obtained through an installed query, store the
 * list as comma-separated text. Loading parses that text into m_usedScreens, from which the two
 * list boxes are filled. The button handlers then change the boxes and m_usedScreens together, so
 * both must keep the same order. Saving writes the choice to the settings objects and to the
 * running fullscreen state, while a test applies it only temporarily.
 */
#include "scenorama/render/fullscreen_config.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kt/base/clock.h"
#include "kt/ui/controls.h"
#include "kt/ui/responder.h"
#include "scenorama/ids.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/viewer.h"

namespace ids = scenorama::ids;

namespace scenorama::render {

// Empty parts are skipped, so "0,,2" gives {0, 2} and an empty text gives an empty list. Order and
// duplicates are kept. A part that does not start with a number becomes screen 0, because atoi
// reports no error.
std::vector<int> ParseScreenList(const std::string& text) {
  std::vector<int> screens;
  std::size_t start = 0;
  // With a trailing comma start equals text.size(), which substr still accepts: the last part is
  // then empty and the loop ends at the break.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                            : comma - start);
    if (!part.empty()) screens.push_back(std::atoi(part.c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return screens;
}

namespace {
FullscreenSettingsQuery& Query() {
  // Constructed on first use, so a query can be installed even during static initialisation. It
  // stays empty until then, and DoDataExchange does nothing.
  static FullscreenSettingsQuery query;
  return query;
}
}  // namespace

void SetFullscreenSettingsQuery(FullscreenSettingsQuery query) { Query() = std::move(query); }

// Inverse of ParseScreenList: {2, 0} becomes "2,0", with no comma at the end.
std::string FormatScreenList(const std::vector<int>& screens) {
  std::string text;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(screens[i]);
  }
  return text;
}

}  // namespace scenorama::render

namespace {

constexpr std::uint32_t kUseAll = ids::ctl::kFullScreenUseAll,
                        kAvailable = ids::ctl::kFullScreenAvailable,
                        kUsed = ids::ctl::kFullScreenUsed;
constexpr std::uint32_t kAdd = ids::ctl::kFullScreenAdd, kRemove = ids::ctl::kFullScreenRemove,
                        kUp = ids::ctl::kFullScreenUp, kDown = ids::ctl::kFullScreenDown,
                        kTest = ids::ctl::kFullScreenTest;
constexpr std::uint32_t kText = ids::ctl::kFullScreenText, kGroup = ids::ctl::kFullScreenIndividual;

std::string EntryText(int screen) {
  char text[32];
  std::snprintf(text, sizeof(text), "Display %d", screen);
  return text;
}

// The number after the first 8 characters ("Display ").
int EntryNumber(const std::string& text) {
  // Reads back what EntryText wrote: "Display 12" gives 12. The length check keeps the offset
  // inside the string; a shorter text counts as screen 0. A change to the prefix in EntryText must
  // change the 8 here too.
  return text.size() > 8 ? std::atoi(text.c_str() + 8) : 0;
}

}  // namespace

VhCFullscreenConfig::VhCFullscreenConfig() : kt::ui::OlePropertyPage(kTemplate, kCaption) {
  SetHelpInfo("Dummy", "Dummy.chm", kTemplate);
}

// Runs once over all objects of the page. When loading from several, each later object that has a
// value overrides the earlier ones; when saving, each gets the same choice.
void VhCFullscreenConfig::DoDataExchange(kt::ui::DataExchange& dx) {
  const scenorama::render::FullscreenSettingsQuery& query = scenorama::render::Query();
  if (!query) return;
  for (const auto& object : GetObjects()) {
    std::unique_ptr<scenorama::render::FullscreenSettingsObject> settings = query(object.Get());
    if (settings == nullptr) continue;
    if (dx.saving()) {
      SaveTo(*settings);
    } else {
      LoadFrom(*settings);
    }
  }
  // A load while the page is shown shows what was loaded.
  if (!dx.saving() && IsWindow()) ShowChoice();
}

void VhCFullscreenConfig::LoadFrom(scenorama::render::FullscreenSettingsObject& settings) {
  // A value the object does not have leaves the member as it was.
  if (auto use_all = settings.GetUseAll()) {
    m_useAll = *use_all;
    // Before the dialog exists there is no check box to set; OnInitDialog does it later through
    // ShowChoice.
    if (IsWindow()) CheckDlgButton(kUseAll, m_useAll ? 1 : 0);
  }
  if (auto screens = settings.GetUseScreens()) {
    m_usedScreens = scenorama::render::ParseScreenList(*screens);
  }
}

void VhCFullscreenConfig::SaveTo(scenorama::render::FullscreenSettingsObject& settings) {
  settings.PutUseAll(m_useAll);
  SetFullscreenUseAllScreens(m_useAll);
  // An empty list, possible when the page was never shown, leaves the running screen list alone
  // but is still stored as an empty text.
  if (!m_usedScreens.empty()) SetFullscreenScreenList(m_usedScreens);
  settings.PutUseScreens(scenorama::render::FormatScreenList(m_usedScreens));
}

const kt::ui::MessageMap& VhCFullscreenConfig::GetMessageMap() const {
  using P = VhCFullscreenConfig;
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&kt::ui::OlePropertyPage::GetMessageMap())
                                            .Command(kUseAll, &P::OnUseAll)
                                            .Command(kAdd, &P::OnAdd)
                                            .Command(kRemove, &P::OnRemove)
                                            .Command(kUp, &P::OnUp)
                                            .Command(kDown, &P::OnDown)
                                            .Command(kTest, &P::OnTest);
  return map;
}

bool VhCFullscreenConfig::OnInitDialog() {
  kt::ui::OlePropertyPage::OnInitDialog();
  LoadButtonImages();
  ShowChoice();
  // The test button depends on a loaded scene, not on the use-all choice, so EnableControls leaves
  // it out.
  if (kt::ui::Window* test = GetDlgItem(kTest)) {
    test->EnableWindow(scenorama::render::GetRenderHost().IsSceneLoaded());
  }
  return true;
}

void VhCFullscreenConfig::LoadButtonImages() {
  struct Image {
    VhCGDIPlusButton* button;
    std::uint32_t id;
    std::uint32_t image;
  };
  const Image images[] = {{&m_up, kUp, 50000},
                          {&m_down, kDown, 50001},
                          {&m_add, kAdd, 50003},
                          {&m_remove, kRemove, 50002}};
  for (const Image& entry : images) {
    // A button that is already attached is not subclassed again; one that cannot be attached is
    // left without its image.
    if (!entry.button->IsWindow() && !SubclassDlgItem(entry.id, *entry.button)) continue;
    entry.button->PreSubclassWindow();
    entry.button->LoadBitmap(entry.image, "PNG");
  }
}

void VhCFullscreenConfig::ShowChoice() {
  CheckDlgButton(kUseAll, m_useAll ? 1 : 0);
  // At least one display must be chosen, so an empty list becomes display 0. The page is not
  // marked as modified for this.
  if (m_usedScreens.empty()) m_usedScreens.push_back(0);
  FillLists();
  EnableControls();
}

void VhCFullscreenConfig::FillLists() {
  auto* available = Control<kt::ui::ListBox>(kAvailable);
  auto* used = Control<kt::ui::ListBox>(kUsed);
  if (available == nullptr || used == nullptr) return;
  available->ResetContent();
  used->ResetContent();
  const int monitors = scenorama::render::GetMonitorCount();
  for (int k = 0; k < monitors; ++k) {
    if (std::find(m_usedScreens.begin(), m_usedScreens.end(), k) == m_usedScreens.end()) {
      available->AddString(EntryText(k));
    }
  }
  // Used screens appear in their stored order, even those beyond the current monitor count. With 2
  // monitors and {2, 0}, the used box shows "Display 2", "Display 0" and the available box
  // "Display 1".
  for (int screen : m_usedScreens) used->AddString(EntryText(screen));
}

void VhCFullscreenConfig::EnableControls() {
  for (std::uint32_t id : {kAvailable, kUsed, kText, kGroup, kAdd, kRemove, kUp, kDown}) {
    if (kt::ui::Window* control = GetDlgItem(id)) control->EnableWindow(!m_useAll);
  }
}

void VhCFullscreenConfig::OnUseAll() {
  m_useAll = IsDlgButtonChecked(kUseAll) != 0;
  EnableControls();
  SetModifiedFlag(true);
}

void VhCFullscreenConfig::OnAdd() {
  auto* available = Control<kt::ui::ListBox>(kAvailable);
  auto* used = Control<kt::ui::ListBox>(kUsed);
  if (available == nullptr || used == nullptr) return;
  std::vector<int> selected = available->GetSelItems();
  // From the end, so that the indices of the entries still to move stay valid.
  std::sort(selected.begin(), selected.end());
  // The texts are collected before anything is deleted, since each deletion shifts the indices in
  // selected. The second loop finds its entries by text instead.
  std::vector<std::string> moved;
  for (int index : selected) {
    const std::string text = available->GetText(index);
    if (used->FindStringExact(-1, text) >= 0) continue;
    moved.push_back(text);
  }
  for (const std::string& text : moved) {
    used->AddString(text);
    m_usedScreens.push_back(EntryNumber(text));
    available->DeleteString(available->FindStringExact(-1, text));
  }
  if (!moved.empty()) SetModifiedFlag(true);
}

void VhCFullscreenConfig::OnRemove() {
  auto* available = Control<kt::ui::ListBox>(kAvailable);
  auto* used = Control<kt::ui::ListBox>(kUsed);
  if (available == nullptr || used == nullptr) return;
  // The last used display cannot be removed, which keeps the list from becoming empty here.
  if (used->GetCount() < 2) {
    kt::ui::MessageBox(GetHandle(), "You must at least add one display for fullscreen mode.",
                       "Kinetra", kt::ui::MB_OK);
    return;
  }
  const int selected = used->GetCurSel();
  if (selected < 0) return;
  const std::string text = used->GetText(selected);
  const int number = EntryNumber(text);
  // Back into the available list at its place by screen number.
  int position = 0;
  // Stops at the first entry with an equal or higher number: with 0 and 3 available, display 2
  // goes to position 1.
  while (position < available->GetCount() && EntryNumber(available->GetText(position)) < number) {
    ++position;
  }
  available->InsertString(position, text);
  auto found = std::find(m_usedScreens.begin(), m_usedScreens.end(), number);
  if (found != m_usedScreens.end()) m_usedScreens.erase(found);
  used->DeleteString(selected);
  used->SetCurSel(0);
  SetModifiedFlag(true);
}

// Takes the selected entry out and reinserts it, so wrapping round shifts the others rather than
// swapping two. With A, B, C and A selected, step -1 gives target -1, then 2, and the order B, C,
// A.
void VhCFullscreenConfig::Move(int step) {
  auto* used = Control<kt::ui::ListBox>(kUsed);
  if (used == nullptr) return;
  const int count = used->GetCount();
  const int selected = used->GetCurSel();
  if (selected < 0 || count < 2) return;
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(used->GetText(i));
  const std::string moving = texts[static_cast<std::size_t>(selected)];
  texts.erase(texts.begin() + selected);
  int target = selected + step;
  // From the top to the bottom, from the bottom to the top.
  if (target < 0) target = count - 1;
  if (target > count - 1) target = 0;
  texts.insert(texts.begin() + target, moving);
  used->ResetContent();
  // Rebuilt from the same texts as the box, so that both have the new order.
  m_usedScreens.clear();
  for (const std::string& text : texts) {
    used->AddString(text);
    m_usedScreens.push_back(EntryNumber(text));
  }
  used->SetCurSel(target);
  SetModifiedFlag(true);
}

void VhCFullscreenConfig::OnUp() { Move(-1); }
void VhCFullscreenConfig::OnDown() { Move(1); }

// Shows the page's current choice without saving it. The running settings are read first and put
// back only after fullscreen has been left.
void VhCFullscreenConfig::OnTest() {
  std::vector<int> saved_list;
  GetFullscreenScreenList(saved_list);
  const bool saved_use_all = GetFullscreenUseAllScreens();
  // The choice has to be in place before the fullscreen windows are created from it.
  SetFullscreenScreenList(m_usedScreens);
  SetFullscreenUseAllScreens(m_useAll);
  PauseRendering();
  CreateFullscreenWindows();
  EnterFullscreen();
  ResumeRendering();
  RenderFrame();
  // Blocks this thread for five seconds; the frame rendered just before is what stays on the
  // displays.
  kt::GetClock().Sleep(5000);
  PauseRendering();
  LeaveFullscreen();
  ResumeRendering();
  SetFullscreenScreenList(saved_list);
  SetFullscreenUseAllScreens(saved_use_all);
}
