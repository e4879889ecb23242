// The resource inventory: every id, the quoted texts, menu structure, dialogs, toolbars, images.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kt/base/text.h"
#include "kt/res/styles.h"
#include "library_fixture.h"

namespace kt::res {
namespace {

using testing::Resources;

std::vector<std::uint32_t> Ids(
    std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> ranges) {
  std::vector<std::uint32_t> ids;
  for (const auto& [first, last] : ranges) {
    for (std::uint32_t id = first; id <= last; ++id) ids.push_back(id);
  }
  return ids;
}

TEST(RcuStringTableTest, HoldsExactlyTheListedIds) {
  const std::vector<std::uint32_t> expected =
      Ids({{6202, 6208},   {6210, 6223},   {6227, 6235},   {6238, 6249},   {6663, 6663},
           {6740, 6740},   {6745, 6746},   {6750, 6750},   {6800, 6904},   {6906, 6908},
           {6910, 6926},   {7000, 7011},   {38706, 38709}, {38714, 38716}, {38728, 38731},
           {38733, 38733}, {38735, 38738}, {38740, 38740}, {38743, 38753}, {38760, 38763},
           {38900, 38900}, {38907, 38912}, {38919, 38920}, {38923, 38924}, {38957, 38958},
           {38960, 38960}});
  ASSERT_EQ(expected.size(), 230u);
  std::vector<std::uint32_t> actual;
  for (const ResourceId& id : Resources().Ids(ResourceType::kString)) actual.push_back(id.Number());
  EXPECT_EQ(actual, expected);
}

struct QuotedString {
  std::uint32_t id;
  const char* text;
};

TEST(RcuStringTableTest, QuotedTextsAreExact) {
  const QuotedString cases[] = {
      {6211, "Views"},
      {6212, "Observers"},
      {6213, "Atmospherics"},
      {6215, "Movable Objects"},
      {6216, "Static Objects"},
      {6221,
       "Free|Fixed_Inertial|Fixed_to_Object|Follow_Driver|Follow_Driver_Smooth|"
       "Follow_Rotation|Follow_Translation|Follow_X_Translation|Follow_Y_Translation"},
      {6230, "__SYSTEM_LIGHT_DIRECTED__"},
      {6231, "__SYSTEM_NODE_ROOT__"},
      {6232, "__SYSTEM_NODE_SCENEROOT__"},
      {6233, "__SYSTEM_NODE_SYSTEM__"},
      {6234, "__SYSTEM_NODE_STATICGROUP__"},
      {6235, "__SYSTEM_NODE_MOVABLESGROUP__"},
      {6239, "Not connected"},
      {6241, "The following observers are attached to the missing object: %1:"},
      {6242, "Reload Scene"},
      {6243, "The following observers will be connected with the selected movable object:"},
      {6246, "Scene Navigator"},
      {6247, "Motion Player"},
      {6248, "Configure Experiment"},
      {6249, "Visualization"},
      {6663,
       "\nScene Config File \nKinetra Scene Config\nScene Config Files (*.xml)\n.xml\n\n\n"
       "21666\n"},
      {6740, "Motion Diagnostics"},
      {6745, "Instruments"},
      {6746, "Numeric|Gauge|Bar|LED"},
      {6750, "Data Stream Selector"},
      {6800, "Top Left"},
      {6801, "Top Right"},
      {6802, "Bottom Left"},
      {6803, "Bottom Right"},
      {6806, "Scenorama Toolbar"},
      {6810, "exponential"},
      {6811, "exponential-squared"},
      {6812, "linear"},
      {6813, "No motion data available."},
      {6814, "Motion data"},
      {6816, "Disconnect"},
      {6817, "You entered duplicate ports. Each port must be unique."},
      {6818, "Invalid input"},
      {6819, "You entered an invalid port number. Valid port numbers range from 1025 to 65535"},
      {6821, "Data Stream"},
      {6822, "Unit"},
      {6823, "Type"},
      {6824, "Do you really want to delete observer: \"%s\" ?"},
      {6826, "Renderer"},
      {6827, "Do you really want to delete instrument: \"%s\"?"},
      {6828, "Signal data"},
      {6834, "Video Memory Information"},
      {6837, "OpenGL Driver Capabilities"},
      {6838, "Vendor: "},
      {6839, "Renderer: "},
      {6840, "Version: "},
      {6875, "System OpenGL Information"},
      {6876, " (No hardware acceleration)"},
      {6879, "You must enter a value between %1 and %2."},
      {6880, "Kinetra"},
      {6881, "Video codec missing."},
      {6882,
       "You entered a width greater than the maximum of %1. The width has been cut off at "
       "%1. "},
      {6883,
       "You entered a height greater than the maximum of %1. The heighthas been cut off "
       "at %1. "},
      {6884,
       "You entered a width less than the minimum of %1. The width has been set to the "
       "minimum."},
      {6885,
       "You entered a height less than the minimum of %1. The height has been set to the "
       "minimum."},
      {6886, "Tracks"},
      {6889, "Kinetra"},
      {6890, "Are you sure you want to delete the track?"},
      {6891, "Simulator"},
      {6893, "Frame buffer sizes"},
      {6894, "You must restart Kinetra for the changes to take effect."},
      {6895, "Do you want to save the simulation data of track %1?"},
      {6896, "Simulation"},
      {6897, "Motion Control"},
      {6898, "Views"},
      {6903, "Customize Data Source"},
      {6904, "Scene"},
      {6906, "Motion Data"},
      {6920, "Imported"},
      {6921, "Version"},
      {7000, "Reloading scene"},
      {7001, "Replacing scene"},
      {7002, "Loading scene file "},
      {7004, "Loading simulation data...."},
      {7006, "Parsing object file"},
      {7007, "Frame %d of %d"},
      {7008, "Storing simulation data"},
      {7009, "Loading frame %d"},
      {7010, "Stereo Fullscreen"},
      {7011, "Single Fullscreen"},
      {38714, "Starts the simulation.\nStart Simulation"},
      {38738, "Places your view upright and level in the world.\nAlign"},
      {38740, "Reloads the scene configuration file.\nReload Scene"},
      {38747, "Stops buffered frame visualization.\nStop Replay"},
      {38760, "Shows the Scene Navigator window and brings it to the front."},
      {38761, "Shows the Motion Player window and bring it to front."},
      {38762, "Shows the Motion Player window and brings it to the front."},
      {38763, "Shows the Motion Diagnostics window and brings it to the front."},
      {38900, "Exports Video"},
      {38919, "Replaces the current scene configuration file..\nReplace Scene"},
      {38920, "Toggles full screen mode."},
      {38957, "&Presets"},
      {38958, "&Lights"},
      {38960, "&Fog/Visibility"},
  };
  for (const QuotedString& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string* text = Resources().String(c.id);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, c.text);
  }
}

TEST(RcuStringTableTest, ObserverBehavioursAreNineAndNavigatorPlaceholderHasTwoLines) {
  EXPECT_EQ(Split(*Resources().String(6221), '|').size(), 9u);
  const std::string placeholder = *Resources().String(6210);
  EXPECT_EQ(placeholder.substr(0, placeholder.find('\n')), "No scene open.");
}

TEST(RcuStringTableTest, PromptsWithoutTooltipAndWithTooltip) {
  for (std::uint32_t id : {38733u, 38760u, 38761u, 38762u, 38763u, 38900u, 38908u, 38909u, 38910u,
                           38911u, 38912u, 38920u, 38923u, 38924u}) {
    EXPECT_EQ(Resources().String(id)->find('\n'), std::string::npos) << id;
  }
  for (std::uint32_t id : {38706u, 38707u, 38708u, 38709u, 38714u, 38715u, 38716u, 38728u, 38736u,
                           38738u, 38740u, 38743u, 38745u, 38753u, 38907u, 38919u}) {
    EXPECT_NE(Resources().String(id)->find('\n'), std::string::npos) << id;
  }
}

TEST(RcuInventoryTest, MenusDialogInitDataAndDialogsByType) {
  auto numbers = [](ResourceType type) {
    std::vector<std::uint32_t> ids;
    for (const ResourceId& id : Resources().Ids(type)) {
      if (id.IsNumber()) ids.push_back(id.Number());
    }
    return ids;
  };
  EXPECT_EQ(numbers(ResourceType::kMenu), (std::vector<std::uint32_t>{6201, 6202, 6524, 6587}));
  EXPECT_EQ(numbers(ResourceType::kDialogInit), std::vector<std::uint32_t>{6222});
  EXPECT_EQ(numbers(ResourceType::kBitmap), (std::vector<std::uint32_t>{6765, 6766, 6767, 6768}));
  // The inventory's 24 numbered templates, the named one and the 18 authored ones.
  const std::vector<std::uint32_t> dialogs = Ids({{6201, 6207},
                                                  {6210, 6212},
                                                  {6214, 6214},
                                                  {6216, 6217},
                                                  {6219, 6219},
                                                  {6222, 6222},
                                                  {6224, 6226},
                                                  {6541, 6544},
                                                  {6566, 6569},
                                                  {6623, 6623},
                                                  {6631, 6631},
                                                  {6677, 6684},
                                                  {6686, 6691}});
  EXPECT_EQ(numbers(ResourceType::kDialog), dialogs);
  EXPECT_TRUE(Resources().Contains(ResourceType::kDialog, "IDD_PROPPAGE_SIMULATION"));
}

// ----- Menus --------------------------------------------------------------------------------

struct Entry {
  std::uint32_t id;  // 0 for separators
  const char* text;  // nullptr for separators
  std::uint32_t flags = 0;
};

void ExpectItems(const MenuItem& popup, const std::vector<Entry>& expected) {
  ASSERT_EQ(popup.children.size(), expected.size()) << popup.text;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(popup.text + " item " + std::to_string(i));
    const MenuItem& item = popup.children[i];
    if (expected[i].text == nullptr) {
      EXPECT_TRUE(item.IsSeparator());
      continue;
    }
    EXPECT_EQ(item.id, expected[i].id);
    EXPECT_EQ(item.text, expected[i].text);
    EXPECT_EQ(item.flags, expected[i].flags);
  }
}

