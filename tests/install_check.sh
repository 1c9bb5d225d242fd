#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as a user would: the desktop files pass
# their validators, --help and --version answer without a window, a mistake ends with 2, and the
# program started from / with a private HOME writes only under that HOME and leaves no state
# behind after SIGTERM. The HOME has spaces and Chinese in its path, the program's own folder is
# read-only, and the program also runs in the plain C locale (not UTF-8).
set -euo pipefail
build=$1
id=io.github.muyechan.Muyechan
work=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null || true; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null
for f in bin/muyechan share/muyechan/genmidi.txt share/muyechan/genmidi_en.txt share/man/man1/muyechan.1.gz \
         share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
         share/icons/hicolor/256x256/apps/$id.png; do
  [ -s "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The PDF reader, a module the program loads from the library folder the first time it reads a PDF.
[ -n "$(find "$prefix" -path '*/muyechan/muyechan_pdf.so' -size +0)" ] || { echo "not installed: the PDF module"; exit 1; }
# The sound stack, a module the program loads when it first opens a stream or lists the ports.
[ -n "$(find "$prefix" -path '*/muyechan/muyechan_sound.so' -size +0)" ] || { echo "not installed: the sound module"; exit 1; }
file "$prefix/share/icons/hicolor/48x48/apps/$id.png" | grep -q "48 x 48" || { echo "48 px icon is not 48 px"; exit 1; }

cd /
export HOME="$work/home dir/用户 名" XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$prefix/bin/muyechan" --version | grep -q "4\." || { echo "--version"; exit 1; }
"$prefix/bin/muyechan" --help | grep -q -- "--soundfont" || { echo "--help"; exit 1; }
# The locale picks the language: English for English, the program's own Chinese otherwise.
LANG=en_US.UTF-8 LC_ALL= LANGUAGE= "$prefix/bin/muyechan" --help | grep -q "^Usage: muyechan" || { echo "--help in English"; exit 1; }
LANG=zh_CN.UTF-8 LC_ALL= LANGUAGE= "$prefix/bin/muyechan" --help | grep -q "^用法" || { echo "--help in Chinese"; exit 1; }
for bad in "--no-such-option" "--soundfont /no/such.sf2" "--audio loud"; do
  set +e; out=$("$prefix/bin/muyechan" $bad 2>&1); rc=$?; set -e
  [ $rc -eq 2 ] || { echo "$bad: exit $rc, wanted 2"; exit 1; }
  [ -n "$out" ] || { echo "$bad: no message"; exit 1; }
done

# A file command on paths with spaces and Chinese, in the C locale.
printf 'QS4D4F4G4Q\r\n' > "$HOME/小 星星.txt"
LANG=C LC_ALL=C "$prefix/bin/muyechan" --export-midi "$HOME/小 星星.txt" "$HOME/小 星星.mid" \
  || { echo "--export-midi in the C locale"; exit 1; }
[ "$(head -c 4 "$HOME/小 星星.mid")" = "MThd" ] || { echo "no MIDI file written in the C locale"; exit 1; }

chmod -R a-w "$prefix"
# Root writes whatever the modes say: where namespaces are allowed, the prefix is also mounted
# read-only for the program (a bind mount in a mount namespace of its own), so a write fails.
readonly_prefix=()
if [ "$(id -u)" -eq 0 ] && unshare -rm true 2>/dev/null; then
  readonly_prefix=(unshare -rm sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && shift && exec "$@"' "$prefix" --)
fi
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
LANG=C LC_ALL=C "${readonly_prefix[@]}" "$prefix/bin/muyechan" --audio null & pid=$!
for _ in $(seq 200); do
  [ -f "$HOME/Music/木叶蝉电子琴/乐谱记录/记录1.txt" ] && break
  sleep 0.1
done
# The samples are written once the program listens for SIGTERM.
[ -f "$HOME/Music/木叶蝉电子琴/乐谱记录/记录1.txt" ] || { echo "no sample scores in ~/Music/木叶蝉电子琴"; exit 1; }
[ -d "$HOME/Music/木叶蝉电子琴/gif格式乐谱" ] || { echo "no sheet folder"; exit 1; }
kill -TERM $pid
set +e; wait $pid; rc=$?; set -e
unset pid
[ $rc -eq 0 ] || { echo "SIGTERM: exit $rc"; exit 1; }
after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || { echo "the install prefix was written:"; diff <(echo "$before") <(echo "$after"); exit 1; }
left=$(find "$HOME/.local/state" -type f 2>/dev/null || true)
[ -z "$left" ] || { echo "left behind: $left"; exit 1; }
echo "installed program: ok"
