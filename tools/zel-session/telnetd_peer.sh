# Sourced by the tool tests that log in to inetutils telnetd on 127.0.0.1.
# Needs "acceptor" (the acceptor script) set; skips (missing_peer) without
# telnetd or without root, since telnetd starts a log-in only as root. Sets
# "home" (a folder removed at exit), "peer" (the acceptor's process) and
# "port" (where it listens, one telnetd per connection).
telnetd=/usr/sbin/telnetd
. "$(dirname "$0")/../missing_peer.sh"
[ -x "$telnetd" ] || missing_peer "$telnetd is not installed (package inetutils-telnetd)"
[ "$(id -u)" = 0 ] || missing_peer "telnetd can start a log-in only as root"
home=$(mktemp -d)
peer=""
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkfifo "$home/peer.in"
python3 "$acceptor" "$telnetd" <"$home/peer.in" >"$home/peer.out" &
peer=$!
exec 3>"$home/peer.in"
for _ in $(seq 600); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$home/peer.out")
[ -n "$port" ] || { echo "the acceptor did not start"; exit 1; }