TEST(RcuMenuTest, ContextMenuPopupsInPositionOrder) {
  const MenuTemplate* menu = Resources().Menu(6202);
  ASSERT_NE(menu, nullptr);
  const char* popups[] = {"__VIEW__",        "__OBSERVERS__",   "__OBSERVER__",  "__ATMOSPHERICS__",
                          "__MOVABLEBODY__", "__STATICBODY__",  "__SUBWND__",    "__TRACKMANAGER__",
                          "__TRACK__",       "__INSTRUMENTS__", "__INSTRUMENT__"};
  ASSERT_EQ(menu->items.size(), std::size(popups));
  for (std::size_t i = 0; i < std::size(popups); ++i) {
    EXPECT_EQ(menu->items[i].text, popups[i]) << i;
    EXPECT_EQ(menu->PopupAt(i) != nullptr, i != 3) << i;
  }
  EXPECT_EQ(menu->items[3].id, 65535u);
  EXPECT_TRUE(menu->items[3].children.empty());
  const Entry separator{0, nullptr};
  ExpectItems(
      *menu->PopupAt(0),
      {separator, {38963, "Simulation Observers"}, separator, {38951, "Observers"}, separator});
  ExpectItems(*menu->PopupAt(1), {{38954, "&Create"}});
  ExpectItems(*menu->PopupAt(2), {{38953, "&Delete"}, separator});
  ExpectItems(*menu->PopupAt(4), {{38964, "Visible", kMenuChecked},
                                  {38955, "&Fly to Object", kMenuGrayed},
                                  separator,
                                  {38966, "Delete", kMenuGrayed},
                                  separator});
  ExpectItems(*menu->PopupAt(5),
              {{38965, "&Visible"}, {38955, "&Fly to Object"}, separator, {38925, "&Delete"}});
  ExpectItems(*menu->PopupAt(6), {{38953, "&Delete"}, {38951, "Observers"}, separator});
  ExpectItems(*menu->PopupAt(7), {{38959, "Create Track"}});
  ExpectItems(*menu->PopupAt(8), {{38962, "Delete"}, separator});
  ExpectItems(*menu->PopupAt(9), {{38967, "&Create"}});
  ExpectItems(*menu->PopupAt(10), {{38977, "Visible"}, separator, {38979, "Delete"}, separator});
}

