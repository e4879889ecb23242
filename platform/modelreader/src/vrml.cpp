// The VRML97 subset of the model reader: a tokenizer, a generic node parser and the conversion of
// the supported nodes into a scene graph (docs/assets.md lists what is read).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <osg/AutoTransform>
#include <osg/BlendFunc>
#include <osg/CullFace>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LOD>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ProxyNode>
#include <osg/Switch>
#include <osg/Texture2D>
#include <osgDB/FileNameUtils>
#include <osgDB/ReadFile>
#include <osgUtil/SmoothingVisitor>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <variant>

#include "internal.h"
#include "kt/base/interrupt.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/modelreader/model_reader.h"

namespace kt::modelreader {
namespace {

// Bounds the recursion of ParseNode and ConvertNode, which would otherwise use up the call stack
// on a deeply nested file. CheckExpansion applies the same bound to nesting that is built up
// through USE, which costs the parser no recursion.
constexpr int kMaxDepth = 200;
// The limit for one bracketed list; kMaxNumbers below is the limit for all values of the file
// together. 64 * 1024 * 1024 numbers are 67,108,864 doubles, or 512 MiB of values.
constexpr std::size_t kMaxIndexedValues = 50'000'000;
constexpr std::size_t kMaxNumbers = 64u * 1024u * 1024u;
// Inline files: how deep they may include each other, and how many one read reads in all.
constexpr int kMaxInlineDepth = 8;
constexpr int kMaxInlineFiles = 256;
// Both counters live outside Converter because a nested read goes through osgDB and gets a
// Converter of its own. They are per thread, so reads that run in parallel do not use up each
// other's limits. ReadVrml resets the file count when the depth is 0.
thread_local int g_inline_depth = 0;
thread_local int g_inline_files = 0;

// Its text already carries the file name, and mostly the line too, so ReadVrml passes it on
// unchanged, whereas it puts the name in front of other exceptions.
struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Tokens ----------------------------------------------------------------------------------

// The text of a line of the file for an error (' in "..."', at most 80 characters), empty when
// the line is blank or does not exist.
std::string LineText(std::string_view text, int line) {
  std::size_t start = 0;
  for (int i = 1; i < line && start != std::string_view::npos; ++i) {
    start = text.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos || start >= text.size()) return {};
  const std::size_t end = std::min(text.find('\n', start), text.size());
  std::string shown = kt::Trim(text.substr(start, end - start));
  if (shown.empty()) return {};
  // 77 characters plus the three dots give the limit of 80.
  if (shown.size() > 80) shown = shown.substr(0, 77) + "...";
  // Tabs and other control characters would upset a one-line error message, so they are shown as
  // blanks.
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return " in \"" + shown + "\"";
}

enum class TokenKind { kEnd, kWord, kNumber, kString, kOpenBrace, kCloseBrace, kOpenBracket,
                       kCloseBracket, kPeriod };

// The text holds the word, the string with its escapes resolved, or the number as written;
// brackets and braces leave it empty. The line is the one on which the token starts, which matters
// for strings that run over several lines. A default token means the end of the text.
struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;
  double number = 0.0;
  int line = 1;
};

// Splits the text into tokens with a lookahead of one: Peek reads a token at most once and keeps
// it in next_, and Next hands it out and marks it as taken. The text is only viewed, not copied,
// so it must outlive the tokenizer.
class Tokenizer {
 public:
  Tokenizer(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}

  // The reference points at next_, which the next read overwrites. A caller that goes on reading
  // must first finish with it or use the copy that Next returns.
  const Token& Peek() {
    if (!peeked_) {
      next_ = Read();
      peeked_ = true;
    }
    return next_;
  }
  Token Next() {
    Peek();
    peeked_ = false;
    // A large file reads for seconds: Ctrl+C or SIGTERM stops the read between tokens.
    if (++taken_ % kTokensBetweenInterruptChecks == 0 && kt::InterruptRequested()) {
      throw ParseError(name_ + ": the read was interrupted");
    }
    return next_;
  }
  [[noreturn]] void Fail(const std::string& what, int line) const {
    throw ParseError(name_ + ":" + std::to_string(line) + ": " + what + LineText(text_, line));
  }
  // For callers that have only peeked: the token at fault is still pending, so its line is the
  // right one to report.
  [[noreturn]] void Fail(const std::string& what) { Fail(what, Peek().line); }

 private:
  static constexpr std::uint64_t kTokensBetweenInterruptChecks = 65536;
  std::uint64_t taken_ = 0;
  // The parameter is unsigned so that bytes from 0x80 up, which make up UTF-8 letters, pass the
  // first test and count as word characters. Digits and signs are allowed here too, but Read tests
  // for a number first, so no word begins with one.
  static bool IsWordChar(unsigned char c) {
    // VRML97 identifiers: anything but blanks, control characters and the reserved marks.
    if (c <= 0x20 || c == 0x7f) return false;
    switch (c) {
      case '"': case '#': case '\'': case ',': case '.': case '[': case '\\': case ']':
      case '{': case '}':
        return false;
      default:
        return true;
    }
  }

