// Generic work over the field tables: equality, hashing, the printed form, writing and
// reading, each chosen per value kind at compile time. Included only by the codec's own
// .cpp files.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "wire/json_reader.h"
#include "wire/json_writer.h"
#include "wire/wire_fields.h"

namespace velmora::host::wire_detail {

template <class R>
constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(FieldsOf<R>::kList)>;

template <class R, class F>
void ForEachField(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, FieldsOf<R>::kList);
}

template <class T>
struct IsOptionalRecord : std::false_type {};
template <WireRecord R>
struct IsOptionalRecord<std::optional<R>> : std::true_type {};

// ---- equality ----

inline bool ValueEquals(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
inline bool ValueEquals(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || ValueEquals(*a, *b));
}
template <class T>
bool ValueEquals(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  return a.get() == b.get();  // lists, maps and arrays compare by identity
}
template <class T>
bool ValueEquals(const T& a, const T& b) {
  return a == b;  // texts, integers, booleans, optional ones and nested records
}

template <class R>
bool RecordEquals(const R& a, const R& b) {
  bool equal = true;
  ForEachField<R>([&](const auto& f) { equal = equal && ValueEquals(a.*f.member, b.*f.member); });
  return equal;
}

// ---- hashing ----

inline void Mix(std::size_t& h, std::size_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
}

inline std::size_t HashValue(double v) {
  if (std::isnan(v)) return 0x7FF8;  // every NaN is equal to every other
  if (v == 0) return 0;              // and -0 equals 0
  return std::hash<double>{}(v);
}
inline std::size_t HashValue(const std::optional<double>& v) { return v ? HashValue(*v) + 1 : 0; }
template <class T>
std::size_t HashValue(const std::shared_ptr<T>& v) {
  return std::hash<const void*>{}(v.get());
}
template <WireRecord R>
std::size_t HashValue(const std::optional<R>& v) {
  return v ? v->Hash() + 1 : 0;
}
template <class T>
std::size_t HashValue(const std::optional<T>& v) {
  return v ? std::hash<T>{}(*v) + 1 : 0;
}
template <class T>
std::size_t HashValue(const T& v) {
  return std::hash<T>{}(v);
}

template <class R>
std::size_t RecordHash(const R& r) {
  std::size_t h = std::hash<std::string_view>{}(R::kTypeName);
  ForEachField<R>([&](const auto& f) { Mix(h, HashValue(r.*f.member)); });
  return h;
}

// ---- printed form ----

inline void Print(std::string& out, const Text& v) {
  if (v) out += *v;
}
inline void Print(std::string& out, bool v) { out += v ? "True" : "False"; }
inline void Print(std::string& out, int32_t v) { AppendJsonInt(out, v); }
inline void Print(std::string& out, int64_t v) { AppendJsonInt(out, v); }
inline void Print(std::string& out, double v) {
  if (std::isnan(v))
    out += "NaN";
  else if (std::isinf(v))
    out += v > 0 ? "Infinity" : "-Infinity";
  else
    AppendJsonDouble(out, v);
}
inline void Print(std::string& out, const TextMapPtr& v) {
  if (v) out += "Map[" + std::to_string(v->size()) + "]";
}
inline void Print(std::string& out, const Int32Array& v) {
  if (v) out += "Int32[" + std::to_string(v->size()) + "]";
}
template <WireRecord R>
void Print(std::string& out, const RecordList<R>& v) {
  if (v) out += std::string(R::kTypeName) + "[" + std::to_string(v->size()) + "]";
}
template <WireRecord R>
void Print(std::string& out, const std::optional<R>& v) {
  if (v) out += v->ToString();
}
template <class T>
void Print(std::string& out, const std::optional<T>& v) {
  if (v) Print(out, *v);
}

template <class R>
std::string RecordToString(const R& r) {
  std::string out(R::kTypeName);
  out += " { ";
  bool first = true;
  ForEachField<R>([&](const auto& f) {
    if (!first) out += ", ";
    first = false;
    out += f.name;
    out += " = ";
    Print(out, r.*f.member);
  });
  out += " }";
  return out;
}

// ---- writing ----

template <class R>
void WriteRecord(std::string& out, const R& r);

