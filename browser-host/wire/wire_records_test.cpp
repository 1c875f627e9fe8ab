// Golden bytes for every record the host writes, typed by hand from the field tables, and
// the value semantics shared by all records.
#include "wire/wire_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "wire/wire_json_context.h"

namespace velmora::host {
namespace {

const WireJsonContext& Codec() { return WireJsonContext::Default(); }

WireNetworkMetric RequiredOnly() {
  return WireNetworkMetric("a", "h2", "example.com", false, true, "ext_nav", "b", 1, 0,
                           "2025-05-01T12:00:00Z", "example.com", 443);
}

const std::string kEmptyGeo =
    R"({"continent":null,"country":null,"region":null,"region_code":null,"city":null,)"
    R"("postal_code":null,"latitude":0,"longitude":0,"metro_code":null,"as_organization":null,)"
    R"("timezone":null,"bogon":false})";

TEST(WireRecordGoldenTest, StatusMsg) {
  EXPECT_EQ(Codec().Write(StatusMsg{"status", false, std::nullopt}),
            R"({"type":"status","enabled":false,"diagnosticUntil":null})");
  EXPECT_EQ(
      Codec().Write(StatusMsg{"status", true, "2099-01-01T00:00:00+02:00"}),
      R"({"type":"status","enabled":true,"diagnosticUntil":"2099-01-01T00:00:00\u002B02:00"})");
}

TEST(WireRecordGoldenTest, NetworkMetricWithOnlyTheRequiredMembers) {
  const std::string want =
      R"({"id":"a","process_ids":[],"process_name":"","process_path":"","process_publisher":"",)"
      R"("process_version":"","process_architecture":"","protocol":"h2","http_method":null,)"
      R"("http_status_code":null,"connection_type":"",)"
      R"("wifi":{"ssid":null,"signal_strength":null,"frequency_ghz":null},"latency_ms":0,)"
      R"("dns_lookup_ms":null,"tcp_connect_ms":null,"tls_handshake_ms":null,"ttfb_ms":null,)"
      R"("download_ms":null,"total_time_ms":0,"bytes_sent":0,"bytes_received":0,"url":null,)"
      R"("url_domain":"example.com","url_path":null,"referrer":null,"user_agent":null,)"
      R"("packet_loss_percent":null,"jitter_ms":null,"retransmits":null,"connection_reused":null,)"
      R"("error_code":null,"error_message":null,"is_timeout":false,"is_failed":false,)"
      R"("tab_id":null,"request_id":null,"is_background_request":true,)"
      R"("detection_method":"ext_nav","page_load_id":"b","sample_count":1,"error_count":0,)"
      R"("collected_at":"2025-05-01T12:00:00Z","browser":"","policy_revision":0,"lcp_ms":null,)"
      R"("fcp_ms":null,"inp_ms":null,"cls":null,"long_task_count":0,"long_task_total_ms":0,)"
      R"("slow_resource_count":0,"foreground_ms":0,"initiator_type":"","is_third_party":false,)"
      R"("seq":0,"source_ip":"","source_ip_geo":)" +
      kEmptyGeo + R"(,"dest_host":"example.com","dest_port":443,"dest_ip":"","dest_ip_geo":)" +
      kEmptyGeo + "}";
  EXPECT_EQ(Codec().Write(RequiredOnly()), want);
}

TEST(WireRecordGoldenTest, NetworkMetricNumbersAndNestedRecords) {
  WireNetworkMetric m = RequiredOnly();
  m.ProcessIds = std::make_shared<const std::vector<int32_t>>(std::vector<int32_t>{7, -1});
  m.BytesReceived = 1e15;
  m.Cls = 0.00001;
  m.Seq = 4294967295;
  m.PolicyRevision = 4294967295;
  m.ForegroundMs = 4294967295;
  m.DnsLookupMs = 12.5;
  m.ConnectionReused = false;
  m.Wifi = WireWifi{"caf\xC3\xA9", -61, 5.2};
  m.DestIpGeo->Country = "NZ";
  m.DestIpGeo->Latitude = -41.29;
  m.DestIpGeo->Bogon = true;
  m.SourceIpGeo.reset();
  const std::string json = Codec().Write(m);
  for (const char* piece : {
           R"("process_ids":[7,-1],)",
           R"("wifi":{"ssid":"caf\u00E9","signal_strength":-61,"frequency_ghz":5.2},)",
           R"("dns_lookup_ms":12.5,)",
           R"("bytes_received":1000000000000000,)",
           R"("connection_reused":false,)",
           R"("policy_revision":4294967295,)",
           R"("cls":1E-05,)",
           R"("foreground_ms":4294967295,)",
           R"("seq":4294967295,)",
           R"("source_ip_geo":null,)",
           R"("dest_ip_geo":{"continent":null,"country":"NZ",)",
           R"("latitude":-41.29,"longitude":0,)",
           R"("bogon":true}})",
       }) {
    EXPECT_NE(json.find(piece), std::string::npos) << piece << "\n in " << json;
  }
}

TEST(WireRecordGoldenTest, CaptureHeader) {
  CaptureHeader h;
  h.CaptureId = "0f8fad5b-d9cb-469f-a165-70867728950e";
  h.CapturedAt = "2025-05-01T12:00:00+02:00";
  h.Browser = "chrome";
  h.PolicyRevision = 4294967296;
  h.SiteDomain = "example.com";
  h.TriggerKind = "sso_failed";
  h.TriggerUrlTemplate = "https://example.com/login?next=<id>&x=1";
  h.TriggerErrorCode = "net::ERR_FAILED";
  h.WindowStart = "2025-05-01T11:59:00Z";
  h.WindowEnd = "2025-05-01T12:00:00Z";
  h.EntryCount = 3;
  h.ChainHops = 2;
  EXPECT_EQ(
      Codec().Write(h),
      R"({"capture_id":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
      R"("captured_at":"2025-05-01T12:00:00\u002B02:00","browser":"chrome",)"
      R"("policy_revision":4294967296,"site_domain":"example.com","trigger_kind":"sso_failed",)"
      R"("trigger_url_template":"https://example.com/login?next=\u003Cid\u003E\u0026x=1",)"
      R"("trigger_status":null,"trigger_error_code":"net::ERR_FAILED",)"
      R"("window_start":"2025-05-01T11:59:00Z","window_end":"2025-05-01T12:00:00Z",)"
      R"("entry_count":3,"chain_hops":2,"tab_id":null})");
}

TEST(WireRecordGoldenTest, CaptureEntryDefaults) {
  EXPECT_EQ(Codec().Write(CaptureEntry{}),
            R"({"seq":0,"kind":"","ts":"","url_domain":"","url_path":"","url_query":"",)"
            R"("method":"","resource_type":"","initiator":"","same_site":false,)"
            R"("auth_role":"none","status":null,"error_code":null,"redirect_domain":null,)"
            R"("from_cache":false,"server_ip":null,"t_before_request":null,)"
            R"("t_headers_sent":null,"t_headers_received":null,"t_completed":null,)"
            R"("message":"","source":"","request_headers":{},"response_headers":{},)"
            R"("form_params":{}})");
}

TEST(WireRecordGoldenTest, CaptureEntryReadAndWrittenBack) {
  const std::string in =
      R"({"type":"capture","entries":[{"form_params":{"RelayState":"[redacted]"},)"
      R"("seq":2,"kind":"request","t_completed":1715000000123.5,"status":302,)"
      R"("request_headers":{"accept":"text/html","x-b":null,"accept":"*/*"},)"
      R"("ts":"2025-05-01T12:00:00.123Z","message":"It's \"fine\"","unknown":[1,2]}]})";
  const auto m = Codec().ReadIncomingMessage(in);
  EXPECT_EQ(Codec().Write(*(*m->Entries)[0]),
            R"({"seq":2,"kind":"request","ts":"2025-05-01T12:00:00.123Z","url_domain":"",)"
            R"("url_path":"","url_query":"","method":"","resource_type":"","initiator":"",)"
            R"("same_site":false,"auth_role":"none","status":302,"error_code":null,)"
            R"("redirect_domain":null,"from_cache":false,"server_ip":null,)"
            R"("t_before_request":null,"t_headers_sent":null,"t_headers_received":null,)"
            R"("t_completed":1715000000123.5,"message":"It\u0027s \u0022fine\u0022",)"
            R"("source":"","request_headers":{"accept":"*/*","x-b":null},)"
            R"("response_headers":{},"form_params":{"RelayState":"[redacted]"}})");
}

TEST(WireRecordGoldenTest, WrittenRowsReadBackEqual) {
  CaptureHeader h;
  h.CaptureId = "x";
  h.TriggerStatus = 504;
  h.TabId = "7";
  EXPECT_EQ(Codec().ReadCaptureHeader(Codec().Write(h)), h);
}

TEST(WireRecordValueTest, EqualityAndHashFollowEveryField) {
  const WireNetworkMetric a = RequiredOnly();
  WireNetworkMetric b = a;  // shares the process_ids array
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.Hash(), b.Hash());
  b.DestIpGeo->City = "Wellington";  // a nested record compares by value
  EXPECT_NE(a, b);
  b = a;
  b.ProcessIds = std::make_shared<const std::vector<int32_t>>();  // same contents, other array
  EXPECT_NE(a, b);

