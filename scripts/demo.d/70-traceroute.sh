# Multi-target traceroutes through a small routed network of namespaces this step builds
# (client - r1 - r2 - target, IPv4 and IPv6) and removes when it ends; nothing is sent to
# any address outside it. Each run prints its rounds as JSON lines.
set -euo pipefail
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/netns_lab.sh"
LAB_ID=trdemo$$
trap lab_cleanup EXIT
lab_nodes c r1 r2 t
id=$LAB_ID
lab_link r1 c 1
lab_link r1 r2 2
lab_link r2 t 3
ip -n "$id-c" route add default via 10.1.0.1
ip -n "$id-c" -6 route add default via fd01::1
ip -n "$id-r1" route add 10.3.0.0/24 via 10.2.0.2
ip -n "$id-r1" -6 route add fd03::/64 via fd02::2
ip -n "$id-r2" route add default via 10.2.0.1
ip -n "$id-r2" -6 route add default via fd02::1
ip -n "$id-t" route add default via 10.3.0.1
ip -n "$id-t" -6 route add default via fd03::1
sleep 2 # a new IPv6 link passes nothing for its first moments
trace() { # trace LABEL ARGS...
  echo "$1:"
  ip netns exec "$id-c" "$run" trace_start "${@:2}" | sed 's/^/  /'
}
# targets protocol privilege strategy max_ttl first_ttl max_rounds size sport dport
trace "ICMP, classic, raw sockets, two targets" 10.3.0.2,fd03::2 0 0 0 8 1 2
trace "UDP to port 33434, Paris, raw sockets" 10.3.0.2 1 0 1 8 1 2 0 0 33434
echo "TCP SYN to port 80, Dublin, raw sockets: the TTLs and addresses of one round of 64 flows:"
ip netns exec "$id-c" "$run" trace_start fd03::2 2 0 2 8 1 1 0 0 80 |
  grep -o '"ttl":[0-9]*,"address":"[^"]*"' | sort | uniq -c | sed 's/^/  /'
trace "ICMP, classic, unprivileged ping sockets" 10.3.0.2,fd03::2 0 1 0 8 1 2
trace "TCP connect to port 80, unprivileged" 10.3.0.2 2 1 0 8 1 2 0 0 80
