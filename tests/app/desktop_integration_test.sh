#!/usr/bin/env bash
# The menu entry validates; installed into a private data folder, designs of
# either case are typed as ours and our entry opens them by default.
# Exits 77 (skipped) when the desktop tools are not installed.
set -euo pipefail
source_dir=$1
program=$2
for tool in desktop-file-validate desktop-file-install update-desktop-database update-mime-database gio; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
desktop-file-validate "$source_dir/resources/linux/com.tallowby.tqy2025mac.desktop"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_DIRS=/usr/local/share:/usr/share
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
QUILLORY_EXE="$program" "$source_dir/dev.sh" install-desktop "$XDG_DATA_HOME" >/dev/null

entry="$XDG_DATA_HOME/applications/com.tallowby.tqy2025mac.desktop"
grep -qx "Exec=$program %F" "$entry" || { echo "Exec does not start $program:"; grep '^Exec' "$entry"; exit 1; }
document='<?xml version="1.0" encoding="utf-8"?><ZEDocument xmlns="http://schemas.tallowby.com/qmrf/2025/1" version="1.2"/>'
status=0
for name in x.qmrf X.QMRF y.qmr Y.QMR; do
  printf '%s\n' "$document" >"$work/$name"
  type=$(gio info -a standard::content-type "$work/$name" | sed -n 's/^ *standard::content-type: //p')
  if [ "$type" != application/x-qmrf ]; then echo "$name is typed \"$type\""; status=1; fi
done
answer=$(gio mime application/x-qmrf)
default=${answer%%$'\n'*}
case "$default" in
  *com.tallowby.tqy2025mac.desktop*) ;;
  *) echo "the default for application/x-qmrf: $default"; status=1 ;;
esac
exit $status
