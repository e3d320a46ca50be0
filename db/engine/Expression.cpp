// Parser and evaluator of the engine's xBase-style expressions and the key encoding.
#include "db/engine/Expression.h"

#include "db/engine/DatabaseError.h"
#include "db/engine/Settings.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace engine {

using VT = Value::Type;

// What a tree node does. The parser picks the operation and Eval switches on it, so a new one
// needs an entry in both. Several spellings can share one: "<>", "#" and "!=" give Ne, TRIM and
// RTRIM give Trim. Parentheses and a plus sign leave no node at all.
enum class Op {
  Literal, Field, Neg, Not, And, Or,
  Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains,
  Add, Sub, Mul, Div,
  Upper, Lower, Descend, Str, Val, Ctod, Dtos, Dtoc, Substr, Left, Right,
  Trim, Ltrim, Alltrim, Empty, Iif, Len, Today
};

// One node of the parsed tree; evaluation reads it without changing it. The type is settled while
// parsing, so operand types are checked once and not again for each row. literal matters for
// Op::Literal, field and fieldType for Op::Field. kids holds the operands in source order; for IIF
// these are the condition, the value if true and the value if false.
struct ExprNode {
  Op op = Op::Literal;
  VT type = VT::Null;
  int width = 0;  // text width (key width for DESCEND); 0 when it varies
  Value literal;
  int field = -1;
  FieldType fieldType = FieldType::Char;
  std::vector<std::unique_ptr<ExprNode>> kids;
};

namespace {

// Long enough for every filter the settings hold; it bounds the depth of evaluation.
constexpr size_t kMaxExpressionLength = 4096;

// A number brought into [lo, hi] before it becomes an integer (NaN gives lo).
double Clamp(double d, double lo, double hi) {
  // The test is a negated ">=" because a comparison with NaN is false, which sends NaN into this
  // branch. With "d < lo" it would pass through, and casting it to an integer is undefined.
  if (!(d >= lo)) return lo;
  return d > hi ? hi : d;
}
int ClampInt(double d, int lo, int hi) { return static_cast<int>(Clamp(d, lo, hi)); }
// The value also fits int32_t, so a day number clamped to it can be cast without overflow.
constexpr double kMaxDays = 1e7;  // far beyond any calendar date

// ---- key encoding ---------------------------------------------------------------------------

std::string TextKey(const std::string& s, int width) {
  // Width 0 means a text of varying length, which stays as it is. Otherwise the text is cut or
  // filled with blanks to exactly the width, so the next part of a compound key starts at a fixed
  // offset: "AB" at width 4 becomes "AB" and two blanks.
  if (width <= 0) return s;
  std::string k = s.substr(0, static_cast<size_t>(width));
  k.resize(static_cast<size_t>(width), ' ');
  return k;
}

// Encodes by the type the parser gave the node, not by the type of the value at hand. An IIF can
// yield NULL for one row and a number for the next; the NULL is then encoded as 0, so the key
// keeps its layout. In the same way a missing date becomes day 0, a missing logical "F" and a
// missing text blanks.
std::string ValueKey(const Value& v, VT type, int width) {
  switch (type) {
  case VT::Number: return NumberKey(v.type == VT::Number ? v.number : 0);
  case VT::Date: return DateToKeyText(v.type == VT::Date ? v.day : 0);
  case VT::Logical: return v.type == VT::Logical && v.logical ? "T" : "F";
  case VT::Text:
  case VT::Null: return TextKey(v.type == VT::Text ? v.text : std::string(), width);
  }
  return {};
}

// Must agree with what ValueKey writes: NumberKey makes 10 bytes and a logical is one letter. A
// text width of 0 stays 0 and still means that the length varies.
int KeyWidth(VT type, int textWidth) {
  switch (type) {
  case VT::Number: return 10;
  case VT::Date: return 8;
  case VT::Logical: return 1;
  default: return textWidth;
  }
}

// ---- lexer ----------------------------------------------------------------------------------

enum class Tok { End, Ident, Field, String, Number, True, False, Op, LParen, RParen, Comma, Semicolon };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier upper-cased, string contents, operator
  double number = 0;
  size_t pos = 0;    // 0-based
};

// The cast matters for bytes above 127: where char is signed they are negative, and the ctype
// functions are undefined for negative values other than EOF.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Recursive-descent parser with one token of lookahead. From loosest to tightest the levels are
// OR, AND, NOT, comparison, "+" and "-", "*" and "/", sign, and last the single values. Each level
// calls the next tighter one, checks the operand types and returns a typed node. The parser keeps
// references to the text and the field list, so both must outlive it.
class Parser {
public:
  Parser(const std::string& text, const std::vector<FieldDef>& fields) : text_(text), fields_(fields) {}

  // Takes a 0-based offset into the whole expression and reports it counted from 1. Since it does
  // not return, functions that must give back a node can end in a call to it.
  [[noreturn]] void Fail(size_t pos, const std::string& what) const {
    Raise(code::kExpression, "", "",
          "Expression error at position " + std::to_string(pos + 1) + " in \"" + text_ + "\": " + what);
  }

  // Limits the lexer to [begin, end) and reads the first token, so it has to run before the first
  // Parse call. Parse calls it again for each part of a key. Offsets still count from the start of
  // the whole text, so an error in the third part points to the right place.
  void Start(size_t begin, size_t end) {
    pos_ = begin;
    end_ = end;
    Advance();
  }

  const Token& Current() const { return tok_; }

