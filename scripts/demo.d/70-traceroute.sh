# Multi-target traceroutes through a small routed network of namespaces this step builds
# (client - r1 - r2 - target, IPv4 and IPv6) and removes when it ends; nothing is sent to
# any address outside it. Each run prints its rounds as JSON lines.
set -euo pipefail
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
id=trdemo$$
nodes="c r1 r2 t"
cleanup() { for n in $nodes; do ip netns del "$id-$n" 2>/dev/null || true; done; }
trap cleanup EXIT
for n in $nodes; do
  ip netns add "$id-$n"
  # ICMP errors unthrottled (never icmp_msgs_per_sec=0, which blocks them all), forwarding
  # on, IPv6 addresses usable at once, ping sockets open to every group.
  ip netns exec "$id-$n" sysctl -qw net.ipv4.icmp_ratelimit=0 net.ipv6.icmp.ratelimit=0 \
    net.ipv4.ip_forward=1 net.ipv4.conf.all.forwarding=1 net.ipv6.conf.all.forwarding=1 \
    net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 \
    net.ipv4.ping_group_range="0 2147483647"
  ip -n "$id-$n" link set lo up
done
link() { # link NODE_A NODE_B NET: NODE_A gets .1/::1, NODE_B .2/::2
  ip -n "$id-$1" link add "to-$2" type veth peer name "to-$1" netns "$id-$2"
  ip -n "$id-$1" addr add "10.$3.0.1/24" dev "to-$2"
  ip -n "$id-$1" -6 addr add "fd0$3::1/64" dev "to-$2" nodad
  ip -n "$id-$2" addr add "10.$3.0.2/24" dev "to-$1"
  ip -n "$id-$2" -6 addr add "fd0$3::2/64" dev "to-$1" nodad
  ip -n "$id-$1" link set "to-$2" up
  ip -n "$id-$2" link set "to-$1" up
}
link r1 c 1
link r1 r2 2
link r2 t 3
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