TEST(RcuMenuTest, MainMenuPartWithMergePositions) {
  const MenuTemplate* menu = Resources().Menu(6201);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items.size(), 3u);
  EXPECT_EQ(menu->items[0].text, "&View\t300");
  EXPECT_EQ(menu->items[1].text, "Visuali&zation\t400");
  EXPECT_EQ(menu->items[2].text, "&Simulation\t500");

  const MenuItem& view = menu->items[0];
  ASSERT_EQ(view.children.size(), 3u);
  ExpectItems(view.children[0], {{38709, "&One View\t10"},
                                 {38706, "Tile &Horizontally\t20"},
                                 {38707, "Tile &Vertically\t30"},
                                 {38708, "&Four Views\t40"}});
  EXPECT_EQ(view.children[0].text, "Layout Scene &Views\t10");
  EXPECT_EQ(view.children[1].id, 0u);  // separators of this menu are items "---\t<position>"
  EXPECT_EQ(view.children[1].text, "---\t200");
  EXPECT_FALSE(view.children[1].IsSeparator());
  EXPECT_EQ(view.children[2].text, "Full Screen Mode (Extended)");

  const MenuItem& visualization = menu->items[1];
  std::vector<std::string> texts;
  for (const MenuItem& item : visualization.children) texts.push_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Re&place Scene...\t20", "---\t30", "&Render Mode\t40",
                                             "&Observers\t50", "&Atmospherics\t50", "---\t60",
                                             "Scene &Information\t70"}));
  EXPECT_EQ(MergePosition(visualization.children[3].text),
            MergePosition(visualization.children[4].text));
  ExpectItems(visualization.children[2], {{38737, "&Mixed\t10"},
                                          {38728, "&Wire\t20"},
                                          {38729, "F&lat\t30"},
                                          {38730, "&Gouraud\t40"},
                                          {38731, "Te&xtured\t50"}});
  ExpectItems(visualization.children[3],
              {{38738, "&Align Observer\t10"}, {38916, "&Create Default Observers\t20"}});
  ExpectItems(visualization.children[4], {{38908, "&Sunny\t10"},
                                          {38909, "&Hazy\t20"},
                                          {38910, "&Foggy\t30"},
                                          {38911, "S&unset\t60"},
                                          {38912, "&Night\t70"},
                                          {38923, "&Rainy\t80"},
                                          {38924, "Sn&owy\t90"},
                                          {38907, "&Custom\t100"}});

  const MenuItem& simulation = menu->items[2];
  ASSERT_EQ(simulation.children.size(), 7u);
  EXPECT_EQ(simulation.children[3].text, "St&ore Buffered Frames...\t40");
  EXPECT_EQ(simulation.children[4].text, "Export &Video...\t50");
  ExpectItems(simulation.children[6], {{38717, "<&None>\t1"},
                                       {38718, "List of Simulation Data Points"},
                                       Entry{0, nullptr},
                                       {38716, "&Customize...\t200"}});
  for (std::uint32_t command :
       {38706u, 38707u, 38708u, 38709u, 38714u, 38715u, 38716u, 38717u, 38718u, 38728u,
        38729u, 38730u, 38731u, 38736u, 38737u, 38738u, 38743u, 38900u, 38907u, 38908u,
        38909u, 38910u, 38911u, 38912u, 38916u, 38919u, 38920u, 38923u, 38924u}) {
    EXPECT_NE(menu->FindCommand(command), nullptr) << command;
  }
}

