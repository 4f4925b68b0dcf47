#!/bin/bash
# A trace under Wine stopped by Ctrl-C (Wine turns SIGINT into the console's Ctrl-C) removes
# its private copy of the DLL from Windows' temporary folder before it ends.
#   interrupted_trace.sh WINE WINEPREFIX tabscatter.exe TABLES
set -u
wine=$1 prefix=$2 command=$3 tables=$4
export WINEPREFIX=$prefix WINEDEBUG=-all
copies() { find "$prefix/drive_c/users" -name 'tabscatter-*-*.dll' 2>/dev/null | sort; }

before=$(copies)
"$wine" "$command" trace "$tables" --incident 12,30 --rays 1e11 --threads 1 >/dev/null 2>&1 &
run=$!
copy=""
for _ in $(seq 1 600); do
  copy=$(comm -13 <(echo "$before") <(copies) | head -n 1)
  [ -n "$copy" ] && break
  sleep 0.1
done
if [ -z "$copy" ]; then
  kill -KILL "$run"
  echo "FAIL: the trace made no copy of the plug-in in 60 s"
  exit 1
fi
sleep 0.5
kill -INT "$run"
wait "$run"
status=$?
if [ -e "$copy" ]; then
  echo "FAIL: $copy is left behind (exit status $status)"
  exit 1
fi
echo "interrupted with exit status $status; $copy removed"
