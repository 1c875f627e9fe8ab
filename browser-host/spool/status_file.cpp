#include "status_file.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

namespace velmora::spool {
namespace {

constexpr int kMaxDepth = 64;

// Collects the four members from the parser's events. Events at depth 1 are
// the values of the top-level object's members; deeper ones belong to a
// skipped member and only count towards the depth limit.
class StatusSax final : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json = nlohmann::json;

  bool null() override { return Scalar(Value::kNull); }
  bool boolean(bool value) override {
    if (IsMember("active")) {
      status_.Active = value;
      return true;
    }
    return Scalar(Value::kOther);
  }
  bool number_integer(json::number_integer_t value) override { return Integer(value); }
  bool number_unsigned(json::number_unsigned_t value) override {
    if (value > static_cast<json::number_unsigned_t>(INT32_MAX)) return Integer(INT64_MAX);
    return Integer(static_cast<std::int64_t>(value));
  }
  bool number_float(json::number_float_t, const string_t&) override {
    return Scalar(Value::kOther);
  }
  bool string(string_t& value) override {
    if (IsMember("updatedAt")) {
      status_.UpdatedAt = value;
      return true;
    }
    if (IsMember("diagnosticUntil")) {
      status_.DiagnosticUntil = value;
      return true;
    }
    return Scalar(Value::kOther);
  }
  bool binary(binary_t&) override { return Fail("unexpected binary value"); }

  bool start_object(std::size_t) override { return Open(true); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = name;
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (error_.empty()) error_ = error.what();
    return false;
  }

  const std::string& error() const { return error_; }
  bool is_null_document() const { return null_document_; }
  const StatusFile& status() const { return status_; }

 private:
  enum class Value { kNull, kOther };

  bool IsMember(std::string_view name) const { return depth_ == 1 && key_ == name; }

  bool IsKnownMember() const {
    return IsMember("active") || IsMember("updatedAt") || IsMember("freshnessSeconds") ||
           IsMember("diagnosticUntil");
  }

  bool Scalar(Value value) {
    if (depth_ == 0) {
      if (value == Value::kNull) {
        null_document_ = true;
        return true;
      }
      return Fail("the document must be an object or null");
    }
    if (depth_ > 1 || !IsKnownMember()) return true;
    if (value == Value::kNull) {
      if (IsMember("active")) return Fail("\"active\" must be true or false");
      if (IsMember("updatedAt")) status_.UpdatedAt.reset();
      if (IsMember("freshnessSeconds")) status_.FreshnessSeconds.reset();
      if (IsMember("diagnosticUntil")) status_.DiagnosticUntil.reset();
      return true;
    }
    return Fail("member \"" + key_ + "\" has the wrong JSON type");
  }

  bool Integer(std::int64_t value) {
    if (!IsMember("freshnessSeconds")) return Scalar(Value::kOther);
    if (value < INT32_MIN || value > INT32_MAX) {
      return Fail("\"freshnessSeconds\" does not fit a 32-bit integer");
    }
    status_.FreshnessSeconds = static_cast<std::int32_t>(value);
    return true;
  }

  bool Open(bool object) {
    if (depth_ == 0 && !object) return Fail("the document must be an object or null");
    if (depth_ == 1 && IsKnownMember()) {
      return Fail("member \"" + key_ + "\" has the wrong JSON type");
    }
    if (++depth_ > kMaxDepth) return Fail("nesting deeper than 64 levels");
    return true;
  }

  bool Close() {
    --depth_;
    return true;
  }

  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  int depth_ = 0;
  std::string key_;
  StatusFile status_;
  bool null_document_ = false;
  std::string error_;
};

void PrintOptional(std::ostream& out, const auto& value) {
  if (value) out << *value;
}

void HashInto(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::optional<StatusFile> StatusJsonContext::Deserialize(std::string_view json) {
  StatusSax sax;
  // Strict mode refuses anything after the value; comments stay errors.
  const bool ok = nlohmann::json::sax_parse(json.begin(), json.end(), &sax,
                                            nlohmann::json::input_format_t::json, true, false);
  if (!ok) {
    throw StatusJsonError(sax.error().empty() ? "invalid status JSON" : sax.error());
  }
  if (sax.is_null_document()) return std::nullopt;
  return sax.status();
}

std::ostream& operator<<(std::ostream& out, const StatusFile& status) {
  out << "StatusFile { Active = " << (status.Active ? "True" : "False") << ", UpdatedAt = ";
  PrintOptional(out, status.UpdatedAt);
  out << ", FreshnessSeconds = ";
  PrintOptional(out, status.FreshnessSeconds);
  out << ", DiagnosticUntil = ";
  PrintOptional(out, status.DiagnosticUntil);
  return out << " }";
}

std::string ToString(const StatusFile& status) {
  std::ostringstream out;
  out << status;
  return out.str();
}

}  // namespace velmora::spool

std::size_t std::hash<velmora::spool::StatusFile>::operator()(
    const velmora::spool::StatusFile& status) const noexcept {
  std::size_t seed = std::hash<bool>{}(status.Active);
  velmora::spool::HashInto(seed, std::hash<std::optional<std::string>>{}(status.UpdatedAt));
  velmora::spool::HashInto(seed, std::hash<std::optional<std::int32_t>>{}(status.FreshnessSeconds));
  velmora::spool::HashInto(seed, std::hash<std::optional<std::string>>{}(status.DiagnosticUntil));
  return seed;
}
