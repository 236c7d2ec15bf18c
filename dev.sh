#!/usr/bin/env bash
# One entry point for setting up, building, running and testing.
#   ./dev.sh setup   install the Debian packages the project needs (only the missing ones)
#   ./dev.sh build   setup + configure + build
#   ./dev.sh run     build, start the local content server and launch the application
#   ./dev.sh test    build and run every test headless
#   ./dev.sh asan    build with AddressSanitizer/UBSan and run every test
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
  libplist-dev libexpat1-dev zlib1g-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-liberation2 fonts-urw-base35
  xvfb xauth x11-utils poppler-utils libxml2-utils curl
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
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}

build() {
  setup
  configure "$ROOT/build" "$@"
  cmake --build "$ROOT/build"
}

with_display() {
  # Qt wants a private runtime folder; desktop sessions have one, bare shells may not.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then export XDG_RUNTIME_DIR; XDG_RUNTIME_DIR=$(mktemp -d); fi
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1440x900x24" "$@"; fi
}

SERVER_PID=""
stop_server() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
}

run() {
  build
  local port=${CONTENT_PORT:-8765}
  local server="$ROOT/build/tools/content-server/content-server"
  if [ -x "$server" ] && [ -d "$ROOT/build/sample-content" ]; then
    "$server" --root "$ROOT/build/sample-content" --port "$port" &
    SERVER_PID=$!
    trap stop_server EXIT
  fi
  with_display "$ROOT/build/src/tallowby-quillory" "$@"
}

test_all() {
  build
  cd "$ROOT/build"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
}

asan() {
  setup
  configure "$ROOT/build-asan" -DQUILLORY_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$ROOT/build-asan"
  cd "$ROOT/build-asan"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
}

cmd=${1:-run}; shift || true
case "$cmd" in
  setup) setup ;;
  build) build "$@" ;;
  run) run "$@" ;;
  test) test_all ;;
  asan) asan ;;
  *) echo "usage: $0 setup|build|run|test|asan" >&2; exit 2 ;;
esac