TEST(RcuMenuTest, SmallContextMenus) {
  const MenuTemplate* experiment = Resources().Menu(6524);
  ASSERT_NE(experiment, nullptr);
  ASSERT_NE(experiment->FindPopup("__EXPERIMENT_CONTEXT__"), nullptr);
  ExpectItems(*experiment->PopupAt(0), {{38740, "Reload Scene"}});
  const MenuTemplate* tool = Resources().Menu(6587);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->items[0].text, "_IDR_POPUP_TOOLWNDBASE_");
  ExpectItems(*tool->PopupAt(0), {{38956, "&Refresh"}});
}

// ----- Toolbars and images ------------------------------------------------------------------

TEST(RcuToolbarTest, EachToolbarIsOneButtonWithItsCommandAndImage) {
  const std::pair<std::uint32_t, std::uint32_t> map[] = {
      {6662, 6246},  {6669, 38714}, {6670, 38715}, {6671, 38709}, {6672, 38706}, {6673, 38707},
      {6674, 38708}, {6675, 38738}, {6676, 6763},  {6677, 6764},  {6678, 38920}, {6679, 38921},
      {6714, 38954}, {6715, 38953}, {6716, 38959}, {6717, 38962}, {6719, 38966}, {6721, 38967},
      {6722, 38979}, {6731, 6740},  {6732, 6247},  {6733, 6750},  {6734, 38736}, {6735, 38740},
      {6736, 38900}, {6737, 38955}, {6756, 38745}, {6757, 38749}, {6758, 38751}, {6759, 38746},
      {6760, 38748}, {6761, 38750}, {6762, 38747}};
  EXPECT_EQ(Resources().Count(ResourceType::kToolbar), std::size(map));
  for (const auto& [toolbar_id, command] : map) {
    SCOPED_TRACE(toolbar_id);
    const ToolbarTemplate* toolbar = Resources().Toolbar(toolbar_id);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->commands, std::vector<std::uint32_t>{command});
    EXPECT_EQ(toolbar->button_width, 16);
    EXPECT_EQ(toolbar->button_height, 15);
    const ImageData* png = Resources().Png(toolbar_id);
    ASSERT_NE(png, nullptr);
    auto image = DecodePng(png->bytes.data(), png->bytes.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 15);
  }
}