  BrowserObservation o1, o2;
  o1.Cls = std::numeric_limits<double>::quiet_NaN();
  o2.Cls = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(o1, o2);
  EXPECT_EQ(o1.Hash(), o2.Hash());
  o1.BytesReceived = -0.0;
  EXPECT_EQ(o1, o2);
  EXPECT_EQ(o1.Hash(), o2.Hash());
  o1.Id.reset();  // absent is not the empty text
  EXPECT_NE(o1, o2);

  const auto list = MakeRecordList<BrowserObservation>({BrowserObservation{}});
  IncomingMessage m1, m2;
  m1.Observations = list;
  m2.Observations = MakeRecordList<BrowserObservation>({BrowserObservation{}});
  EXPECT_NE(m1, m2);  // lists compare by identity
  m2.Observations = list;
  EXPECT_EQ(m1, m2);

  const std::unordered_set<StatusMsg> set = {StatusMsg{"status", true, std::nullopt},
                                             StatusMsg{"status", true, std::nullopt},
                                             StatusMsg{"status", false, std::nullopt}};
  EXPECT_EQ(set.size(), 2u);
}

TEST(WireRecordValueTest, PrintedForm) {
  EXPECT_EQ(StatusMsg({"status", false, std::nullopt}).ToString(),
            "StatusMsg { Type = status, Enabled = False, DiagnosticUntil =  }");
  WireWifi w{"home", std::nullopt, 2.4};
  EXPECT_EQ(w.ToString(), "WireWifi { Ssid = home, SignalStrength = , FrequencyGhz = 2.4 }");
  const std::string metric = RequiredOnly().ToString();
  EXPECT_EQ(metric.rfind("WireNetworkMetric { Id = a, ProcessIds = Int32[0], ProcessName = ,", 0),
            0u)
      << metric;
  EXPECT_NE(metric.find(", Wifi = WireWifi { Ssid = , SignalStrength = , FrequencyGhz =  }, "),
            std::string::npos);
  EXPECT_NE(metric.find(", IsBackgroundRequest = True, "), std::string::npos);
  IncomingMessage m;
  m.Type = "observations";
  m.Observations = MakeRecordList<BrowserObservation>({BrowserObservation{}, std::nullopt, {}});
  EXPECT_EQ(m.ToString(),
            "IncomingMessage { Type = observations, Version = , Observations = "
            "BrowserObservation[3], Id = , Seq = , Final = , Header = , Entries =  }");
}

}  // namespace
}  // namespace velmora::host
