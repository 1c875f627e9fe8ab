#include "wire/wire_records.h"

#include "wire/record_codec.h"

namespace velmora::host {

WireNetworkMetric::WireNetworkMetric(Text id, Text protocol, Text url_domain, bool is_failed,
                                     bool is_background_request, Text detection_method,
                                     Text page_load_id, double sample_count, double error_count,
                                     Text collected_at, Text dest_host, double dest_port)
    : Id(std::move(id)),
      Protocol(std::move(protocol)),
      UrlDomain(std::move(url_domain)),
      IsFailed(is_failed),
      IsBackgroundRequest(is_background_request),
      DetectionMethod(std::move(detection_method)),
      PageLoadId(std::move(page_load_id)),
      SampleCount(sample_count),
      ErrorCount(error_count),
      CollectedAt(std::move(collected_at)),
      DestHost(std::move(dest_host)),
      DestPort(dest_port) {}

#define VELMORA_WIRE_RECORD_OPERATIONS(R)                                                      \
  bool R::operator==(const R& other) const { return wire_detail::RecordEquals(*this, other); } \
  std::size_t R::Hash() const { return wire_detail::RecordHash(*this); }                       \
  std::string R::ToString() const { return wire_detail::RecordToString(*this); }

VELMORA_WIRE_RECORD_OPERATIONS(CaptureHeader)
VELMORA_WIRE_RECORD_OPERATIONS(CaptureEntry)
VELMORA_WIRE_RECORD_OPERATIONS(BrowserObservation)
VELMORA_WIRE_RECORD_OPERATIONS(IncomingMessage)
VELMORA_WIRE_RECORD_OPERATIONS(WireWifi)
VELMORA_WIRE_RECORD_OPERATIONS(WireGeoLocation)
VELMORA_WIRE_RECORD_OPERATIONS(WireNetworkMetric)
VELMORA_WIRE_RECORD_OPERATIONS(StatusMsg)

#undef VELMORA_WIRE_RECORD_OPERATIONS

}  // namespace velmora::host