  // Tests run from the most specific to the most general: brackets, string, period, number, then
  // word. The period has to be tested before the number because ".5" is a value while the '.' in
  // "car.position" is a mark of its own.
  Token Read() {
    // Blanks, commas and comments separate tokens.
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
    Token token;
    token.line = line_;
    // At the end the default token kEnd is returned and pos_ stays put, so further reads return
    // kEnd again.
    if (pos_ >= text_.size()) return token;
    const char c = text_[pos_];
    switch (c) {
      case '{': ++pos_; token.kind = TokenKind::kOpenBrace; return token;
      case '}': ++pos_; token.kind = TokenKind::kCloseBrace; return token;
      case '[': ++pos_; token.kind = TokenKind::kOpenBracket; return token;
      case ']': ++pos_; token.kind = TokenKind::kCloseBracket; return token;
      default: break;
    }
    if (c == '"') {
      ++pos_;
      token.kind = TokenKind::kString;
      while (true) {
        // Reports the line where the string began, since line_ has by now moved on to the end of
        // the file.
        if (pos_ >= text_.size()) Fail("unterminated string", token.line);
        char s = text_[pos_++];
        if (s == '"') break;
        if (s == '\\' && pos_ < text_.size()) s = text_[pos_++];
        // Strings may span lines, and the lines inside them must be counted or later errors would
        // name the wrong line.
        if (s == '\n') ++line_;
        token.text.push_back(s);
      }
      return token;
    }
    // A '.' that no digit follows joins a route's node and field names ("car.position").
    const char after = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    if (c == '.' && !(after >= '0' && after <= '9')) {
      ++pos_;
      token.kind = TokenKind::kPeriod;
      token.text = ".";
      return token;
    }
    const bool number_start = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    if (number_start) {
      const std::size_t start = pos_;
      // Takes the longest run of characters that could belong to a decimal, exponent or
      // hexadecimal number and leaves the judgement to the conversion below. So "1e-3" and "0x1F"
      // stay whole, and "1.5.2" is reported as one bad number rather than split in two.
      while (pos_ < text_.size()) {
        const char d = text_[pos_];
        if ((d >= '0' && d <= '9') || d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E' ||
            d == 'x' || d == 'X' || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F')) {
          ++pos_;
        } else {
          break;
        }
      }
      token.text = std::string(text_.substr(start, pos_ - start));
      if (token.text == ".") {
        token.kind = TokenKind::kPeriod;
        return token;
      }
      token.kind = TokenKind::kNumber;
      if (auto value = kt::ParseDouble(token.text)) {
        token.number = *value;
      } else if (token.text.size() > 2 && (token.text[1] == 'x' || token.text[1] == 'X')) {
        std::size_t consumed = 0;
        const std::int64_t hex = std::stoll(token.text, &consumed, 16);
        // stoll stops quietly at the first character it cannot use: of "0x1F-3" it reads 4 of 6
        // characters. Comparing the count keeps such a token from passing as 31.
        if (consumed != token.text.size()) Fail("bad number \"" + token.text + "\"", token.line);
        token.number = static_cast<double>(hex);
      } else {
        Fail("bad number \"" + token.text + "\"", token.line);
      }
      // Later code compares, rounds and narrows these values without looking for NaN or infinity,
      // so they must not get past this point.
      if (!std::isfinite(token.number)) Fail("bad number \"" + token.text + "\"", token.line);
      return token;
    }
    if (!IsWordChar(static_cast<unsigned char>(c))) {
      ++pos_;
      Fail(std::string("unexpected character '") + c + "'", token.line);
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsWordChar(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    token.kind = TokenKind::kWord;
    token.text = std::string(text_.substr(start, pos_ - start));
    return token;
  }

  std::string_view text_;
  std::string name_;
  std::size_t pos_ = 0;
  int line_ = 1;
  bool peeked_ = false;
  Token next_;
};

// ---- Generic nodes ---------------------------------------------------------------------------

struct VNode;
using VNodePtr = std::shared_ptr<VNode>;

// A field value: numbers, texts, a truth value, nodes (a null node is an empty list).
struct Field {
  // The parser does not know the declared type of a field, so a value is stored according to the
  // tokens it was written with. Usually one of these members is filled; an empty list leaves them
  // all empty, yet the field itself still exists in the node.
  std::vector<double> numbers;
  std::vector<std::string> strings;
  std::vector<VNodePtr> nodes;
  std::optional<bool> flag;
  int line = 0;
};

// One parsed node, still without any meaning attached to its type. A USE shares the VNode of its
// DEF instead of copying it, so the nodes form a graph without cycles, and the address of a VNode
// serves as its identity in CheckExpansion and Converter.
struct VNode {
  std::string type;
  std::string def;
  int line = 0;
  std::map<std::string, Field> fields;

  // Null means that the file did not write the field, which differs from a field written with an
  // empty list. The pointer refers into this node and is valid as long as the node is.
  const Field* Get(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
  }
  VNodePtr Child(const std::string& name) const {
    const Field* f = Get(name);
    return f != nullptr && !f->nodes.empty() ? f->nodes.front() : nullptr;
  }
  // A field that was written with something other than TRUE or FALSE has no flag and gives the
  // fallback, like a missing one.
  bool Flag(const std::string& name, bool fallback) const {
    const Field* f = Get(name);
    return f != nullptr && f->flag ? *f->flag : fallback;
  }
  std::optional<double> Number(const std::string& name) const {
    const Field* f = Get(name);
    if (f == nullptr || f->numbers.empty()) return std::nullopt;
    return f->numbers.front();
  }
  // Surplus numbers are ignored, and fewer than three count as no value, so that callers can
  // supply the VRML default with value_or.
  std::optional<osg::Vec3> Vec3(const std::string& name) const {
    const Field* f = Get(name);
    if (f == nullptr || f->numbers.size() < 3) return std::nullopt;
    return osg::Vec3(static_cast<float>(f->numbers[0]), static_cast<float>(f->numbers[1]),
                     static_cast<float>(f->numbers[2]));
  }
  std::optional<osg::Vec4> Vec4(const std::string& name) const {
    const Field* f = Get(name);
    if (f == nullptr || f->numbers.size() < 4) return std::nullopt;
    return osg::Vec4(static_cast<float>(f->numbers[0]), static_cast<float>(f->numbers[1]),
                     static_cast<float>(f->numbers[2]), static_cast<float>(f->numbers[3]));
  }
};

// A recursive descent parser without a table of node types: ParseNode reads a node and its field
// names, ParseFieldValue reads a value by the look of its tokens, and the two call each other for
// nested nodes. Node types and fields that the converter does not know therefore parse as well and
// are dropped later.
class Parser {
 public:
  Parser(std::string_view text, const std::string& name) : tokens_(text, name) {}

  // The "#VRML V2.0" header needs no handling here, because the tokenizer skips a line that starts
  // with '#' as a comment.
  std::vector<VNodePtr> ParseScene() {
    std::vector<VNodePtr> roots;
    while (tokens_.Peek().kind != TokenKind::kEnd) {
      if (VNodePtr node = ParseStatement(0)) roots.push_back(node);
    }
    return roots;
  }

  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  // A statement of the scene or of a children list: a node, DEF, USE, ROUTE or a prototype
  // declaration (skipped). Returns null for the skipped ones.
  VNodePtr ParseStatement(int depth) {
    // This token is only peeked at, and the helpers differ in what they expect: SkipRoute wants
    // the keyword already taken, while SkipPrototype and ParseNode read it themselves.
    const Token& token = tokens_.Peek();
    if (token.kind != TokenKind::kWord) tokens_.Fail("node expected");
    if (token.text == "ROUTE") {
      tokens_.Next();
      SkipRoute();
      return nullptr;
    }
    if (token.text == "PROTO" || token.text == "EXTERNPROTO") {
      SkipPrototype();
      return nullptr;
    }
    return ParseNode(depth);
  }

  std::string ExpectWord(const char* what) {
    const Token token = tokens_.Next();
    if (token.kind != TokenKind::kWord) tokens_.Fail(std::string(what) + " expected", token.line);
    return token.text;
  }

  // "ROUTE node.event TO node.event" (the keyword read): each name reads as word, period, word.
  void SkipRoute() {
    // Reads one "node.event" pair. The tokenizer does not allow '.' in a word, so "car.position"
    // arrives as three tokens.
    const auto dotted = [this](const char* what) {
      ExpectWord(what);
      const Token period = tokens_.Next();
      if (period.kind != TokenKind::kPeriod) {
        tokens_.Fail(std::string("'.' and an event name expected after the ") + what,
                     period.line);
      }
      ExpectWord("event name");
    };
    dotted("route's source node");
    const Token to = tokens_.Next();
    if (to.kind != TokenKind::kWord || to.text != "TO") {
      tokens_.Fail("TO expected in a route", to.line);
    }
    dotted("route's destination node");
  }

  // PROTO name [interface] { body } or EXTERNPROTO name [interface] followed by one url or a list
  // of them. Nothing is remembered about the prototype: a later instance of it parses as an
  // ordinary node of an unknown type, which ConvertNode drops unless it has a children field.
  void SkipPrototype() {
    const Token keyword = tokens_.Next();
    ExpectWord("prototype name");
    SkipBalanced(TokenKind::kOpenBracket);
    if (keyword.text == "PROTO") {
      SkipBalanced(TokenKind::kOpenBrace);
    } else if (tokens_.Peek().kind == TokenKind::kOpenBracket) {
      SkipBalanced(TokenKind::kOpenBracket);
    } else if (tokens_.Peek().kind == TokenKind::kString) {
      tokens_.Next();
    }
  }

  // Braces and brackets share one counter, so the nesting depth is tracked but not whether the
  // kinds pair up. "[ field SFNode n Group { } ]" goes 1, 2, 1, 0. Marks inside quotes do not
  // count, because a string arrives as a single token.
  void SkipBalanced(TokenKind open) {
    const Token first = tokens_.Next();
    if (first.kind != open) tokens_.Fail("bracket expected", first.line);
    int level = 1;
    while (level > 0) {
      const Token token = tokens_.Next();
      if (token.kind == TokenKind::kEnd) tokens_.Fail("unexpected end of file", token.line);
      if (token.kind == TokenKind::kOpenBrace || token.kind == TokenKind::kOpenBracket) ++level;
      if (token.kind == TokenKind::kCloseBrace || token.kind == TokenKind::kCloseBracket) --level;
    }
  }

  // DEF name node | USE name | NULL | Type { fields }
  VNodePtr ParseNode(int depth) {
    // The recursion runs through ParseFieldValue, which adds 1 for a nested node. Roots start at
    // 0.
    if (depth > kMaxDepth) tokens_.Fail("nodes nested too deeply");
    Token token = tokens_.Next();
    if (token.kind != TokenKind::kWord) tokens_.Fail("node expected", token.line);
    // NULL has no object of its own: the caller leaves the node list empty, and Child then returns
    // null as for a missing field.
    if (token.text == "NULL") return nullptr;
    if (token.text == "USE") {
      const Token name = tokens_.Next();
      if (name.kind != TokenKind::kWord) tokens_.Fail("name expected after USE", name.line);
      auto it = defs_.find(name.text);
      if (it == defs_.end()) tokens_.Fail("USE of undefined name \"" + name.text + "\"", name.line);
      // Hands out the same object as the DEF, not a copy. Converter recognises it by its address
      // and reuses what it has already built.
      return it->second;
    }
    std::string def;
    if (token.text == "DEF") {
      const Token name = tokens_.Next();
      if (name.kind != TokenKind::kWord) tokens_.Fail("name expected after DEF", name.line);
      def = name.text;
      token = tokens_.Next();
      if (token.kind != TokenKind::kWord) tokens_.Fail("node expected after DEF", token.line);
    }
    auto node = std::make_shared<VNode>();
    node->type = token.text;
    node->def = def;
    node->line = token.line;
    const Token open = tokens_.Next();
    if (open.kind != TokenKind::kOpenBrace) {
      tokens_.Fail("'{' expected after " + node->type, open.line);
    }
    // A DEF name is known inside its own node too (as VRML allows for later USEs only; a USE
    // inside the node would make a cycle, so the name is entered after the node is complete).
    while (true) {
      const Token& next = tokens_.Peek();
      if (next.kind == TokenKind::kCloseBrace) {
        tokens_.Next();
        break;
      }
      if (next.kind == TokenKind::kEnd) tokens_.Fail("'}' expected", next.line);
      // The words from here on are looked at before the value is parsed, because ROUTE and a
      // Script's interface declarations may stand where a field name would.
      if (next.kind != TokenKind::kWord) tokens_.Fail("field name expected");
      const Token name = tokens_.Next();
      if (name.text == "ROUTE") {
        SkipRoute();
        continue;
      }
      if (name.text == "PROTO" || name.text == "EXTERNPROTO") {
        tokens_.Fail("prototypes inside nodes are not supported", name.line);
      }
      // A Script's interface: events have no value; a field's value is read under its name.
      if (name.text == "eventIn" || name.text == "eventOut") {
        ExpectWord("event type");
        ExpectWord("event name");
        continue;
      }
      std::string field_name = name.text;
      if (name.text == "field" || name.text == "exposedField") {
        ExpectWord("field type");
        field_name = ExpectWord("field name");
      }
      Field field = ParseFieldValue(depth);
      field.line = name.line;
      // A field that is written twice keeps its last value.
      node->fields[field_name] = std::move(field);
    }
    // A name that is defined again replaces the earlier entry for the USEs that follow; earlier
    // USEs keep the node they were given. Entering the name this late is also what keeps the node
    // graph free of cycles, on which CheckExpansion and ConvertNode rely.
    if (!def.empty()) defs_[def] = node;
    return node;
  }

  // Decides by the first token. Without brackets, numbers are taken until something else follows,
  // so "translation 1 2 3 rotation 0 0 1 0" gives three numbers and stops at the word. A single
  // string, truth value or node ends the value at once.
  Field ParseFieldValue(int depth) {
    Field field;
    const Token& token = tokens_.Peek();
    switch (token.kind) {
      case TokenKind::kNumber:
        while (tokens_.Peek().kind == TokenKind::kNumber) {
          CountNumber();
          field.numbers.push_back(tokens_.Next().number);
        }
        return field;
      case TokenKind::kString:
        field.strings.push_back(tokens_.Next().text);
        return field;
      case TokenKind::kOpenBracket: {
        tokens_.Next();
        while (true) {
          const Token& item = tokens_.Peek();
          if (item.kind == TokenKind::kCloseBracket) {
            tokens_.Next();
            break;
          }
          if (item.kind == TokenKind::kNumber) {
            CountNumber();
            field.numbers.push_back(tokens_.Next().number);
            if (field.numbers.size() > kMaxIndexedValues) tokens_.Fail("field too large");
          } else if (item.kind == TokenKind::kString) {
            field.strings.push_back(tokens_.Next().text);
          } else if (item.kind == TokenKind::kWord && (item.text == "TRUE" || item.text == "FALSE")) {
            // A field has room for one truth value, so the last one of a list counts.
            field.flag = tokens_.Next().text == "TRUE";
          } else if (item.kind == TokenKind::kWord) {
            // Items go through ParseStatement rather than ParseNode because a children list may
            // also hold routes and prototype declarations. These return null and take no place in
            // the list.
            if (VNodePtr child = ParseStatement(depth + 1)) field.nodes.push_back(child);
          } else if (item.kind == TokenKind::kEnd) {
            tokens_.Fail("']' expected");
          } else {
            tokens_.Fail("unexpected token in list");
          }
        }
        return field;
      }
      case TokenKind::kWord:
        if (token.text == "TRUE" || token.text == "FALSE") {
          field.flag = tokens_.Next().text == "TRUE";
          return field;
        }
        if (token.text == "IS") tokens_.Fail("IS is only allowed in prototypes");
        if (VNodePtr child = ParseNode(depth + 1)) field.nodes.push_back(child);
        return field;
      case TokenKind::kEnd:
        tokens_.Fail("field value expected");
      default:
        tokens_.Fail("field value expected");
    }
  }

  // The numbers of the whole file are held as doubles: at most kMaxNumbers of them.
  void CountNumber() {
    if (++numbers_ > kMaxNumbers) {
      tokens_.Fail("the file holds more than " + std::to_string(kMaxNumbers) + " numbers");
    }
  }

  Tokenizer tokens_;
  std::size_t numbers_ = 0;
  std::map<std::string, VNodePtr> defs_;
  std::vector<std::string> warnings_;
};

// ---- Expansion -------------------------------------------------------------------------------

// A node that a USE names appears once more wherever it is used: a few lines of nested USEs
// make a scene of billions of nodes, or one nested thousands of levels deep. The scene as it is
// drawn (every USE expanded) stays within these.
constexpr std::uint64_t kMaxExpandedNodes = kMaxModelNodes;
constexpr std::uint64_t kMaxExpandedIndices = kMaxModelIndices;

// Computes for each node the size of the tree below it with all USEs written out, and sizes a
// shared node only once. The time thus follows the size of the file, not of the expanded scene. If
// each of a chain of groups uses the previous one twice, the node counts run 1, 3, 7, 15, and so
// double with each line of the file.
void CheckExpansion(const std::vector<VNodePtr>& roots, const std::string& name) {
  struct Size {
    std::uint64_t nodes = 1;
    std::uint64_t indices = 0;
    int depth = 1;
  };
  std::unordered_map<const VNode*, Size> sizes;
  // Looks through all fields and not just children, so appearances, materials, geometries and
  // coordinates count as nodes too.
  const auto children = [](const VNode& node) {
    std::vector<const VNode*> below;
    for (const auto& [field_name, field] : node.fields) {
      for (const VNodePtr& child : field.nodes) {
        if (child) below.push_back(child.get());
      }
    }
    return below;
  };
  for (const VNodePtr& root : roots) {
    if (!root || sizes.count(root.get()) != 0) continue;
    // Post-order without recursion: the nesting through USEs may be deep.
    std::vector<std::pair<const VNode*, bool>> stack{{root.get(), false}};
    while (!stack.empty()) {
      auto [node, expanded] = stack.back();
      stack.pop_back();
      // A node shared by several parents can be on the stack more than once before it is sized;
      // the later entries are dropped here.
      if (sizes.count(node) != 0) continue;
      const std::vector<const VNode*> below = children(*node);
      if (!expanded) {
        stack.emplace_back(node, true);
        for (const VNode* child : below) {
          if (sizes.count(child) == 0) stack.emplace_back(child, false);
        }
        continue;
      }
      Size size;
      if (node->type == "IndexedFaceSet") {
        // Counts the entries as written, so the -1 that ends a face is included.
        if (const Field* index = node->Get("coordIndex")) size.indices = index->numbers.size();
      }
      for (const VNode* child : below) {
        // The children lay above this node on the stack and are finished by now, so the lookup
        // cannot fail as long as the graph has no cycles.
        const Size& part = sizes.at(child);
        // The sum is capped at one above the limit. That is enough to trip the test below and
        // keeps repeated doubling from wrapping around the 64-bit counter.
        size.nodes = std::min(size.nodes + part.nodes, kMaxExpandedNodes + 1);
        size.indices = std::min(size.indices + part.indices, kMaxExpandedIndices + 1);
        size.depth = std::max(size.depth, part.depth + 1);
      }
      const std::string where = name + ":" + std::to_string(node->line) + ": ";
      // A single node has depth 1 here but depth 0 in ParseNode, so kMaxDepth + 1 stands for the
      // same nesting in both places.
      if (size.depth > kMaxDepth + 1) {
        throw ParseError(where + "nodes nested too deeply (every USE counted)");
      }
      if (size.nodes > kMaxExpandedNodes) {
        throw ParseError(where + "the scene expands to more than " +
                         std::to_string(kMaxExpandedNodes) + " nodes (every USE counted)");
      }
      if (size.indices > kMaxExpandedIndices) {
        throw ParseError(where + "the scene expands to faces of more than " +
                         std::to_string(kMaxExpandedIndices) + " indices (every USE counted)");
      }
      sizes.emplace(node, size);
    }
  }
  // Roots are drawn side by side, so scenes whose roots all pass can still be too large together.
  // The stored sizes were all within the limits and thus never capped, which makes these totals
  // exact enough to print.
  std::uint64_t nodes = 0;
  std::uint64_t indices = 0;
  for (const VNodePtr& root : roots) {
    if (!root) continue;
    nodes += sizes.at(root.get()).nodes;
    indices += sizes.at(root.get()).indices;
  }
  if (nodes > kMaxExpandedNodes) {
    throw ParseError(name + ": the scene expands to more than " +
                     std::to_string(kMaxExpandedNodes) +
                     " nodes (every USE counted: " + std::to_string(nodes) + " over its " +
                     std::to_string(roots.size()) + " root nodes)");
  }
  if (indices > kMaxExpandedIndices) {
    throw ParseError(name + ": the scene expands to faces of more than " +
                     std::to_string(kMaxExpandedIndices) +
                     " indices (every USE counted: " + std::to_string(indices) + " over its " +
                     std::to_string(roots.size()) + " root nodes; more is not drawn in a frame)");
  }
}

// ---- Conversion ------------------------------------------------------------------------------

class Converter {
 public:
  Converter(const std::string& name, const std::string& folder, const ReadOptions& read_options,
            const osgDB::Options* options)
      : name_(name), folder_(folder), read_options_(read_options), options_(options) {}

  // WorldInfo is looked for among the root nodes only; one inside a group is ignored. The
  // top_level mark reaches just the direct children of the new root, since ConvertNode passes
  // false further down.
  osg::ref_ptr<osg::Node> Convert(const std::vector<VNodePtr>& roots) {
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->setName(osgDB::getStrippedName(name_));
    for (const VNodePtr& node : roots) CollectInfo(node);
    AddChildren(*root, roots, /*top_level=*/true);
    return root;
  }

  std::string TakeAttributes() { return attributes_; }

  // Drawables of the DEF names that the info strings give shader names.
  std::vector<std::pair<osg::ref_ptr<osg::Drawable>, std::string>> Shaders() {
    std::vector<std::pair<osg::ref_ptr<osg::Drawable>, std::string>> result;
    // A drawable can be reached through several names, for instance its own and that of a group
    // around it. It is listed once, with the shader of the first matching line.
    std::set<osg::Drawable*> seen;
    for (const auto& [def, shader] : shader_names_) {
      auto it = converted_by_def_.find(def);
      if (it == converted_by_def_.end()) {
        Fail("shader \"" + shader + "\" names \"" + def + "\", which no node defines", 0);
      }
      for (osg::Drawable* drawable : it->second) {
        if (seen.insert(drawable).second) result.emplace_back(drawable, shader);
      }
    }
    return result;
  }

 private:
  [[noreturn]] void Fail(const std::string& what, int line) const {
    throw ParseError(name_ + ":" + std::to_string(line) + ": " + what);
  }

  // WorldInfo info strings: attribute elements and shader lines.
  void CollectInfo(const VNodePtr& node) {
    if (!node || node->type != "WorldInfo") return;
    const Field* info = node->Get("info");
    if (info == nullptr) return;
    for (const std::string& line : info->strings) {
      const std::string text = kt::Trim(line);
      if (text.starts_with("<vhattr:Attribute")) {
        if (!attributes_.empty()) attributes_ += "\n";
        attributes_ += text;
      } else if (text.starts_with("shader ")) {
        const std::vector<std::string> parts = SplitBlanks(text);
        if (parts.size() != 3) Fail("shader line \"" + text + "\" is not \"shader <DEF> <name>\"", node->line);
        shader_names_.emplace_back(parts[1], parts[2]);
      }
    }
  }

  static std::vector<std::string> SplitBlanks(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
      if (c == ' ' || c == '\t') {
        if (!current.empty()) parts.push_back(std::move(current));
        // The string was moved from and its content is unspecified until it is cleared.
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
  }

  // Children of a grouping node; the Inline children of one parent gather in one ProxyNode.
  void AddChildren(osg::Group& group, const std::vector<VNodePtr>& children, bool top_level) {
    // Created at the first Inline child, so groups without one get no proxy. It stands among its
    // siblings where that first Inline stood.
    osg::ref_ptr<osg::ProxyNode> proxy;
    for (const VNodePtr& child : children) {
      if (!child) continue;
      if (child->type == "Inline") {
        if (!proxy) {
          proxy = new osg::ProxyNode;
          // Takes the parent's name, which is why the name must be set on a group before its
          // children are added.
          proxy->setName(group.getName());
          // AddInline loads the files itself, or leaves them unloaded when autoloadProxies is off.
          // OSG must therefore not fetch them on its own during traversal.
          proxy->setLoadingExternalReferenceMode(osg::ProxyNode::NO_AUTOMATIC_LOADING);
          group.addChild(proxy.get());
        }
        AddInline(*proxy, *child);
        continue;
      }
      if (osg::ref_ptr<osg::Node> node = ConvertNode(child, top_level)) group.addChild(node.get());
    }
  }

  // Builds the node for one VNode, or returns null for types that have nothing to draw. Switch and
  // LOD fill themselves in their own functions; Transform, Billboard and plain groups are created
  // empty and get their children below.
  osg::ref_ptr<osg::Node> ConvertNode(const VNodePtr& node, bool top_level) {
    // Returning the same object for a USE makes the scene graph share it, so memory follows the
    // file and not the expanded scene.
    if (auto it = nodes_.find(node.get()); it != nodes_.end()) return it->second;  // USE
    if (++depth_ > kMaxDepth) Fail("nodes nested too deeply", node->line);
    osg::ref_ptr<osg::Node> result;
    if (node->type == "Switch") {
      result = ConvertSwitch(*node);
    } else if (node->type == "LOD") {
      result = ConvertLod(*node);
    } else if (node->type == "Billboard") {
      result = ConvertBillboard(*node);
    } else if (node->type == "Transform" && !(top_level && !read_options_.vrmlTransform)) {
      osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
      transform->setMatrix(TransformMatrix(*node));
      result = transform;
    } else if (node->type == "Shape") {
      result = ConvertShape(*node);
    } else if (node->Get("children") != nullptr || node->type == "Group" ||
               node->type == "Transform") {
      result = new osg::Group;
    }
    if (result) {
      // Has to come before AddChildren, which copies this name to a proxy.
      result->setName(node->def);
      const bool own_children =
          node->type == "Shape" || node->type == "Switch" || node->type == "LOD";
      if (osg::Group* group = result->asGroup(); group != nullptr && !own_children) {
        const Field* children = node->Get("children");
        if (children != nullptr) AddChildren(*group, children->nodes, false);
      }
      // Entered after the children are complete, which is soon enough because a node cannot
      // contain a USE of itself.
      nodes_[node.get()] = result;
      if (!node->def.empty()) RecordDrawables(node->def, *result);
    }
    --depth_;
    return result;
  }

  // The items of a Switch's choice or a LOD's levels: child i of the group is item i (an
  // Inline item is a proxy of its own; an item that gives no node keeps its place as an empty
  // group), so that whichChoice and the ranges keep counting the file's items.
  void AddItems(osg::Group& group, const Field* items) {
    if (items == nullptr) return;
    for (const VNodePtr& item : items->nodes) {
      osg::ref_ptr<osg::Node> child;
      if (item && item->type == "Inline") {
        osg::ref_ptr<osg::ProxyNode> proxy = new osg::ProxyNode;
        proxy->setName(group.getName());
        proxy->setLoadingExternalReferenceMode(osg::ProxyNode::NO_AUTOMATIC_LOADING);
        AddInline(*proxy, *item);
        child = proxy;
      } else if (item) {
        child = ConvertNode(item, false);
      }
      group.addChild(child ? child.get() : new osg::Group);
    }
  }

  // Switch: every choice is kept; only whichChoice (-1 or out of range: none) is shown.
  osg::ref_ptr<osg::Node> ConvertSwitch(const VNode& node) {
    osg::ref_ptr<osg::Switch> result = new osg::Switch;
    result->setName(node.def);
    AddItems(*result, node.Get("choice"));
    const double which = node.Number("whichChoice").value_or(-1.0);
    result->setAllChildrenOff();
    // With three choices a whichChoice of 2 shows the last one, while 3 and -1 leave everything
    // off. The range test also has to come before the cast, as a negative double does not convert
    // to unsigned.
    if (which >= 0.0 && which < static_cast<double>(result->getNumChildren())) {
      result->setSingleChildOn(static_cast<unsigned int>(which));
    }
    return result;
  }

  // LOD: level i is drawn from range[i-1] (0 for the first) up to range[i] (no limit for the
  // last level) of distance between the eye and the centre. Extra levels are never drawn; with
  // fewer levels than ranges the last one stays for all greater distances; without ranges the
  // first level is drawn at every distance.
  osg::ref_ptr<osg::Node> ConvertLod(const VNode& node) {
    std::vector<float> ranges;
    if (const Field* range = node.Get("range")) {
      for (double value : range->numbers) {
        if (value < 0.0 || (!ranges.empty() && value < ranges.back())) {
          Fail("LOD ranges must be non-negative and must not decrease", range->line);
        }
        // A range beyond what a float can hold becomes FLT_MAX, which also stands for no limit
        // below.
        ranges.push_back(static_cast<float>(std::min<double>(value, FLT_MAX)));
      }
    }
    osg::ref_ptr<osg::LOD> result = new osg::LOD;
    result->setName(node.def);
    result->setRangeMode(osg::LOD::DISTANCE_FROM_EYE_POINT);
    result->setCenterMode(osg::LOD::USER_DEFINED_CENTER);
    result->setCenter(node.Vec3("center").value_or(osg::Vec3()));
    // A temporary group, so that AddItems can number the levels as it does for a Switch. The
    // levels are then handed to the LOD with their ranges, and the LOD's own references keep them
    // alive when this group goes.
    osg::ref_ptr<osg::Group> levels = new osg::Group;
    levels->setName(node.def);
    AddItems(*levels, node.Get("level"));
    // n ranges separate n + 1 levels. With ranges 10 and 50, three levels get 0 to 10, 10 to 50
    // and 50 to FLT_MAX. Two levels get 0 to 10 and 10 to FLT_MAX, and a fourth level would be
    // left out.
    const std::size_t used = std::min<std::size_t>(levels->getNumChildren(), ranges.size() + 1);
    for (std::size_t i = 0; i < used; ++i) {
      const float min = i == 0 ? 0.0f : ranges[i - 1];
      // The first test also protects the access to ranges[i]: without ranges, i is 0 and there is
      // no element to read.
      const float max = (i == ranges.size() || i + 1 == used) ? FLT_MAX : ranges[i];
      result->addChild(levels->getChild(static_cast<unsigned int>(i)), min, max);
    }
    return result;
  }

  // Billboard: its children turn about axisOfRotation so that their local z axis faces the
  // viewer; an axis of (0, 0, 0) keeps them aligned with the screen.
  osg::ref_ptr<osg::Node> ConvertBillboard(const VNode& node) {
    osg::ref_ptr<osg::AutoTransform> result = new osg::AutoTransform;
    osg::Vec3 axis = node.Vec3("axisOfRotation").value_or(osg::Vec3(0, 1, 0));
    if (axis.length2() == 0.0f) {
      result->setAutoRotateMode(osg::AutoTransform::ROTATE_TO_SCREEN);
    } else {
      axis.normalize();
      result->setAutoRotateMode(osg::AutoTransform::ROTATE_TO_AXIS);
      result->setAxis(axis);
      result->setNormal(osg::Vec3(0, 0, 1));
    }
    return result;
  }

  // Files all drawables below a node under its DEF name, so that a shader line can name a whole
  // group. The visitor goes through all children, so the hidden choices of a Switch are found too.
  // If a name is defined twice, the drawables of both nodes gather in the same list.
  void RecordDrawables(const std::string& def, osg::Node& node) {
    struct Collector : osg::NodeVisitor {
      Collector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
      void apply(osg::Geode& geode) override {
        for (unsigned i = 0; i < geode.getNumDrawables(); ++i) found.push_back(geode.getDrawable(i));
      }
      std::vector<osg::Drawable*> found;
    } collector;
    node.accept(collector);
    std::vector<osg::Drawable*>& list = converted_by_def_[def];
    list.insert(list.end(), collector.found.begin(), collector.found.end());
  }

  static osg::Matrix TransformMatrix(const VNode& node) {
    const osg::Vec3 t = node.Vec3("translation").value_or(osg::Vec3());
    const osg::Vec3 c = node.Vec3("center").value_or(osg::Vec3());
    const osg::Vec3 s = node.Vec3("scale").value_or(osg::Vec3(1, 1, 1));
    const osg::Vec4 r = node.Vec4("rotation").value_or(osg::Vec4(0, 0, 1, 0));
    const osg::Vec4 so = node.Vec4("scaleOrientation").value_or(osg::Vec4(0, 0, 1, 0));
    const auto rotation = [](const osg::Vec4& axis_angle) {
      osg::Vec3 axis(axis_angle.x(), axis_angle.y(), axis_angle.z());
      // An axis of length zero cannot be normalised, and an angle of zero turns nothing; both give
      // the identity.
      if (axis.length2() == 0.0f || axis_angle.w() == 0.0f) return osg::Matrix::identity();
      axis.normalize();
      return osg::Matrix::rotate(axis_angle.w(), axis);
    };
    // P' = T * C * R * SR * S * -SR * -C * P, written for row vectors (leftmost acts first).
    return osg::Matrix::translate(-c) * osg::Matrix::inverse(rotation(so)) *
           osg::Matrix::scale(s) * rotation(so) * rotation(r) * osg::Matrix::translate(c) *
           osg::Matrix::translate(t);
  }

  // Returns an empty Geode instead of null when there is nothing to draw, so the shape still
  // exists under its name. A geometry that several Shapes USE is converted for each of them,
  // because the appearance is attached to the geometry and may differ.
  osg::ref_ptr<osg::Node> ConvertShape(const VNode& shape) {
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    const VNodePtr geometry_node = shape.Child("geometry");
    if (!geometry_node) return geode;
    if (geometry_node->type != "IndexedFaceSet") {
      kt::Logf(kt::LogLevel::kInfo, "modelreader", "%s:%d: %s is not read", name_.c_str(),
               geometry_node->line, geometry_node->type.c_str());
      return geode;
    }
    osg::ref_ptr<osg::Geometry> geometry = ConvertFaceSet(*geometry_node);
    if (!geometry) return geode;
    geometry->setName(geometry_node->def);
    if (const VNodePtr appearance = shape.Child("appearance")) {
      geometry->setStateSet(ConvertAppearance(appearance));
    }
    if (!geometry_node->Flag("solid", true)) {
      geometry->getOrCreateStateSet()->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    }
    geode->addDrawable(geometry.get());
    // The geometry node does not pass through ConvertNode, so its DEF name has to be recorded here
    // for the shader lines. When several Shapes use it, the name collects one drawable for each.
    if (!geometry_node->def.empty()) converted_by_def_[geometry_node->def].push_back(geometry.get());
    return geode;
  }

  osg::ref_ptr<osg::StateSet> ConvertAppearance(const VNodePtr& appearance) {
    // Shapes that USE the same Appearance get the same state set, and its textures are read only
    // once.
    if (auto it = state_sets_.find(appearance.get()); it != state_sets_.end()) return it->second;
    osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
    if (const VNodePtr material_node = appearance->Child("material")) {
      osg::ref_ptr<osg::Material> material = new osg::Material;
      const osg::Vec3 diffuse = material_node->Vec3("diffuseColor").value_or(osg::Vec3(0.8f, 0.8f, 0.8f));
      const float ambient = static_cast<float>(
          material_node->Number("ambientIntensity").value_or(read_options_.ambientIntensity));
      const float g = read_options_.specularity;
      const osg::Vec3 specular = material_node->Vec3("specularColor").value_or(osg::Vec3(g, g, g));
      const osg::Vec3 emissive = material_node->Vec3("emissiveColor").value_or(osg::Vec3());
      const std::optional<double> shininess = material_node->Number("shininess");
      const float transparency =
          static_cast<float>(std::clamp(material_node->Number("transparency").value_or(0.0), 0.0, 1.0));
      const float alpha = 1.0f - transparency;
      const auto face = osg::Material::FRONT_AND_BACK;
      material->setDiffuse(face, osg::Vec4(diffuse, alpha));
      // VRML gives ambient light as a fraction of the diffuse colour: an intensity of 0.2 with a
      // diffuse value of 0.8 makes 0.16.
      material->setAmbient(face, osg::Vec4(diffuse * ambient, alpha));
      material->setSpecular(face, osg::Vec4(specular, alpha));
      material->setEmission(face, osg::Vec4(emissive, alpha));
      // VRML shininess runs from 0 to 1 and the OpenGL exponent from 0 to 128, so 0.2 becomes
      // 25.6. The default from the read options is not scaled, as it is already on the OpenGL
      // scale.
      material->setShininess(face, shininess ? std::clamp(static_cast<float>(*shininess) * 128.0f, 0.0f, 128.0f)
                                             : std::clamp(read_options_.shininess, 0.0f, 128.0f));
      state->setAttributeAndModes(material.get(), osg::StateAttribute::ON);
      // Blending needs what lies behind to be drawn first, so transparent shapes go into the bin
      // that is drawn late and sorted by depth. Opaque ones stay out of it.
      if (transparency > 0.0f) {
        state->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                                    osg::StateAttribute::ON);
        state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
      }
    }
    if (const VNodePtr texture_node = appearance->Child("texture")) {
      if (texture_node->type == "ImageTexture") {
        if (osg::ref_ptr<osg::Texture2D> texture = ConvertTexture(*texture_node)) {
          state->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
        }
      }
    }
    state_sets_[appearance.get()] = state;
    return state;
  }

  osg::ref_ptr<osg::Texture2D> ConvertTexture(const VNode& node) {
    const Field* url = node.Get("url");
    if (url == nullptr || url->strings.empty()) return nullptr;
    osg::ref_ptr<osg::Image> image;
    std::string tried;
    // The files of the urls that were tried are told only when none of them was read.
    const std::size_t refusals = internal::RefusedImages::Mark();
    // The urls are alternatives in order of preference: the first one that can be read is used. If
    // none can, the warning names the last one tried and the shape is drawn without a texture.
    for (const std::string& candidate : url->strings) {
      const std::string file = ResolveUrl(candidate);
      tried = candidate;
      image = osgDB::readRefImageFile(file, options_);
      if (image) break;
    }
    if (image) internal::RefusedImages::ForgetSince(refusals);
    if (!image) {
      kt::Logf(kt::LogLevel::kWarning, "modelreader", "%s:%d: texture \"%s\" cannot be read",
               name_.c_str(), node.line, tried.c_str());
      return nullptr;
    }
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    const auto wrap = [](bool repeat) {
      return repeat ? osg::Texture::REPEAT : osg::Texture::CLAMP_TO_EDGE;
    };
    texture->setWrap(osg::Texture::WRAP_S, wrap(node.Flag("repeatS", true)));
    texture->setWrap(osg::Texture::WRAP_T, wrap(node.Flag("repeatT", true)));
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    if (read_options_.maxAnisotropy > 1.0f) texture->setMaxAnisotropy(read_options_.maxAnisotropy);
    return texture;
  }

  // A URL as a file name: library placeholders expanded, relative names below the file's folder.
  std::string ResolveUrl(const std::string& url) const {
    std::string text = url;
    if (text.starts_with("file://")) text = text.substr(7);
    const auto expand = [&text](const std::string& placeholder, const std::string& folder) {
      if (folder.empty()) return;
      const std::size_t at = text.find(placeholder);
      if (at != std::string::npos) text.replace(at, placeholder.size(), folder);
    };
    expand("%Varnholt_Objects%", read_options_.makerPath);
    expand("%Customer_Objects%", read_options_.customerPath);
    return kt::ResolveStoredPath(text, folder_).string();
  }

  // Adds one child to the proxy whether or not the file was loaded: the group keeps the Inline's
  // name, and the file name is stored with it in the proxy. An unreadable file costs a warning,
  // not the whole read.
  void AddInline(osg::ProxyNode& proxy, const VNode& node) {
    const Field* url = node.Get("url");
    if (url == nullptr || url->strings.empty()) Fail("Inline without url", node.line);
    const std::string file = ResolveUrl(url->strings.front());
    osg::ref_ptr<osg::Group> part = new osg::Group;
    part->setName(node.def);
    // The options are cloned because the two entries below are blanked for the nested read, and
    // the caller's own object must not change.
    if (read_options_.autoloadProxies) {
      osg::ref_ptr<osgDB::Options> options =
          options_ != nullptr ? options_->cloneOptions() : new osgDB::Options;
      options->setPluginData("shaderNodes", nullptr);
      options->setPluginStringData("xmlAttributes", "");
      if (osg::ref_ptr<osg::Node> loaded = LoadInline(file, options.get())) {
        part->addChild(loaded.get());
      } else {
        kt::Logf(kt::LogLevel::kWarning, "modelreader", "%s:%d: Inline \"%s\" cannot be read",
                 name_.c_str(), node.line, url->strings.front().c_str());
      }
    }
    proxy.addChild(part.get(), file);
  }

  static osg::ref_ptr<osg::Node> LoadInline(const std::string& file, osgDB::Options* options) {
    // Inline files that include each other end at a fixed depth, and one read reads a bounded
    // number of them (each file inlining the next several times would read millions).
    if (g_inline_depth >= kMaxInlineDepth || g_inline_files >= kMaxInlineFiles) return nullptr;
    ++g_inline_files;
    ++g_inline_depth;
    osg::ref_ptr<osg::Node> node = osgDB::readRefNodeFile(file, options);
    --g_inline_depth;
    return node;
  }

  // Writes out every triangle with three vertices of its own instead of using an index buffer,
  // because VRML indexes coordinates, normals, colours and texture coordinates separately, while
  // OpenGL has one index for all of them. Returns null when there is no triangle to draw.
  osg::ref_ptr<osg::Geometry> ConvertFaceSet(const VNode& node) {
    const VNodePtr coord = node.Child("coord");
    const Field* points = coord ? coord->Get("point") : nullptr;
    const Field* coord_index = node.Get("coordIndex");
    if (points == nullptr || coord_index == nullptr || coord_index->numbers.empty()) return nullptr;
    if (points->numbers.size() % 3 != 0) Fail("Coordinate point count is not a multiple of 3", coord->line);
    const std::size_t point_count = points->numbers.size() / 3;

    // Faces: runs of indices ended by -1 (the last one may lack it).
    std::vector<std::vector<int>> faces(1);
    for (double value : coord_index->numbers) {
      const long long index = std::llround(value);
      if (index == -1) {
        if (!faces.back().empty()) faces.emplace_back();
        continue;
      }
      if (index < 0 || static_cast<std::size_t>(index) >= point_count) {
        Fail("coordIndex " + std::to_string(index) + " out of range (" +
                 std::to_string(point_count) + " points)",
             coord_index->line);
      }
      faces.back().push_back(static_cast<int>(index));
    }
    if (faces.back().empty()) faces.pop_back();

    const bool ccw = node.Flag("ccw", true);
    const double crease = node.Number("creaseAngle").value_or(0.0);

    // Optional per-vertex or per-face data, each with its own index or the coordinate index.
    struct Channel {
      const Field* values = nullptr;
      const Field* index = nullptr;
      bool per_vertex = true;
      std::size_t width = 3;
      std::size_t count = 0;
      const char* name = "";
    };
    // An empty value list is treated like a missing one, so empty normals lead to computed ones.
    // Texture coordinates have no flag for one value per face and pass a null name, which makes
    // them per vertex.
    const auto channel = [&](const char* field, const char* value_field, const char* index_field,
                             const char* per_vertex_field, std::size_t width) {
      Channel c;
      c.name = field;
      c.width = width;
      const VNodePtr holder = node.Child(field);
      c.values = holder ? holder->Get(value_field) : nullptr;
      if (c.values == nullptr || c.values->numbers.empty()) {
        c.values = nullptr;
        return c;
      }
      if (c.values->numbers.size() % width != 0) {
        Fail(std::string(field) + " value count is not a multiple of " + std::to_string(width),
             holder->line);
      }
      c.count = c.values->numbers.size() / width;
      c.index = node.Get(index_field);
      if (c.index != nullptr && c.index->numbers.empty()) c.index = nullptr;
      c.per_vertex = per_vertex_field == nullptr || node.Flag(per_vertex_field, true);
      return c;
    };
    const Channel normals = channel("normal", "vector", "normalIndex", "normalPerVertex", 3);
    const Channel colors = channel("color", "color", "colorIndex", "colorPerVertex", 3);
    const Channel texcoords = channel("texCoord", "point", "texCoordIndex", nullptr, 2);

    // Index lists split like coordIndex, for per-vertex channels with an index of their own.
    const auto value_index = [&](const Channel& c, std::size_t face, std::size_t corner,
                                 std::size_t flat_corner) -> std::size_t {
      long long index = 0;
      if (c.per_vertex) {
        if (c.index != nullptr) {
          if (flat_corner >= c.index->numbers.size()) {
            Fail(std::string(c.name) + " index list is shorter than coordIndex", c.index->line);
          }
          index = std::llround(c.index->numbers[flat_corner]);
        } else {
          index = faces[face][corner];
        }
      } else {
        if (c.index != nullptr) {
          if (face >= c.index->numbers.size()) {
            Fail(std::string(c.name) + " index list is shorter than the faces", c.index->line);
          }
          index = std::llround(c.index->numbers[face]);
        } else {
          index = static_cast<long long>(face);
        }
      }
      if (index < 0 || static_cast<std::size_t>(index) >= c.count) {
        Fail(std::string(c.name) + " index " + std::to_string(index) + " out of range (" +
                 std::to_string(c.count) + " values)",
             c.index != nullptr ? c.index->line : node.line);
      }
      return static_cast<std::size_t>(index);
    };

    // The position of each corner in the flat index list (faces plus their -1 separators).
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    // A null array marks an absent channel in the loop below. Those that exist grow in step with
    // the vertices, as binding per vertex requires.
    osg::ref_ptr<osg::Vec3Array> normal_array = normals.values ? new osg::Vec3Array : nullptr;
    osg::ref_ptr<osg::Vec4Array> color_array = colors.values ? new osg::Vec4Array : nullptr;
    osg::ref_ptr<osg::Vec2Array> texcoord_array = texcoords.values ? new osg::Vec2Array : nullptr;
    const auto point = [&](int index) {
      const double* p = &points->numbers[static_cast<std::size_t>(index) * 3];
      return osg::Vec3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    };
    std::size_t flat = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const std::vector<int>& face = faces[f];
      const std::size_t face_start = flat;
      // The extra 1 steps over the -1. In "0 1 2 3 -1 4 5 6 -1" the second face starts at position
      // 5. Faces that are too small to draw must be counted as well, so this comes before they are
      // skipped.
      flat += face.size() + 1;
      if (face.size() < 3) continue;  // degenerate faces draw nothing
      // Fan triangulation, in the winding the ccw flag asks for.
      for (std::size_t k = 1; k + 1 < face.size(); ++k) {
        // A face with four corners gives the triangles (0, 1, 2) and (0, 2, 3). With ccw FALSE
        // they become (0, 2, 1) and (0, 3, 2), so the front side is counter-clockwise for OpenGL
        // in both cases.
        std::size_t corners[3] = {0, k, k + 1};
        if (!ccw) std::swap(corners[1], corners[2]);
        for (std::size_t corner : corners) {
          vertices->push_back(point(face[corner]));
          if (normal_array) {
            const double* n = &normals.values->numbers[value_index(normals, f, corner, face_start + corner) * 3];
            osg::Vec3 v(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
            if (!ccw) v = -v;
            normal_array->push_back(v);
          }
          if (color_array) {
            const double* c = &colors.values->numbers[value_index(colors, f, corner, face_start + corner) * 3];
            color_array->push_back(osg::Vec4(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                             static_cast<float>(c[2]), 1.0f));
          }
          if (texcoord_array) {
            const double* t = &texcoords.values->numbers[value_index(texcoords, f, corner, face_start + corner) * 2];
            texcoord_array->push_back(osg::Vec2(static_cast<float>(t[0]), static_cast<float>(t[1])));
          }
        }
      }
    }
    if (vertices->empty()) return nullptr;

    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices->size())));
    if (color_array) geometry->setColorArray(color_array.get(), osg::Array::BIND_PER_VERTEX);
    if (texcoord_array) geometry->setTexCoordArray(0, texcoord_array.get(), osg::Array::BIND_PER_VERTEX);
    // Normals from the file come first. Otherwise a positive creaseAngle, in radians, lets OSG
    // smooth edges up to that angle, and without one every triangle is flat.
    if (normal_array) {
      geometry->setNormalArray(normal_array.get(), osg::Array::BIND_PER_VERTEX);
    } else if (crease > 0.0) {
      osgUtil::SmoothingVisitor::smooth(*geometry, crease);
    } else {
      // Facet normals.
      osg::ref_ptr<osg::Vec3Array> facets = new osg::Vec3Array(vertices->size());
      for (std::size_t i = 0; i + 2 < vertices->size(); i += 3) {
        // The cross product follows the corner order, which already respects ccw: (0,0,0),
        // (1,0,0), (0,1,0) gives +z, and the swapped order gives -z. All three vertices get the
        // same normal, so the triangle is shaded flat.
        osg::Vec3 n = ((*vertices)[i + 1] - (*vertices)[i]) ^ ((*vertices)[i + 2] - (*vertices)[i]);
        n.normalize();
        (*facets)[i] = (*facets)[i + 1] = (*facets)[i + 2] = n;
      }
      geometry->setNormalArray(facets.get(), osg::Array::BIND_PER_VERTEX);
    }
    return geometry;
  }

