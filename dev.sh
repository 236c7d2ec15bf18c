#!/usr/bin/env bash
# One entry point for setting up, building, running and testing.
#   ./dev.sh setup   install the Debian packages the project needs (only the missing ones)
#   ./dev.sh build   setup + configure + build (no benchmarks unless -DQUILLORY_BENCH=ON is passed)
#   ./dev.sh run     build, start the local content server and launch the application against it
#                    (port 8765, or CONTENT_PORT; a free port when 8765 is taken)
#   ./dev.sh test    build and run every test headless
#   ./dev.sh bench [NAME [ARGS...]]  build the benchmarks and run them all, or the one named
#                    (document_bench, sync_bench, thumbnail_bench, render_bench, artwork_bench,
#                    export_bench, print_bench, drag_bench, editing_pause_bench,
#                    editor_bench, startup_bench, big_design_bench) with its arguments;
#                    document_roundtrip_soak [--seconds N] runs the random-document round trip
#   ./dev.sh asan    build with AddressSanitizer/UBSan and run every test
#                    (test, asan: CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL limit the jobs,
#                    on a shared machine for one)
#   ./dev.sh fuzz [SECONDS [TARGET...]]  build the fuzz targets with clang (build-fuzz/) and run each
#                    for SECONDS (default 60), one after another; ends with one line per target
#   ./dev.sh soak [SECONDS [--from-seed F]]  random edit sessions for SECONDS (default 60), their seeds
#                    drawn from F (printed first; a fresh one unless given, the same F the same sessions), each checked
#                    after every step, on the document model and in two editor windows; a failing one is
#                    shrunk to its shortest failing part and kept in tests/equivalence/sessions/ (window
#                    sessions in tests/editor/window-sessions/), which ./dev.sh test runs from then on
#   ./dev.sh mutate [--soak SECONDS] [--seed S] [--only TEXT]  runs the checks clean first, then plants the
#                    faults of tools/mutate/catalogue.txt one at a time in this checkout, rebuilds, runs the
#                    equivalence suite and a short soak (its seeds from S, printed) on each and prints which
#                    check's verdict caught each fault, in how long (a crash or a timeout catches nothing);
#                    the file is put back after each
#   ./dev.sh screenshots  build, start the content server and write the README's pictures of the real
#                    windows (welcome, a card in its window, the print layout) into docs/, from a
#                    fresh home under Xvfb
#   ./dev.sh install-desktop [DATA_DIR]  the menu entry, the design type and the icons for the built
#                    program (QUILLORY_EXE, else build/src/tallowby-quillory) in the user's data folder
#                    (DATA_DIR, else XDG_DATA_HOME or ~/.local/share); our entry becomes the type's default
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

# The one list of Debian packages the project needs.
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
  qt6-svg-dev qt6-pdf-dev qt6-multimedia-dev
  libqt6svg6 libqt6pdf6 libqt6multimedia6 libqt6opengl6-dev libgl-dev
  qt6-qpa-plugins qt6-image-formats-plugins
  libgtest-dev libgmock-dev libbenchmark-dev
  libplist-dev libexpat1-dev zlib1g-dev libpng-dev libjpeg-dev libjemalloc-dev
  clang libclang-rt-14-dev lld
  fonts-dejavu-core fonts-liberation2 fonts-urw-base35
  xvfb xauth x11-utils poppler-utils libxml2-utils curl librsvg2-bin
  dbus-x11 at-spi2-core python3-pyatspi
  desktop-file-utils shared-mime-info libglib2.0-bin
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

setup() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then return 0; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure() {
  local dir=$1; shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    # The test sources' precompiled header is only cached with this sloppiness.
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache "-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache")
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}

build() {
  setup
  # Benchmarks only when asked: ./dev.sh bench, or -DQUILLORY_BENCH=ON here.
  configure "$ROOT/build" -DQUILLORY_BENCH=OFF "$@"
  cmake --build "$ROOT/build"
}

die() {
  echo "dev.sh: $*" >&2
  exit 1
}