  // Replaces tok_ with the next token. A caller that still needs the old one must copy it, or its
  // position, first. At the end of the range the kind stays End, and further calls change nothing.
  void Advance() {
    while (pos_ < end_ && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    tok_ = Token{};
    tok_.pos = pos_;
    if (pos_ >= end_) return;
    const char c = text_[pos_];
    if (c == '"' || c == '\'') {
      const size_t close = text_.find(c, pos_ + 1);
      // The search runs through the whole text and not just the current range, so a closing quote
      // at or behind end_ counts as missing.
      if (close == std::string::npos || close >= end_) Fail(pos_, "unterminated text literal");
      tok_.kind = Tok::String;
      tok_.text = text_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return;
    }
    // A name in brackets gets its own token kind and goes straight to the field lookup. That is
    // how a field can be reached whose name contains blanks or equals a word such as NOT or NULL.
    if (c == '[') {
      const size_t close = text_.find(']', pos_ + 1);
      if (close == std::string::npos || close >= end_) Fail(pos_, "missing ]");
      tok_.kind = Tok::Field;
      tok_.text = Upper(text_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < end_ && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      size_t p = pos_;
      while (p < end_ && std::isdigit(static_cast<unsigned char>(text_[p]))) ++p;
      // A dot followed by a letter is left for the next token, as it may open a word such as .AND.
      // In "A=1.AND.B" the number is 1, while in "1.5" and "5." the dot belongs to the number.
      if (p < end_ && text_[p] == '.' &&
          !(p + 1 < end_ && std::isalpha(static_cast<unsigned char>(text_[p + 1])))) {
        ++p;
        while (p < end_ && std::isdigit(static_cast<unsigned char>(text_[p]))) ++p;
      }
      tok_.kind = Tok::Number;
      // Never through the locale: a literal reads the same under a decimal comma.
      const auto read = std::from_chars(text_.data() + pos_, text_.data() + p, tok_.number);
      // from_chars leaves its target untouched when the result is out of range, so a literal too
      // large for a double would otherwise read as 0 instead of infinity.
      if (read.ec == std::errc::result_out_of_range) tok_.number = HUGE_VAL;
      pos_ = p;
      return;
    }
    if (c == '.') {
      // .T. .F. .Y. .N. .AND. .OR. .NOT.
      const size_t close = text_.find('.', pos_ + 1);
      if (close != std::string::npos && close < end_) {
        const std::string word = Upper(text_.substr(pos_ + 1, close - pos_ - 1));
        if (word == "T" || word == "Y") { tok_.kind = Tok::True; pos_ = close + 1; return; }
        if (word == "F" || word == "N") { tok_.kind = Tok::False; pos_ = close + 1; return; }
        if (word == "AND" || word == "OR" || word == "NOT") {
          // The dotted form becomes the same token as the bare word, so the parser needs one check
          // for both .AND. and AND.
          tok_.kind = Tok::Ident;
          tok_.text = word;
          pos_ = close + 1;
          return;
        }
      }
      Fail(pos_, "unexpected \".\"");
    }
    if (IsIdentStart(c)) {
      size_t p = pos_;
      while (p < end_ && IsIdentChar(text_[p])) ++p;
      tok_.kind = Tok::Ident;
      tok_.text = Upper(text_.substr(pos_, p - pos_));
      pos_ = p;
      return;
    }
    static const char* const twoChar[] = {"==", "<>", "!=", "<=", ">="};
    // Two-character operators are tried before the single ones; otherwise "<=" would be read as
    // "<" followed by "=".
    for (const char* op : twoChar) {
      if (pos_ + 1 < end_ && text_[pos_] == op[0] && text_[pos_ + 1] == op[1]) {
        tok_.kind = Tok::Op;
        tok_.text = op;
        pos_ += 2;
        return;
      }
    }
    switch (c) {
    case '(': tok_.kind = Tok::LParen; break;
    case ')': tok_.kind = Tok::RParen; break;
    case ',': tok_.kind = Tok::Comma; break;
    case ';': tok_.kind = Tok::Semicolon; break;
    case '=': case '<': case '>': case '#': case '$': case '+': case '-': case '*': case '/': case '!':
      tok_.kind = Tok::Op;
      tok_.text = std::string(1, c);
      break;
    default:
      Fail(pos_, std::string("unexpected character \"") + c + "\"");
    }
    ++pos_;
  }

  bool IsWord(const char* w) const { return tok_.kind == Tok::Ident && tok_.text == w; }
  bool IsOp(const char* o) const { return tok_.kind == Tok::Op && tok_.text == o; }

  // Nesting is bounded so that parsing and evaluation never exhaust the stack.
  struct Depth {
    // The count rises on entry and falls on exit, so it measures nesting and not the number of
    // subexpressions. A pair of parentheses passes through ParseOr, ParseNot and ParseUnary and
    // costs three levels: 20 nested pairs reach 63 and pass, the 21st goes over 64. A repeated NOT
    // or sign costs one level each.
    Parser& p;
    explicit Depth(Parser& parser) : p(parser) {
      if (++p.depth_ > kMaxDepth) p.Fail(p.tok_.pos, "the expression is nested too deeply");
    }
    ~Depth() { --p.depth_; }
  };
  static constexpr int kMaxDepth = 64;

  std::unique_ptr<ExprNode> ParseOr() {
    Depth depth(*this);
    auto left = ParseAnd();
    while (IsWord("OR")) {
      // Taken before Advance overwrites the token, so that a type error points at the operator.
      // The other levels do the same.
      const size_t at = tok_.pos;
      Advance();
      left = Logical(Op::Or, std::move(left), ParseAnd(), at);
    }
    return left;
  }

  std::unique_ptr<ExprNode> ParseAnd() {
    auto left = ParseNot();
    while (IsWord("AND")) {
      const size_t at = tok_.pos;
      Advance();
      left = Logical(Op::And, std::move(left), ParseNot(), at);
    }
    return left;
  }

  // NOT binds looser than a comparison, so NOT A = B means NOT (A = B), and the same holds for
  // "!". The operand is parsed by this method again, which allows NOT NOT A.
  std::unique_ptr<ExprNode> ParseNot() {
    Depth depth(*this);
    if (IsWord("NOT") || IsOp("!")) {
      const size_t at = tok_.pos;
      Advance();
      auto operand = ParseNot();
      if (operand->type != VT::Logical) Fail(at, "NOT needs a logical operand");
      auto n = std::make_unique<ExprNode>();
      n->op = Op::Not;
      n->type = VT::Logical;
      n->kids.push_back(std::move(operand));
      return n;
    }
    return ParseComparison();
  }

  // Takes at most one comparison. In A = B = C the second "=" is left over and the caller reports
  // it; (A = B) = C is accepted if C is logical.
  std::unique_ptr<ExprNode> ParseComparison() {
    auto left = ParseAdditive();
    if (tok_.kind != Tok::Op) return left;
    static const std::pair<const char*, Op> ops[] = {
        {"=", Op::Eq}, {"==", Op::ExactEq}, {"<>", Op::Ne}, {"#", Op::Ne}, {"!=", Op::Ne},
        {"<", Op::Lt}, {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}, {"$", Op::Contains}};
    for (const auto& [text, op] : ops) {
      if (tok_.text != text) continue;
      const size_t at = tok_.pos;
      Advance();
      auto right = ParseAdditive();
      const VT a = left->type, b = right->type;
      // NULL may stand against a value of any type, which makes FIELD = NULL a valid test for an
      // empty field. Compare decides it by the empty flag.
      if (a != VT::Null && b != VT::Null && a != b) Fail(at, "the two sides of \"" + std::string(text) + "\" have different types");
      if (op == Op::Contains && ((a != VT::Text && a != VT::Null) || (b != VT::Text && b != VT::Null)))
        Fail(at, "\"$\" needs text operands");
      auto n = std::make_unique<ExprNode>();
      n->op = op;
      n->type = VT::Logical;
      n->kids.push_back(std::move(left));
      n->kids.push_back(std::move(right));
      return n;
    }
    // Just a "!" can lead here, because the tighter levels have used up the arithmetic operators
    // and the table holds the rest. The caller then rejects it.
    return left;
  }

  std::unique_ptr<ExprNode> ParseAdditive() {
    auto left = ParseMultiplicative();
    // The loop makes operators group from the left: 10 - 4 - 3 is (10 - 4) - 3 = 3. A long chain
    // builds a deep tree on its left side without adding to the Depth count; the limit on the
    // expression length bounds that case.
    while (IsOp("+") || IsOp("-")) {
      const size_t at = tok_.pos;
      const Op op = tok_.text == "+" ? Op::Add : Op::Sub;
      Advance();
      auto right = ParseMultiplicative();
      // The operand types decide the result: a date plus or minus days is a date, and two dates
      // subtracted give the days between them. A number minus a date has no meaning and fails, and
      // so does arithmetic with a bare NULL.
      const VT a = left->type, b = right->type;
      auto n = std::make_unique<ExprNode>();
      n->op = op;
      if (a == VT::Number && b == VT::Number) n->type = VT::Number;
      else if (a == VT::Text && b == VT::Text) {
        n->type = VT::Text;
        // The sum has a fixed width only if both sides have one: 10 and 5 give 15. This holds for
        // "-" too, since that operator moves blanks and does not drop them.
        n->width = left->width && right->width ? left->width + right->width : 0;
      } else if (a == VT::Date && b == VT::Number) n->type = VT::Date;
      else if (op == Op::Add && a == VT::Number && b == VT::Date) n->type = VT::Date;
      else if (op == Op::Sub && a == VT::Date && b == VT::Date) n->type = VT::Number;
      else Fail(at, std::string("\"") + (op == Op::Add ? "+" : "-") + "\" cannot join these types");
      n->kids.push_back(std::move(left));
      n->kids.push_back(std::move(right));
      left = std::move(n);
    }
    return left;
  }

  std::unique_ptr<ExprNode> ParseMultiplicative() {
    auto left = ParseUnary();
    while (IsOp("*") || IsOp("/")) {
      const size_t at = tok_.pos;
      const Op op = tok_.text == "*" ? Op::Mul : Op::Div;
      Advance();
      auto right = ParseUnary();
      if (left->type != VT::Number || right->type != VT::Number) Fail(at, "arithmetic needs numbers");
      auto n = std::make_unique<ExprNode>();
      n->op = op;
      n->type = VT::Number;
      n->kids.push_back(std::move(left));
      n->kids.push_back(std::move(right));
      left = std::move(n);
    }
    return left;
  }

  std::unique_ptr<ExprNode> ParseUnary() {
    Depth depth(*this);
    if (IsOp("-") || IsOp("+")) {
      const size_t at = tok_.pos;
      const bool negate = tok_.text == "-";
      Advance();
      auto operand = ParseUnary();
      if (operand->type != VT::Number) Fail(at, "a sign needs a number");
      // A plus sign returns the operand itself, so +5 still counts as a constant where STR asks
      // for one, while -5 becomes a Neg node and does not.
      if (!negate) return operand;
      auto n = std::make_unique<ExprNode>();
      n->op = Op::Neg;
      n->type = VT::Number;
      n->kids.push_back(std::move(operand));
      return n;
    }
    return ParsePrimary();
  }

  std::unique_ptr<ExprNode> Literal(Value v, int width = 0) {
    auto n = std::make_unique<ExprNode>();
    n->op = Op::Literal;
    // The type has to be read before v is moved into the node.
    n->type = v.type;
    n->width = width;
    n->literal = std::move(v);
    return n;
  }

  // Expects the name in upper case, as both token kinds deliver it, and takes the first field that
  // matches regardless of case. The node stores just the index, so the row reader used later must
  // number the fields in the same order as this list.
  std::unique_ptr<ExprNode> FieldNode(const std::string& name, size_t at) {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (Upper(fields_[i].name) != name) continue;
      auto n = std::make_unique<ExprNode>();
      n->op = Op::Field;
      n->field = static_cast<int>(i);
      n->fieldType = fields_[i].type;
      switch (fields_[i].type) {
      case FieldType::Char: n->type = VT::Text; n->width = fields_[i].length; break;
      // Memo and binary contents have no declared width here, so the width stays 0 and a key built
      // from them varies in length.
      case FieldType::Memo: case FieldType::Binary: n->type = VT::Text; break;
      case FieldType::Date: case FieldType::TimeStamp: n->type = VT::Date; break;
      case FieldType::Logical: n->type = VT::Logical; break;
      default: n->type = VT::Number; break;
      }
      return n;
    }
    Fail(at, "unknown field " + name);
  }

  std::unique_ptr<ExprNode> ParsePrimary() {
    // A copy, because Advance overwrites tok_ while the name and position are still needed below.
    const Token t = tok_;
    switch (t.kind) {
    case Tok::String: {
      Advance();
      return Literal(Value::OfText(t.text), static_cast<int>(t.text.size()));
    }
    case Tok::Number: Advance(); return Literal(Value::OfNumber(t.number));
    case Tok::True: Advance(); return Literal(Value::OfLogical(true));
    case Tok::False: Advance(); return Literal(Value::OfLogical(false));
    case Tok::Field: Advance(); return FieldNode(t.text, t.pos);
    case Tok::LParen: {
      Advance();
      auto inner = ParseOr();
      if (tok_.kind != Tok::RParen) Fail(tok_.pos, "\")\" expected");
      Advance();
      return inner;
    }
    case Tok::Ident: {
      Advance();
      // An opening parenthesis makes the word a function even if a field has the same name.
      if (tok_.kind == Tok::LParen) return ParseFunction(t);
      if (t.text == "NULL") return Literal(Value::Null());
      // Reached when an operator word stands where a value belongs, as in A = NOT B. Without this
      // check the message would speak of an unknown field.
      if (t.text == "AND" || t.text == "OR" || t.text == "NOT") Fail(t.pos, "value expected before " + t.text);
      return FieldNode(t.text, t.pos);
    }
    case Tok::End: Fail(t.pos, "value expected at the end");
    default: Fail(t.pos, "value expected");
    }
  }

  // Accepts a literal and nothing computed: 5 qualifies, 2+3 does not. The result serves as a yes
  // or no.
  static const ExprNode* ConstantNumber(const ExprNode& n) {
    if (n.op == Op::Literal && n.type == VT::Number) return &n;
    return nullptr;
  }

  // Called with the current token on the opening parenthesis. The arguments are parsed before the
  // name is looked up, so a mistake inside them is reported ahead of an unknown function name.
  // After a comma another argument must follow.
  std::unique_ptr<ExprNode> ParseFunction(const Token& name) {
    Advance();  // (
    std::vector<std::unique_ptr<ExprNode>> args;
    std::vector<size_t> argPos;
    if (tok_.kind != Tok::RParen) {
      while (true) {
        argPos.push_back(tok_.pos);
        args.push_back(ParseOr());
        if (tok_.kind == Tok::Comma) { Advance(); continue; }
        break;
      }
    }
    if (tok_.kind != Tok::RParen) Fail(tok_.pos, "\")\" expected after the arguments of " + name.text);
    Advance();

    struct Signature { const char* name; Op op; size_t minArgs, maxArgs; };
    static const Signature signatures[] = {
        {"UPPER", Op::Upper, 1, 1}, {"LOWER", Op::Lower, 1, 1}, {"DESCEND", Op::Descend, 1, 1},
        {"STR", Op::Str, 1, 3}, {"VAL", Op::Val, 1, 1}, {"CTOD", Op::Ctod, 1, 1},
        {"DTOS", Op::Dtos, 1, 1}, {"DTOC", Op::Dtoc, 1, 1}, {"SUBSTR", Op::Substr, 2, 3},
        {"LEFT", Op::Left, 2, 2}, {"RIGHT", Op::Right, 2, 2}, {"TRIM", Op::Trim, 1, 1},
        {"RTRIM", Op::Trim, 1, 1}, {"LTRIM", Op::Ltrim, 1, 1}, {"ALLTRIM", Op::Alltrim, 1, 1},
        {"EMPTY", Op::Empty, 1, 1}, {"IIF", Op::Iif, 3, 3}, {"LEN", Op::Len, 1, 1},
        {"DATE", Op::Today, 0, 0}, {"TODAY", Op::Today, 0, 0}};
    const Signature* signature = nullptr;
    for (const Signature& s : signatures)
      if (name.text == s.name) signature = &s;
    if (!signature) Fail(name.pos, "unknown function " + name.text);
    if (args.size() < signature->minArgs || args.size() > signature->maxArgs)
      Fail(name.pos, "wrong number of arguments for " + name.text);

    // Requires the exact type, so a bare NULL is refused as well. The names are indexed by the
    // numeric value of Value::Type and must keep the order of that enum.
    auto need = [&](size_t i, VT type) {
      if (args[i]->type != type) {
        static const char* names[] = {"NULL", "text", "number", "date", "logical"};
        Fail(argPos[i], name.text + " needs " + names[static_cast<int>(type)] + " as argument " + std::to_string(i + 1));
      }
    };
    auto n = std::make_unique<ExprNode>();
    n->op = signature->op;
    switch (signature->op) {
    case Op::Upper: case Op::Lower: case Op::Trim: case Op::Ltrim: case Op::Alltrim:
      need(0, VT::Text); n->type = VT::Text; n->width = args[0]->width; break;
    case Op::Descend:
      if (args[0]->type == VT::Null) Fail(argPos[0], "DESCEND needs a value");
      // The result is a finished key, so its width is that of the encoded operand: 10 for a
      // number, whatever its field looks like, and 8 for a date.
      n->type = VT::Text; n->width = KeyWidth(args[0]->type, args[0]->width); break;
    case Op::Str:
      need(0, VT::Number);
      // Both must be constants because the width of the result is fixed here, once for all rows.
      for (size_t i = 1; i < args.size(); ++i) {
        if (!ConstantNumber(*args[i])) Fail(argPos[i], "STR needs constant numbers for length and decimals");
      }
      n->type = VT::Text;
      // Clamping to 0..1000 makes the cast valid for any number and still leaves wrong lengths
      // outside 1..255: 5000 becomes 1000 and is refused below. The default of 10 passes that
      // check, so argPos[1] exists whenever it is used.
      n->width = args.size() > 1 ? ClampInt(args[1]->literal.number, 0, 1000) : 10;
      if (n->width < 1 || n->width > 255) Fail(argPos[1], "STR length out of range");
      if (args.size() > 2 && (args[2]->literal.number < 0 || args[2]->literal.number > 15))
        Fail(argPos[2], "STR decimals out of range");
      break;
    case Op::Val: need(0, VT::Text); n->type = VT::Number; break;
    case Op::Ctod: need(0, VT::Text); n->type = VT::Date; break;
    case Op::Dtos: need(0, VT::Date); n->type = VT::Text; n->width = 8; break;
    case Op::Dtoc: need(0, VT::Date); n->type = VT::Text; n->width = 10; break;
    case Op::Substr:
      need(0, VT::Text); need(1, VT::Number);
      if (args.size() > 2) need(2, VT::Number);
      n->type = VT::Text;
      // A constant length gives the width directly. Otherwise a constant start leaves the rest of
      // the source: from position 4 of a 10-wide field that is 10 - (4 - 1) = 7. The actual text
      // may be shorter, in which case the key encoding fills it with blanks.
      if (args.size() > 2 && ConstantNumber(*args[2])) n->width = ClampInt(args[2]->literal.number, 0, 65535);
      else if (ConstantNumber(*args[1]) && args[0]->width)
        n->width = std::max(0, args[0]->width - (ClampInt(args[1]->literal.number, 1, 65536) - 1));
      break;
    case Op::Left: case Op::Right:
      need(0, VT::Text); need(1, VT::Number);
      n->type = VT::Text;
      if (ConstantNumber(*args[1])) n->width = ClampInt(args[1]->literal.number, 0, 65535);
      break;
    case Op::Empty: n->type = VT::Logical; break;
    case Op::Iif:
      need(0, VT::Logical);
      if (args[1]->type != args[2]->type && args[1]->type != VT::Null && args[2]->type != VT::Null)
        Fail(argPos[2], "IIF needs values of one type");
      // A NULL branch takes over the type of the other one. With two NULL branches the type stays
      // NULL, and Parse refuses that as a whole expression.
      n->type = args[1]->type != VT::Null ? args[1]->type : args[2]->type;
      n->width = std::max(args[1]->width, args[2]->width);
      break;
    case Op::Len: need(0, VT::Text); n->type = VT::Number; break;
    case Op::Today: n->type = VT::Date; break;
    default: break;
    }
    n->kids = std::move(args);
    return n;
  }

  std::unique_ptr<ExprNode> Logical(Op op, std::unique_ptr<ExprNode> a, std::unique_ptr<ExprNode> b, size_t at) {
    if (a->type != VT::Logical || b->type != VT::Logical)
      Fail(at, std::string(op == Op::And ? "AND" : "OR") + " needs logical operands");
    auto n = std::make_unique<ExprNode>();
    n->op = op;
    n->type = VT::Logical;
    n->kids.push_back(std::move(a));
    n->kids.push_back(std::move(b));
    return n;
  }

private:
  const std::string& text_;
  const std::vector<FieldDef>& fields_;
  size_t pos_ = 0;
  size_t end_ = 0;
  int depth_ = 0;
  Token tok_;
};

// ---- evaluation -----------------------------------------------------------------------------

std::string Pad(std::string s, int width) {
  // Fills up but does not cut, unlike TextKey.
  if (width > 0 && s.size() < static_cast<size_t>(width)) s.resize(static_cast<size_t>(width), ' ');
  return s;
}

std::string LeftTrim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// STR and VAL write and read a decimal point whatever the process's locale.
std::string FormatStr(double n, int width, int decimals) {
  // The largest double has 309 digits before the point; with a sign, the point and up to 15
  // decimals that makes 326 characters, so the buffer holds every finite value.
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, decimals);
  const size_t size = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : sizeof buf;
  // A number that does not fit is shown as asterisks instead of being cut to a wrong value: 12345
  // at width 4 gives "****". Otherwise it is right-aligned, so 3.14159 with width 6 and 2 decimals
  // gives two blanks and "3.14".
  if (size > static_cast<size_t>(width)) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - size, ' ') + std::string(buf, size);
}

