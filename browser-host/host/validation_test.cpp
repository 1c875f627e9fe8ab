#include "host/validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace velmora::host {
namespace {

using Change = std::function<void(BrowserObservation&)>;

// A valid observation of `method`. Members the method does not carry hold values that would
// fail its checks (negative paints, a zero seq) to show they are neither checked nor stored.
BrowserObservation Valid(const std::string& method) {
  BrowserObservation o;
  o.Id = "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}";
  o.PageLoadId = " 11111111-2222-3333-4444-55555555AAAA ";
  o.DetectionMethod = method;
  o.CollectedAt = "2025-05-01T10:00:00.123Z";
  o.Url = "https://example.com/a?b=1";
  o.UrlDomain = "example.com";
  o.UrlPath = "/a";
  o.DestPort = 443;
  o.Protocol = "h2";
  o.HttpStatusCode = 200;
  o.DnsLookupMs = 1.5;
  o.TtfbMs = 30;
  o.BytesReceived = 2048;
  o.SampleCount = 3;
  o.ErrorCount = 1;
  o.ConnectionReused = true;
  o.TabId = "7";
  o.IsBackgroundRequest = true;
  o.Browser = "chrome";
  o.PolicyRevision = 4'294'967'295;
  o.SlowResourceCount = 2;
  o.IsThirdParty = true;
  if (method == "ext_vitals") {
    o.LcpMs = 1200;
    o.FcpMs = 800.5;
    o.Cls = 0.00001;
    o.LongTaskCount = 3;
    o.LongTaskTotalMs = 250;
    o.ForegroundMs = 4'294'967'295;
    o.Seq = 9;
  } else {
    o.LcpMs = -5;
    o.Cls = 1000;
    o.LongTaskCount = -1;
    o.LongTaskTotalMs = -1;
    o.ForegroundMs = -1;
    o.Seq = 0;
  }
  if (method == "ext_initiator_rollup") o.InitiatorType = "script";
  if (method == "ext_origin_rollup") o.TotalTimeMs = 120.25;
  return o;
}

std::string Repeat(const std::string& unit, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += unit;
  return s;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 code units

struct Case {
  std::string name;
  std::string method;
  Change change;
  bool accepted;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  const std::string nav = "ext_nav";
  const std::string origin = "ext_origin_rollup";
  const std::string initiator = "ext_initiator_rollup";
  const std::string vitals = "ext_vitals";
  std::vector<Case> cases = {
      {"base_nav", nav, [](auto&) {}, true},
      {"base_origin", origin, [](auto&) {}, true},
      {"base_initiator", initiator, [](auto&) {}, true},
      {"base_vitals", vitals, [](auto&) {}, true},
      // identifiers
      {"id_absent", nav, [](auto& o) { o.Id.reset(); }, false},
      {"id_empty", nav, [](auto& o) { o.Id = ""; }, false},
      {"id_not_guid", nav, [](auto& o) { o.Id = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5"; }, false},
      {"id_digits_only", nav, [](auto& o) { o.Id = "0A1B2C3D4E5F6A7B8C9D0E1F2A3B4C5D"; }, true},
      {"id_parentheses", nav, [](auto& o) { o.Id = "(0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d)"; },
       true},
      {"id_hex_structure", nav,
       [](auto& o) {
         o.Id = "{0x0a1b2c3d,0x4e5f,0x6a7b,{0x8c,0x9d,0x0e,0x1f,0x2a,0x3b,0x4c,0x5d}}";
       },
       true},
      {"page_load_id_absent", nav, [](auto& o) { o.PageLoadId.reset(); }, false},
      {"page_load_id_not_guid", nav, [](auto& o) { o.PageLoadId = "page-1"; }, false},
      // detection method
      {"method_capitals", nav, [](auto& o) { o.DetectionMethod = "EXT_NAV"; }, false},
      {"method_absent", nav, [](auto& o) { o.DetectionMethod.reset(); }, false},
      {"method_unknown", nav, [](auto& o) { o.DetectionMethod = "ext_other"; }, false},
      // collected_at
      {"collected_at_absent", nav, [](auto& o) { o.CollectedAt.reset(); }, false},
      {"collected_at_unparsable", nav, [](auto& o) { o.CollectedAt = "yesterday"; }, false},
      {"collected_at_zoneless", nav, [](auto& o) { o.CollectedAt = "2025-05-01 10:00:00"; }, true},
      {"collected_at_rfc1123", nav,
       [](auto& o) { o.CollectedAt = "Thu, 01 May 2025 10:00:00 GMT"; }, true},
      // texts, measured in UTF-16 code units
      {"url_domain_empty", nav, [](auto& o) { o.UrlDomain = ""; }, false},
      {"url_domain_absent", nav, [](auto& o) { o.UrlDomain.reset(); }, false},
      {"url_domain_4096", nav, [](auto& o) { o.UrlDomain = std::string(4096, 'd'); }, true},
      {"url_domain_4097", nav, [](auto& o) { o.UrlDomain = std::string(4097, 'd'); }, false},
      {"url_domain_2049_emoji", nav, [](auto& o) { o.UrlDomain = Repeat(kEmoji, 2049); }, false},
      {"protocol_empty", nav, [](auto& o) { o.Protocol = ""; }, true},
      {"protocol_absent", nav, [](auto& o) { o.Protocol.reset(); }, false},
      {"protocol_4097", nav, [](auto& o) { o.Protocol = std::string(4097, 'p'); }, false},
      {"url_absent", nav, [](auto& o) { o.Url.reset(); }, true},
      {"url_4096", nav, [](auto& o) { o.Url = std::string(4096, 'u'); }, true},
      {"url_4097", nav, [](auto& o) { o.Url = std::string(4097, 'u'); }, false},
      {"url_path_4097", nav, [](auto& o) { o.UrlPath = std::string(4097, '/'); }, false},
      {"tab_id_64", nav, [](auto& o) { o.TabId = std::string(64, 't'); }, true},
      {"tab_id_65", nav, [](auto& o) { o.TabId = std::string(65, 't'); }, false},
      {"browser_empty", nav, [](auto& o) { o.Browser = ""; }, false},
      {"browser_absent", nav, [](auto& o) { o.Browser.reset(); }, false},
      {"browser_64", nav, [](auto& o) { o.Browser = std::string(64, 'b'); }, true},
      {"browser_32_emoji", nav, [](auto& o) { o.Browser = Repeat(kEmoji, 32); }, true},
      {"browser_64_emoji", nav, [](auto& o) { o.Browser = Repeat(kEmoji, 64); }, false},
      // numbers
      {"dest_port_-1", nav, [](auto& o) { o.DestPort = -1; }, false},
      {"dest_port_0", nav, [](auto& o) { o.DestPort = 0; }, true},
      {"dest_port_65535", nav, [](auto& o) { o.DestPort = 65535; }, true},
      {"dest_port_65536", nav, [](auto& o) { o.DestPort = 65536; }, false},
      {"http_status_absent", nav, [](auto& o) { o.HttpStatusCode.reset(); }, true},
      {"http_status_-1", nav, [](auto& o) { o.HttpStatusCode = -1; }, false},
      {"http_status_65536", nav, [](auto& o) { o.HttpStatusCode = 65536; }, false},
      {"sample_count_0", nav, [](auto& o) { o.SampleCount = 0; }, false},
      {"sample_count_1000000", nav, [](auto& o) { o.SampleCount = 1'000'000; }, true},
      {"sample_count_1000001", nav, [](auto& o) { o.SampleCount = 1'000'001; }, false},
      {"error_count_0", nav, [](auto& o) { o.ErrorCount = 0; }, true},
      {"error_count_-1", nav, [](auto& o) { o.ErrorCount = -1; }, false},
      {"error_count_1000001", nav, [](auto& o) { o.ErrorCount = 1'000'001; }, false},
      {"bytes_received_1e15", nav, [](auto& o) { o.BytesReceived = 1e15; }, true},
      {"bytes_received_above_1e15", nav,
       [](auto& o) { o.BytesReceived = std::nextafter(1e15, 2e15); }, false},
      {"bytes_received_negative", nav, [](auto& o) { o.BytesReceived = -0.5; }, false},
      {"policy_revision_-1", nav, [](auto& o) { o.PolicyRevision = -1; }, false},
      {"policy_revision_2^32", nav, [](auto& o) { o.PolicyRevision = 4'294'967'296; }, false},
      {"slow_resource_count_-1", nav, [](auto& o) { o.SlowResourceCount = -1; }, false},
      {"slow_resource_count_1000001", origin, [](auto& o) { o.SlowResourceCount = 1'000'001; },
       false},
      // initiator type
      {"nav_with_initiator", nav, [](auto& o) { o.InitiatorType = "script"; }, false},
      {"nav_with_empty_initiator", nav, [](auto& o) { o.InitiatorType = ""; }, false},
      {"origin_with_initiator", origin, [](auto& o) { o.InitiatorType = "img"; }, false},
      {"vitals_with_initiator", vitals, [](auto& o) { o.InitiatorType = "other"; }, false},
      {"initiator_absent", initiator, [](auto& o) { o.InitiatorType.reset(); }, false},
      {"initiator_capital", initiator, [](auto& o) { o.InitiatorType = "Script"; }, false},
      {"initiator_unknown", initiator, [](auto& o) { o.InitiatorType = "websocket"; }, false},
      // vitals members, checked for ext_vitals only
      {"vitals_cls_100", vitals, [](auto& o) { o.Cls = 100; }, true},
      {"vitals_cls_100.5", vitals, [](auto& o) { o.Cls = 100.5; }, false},
      {"vitals_cls_negative", vitals, [](auto& o) { o.Cls = -0.1; }, false},
      {"vitals_cls_absent", vitals, [](auto& o) { o.Cls.reset(); }, true},
      {"vitals_long_task_count_-1", vitals, [](auto& o) { o.LongTaskCount = -1; }, false},
      {"vitals_long_task_count_1000001", vitals, [](auto& o) { o.LongTaskCount = 1'000'001; },
       false},
      {"vitals_long_task_total_above", vitals, [](auto& o) { o.LongTaskTotalMs = 3'600'000.5; },
       false},
      {"vitals_foreground_-1", vitals, [](auto& o) { o.ForegroundMs = -1; }, false},
      {"vitals_foreground_2^32", vitals, [](auto& o) { o.ForegroundMs = 4'294'967'296; }, false},
      {"vitals_seq_0", vitals, [](auto& o) { o.Seq = 0; }, false},
      {"vitals_seq_max", vitals, [](auto& o) { o.Seq = 4'294'967'295; }, true},
      {"vitals_seq_2^32", vitals, [](auto& o) { o.Seq = 4'294'967'296; }, false},
  };
  for (const char* name :
       {"script", "link", "css", "img", "image", "fetch", "xmlhttprequest", "iframe", "font",
        "media", "beacon", "video", "audio", "track", "input", "navigation", "other"}) {
    cases.push_back({std::string("initiator_") + name, initiator,
                     [name](auto& o) { o.InitiatorType = name; }, true});
  }
  // The six timings of every method, and the three paints of page vitals, share one range.
  using Timing = std::optional<double> BrowserObservation::*;
  const std::tuple<const char*, Timing, std::string> timings[] = {
      {"dns_lookup_ms", &BrowserObservation::DnsLookupMs, nav},
      {"tcp_connect_ms", &BrowserObservation::TcpConnectMs, nav},
      {"tls_handshake_ms", &BrowserObservation::TlsHandshakeMs, nav},
      {"ttfb_ms", &BrowserObservation::TtfbMs, nav},
      {"download_ms", &BrowserObservation::DownloadMs, nav},
      {"total_time_ms", &BrowserObservation::TotalTimeMs, nav},
      {"lcp_ms", &BrowserObservation::LcpMs, vitals},
      {"fcp_ms", &BrowserObservation::FcpMs, vitals},
      {"inp_ms", &BrowserObservation::InpMs, vitals}};
  for (const auto& [name, member, method] : timings) {
    const Timing m = member;
    cases.push_back(
        {std::string(name) + "_3600000", method, [m](auto& o) { o.*m = 3'600'000; }, true});
    cases.push_back(
        {std::string(name) + "_above", method, [m](auto& o) { o.*m = 3'600'000.001; }, false});
    cases.push_back(
        {std::string(name) + "_negative", method, [m](auto& o) { o.*m = -0.001; }, false});
  }
  return cases;
}

class ValidationCheck : public ::testing::TestWithParam<Case> {};

TEST_P(ValidationCheck, AcceptsOrRefuses) {
  const Case& c = GetParam();
  BrowserObservation o = Valid(c.method);
  c.change(o);
  EXPECT_EQ(Validation::ToWireJson(o).has_value(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Rules, ValidationCheck, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(Validation, AbsentListElementIsRefused) {
  EXPECT_FALSE(Validation::ToWireJson(std::nullopt).has_value());
}

// One stored row per method, byte for byte: identifiers lower-cased with their braces and
// spaces kept, url and url_path never stored, members the method does not carry left at
// null, zero or empty.
TEST(Validation, StoredRowPerMethod) {
  const std::string head =
      R"({"id":"{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}","process_ids":[],"process_name":"",)"
      R"("process_path":"","process_publisher":"","process_version":"",)"
      R"("process_architecture":"","protocol":"h2","http_method":null,"http_status_code":200,)"
      R"("connection_type":"","wifi":{"ssid":null,"signal_strength":null,"frequency_ghz":null},)"
      R"("latency_ms":0,"dns_lookup_ms":1.5,"tcp_connect_ms":null,"tls_handshake_ms":null,)"
      R"("ttfb_ms":30,"download_ms":null,)";
  const std::string middle =
      R"("bytes_sent":0,"bytes_received":2048,"url":null,"url_domain":"example.com",)"
      R"("url_path":null,"referrer":null,"user_agent":null,"packet_loss_percent":null,)"
      R"("jitter_ms":null,"retransmits":null,"connection_reused":true,"error_code":null,)"
      R"("error_message":null,"is_timeout":false,"is_failed":false,"tab_id":"7",)"
      R"("request_id":null,"is_background_request":true,)";
  const std::string ids_and_counts =
      R"("page_load_id":" 11111111-2222-3333-4444-55555555aaaa ","sample_count":3,)"
      R"("error_count":1,"collected_at":"2025-05-01T10:00:00.123Z","browser":"chrome",)"
      R"("policy_revision":4294967295,)";
  const std::string geo =
      R"({"continent":null,"country":null,"region":null,"region_code":null,"city":null,)"
      R"("postal_code":null,"latitude":0,"longitude":0,"metro_code":null,)"
      R"("as_organization":null,"timezone":null,"bogon":false})";
  const std::string tail = R"("source_ip":"","source_ip_geo":)" + geo +
                           R"(,"dest_host":"example.com","dest_port":443,"dest_ip":"",)"
                           R"("dest_ip_geo":)" +
                           geo + "}";
  const std::string no_vitals =
      R"("lcp_ms":null,"fcp_ms":null,"inp_ms":null,"cls":null,"long_task_count":0,)"
      R"("long_task_total_ms":0,)";

  EXPECT_EQ(Validation::ToWireJson(Valid("ext_nav")),
            head + R"("total_time_ms":0,)" + middle + R"("detection_method":"ext_nav",)" +
                ids_and_counts + no_vitals +
                R"("slow_resource_count":0,"foreground_ms":0,"initiator_type":"",)"
                R"("is_third_party":false,"seq":0,)" +
                tail);
  EXPECT_EQ(Validation::ToWireJson(Valid("ext_origin_rollup")),
            head + R"("total_time_ms":120.25,)" + middle +
                R"("detection_method":"ext_origin_rollup",)" + ids_and_counts + no_vitals +
                R"("slow_resource_count":2,"foreground_ms":0,"initiator_type":"",)"
                R"("is_third_party":false,"seq":0,)" +
                tail);
  EXPECT_EQ(Validation::ToWireJson(Valid("ext_initiator_rollup")),
            head + R"("total_time_ms":0,)" + middle +
                R"("detection_method":"ext_initiator_rollup",)" + ids_and_counts + no_vitals +
                R"("slow_resource_count":2,"foreground_ms":0,"initiator_type":"script",)"
                R"("is_third_party":true,"seq":0,)" +
                tail);
  EXPECT_EQ(Validation::ToWireJson(Valid("ext_vitals")),
            head + R"("total_time_ms":0,)" + middle + R"("detection_method":"ext_vitals",)" +
                ids_and_counts +
                R"("lcp_ms":1200,"fcp_ms":800.5,"inp_ms":null,"cls":1E-05,"long_task_count":3,)"
                R"("long_task_total_ms":250,"slow_resource_count":0,"foreground_ms":4294967295,)"
                R"("initiator_type":"","is_third_party":false,"seq":9,)" +
                tail);
}

TEST(Validation, TextsAreCopiedAsReceivedAndEscaped) {
  BrowserObservation o = Valid("ext_nav");
  o.UrlDomain = "caf\xC3\xA9.example";
  o.CollectedAt = "2025-05-01T12:00:00+02:00";
  const std::string row = *Validation::ToWireJson(o);
  EXPECT_NE(row.find(R"("url_domain":"caf\u00E9.example")"), std::string::npos) << row;
  EXPECT_NE(row.find(R"("dest_host":"caf\u00E9.example")"), std::string::npos) << row;
  EXPECT_NE(row.find(R"("collected_at":"2025-05-01T12:00:00\u002B02:00")"), std::string::npos)
      << row;
}

}  // namespace
}  // namespace velmora::host