TEST(RcuImageTest, EveryListedPngAndBitmapDecodes) {
  const std::vector<std::uint32_t> pngs =
      Ids({{6206, 6206},   {6245, 6245},  {6284, 6284}, {6289, 6290}, {6293, 6293}, {6297, 6298},
           {6502, 6502},   {6504, 6504},  {6507, 6508}, {6514, 6514}, {6516, 6516}, {6518, 6518},
           {6520, 6520},   {6522, 6522},  {6586, 6588}, {6592, 6592}, {6662, 6663}, {6669, 6679},
           {6700, 6717},   {6719, 6722},  {6725, 6725}, {6731, 6737}, {6741, 6753}, {6756, 6762},
           {38740, 38740}, {50000, 50003}});
  ASSERT_EQ(pngs.size(), 89u);
  std::vector<std::uint32_t> actual;
  for (const ResourceId& id : Resources().Ids(ResourceType::kPng)) actual.push_back(id.Number());
  EXPECT_EQ(actual, pngs);
  auto decodes = [](const ImageData* data) {
    if (data == nullptr) return false;
    std::string error;
    auto image = DecodePng(data->bytes.data(), data->bytes.size(), &error);
    EXPECT_TRUE(image) << error;
    return image && image->width >= 16 && image->height >= 15;
  };
  for (std::uint32_t id : pngs) EXPECT_TRUE(decodes(Resources().Png(id))) << id;
  EXPECT_EQ(Resources().Count(ResourceType::kBitmap), 4u);
  for (std::uint32_t id = 6765; id <= 6768; ++id) {
    EXPECT_TRUE(decodes(Resources().Bitmap(id))) << id;
  }
}

// ----- Dialogs ------------------------------------------------------------------------------

struct DialogInventory {
  ResourceId id;
  const char* caption;
  int cx;
  int cy;
  std::size_t controls;
};

TEST(RcuDialogTest, InventoryCaptionsSizesAndControlCounts) {
  const DialogInventory inventory[] = {{"IDD_PROPPAGE_SIMULATION", "", 250, 110, 1},
                                       {6203, "", 164, 65, 7},
                                       {6205, "", 219, 71, 21},
                                       {6206, "", 192, 146, 21},
                                       {6214, "General", 162, 99, 6},
                                       {6216, "Hardware", 195, 81, 10},
                                       {6217, "Simulation Control", 236, 157, 2},
                                       {6219, "File", 192, 71, 10},
                                       {6222, "", 306, 166, 11},
                                       {6224, "Scene Information", 379, 199, 4},
                                       {6225, "Observer Assignment", 161, 142, 6},
                                       {6226, "Observer Assignment", 161, 142, 7},
                                       {6567, "", 205, 127, 2},
                                       {6568, "", 307, 192, 13},
                                       {6569, "", 250, 110, 13},
                                       {6623, "Video Export Properties", 262, 175, 32},
                                       {6631, "Video Generation", 320, 20, 4},
                                       {6677, "Network", 184, 150, 16},
                                       {6678, "NORDAXIS", 279, 201, 16},
                                       {6686, "Save Track Simulation Data", 281, 59, 4},
                                       {6687, "", 320, 208, 7},
                                       {6688, "NORDAXIS", 279, 135, 3},
                                       {6689, "ORVU", 279, 201, 16},
                                       {6690, "Hardware-Net", 195, 81, 10},
                                       {6691, "ORVU", 279, 135, 3}};
  for (const DialogInventory& d : inventory) {
    SCOPED_TRACE(d.id.ToString());
    const DialogTemplate* dialog = Resources().Dialog(d.id);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, d.caption);
    EXPECT_EQ(dialog->rect.cx, d.cx);
    EXPECT_EQ(dialog->rect.cy, d.cy);
    EXPECT_EQ(dialog->controls.size(), d.controls);
    EXPECT_EQ(dialog->font_name, d.id == ResourceId(6687) ? "MS Shell Dlg" : "MS Sans Serif");
    EXPECT_EQ(dialog->font_size, 8);
  }
}

struct ControlSpec {
  std::int32_t id;
  const char* class_name;
  const char* text;  // nullptr: not checked
  std::uint32_t style_bits = 0;
};

void ExpectControls(const ResourceId& dialog_id, const std::vector<ControlSpec>& specs) {
  const DialogTemplate* dialog = Resources().Dialog(dialog_id);
  ASSERT_NE(dialog, nullptr) << dialog_id.ToString();
  for (const ControlSpec& spec : specs) {
    SCOPED_TRACE(dialog_id.ToString() + " control " + std::to_string(spec.id));
    const DialogControl* control = dialog->FindControl(spec.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->class_name, spec.class_name);
    if (spec.text) {
      EXPECT_EQ(control->text, spec.text);
    }
    EXPECT_EQ(control->style & spec.style_bits, spec.style_bits);
  }
}

bool HasLabel(const ResourceId& dialog_id, const std::string& text) {
  for (const DialogControl& control : Resources().Dialog(dialog_id)->controls) {
    if (control.text == text) return true;
  }
  return false;
}

