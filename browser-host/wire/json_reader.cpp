#include "wire/json_reader.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "text/utf8.h"

namespace velmora::host {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtod in the C locale whatever the process locale is; used only for the rare numbers
// that from_chars reports as out of range, to tell underflow (a zero) from overflow.
double StrtodC(std::string_view token) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(token);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

}  // namespace

bool JsonReader::Fail(std::string why) {
  if (!failed_) {
    failed_ = true;
    error_ = std::move(why) + " at byte " + std::to_string(pos_);
  }
  return false;
}

void JsonReader::SkipWhiteSpace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

JsonReader::Token JsonReader::Peek() {
  if (failed_) return Token::kOther;
  SkipWhiteSpace();
  if (pos_ >= text_.size()) return Token::kEnd;
  switch (text_[pos_]) {
    case 'n':
      return Token::kNull;
    case 'f':
      return Token::kFalse;
    case 't':
      return Token::kTrue;
    case '"':
      return Token::kString;
    case '{':
      return Token::kObject;
    case '[':
      return Token::kArray;
    default:
      return (text_[pos_] == '-' || IsDigit(text_[pos_])) ? Token::kNumber : Token::kOther;
  }
}

bool JsonReader::AtEnd() { return Peek() == Token::kEnd; }

bool JsonReader::Expect(std::string_view literal) {
  if (text_.substr(pos_, literal.size()) != literal) return Fail("invalid literal");
  pos_ += literal.size();
  return true;
}

bool JsonReader::ConsumeNull() {
  if (Peek() != Token::kNull) return false;
  return Expect("null");
}

bool JsonReader::ReadBool(bool& out) {
  switch (Peek()) {
    case Token::kTrue:
      out = true;
      return Expect("true");
    case Token::kFalse:
      out = false;
      return Expect("false");
    default:
      return Fail("expected true or false");
  }
}

bool JsonReader::ReadHex4(uint32_t& unit) {
  if (pos_ + 4 > text_.size()) return Fail("short \\u escape");
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = text_[pos_++];
    uint32_t v;
    if (IsDigit(c))
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      return Fail("bad hex digit in \\u escape");
    unit = unit << 4 | v;
  }
  return true;
}

bool JsonReader::ReadString(std::string& out) {
  out.clear();
  if (Peek() != Token::kString) return Fail("expected a string");
  ++pos_;
  const std::size_t n = text_.size();
  while (true) {
    std::size_t run = pos_;
    while (run < n) {
      const auto c = static_cast<unsigned char>(text_[run]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    out.append(text_.data() + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= n) return Fail("unterminated string");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c < 0x20) return Fail("raw control character in string");
    if (c >= 0x80) {
      const std::size_t start = pos_;
      const char32_t cp = DecodeUtf8At(text_, pos_);
      if (cp == kReplacementCharacter && text_.substr(start, pos_ - start) != "\xEF\xBF\xBD") {
        pos_ = start;
        return Fail("ill-formed UTF-8");
      }
      out.append(text_.data() + start, pos_ - start);
      continue;
    }
    // An escape.
    if (++pos_ >= n) return Fail("unterminated escape");
    const char e = text_[pos_++];
    switch (e) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        uint32_t unit;
        if (!ReadHex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("unpaired low surrogate");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          uint32_t low;
          if (text_.substr(pos_, 2) != "\\u") return Fail("unpaired high surrogate");
          pos_ += 2;
          if (!ReadHex4(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return Fail("unpaired high surrogate");
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, unit);
        break;
      }
      default:
        return Fail("invalid escape");
    }
  }
}

bool JsonReader::ScanNumber(std::string_view& token, bool& integral) {
  if (Peek() != Token::kNumber) return Fail("expected a number");
  const std::size_t start = pos_;
  const std::size_t n = text_.size();
  if (text_[pos_] == '-') ++pos_;
  if (pos_ < n && text_[pos_] == '0') {
    ++pos_;
  } else if (pos_ < n && IsDigit(text_[pos_])) {
    while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
  } else {
    return Fail("invalid number");
  }
  integral = true;
  if (pos_ < n && text_[pos_] == '.') {
    integral = false;
    ++pos_;
    if (pos_ >= n || !IsDigit(text_[pos_])) return Fail("invalid number");
    while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= n || !IsDigit(text_[pos_])) return Fail("invalid number");
    while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
  }
  token = text_.substr(start, pos_ - start);
  return true;
}

