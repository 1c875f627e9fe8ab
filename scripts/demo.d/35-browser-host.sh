# The browser host, run once against a temporary data directory with an active status file:
# a "hello", an "observations" message (one valid observation, one without an id) and a
# diagnostic capture in two "capture" messages go in as frames, then a message of a capture
# that was never started; the status and the acknowledgements come back, and the stored
# rows are shown.
set -euo pipefail
host="$BUILD/browser-host/host/velmora-browser-host"
frames="$(dirname "$0")/../../browser-host/tools/frames.py"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
now=$(date -u +%Y-%m-%dT%H:%M:%SZ)
printf '{"active":true,"updatedAt":"%s","diagnosticUntil":"2099-01-01T00:00:00Z"}' "$now" \
  >"$data/browser-collection-status.json"
observation='{"id":"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}","page_load_id":"11111111-2222-3333-4444-555555555555","detection_method":"ext_nav","collected_at":"2025-05-01T10:00:00Z","url_domain":"example.com","protocol":"h2","dest_port":443,"sample_count":1,"browser":"chrome","ttfb_ms":42.5}'
capture_id='{7C9E6679-7425-40DE-944B-E07FC1F90AE7}'
header='{"capture_id":"'$capture_id'","captured_at":"2025-05-01T12:00:00Z","browser":"chrome","policy_revision":3,"site_domain":"login.example.com","trigger_kind":"sso_failed","trigger_url_template":"https://login.example.com/saml","trigger_status":500,"window_start":"2025-05-01T11:59:00Z","window_end":"2025-05-01T12:00:00Z","entry_count":2,"chain_hops":1}'
entry1='{"seq":1,"kind":"request","ts":"2025-05-01T11:59:30Z","url_domain":"login.example.com","url_path":"/saml/acs","url_query":"code=[redacted]","method":"POST","resource_type":"main_frame","initiator":"","auth_role":"saml_response","status":302,"message":"","source":"","request_headers":{"authorization":"Bearer [redacted]"},"form_params":{"SAMLResponse":"PHNhbWw+"}}'
entry2='{"seq":2,"kind":"js_error","ts":"2025-05-01T11:59:31Z","url_domain":"app.example.com","url_path":"/","url_query":"","method":"","resource_type":"script","initiator":"","message":"TypeError: x is undefined","source":"app.js:10"}'
/usr/bin/python3 "$frames" encode '{"type":"hello","version":1}' \
  "{\"type\":\"observations\",\"observations\":[$observation,{\"detection_method\":\"ext_nav\"}]}" \
  "{\"type\":\"capture\",\"id\":\"$capture_id\",\"seq\":0,\"final\":false,\"header\":$header,\"entries\":[$entry1]}" \
  "{\"type\":\"capture\",\"id\":\"$capture_id\",\"seq\":1,\"final\":true,\"entries\":[$entry2]}" \
  '{"type":"capture","id":"11111111-2222-3333-4444-555555555555","seq":1,"final":true,"entries":[null,null]}' |
  VELMORA_DATA_DIR="$data" "$host" | /usr/bin/python3 "$frames" decode
echo "host exit status: ${PIPESTATUS[1]}"
/usr/bin/python3 - "$data/browser_spool.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for received_at, row in db.execute("SELECT received_at, json FROM observations"):
    print("stored at", received_at + ":", row[:160] + "...")
for capture_id, seq, final, row in db.execute(
        "SELECT capture_id, seq, final, json FROM capture_entries ORDER BY id"):
    print(f"capture {capture_id} row {seq} final {final}:", row[:120] + "...")
PY