TEST(RcuDialogTest, NetworkSettingsPage) {
  using namespace style;
  ExpectControls(6677, {{6591, kClassButton, "Edit network settings", BS_AUTOCHECKBOX},
                        {6588, kClassEdit, "", ES_NUMBER | WS_DISABLED},
                        {6589, kClassEdit, "", ES_NUMBER | WS_DISABLED},
                        {6590, kClassEdit, "", ES_NUMBER | WS_DISABLED},
                        {6602, kClassComboBox, nullptr, CBS_DROPDOWNLIST | CBS_SORT},
                        {6604, kClassEdit, nullptr, ES_NUMBER | ES_RIGHT},
                        {6607, kClassStatic, "100000", SS_RIGHT}});
  for (const char* label : {"Port #1:", "Port #2:", "Port #3:", "Network card:",
                            "&Stream buffer size:", "[frames]", "Frame buffer size:"}) {
    EXPECT_TRUE(HasLabel(6677, label)) << label;
  }
  EXPECT_EQ(Resources().Dialog(6677)->controls[0].style & BS_TYPEMASK, BS_GROUPBOX);
}

TEST(RcuDialogTest, ConfigureExperimentPage) {
  using namespace style;
  ExpectControls(6687, {{6704, kClassStatic, nullptr, WS_BORDER},
                        {6702, kClassButton, "Select Scene Config ...", 0},
                        {6707, kClassButton, "Create default observers", BS_AUTOCHECKBOX},
                        {6709, kClassListBox, nullptr, LBS_MULTIPLESEL | LBS_SORT | WS_DISABLED},
                        {6578, kClassStatic,
                         "Select a scene configuration file (*.xml) from an experiment folder "
                         "created with Kinetra 3.0 or later.\nThen you can choose which movables "
                         "should have default observers.",
                         0}});
  EXPECT_TRUE(HasLabel(6687, "Choose movables to create default observers for."));
}

TEST(RcuDialogTest, VisualizationRendererAndFullscreenPages) {
  using namespace style;
  ExpectControls(6222, {{6502, kClassTrackbar, nullptr, 0},
                        {6721, kClassComboBox, nullptr, CBS_DROPDOWNLIST},
                        {6745, kClassEdit, nullptr, ES_READONLY},
                        {6746, kClassEdit, nullptr, ES_READONLY}});
  for (const char* label :
       {"&Mouse sensitivity", "Render mode", "Select mode:",
        "Changing the render mode may need some modifications in the "
        "graphic card. Refer to the online help for details",
        "3-D &object library path", "Varnholt objects path", "Customer objects path"}) {
    EXPECT_TRUE(HasLabel(6222, label)) << label;
  }
  EXPECT_EQ(Resources().Dialog(6222)->help_id, 6222u);
  const DialogInitData* init = Resources().DialogInit(6222);
  ASSERT_NE(init, nullptr);
  ASSERT_EQ(init->entries.size(), 2u);
  EXPECT_EQ(init->entries[0].control_id, 6721);
  EXPECT_EQ(init->entries[0].text, "Performance");
  EXPECT_EQ(init->entries[1].text, "Quality");
  EXPECT_EQ(init->entries[1].action, DialogInitAction::kComboAddString);

  ExpectControls(
      6567, {{6600, kClassTreeView, nullptr, 0}, {6601, kClassButton, "Generate &Log File", 0}});
  EXPECT_EQ(Resources().Dialog(6567)->help_id, 6567u);

  ExpectControls(6568,
                 {{6727, kClassButton, "Span view across all available screens", BS_AUTOCHECKBOX},
                  {6737, kClassButton, "Individual configuration", BS_GROUPBOX},
                  {6736, kClassStatic,
                   "Select the screens to use in a fullscreen view from the list below. "
                   "You can change the order with the up and down buttons.",
                   0},
                  {6730, kClassListBox, nullptr, LBS_MULTIPLESEL},
                  {6728, kClassListBox, nullptr, 0},
                  {6738, kClassButton, nullptr, BS_OWNERDRAW},
                  {6739, kClassButton, nullptr, BS_OWNERDRAW},
                  {6740, kClassButton, nullptr, BS_OWNERDRAW},
                  {6741, kClassButton, nullptr, BS_OWNERDRAW},
                  {6742, kClassButton, "Test", 0}});
  EXPECT_EQ(Resources().Dialog(6568)->FindControl(6728)->style & LBS_MULTIPLESEL, 0u);
  for (const char* label : {"Fullscreen Configuration", "Available displays", "Used displays"}) {
    EXPECT_TRUE(HasLabel(6568, label)) << label;
  }
}

