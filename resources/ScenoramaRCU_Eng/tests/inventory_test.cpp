// The resource inventory: the library holds every resource of its resource files (the id lists
// are read from those files), every named id of scenorama/ids.h, the exact texts the component
// relies on, and the menu structure, dialogs, toolbars and images.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "icon_painter.h"
#include "kt/base/text.h"
#include "kt/res/script.h"
#include "kt/res/styles.h"
#include "library_fixture.h"
#include "scenorama/ids.h"

namespace kt::res {
namespace {

using testing::Resources;
namespace ids = scenorama::ids;

// The resources of the library's resource files (KT_RCU_SOURCE_DIR), parsed as the resource
// compiler parses them.
const ResourceSet& FromResourceFiles() {
  // The set is built once, at the first call, and shared by the later ones. It lives on the heap
  // and is not deleted, so pointers into it stay valid until the process ends. The lambda runs
  // inside the first test that asks for the set, and a parse error is reported there as that
  // test's failure.
  static const ResourceSet* set = [] {
    auto* all = new ResourceSet;
    ScriptOptions options;
    options.base_folder = KT_RCU_SOURCE_DIR;
    // Images made through this hook are later compared with the library's byte by byte, so the
    // painter has to give the same bytes for the same input on each run.
    options.image_maker = PaintIcon;
    // The five files are read in turn into one set. EXPECT lets the loop go on after a bad file,
    // so one run reports the errors of the others too; ASSERT could not be used here, since the
    // lambda returns a value.
    for (const char* name :
         {"strings.txt", "menus.txt", "dialogs.txt", "toolbars.txt", "images.txt"}) {
      const std::string path = std::string(KT_RCU_SOURCE_DIR) + "/" + name;
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      std::string error;
      // The stream is tested first: when the file could not be opened the parser is not called,
      // and the message is then empty because error was not filled.
      EXPECT_TRUE(in && ParseResourceScript(text.str(), path, all, options, &error)) << error;
    }
    return all;
  }();
  return *set;
}

// Works in two passes. The id lists of the eight types are compared first, which shows both
// missing and extra resources; then the content is compared for strings, dialogs, accelerators and
// PNG images. Menus, toolbars, bitmaps and dialog-init data are matched by id alone in this test,
// and the tests below look into some of them.
TEST(RcuInventoryTest, LibraryHoldsEveryResourceOfItsFilesAndNothingElse) {
  const ResourceType types[] = {ResourceType::kString,  ResourceType::kMenu,
                                ResourceType::kDialog,  ResourceType::kDialogInit,
                                ResourceType::kToolbar, ResourceType::kPng,
                                ResourceType::kBitmap,  ResourceType::kAccelerators};
  for (ResourceType type : types) {
    SCOPED_TRACE(ResourceTypeName(type));
    // Two empty lists would compare equal, so the next check would say nothing if a type had been
    // lost on both sides.
    EXPECT_FALSE(FromResourceFiles().Ids(type).empty());
    EXPECT_EQ(Resources().Ids(type), FromResourceFiles().Ids(type));
  }
  for (const ResourceId& id : FromResourceFiles().Ids(ResourceType::kString)) {
    const std::string* text = Resources().String(id.Number());
    // ASSERT ends the test here because the next line dereferences the pointer; the value checks
    // use EXPECT so that one run lists the differing texts together.
    ASSERT_NE(text, nullptr) << id.ToString();
    EXPECT_EQ(*text, *FromResourceFiles().String(id.Number())) << id.ToString();
  }
  for (const ResourceId& id : FromResourceFiles().Ids(ResourceType::kDialog)) {
    const DialogTemplate* dialog = Resources().Dialog(id);
    ASSERT_NE(dialog, nullptr) << id.ToString();
    // Caption and control count stand in for the whole template: a control that changed its place
    // or style does not show here.
    EXPECT_EQ(dialog->caption, FromResourceFiles().Dialog(id)->caption) << id.ToString();
    EXPECT_EQ(dialog->controls.size(), FromResourceFiles().Dialog(id)->controls.size())
        << id.ToString();
  }
  for (const ResourceId& id : FromResourceFiles().Ids(ResourceType::kAccelerators)) {
    ASSERT_NE(Resources().Accelerators(id), nullptr) << id.ToString();
    EXPECT_EQ(Resources().Accelerators(id)->entries, FromResourceFiles().Accelerators(id)->entries)
        << id.ToString();
  }
  for (const ResourceId& id : FromResourceFiles().Ids(ResourceType::kPng)) {
    ASSERT_NE(Resources().Png(id), nullptr) << id.ToString();
    // The stored bytes are compared, not the decoded pixels, so a change in the PNG compression
    // shows up here as well as a changed picture.
    EXPECT_EQ(Resources().Png(id)->bytes, FromResourceFiles().Png(id)->bytes) << id.ToString();
  }
}

// Every string the component names (and so relies on) is in the library, not empty.
TEST(RcuStringTableTest, HoldsEveryNamedString) {
  // An empty list would let the loop pass without checking a single string.
  ASSERT_GT(std::size(ids::kNamedStrings), 0u);
  for (std::uint32_t id : ids::kNamedStrings) {
    const std::string* text = Resources().String(id);
    ASSERT_NE(text, nullptr) << id;
    EXPECT_FALSE(text->empty()) << id;
  }
}

// One expected text and the number it is stored under. The text is a C string, so the comparison
// with the stored std::string covers the length as well as the characters up to the terminating
// NUL.
struct QuotedString {
  std::uint32_t id;
  const char* text;
};

// The texts the component relies on as they are (names it looks up, labels it compares).
TEST(RcuStringTableTest, QuotedTextsAreExact) {
  // The texts are compared character by character, so a trailing space as in "Vendor: ", a bar
  // between list entries, an & before a letter and the placeholders %1, %s and %d count. In
  // kDocumentTemplate the empty fields count too: its text has eight newlines, three of them in a
  // row after .xml. Adjacent literals are joined by the compiler without a space or newline
  // between them. A changed resource text needs the same change here.
  const QuotedString cases[] = {
      {ids::str::kViewsLabel, "Views"},
      {ids::str::kObserversLabel, "Observers"},
      {ids::str::kAtmosphericsLabel, "Atmospherics"},
      {ids::str::kMovableObjectsLabel, "Movable Objects"},
      {ids::str::kStaticObjectsLabel, "Static Objects"},
      {ids::str::kObserverBehaviours,
       "Free|Fixed_Inertial|Fixed_to_Object|Follow_Driver|Follow_Driver_Smooth|"
       "Follow_Rotation|Follow_Translation|Follow_X_Translation|Follow_Y_Translation"},
      {ids::str::kSunLightNode, "__SYSTEM_LIGHT_DIRECTED__"},
      {ids::str::kRootNode, "__SYSTEM_NODE_ROOT__"},
      {ids::str::kSceneRootNode, "__SYSTEM_NODE_SCENEROOT__"},
      {ids::str::kSystemNode, "__SYSTEM_NODE_SYSTEM__"},
      {ids::str::kStaticGroupNode, "__SYSTEM_NODE_STATICGROUP__"},
      {ids::str::kMovablesGroupNode, "__SYSTEM_NODE_MOVABLESGROUP__"},
      {ids::str::kNotConnected, "Not connected"},
      {ids::str::kMissingObjectObservers,
       "The following observers are attached to the missing object: %1:"},
      {ids::str::kReloadScene, "Reload Scene"},
      {ids::str::kObserversToConnect,
       "The following observers will be connected with the selected movable object:"},
      {ids::str::kNavigatorPane, "Scene Navigator"},
      {ids::str::kMotionPlayerPane, "Motion Player"},
      {ids::str::kConfigureExperiment, "Configure Experiment"},
      {ids::str::kVisualization, "Visualization"},
      {ids::str::kDocumentTemplate,
       "\nScene Config File \nKinetra Scene Config\nScene Config Files (*.xml)\n.xml\n\n\n"
       "21666\n"},
      {ids::str::kMotionDiagnosticsPane, "Motion Diagnostics"},
      {ids::str::kInstrumentsLabel, "Instruments"},
      {ids::str::kInstrumentKinds, "Numeric|Gauge|Bar|LED"},
      {ids::str::kDataStreamSelectorPane, "Data Stream Selector"},
      {ids::str::kTopLeftPane, "Top Left"},
      {ids::str::kTopRightPane, "Top Right"},
      {ids::str::kBottomLeftPane, "Bottom Left"},
      {ids::str::kBottomRightPane, "Bottom Right"},
      {ids::str::kScenoramaToolbar, "Scenorama Toolbar"},
      {ids::str::kFogExponential, "exponential"},
      {ids::str::kFogExponentialSquared, "exponential-squared"},
      {ids::str::kFogLinear, "linear"},
      {ids::str::kNoMotionData, "No motion data available."},
      {ids::str::kMotionData, "Motion data"},
      {ids::str::kDisconnect, "Disconnect"},
      {ids::str::kDuplicatePorts, "You entered duplicate ports. Each port must be unique."},
      {ids::str::kInvalidInput, "Invalid input"},
      {ids::str::kInvalidPort,
       "You entered an invalid port number. Valid port numbers range from 1025 to 65535"},
      {ids::str::kDataStreamColumn, "Data Stream"},
      {ids::str::kUnitColumn, "Unit"},
      {ids::str::kTypeColumn, "Type"},
      {ids::str::kDeleteObserverQuestion, "Do you really want to delete observer: \"%s\" ?"},
      {ids::str::kRendererPage, "Renderer"},
      {ids::str::kDeleteInstrumentQuestion, "Do you really want to delete instrument: \"%s\"?"},
      {ids::str::kSignalData, "Signal data"},
      {ids::str::kVideoMemoryInformation, "Video Memory Information"},
      {ids::str::kOpenGlDriverCapabilities, "OpenGL Driver Capabilities"},
      {ids::str::kVendorLabel, "Vendor: "},
      {ids::str::kRendererLabel, "Renderer: "},
      {ids::str::kVersionLabel, "Version: "},
      {ids::str::kSystemOpenGlInformation, "System OpenGL Information"},
      {ids::str::kNoHardwareAcceleration, " (No hardware acceleration)"},
      {ids::str::kValueOutOfRange, "You must enter a value between %1 and %2."},
      {ids::str::kVideoCaption, "Kinetra"},
      {ids::str::kVideoCodecMissing, "Video codec missing."},
      {ids::str::kWidthCutOff,
       "You entered a width greater than the maximum of %1. The width has been cut off at "
       "%1. "},
      {ids::str::kHeightCutOff,
       "You entered a height greater than the maximum of %1. The heighthas been cut off "
       "at %1. "},
      {ids::str::kWidthRaised,
       "You entered a width less than the minimum of %1. The width has been set to the "
       "minimum."},
      {ids::str::kHeightRaised,
       "You entered a height less than the minimum of %1. The height has been set to the "
       "minimum."},
      {ids::str::kTracksLabel, "Tracks"},
      {ids::str::kTrackCaption, "Kinetra"},
      {ids::str::kDeleteTrackQuestion, "Are you sure you want to delete the track?"},
      {ids::str::kSimulatorTrackSource, "Simulator"},
      {ids::str::kFrameBufferSizes, "Frame buffer sizes"},
      {ids::str::kRestartForChanges, "You must restart Kinetra for the changes to take effect."},
      {ids::str::kSaveTrackQuestion, "Do you want to save the simulation data of track %1?"},
      {ids::str::kSimulationGroup, "Simulation"},
      {ids::str::kMotionControlGroup, "Motion Control"},
      {ids::str::kViewsGroup, "Views"},
      {ids::str::kCustomizeDataSource, "Customize Data Source"},
      {ids::str::kSceneFolder, "Scene"},
      {ids::str::kMotionDataFolder, "Motion Data"},
      {ids::str::kImportedFolder, "Imported"},
      {ids::str::kVersion, "Version"},
      {ids::str::kReloadingScene, "Reloading scene"},
      {ids::str::kReplacingScene, "Replacing scene"},
      {ids::str::kLoadingSceneFile, "Loading scene file "},
      {ids::str::kLoadingSimulationData, "Loading simulation data...."},
      {ids::str::kParsingObjectFile, "Parsing object file"},
      {ids::str::kFrameOfFrames, "Frame %d of %d"},
      {ids::str::kStoringSimulationData, "Storing simulation data"},
      {ids::str::kLoadingFrame, "Loading frame %d"},
      {ids::str::kStereoFullscreen, "Stereo Fullscreen"},
      {ids::str::kSingleFullscreen, "Single Fullscreen"},
      {ids::str::kStartSimulationPrompt, "Starts the simulation.\nStart Simulation"},
      {ids::str::kAlignObserverPrompt, "Places your view upright and level in the world.\nAlign"},
      {ids::str::kReloadScenePrompt, "Reloads the scene configuration file.\nReload Scene"},
      {ids::str::kStopReplayPrompt, "Stops buffered frame visualization.\nStop Replay"},
      {ids::str::kShowNavigatorPanePrompt,
       "Shows the Scene Navigator window and brings it to the front."},
      {ids::str::kShowMotionPlayerPanePrompt,
       "Shows the Motion Player window and bring it to front."},
      {ids::str::kShowDiagnosticsPanePrompt,
       "Shows the Motion Player window and brings it to the front."},
      {ids::str::kShowSelectorPanePrompt,
       "Shows the Motion Diagnostics window and brings it to the front."},
      {ids::str::kExportVideoPrompt, "Exports Video"},
      {ids::str::kReplaceScenePrompt,
       "Replaces the current scene configuration file..\nReplace Scene"},
      {ids::str::kFullScreenExtendedPrompt, "Toggles full screen mode."},
      {ids::str::kPresetsPage, "&Presets"},
      {ids::str::kLightsPage, "&Lights"},
      {ids::str::kFogPage, "&Fog/Visibility"},
  };
  for (const QuotedString& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string* text = Resources().String(c.id);
    // A missing string ends the test at once, so the rows after it are not looked at; a different
    // text is reported and the loop continues. The trace above names the id in either case.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, c.text);
  }
}

TEST(RcuStringTableTest, ObserverBehavioursAreNineAndNavigatorPlaceholderHasTwoLines) {
  // Nine parts mean eight bars in the text; "Free|Fixed_Inertial", for example, would be one bar
  // and two parts.
  EXPECT_EQ(Split(*Resources().String(6221), '|').size(), 9u);
  const std::string placeholder = *Resources().String(6210);
  // Just the first line is compared. "No scene open." has 14 characters, so the newline is found
  // at position 14 and substr(0, 14) cuts off the rest.
  EXPECT_EQ(placeholder.substr(0, placeholder.find('\n')), "No scene open.");
}

TEST(RcuStringTableTest, PromptsWithoutTooltipAndWithTooltip) {
  // A newline splits such a string into a prompt and a tooltip: "Starts the simulation." comes
  // before it and "Start Simulation" after it. The ids of this first list must hold a prompt
  // alone, those of the second must have the newline. An id added to either list has to exist in
  // the library, since the result is dereferenced directly.
  for (std::uint32_t id : {38733u, 38760u, 38761u, 38762u, 38763u, 38900u, 38908u, 38909u, 38910u,
                           38911u, 38912u, 38920u, 38923u, 38924u}) {
    EXPECT_EQ(Resources().String(id)->find('\n'), std::string::npos) << id;
  }
  for (std::uint32_t id : {38706u, 38707u, 38708u, 38709u, 38714u, 38715u, 38716u, 38728u, 38736u,
                           38738u, 38740u, 38743u, 38745u, 38753u, 38907u, 38919u}) {
    // A position other than npos is enough to pass; how many newlines there are and what follows
    // them is not looked at.
    EXPECT_NE(Resources().String(id)->find('\n'), std::string::npos) << id;
  }
}

// ----- Menus --------------------------------------------------------------------------------

struct Entry {
  // Rows are written in menu order and matched by position. For a separator row, the id and flags
  // are not compared.
  std::uint32_t id;  // 0 for separators
  const char* text;  // nullptr for separators
  // Zero means that the item must have no flags, not that they are ignored: an item that became
  // grayed or checked fails a row that leaves this out.
  std::uint32_t flags = 0;
};

// Compares one level of a popup, item by item in order; a nested popup needs its own call with the
// child as popup. The size is checked with ASSERT first, since the loop indexes children by the
// positions of expected and would run past the end of a shorter menu.
void ExpectItems(const MenuItem& popup, const std::vector<Entry>& expected) {
  ASSERT_EQ(popup.children.size(), expected.size()) << popup.text;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(popup.text + " item " + std::to_string(i));
    const MenuItem& item = popup.children[i];
    if (expected[i].text == nullptr) {
      EXPECT_TRUE(item.IsSeparator());
      // Keeps the null text of a separator row away from the string comparison below, which needs
      // a valid C string.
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
  // The order matters, because the popups are fetched by index below: __VIEW__ is 0 and
  // __INSTRUMENT__ is 10. A popup inserted in the middle would shift those after it.
  const char* popups[] = {"__VIEW__",        "__OBSERVERS__",   "__OBSERVER__",  "__ATMOSPHERICS__",
                          "__MOVABLEBODY__", "__STATICBODY__",  "__SUBWND__",    "__TRACKMANAGER__",
                          "__TRACK__",       "__INSTRUMENTS__", "__INSTRUMENT__"};
  ASSERT_EQ(menu->items.size(), std::size(popups));
  for (std::size_t i = 0; i < std::size(popups); ++i) {
    EXPECT_EQ(menu->items[i].text, popups[i]) << i;
    // Index 3, __ATMOSPHERICS__, is a plain item without children, so PopupAt must give nullptr
    // there and a popup for the ten others. That is also why the calls below go from 2 straight to
    // 4.
    EXPECT_EQ(menu->PopupAt(i) != nullptr, i != 3) << i;
  }
  EXPECT_EQ(menu->items[3].id, 65535u);
  EXPECT_TRUE(menu->items[3].children.empty());
  const Entry separator{0, nullptr};
  // This popup begins and ends with a separator, so its two commands sit at positions 1 and 3 of
  // five.
  ExpectItems(
      *menu->PopupAt(0),
      {separator, {38963, "Simulation Observers"}, separator, {38951, "Observers"}, separator});
  ExpectItems(*menu->PopupAt(1), {{38954, "&Create"}});
  ExpectItems(*menu->PopupAt(2), {{38953, "&Delete"}, separator});
  // These entries carry initial states: Visible starts checked, while Fly to Object and Delete
  // start grayed. The next popup uses the same command 38955 for Fly to Object without a flag, so
  // the state belongs to the item and not to the command.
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
  // The texts keep the tab and the number at their end. That number is the merge position, here
  // 300, 400 and 500 in ascending order, and the comparisons in this test include it as part of
  // the text.
  EXPECT_EQ(menu->items[0].text, "&View\t300");
  EXPECT_EQ(menu->items[1].text, "Visuali&zation\t400");
  EXPECT_EQ(menu->items[2].text, "&Simulation\t500");

  const MenuItem& view = menu->items[0];
  ASSERT_EQ(view.children.size(), 3u);
  // The first child is itself a popup. ExpectItems looks at the four items inside it, so the
  // child's own text needs the separate check that follows.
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
  // Collecting the texts first lets one comparison cover the count and the order of this level,
  // and a failure prints both lists.
  std::vector<std::string> texts;
  for (const MenuItem& item : visualization.children) texts.push_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Re&place Scene...\t20", "---\t30", "&Render Mode\t40",
                                             "&Observers\t50", "&Atmospherics\t50", "---\t60",
                                             "Scene &Information\t70"}));
  // Observers and Atmospherics share position 50, so a merge by number alone cannot order them.
  // Comparing the two results, rather than each with 50, ties the test to their being equal.
  EXPECT_EQ(MergePosition(visualization.children[3].text),
            MergePosition(visualization.children[4].text));
  ExpectItems(visualization.children[2], {{38737, "&Mixed\t10"},
                                          {38728, "&Wire\t20"},
                                          {38729, "F&lat\t30"},
                                          {38730, "&Gouraud\t40"},
                                          {38731, "Te&xtured\t50"}});
  ExpectItems(visualization.children[3],
              {{38738, "&Align Observer\t10"}, {38916, "&Create Default Observers\t20"}});
  // The positions go from 30 for Foggy to 60 for Sunset; they rise from item to item, but need not
  // follow each other without gaps.
  ExpectItems(visualization.children[4], {{38908, "&Sunny\t10"},
                                          {38909, "&Hazy\t20"},
                                          {38910, "&Foggy\t30"},
                                          {38911, "S&unset\t60"},
                                          {38912, "&Night\t70"},
                                          {38923, "&Rainy\t80"},
                                          {38924, "Sn&owy\t90"},
                                          {38907, "&Custom\t100"}});