inline void WriteValue(std::string& out, const Text& v) {
  if (v)
    AppendJsonString(out, *v);
  else
    out += "null";
}
inline void WriteValue(std::string& out, bool v) { out += v ? "true" : "false"; }
inline void WriteValue(std::string& out, int32_t v) { AppendJsonInt(out, v); }
inline void WriteValue(std::string& out, int64_t v) { AppendJsonInt(out, v); }
inline void WriteValue(std::string& out, double v) { AppendJsonDouble(out, v); }
inline void WriteValue(std::string& out, const TextMapPtr& v) {
  if (!v) {
    out += "null";
    return;
  }
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : *v) {
    if (!first) out.push_back(',');
    first = false;
    AppendJsonString(out, key);
    out.push_back(':');
    WriteValue(out, value);
  }
  out.push_back('}');
}
inline void WriteValue(std::string& out, const Int32Array& v) {
  if (!v) {
    out += "null";
    return;
  }
  out.push_back('[');
  for (std::size_t i = 0; i < v->size(); ++i) {
    if (i) out.push_back(',');
    AppendJsonInt(out, (*v)[i]);
  }
  out.push_back(']');
}
template <WireRecord R>
void WriteValue(std::string& out, const std::optional<R>& v) {
  if (v)
    WriteRecord(out, *v);
  else
    out += "null";
}
template <WireRecord R>
void WriteValue(std::string& out, const RecordList<R>& v) {
  if (!v) {
    out += "null";
    return;
  }
  out.push_back('[');
  bool first = true;
  for (const std::optional<R>& element : *v) {
    if (!first) out.push_back(',');
    first = false;
    WriteValue(out, element);
  }
  out.push_back(']');
}
template <class T>
void WriteValue(std::string& out, const std::optional<T>& v) {
  if (v)
    WriteValue(out, *v);
  else
    out += "null";
}

// `{"name":` for the first field and `,"name":` for the others, escaped once per type.
template <class R>
const std::array<std::string, kFieldCount<R>>& NamePrefixes() {
  static const auto prefixes = [] {
    std::array<std::string, kFieldCount<R>> p;
    std::size_t i = 0;
    ForEachField<R>([&](const auto& f) {
      p[i] = i == 0 ? "{" : ",";
      AppendJsonString(p[i], f.json);
      p[i] += ':';
      ++i;
    });
    return p;
  }();
  return prefixes;
}

template <class R>
void WriteRecord(std::string& out, const R& r) {
  const auto& prefixes = NamePrefixes<R>();
  std::size_t i = 0;
  ForEachField<R>([&](const auto& f) {
    out += prefixes[i++];
    WriteValue(out, r.*f.member);
  });
  out.push_back('}');
}

// ---- reading ----

// Per-read state: the reader, a scratch buffer for member names, and the text, of which
// record lists keep one shared copy.
struct ReadContext {
  explicit ReadContext(std::string_view json) : reader(json), text(json) {}
  JsonReader reader;
  std::string name;
  std::string_view text;
  std::shared_ptr<const std::string> shared_text;
};

template <class R>
bool ReadRecord(ReadContext& c, R& r);

inline bool ReadValue(ReadContext& c, Text& v) {
  if (c.reader.ConsumeNull()) {
    v.reset();
    return true;
  }
  std::string s;
  if (!c.reader.ReadString(s)) return false;
  v = std::move(s);
  return true;
}
inline bool ReadValue(ReadContext& c, bool& v) { return c.reader.ReadBool(v); }
inline bool ReadValue(ReadContext& c, int32_t& v) {
  int64_t wide;
  if (!c.reader.ReadInteger(std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max(), wide)) {
    return false;
  }
  v = static_cast<int32_t>(wide);
  return true;
}
inline bool ReadValue(ReadContext& c, int64_t& v) {
  return c.reader.ReadInteger(std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max(), v);
}
inline bool ReadValue(ReadContext& c, double& v) { return c.reader.ReadDouble(v); }