// The number at the start of the text (after blanks); 0 when there is none.
double ParseVal(const std::string& s) {
  const char* p = s.c_str();
  const char* end = p + s.size();
  while (p < end && *p == ' ') ++p;
  // from_chars does not accept a leading plus sign, so it is skipped here. In "+-5" it is kept,
  // which makes the read fail and give 0 instead of -5.
  if (p + 1 < end && *p == '+' && *(p + 1) != '-') ++p;
  double d = 0;
  // Reading stops at the first character that cannot continue the number, so "12AB" gives 12.
  const auto r = std::from_chars(p, end, d);
  return r.ec == std::errc() ? d : 0;
}

int TodayDayNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Text comparison as the xBase languages do it: the shorter side padded with blanks.
int ComparePadded(const std::string& a, const std::string& b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared as unsigned, so those above 127 sort behind ASCII, and a missing byte
    // counts as a blank: "AB" equals "AB" with trailing blanks.
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The two sides are not interchangeable unless Exact() is on. Without it the left text just has to
// begin with the right one: "SMITH" = "SM" holds, "SM" = "SMITH" does not, and a blank right side
// matches everything.
bool TextEqual(const std::string& a, const std::string& b) {
  const std::string ra = RightTrim(a), rb = RightTrim(b);
  if (Exact()) return ra == rb;
  return ra.compare(0, rb.size(), rb) == 0;
}

Value Eval(const ExprNode& n, const RowReader& row);

// NULL counts as false. An expression of logical type can still yield it, for example through an
// IIF with a NULL branch.
bool EvalBool(const ExprNode& n, const RowReader& row) {
  const Value v = Eval(n, row);
  return v.type == VT::Logical && v.logical;
}

// Brings what the row reader returns to the type the parser assumed, so the operators can read
// text, number or day without checking again. A missing text, number or logical gets a neutral
// value with the empty flag set, which EMPTY and comparisons with NULL rely on.
Value FieldAsValue(const ExprNode& n, const RowReader& row) {
  Value v = row.FieldValue(n.field);
  switch (n.type) {
  case VT::Text:
    if (v.type != VT::Text) { const bool wasEmpty = true; v = Value::OfText(std::string()); v.empty = wasEmpty; }
    // Text fields are brought to their declared width, so trailing blanks are part of the value: a
    // 5-wide field holding "AB" has LEN 5.
    if (n.width > 0) v.text = TextKey(v.text, n.width);
    return v;
  case VT::Number:
    if (v.type != VT::Number) { v = Value::OfNumber(0); v.empty = true; }
    return v;
  case VT::Date:
    // A number given for a date field is taken as a day count and its fraction is dropped: 100.75
    // becomes day 100.
    if (v.type == VT::Number) return Value::OfDate(static_cast<int32_t>(Clamp(std::floor(v.number), 0, kMaxDays)));
    if (v.type != VT::Date) return Value::OfDate(0);
    return v;
  case VT::Logical:
    if (v.type != VT::Logical) { v = Value::OfLogical(false); v.empty = true; }
    return v;
  default:
    return v;
  }
}

bool Compare(Op op, const Value& a, const Value& b) {
  // NULL equals another NULL and any value flagged as empty. Ordering comparisons and "$" with
  // NULL are false in both directions.
  if (a.type == VT::Null || b.type == VT::Null) {
    const bool bothNull = a.type == VT::Null && b.type == VT::Null;
    const bool emptyOther = bothNull || (a.type == VT::Null ? b.empty : a.empty);
    if (op == Op::Eq || op == Op::ExactEq) return emptyOther;
    if (op == Op::Ne) return !emptyOther;
    return false;
  }
  int c = 0;
  // Looking at one side is enough: the parser refused differing types, and NULL has been dealt
  // with above.
  switch (a.type) {
  case VT::Text:
    // Trailing blanks of the searched text are dropped, so the padding of a field does not spoil
    // the search: "AB" with blanks is found in "XABY". A blank text is found in everything.
    if (op == Op::Contains) return b.text.find(RightTrim(a.text)) != std::string::npos;
    if (op == Op::Eq) return TextEqual(a.text, b.text);
    if (op == Op::Ne) return !TextEqual(a.text, b.text);
    // Compares byte for byte, trailing blanks included and whatever Exact() says.
    if (op == Op::ExactEq) return a.text == b.text;
    c = ComparePadded(a.text, b.text);
    break;
  case VT::Number: c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0; break;
  case VT::Date: c = a.day < b.day ? -1 : a.day > b.day ? 1 : 0; break;
  case VT::Logical: c = static_cast<int>(a.logical) - static_cast<int>(b.logical); break;
  default: break;
  }
  switch (op) {
  case Op::Eq: case Op::ExactEq: return c == 0;
  case Op::Ne: return c != 0;
  case Op::Lt: return c < 0;
  case Op::Le: return c <= 0;
  case Op::Gt: return c > 0;
  case Op::Ge: return c >= 0;
  default: return false;
  }
}

Value Eval(const ExprNode& n, const RowReader& row) {
  switch (n.op) {
  case Op::Literal: return n.literal;
  case Op::Field: return FieldAsValue(n, row);
  case Op::Neg: return Value::OfNumber(-Eval(*n.kids[0], row).number);
  case Op::Not: return Value::OfLogical(!EvalBool(*n.kids[0], row));
  // The second operand is evaluated only if the first one leaves the result open; OR works
  // likewise.
  case Op::And: return Value::OfLogical(EvalBool(*n.kids[0], row) && EvalBool(*n.kids[1], row));
  case Op::Or: return Value::OfLogical(EvalBool(*n.kids[0], row) || EvalBool(*n.kids[1], row));
  case Op::Eq: case Op::ExactEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
  case Op::Contains:
    return Value::OfLogical(Compare(n.op, Eval(*n.kids[0], row), Eval(*n.kids[1], row)));
  case Op::Add: case Op::Sub: {
    const Value a = Eval(*n.kids[0], row), b = Eval(*n.kids[1], row);
    const double sign = n.op == Op::Add ? 1 : -1;
    // A numeric result with a date on the left can only come from subtracting two dates.
    if (n.type == VT::Number && a.type == VT::Date) return Value::OfNumber(static_cast<double>(a.day) - b.day);
    if (n.type == VT::Number) return Value::OfNumber(a.number + sign * b.number);
    if (n.type == VT::Date) {
      // The date may stand on either side. The sign is needed just when the number comes second,
      // because the parser allows number and date in that order for "+" alone.
      const Value& d = a.type == VT::Date ? a : b;
      const double k = a.type == VT::Date ? sign * b.number : a.number;
      // Day 0 stands for no date and stays that way whatever is added to it.
      if (d.day == 0) return Value::OfDate(0);
      // The offset is rounded to whole days and clamped before the sum, then the sum is clamped
      // again: day 100 plus 2.6 gives 103, and day 5 minus 10 gives 0, which means no date.
      return Value::OfDate(static_cast<int32_t>(Clamp(d.day + std::round(Clamp(k, -kMaxDays, kMaxDays)), 0, kMaxDays)));
    }
    if (n.op == Op::Add) return Value::OfText(a.text + b.text);
    // "-" moves the trailing blanks of the left text behind the right one.
    const std::string left = RightTrim(a.text);
    // With "AB" plus two blanks on the left and "C" on the right, the result is "ABC" plus two
    // blanks. Its length is that of both texts together, as the parser assumed for the width.
    return Value::OfText(Pad(left + b.text, static_cast<int>(a.text.size() + b.text.size())));
  }
  case Op::Mul: return Value::OfNumber(Eval(*n.kids[0], row).number * Eval(*n.kids[1], row).number);
  case Op::Div: {
    // The divisor is evaluated first. If it is 0 the result is 0 and the left side is not
    // evaluated.
    const double d = Eval(*n.kids[1], row).number;
    return Value::OfNumber(d == 0 ? 0 : Eval(*n.kids[0], row).number / d);
  }
  case Op::Upper: case Op::Lower: {
    // The value is changed in place and not built anew, so its empty flag survives the case
    // change.
    Value v = Eval(*n.kids[0], row);
    for (char& c : v.text)
      c = static_cast<char>(n.op == Op::Upper ? std::toupper(static_cast<unsigned char>(c))
                                               : std::tolower(static_cast<unsigned char>(c)));
    return v;
  }
  case Op::Descend: {
    const ExprNode& k = *n.kids[0];
    // Uses the type and width from the parser, so the result is as long as the width recorded for
    // the node.
    return Value::OfText(InvertKey(ValueKey(Eval(k, row), k.type, k.width)));
  }
  case Op::Str: {
    // The literals are read directly, which works because the parser accepted nothing else here.
    // Without a third argument the number is rounded to a whole one.
    const int width = n.kids.size() > 1 ? ClampInt(n.kids[1]->literal.number, 1, 255) : 10;
    const int decimals = n.kids.size() > 2 ? ClampInt(n.kids[2]->literal.number, 0, 15) : 0;
    return Value::OfText(FormatStr(Eval(*n.kids[0], row).number, width, decimals));
  }
  case Op::Val: return Value::OfNumber(ParseVal(Eval(*n.kids[0], row).text));
  case Op::Ctod: return Value::OfDate(DateFromText(Eval(*n.kids[0], row).text));
  case Op::Dtos: return Value::OfText(DateToKeyText(Eval(*n.kids[0], row).day));
  case Op::Dtoc: return Value::OfText(Pad(DateToText(Eval(*n.kids[0], row).day), 10));
  case Op::Substr: case Op::Left: case Op::Right: {
    const std::string s = Eval(*n.kids[0], row).text;
    const double a = Eval(*n.kids[1], row).number;
    const double size = static_cast<double>(s.size());
    if (n.op == Op::Left) return Value::OfText(s.substr(0, static_cast<size_t>(Clamp(a, 0, size))));
    if (n.op == Op::Right) {
      const size_t k = static_cast<size_t>(Clamp(a, 0, size));
      return Value::OfText(s.substr(s.size() - k));
    }
    // Positions count from 1, and a start below 1 is treated as 1. SUBSTR("ABCDE", 2, 3) starts at
    // offset 1 and gives "BCD"; a start behind the last character gives an empty text.
    const size_t start = static_cast<size_t>(Clamp(a, 1, size + 1)) - 1;
    if (start >= s.size()) return Value::OfText(std::string());
    if (n.kids.size() > 2) {
      const double len = Clamp(Eval(*n.kids[2], row).number, 0, size);
      return Value::OfText(s.substr(start, static_cast<size_t>(len)));
    }
    return Value::OfText(s.substr(start));
  }
  case Op::Trim: return Value::OfText(RightTrim(Eval(*n.kids[0], row).text));
  case Op::Ltrim: return Value::OfText(LeftTrim(Eval(*n.kids[0], row).text));
  case Op::Alltrim: return Value::OfText(RightTrim(LeftTrim(Eval(*n.kids[0], row).text)));
  case Op::Empty: {
    const Value v = Eval(*n.kids[0], row);
    // Zero and false count as empty even though a value is present. Other types go by the flag
    // alone.
    switch (v.type) {
    case VT::Number: return Value::OfLogical(v.empty || v.number == 0);
    case VT::Logical: return Value::OfLogical(v.empty || !v.logical);
    default: return Value::OfLogical(v.empty);
    }
  }
  // The branch not chosen is not evaluated.
  case Op::Iif: return EvalBool(*n.kids[0], row) ? Eval(*n.kids[1], row) : Eval(*n.kids[2], row);
  case Op::Len: return Value::OfNumber(static_cast<double>(Eval(*n.kids[0], row).text.size()));
  case Op::Today: return Value::OfDate(TodayDayNumber());
  }
  return {};
}

// Splits a key expression at the ";" that are outside quotes, brackets and parentheses.
std::vector<std::pair<size_t, size_t>> SplitParts(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> parts;
  size_t start = 0;
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // quote holds the character that ends the current literal or bracket. Until it appears,
    // semicolons and parentheses are plain content.
    if (quote) { if (c == quote) quote = 0; continue; }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '[') quote = ']';
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ';' && depth == 0) { parts.emplace_back(start, i); start = i + 1; }
  }
  parts.emplace_back(start, text.size());
  return parts;
}

} // namespace

