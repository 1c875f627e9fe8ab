// "capture" messages as the extension sends them, for tests: a valid header and valid
// entries as JSON texts, with members that a test replaces or adds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::host::testing {

// A valid header for `capture_id`; `extra` (",member":value...) is added after the members,
// and a repeated member replaces the one before it.
std::string CaptureHeaderJson(std::string_view capture_id, std::string_view extra = "");
// A valid "request" entry with sequence number `seq`.
std::string CaptureEntryJson(int seq, std::string_view extra = "");
// Entries with the sequence numbers first, first + 1, ..., first + count - 1.
std::vector<std::string> CaptureEntriesJson(int first, int count);

struct CaptureMessage {
  std::optional<std::string> id;
  std::optional<int> seq;
  std::optional<bool> final;
  std::optional<std::string> header;                // JSON of the header member
  std::optional<std::vector<std::string>> entries;  // JSON of each element

  std::string Json() const;
};

}  // namespace velmora::host::testing