  const MenuItem& simulation = menu->items[2];
  // Seven children are required before indexes 3, 4 and 6 are used. The remaining children are not
  // compared by text here.
  ASSERT_EQ(simulation.children.size(), 7u);
  EXPECT_EQ(simulation.children[3].text, "St&ore Buffered Frames...\t40");
  EXPECT_EQ(simulation.children[4].text, "Export &Video...\t50");
  // The entries differ in kind: the second has no tab and number after its text, and the third is
  // a real separator, unlike the "---" items with a position checked above.
  ExpectItems(simulation.children[6], {{38717, "<&None>\t1"},
                                       {38718, "List of Simulation Data Points"},
                                       Entry{0, nullptr},
                                       {38716, "&Customize...\t200"}});
  // Looks the commands up through the whole menu, nested popups included: 38728, for example, lies
  // under Visualization and then Render Mode. The list also names commands such as 38714, 38743
  // and 38919 that the item lists above leave out.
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
  // FindPopup goes by the item's text and PopupAt on the next line by its index, so the two calls
  // check two ways to the same popup.
  ASSERT_NE(experiment->FindPopup("__EXPERIMENT_CONTEXT__"), nullptr);
  ExpectItems(*experiment->PopupAt(0), {{38740, "Reload Scene"}});
  const MenuTemplate* tool = Resources().Menu(6587);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->items[0].text, "_IDR_POPUP_TOOLWNDBASE_");
  ExpectItems(*tool->PopupAt(0), {{38956, "&Refresh"}});
}

