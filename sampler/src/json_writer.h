// Compact JSON text of the two output records. The bytes are fixed: no blanks, keys in
// record order, and a string escaping that escapes only what JSON requires (no \/, no
// \u escapes for non-ASCII), so no general JSON library is used here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records.h"

namespace sampler {

class JsonWriter {
 public:
  JsonWriter() { text_.reserve(128); }

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);
  void value(std::string_view text);
  void value(int64_t number);
  void value(bool flag);
  void null();

  const std::string& text() const { return text_; }

 private:
  void separate();

  std::string text_;
  bool need_comma_ = false;
};

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);

std::string to_json(const Info& info);
std::string to_json(const SensorSample& sample);

}  // namespace sampler
