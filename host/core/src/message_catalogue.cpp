// The host's message catalogue: the texts of the message ids the components send. "%1" and "%2"
// stand for the message's two text parameters.
#include <map>

#include "kt/host/message_service.h"

namespace kt::host {
namespace {

// Builds the table on the first call and keeps it for the rest of the process; C++ makes threads
// that arrive during that first call wait until it is complete. The map sorts by id, so the order
// of the entries has no effect (566 stands after 569). A new text needs an id that is not listed
// yet: std::map keeps the first of two entries with the same id and drops the later one without an
// error.
const std::map<std::int32_t, const char*>& Catalogue() {
  static const std::map<std::int32_t, const char*> texts = {
      {1, "%1 started."},
      {12,
       "The parent object \"%1\" of an imported object was not found: the object is placed "
       "among the static objects."},
      {15,
       "A transformation of the imported scene cannot be inverted; the object is placed "
       "as well as it can be."},
      {16, "The scene has no place for imported objects: nothing is imported."},
      {18, "The ISA scene import has ended."},
      {20, "The ISA scene file \"%1\" cannot be reached: nothing is imported."},
      {21, "The ISA scene file has been read."},
      {31,
       "The file is not an ISA scene: it has no object site (a DEF line with \"$\" and "
       "\"_object_site_\"), so it holds no objects to import."},
      {303, "No simulation data point could be created; motion data cannot be received."},
      {304, "The scene has no movable bodies to create default observers for."},
      {416, "The graphics information was written to \"%1\"."},
      {417, "The OpenGL check failed: the scene cannot be shown with this graphics adapter."},
      {419, "The graphics information could not be written to \"%1\"."},
      {422, "The maximum number of tracks is reached: no further track can be created%1."},
      {425, "The track \"%1\" holds no frames and is not replayed."},
      {426, "\"%1\" is not a valid motion data file."},
      {427, "The body could not be cloned into the track."},
      {428, "The track \"%2\" already holds a body \"%1\"."},
      {429, "No body name was given for the track's clone."},
      {433, "The motion data file is only conditionally track safe."},
      {434, "The motion data file is not track safe: it cannot be replayed as a track."},
      {435, "The simulation data is not track safe: the tracks cannot be replayed with it."},
      {437, "The simulation data is only conditionally track safe."},
      {438, "No motion data file point exists: tracks cannot read or write files."},
      {439, "The motion data file names no bodies."},
      {442, "The scene has no room for the clones of another track."},
      {443, "The track could not be created."},
      {444, "There is no room for further track frames: \"%1\" is not loaded."},
      {445, "The simulation's frames do not fit into the free track frame capacity."},
      {447, "The simulation holds no frames to copy into the track."},
      {449, "The motion data file cannot be opened."},
      {450, "The simulation data is not track safe: the tracks are not replayed."},
      {451, "The simulation data is only conditionally track safe."},
      {452,
       "The simulation's frames do not fit into the free track frame capacity: the track "
       "\"%1\" is not updated."},
      {453, "Reading \"%1\" into the track \"%2\" left messages."},
      {454, "There is no active data point to export."},
      {455, "The active data point holds no frames."},
      {456, "Enter a file name for the video."},
      {457, "The end frame lies before the start frame."},
      {458, "The video export failed (the file could not be created)."},
      {459, "The video export failed (a frame could not be written)."},
      {460, "The video export failed (the file could not be completed)."},
      {461, "The legacy experiment \"%1\" is imported."},
      {462, "The ISA scene \"%1\" was added to the experiment."},
      {463, "The legacy scene \"%1\" was added to the experiment."},
      {465, "The experiment's active motion data stream is set to \"%1\"."},
      {467, "The notes file \"%1\" of the legacy experiment was not found."},
      {468, "The notes of the legacy experiment were added to its scene."},
      {469, "The motion data file \"%1\" does not exist; it is not added to the experiment."},
      {470, "The motion data file \"%1\" was added to the experiment."},
      {471,
       "The recorded frames of the track \"%1\" were dropped: the scene no longer has "
       "that track."},
      {485,
       "Some files of the legacy experiment lie outside its folder. Copy them into the "
       "experiment?"},
      {488, "The file \"%1\" was copied to \"%2\"."},
      {489, "The file \"%1\" could not be copied to \"%2\"."},
      {490, "\"%1\" was copied as \"%2\": a file of its name was there already."},
      {491, "The legacy scene file \"%1\" cannot be read: %2"},
      {494, "The section \"%1\" of the legacy scene file cannot be read: %2"},
      {495, "The section \"%1\" of the legacy scene file cannot be written: %2"},
      {496, "The scene configuration file \"%1\" cannot be opened: %2."},
      {499,
       "The visualisation cannot be closed while the simulation data runs or is replayed. "
       "Stop it first."},
      {509, "The scene configuration holds an object of an unknown type (%1)."},
      {510,
       "The experiment was made with a version older than 2.3.0. Convert it to the current "
       "version?"},
      {511, "The experiment is converted; it is stored in the current form at the next save."},
      {512, "The experiment was not converted and is not opened."},
      {513, "The scene configuration \"%1\" is saved and registered in the experiment."},
      {515, "The experiment is stored in the current form: its legacy scene files leave it."},
      {516, "The legacy scene file was removed from the experiment."},
      {517, "The legacy scene document was removed from the experiment."},
      {520, "The legacy scene file \"%1\" was not found in the experiment."},
      {521, "The legacy scene document was not found in the experiment."},
      {522, "The scene configuration \"%1\" was added to the experiment."},
      {523, "The scene configuration \"%1\" could not be added to the experiment."},
      {524, "The scene configuration was written to \"%1\"."},
      {525, "The scene configuration \"%1\" was not saved. %2"},
      {527, "The scene has changed. Save the project before the scene is replaced?"},
      {528, "The model file of \"%1\" was not found: \"%2\"."},
      {529, "The simulation data was stored in \"%1\"."},
      {530, "The simulation data could not be stored in \"%1\"."},
      {531, "\"%1\" is no scene configuration file (\".xml\"): the scene is not replaced."},
      {532, "No OpenGL context could be created: the graphics capabilities are unknown."},
      {533,
       "The graphics adapter \"%1\" (%2) is not supported: it offers no OpenGL shading "
       "language (GLSL), which the visualisation needs."},
      {534, "The OpenGL version of the graphics adapter \"%1\" is below 2.1."},
      {535, "The GLSL version of the graphics adapter \"%1\" is below 1.4."},
      {536, "The graphics adapter \"%1\" has less than 512 MB of video memory."},
      {560, "The scene configuration \"%1\" is not shown complete: %2."},
      {561, "\"%1\" cannot run: %2."},
      {562,
       "The observer cannot be named \"%1\": another observer has that name (without "
       "regard to case)."},
      {563,
       "Values of \"%1\" were not taken (not numbers, or out of range); the objects keep "
       "their previous values: %2"},
      {564, "Objects of \"%1\" are nested deeper than 256 levels: %2"},
      {565, "The model file \"%1\" cannot be read: %2"},
      {567, "The model file \"%1\" is shown without some of what it holds: %2."},
      {568, "Model files of objects of \"%1\" were not found: %2."},
      {569,
       "Parent objects named by imported objects of \"%1\" were not found; those objects are "
       "placed among the static objects: %2."},
      {566,
       "Observers of \"%1\" were renamed because another observer has the same name "
       "(without regard to case): %2"},
      {620, "The motion data file \"%1\" cannot be read: %2."},
      {621, "The motion data file \"%1\" cannot be written: %2."},
      {622, "The motion data file \"%1\" was read, but %2."},
      {623,
       "The samples of the motion data file \"%1\" %2: they are short on disk and whole in "
       "memory. Load it all the same?"},
  };
  // The reference stays valid after the call because the map is static. The texts are string
  // literals, so the pointers in it need no owner.
  return texts;
}

}  // namespace

// Looks up the raw text of an id, with its placeholders still in it; FillMessageText puts the
// parameters in afterwards. An id that is not in the table gives an empty optional rather than an
// empty string, so a caller can tell "no text" apart and fall back to something else. The ids have
// gaps: 12 is found, 13 is not.
std::optional<std::string> MessageCatalogueText(std::int32_t id) {
  const auto& texts = Catalogue();
  const auto found = texts.find(id);
  if (found == texts.end()) return std::nullopt;
  // The caller gets a string of its own, which it can change without touching the shared table.
  return std::string(found->second);
}

// Copies the text in one pass and replaces "%1" to "%9" by the parameters 0 to 8. The number picks
// the parameter, not its place in the text: text 428 with the parameters {"Arm", "Run"} becomes:
// The track "Run" already holds a body "Arm". A parameter that no placeholder names is left out,
// and one that is named twice appears twice.
std::string FillMessageText(const std::string& text, const std::vector<std::string>& parameters) {
  std::string out;
  // The 32 extra characters are only room for the parameters, to save reallocations; longer
  // parameters make the string grow as usual.
  out.reserve(text.size() + 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length is tested before the next character is read, so a "%" at the very end counts as
    // plain text. "%0", "%%" and "%x" are no placeholders either and are copied unchanged. Only
    // one digit is read: "%12" is the first parameter followed by the character "2".
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      // Placeholders count from 1 and the vector from 0, so '1' gives index 0 and '9' gives index
      // 8. The condition above keeps the subtraction from going below zero.
      const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
      // A placeholder without a parameter disappears from the text. Text 422 relies on nothing
      // more than this to end in "can be created." when no parameter is given, and to take an
      // addition before the full stop when there is one. The parameter goes straight to the output
      // and is not scanned again, so a file name that contains "%2" is shown as it is.
      if (index < parameters.size()) out += parameters[index];
      // Steps over the digit; the loop's own increment steps over the "%". Without this the digit
      // would be copied behind the parameter. It runs for a missing parameter too, so that its
      // digit disappears with it.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace kt::host