// ----- Toolbars and images ------------------------------------------------------------------

TEST(RcuToolbarTest, EachToolbarIsOneButtonWithItsCommandAndImage) {
  // Pairs of a toolbar number and the command of its button. The 33 toolbar numbers differ from
  // one another, so an equal count together with a successful lookup for each row leaves no room
  // for a toolbar that is not in the table.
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
    // Comparing with a vector of one element checks the number of buttons together with the
    // command.
    EXPECT_EQ(toolbar->commands, std::vector<std::uint32_t>{command});
    EXPECT_EQ(toolbar->button_width, 16);
    EXPECT_EQ(toolbar->button_height, 15);
    // The image is stored under the toolbar's own number; the resource type keeps the two apart.
    // Its 16 x 15 pixels have to match the button size checked above.
    const ImageData* png = Resources().Png(toolbar_id);
    ASSERT_NE(png, nullptr);
    auto image = DecodePng(png->bytes.data(), png->bytes.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 15);
  }
}

TEST(RcuImageTest, EveryPngAndBitmapDecodes) {
  // Returns false for a missing resource, for data that does not decode and for an image under 16
  // x 15 pixels, the size of a toolbar button. The EXPECT inside adds the decoder's message, while
  // the return value lets the caller add the resource's id.
  auto decodes = [](const ImageData* data) {
    if (data == nullptr) return false;
    std::string error;
    auto image = DecodePng(data->bytes.data(), data->bytes.size(), &error);
    EXPECT_TRUE(image) << error;
    return image && image->width >= 16 && image->height >= 15;
  };
  for (const ResourceId& id : Resources().Ids(ResourceType::kPng)) {
    EXPECT_TRUE(decodes(Resources().Png(id))) << id.ToString();
  }
  for (const ResourceId& id : Resources().Ids(ResourceType::kBitmap)) {
    // Bitmap resources go through the same PNG decoder, so their bytes have to be PNG data as
    // well.
    EXPECT_TRUE(decodes(Resources().Bitmap(id))) << id.ToString();
  }
}