// Turns a double into 10 bytes whose unsigned byte order equals the numeric order, so an index can
// compare number keys like text.
std::string NumberKey(double number) {
  if (std::isnan(number) || number == 0) number = 0;  // one key for 0, -0 and NaN
  uint64_t u = std::bit_cast<uint64_t>(number);
  // Positive numbers get the top bit set, which puts them above the negative ones. Negative
  // numbers have all bits flipped, since a larger magnitude must sort lower: 1.0 becomes
  // BFF0000000000000 and -1.0 becomes 400FFFFFFFFFFFFF in hex.
  u = (u >> 63) ? ~u : (u | (uint64_t{1} << 63));
  std::string key(10, '\0');
  // The 64 bits are spread as 1 + 9 * 7, and 1 is added to each group, so no byte of the key is
  // zero. For 1.0 the bytes are 02 40 79 in hex, followed by seven times 01.
  key[0] = static_cast<char>(0x01 + (u >> 63));
  for (int i = 0; i < 9; ++i)
    key[static_cast<size_t>(i) + 1] = static_cast<char>(0x01 + ((u >> (56 - 7 * i)) & 0x7F));
  return key;
}

// Flipping each byte reverses the order of keys of equal length: "F" (46 hex) becomes B9 and "T"
// (54 hex) becomes AB, so true now sorts before false. A second call restores the key.
std::string InvertKey(std::string key) {
  for (char& c : key) c = static_cast<char>(~static_cast<unsigned char>(c));
  return key;
}