TEST(RcuDialogTest, VideoDialogs) {
  using namespace style;
  ExpectControls(6623, {{6610, kClassEdit, nullptr, 0},
                        {6611, kClassEdit, nullptr, 0},
                        {6655, kClassEdit, nullptr, ES_READONLY},
                        {6618, kClassEdit, nullptr, 0},
                        {6619, kClassEdit, nullptr, 0},
                        {6612, kClassEdit, nullptr, 0},
                        {6613, kClassEdit, nullptr, 0},
                        {6615, kClassEdit, nullptr, ES_READONLY},
                        {6640, kClassUpDown, nullptr, 0},
                        {6641, kClassUpDown, nullptr, 0},
                        {6682, kClassUpDown, nullptr, 0},
                        {6642, kClassUpDown, nullptr, 0},
                        {6643, kClassUpDown, nullptr, 0},
                        {6645, kClassUpDown, nullptr, 0},
                        {6646, kClassUpDown, nullptr, 0},
                        {6644, kClassButton, "Aspect ratio [4:3]", BS_AUTOCHECKBOX},
                        {6614, kClassComboBox, nullptr, 0},
                        {6200, kClassButton, "&Browse", 0},
                        {6201, kClassButton, "&Generate", BS_DEFPUSHBUTTON},
                        {2, kClassButton, "&Cancel", 0},
                        {6203, kClassButton, "&Help", 0},
                        {6647, kClassStatic, "", 0}});
  EXPECT_TRUE(HasLabel(6623, "Resolution"));
  ExpectControls(6631, {{1, kClassButton, "Stop", 0},
                        {6629, kClassProgress, nullptr, 0},
                        {6630, kClassStatic, "Processing frame: ", 0},
                        {6641, kClassStatic, "0", 0}});
}

TEST(RcuDialogTest, WindowsAndSmallDialogsHaveTheirControls) {
  using namespace style;
  ExpectControls(6205, {{6279, kClassEdit, nullptr, ES_RIGHT},
                        {6280, kClassEdit, nullptr, ES_RIGHT | ES_READONLY},
                        {6655, kClassEdit, nullptr, ES_READONLY},
                        {6681, kClassUpDown, nullptr, UDS_ARROWKEYS},
                        {6241, kClassComboBox, nullptr, CBS_DROPDOWNLIST | CBS_SORT},
                        {6242, kClassButton, "...", 0}});
  for (std::int32_t button :
       {38745, 38746, 38752, 38747, 38750, 38751, 38753, 38748, 38749, 38743}) {
    ExpectControls(6205, {{button, kClassButton, nullptr, BS_OWNERDRAW | WS_DISABLED}});
  }
  ExpectControls(6206, {{6237, kClassEdit, nullptr, ES_READONLY},
                        {6238, kClassComboBox, nullptr, CBS_DROPDOWNLIST},
                        {6239, kClassListView, nullptr, LVS_REPORT | WS_DISABLED},
                        {6240, kClassListView, nullptr, LVS_REPORT | WS_DISABLED},
                        {6245, kClassEdit, "0.0", ES_RIGHT | ES_READONLY},
                        {6243, kClassButton, "Euler", BS_AUTORADIOBUTTON},
                        {6244, kClassButton, "Roll, Pitch, Yaw", BS_AUTORADIOBUTTON},
                        {6249, kClassButton, "Degrees", BS_AUTORADIOBUTTON},
                        {6250, kClassButton, "Radians", BS_AUTORADIOBUTTON}});
  ExpectControls(6214, {{6655, kClassEdit, nullptr, ES_RIGHT},
                        {6656, kClassEdit, nullptr, ES_RIGHT},
                        {6684, kClassEdit, nullptr, ES_RIGHT}});
  ExpectControls(6225, {{6526, kClassStatic, nullptr, 0},
                        {6527, kClassListView, "List1", 0},
                        {6528, kClassComboBox, nullptr, 0},
                        {1, kClassButton, "OK", 0},
                        {6563, kClassButton, "Help", 0}});
  ExpectControls(6224, {{6291, kClassEdit, nullptr, 0},
                        {1, kClassButton, "&OK", 0},
                        {6504, kClassButton, "&Update", 0},
                        {6563, kClassButton, "Help", 0}});
  ExpectControls(6686, {{6689, kClassButton, "Yes", 0},
                        {6690, kClassButton, "No", 0},
                        {6691, kClassButton, "No to &All", 0},
                        {6687, kClassStatic, nullptr, 0}});
}

struct ManagerSpec {
  std::uint32_t dialog;
  std::int32_t tab;
  std::int32_t apply;
  std::int32_t page_area;
  std::int32_t help;
  std::vector<std::uint32_t> pages;
};