// ----- Dialogs ------------------------------------------------------------------------------

struct DialogInventory {
  // A dialog is named by number or by text, and the table below uses both, with
  // IDD_PROPPAGE_SIMULATION as its one text name.
  ResourceId id;
  const char* caption;
  // Width and height as the template stores them, in dialog units and not in pixels; the size in
  // pixels depends on the dialog's font.
  int cx;
  int cy;
  // Labels count as controls, so a label added to a dialog changes this number too.
  std::size_t controls;
};

TEST(RcuDialogTest, InventoryCaptionsSizesAndControlCounts) {
  // The table covers 25 dialogs. The property dialogs with tabs, such as 6541 and 6201, and their
  // pages are not among them; a test further down checks those through their controls. An empty
  // caption is a real expectation, so a dialog that gains a caption fails its row.
  const DialogInventory inventory[] = {{"IDD_PROPPAGE_SIMULATION", "", 250, 110, 1},
                                       {6203, "", 164, 65, 7},
                                       {6205, "", 219, 71, 21},
                                       {6206, "", 192, 162, 23},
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
    // Dialog 6687 is the one row with another font. Dialog units are derived from the font, so a
    // changed name or size could change the pixel size of a whole dialog even with equal cx and
    // cy.
    EXPECT_EQ(dialog->font_name, d.id == ResourceId(6687) ? "MS Shell Dlg" : "MS Sans Serif");
    EXPECT_EQ(dialog->font_size, 8);
  }
}