CLEANUP=()
cleanup() {
  local i
  for ((i = ${#CLEANUP[@]} - 1; i >= 0; i--)); do eval "${CLEANUP[$i]}" || true; done
}
trap cleanup EXIT
# Interrupted, still clean up: the EXIT trap runs on the way out.
trap 'exit 130' INT
trap 'exit 143' TERM

private_runtime_dir() {
  # Qt wants a private runtime folder; desktop sessions have one, bare shells may not.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quillory-runtime-XXXXXX")
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
    CLEANUP+=("rm -rf '$XDG_RUNTIME_DIR'")
  fi
}

with_display() {
  private_runtime_dir
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1440x900x24" "$@"; fi
}

# Starts the content server on `port` (0: any free port) with its output in
# `log`; sets SERVER_PID and SERVER_ENDPOINT, or returns 1 when it did not
# come up (its output says why).
start_server() {
  local server=$1 root=$2 port=$3 log=$4
  "$server" --root "$root" --port "$port" >"$log" 2>&1 &
  SERVER_PID=$!
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    SERVER_ENDPOINT=$(sed -n 's/^content-server: serving .* at \(http:[^ ]*\)$/\1/p' "$log")
    if [ -n "$SERVER_ENDPOINT" ]; then return 0; fi
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
      wait "$SERVER_PID" 2>/dev/null || true
      SERVER_PID=""
      return 1
    fi
    sleep 0.1
  done
  kill "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
  echo "content-server: no answer within 10 seconds" >>"$log"
  return 1
}

# True once the server at `endpoint` answers a HelloWorld request.
server_answers() {
  local endpoint=$1 tries
  for ((tries = 0; tries < 100; tries++)); do
    if curl -s --max-time 2 -H 'Content-Type: text/xml; charset=utf-8' \
        -H 'SOAPAction: http://tallowby.invalid/quillory/content/HelloWorld' \
        --data-binary '<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><HelloWorld xmlns="http://tallowby.invalid/quillory/content/"/></soap:Body></soap:Envelope>' \
        "$endpoint" 2>/dev/null | grep -q 'Hello World'; then
      return 0
    fi
    kill -0 "$SERVER_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

SERVER_PID=""
SERVER_ENDPOINT=""

run() {
  build
  local server="$ROOT/build/tools/content-server/content-server"
  local content="$ROOT/build/sample-content"
  [ -x "$server" ] || die "the content server was not built ($server); the application needs it"
  [ -d "$content" ] || die "the sample content was not built ($content); the application needs it"

  local logs
  logs=$(mktemp -d "${TMPDIR:-/tmp}/quillory-run-XXXXXX")
  CLEANUP+=("rm -rf '$logs'")
  CLEANUP+=('if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; fi')
  local port=${CONTENT_PORT:-8765}
  if ! start_server "$server" "$content" "$port" "$logs/server.log"; then
    if [ -n "${CONTENT_PORT:-}" ]; then
      cat "$logs/server.log" >&2
      die "the content server could not start on port $port (CONTENT_PORT); choose another or unset it"
    fi
    echo "dev.sh: port $port is taken; starting the content server on a free port" >&2
    if ! start_server "$server" "$content" 0 "$logs/server.log"; then
      cat "$logs/server.log" >&2
      die "the content server could not start; not launching the application without it"
    fi
  fi
  if ! server_answers "$SERVER_ENDPOINT"; then
    cat "$logs/server.log" >&2
    die "the content server at $SERVER_ENDPOINT does not answer; not launching the application without it"
  fi
  echo "dev.sh: content server at $SERVER_ENDPOINT"
  # The server's request lines, as they come, until it stops.
  tail -n +2 -f --pid="$SERVER_PID" "$logs/server.log" &
  # The application takes the endpoint for this run from the environment,
  # ahead of (and without changing) its stored setting.
  export QUILLORY_CONTENT_SERVICE_URL="$SERVER_ENDPOINT"
  with_display "$ROOT/build/src/tallowby-quillory" "$@"
}

test_all() {
  build
  cd "$ROOT/build"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
}

soak() {
  local seconds=${1:-60}
  shift || true
  build
  private_runtime_dir
  QT_QPA_PLATFORM=offscreen "$ROOT/build/tests/equivalence/edit_session_soak" --seconds "$seconds" "$@"
}

mutate() {
  build
  private_runtime_dir
  python3 "$ROOT/tools/mutate/mutate.py" "$@"
}

bench() {
  setup
  configure "$ROOT/build" -DQUILLORY_BENCH=ON
  cmake --build "$ROOT/build"
  private_runtime_dir
  export QT_QPA_PLATFORM=offscreen
  if [ $# -gt 0 ]; then
    local name=$1; shift
    [ -x "$ROOT/build/bench/$name" ] || die "no benchmark $name; there are: $(cd "$ROOT/build/bench" && ls -- *_bench | tr '\n' ' ')"
    "$ROOT/build/bench/$name" "$@"
    return
  fi
  local b
  for b in "$ROOT"/build/bench/*_bench; do
    echo "== $(basename "$b")"
    "$b"
  done
}

asan() {
  setup
  configure "$ROOT/build-asan" -DQUILLORY_SANITIZE=ON -DQUILLORY_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$ROOT/build-asan"
  cd "$ROOT/build-asan"
  # The leak check at exit scans each thread's dynamic thread-local blocks
  # (a library loaded late, such as the JPEG library behind Qt's image
  # plugin, gets one from malloc); clang 14's runtime reads such a block's
  # size from the C library's own header, which glibc 2.36 lays out
  # otherwise, and the check dies on the range it makes up ("Tracer caught
  # signal 11"). Without following __tls_get_addr those blocks are plain heap
  # blocks that the thread's vector of them keeps reachable, and are still scanned.
  ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
}

# One line of the summary from a libFuzzer log: runs, new coverage, findings.
fuzz_summary_line() {
  local name=$1 log=$2 findings=$3
  local runs new cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  new=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-17s %11s runs  %6s new inputs  coverage %6s  findings: %s\n' \
    "$name" "${runs:-?}" "${new:-?}" "${cov:-?}" "$findings"
}

fuzz() {
  setup
  local seconds=${1:-60}
  shift || true
  [[ "$seconds" =~ ^[0-9]+$ ]] || die "fuzz: SECONDS must be a whole number (got '$seconds')"
  configure "$ROOT/build-fuzz" -DQUILLORY_FUZZ=ON -DQUILLORY_SANITIZE=ON -DQUILLORY_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$ROOT/build-fuzz" --target fuzzers
  local bins="$ROOT/build-fuzz/tests/fuzz" work="$ROOT/build-fuzz/fuzz"
  local targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(cd "$bins" && ls -- *_fuzzer | sed 's/_fuzzer$//')
  fi
  private_runtime_dir
  export QT_QPA_PLATFORM=offscreen
  local summary=() failed=0 t
  for t in "${targets[@]}"; do
    [ -x "$bins/${t}_fuzzer" ] || die "no fuzz target $t; there are: $(cd "$bins" && ls -- *_fuzzer | sed 's/_fuzzer$//' | tr '\n' ' ')"
    # The working corpus grows in build-fuzz/; the seeds and past findings are read from the repository.
    local corpus="$work/corpus/$t" findings="$work/findings/$t" log="$work/$t.log"
    mkdir -p "$corpus" "$findings"
    local seeds=("$ROOT/tests/fuzz/corpus/$t")
    [ -d "$ROOT/tests/fuzz/regressions/$t" ] && seeds+=("$ROOT/tests/fuzz/regressions/$t")
    case $t in
      document_reader) seeds+=("$ROOT/tests/fixtures/documents") ;;
      keyed_archive) seeds+=("$ROOT/tests/fixtures/richtext") ;;
    esac
    local dict=()
    [ -f "$ROOT/tests/fuzz/dict/$t.dict" ] && dict=("-dict=$ROOT/tests/fuzz/dict/$t.dict")
    local before
    before=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
    echo "== $t: $seconds s (log: $log)"
    # Standard output is closed: the readers' diagnostic lines would drown the log.
    # Inputs up to 16 KB: large enough for work that grows faster than its input to show.
    "$bins/${t}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=1 -timeout=25 \
      -max_len=16384 -rss_limit_mb=2048 -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || true
    local found
    found=$(( $(find "$findings" -type f ! -name 'slow-unit-*' | wc -l) - before ))
    if [ "$found" -gt 0 ]; then
      failed=1
      (cd "$findings" && ls -t -- * | grep -v '^slow-unit-' | head -n "$found" | sed "s|^|   kept: $findings/|")
      summary+=("$(fuzz_summary_line "$t" "$log" "$found (in $findings)")")
    else
      summary+=("$(fuzz_summary_line "$t" "$log" none)")
    fi
  done
  echo
  echo "fuzz: ${#targets[@]} targets, $seconds s each"
  printf '%s\n' "${summary[@]}"
  return "$failed"
}

screenshots() {
  setup
  # Only what the pictures need: the program's libraries, the server, its content and the helper.
  configure "$ROOT/build" -DQUILLORY_BENCH=OFF
  cmake --build "$ROOT/build" --target tallowby-quillory content-server sample-content quillory-screenshots
  local server="$ROOT/build/tools/content-server/content-server"
  local content="$ROOT/build/sample-content"
  local shooter="$ROOT/build/tools/screenshots/quillory-screenshots"
  [ -x "$server" ] && [ -d "$content" ] && [ -x "$shooter" ] || die "the content server, sample content or screenshot helper was not built"
  local card
  card=$(find "$content" -name 'Balloons.qmrf' -print -quit)
  [ -n "$card" ] || die "the sample card Balloons.qmrf is not in $content"
  local tmp
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillory-shots-XXXXXX")
  CLEANUP+=("rm -rf '$tmp'")
  CLEANUP+=('if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; fi')
  start_server "$server" "$content" 0 "$tmp/server.log" || { cat "$tmp/server.log" >&2; die "the content server could not start"; }
  server_answers "$SERVER_ENDPOINT" || { cat "$tmp/server.log" >&2; die "the content server does not answer"; }
  # A fresh home: the first run as a new user meets it, nothing of this user's.
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  cp "$card" "$tmp/home/Balloons.qmrf"
  HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/runtime" QUILLORY_CONTENT_SERVICE_URL="$SERVER_ENDPOINT" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1440x900x24" "$shooter" "$ROOT/docs" "$tmp/home/Balloons.qmrf"
}

cmd=${1:-run}; shift || true
install_desktop() {
  local data=${1:-${XDG_DATA_HOME:-$HOME/.local/share}}
  local exe=${QUILLORY_EXE:-$ROOT/build/src/tallowby-quillory}
  if [ ! -x "$exe" ]; then build; fi
  [ -x "$exe" ] || die "no program at $exe"
  exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
  local tool
  for tool in desktop-file-install update-desktop-database update-mime-database; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is missing: ./dev.sh setup installs it"
  done
  local id=com.tallowby.tqy2025mac linux="$ROOT/resources/linux"
  mkdir -p "$data/applications" "$data/mime/packages" "$data/icons/hicolor/scalable/apps" \
    "$data/icons/hicolor/scalable/mimetypes"
  # The entry starts the program just built, wherever it is.
  desktop-file-install --dir="$data/applications" --set-key=Exec --set-value="$exe %F" "$linux/$id.desktop"
  cp "$linux/$id.xml" "$data/mime/packages/$id.xml"
  cp "$linux/$id.svg" "$data/icons/hicolor/scalable/apps/$id.svg"
  cp "$linux/application-x-qmrf.svg" "$data/icons/hicolor/scalable/mimetypes/application-x-qmrf.svg"
  update-mime-database "$data/mime"
  update-desktop-database "$data/applications"
  if command -v gtk-update-icon-cache >/dev/null 2>&1; then
    gtk-update-icon-cache -q -t -f "$data/icons/hicolor" || true
  fi
  # Our entry opens designs by default: the data folder's own list, so a
  # temporary folder never touches the user's configuration.
  python3 - "$data/applications/mimeapps.list" "application/x-qmrf" "$id.desktop" <<'PY'
import sys
path, mime, entry = sys.argv[1:4]
try:
    lines = open(path, encoding="utf-8").read().splitlines()
except FileNotFoundError:
    lines = []
out, section, done = [], None, False
for line in lines:
    stripped = line.strip()
    if stripped.startswith("["):
        if section == "[Default Applications]" and not done:
            out.append(f"{mime}={entry};")
            done = True
        section = stripped
    elif section == "[Default Applications]" and stripped.startswith(mime + "="):
        continue
    out.append(line)
if not done:
    if section != "[Default Applications]":
        out.append("[Default Applications]")
    out.append(f"{mime}={entry};")
open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")
PY
  echo "dev.sh: installed $id for $exe into $data"
}

case "$cmd" in
  setup) setup ;;
  build) build "$@" ;;
  run) run "$@" ;;
  test) test_all ;;
  bench) bench "$@" ;;
  asan) asan ;;
  fuzz) fuzz "$@" ;;
  soak) soak "$@" ;;
  mutate) mutate "$@" ;;
  install-desktop) install_desktop "$@" ;;
  screenshots) screenshots ;;
  *) echo "usage: $0 setup|build|run|test|bench|asan|fuzz|soak|mutate|install-desktop|screenshots" >&2; exit 2 ;;
esac
