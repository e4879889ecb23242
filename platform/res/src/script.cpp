/*
 * Turns the text form of resources into entries of a ResourceSet. Run first splits the whole text
 * into lines of tokens and then lets Statement read them one after another; a block statement goes
 * on taking lines up to its "end". The statement readers share pos_, the next unread line, and
 * seen_, the ids already defined. Small readers such as Word, Int and Count check one token or the
 * line length, record a fault through Error and return false, so calls can be chained with || and
 * the first fault ends the parse with file name and line number.
 */
#include "kt/res/script.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "kt/base/text.h"
#include "kt/res/styles.h"

namespace kt::res {

namespace {

// The flag tells "end" in quotes from the keyword end, and lets an empty quoted text count as a
// token. An unquoted token has at least one character.
struct Token {
  std::string text;
  bool quoted = false;
};

// Lines without tokens are not kept, so tokens[0] exists for each line the parser sees. The number
// counts all lines of the text from 1, blank ones included.
struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

// The cast matters because isxdigit is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Tells a colour from a comment, as both start with '#'. It takes exactly six hex digits followed
// by a blank or the end: "#1e8c3c" is a colour, while "# note" and "#1e8c3c4" start a comment.
bool IsColourAt(std::string_view text, std::size_t pos) {
  if (pos + 7 > text.size()) return false;
  for (std::size_t i = 1; i <= 6; ++i) {
    if (!IsHex(text[pos + i])) return false;
  }
  return pos + 7 == text.size() || text[pos + 7] == ' ' || text[pos + 7] == '\t' ||
         text[pos + 7] == '\r';
}

// Splits one line into tokens; false with a reason for an unterminated or malformed quote.
bool Tokenize(std::string_view text, std::vector<Token>* tokens, std::string* reason) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Tested only where a token would begin, so a '#' inside a word or a quoted text is kept.
    if (c == '#' && !IsColourAt(text, i)) break;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      // Run passes one line at a time, so a quoted text cannot span lines. Longer strings are
      // written as several quoted pieces, which StringStatement joins.
      while (i < text.size()) {
        char ch = text[i++];
        if (ch == '"') {
          closed = true;
          break;
        }
        if (ch != '\\') {
          token.text += ch;
          continue;
        }
        // A backslash as the last character leaves `closed` false and is reported as unterminated
        // text.
        if (i >= text.size()) break;
        const char esc = text[i++];
        switch (esc) {
          case 'n':
            token.text += '\n';
            break;
          case 't':
            token.text += '\t';
            break;
          case 'r':
            token.text += '\r';
            break;
          case '"':
          case '\\':
            token.text += esc;
            break;
          case 'x': {
            if (i + 2 > text.size() || !IsHex(text[i]) || !IsHex(text[i + 1])) {
              *reason = "\\x needs two hex digits";
              return false;
            }
            // Takes exactly two digits, so \x41B gives 'A' followed by 'B'. Both were checked
            // above, which keeps stoi from throwing.
            token.text += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
            i += 2;
            break;
          }
          default:
            *reason = std::string("unknown escape \\") + esc;
            return false;
        }
      }
      if (!closed) {
        *reason = "unterminated quoted text";
        return false;
      }
    } else {
      // A quote ends a word even without a blank between them: abc"de" gives the word abc and the
      // quoted text de.
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
             text[i] != '"') {
        token.text += text[i++];
      }
    }
    tokens->push_back(std::move(token));
  }
  return true;
}

// Reads one script into a set. Its methods hold references to elements of lines_ while they move
// pos_ on, so lines_ must not change once the first statement is read.
class Parser {
 public:
  // `out` and `options` are kept by address and not owned, so both must outlive the parser.
  Parser(const std::string& file, ResourceSet* out, const ScriptOptions& options)
      : file_(file), out_(out), options_(options) {}