TEST(RcuDialogTest, TabPagePropertyDialogsHaveTheirFrameworkControlsAndPages) {
  const ManagerSpec managers[] = {
      {6541, 6554, 6552, 6555, 6564, {6542, 6543, 6544}},
      {6204, 6261, 6259, 6262, 6563, {6210, 6211, 6212}},
      {6201, 6208, 6299, 6218, 6563, {6202}},
      {6566, 6208, 6219, 6218, 6563, {6207}},
      {6684, 6208, 6299, 6218, 6563, {6679, 6680, 6681, 6682, 6683}},
  };
  for (const ManagerSpec& m : managers) {
    ExpectControls(m.dialog, {{m.tab, kClassTabControl, nullptr, 0},
                              {2, kClassButton, nullptr, 0},
                              {m.apply, kClassButton, nullptr, 0},
                              {m.help, kClassButton, nullptr, 0}});
    const DialogTemplate* dialog = Resources().Dialog(m.dialog);
    ASSERT_NE(dialog->FindControl(m.page_area), nullptr) << m.dialog;
    for (std::uint32_t page : m.pages) {
      const DialogTemplate* child = Resources().Dialog(page);
      ASSERT_NE(child, nullptr) << page;
      EXPECT_NE(child->style & style::WS_CHILD, 0u) << page;
    }
  }
  using namespace style;
  ExpectControls(6201, {{6209, kClassEdit, nullptr, 0},
                        {6529, kClassButton, nullptr, BS_AUTOCHECKBOX},
                        {6232, kClassComboBox, nullptr, CBS_DROPDOWNLIST},
                        {6233, kClassComboBox, nullptr, CBS_DROPDOWNLIST}});
  for (std::int32_t id : {6229, 6231, 6220, 6225, 6226, 6227}) {
    ExpectControls(6202, {{id, kClassEdit, nullptr, 0}});
  }
  ExpectControls(6566, {{6209, kClassEdit, nullptr, 0}});
  ExpectControls(6207, {{6223, kClassEdit, nullptr, 0}});
  ExpectControls(
      6204, {{6263, kClassComboBox, nullptr, CBS_DROPDOWNLIST}, {6264, kClassStatic, nullptr, 0}});
  for (std::int32_t id : {6254, 6255, 6256, 6257, 6258, 6260}) {
    ExpectControls(6210, {{id, kClassEdit, nullptr, 0}});
  }
  for (std::int32_t id : {6270, 6271, 6272, 6273, 6274}) {
    ExpectControls(6211, {{id, kClassButton, nullptr, BS_AUTORADIOBUTTON}});
  }
  ExpectControls(6211,
                 {{6275, kClassEdit, nullptr, 0}, {6674, kClassButton, nullptr, BS_OWNERDRAW}});
  for (std::int32_t id : {6276, 6277, 6278}) ExpectControls(6212, {{id, kClassEdit, nullptr, 0}});
  ExpectControls(6542, {{6583, kClassButton, nullptr, BS_AUTOCHECKBOX},
                        {6582, kClassEdit, nullptr, 0},
                        {6576, kClassComboBox, nullptr, CBS_DROPDOWNLIST},
                        {6575, kClassButton, nullptr, BS_OWNERDRAW}});
  ExpectControls(6543, {{6533, kClassEdit, nullptr, 0},
                        {6535, kClassEdit, nullptr, 0},
                        {6577, kClassTrackbar, nullptr, 0},
                        {6578, kClassTrackbar, nullptr, 0},
                        {6579, kClassButton, nullptr, BS_OWNERDRAW}});
  for (std::int32_t id : {6570, 6571, 6572, 6573}) {
    ExpectControls(6544, {{id, kClassButton, nullptr, 0}});
  }
  for (std::int32_t id : {6692, 6232, 6238, 6234}) {
    ExpectControls(6684, {{id, kClassComboBox, nullptr, CBS_DROPDOWNLIST}});
  }
  ExpectControls(6684, {{6209, kClassEdit, nullptr, 0}});
  for (std::int32_t id : {6695, 6696, 6651, 6650})
    ExpectControls(6679, {{id, kClassEdit, nullptr, 0}});
  for (std::int32_t id : {6642, 6643, 6644, 6645, 6646}) {
    ExpectControls(6680, {{id, kClassEdit, nullptr, 0}});
  }
  ExpectControls(6681, {{6697, kClassEdit, nullptr, 0},
                        {6698, kClassEdit, nullptr, 0},
                        {6675, kClassButton, nullptr, BS_OWNERDRAW},
                        {6676, kClassButton, nullptr, BS_OWNERDRAW},
                        {6677, kClassButton, nullptr, BS_OWNERDRAW}});
  ExpectControls(6682, {{6648, kClassEdit, nullptr, 0},
                        {6647, kClassEdit, nullptr, 0},
                        {6699, kClassButton, nullptr, BS_AUTOCHECKBOX}});
  for (std::int32_t id = 38968; id <= 38976; ++id) {
    ExpectControls(6682, {{id, kClassButton, nullptr, BS_OWNERDRAW}});
  }
  ExpectControls(6683, {{6676, kClassButton, nullptr, BS_OWNERDRAW},
                        {6700, kClassButton, nullptr, BS_OWNERDRAW},
                        {6701, kClassButton, nullptr, BS_AUTOCHECKBOX}});
}

}  // namespace
}  // namespace kt::res
