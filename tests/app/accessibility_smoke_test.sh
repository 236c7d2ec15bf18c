#!/usr/bin/env bash
# The built program driven from outside, as a screen reader sees it: under a
# private X display, D-Bus session and accessibility bus, a script finds the
# welcome window, opens and closes designs and reads the welcome window's and
# an editor's menus while open, opens a design through File > "Open...", opens the menus with
# the mouse, edits and formats a text, opens the graphics picker through
# Insert > "Graphic..." and quits through the menu, by accessible names and by
# the X display's own pointer and key events (accessibility_smoke.py). The
# program's own output must hold no diagnostic line and no word of the design.
# With "keyboard", the content server and the sample content, the program gets
# its library from that server and the script opens a blank through "Design
# from Scratch" and a design through "Choose a Design" by the keyboard alone.
# usage: accessibility_smoke_test.sh SOURCE_DIR PROGRAM [keyboard SERVER CONTENT]
# Exit 77 (skipped) when the display or accessibility stack is not installed.
set -u
source_dir=$1
program=$2
mode=${3:-menus}
server=${4:-}
content=${5:-}
# The system Python: pyatspi comes with the distribution, not with another Python.
python=/usr/bin/python3
for c in Xvfb dbus-launch /usr/libexec/at-spi-bus-launcher "$python"; do
  command -v "$c" >/dev/null 2>&1 || [ -x "$c" ] || { echo "skipped: $c is missing"; exit 77; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is missing"; exit 77; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillory-smoke-XXXXXX")
chmod 700 "$tmp"
pids=()
finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap finish EXIT

exec 3<>"$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do
  display=$(head -n 1 "$tmp/displayfd" 2>/dev/null)
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }

# A home of its own: no settings, recent list or library of the user's.
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/runtime" DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
if [ "$mode" = keyboard ] || [ "$mode" = journey ]; then
  # The sample library, served on a free port: the browsers fill from it.
  "$server" --root "$content" --port 0 >"$tmp/server.log" 2>&1 &
  pids+=($!)
  endpoint=""
  for _ in $(seq 100); do
    endpoint=$(sed -n 's/^content-server: serving .* at \(http:[^ ]*\)$/\1/p' "$tmp/server.log")
    [ -n "$endpoint" ] && break
    sleep 0.1
  done
  [ -n "$endpoint" ] || { echo "the content server did not start"; cat "$tmp/server.log"; exit 1; }
  export QUILLORY_CONTENT_SERVICE_URL="$endpoint"
else
  # Nothing answers here: the start-up preparation fails at once and says so.
  export QUILLORY_CONTENT_SERVICE_URL="http://127.0.0.1:9/ESDWebservice.asmx"
fi
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/atspi.log" 2>&1 &
pids+=($!)
sleep 1

# A neutral name: the design's own words must not reach the terminal.
cp "$source_dir/tests/fixtures/documents/greeting-card.qmrf" "$tmp/home/Card.qmrf"
# The photo the keyboard's journey frames.
[ "$mode" = journey ] && cp "$content/Graphics/Clip Art/Nature/Sun.jpg" "$tmp/home/Sun.jpg"
"$program" >"$tmp/app.log" 2>&1 &
app=$!
pids+=("$app")

# The page and the keyboard's journeys have a script of their own.
script=accessibility_smoke.py
case "$mode" in page|journey) script=accessibility_page.py ;; esac
"$python" "$source_dir/tests/app/$script" "$app" "$tmp/home/Card.qmrf" "$mode"
rc=$?
if [ $rc -eq 0 ]; then
  # The quit came through the menu: the program ends on its own, cleanly.
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then
    echo "the program did not quit"
    rc=1
  else
    wait "$app"
    code=$?
    [ $code -eq 0 ] || { echo "the program exited with $code"; rc=1; }
  fi
fi
# A quiet terminal: no diagnostic line by default and never a word of the
# design it opened (its texts, the names of its pictures, its keywords).
if grep -qiwE 'happy|birthday|mom|dad|wishing|smiles|balloons|confetti' "$tmp/app.log" \
   || grep -qE 'DEBUG|🖼|🗂|🔍|✅' "$tmp/app.log"; then
  echo "the program printed diagnostic lines or the design's words:"
  grep -iwE 'happy|birthday|mom|dad|wishing|smiles|balloons|confetti' "$tmp/app.log" | head -n 5
  grep -E 'DEBUG|🖼|🗂|🔍|✅' "$tmp/app.log" | head -n 5
  rc=1
fi
if [ $rc -ne 0 ]; then
  echo "--- the program's output:"
  tail -n 30 "$tmp/app.log"
fi
exit $rc