  bool Run(std::string_view text, std::string* error) {
    std::vector<Line> lines;
    int number = 0;
    std::size_t start = 0;
    // The <= lets a last line without a newline through, and also the empty piece behind a final
    // newline, which is then dropped for having no tokens. At the end of the text, start becomes
    // size + 1 and the loop stops.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++number;
      Line line;
      line.number = number;
      std::string reason;
      if (!Tokenize(text.substr(start, end - start), &line.tokens, &reason)) {
        // All lines are split before any statement runs, so a quoting fault anywhere in the text
        // leaves the output set untouched.
        return Fail(error, number, reason);
      }
      if (!line.tokens.empty()) lines.push_back(std::move(line));
      start = end + 1;
    }
    lines_ = std::move(lines);
    // Stops at the first fault. Statements completed before it have already been added to the set
    // and stay there.
    while (pos_ < lines_.size()) {
      if (!Statement()) {
        if (error) *error = file_ + ":" + std::to_string(error_line_) + ": " + error_;
        return false;
      }
    }
    return true;
  }

 private:
  bool Fail(std::string* error, int line, const std::string& reason) {
    if (error) *error = file_ + ":" + std::to_string(line) + ": " + reason;
    return false;
  }
  // Returns false so that a reader can record its fault and fail in one expression; Run puts the
  // file name and line in front.
  bool Error(const Line& line, std::string reason) {
    error_line_ = line.number;
    error_ = std::move(reason);
    return false;
  }
  bool Word(const Line& line, std::size_t index, std::string* out, const char* what) {
    if (index >= line.tokens.size() || line.tokens[index].quoted) {
      return Error(line, std::string("expected ") + what);
    }
    *out = line.tokens[index].text;
    return true;
  }
  bool Quoted(const Line& line, std::size_t index, std::string* out, const char* what) {
    if (index >= line.tokens.size() || !line.tokens[index].quoted) {
      return Error(line, std::string("expected quoted ") + what);
    }
    *out = line.tokens[index].text;
    return true;
  }
  // The signed counterpart of Number, needed where -1 is a legal value, as for control ids and
  // positions.
  bool Int(const Line& line, std::size_t index, std::int32_t* out, const char* what) {
    std::string word;
    if (!Word(line, index, &word, what)) return false;
    std::optional<std::int32_t> value = ParseInt32(word);
    if (!value) return Error(line, std::string("expected number for ") + what + ", got " + word);
    *out = *value;
    return true;
  }
  bool Number(const Line& line, std::size_t index, std::uint32_t* out, const char* what) {
    std::string word;
    if (!Word(line, index, &word, what)) return false;
    std::optional<std::uint32_t> value = ParseUInt32(word);
    if (!value) return Error(line, std::string("expected number for ") + what + ", got " + word);
    *out = *value;
    return true;
  }
  // A numeric id; names are allowed only where `allow_name` (dialog templates).
  bool Id(const Line& line, std::size_t index, ResourceId* out, bool allow_name = false) {
    std::string word;
    if (!Word(line, index, &word, "id")) return false;
    // A word that reads as a number becomes a numeric id, even where names are allowed.
    if (std::optional<std::uint32_t> value = ParseUInt32(word)) {
      *out = ResourceId(*value);
      return true;
    }
    if (!allow_name) return Error(line, "expected a numeric id, got " + word);
    // A name must begin with a letter or underscore, so a word that starts with a digit and is no
    // number is reported rather than taken as a name.
    if (!std::isalpha(static_cast<unsigned char>(word[0])) && word[0] != '_') {
      return Error(line, "bad id " + word);
    }
    *out = ResourceId(word);
    return true;
  }
  // The limit includes the keyword and is an upper one only; missing words are caught by the
  // readers of each token. For "menu 100 extra" and a limit of 2, it names tokens[2], "extra".
  bool Count(const Line& line, std::size_t expected_max) {
    if (line.tokens.size() > expected_max) {
      return Error(line, "unexpected '" + line.tokens[expected_max].text + "'");
    }
    return true;
  }
  // Ids are unique within a type, so menu 100 and dialog 100 can stand side by side. Only this
  // script is checked: an entry that the set held before is replaced without an error.
  bool Unique(const Line& line, ResourceType type, const ResourceId& id) {
    if (!seen_.insert({static_cast<int>(type), id}).second) {
      return Error(line,
                   std::string(ResourceTypeName(type)) + " " + id.ToString() + " defined twice");
    }
    return true;
  }
  bool IsEnd(const Line& line) const {
    return !line.tokens[0].quoted && line.tokens[0].text == "end";
  }
  // Reads the entry lines of the block that `line` opens, each with `entry` (false: it set the
  // fault), up to the block's "end".
  template <typename Entry>
  bool Entries(const Line& line, Entry entry) {
    while (true) {
      // The fault is placed on the line that opened the block, since the end of the text says
      // nothing about which block is open.
      if (pos_ >= lines_.size()) return Error(line, "missing 'end'");
      const Line& inner = lines_[pos_++];
      if (IsEnd(inner)) return Count(inner, 1);
      if (!entry(inner)) return false;
    }
  }

  bool Statement() {
    // The line is consumed before it is read, so a block reader finds its first entry at pos_.
    const Line& line = lines_[pos_++];
    const std::string& keyword = line.tokens[0].text;
    if (line.tokens[0].quoted) return Error(line, "statement must start with a keyword");
    if (keyword == "string") return StringStatement(line);
    if (keyword == "menu") return MenuStatement(line);
    if (keyword == "dialog") return DialogStatement(line);
    if (keyword == "dialoginit") return DialogInitStatement(line);
    if (keyword == "toolbar") return ToolbarStatement(line);
    if (keyword == "accelerators") return AcceleratorsStatement(line);
    if (keyword == "png" || keyword == "bitmap") return ImageStatement(line, keyword == "png");
    return Error(line, "unknown statement '" + keyword + "'");
  }

  // All quoted pieces are joined without a separator: "ab" with "cd" on the next line gives
  // "abcd". A line break in the result has to be written as \n.
  bool StringStatement(const Line& line) {
    std::uint32_t id = 0;
    std::string text;
    if (!Number(line, 1, &id, "string id") || !Quoted(line, 2, &text, "text")) return false;
    for (std::size_t i = 3; i < line.tokens.size(); ++i) {
      if (!line.tokens[i].quoted) return Error(line, "unexpected '" + line.tokens[i].text + "'");
      text += line.tokens[i].text;
    }
    // Lines holding only quoted texts continue the string.
    while (pos_ < lines_.size() && lines_[pos_].tokens[0].quoted) {
      for (const Token& token : lines_[pos_].tokens) {
        if (!token.quoted) return Error(lines_[pos_], "unexpected '" + token.text + "'");
        text += token.text;
      }
      ++pos_;
    }
    // Checked after the continuation lines, yet the fault still points to the line that holds the
    // id.
    if (!Unique(line, ResourceType::kString, id)) return false;
    out_->AddString(id, std::move(text));
    return true;
  }

  // Adds bits to what is already in `flags`, which is how a popup keeps kMenuPopup while its own
  // words are read.
  bool MenuFlags(const Line& line, std::size_t first, std::uint32_t* flags) {
    for (std::size_t i = first; i < line.tokens.size(); ++i) {
      const std::string& word = line.tokens[i].text;
      if (line.tokens[i].quoted) return Error(line, "unexpected quoted text");
      if (word == "checked") {
        *flags |= kMenuChecked;
      } else if (word == "grayed") {
        *flags |= kMenuGrayed;
      } else if (word == "disabled") {
        *flags |= kMenuDisabled;
      } else if (word == "default") {
        *flags |= kMenuDefault;
      } else if (word == "radio") {
        *flags |= kMenuRadio;
      } else if (word == "break") {
        *flags |= kMenuBreak;
      } else {
        return Error(line, "unknown menu flag '" + word + "'");
      }
    }
    return true;
  }

  // Reads menu items up to the matching "end".
  bool MenuItems(const Line& opener, std::vector<MenuItem>* items) {
    while (pos_ < lines_.size()) {
      const Line& line = lines_[pos_++];
      if (IsEnd(line)) return Count(line, 1);
      // A popup calls this method again for its children. That call consumes the popup's "end", so
      // the loop here goes on with the next sibling.
      const std::string& keyword = line.tokens[0].text;
      MenuItem item;
      if (keyword == "separator") {
        item.flags = kMenuSeparator;
        if (!Count(line, 1)) return false;
      } else if (keyword == "item") {
        if (!Number(line, 1, &item.id, "command id") || !Quoted(line, 2, &item.text, "text") ||
            !MenuFlags(line, 3, &item.flags)) {
          return false;
        }
      } else if (keyword == "popup") {
        item.flags = kMenuPopup;
        if (!Quoted(line, 1, &item.text, "text") || !MenuFlags(line, 2, &item.flags) ||
            !MenuItems(line, &item.children)) {
          return false;
        }
      } else {
        return Error(line, "unknown menu entry '" + keyword + "'");
      }
      items->push_back(std::move(item));
    }
    // Each level passes its own opening line, so the innermost block left open is the one
    // reported.
    return Error(opener, "missing 'end'");
  }

  bool MenuStatement(const Line& line) {
    MenuTemplate menu;
    // The id is checked before the items are read, so a repeated menu is reported at its own line
    // and not after a fault inside it. The menu reaches the set only when its whole block was
    // read.
    if (!Id(line, 1, &menu.id) || !Count(line, 2) || !Unique(line, ResourceType::kMenu, menu.id) ||
        !MenuItems(line, &menu.items)) {
      return false;
    }
    out_->AddMenu(std::move(menu));
    return true;
  }

  // Starts from `defaults` and applies the parts from left to right; a part with '~' clears its
  // bits. With the defaults WS_CHILD|WS_VISIBLE, a part that clears WS_VISIBLE leaves WS_CHILD. If
  // two parts touch the same bit, the later one decides.
  bool Style(const Line& line, std::size_t index, std::uint32_t defaults, std::uint32_t* out) {
    std::string word;
    if (!Word(line, index, &word, "style")) return false;
    std::uint32_t value = defaults;
    std::string plain;
    for (const std::string& part : Split(word, '|')) {
      if (!part.empty() && part[0] == '~') {
        std::optional<std::uint32_t> bits = style::ParseStyle(part.substr(1));
        if (!bits) return Error(line, "unknown style " + part);
        value &= ~*bits;
      } else {
        std::optional<std::uint32_t> bits = style::ParseStyle(part);
        if (!bits) return Error(line, "unknown style " + part);
        value |= *bits;
      }
    }
    *out = value;
    return true;
  }

  bool DialogStatement(const Line& line) {
    DialogTemplate dialog;
    // A dialog without a style line ends up with 0, whatever DialogTemplate sets by default.
    dialog.style = 0;
    if (!Id(line, 1, &dialog.id, true) || !Int(line, 2, &dialog.rect.x, "x") ||
        !Int(line, 3, &dialog.rect.y, "y") || !Int(line, 4, &dialog.rect.cx, "width") ||
        !Int(line, 5, &dialog.rect.cy, "height") || !Count(line, 6) ||
        !Unique(line, ResourceType::kDialog, dialog.id)) {
      return false;
    }
    while (true) {
      if (pos_ >= lines_.size()) return Error(line, "missing 'end'");
      const Line& inner = lines_[pos_++];
      if (IsEnd(inner)) {
        if (!Count(inner, 1)) return false;
        break;
      }
      // The entries may come in any order. If a caption, font, style or help line is repeated, the
      // last one counts; style lines do not add up, because each starts from 0.
      const std::string& keyword = inner.tokens[0].text;
      if (keyword == "caption") {
        if (!Quoted(inner, 1, &dialog.caption, "caption") || !Count(inner, 2)) return false;
      } else if (keyword == "font") {
        std::int32_t size = 0;
        if (!Quoted(inner, 1, &dialog.font_name, "font name") || !Int(inner, 2, &size, "size") ||
            !Count(inner, 3)) {
          return false;
        }
        dialog.font_size = size;
      } else if (keyword == "style") {
        if (!Style(inner, 1, 0, &dialog.style) || !Count(inner, 2)) return false;
      } else if (keyword == "exstyle") {
        if (!Style(inner, 1, 0, &dialog.ex_style) || !Count(inner, 2)) return false;
      } else if (keyword == "help") {
        if (!Number(inner, 1, &dialog.help_id, "help id") || !Count(inner, 2)) return false;
      } else if (keyword == "control") {
        DialogControl control;
        std::string class_word;
        if (!Int(inner, 1, &control.id, "control id") ||
            !Word(inner, 2, &class_word, "control class") ||
            !Quoted(inner, 3, &control.text, "control text") ||
            !Int(inner, 4, &control.rect.x, "x") || !Int(inner, 5, &control.rect.y, "y") ||
            !Int(inner, 6, &control.rect.cx, "width") ||
            !Int(inner, 7, &control.rect.cy, "height")) {
          return false;
        }
        control.class_name = ControlClassName(class_word);
        // Each control begins as a visible child, so a script has to clear a bit with '~' to get
        // anything else.
        control.style = style::WS_CHILD | style::WS_VISIBLE;
        // Both style words are optional but go by position, so an extended style can be given only
        // after an ordinary one.
        if (inner.tokens.size() > 8 && !Style(inner, 8, control.style, &control.style)) {
          return false;
        }
        if (inner.tokens.size() > 9 && !Style(inner, 9, 0, &control.ex_style)) return false;
        if (!Count(inner, 10)) return false;
        // Controls with id -1 may repeat, as they are not meant to be looked up. Other ids must be
        // unique, since FindControl returns the first match.
        if (control.id != -1 && dialog.FindControl(control.id) != nullptr) {
          return Error(inner, "control id " + std::to_string(control.id) + " used twice");
        }
        dialog.controls.push_back(std::move(control));
      } else {
        return Error(inner, "unknown dialog entry '" + keyword + "'");
      }
    }
    out_->AddDialog(std::move(dialog));
    return true;
  }

  bool DialogInitStatement(const Line& line) {
    DialogInitData init;
    if (!Id(line, 1, &init.id) || !Count(line, 2) ||
        !Unique(line, ResourceType::kDialogInit, init.id)) {
      return false;
    }
    // The two keywords stand for the same two actions that ResourceSet::FromTable accepts; a new
    // one has to be added in both places. Control ids are not compared with any dialog here.
    const bool read = Entries(line, [&](const Line& inner) {
      DialogInitEntry entry;
      const std::string& keyword = inner.tokens[0].text;
      if (keyword == "combo") {
        entry.action = DialogInitAction::kComboAddString;
      } else if (keyword == "list") {
        entry.action = DialogInitAction::kListAddString;
      } else {
        return Error(inner, "unknown dialog init entry '" + keyword + "'");
      }
      if (!Int(inner, 1, &entry.control_id, "control id") ||
          !Quoted(inner, 2, &entry.text, "text") || !Count(inner, 3)) {
        return false;
      }
      init.entries.push_back(std::move(entry));
      return true;
    });
    if (!read) return false;
    out_->AddDialogInit(std::move(init));
    return true;
  }

  bool ToolbarStatement(const Line& line) {
    ToolbarTemplate toolbar;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!Id(line, 1, &toolbar.id) || !Int(line, 2, &width, "button width") ||
        !Int(line, 3, &height, "button height")) {
      return false;
    }
    if (width <= 0 || height <= 0) return Error(line, "button size must be positive");
    toolbar.button_width = width;
    toolbar.button_height = height;
    // Whatever follows the button size is a command id, which is why this statement needs no
    // Count. The order of the ids is kept.
    for (std::size_t i = 4; i < line.tokens.size(); ++i) {
      std::uint32_t command = 0;
      if (!Number(line, i, &command, "command id")) return false;
      toolbar.commands.push_back(command);
    }
    if (toolbar.commands.empty()) return Error(line, "toolbar without buttons");
    if (!Unique(line, ResourceType::kToolbar, toolbar.id)) return false;
    out_->AddToolbar(std::move(toolbar));
    return true;
  }

  // accelerators <id> / key "<stroke>" <command> ... / end
  bool AcceleratorsStatement(const Line& line) {
    AcceleratorTable table;
    if (!Id(line, 1, &table.id) || !Count(line, 2) ||
        !Unique(line, ResourceType::kAccelerators, table.id)) {
      return false;
    }
    const bool read = Entries(line, [&](const Line& inner) {
      if (inner.tokens[0].quoted || inner.tokens[0].text != "key") {
        return Error(inner, "unknown accelerator entry '" + inner.tokens[0].text + "'");
      }
      std::string stroke;
      std::uint32_t command = 0;
      if (!Quoted(inner, 1, &stroke, "key") || !Number(inner, 2, &command, "command id") ||
          !Count(inner, 3)) {
        return false;
      }
      std::optional<AcceleratorEntry> entry = ParseAcceleratorKey(stroke);
      if (!entry) return Error(inner, "bad key \"" + stroke + "\"");
      // Compares parsed keys and not their spelling, so "Ctrl+Shift+A" and "Shift+Ctrl+A" count as
      // the same stroke.
      const auto same = [&](const AcceleratorEntry& e) {
        return e.virtual_key == entry->virtual_key && e.modifiers == entry->modifiers;
      };
      if (std::any_of(table.entries.begin(), table.entries.end(), same)) {
        return Error(inner, "key \"" + stroke + "\" given twice");
      }
      // ParseAcceleratorKey sets only the key and its modifiers; the command comes from the script
      // line.
      entry->command = command;
      table.entries.push_back(*entry);
      return true;
    });
    if (!read) return false;
    if (table.entries.empty()) return Error(line, "accelerator table without keys");
    out_->AddAccelerators(std::move(table));
    return true;
  }

  // Gets the image bytes from a file or from the image maker in the options, then checks them the
  // same way. The kind decides only which map the image goes into and against which ids it is
  // checked.
  bool ImageStatement(const Line& line, bool png) {
    ImageData image;
    std::string how;
    if (!Id(line, 1, &image.id) || !Word(line, 2, &how, "'file' or 'draw'")) return false;
    if (!Unique(line, png ? ResourceType::kPng : ResourceType::kBitmap, image.id)) return false;
    if (how == "file") {
      std::string name;
      if (!Quoted(line, 3, &name, "file name") || !Count(line, 4)) return false;
      std::ifstream in(options_.base_folder / name, std::ios::binary);
      if (!in) return Error(line, "cannot read " + name);
      std::ostringstream bytes;
      // An empty file leaves `data` empty, which DecodePng below refuses as no image data.
      bytes << in.rdbuf();
      const std::string data = bytes.str();
      image.bytes.assign(data.begin(), data.end());
    } else if (how == "draw") {
      // The image maker is supplied by the caller, and without one only 'file' images can be read.
      if (!options_.image_maker) return Error(line, "drawn images are not available here");
      std::vector<std::string> words;
      // Words are passed on from behind 'draw'. Colours such as #1e8c3c arrive here because
      // Tokenize does not treat them as comments.
      for (std::size_t i = 3; i < line.tokens.size(); ++i) words.push_back(line.tokens[i].text);
      std::string reason;
      std::optional<std::vector<std::uint8_t>> bytes = options_.image_maker(words, &reason);
      if (!bytes) return Error(line, reason);
      image.bytes = std::move(*bytes);
    } else {
      return Error(line, "expected 'file' or 'draw', got " + how);
    }
    // The decoded pixels are thrown away, as the set stores the encoded bytes. Decoding here makes
    // a bad image fail with its script line instead of later in LoadPng or LoadBitmap.
    if (!DecodePng(image.bytes.data(), image.bytes.size())) {
      return Error(line, "image " + image.id.ToString() + " is not a readable PNG");
    }
    png ? out_->AddPng(std::move(image)) : out_->AddBitmap(std::move(image));
    return true;
  }

  std::string file_;
  ResourceSet* out_;
  const ScriptOptions& options_;
  std::vector<Line> lines_;
  std::size_t pos_ = 0;
  // The type is held as an int beside the id. Ids are ordered by ResourceId's operator<, so two
  // dialog names that differ only in case count as one.
  std::set<std::pair<int, ResourceId>> seen_;
  // Set together with error_ by Error and read by Run after a statement returned false.
  int error_line_ = 0;
  std::string error_;
};

}  // namespace

// Keywords are matched exactly, in lower case. Any other word is returned as it is, so a script
// can name a window class that has no keyword.
std::string ControlClassName(std::string_view keyword) {
  static const std::pair<std::string_view, const char*> kKeywords[] = {
      {"button", kClassButton},     {"edit", kClassEdit},         {"static", kClassStatic},
      {"combobox", kClassComboBox}, {"listbox", kClassListBox},   {"scrollbar", kClassScrollBar},
      {"trackbar", kClassTrackbar}, {"updown", kClassUpDown},     {"progress", kClassProgress},
      {"treeview", kClassTreeView}, {"listview", kClassListView}, {"tab", kClassTabControl},
  };
  for (const auto& [word, name] : kKeywords) {
    if (word == keyword) return name;
  }
  return std::string(keyword);
}

// On false, `out` may already hold the statements before the fault, so a caller that wants all or
// nothing should parse into a fresh set.
bool ParseResourceScript(std::string_view text, const std::string& file_name, ResourceSet* out,
                         const ScriptOptions& options, std::string* error) {
  Parser parser(file_name, out, options);
  return parser.Run(text, error);
}

}  // namespace kt::res
