/*
 * Holds the command table and turns command-line text into typed arguments and results into lines
 * on standard output. The numeric and boolean getters fetch their text through at(), which checks
 * the index, then accept it only if the whole string converts. Failures surface as
 * std::invalid_argument, with positions counted from 1 although the indexes start at 0. The
 * printers and list helpers keep no state; the table is the only thing shared between callers.
 */
#include "command.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qelv_run {

// The list is a function-local static, built on first use, because Registration objects in other
// source files append to it during static initialization, whose order across files is not fixed. A
// plain global might not exist yet at that point.
std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

const std::string& Args::at(std::size_t i) const {
  if (i >= values_.size()) throw std::invalid_argument("missing argument " + std::to_string(i + 1));
  return values_[i];
}

namespace {

// T sets the accepted range: from_chars reports overflow, and a minus sign is refused for unsigned
// types. "0x10" gives 16, while a bare "0x" is too short to count as hex, so decimal parsing stops
// at the x and the leftover character makes it throw.
template <typename T>
T parse_integer(const std::string& s, std::size_t i) {
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const char* first = s.data() + (hex ? 2 : 0);
  const char* last = s.data() + s.size();
  T v{};
  auto [end, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
  if (s.empty() || ec != std::errc() || end != last)
    throw std::invalid_argument("argument " + std::to_string(i + 1) +
                                " is not a valid integer: " + s);
  return v;
}

}  // namespace

int32_t Args::i32(std::size_t i) const { return parse_integer<int32_t>(at(i), i); }
uint32_t Args::u32(std::size_t i) const { return parse_integer<uint32_t>(at(i), i); }
int64_t Args::i64(std::size_t i) const { return parse_integer<int64_t>(at(i), i); }
uint64_t Args::u64(std::size_t i) const { return parse_integer<uint64_t>(at(i), i); }

double Args::f64(std::size_t i) const {
  const std::string& s = at(i);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The empty string needs its own test: strtod converts nothing there and leaves end on the
  // terminator, just as after a full parse. "1.5x" leaves end on the x and throws.
  if (s.empty() || *end != '\0')
    throw std::invalid_argument("argument " + std::to_string(i + 1) + " is not a number: " + s);
  return v;
}

bool Args::boolean(std::size_t i) const {
  const std::string& s = at(i);
  if (s == "1" || s == "true") return true;
  if (s == "0" || s == "false") return false;
  throw std::invalid_argument("argument " + std::to_string(i + 1) + " is not a boolean: " + s);
}

// The pointer refers to the string stored in this Args and is valid only while that lives.
const char* Args::str(std::size_t i) const { return at(i).c_str(); }

// Seventeen significant digits are enough to read back exactly the same double.
void print_double(double v) { std::printf("%.17g\n", v); }
void print_uint(uint64_t v) { std::printf("%" PRIu64 "\n", v); }
void print_int(int64_t v) { std::printf("%" PRId64 "\n", v); }
void print_bool(bool v) { std::printf("%s\n", v ? "true" : "false"); }

void print_json_string_inline(const char* s) {
  std::putchar('"');
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    if (*p == '"' || *p == '\\')
      std::printf("\\%c", *p);
    else if (*p < 0x20)
      std::printf("\\u%04x", *p);
    else
      std::putchar(*p);
  }
  std::putchar('"');
}

void print_json_string(const char* s) {
  if (s == nullptr) {
    std::printf("null\n");
    return;
  }
  print_json_string_inline(s);
  std::putchar('\n');
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> items;
  if (list.empty() || list == "-") return items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    // With no comma left the count is huge and substr cuts it at the end of the string. Empty
    // items are kept: "a,,b" gives "a", "" and "b".
    items.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

std::vector<const char*> pointers(const std::vector<std::string>& items) {
  std::vector<const char*> p;
  for (const auto& s : items) p.push_back(s.c_str());
  return p;
}

}  // namespace qelv_run