// Describes what a test wants of one control. Defaults loosen the check: a style of 0 asks for
// nothing. An empty text is different from nullptr, since it demands that the control has no text.
struct ControlSpec {
  std::int32_t id;
  const char* class_name;
  const char* text;  // nullptr: not checked
  std::uint32_t style_bits = 0;
};

// Finds each control by its id within one dialog, then checks class, text and style. The dialog is
// part of the question because control numbers repeat: 6641 is an up-down in dialog 6623 and a
// static text in dialog 6631. Controls that the specs do not name are not reported.
void ExpectControls(const ResourceId& dialog_id, const std::vector<ControlSpec>& specs) {
  const DialogTemplate* dialog = Resources().Dialog(dialog_id);
  ASSERT_NE(dialog, nullptr) << dialog_id.ToString();
  for (const ControlSpec& spec : specs) {
    SCOPED_TRACE(dialog_id.ToString() + " control " + std::to_string(spec.id));
    const DialogControl* control = dialog->FindControl(spec.id);
    // A missing control ends this call, because the lines below dereference the pointer, and the
    // specs after it are then not checked. The trace names the dialog and the control.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->class_name, spec.class_name);
    if (spec.text) {
      EXPECT_EQ(control->text, spec.text);
    }
    // Masks the style with the wanted bits and expects them back unchanged. With ES_NUMBER |
    // WS_DISABLED wanted, a control that also has ES_RIGHT passes and one that lacks WS_DISABLED
    // fails.
    EXPECT_EQ(control->style & spec.style_bits, spec.style_bits);
  }
}

// Searches by text alone, whatever the control's id or class. The match is exact, so an & and a
// closing colon belong to the argument, as in "&Stream buffer size:". The dialog has to exist,
// because the lookup result is dereferenced directly.
bool HasLabel(const ResourceId& dialog_id, const std::string& text) {
  for (const DialogControl& control : Resources().Dialog(dialog_id)->controls) {
    if (control.text == text) return true;
  }
  return false;
}

TEST(RcuDialogTest, NetworkSettingsPage) {
  using namespace style;
  // The fields 6588 to 6590 must start empty and disabled, and take digits through ES_NUMBER. For
  // the combo box 6602 and the field 6604 the text is left open with nullptr.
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
  // The button type is a number in the low bits of the style and not a set of separate flags, so
  // it is cut out with BS_TYPEMASK and compared whole. The check also fixes the group box as the
  // first control of the template.
  EXPECT_EQ(Resources().Dialog(6677)->controls[0].style & BS_TYPEMASK, BS_GROUPBOX);
}

TEST(RcuDialogTest, ConfigureExperimentPage) {
  using namespace style;
  // Control 6578 must hold its two lines exactly, with the newline inside the text. The same
  // number names a trackbar in dialog 6543, which does no harm as controls are looked up within
  // one dialog.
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
  // The help id repeats the dialog's own number here, and again for 6567 below.
  EXPECT_EQ(Resources().Dialog(6222)->help_id, 6222u);
  // The first entries of the combo box are a resource of their own, stored under the dialog's
  // number. They add Performance first and Quality second to control 6721. The size is asserted
  // before the two entries are indexed.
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
  // ExpectControls can show that bits are set but not that one is clear, so list 6728 needs this
  // separate check for single selection, while 6730 beside it must allow multiple selection.
  EXPECT_EQ(Resources().Dialog(6568)->FindControl(6728)->style & LBS_MULTIPLESEL, 0u);
  for (const char* label : {"Fullscreen Configuration", "Available displays", "Used displays"}) {
    EXPECT_TRUE(HasLabel(6568, label)) << label;
  }
}