inline bool ReadValue(ReadContext& c, TextMapPtr& v) {
  if (c.reader.ConsumeNull()) {
    v.reset();
    return true;
  }
  if (!c.reader.BeginObject()) return false;
  auto map = std::make_shared<TextMap>();
  bool first = true;
  std::string key;
  while (c.reader.NextMember(first, key)) {
    Text value;
    if (!ReadValue(c, value)) return false;
    map->Set(std::move(key), std::move(value));  // a repeated key keeps its place
  }
  if (c.reader.failed()) return false;
  v = std::move(map);
  return true;
}
inline bool ReadValue(ReadContext& c, Int32Array& v) {
  if (c.reader.ConsumeNull()) {
    v.reset();
    return true;
  }
  if (!c.reader.BeginArray()) return false;
  auto array = std::make_shared<std::vector<int32_t>>();
  bool first = true;
  while (c.reader.NextElement(first)) {
    int32_t element;
    if (!ReadValue(c, element)) return false;
    array->push_back(element);
  }
  if (c.reader.failed()) return false;
  v = std::move(array);
  return true;
}
template <WireRecord R>
bool ReadValue(ReadContext& c, std::optional<R>& v) {
  if (c.reader.ConsumeNull()) {
    v.reset();
    return true;
  }
  v.emplace();
  return ReadRecord(c, *v);
}
// Each element is read in full into one scratch record, so that the whole text is checked
// now, and only its place is kept (see RecordSequence).
template <WireRecord R>
bool ReadValue(ReadContext& c, RecordList<R>& v) {
  if (c.reader.ConsumeNull()) {
    v.reset();
    return true;
  }
  if (!c.reader.BeginArray()) return false;
  if (c.text.size() >= UINT32_MAX) return c.reader.Fail("text too long for a record list");
  if (!c.shared_text) c.shared_text = std::make_shared<const std::string>(c.text);
  auto list = std::make_shared<RecordSequence<R>>(c.shared_text);
  std::optional<R> scratch;
  bool first = true;
  while (c.reader.NextElement(first)) {
    if (c.reader.ConsumeNull()) {
      list->AppendAbsent();
      continue;
    }
    const std::size_t begin = c.reader.position();
    if (!scratch) scratch.emplace();
    if (!ReadRecord(c, *scratch)) return false;
    list->AppendElement(begin, c.reader.position());
  }
  if (c.reader.failed()) return false;
  v = std::move(list);
  return true;
}
template <class T>
bool ReadValue(ReadContext& c, std::optional<T>& v) {
  if (c.reader.ConsumeNull()) {
    v.reset();
    return true;
  }
  T value;
  if (!ReadValue(c, value)) return false;
  v = value;
  return true;
}

// What a record must do once all its members are read (most records: nothing).
template <class R>
void CompleteRecord(R&) {}
template <>
inline void CompleteRecord(CaptureEntry& e) {
  // A missing or null map becomes a new empty one; the default already covers "missing".
  for (TextMapPtr* map : {&e.RequestHeaders, &e.ResponseHeaders, &e.FormParams}) {
    if (!*map) *map = std::make_shared<const TextMap>();
  }
}

template <class R>
using FieldReader = bool (*)(ReadContext&, R&);

template <class R, std::size_t... I>
constexpr std::array<FieldReader<R>, sizeof...(I)> MakeFieldReaders(std::index_sequence<I...>) {
  return {[](ReadContext& c, R& r) {
    return ReadValue(c, r.*(std::get<I>(FieldsOf<R>::kList).member));
  }...};
}

template <class R, std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> MakeJsonNames(std::index_sequence<I...>) {
  return {std::get<I>(FieldsOf<R>::kList).json...};
}

// The field whose JSON name is `name`, trying the one after the previous match first since
// producers usually write members in table order; -1 when none matches.
template <class R>
int FindField(std::string_view name, int previous) {
  static constexpr auto kNames = MakeJsonNames<R>(std::make_index_sequence<kFieldCount<R>>());
  constexpr int n = static_cast<int>(kNames.size());
  const int start = previous + 1 < n ? previous + 1 : 0;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    if (kNames[i] == name) return i;
  }
  return -1;
}

template <class R>
bool ReadRecord(ReadContext& c, R& r) {
  static constexpr auto kReaders = MakeFieldReaders<R>(std::make_index_sequence<kFieldCount<R>>());
  if (!c.reader.BeginObject()) return false;
  bool first = true;
  int previous = -1;
  while (c.reader.NextMember(first, c.name)) {
    const int i = FindField<R>(c.name, previous);
    if (i < 0) {
      if (!c.reader.SkipValue()) return false;  // unknown member: skipped whatever it holds
      continue;
    }
    previous = i;
    if (!kReaders[i](c, r)) return false;  // a repeated member simply overwrites
  }
  if (c.reader.failed()) return false;
  CompleteRecord(r);
  return true;
}

}  // namespace velmora::host::wire_detail
