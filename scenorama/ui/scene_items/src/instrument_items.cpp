/*
 * Gives the instrument collection and the single instruments their entries in the navigator tree
 * and carries out their popup commands. InstallInstrumentItems registers a factory, and the
 * constructor of an item made by it sets the popup and binds the item into the tree. A command
 * arrives through the message map of the embedded menu item, which goes back through m_item to the
 * instrument or collection it changes. The property dialog is reached through a port of optional
 * callbacks, so the items also work while none is installed. Deleting an instrument can destroy
 * the item whose command is running, which dictates the order of steps there.
 */
#include "scenorama/ui/instrument_items.h"

#include "kt/ui/responder.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/routing/track_experiment.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/tree_navigator.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {
constexpr std::int32_t kCollectionImage = 14;
constexpr std::int32_t kInstrumentImage = 15;
constexpr std::int32_t kCollectionPopup = 9;
constexpr std::int32_t kInstrumentPopup = 10;

// Looked up again at each use, so a dialog port installed after the items were made still takes
// effect.
const VhTInstrumentDialogPort& DialogPort() { return GetInstrumentDialogPort(); }

// The question of str::kDeleteInstrumentQuestion with the instrument's name in place of its "%s".
std::string DeleteQuestion(const std::string& name) {
  std::string text = ComponentString(ids::str::kDeleteInstrumentQuestion);
  const auto at = text.find("%s");
  // Only the first "%s" is replaced, and 2 is its length: "Delete %s?" with the name "Gauge" gives
  // "Delete Gauge?". A text without the mark is returned unchanged, and a percent sign inside the
  // name stays plain text because nothing is formatted.
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}
}  // namespace

namespace {
// The entry becomes the host's selection and the tree's selected entry.
void SelectItemInTree(VhCKinetraNavigatorItem& item) {
  item.Select(true);
  // Without a tree control, or for an item that has no entry in it, only the selection made above
  // takes place.
  if (kt::ui::TreeCtrl* tree = GetNavigatorTreeControl(); tree != nullptr && item.GetTreeItem()) {
    tree->SelectItem(item.GetTreeItem());
  }
}
}  // namespace

// ---- An instrument's item ------------------------------------------------------------------------

VhCInstrumentNavigatorItem::VhCInstrumentNavigatorItem(VhCInstrument* instrument)
    : VhCKinetraNavigatorItem(instrument, 0, kInstrumentImage, 0),
      m_menuItem(this),
      m_instrument(instrument) {
  // The menu item's constructor hands its base a null owner, so the owner has to be set here.
  // InsertAndBind comes last, when the members, the owner and the popup index are in place.
  m_menuItem.SetOwner(this);
  SetMenuIndex(kInstrumentPopup);
  InsertAndBind();
}

VhCInstrumentNavigatorItem::~VhCInstrumentNavigatorItem() = default;

void VhCInstrumentNavigatorItem::SetInstrument(VhCInstrument* instrument) {
  // The item holds the instrument twice, here and as the object of its base class. Both must
  // change together, or the menu commands and the base would work on different instruments.
  m_instrument = instrument;
  SetObject(instrument);
}

bool VhCInstrumentNavigatorItem::IsVisible() const {
  return m_instrument != nullptr && m_instrument->IsVisible();
}

void VhCInstrumentNavigatorItem::SetVisible(bool visible) {
  if (m_instrument != nullptr) m_instrument->SetVisible(visible);
}

void VhCInstrumentNavigatorItem::SelectInTree() { SelectItemInTree(*this); }

void VhCInstrumentNavigatorItem::UpdateIcon() {
  kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
  if (m_instrument == nullptr || tree == nullptr || GetTreeItem() == 0) return;
  // The mask limits the change to the overlay bits, so the entry's other state, such as being
  // selected or expanded, is kept.
  tree->SetItemState(GetTreeItem(), 0, kt::ui::TVIS_OVERLAYMASK);
}

const kt::ui::MessageMap& VhCInstrumentContextMenuItem::GetMessageMap() const {
  // Built on the first call and then shared by the menu items of this class. Commands not listed
  // here are passed on to the map of the base class. "Visible" has no update handler, so its check
  // mark comes from UpdateMenu.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
          .Command(kCmdInstrumentVisible, &VhCInstrumentContextMenuItem::OnVisible)
          .Command(kCmdDeleteInstrument, &VhCInstrumentContextMenuItem::OnDelete)
          .Update(kCmdDeleteInstrument, &VhCInstrumentContextMenuItem::OnUpdateDelete);
  return map;
}

void VhCInstrumentContextMenuItem::UpdateMenu(kt::ui::Menu& menu, int, int) {
  if (m_item == nullptr || m_item->GetInstrument() == nullptr) return;
  const bool visible = m_item->GetInstrument()->IsVisible();
  menu.CheckItem(kCmdInstrumentVisible, visible);
  // Looks at visibility alone; the condition on the parent is tested in OnUpdateDelete and again
  // in OnDelete.
  menu.EnableItem(kCmdDeleteInstrument, visible);
}

void VhCInstrumentContextMenuItem::OnVisible() {
  if (m_item == nullptr || m_item->GetInstrument() == nullptr) return;
  m_item->SetVisible(!m_item->IsVisible());
}

void VhCInstrumentContextMenuItem::OnUpdateDelete(kt::ui::CmdUI& ui) {
  VhCInstrument* instrument = m_item != nullptr ? m_item->GetInstrument() : nullptr;
  // An open dialog greys it, also while Esc has hidden the dialog's window.
  ui.Enable(instrument != nullptr && !IsPropertyDialogOpen() &&
            instrument->GetParent() != nullptr && instrument->IsVisible());
}

