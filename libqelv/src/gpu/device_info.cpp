/*
 * Writes device descriptions as compact JSON by appending to a single string. Both to_json
 * overloads go through append_object, so an object looks the same alone and inside an array, and
 * text fields go through append_string for quoting and escaping. The key order is fixed by the
 * order of the appends.
 */
#include "gpu/device_info.h"

#include <cstdio>

namespace qelv::gpu {
namespace {

// JSON string escaping; bytes from 0x80 up pass through, so UTF-8 stays UTF-8.
void append_string(std::string& out, const std::string& text) {
  out += '"';
  for (const char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the < 0x20 test
    // below and be escaped by mistake.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void append_object(std::string& out, const DeviceInfo& info) {
  out += "{\"name\":";
  append_string(out, info.name);
  if (info.driver) {
    out += ",\"driver\":";
    append_string(out, *info.driver);
  }
  out += ",\"memory\":" + std::to_string(info.memory);
  out += ",\"device_type\":" + std::to_string(info.device_type);
  out += ",\"device_id\":" + std::to_string(info.device_id);
  out += ",\"vendor_id\":" + std::to_string(info.vendor_id);
  out += '}';
}

}  // namespace

std::string to_json(const DeviceInfo& info) {
  std::string out;
  append_object(out, info);
  return out;
}

std::string to_json(const std::vector<DeviceInfo>& infos) {
  std::string out = "[";
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (i > 0) out += ',';
    append_object(out, infos[i]);
  }
  out += ']';
  return out;
}

}  // namespace qelv::gpu
