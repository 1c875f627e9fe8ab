// A strict pull reader of one JSON text, the ground floor of the wire codec.
//
// It accepts exactly RFC 8259 JSON in well-formed UTF-8 and nothing more: no comments, no
// trailing commas, no single quotes, no raw control characters in strings, no escapes that
// leave an unpaired surrogate, no byte-order mark, and no nesting deeper than 64 containers
// counted from the outermost one (also inside values that the caller skips). After the first
// failure every call returns false and `error()` says why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::host {

class JsonReader {
 public:
  static constexpr int kMaxDepth = 64;

  enum class Token { kEnd, kNull, kFalse, kTrue, kNumber, kString, kObject, kArray, kOther };

  explicit JsonReader(std::string_view text) : text_(text) {}

  bool failed() const { return failed_; }
  // The offset of the next byte to read; after Peek(), the first byte of the next value.
  std::size_t position() const { return pos_; }
  const std::string& error() const { return error_; }
  bool Fail(std::string why);

  // The kind of the next value, judged by its first character, without consuming it.
  Token Peek();
  // True when only white space is left.
  bool AtEnd();

  // Consumes a null literal when one comes next.
  bool ConsumeNull();
  bool ReadBool(bool& out);
  bool ReadString(std::string& out);
  // A number spelled as an integer (no fraction, no exponent) within [min, max]. -0 is 0.
  bool ReadInteger(int64_t min, int64_t max, int64_t& out);
  // Any number whose value is finite as a double; tiny values become (signed) zero.
  bool ReadDouble(double& out);

  // Objects: BeginObject, then NextMember until it returns false (then check failed()).
  // NextMember consumes the name and the colon; the caller then reads or skips the value.
  bool BeginObject();
  bool NextMember(bool& first, std::string& name);
  // Arrays likewise: NextElement returns true when an element follows.
  bool BeginArray();
  bool NextElement(bool& first);

  // Consumes any one value, checking it as strictly as if it were read.
  bool SkipValue();

 private:
  void SkipWhiteSpace();
  bool Expect(std::string_view literal);
  // Scans a number token; `integral` tells whether it had neither fraction nor exponent.
  bool ScanNumber(std::string_view& token, bool& integral);
  bool ReadHex4(uint32_t& unit);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace velmora::host