TEST(RcuDialogTest, VideoDialogs) {
  using namespace style;
  // Eight edit fields and seven up-down controls are looked up by id; which up-down belongs to
  // which field is not tested. Fields 6655 and 6615 must be read-only. Id 2 is the standard
  // Windows id for cancelling a dialog.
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
  // Id 1 is the standard Windows OK id, here on a button with the text Stop. The trailing space of
  // "Processing frame: " is part of the text that must match.
  ExpectControls(6631, {{1, kClassButton, "Stop", 0},
                        {6629, kClassProgress, nullptr, 0},
                        {6630, kClassStatic, "Processing frame: ", 0},
                        {6641, kClassStatic, "0", 0}});
}

TEST(RcuDialogTest, WindowsAndSmallDialogsHaveTheirControls) {
  using namespace style;
  ExpectControls(6205, {{6279, kClassEdit, nullptr, ES_RIGHT},
                        {6280, kClassEdit, nullptr, ES_RIGHT | ES_READONLY},
                        // The speed: a tab stop whose Up and Down keys step its spin.
                        {6655, kClassEdit, nullptr, ES_READONLY | WS_TABSTOP},
                        {6681, kClassUpDown, nullptr, UDS_ARROWKEYS | UDS_AUTOBUDDY},
                        {6241, kClassComboBox, nullptr, CBS_DROPDOWNLIST | CBS_SORT},
                        {6242, kClassButton, "...", 0}});
  // The ten buttons are checked one per call with the same expectation: drawn by their owner and
  // disabled at the start. Their ids are command numbers; 38745 to 38751, for example, also appear
  // as toolbar commands above.
  for (std::int32_t button :
       {38745, 38746, 38752, 38747, 38750, 38751, 38753, 38748, 38749, 38743}) {
    ExpectControls(6205, {{button, kClassButton, nullptr, BS_OWNERDRAW | WS_DISABLED}});
  }
  // The radio buttons come in two pairs, 6243 with 6244 and 6249 with 6250. Their type and text
  // are checked, not which one of a pair starts selected.
  ExpectControls(6206, {{6237, kClassEdit, nullptr, ES_READONLY},
                        {6238, kClassComboBox, nullptr, CBS_DROPDOWNLIST},
                        {6239, kClassListView, nullptr, LVS_REPORT | WS_DISABLED},
                        {6240, kClassListView, nullptr, LVS_REPORT | WS_DISABLED},
                        {6245, kClassEdit, "0.0", ES_RIGHT | ES_READONLY},
                        {6243, kClassButton, "Euler", BS_AUTORADIOBUTTON},
                        {6244, kClassButton, "Roll, Pitch, Yaw", BS_AUTORADIOBUTTON},
                        {6249, kClassButton, "Degrees", BS_AUTORADIOBUTTON},
                        {6250, kClassButton, "Radians", BS_AUTORADIOBUTTON},
                        {6251, kClassEdit, nullptr, ES_READONLY}});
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
  // The numbers 6687, 6689, 6690 and 6691 are controls here although dialogs with the same numbers
  // exist: control ids and resource ids are separate number spaces.
  ExpectControls(6686, {{6689, kClassButton, "Yes", 0},
                        {6690, kClassButton, "No", 0},
                        {6691, kClassButton, "No to &All", 0},
                        {6687, kClassStatic, nullptr, 0}});
}

// The ids of one property dialog with tabs. The test below requires tab to be a tab control and
// apply and help to be buttons, while page_area just has to be present, whatever its class. The
// entries of pages are dialog resources of their own, not controls of this dialog.
struct ManagerSpec {
  std::uint32_t dialog;
  std::int32_t tab;
  std::int32_t apply;
  std::int32_t page_area;
  std::int32_t help;
  std::vector<std::uint32_t> pages;
};

TEST(RcuDialogTest, TabPagePropertyDialogsHaveTheirFrameworkControlsAndPages) {
  // Dialogs 6201, 6566 and 6684 share tab control 6208 and page area 6218, yet 6566 has 6219 for
  // apply where the other two have 6299. The ids therefore have to be given per dialog and cannot
  // be taken from one common set.
  const ManagerSpec managers[] = {
      {6541, 6554, 6552, 6555, 6564, {6542, 6543, 6544}},
      {6204, 6261, 6259, 6262, 6563, {6210, 6211, 6212}},
      {6201, 6208, 6299, 6218, 6563, {6202}},
      {6566, 6208, 6219, 6218, 6563, {6207}},
      {6684, 6208, 6299, 6218, 6563, {6679, 6680, 6681, 6682, 6683}},
  };
  for (const ManagerSpec& m : managers) {
    // The cancel button, id 2, is the same in the five dialogs and so is written here instead of
    // in the table.
    ExpectControls(m.dialog, {{m.tab, kClassTabControl, nullptr, 0},
                              {2, kClassButton, nullptr, 0},
                              {m.apply, kClassButton, nullptr, 0},
                              {m.help, kClassButton, nullptr, 0}});
    const DialogTemplate* dialog = Resources().Dialog(m.dialog);
    ASSERT_NE(dialog->FindControl(m.page_area), nullptr) << m.dialog;
    for (std::uint32_t page : m.pages) {
      const DialogTemplate* child = Resources().Dialog(page);
      ASSERT_NE(child, nullptr) << page;
      // A page is shown inside the window of its dialog, which needs the child style; on Windows a
      // template without WS_CHILD gives a window that is not placed inside its parent.
      EXPECT_NE(child->style & style::WS_CHILD, 0u) << page;
    }
  }
  using namespace style;
  // The controls peculiar to the single dialogs and pages follow. Where several controls of a page
  // share class and style, a loop makes one call per id, so a missing control does not hide the
  // ones after it.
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
  // The five buttons 6270 to 6274 have the automatic radio style, with which Windows itself clears
  // the other buttons of the group when one is chosen.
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
  // Number 6232 also names a drop-down list in dialog 6201, and 6238 one in dialog 6206; here both
  // are looked up in 6684.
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
  // The nine ids from 38968 to 38976 form an unbroken run, both ends included, so a counter
  // replaces the list used in the other loops.
  for (std::int32_t id = 38968; id <= 38976; ++id) {
    ExpectControls(6682, {{id, kClassButton, nullptr, BS_OWNERDRAW}});
  }
  // Page 6681 has an owner-drawn button 6676 too; the two are different controls on different
  // pages.
  ExpectControls(6683, {{6676, kClassButton, nullptr, BS_OWNERDRAW},
                        {6700, kClassButton, nullptr, BS_OWNERDRAW},
                        {6701, kClassButton, nullptr, BS_AUTOCHECKBOX}});
}