  std::string name_;
  std::string folder_;
  // Held by reference, so the caller's options must outlive the converter. The osgDB options in
  // the next member may be null.
  const ReadOptions& read_options_;
  const osgDB::Options* options_;
  std::string attributes_;
  std::vector<std::pair<std::string, std::string>> shader_names_;
  // Plain pointers are enough here because nodes_ holds references to the Geodes that own the
  // drawables. Shaders hands them out with references of their own, so its result may outlive the
  // converter.
  std::map<std::string, std::vector<osg::Drawable*>> converted_by_def_;
  std::map<const VNode*, osg::ref_ptr<osg::Node>> nodes_;
  std::map<const VNode*, osg::ref_ptr<osg::StateSet>> state_sets_;
  int depth_ = 0;
};

}  // namespace

// Reads one file in stages: header, Parser, CheckExpansion, Converter. The expansion check has to
// precede the conversion, which relies on the scene being of limited size. The result carries
// either a node or an error text; parse and conversion errors do not leave as exceptions. An
// Inline file is counted by LoadInline before its own read starts.
ModelReadResult ReadVrml(std::string_view text, const std::string& name, const std::string& folder,
                         const ReadOptions& read_options, const osgDB::Options* options) {
  // The process reads textures and Inline files only through the read gate.
  RegisterModelReader();
  ModelReadResult result;
  // The outermost read (not an Inline file's) starts the count of Inline files afresh.
  if (g_inline_depth == 0) g_inline_files = 0;
  try {
    // 0x1f 0x8b are the first bytes of a gzip file. Tested before the header, so that a compressed
    // file gets a message that helps instead of one about a missing header.
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1f &&
        static_cast<unsigned char>(text[1]) == 0x8b) {
      throw ParseError(name + ":1: a gzip-compressed file is not read (unpack it first)");
    }
    if (!text.starts_with("#VRML V2.0")) {
      throw ParseError(name + ":1: not a VRML97 file (\"#VRML V2.0 utf8\" header missing)");
    }
    Parser parser(text, name);
    const std::vector<VNodePtr> roots = parser.ParseScene();
    CheckExpansion(roots, name);
    Converter converter(name, folder, read_options, options);
    osg::ref_ptr<osg::Node> node = converter.Convert(roots);
    // Called even when the caller did not ask for shaders, so a shader line with an undefined name
    // makes the read fail in both cases.
    std::vector<std::pair<osg::ref_ptr<osg::Drawable>, std::string>> shaders = converter.Shaders();
    result.attributes = converter.TakeAttributes();
    if (read_options.returnShaders) result.shaders = std::move(shaders);
    result.node = node;
  } catch (const ParseError& error) {
    // Drops whatever was filled in before the error, so that no partial result is returned along
    // with it.
    result = ModelReadResult();
    result.error = error.what();
  } catch (const std::exception& error) {
    result = ModelReadResult();
    result.error = name + ": " + error.what();
  }
  return result;
}

}  // namespace kt::modelreader
