# Shell helpers for a small routed network of named network namespaces, sourced by the
# traceroute demo step and bench. Every namespace is "$LAB_ID-NODE"; lab_cleanup removes
# them all (call it from an EXIT trap).

# lab_nodes NODE...: one namespace per node, with ICMP errors unthrottled (never
# icmp_msgs_per_sec=0, which blocks them all), forwarding on, IPv6 addresses usable at
# once, equal-cost routes hashed on ports and ping sockets open to every group.
lab_nodes() {
  local n
  for n in "$@"; do
    LAB_NODES="${LAB_NODES:-} $n"
    ip netns add "$LAB_ID-$n"
    ip netns exec "$LAB_ID-$n" sysctl -qw net.ipv4.icmp_ratelimit=0 net.ipv6.icmp.ratelimit=0 \
      net.ipv4.ip_forward=1 net.ipv4.conf.all.forwarding=1 net.ipv6.conf.all.forwarding=1 \
      net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 \
      net.ipv4.fib_multipath_hash_policy=1 net.ipv4.ping_group_range="0 2147483647"
    ip -n "$LAB_ID-$n" link set lo up
  done
}

# lab_link A B NET: a veth pair; A gets 10.NET.0.1 and fd0NET::1, B .2 and ::2.
lab_link() {
  ip -n "$LAB_ID-$1" link add "to-$2" type veth peer name "to-$1" netns "$LAB_ID-$2"
  ip -n "$LAB_ID-$1" addr add "10.$3.0.1/24" dev "to-$2"
  ip -n "$LAB_ID-$1" -6 addr add "fd0$3::1/64" dev "to-$2" nodad
  ip -n "$LAB_ID-$2" addr add "10.$3.0.2/24" dev "to-$1"
  ip -n "$LAB_ID-$2" -6 addr add "fd0$3::2/64" dev "to-$1" nodad
  ip -n "$LAB_ID-$1" link set "to-$2" up
  ip -n "$LAB_ID-$2" link set "to-$1" up
}

lab_cleanup() {
  local n
  for n in ${LAB_NODES:-}; do ip netns del "$LAB_ID-$n" 2>/dev/null || true; done
}
