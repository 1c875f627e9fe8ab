# The browser host, run once against a temporary data directory with an active status file:
# a "hello" and an "observations" message (one valid observation, one without an id) go in
# as frames; the status and the acknowledgement come back, and the stored row is shown.
set -euo pipefail
host="$BUILD/browser-host/host/velmora-browser-host"
frames="$(dirname "$0")/../../browser-host/tools/frames.py"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
now=$(date -u +%Y-%m-%dT%H:%M:%SZ)
printf '{"active":true,"updatedAt":"%s","diagnosticUntil":"2099-01-01T00:00:00Z"}' "$now" \
  >"$data/browser-collection-status.json"
observation='{"id":"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}","page_load_id":"11111111-2222-3333-4444-555555555555","detection_method":"ext_nav","collected_at":"2025-05-01T10:00:00Z","url_domain":"example.com","protocol":"h2","dest_port":443,"sample_count":1,"browser":"chrome","ttfb_ms":42.5}'
/usr/bin/python3 "$frames" encode '{"type":"hello","version":1}' \
  "{\"type\":\"observations\",\"observations\":[$observation,{\"detection_method\":\"ext_nav\"}]}" |
  VELMORA_DATA_DIR="$data" "$host" | /usr/bin/python3 "$frames" decode
echo "host exit status: ${PIPESTATUS[1]}"
/usr/bin/python3 - "$data/browser_spool.db" <<'PY'
import sqlite3, sys
for received_at, row in sqlite3.connect(sys.argv[1]).execute("SELECT received_at, json FROM observations"):
    print("stored at", received_at + ":", row[:160] + "...")
PY