// Parses each part into a tree and records a matching segment, so parts_ and segments_ run in
// parallel. Only a key may have several parts; for the other kinds a ";" outside a literal is an
// error. Trees refer to fields by index and keep no reference to the field list.
Expression Expression::Parse(const std::string& text, const std::vector<FieldDef>& fields, Kind kind) {
  Expression e;
  e.text_ = text;
  e.kind_ = kind;
  Parser parser(text, fields);
  if (text.find_first_not_of(" \t") == std::string::npos) parser.Fail(0, "the expression is empty");
  if (text.size() > kMaxExpressionLength) parser.Fail(kMaxExpressionLength, "the expression is too long");
  const auto ranges = kind == Kind::Key ? SplitParts(text) : std::vector<std::pair<size_t, size_t>>{{0, text.size()}};
  for (const auto& [begin, end] : ranges) {
    parser.Start(begin, end);
    if (parser.Current().kind == Tok::End) parser.Fail(begin, "empty part of the key");
    auto node = parser.ParseOr();
    if (parser.Current().kind != Tok::End) parser.Fail(parser.Current().pos, "unexpected text after the expression");
    if (kind == Kind::Condition && node->type != VT::Logical)
      parser.Fail(begin, "the expression is not logical");
    if (node->type == VT::Null) parser.Fail(begin, "NULL cannot be a key");
    Segment seg;
    seg.type = node->type;
    seg.width = KeyWidth(node->type, node->width);
    // Only a DESCEND that is the outermost operation of the part counts. The segment then
    // describes its operand and not the text it produces: for DESCEND of a number the type is
    // number and the width 10. SegmentKey can thus encode a search value normally and invert it
    // afterwards.
    seg.descend = node->op == Op::Descend;
    if (seg.descend) {
      seg.type = node->kids[0]->type;
      seg.width = node->width;
    }
    e.segments_.push_back(seg);
    // Comes last because the segment above is read from the node. The trees are shared and
    // constant, so copies of an Expression use the same ones.
    e.parts_.push_back(std::shared_ptr<const ExprNode>(std::move(node)));
  }
  return e;
}