bool JsonReader::ReadInteger(int64_t min, int64_t max, int64_t& out) {
  std::string_view token;
  bool integral;
  if (!ScanNumber(token, integral)) return false;
  if (!integral) return Fail("integer expected, got a fraction or exponent");
  const bool negative = token.front() == '-';
  if (negative) token.remove_prefix(1);
  uint64_t magnitude = 0;
  const auto r = std::from_chars(token.data(), token.data() + token.size(), magnitude);
  if (r.ec != std::errc()) return Fail("integer out of range");
  // Compare magnitudes first so that the conversion to int64 cannot overflow.
  const uint64_t limit =
      negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
  if ((negative && min >= 0 && magnitude != 0) || magnitude > limit) {
    return Fail("integer out of range");
  }
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool JsonReader::ReadDouble(double& out) {
  std::string_view token;
  bool integral;
  if (!ScanNumber(token, integral)) return false;
  double value = 0;
  const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    value = StrtodC(token);  // ±0 or a subnormal on underflow, ±HUGE_VAL on overflow
  } else if (r.ec != std::errc() || r.ptr != token.data() + token.size()) {
    return Fail("invalid number");
  }
  if (!std::isfinite(value)) return Fail("number out of double range");
  out = value;
  return true;
}

bool JsonReader::BeginObject() {
  if (Peek() != Token::kObject) return Fail("expected an object");
  if (++depth_ > kMaxDepth) return Fail("nesting deeper than 64");
  ++pos_;
  return true;
}

// After the first member a comma must come before the next one, and a closing brace right
// after a comma is a trailing comma.
bool JsonReader::NextMember(bool& first, std::string& name) {
  SkipWhiteSpace();
  if (failed_) return false;
  if (pos_ < text_.size() && text_[pos_] == '}') {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first) {
    if (pos_ >= text_.size() || text_[pos_] != ',') return Fail("expected ',' or '}'");
    ++pos_;
    SkipWhiteSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') return Fail("trailing comma in object");
  }
  first = false;
  if (!ReadString(name)) return false;
  SkipWhiteSpace();
  if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("expected ':'");
  ++pos_;
  return true;
}

bool JsonReader::BeginArray() {
  if (Peek() != Token::kArray) return Fail("expected an array");
  if (++depth_ > kMaxDepth) return Fail("nesting deeper than 64");
  ++pos_;
  return true;
}

bool JsonReader::NextElement(bool& first) {
  SkipWhiteSpace();
  if (failed_) return false;
  if (pos_ < text_.size() && text_[pos_] == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first) {
    if (pos_ >= text_.size() || text_[pos_] != ',') return Fail("expected ',' or ']'");
    ++pos_;
    SkipWhiteSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') return Fail("trailing comma in array");
  }
  first = false;
  return true;
}

bool JsonReader::SkipValue() {
  std::string scratch;
  // Iterative, so that the only limit on nesting is the depth rule; `open` holds true for
  // each open object and false for each open array.
  std::vector<bool> open;
  do {
    bool just_opened = false;
    switch (Peek()) {
      case Token::kNull:
        if (!Expect("null")) return false;
        break;
      case Token::kTrue:
        if (!Expect("true")) return false;
        break;
      case Token::kFalse:
        if (!Expect("false")) return false;
        break;
      case Token::kString:
        if (!ReadString(scratch)) return false;
        break;
      case Token::kNumber: {
        std::string_view token;
        bool integral;
        if (!ScanNumber(token, integral)) return false;
        break;
      }
      case Token::kObject:
        if (!BeginObject()) return false;
        open.push_back(true);
        just_opened = true;
        break;
      case Token::kArray:
        if (!BeginArray()) return false;
        open.push_back(false);
        just_opened = true;
        break;
      default:
        return Fail("expected a value");
    }
    // Move on to the next value of the innermost open container, closing finished ones.
    while (!open.empty()) {
      bool first = just_opened;
      just_opened = false;
      const bool more = open.back() ? NextMember(first, scratch) : NextElement(first);
      if (failed_) return false;
      if (more) break;
      open.pop_back();
    }
  } while (!open.empty());
  return true;
}

}  // namespace velmora::host
