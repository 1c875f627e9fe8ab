#include "json_writer.h"

namespace sampler {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void JsonWriter::separate() {
  if (need_comma_) text_.push_back(',');
}

void JsonWriter::begin_object() {
  separate();
  text_.push_back('{');
  need_comma_ = false;
}

void JsonWriter::end_object() {
  text_.push_back('}');
  need_comma_ = true;
}

void JsonWriter::begin_array() {
  separate();
  text_.push_back('[');
  need_comma_ = false;
}

void JsonWriter::end_array() {
  text_.push_back(']');
  need_comma_ = true;
}

void JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(text_, name);
  text_.push_back(':');
  need_comma_ = false;
}

void JsonWriter::value(std::string_view text) {
  separate();
  append_json_string(text_, text);
  need_comma_ = true;
}

void JsonWriter::value(int64_t number) {
  separate();
  text_ += std::to_string(number);
  need_comma_ = true;
}

void JsonWriter::value(bool flag) {
  separate();
  text_ += flag ? "true" : "false";
  need_comma_ = true;
}

void JsonWriter::null() {
  separate();
  text_ += "null";
  need_comma_ = true;
}

std::string to_json(const Info& info) {
  JsonWriter w;
  w.begin_object();
  w.key("MetalFamilies");
  w.begin_array();
  for (const auto& family : info.MetalFamilies) w.value(std::string_view(family));
  w.end_array();
  w.key("MetalVersion");
  if (info.MetalVersion)
    w.value(std::string_view(*info.MetalVersion));
  else
    w.null();
  w.key("VolumePurgeable");
  w.begin_array();
  for (const auto& volume : info.VolumePurgeable) {
    w.begin_object();
    w.key("BsdName");
    w.value(std::string_view(volume.BsdName));
    w.key("PurgeableBytes");
    w.value(volume.PurgeableBytes);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.text();
}

std::string to_json(const SensorSample& s) {
  JsonWriter w;
  const auto number = [&w](std::string_view name, int64_t v) {
    w.key(name);
    w.value(v);
  };
  const auto flag = [&w](std::string_view name, bool v) {
    w.key(name);
    w.value(v);
  };
  w.begin_object();
  number("CpuUsage", s.CpuUsage);
  number("CpuTemp", s.CpuTemp);
  number("CpuPower", s.CpuPower);
  number("CpuFreq", s.CpuFreq);
  number("CpuFreqMax", s.CpuFreqMax);
  number("GpuUsage", s.GpuUsage);
  number("GpuTemp", s.GpuTemp);
  number("GpuPower", s.GpuPower);
  w.key("BatteryMins");
  if (s.BatteryMins)
    w.value(int64_t{*s.BatteryMins});
  else
    w.null();
  number("BatteryDesignCapacity", s.BatteryDesignCapacity);
  number("BatteryFullCapacity", s.BatteryFullCapacity);
  number("BatteryCycles", s.BatteryCycles);
  flag("IsOnBattery", s.IsOnBattery);
  number("BatteryPercent", s.BatteryPercent);
  number("BatteryRate", s.BatteryRate);
  number("BatteryVoltage", s.BatteryVoltage);
  number("BatteryCurrentCapacity", s.BatteryCurrentCapacity);
  flag("BatteryIsCharging", s.BatteryIsCharging);
  w.end_object();
  return w.text();
}

}  // namespace sampler
