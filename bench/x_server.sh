# Sourced by the benchmark scripts that run programs on their own X server.
# bench_x_start NAME CPUS: a work folder ($work, removed at exit with every
# process whose id is in $pids), a private runtime folder, and an Xvfb on the
# cores CPUS ($DISPLAY); NAME prefixes the messages.
bench_x_start() {
  local name=$1 xcpus=$2
  work=$(mktemp -d)
  pids=()
  trap bench_x_cleanup EXIT
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # The virtual X server names its display once it is ready.
  exec {displayfd}<> <(:)
  taskset -c "$xcpus" Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 20 display <&"$displayfd" || { echo "$name: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"
}

bench_x_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