void VhCInstrumentContextMenuItem::OnDelete() {
  VhCInstrument* instrument = m_item != nullptr ? m_item->GetInstrument() : nullptr;
  if (instrument == nullptr || instrument->GetParent() == nullptr) return;
  // Any answer other than Yes ends the command before the dialog, the host model or the collection
  // has been touched.
  if (kt::ui::MessageBox(0, DeleteQuestion(instrument->GetName()), "Kinetra", kt::ui::MB_YESNO) !=
      kt::ui::IDYES) {
    return;
  }
  // Fetched before the dialog is released, because afterwards neither this item nor the old
  // instrument may still exist to be asked for it.
  auto* collection = dynamic_cast<VhCInstruments*>(instrument->GetParent());
  // A dialog (hidden by Esc) lets go of its instrument first. Its Close path may replace this
  // instrument (a kind restored) or remove it (never applied), this item with it: from here on
  // only the locals are used.
  if (IsPropertyDialogOpen() && DialogPort().release) {
    // The result takes the place of the old pointer: it is the instrument that is now to be
    // deleted. Null means that the release has already removed it, so nothing is left to do.
    instrument = DialogPort().release(instrument);
    if (instrument == nullptr) return;
  }
  if (auto model = scenorama::scene::GetSceneAttributeModel()) {
    // Must come before the collection deletes the instrument, since the id is read from the live
    // object. Without a scene attribute model this step is skipped and the collection's deletion
    // still follows.
    scenorama::access::RemoveObject(model.Get(), instrument->GetId());
  }
  // The instrument that was clicked goes, also when others have its name. The item goes with
  // it: nothing may follow.
  if (collection != nullptr) collection->DeleteInstrument(instrument);
}

void VhCInstrumentContextMenuItem::ShowPropertiesDialog() {
  VhCInstrument* instrument = m_item != nullptr ? m_item->GetInstrument() : nullptr;
  // The menu item passes itself along with the instrument, so the dialog knows which item opened
  // it.
  if (DialogPort().show) DialogPort().show(instrument, this);
}

void VhCInstrumentContextMenuItem::ClosePropertiesDialog() {
  if (DialogPort().close) DialogPort().close();
}

// ---- The collection's item -----------------------------------------------------------------------

VhCInstrumentsNavigatorItem::VhCInstrumentsNavigatorItem(VhCInstruments* collection)
    : VhCKinetraNavigatorItem(collection, kInstrumentsLabel, kCollectionImage, kt::ui::TVI_ROOT),
      m_menuItem(this),
      m_collection(collection) {
  // As with a single instrument, the base was constructed without an owner, so it is set before
  // the entry is inserted.
  m_menuItem.SetOwner(this);
  SetMenuIndex(kCollectionPopup);
  InsertAndBind();
}

void VhCInstrumentsNavigatorItem::SelectInTree() { SelectItemInTree(*this); }

const kt::ui::MessageMap& VhCInstrumentsContextMenuItem::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
          .Command(kCmdCreateInstrument, &VhCInstrumentsContextMenuItem::OnCreate)
          .Update(kCmdCreateInstrument, &VhCInstrumentsContextMenuItem::OnUpdateCreate);
  return map;
}

void VhCInstrumentsContextMenuItem::OnUpdateCreate(kt::ui::CmdUI& ui) {
  ui.Enable(m_item != nullptr && m_item->GetCollection() != nullptr);
}

void VhCInstrumentsContextMenuItem::OnCreate() {
  VhCInstruments* collection = m_item != nullptr ? m_item->GetCollection() : nullptr;
  if (collection == nullptr) return;
  VhCInstrument* instrument = collection->AddNumericInstrument("", true, true, true);
  // When no instrument was created the document keeps its modified state as it was.
  if (instrument == nullptr) return;
  // The document's flag also marks the active experiment's scene item.
  scenorama::scene::SetDocumentModified(collection->GetDocument(), true);
}

// ---- The factory ---------------------------------------------------------------------------------

namespace scenorama::ui {

namespace {
// Holds no state; it only picks the item class. The caller owns the returned item, and the item's
// constructor has by then already bound it into the tree.
class InstrumentItemFactory final : public instruments::InstrumentItemFactoryPort {
 public:
  std::unique_ptr<instruments::InstrumentItemPort> CreateInstrumentItem(
      VhCInstrument* instrument) override {
    return std::make_unique<VhCInstrumentNavigatorItem>(instrument);
  }
  std::unique_ptr<instruments::InstrumentItemPort> CreateInstrumentsItem(
      VhCInstruments* collection) override {
    return std::make_unique<VhCInstrumentsNavigatorItem>(collection);
  }
};
}  // namespace

VhCInstrumentNavigatorItem* GetInstrumentNavigatorItem(const VhCInstrument* instrument) {
  // Null comes back for a null instrument, for one without an item, and for one whose item is of
  // another class, so callers have to test the result.
  return instrument != nullptr
             ? dynamic_cast<VhCInstrumentNavigatorItem*>(instrument->GetInstrumentItem())
             : nullptr;
}

VhCInstrumentsNavigatorItem* GetInstrumentsNavigatorItem(const VhCInstruments* collection) {
  return collection != nullptr
             ? dynamic_cast<VhCInstrumentsNavigatorItem*>(collection->GetInstrumentsItem())
             : nullptr;
}

void InstallInstrumentItems() {
  // The static object lives until the program ends, so the registered pointer stays valid. Calling
  // this again registers the same factory.
  static InstrumentItemFactory factory;
  instruments::SetInstrumentItemFactory(&factory);
}

}  // namespace scenorama::ui
