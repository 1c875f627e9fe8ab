// The records that travel between the extension, the host and the spool, with their fields
// in wire order. A member's default is the value it takes when an inbound JSON object leaves
// it out (or, for the records the host only writes, its initial value).
//
// Every record has value equality over all fields (texts ordinal, absent equal only to
// absent, NaN equal to NaN, nested records by value, lists, maps and arrays by identity), a
// hash consistent with it, and a diagnostic printed form
//   TypeName { Field = value, Field = value }
// with booleans as True/False and absent values as nothing. The printed form never goes to
// the wire or the spool. Records are meant to be treated as read-only once made; a changed
// record is made as a copy with some fields replaced.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "wire/wire_values.h"

namespace velmora::host {

// The first message of a diagnostic capture carries one header.
struct CaptureHeader {
  static constexpr std::string_view kTypeName = "CaptureHeader";
  Text CaptureId = std::string();
  Text CapturedAt = std::string();
  Text Browser = std::string();
  int64_t PolicyRevision = 0;
  Text SiteDomain = std::string();
  Text TriggerKind = std::string();
  Text TriggerUrlTemplate = std::string();
  std::optional<int32_t> TriggerStatus;
  Text TriggerErrorCode;
  Text WindowStart = std::string();
  Text WindowEnd = std::string();
  int32_t EntryCount = 0;
  int32_t ChainHops = 0;
  Text TabId;

  bool operator==(const CaptureHeader& other) const;
  std::size_t Hash() const;
  std::string ToString() const;
};

// One request, policy report, script error or page context of a capture. The three maps are
// never absent in an entry the reader made: a missing or null map becomes a new empty one.
struct CaptureEntry {
  static constexpr std::string_view kTypeName = "CaptureEntry";
  int32_t Seq = 0;
  Text Kind = std::string();
  Text Ts = std::string();
  Text UrlDomain = std::string();
  Text UrlPath = std::string();
  Text UrlQuery = std::string();
  Text Method = std::string();
  Text ResourceType = std::string();
  Text Initiator = std::string();
  bool SameSite = false;
  Text AuthRole = std::string("none");
  std::optional<int32_t> Status;
  Text ErrorCode;
  Text RedirectDomain;
  bool FromCache = false;
  Text ServerIp;
  std::optional<double> TBeforeRequest;
  std::optional<double> THeadersSent;
  std::optional<double> THeadersReceived;
  std::optional<double> TCompleted;
  Text Message = std::string();
  Text Source = std::string();
  TextMapPtr RequestHeaders = std::make_shared<const TextMap>();
  TextMapPtr ResponseHeaders = std::make_shared<const TextMap>();
  TextMapPtr FormParams = std::make_shared<const TextMap>();

  bool operator==(const CaptureEntry& other) const;
  std::size_t Hash() const;
  std::string ToString() const;
};

// One network measurement of the extension, or an aggregate of several.
struct BrowserObservation {
  static constexpr std::string_view kTypeName = "BrowserObservation";
  Text Id = std::string();
  Text PageLoadId = std::string();
  Text DetectionMethod = std::string();
  Text CollectedAt = std::string();
  Text Url;
  Text UrlDomain = std::string();
  Text UrlPath;
  int32_t DestPort = 0;
  Text Protocol = std::string();
  std::optional<int32_t> HttpStatusCode;
  std::optional<double> DnsLookupMs;
  std::optional<double> TcpConnectMs;
  std::optional<double> TlsHandshakeMs;
  std::optional<double> TtfbMs;
  std::optional<double> DownloadMs;
  std::optional<double> TotalTimeMs;
  double BytesReceived = 0;
  int32_t SampleCount = 0;
  int32_t ErrorCount = 0;
  std::optional<bool> ConnectionReused;
  bool IsFailed = false;
  Text TabId;
  bool IsBackgroundRequest = false;
  Text Browser = std::string();
  int64_t PolicyRevision = 0;
  std::optional<double> LcpMs;
  std::optional<double> FcpMs;
  std::optional<double> InpMs;
  std::optional<double> Cls;
  int32_t LongTaskCount = 0;
  double LongTaskTotalMs = 0;
  int32_t SlowResourceCount = 0;
  int64_t ForegroundMs = 0;
  Text InitiatorType;
  bool IsThirdParty = false;
  int64_t Seq = 0;

  bool operator==(const BrowserObservation& other) const;
  std::size_t Hash() const;
  std::string ToString() const;
};

// The envelope of every inbound message; which members matter depends on `Type`.
struct IncomingMessage {
  static constexpr std::string_view kTypeName = "IncomingMessage";
  Text Type;
  std::optional<int32_t> Version;
  RecordList<BrowserObservation> Observations;
  Text Id;
  std::optional<int32_t> Seq;
  std::optional<bool> Final;
  std::optional<CaptureHeader> Header;
  RecordList<CaptureEntry> Entries;

