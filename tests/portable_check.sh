#!/usr/bin/env bash
# Where the program keeps the user's files, as it is really started (every other test points the
# folders somewhere of its own): a copy of the program in a folder of its own, started with
# --portable, keeps the three folders beside itself; started again without --portable it finds
# them there and keeps using them; a plain copy uses ~/Music/木叶蝉电子琴; a relative
# XDG_STATE_HOME is passed over for ~/.local/state. SIGTERM ends each run with nothing left in the
# state folder.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
export XDG_STATE_HOME=relative/state
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
app=$work/便携
mkdir -p "$app"
cp "$build/muyechan" "$build"/muyechan_*.so "$app/"
cp "$build"/genmidi*.txt "$app/" 2>/dev/null || cp "$(dirname "$0")/../resources"/genmidi*.txt "$app/"

# Runs the copy until the sample scores appear in $1, then ends it with SIGTERM.
run_until() {
  local wanted=$1; shift
  (cd "$work" && "$app/muyechan" --audio null "$@") & pid=$!
  for _ in $(seq 200); do
    [ -f "$wanted/乐谱记录/记录1.txt" ] && break
    sleep 0.1
  done
  [ -f "$wanted/乐谱记录/记录1.txt" ] || { echo "no sample scores in $wanted ($*)"; exit 1; }
  sleep 0.5  # the samples are written once the program listens for SIGTERM
  kill -TERM $pid
  set +e; wait $pid; local rc=$?; set -e
  unset pid
  [ $rc -eq 0 ] || { echo "SIGTERM: exit $rc ($*)"; exit 1; }
}

run_until "$HOME/Music/木叶蝉电子琴"
[ ! -e "$app/乐谱记录" ] || { echo "a plain copy wrote beside itself"; exit 1; }
[ ! -e "$work/relative" ] || { echo "the relative XDG_STATE_HOME was used"; exit 1; }
[ -d "$HOME/.local/state/muyechan" ] || { echo "no state folder in ~/.local/state"; exit 1; }

run_until "$app" --portable
[ -d "$app/音频记录" ] && [ -d "$app/gif格式乐谱" ] || { echo "--portable: the folders are not beside the program"; exit 1; }
# Without --portable, in a home of its own: the folders beside it are found and used. The take a
# crash left in the state folder is saved at the start, so it shows where the records go.
export HOME=$work/home2
mkdir -p "$HOME/.local/state/muyechan"
printf 'QS4D4F4G4Q' > "$HOME/.local/state/muyechan/演奏记录.txt"
records=$(ls "$app/乐谱记录" | wc -l)
(cd "$work" && "$app/muyechan" --audio null) & pid=$!
for _ in $(seq 200); do
  [ "$(ls "$app/乐谱记录" | wc -l)" -gt "$records" ] && break
  sleep 0.1
done
sleep 0.5
kill -TERM $pid
set +e; wait $pid; rc=$?; set -e
unset pid
[ $rc -eq 0 ] || { echo "SIGTERM: exit $rc"; exit 1; }
[ "$(ls "$app/乐谱记录" | wc -l)" -gt "$records" ] || { echo "the folders beside the program were passed over"; exit 1; }
[ ! -e "$HOME/Music/木叶蝉电子琴" ] || { echo "a home folder was made as well"; exit 1; }
left=$(find "$HOME/.local/state" -type f 2>/dev/null || true)
[ -z "$left" ] || { echo "left behind: $left"; exit 1; }
echo "user folders: ok"
