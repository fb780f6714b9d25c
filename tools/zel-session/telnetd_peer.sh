# Sourced by the tool tests that log in to inetutils telnetd on 127.0.0.1.
# Needs "acceptor" (the acceptor script) set; exits 77 (skipped) without
# telnetd or without root, since telnetd starts a log-in only as root. Sets
# "home" (a folder removed at exit), "peer" (the acceptor's process) and
# "port" (where it listens, one telnetd per connection).
telnetd=/usr/sbin/telnetd
[ -x "$telnetd" ] || { echo "no $telnetd"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "not root"; exit 77; }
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
for _ in $(seq 100); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$home/peer.out")
[ -n "$port" ] || { echo "the acceptor did not start"; exit 1; }