std::string Expression::Key(const RowReader& row) const {
  std::string key;
  for (size_t i = 0; i < parts_.size(); ++i) {
    const ExprNode& n = *parts_[i];
    const Value v = Eval(n, row);
    // Eval has already encoded and inverted a DESCEND part, so its text is appended as it is.
    key += n.op == Op::Descend ? v.text : ValueKey(v, n.type, n.width);
  }
  return key;
}

// Looks at the first part alone and needs a successful Parse before it, which leaves at least one.
bool Expression::Holds(const RowReader& row) const { return EvalBool(*parts_.front(), row); }

Value Expression::Evaluate(const RowReader& row) const { return Eval(*parts_.front(), row); }

// Encodes a search value as Key would encode that part of a row, converting it to the type of the
// segment first. An index outside the segments throws std::out_of_range through at().
std::string Expression::SegmentKey(size_t index, const Value& value, bool fullWidth) const {
  const Segment& seg = segments_.at(index);
  Value v = value;
  if (v.type == VT::Text && seg.type != VT::Text) {
    if (seg.type == VT::Number) v = Value::OfNumber(ParseVal(v.text));
    else if (seg.type == VT::Date) {
      int32_t day = DateFromText(v.text);
      // Day 0 means the text was not readable as a date, so the form used in keys is tried next.
      if (!day) day = DateFromKeyText(v.text);
      v = Value::OfDate(day);
    } else if (seg.type == VT::Logical) {
      const std::string t = Upper(RightTrim(v.text));
      v = Value::OfLogical(t == "T" || t == "Y" || t == "TRUE" || t == ".T.");
    }
  } else if (v.type == VT::Number && seg.type == VT::Date) {
    v = Value::OfDate(static_cast<int32_t>(Clamp(v.number, 0, kMaxDays)));
  }
  std::string key;
  // A partial search keeps the text at its own length so that it can match as a prefix: "SM" at
  // width 10 stays two bytes, while fullWidth adds eight blanks. A text longer than the segment is
  // cut, since no stored part is that long.
  if (seg.type == VT::Text && !fullWidth) {
    key = v.type == VT::Text ? v.text : std::string();
    if (seg.width > 0 && key.size() > static_cast<size_t>(seg.width)) key.resize(static_cast<size_t>(seg.width));
  } else {
    key = ValueKey(v, seg.type, seg.width);
  }
  // Inversion works byte by byte, so an inverted partial key is still a prefix of the inverted
  // full key.
  return seg.descend ? InvertKey(key) : key;
}

// Quotes a text so that the parser reads back the same characters. With both kinds of quote in it,
// a sum is built: the text a"b'c becomes ("a"+'"'+"b'c").
std::string TextLiteral(std::string_view text) {
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  // The language has no escapes: runs without a double quote go in double quotes, and each
  // double quote in single quotes.
  std::string sum = "(";
  size_t from = 0;
  while (true) {
    const size_t quote = text.find('"', from);
    const std::string_view run = text.substr(from, quote == std::string_view::npos ? text.npos : quote - from);
    if (!run.empty()) {
      // A length above 1 means that something follows the opening parenthesis, so a plus sign is
      // needed.
      if (sum.size() > 1) sum += '+';
      sum += '"';
      sum += run;
      sum += '"';
    }
    if (quote == std::string_view::npos) break;
    if (sum.size() > 1) sum += '+';
    sum += "'\"'";
    from = quote + 1;
  }
  // The parentheses make the sum a single operand wherever the literal is inserted.
  return sum + ")";
}

} // namespace engine