  bool operator==(const IncomingMessage& other) const;
  std::size_t Hash() const;
  std::string ToString() const;
};

struct WireWifi {
  static constexpr std::string_view kTypeName = "WireWifi";
  Text Ssid;
  std::optional<double> SignalStrength;
  std::optional<double> FrequencyGhz;

  bool operator==(const WireWifi& other) const;
  std::size_t Hash() const;
  std::string ToString() const;
};

struct WireGeoLocation {
  static constexpr std::string_view kTypeName = "WireGeoLocation";
  Text Continent;
  Text Country;
  Text Region;
  Text RegionCode;
  Text City;
  Text PostalCode;
  double Latitude = 0;
  double Longitude = 0;
  Text MetroCode;
  Text AsOrganization;
  Text Timezone;
  bool Bogon = false;

  bool operator==(const WireGeoLocation& other) const;
  std::size_t Hash() const;
  std::string ToString() const;
};

// The stored form of one accepted observation (a row of the spool). It has no default
// constructor: the twelve members without an initial value are the constructor's
// parameters, in wire order; every other member starts at its initial value and may be set
// by the producer right after construction.
struct WireNetworkMetric {
  static constexpr std::string_view kTypeName = "WireNetworkMetric";

  WireNetworkMetric(Text id, Text protocol, Text url_domain, bool is_failed,
                    bool is_background_request, Text detection_method, Text page_load_id,
                    double sample_count, double error_count, Text collected_at, Text dest_host,
                    double dest_port);

  Text Id;
  Int32Array ProcessIds = std::make_shared<const std::vector<int32_t>>();
  Text ProcessName = std::string();
  Text ProcessPath = std::string();
  Text ProcessPublisher = std::string();
  Text ProcessVersion = std::string();
  Text ProcessArchitecture = std::string();
  Text Protocol;
  Text HttpMethod;
  std::optional<double> HttpStatusCode;
  Text ConnectionType = std::string();
  std::optional<WireWifi> Wifi = WireWifi{};
  double LatencyMs = 0;
  std::optional<double> DnsLookupMs;
  std::optional<double> TcpConnectMs;
  std::optional<double> TlsHandshakeMs;
  std::optional<double> TtfbMs;
  std::optional<double> DownloadMs;
  double TotalTimeMs = 0;
  double BytesSent = 0;
  double BytesReceived = 0;
  Text Url;
  Text UrlDomain;
  Text UrlPath;
  Text Referrer;
  Text UserAgent;
  std::optional<double> PacketLossPercent;
  std::optional<double> JitterMs;
  std::optional<double> Retransmits;
  std::optional<bool> ConnectionReused;
  Text ErrorCode;
  Text ErrorMessage;
  bool IsTimeout = false;
  bool IsFailed;
  Text TabId;
  Text RequestId;
  bool IsBackgroundRequest;
  Text DetectionMethod;
  Text PageLoadId;
  double SampleCount;
  double ErrorCount;
  Text CollectedAt;
  Text Browser = std::string();
  double PolicyRevision = 0;
  std::optional<double> LcpMs;
  std::optional<double> FcpMs;
  std::optional<double> InpMs;
  std::optional<double> Cls;
  double LongTaskCount = 0;
  double LongTaskTotalMs = 0;
  double SlowResourceCount = 0;
  double ForegroundMs = 0;
  Text InitiatorType = std::string();
  bool IsThirdParty = false;
  double Seq = 0;
  Text SourceIp = std::string();
  std::optional<WireGeoLocation> SourceIpGeo = WireGeoLocation{};
  Text DestHost;
  double DestPort;
  Text DestIp = std::string();
  std::optional<WireGeoLocation> DestIpGeo = WireGeoLocation{};

  bool operator==(const WireNetworkMetric& other) const;
  std::size_t Hash() const;
  std::string ToString() const;
};

// The status message to the extension. All three fields are given at creation.
struct StatusMsg {
  static constexpr std::string_view kTypeName = "StatusMsg";
  Text Type;
  bool Enabled = false;
  Text DiagnosticUntil;

  bool operator==(const StatusMsg& other) const;
  std::size_t Hash() const;
  std::string ToString() const;
};

template <class R>
concept WireRecord = requires(const R& r) {
  { R::kTypeName } -> std::convertible_to<std::string_view>;
  { r.Hash() } -> std::same_as<std::size_t>;
  { r.ToString() } -> std::same_as<std::string>;
};

template <WireRecord R>
std::ostream& operator<<(std::ostream& os, const R& record) {
  return os << record.ToString();
}

}  // namespace velmora::host

template <velmora::host::WireRecord R>
struct std::hash<R> {
  std::size_t operator()(const R& record) const noexcept { return record.Hash(); }
};
