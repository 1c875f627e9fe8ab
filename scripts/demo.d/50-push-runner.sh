# The signed launcher: a throwaway anchor and team certificate, a tiny tool signed with
# tools/sign-tool (it prints its pid, argv and PROBE_VALUE and exits with PROBE_EXIT=3),
# then one launch that hands over and launches that are refused.
# The launcher build used here trusts the throwaway anchor; the shipped one trusts only
# the installed anchor (VELMORA_CODE_SIGNING_ANCHOR) and refuses these tools.
set -euo pipefail
src=$(cd "$(dirname "$0")/../../push-runner" && pwd)
out=$BUILD/push-runner
team=$(sed -n 's/^VELMORA_TEAM_ID:STRING=//p' "$BUILD/CMakeCache.txt")
pki=$out/test-pki
work=$(mktemp -d)
trap 'rm -rf "$work" "$pki"' EXIT

bash "$src/tests/make-test-pki.sh" "$pki" "$team"
cp "$out/tests/push_runner_probe_tool" "$work/collector"
cp "$out/tests/push_runner_probe_tool" "$work/stranger"
cp "$out/tests/push_runner_probe_tool" "$work/spare"
"$src/tools/sign-tool" --key "$pki/team.key" --cert "$pki/team.pem" "$work/collector" \
  "$work/spare" | sed 's/^/  /'
"$src/tools/sign-tool" --key "$pki/other-team.key" --cert "$pki/other-team.pem" "$work/stranger" |
  sed 's/^/  /'

launch() {  # launch DESCRIPTION PROGRAM ARGS...
  local what=$1 program=$2 status=0 output
  shift 2
  echo "-- $what: push-runner $*"
  output=$(PROBE_VALUE=from-the-caller PROBE_EXIT=3 "$program" "$@" 2>&1) || status=$?
  [[ -z $output ]] || sed 's/^/  /' <<<"$output"
  echo "  exit status $status"
}
runner=$out/tests/velmora-push-runner-test-anchor
launch "signed for team $team" "$runner" "$work/collector" collector-push --revision 42
launch "argument outside the whitelist" "$runner" "$work/collector" collector-push --revision=42
launch "signed by another team" "$runner" "$work/stranger" collector-push
printf 'x' >>"$work/collector"
launch "changed after signing" "$runner" "$work/collector" collector-push
launch "shipped build (trusts the installed anchor only)" "$out/src/bin/velmora-push-runner" \
  "$work/spare" collector-push
