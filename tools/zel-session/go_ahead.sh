# Sourced by the tool tests that drive zel-session in the background.
#
# go_ahead_when PID FILE COMMAND...: runs COMMAND until it succeeds (two
# minutes at most, or until the program PID has ended), then creates FILE,
# the go-ahead for the program's --wait-file FILE step: the program stays
# up until the test has seen what it needed, not for a guessed time.
go_ahead_when() {
  go_pid="$1"
  go_file="$2"
  shift 2
  for _ in $(seq 1200); do
    "$@" && break
    kill -0 "$go_pid" 2>/dev/null || break
    sleep 0.1
  done
  : >"$go_file"
}