// Every named dialog is a dialog of the library, and each named control is in the dialog it is
// named for (one number names different controls in different dialogs).
TEST(RcuDialogTest, NamedControlsAreInTheirDialogs) {
  // Maps a dialog to the controls named for it. A name such as kHelpButton or kPropertyTabs stands
  // under several dialogs and is looked up again in each. The table is written by hand, so a
  // control that gets a name in the id header is not covered until its dialog's row lists it.
  const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> dialogs = {
      {ids::dlg::kSceneInformation,
       {ids::ctl::kHelpButton, ids::ctl::kSceneInformationText, ids::ctl::kSceneInformationUpdate}},
      {ids::dlg::kObserverAssignment,
       {ids::ctl::kHelpButton, ids::ctl::kAssignmentText, ids::ctl::kAssignmentList,
        ids::ctl::kAssignmentBodyList}},
      {ids::dlg::kObserverConnection, {ids::ctl::kHelpButton}},
      {ids::dlg::kObserverProperties,
       {ids::ctl::kHelpButton, ids::ctl::kPropertyName, ids::ctl::kPropertyTabs,
        ids::ctl::kPropertyPageArea, ids::ctl::kPropertyApply, ids::ctl::kAttachedBodyList,
        ids::ctl::kObserverBehaviourList, ids::ctl::kObserverViewThrough}},
      {ids::dlg::kViewProperties,
       {ids::ctl::kHelpButton, ids::ctl::kPropertyName, ids::ctl::kPropertyTabs,
        ids::ctl::kPropertyPageArea, ids::ctl::kViewApply}},
      {ids::dlg::kBodyProperties,
       {ids::ctl::kHelpButton, ids::ctl::kBodyNameLabel, ids::ctl::kBodyStreamList,
        ids::ctl::kBodyTabs, ids::ctl::kBodyPageArea, ids::ctl::kBodyApply}},
      {ids::dlg::kInstrumentProperties,
       {ids::ctl::kHelpButton, ids::ctl::kPropertyName, ids::ctl::kPropertyTabs,
        ids::ctl::kPropertyPageArea, ids::ctl::kPropertyApply, ids::ctl::kAttachedBodyList,
        ids::ctl::kInstrumentKindList, ids::ctl::kInstrumentObserverList,
        ids::ctl::kInstrumentStreamList}},
      {ids::dlg::kMotionPlayer,
       {ids::ctl::kPlayerSourceList, ids::ctl::kPlayerBrowseButton, ids::ctl::kPlayerTimeEdit,
        ids::ctl::kPlayerFrameEdit, ids::ctl::kPlayerSpeedEdit, ids::ctl::kPlayerSpeedSpin}},
      {ids::dlg::kMotionDiagnostics,
       {ids::ctl::kDiagnosticsSourceText, ids::ctl::kDiagnosticsStreamList,
        ids::ctl::kDiagnosticsRotationList, ids::ctl::kDiagnosticsTranslationList,
        ids::ctl::kDiagnosticsPhi, ids::ctl::kDiagnosticsTheta, ids::ctl::kDiagnosticsPsi,
        ids::ctl::kDiagnosticsEuler, ids::ctl::kDiagnosticsRollPitchYaw,
        ids::ctl::kDiagnosticsDegrees, ids::ctl::kDiagnosticsRadians,
        ids::ctl::kDiagnosticsLostFrames}},
      {ids::dlg::kCustomizeGeneralPage,
       {ids::ctl::kCustomizeSimulationFrames, ids::ctl::kCustomizeTrackFrames,
        ids::ctl::kCustomizeTotalTrackFrames}},
      {ids::dlg::kNetworkPage,
       {ids::ctl::kNetworkEditSettings, ids::ctl::kNetworkPort1, ids::ctl::kNetworkPort2,
        ids::ctl::kNetworkPort3, ids::ctl::kNetworkCard, ids::ctl::kNetworkStreamBufferSize,
        ids::ctl::kNetworkFrameBufferSize}},
      {ids::dlg::kVisualizationPage,
       {ids::ctl::kVisualizationSlider, ids::ctl::kVisualizationRendererList,
        ids::ctl::kVisualizationMakerPath, ids::ctl::kVisualizationCustomerPath}},
      {ids::dlg::kRendererInformationPage,
       {ids::ctl::kRendererInformationTree, ids::ctl::kRendererLogButton}},
      {ids::dlg::kFullScreenPage,
       {ids::ctl::kFullScreenUseAll, ids::ctl::kFullScreenIndividual, ids::ctl::kFullScreenText,
        ids::ctl::kFullScreenAvailable, ids::ctl::kFullScreenUsed, ids::ctl::kFullScreenAdd,
        ids::ctl::kFullScreenRemove, ids::ctl::kFullScreenUp, ids::ctl::kFullScreenDown,
        ids::ctl::kFullScreenTest}},
      {ids::dlg::kVideoExportProperties,
       {ids::ctl::kVideoStartFrame, ids::ctl::kVideoStartSpin, ids::ctl::kVideoEndFrame,
        ids::ctl::kVideoEndSpin, ids::ctl::kVideoSpeedText, ids::ctl::kVideoSpeedSpin,
        ids::ctl::kVideoDuration, ids::ctl::kVideoDurationSpin, ids::ctl::kVideoRate,
        ids::ctl::kVideoRateSpin, ids::ctl::kVideoAspect, ids::ctl::kVideoWidth,
        ids::ctl::kVideoWidthSpin, ids::ctl::kVideoHeight, ids::ctl::kVideoHeightSpin,
        ids::ctl::kVideoCodec, ids::ctl::kVideoFileName, ids::ctl::kVideoBrowse,
        ids::ctl::kVideoGenerate}},
      {ids::dlg::kVideoGeneration, {ids::ctl::kVideoProgress, ids::ctl::kVideoFrameCounter}},
      {ids::dlg::kStoreTrack,
       {ids::ctl::kStoreTrackText, ids::ctl::kStoreTrackYes, ids::ctl::kStoreTrackNo,
        ids::ctl::kStoreTrackNoToAll}},
      {ids::dlg::kConfigureExperimentPage,
       {ids::ctl::kExperimentPath, ids::ctl::kExperimentSelectButton,
        ids::ctl::kExperimentObserversCheck, ids::ctl::kExperimentMovablesList}},
      {ids::dlg::kObserverOffsetPage,
       {ids::ctl::kObserverTranslationX, ids::ctl::kObserverTranslationY,
        ids::ctl::kObserverTranslationZ, ids::ctl::kObserverRotationX, ids::ctl::kObserverRotationY,
        ids::ctl::kObserverRotationZ}},
      {ids::dlg::kViewProjectionPage, {ids::ctl::kViewAngle}},
      {ids::dlg::kBodyCentrePage,
       {ids::ctl::kBodyTranslationX, ids::ctl::kBodyTranslationY, ids::ctl::kBodyTranslationZ,
        ids::ctl::kBodyRotationX, ids::ctl::kBodyRotationY, ids::ctl::kBodyRotationZ}},
      {ids::dlg::kBodyRenderPage,
       {ids::ctl::kBodyWireFrame, ids::ctl::kBodyFlat, ids::ctl::kBodyGouraud,
        ids::ctl::kBodyTextured, ids::ctl::kBodyTransparent, ids::ctl::kBodyTransparency,
        ids::ctl::kBodyDyeWell}},
      {ids::dlg::kBodyScalePage,
       {ids::ctl::kBodyScaleX, ids::ctl::kBodyScaleY, ids::ctl::kBodyScaleZ}},
      {ids::dlg::kAtmosphericsProperties,
       {ids::ctl::kAtmosphericsTabs, ids::ctl::kAtmosphericsPageArea, ids::ctl::kAtmosphericsApply,
        ids::ctl::kAtmosphericsHelp}},
      {ids::dlg::kAtmosphericsFogPage,
       {ids::ctl::kFogCheck, ids::ctl::kFogRange, ids::ctl::kFogMode, ids::ctl::kFogColour}},
      {ids::dlg::kAtmosphericsLightsPage,
       {ids::ctl::kSunElevation, ids::ctl::kSunAzimuth, ids::ctl::kHeadLight, ids::ctl::kSunLight,
        ids::ctl::kSunColour}},
      {ids::dlg::kAtmosphericsPresetsPage,
       {ids::ctl::kPresetSunny, ids::ctl::kPresetHazy, ids::ctl::kPresetFoggy,
        ids::ctl::kPresetSunset}},
      {ids::dlg::kInstrumentAppearancePage,
       {ids::ctl::kInstrumentOffsetX, ids::ctl::kInstrumentOffsetY, ids::ctl::kInstrumentWidth,
        ids::ctl::kInstrumentHeight, ids::ctl::kInstrumentFirstForm,
        ids::ctl::kInstrumentSecondForm}},
      {ids::dlg::kInstrumentScalePage,
       {ids::ctl::kScaleMinimum, ids::ctl::kScaleMaximum, ids::ctl::kScaleStart,
        ids::ctl::kScaleDelta, ids::ctl::kScaleCount}},
      {ids::dlg::kInstrumentRangePage,
       {ids::ctl::kRangeMinimum, ids::ctl::kRangeMaximum, ids::ctl::kRangeUnderWell,
        ids::ctl::kRangeInsideWell, ids::ctl::kRangeOverWell}},
      {ids::dlg::kInstrumentNumericPage,
       {ids::ctl::kNumericPredecimal, ids::ctl::kNumericDecimals, ids::ctl::kNumericSubNumeric}},
      {ids::dlg::kInstrumentColourPage,
       {ids::ctl::kInstrumentColourWell, ids::ctl::kBackgroundColourWell,
        ids::ctl::kBackgroundCheck}},
  };
  std::set<std::uint32_t> named;
  for (const auto& [dialog, controls] : dialogs) {
    const DialogTemplate* tmpl = Resources().Dialog(ResourceId(dialog));
    ASSERT_NE(tmpl, nullptr) << dialog;
    for (std::uint32_t control : controls) {
      // The set counts a number once however many dialogs use it: kHelpButton stands in seven rows
      // and adds one entry.
      named.insert(control);
      bool found = false;
      // The named ids are unsigned and the template's are signed, hence the cast before the
      // comparison. Just the id is compared; class and style are left to the tests above.
      for (const auto& c : tmpl->controls) found |= c.id == static_cast<std::int32_t>(control);
      // EXPECT lets the loop go through the remaining controls, so one run lists the missing ones
      // together with their dialogs.
      EXPECT_TRUE(found) << "control " << control << " in dialog " << dialog;
    }
  }
  // A lower bound rather than an exact count: rows can be added freely, while a table that lost
  // many of its entries would fail even though the remaining ones are found.
  EXPECT_GE(named.size(), 140u);  // distinct control numbers named
}

}  // namespace
}  // namespace kt::res
