// The declarative resource language: the text files from which a resource library's tables are
// generated at build time (see docs/resources.md for the full description). In short:
//
//   string 6239 "Not connected"
//   menu 6524
//     popup "__EXPERIMENT_CONTEXT__"
//       item 38740 "Reload Scene" [checked] [grayed] [disabled] [default] [radio] [break]
//       separator
//     end
//   end
//   dialog 6631 0 0 320 20
//     caption "Video Generation"
//     font "MS Sans Serif" 8
//     style WS_POPUP|WS_CAPTION
//     help 6631
//     control 1 button "Stop" 263 3 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP
//   end
//   dialoginit 6222
//     combo 6721 "Performance"
//   end
//   toolbar 6669 16 15 38714
//   png 6669 draw 16 15 play #208020
//   png 6206 file "motion.png"
//
// Tokens are separated by blanks; "#" outside quotes starts a comment (a token that begins with
// "#" followed by six hex digits is a colour). Quoted texts know \n \t \" \\ and \xHH.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kt/res/chain.h"

namespace kt::res {

// Makes the bytes of a drawn image from the words after "draw" (e.g. {"16", "15", "play",
// "#208020"}). Returns nullopt with a reason in *error when the words are not understood.
using ImageMaker = std::function<std::optional<std::vector<std::uint8_t>>(
    const std::vector<std::string>& words, std::string* error)>;

struct ScriptOptions {
  // Folder that "file" images are read from.
  std::filesystem::path base_folder;
  // Draws "draw" images; without it "draw" is an error.
  ImageMaker image_maker;
};

// Parses one resource file into `out` (resources are added; an id given twice for the same type
// in one parse is an error). Returns false with "<file>:<line>: <reason>" in *error.
bool ParseResourceScript(std::string_view text, const std::string& file_name, ResourceSet* out,
                         const ScriptOptions& options = {}, std::string* error = nullptr);

// The window class a control keyword names ("button" -> "Button", "trackbar" ->
// "msctls_trackbar32"); a name that is not a keyword is taken as it is.
std::string ControlClassName(std::string_view keyword);

}  // namespace kt::res
