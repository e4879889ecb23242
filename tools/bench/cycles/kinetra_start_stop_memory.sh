#!/usr/bin/env bash
# Start/stop cycles while a simulation streams: demo-sim (500 bodies, 60 instruments, 1 kHz)
# into kinetra (offscreen, the stream scene, Motion Player and Motion Diagnostics open), which
# starts the data (38714), lets it run KT_CYCLE_RUN_SECONDS (default 0.4), stops it (38715) and
# starts again, KT_CYCLES times (default 300). The resident size is read after the first stop
# and after 10, 100, 200 and 300 stops (KT_CYCLE_MARKS), with where it lies (the main heap, other
# anonymous memory such as the reader thread's malloc arena, files mapped).
#   tools/bench/cycles/kinetra_start_stop_memory.sh BUILD_DIR
# Prints "name value baseline ratio goal-met" lines: the resident size must level off, at most a
# tenth more after the 300th stop than after the 100th. KT_CYCLE_MALLOC_STATS=1 also prints the
# allocator's figures per arena at each mark (gdb attaches: the stream loses frames meanwhile);
# "trim" also the resident size after malloc_trim(0), what of it was free memory glibc kept.
set -euo pipefail
cd "$(dirname "$0")/../../.."
dir="${1:-build/release}"
cycles="${KT_CYCLES:-300}"
run="${KT_CYCLE_RUN_SECONDS:-0.4}"
marks="${KT_CYCLE_MARKS:-1 10 100 200 300}"
bodies=500
work=$(mktemp -d)
log="$work/kinetra.log"
cleanup() {
  [ -n "${kin:-}" ] && kill "$kin" 2>/dev/null || true
  [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
python3 tools/bench/datapath/make_stream_scene.py examples/scenes/demo.xml "$work/stream.xml" \
  "$bodies"
read -r -a ports < <(python3 -c 'import socket
s = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(3)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
"$dir/bin/demo-sim" --anim-port "${ports[0]}" --request-port "${ports[1]}" \
  --reply-port "${ports[2]}" --bodies "$bodies" --instruments 60 --rate 1000 \
  --duration 100000 >"$work/demo-sim.out" 2>&1 &
sim=$!
commands=(--command 38761 --command 38762 --command 38719 --pause 2)
for ((i = 0; i < cycles; ++i)); do
  commands+=(--command 38714 --pause "$run" --command 38715 --pause 0.2)
done
section=DataPointBufferSettings
KT_LOG_LEVEL=info "$dir/bin/kinetra" --offscreen --quiet --seconds 100000 --log "$log" \
  --user-data "$section.NetworkIpAddress=127.0.0.1" \
  --user-data "$section.NetworkPort1=${ports[0]}" --user-data "$section.NetworkPort2=${ports[1]}" \
  --user-data "$section.NetworkPort3=${ports[2]}" "${commands[@]}" "$work/stream.xml" \
  >"$work/out.txt" 2>&1 &
kin=$!

# Resident kB of the process: all, the main heap, other anonymous memory, mapped files.
resident() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { kind = ($6 == "[heap]") ? "heap" : ($6 == "" ? "anon" : "file") }
    /^Rss:/ { rss[kind] += $2; all += $2 }
    END { printf "%d %d %d %d\n", all, rss["heap"], rss["anon"], rss["file"] }' \
    "/proc/$kin/smaps"
}

declare -A at
echo "stops resident_kB heap_kB other_anonymous_kB files_kB"
for mark in $marks; do
  ((mark > cycles)) && break
  while :; do
    stops=$(grep -c "command 38715 took" "$log" 2>/dev/null) || stops=0
    ((stops >= mark)) && break
    if ! kill -0 "$kin" 2>/dev/null; then
      echo "kinetra ended before stop $mark" >&2
      tail -20 "$work/out.txt" >&2
      exit 1
    fi
    sleep 0.05
  done
  read -r all heap anon file < <(resident)
  at[$mark]=$all
  echo "$mark $all $heap $anon $file"
  if [ -n "${KT_CYCLE_MALLOC_STATS:-}" ]; then
    # The allocator's own figures per arena (glibc malloc_stats, written to kinetra's output).
    seen=$(wc -l <"$work/out.txt")
    gdb -p "$kin" -batch -ex 'call (void)malloc_stats()' >/dev/null 2>&1 || true
    sleep 0.2
    tail -n +$((seen + 1)) "$work/out.txt" | tr -d '\0' |
      awk '/^Arena/ { arena = $2 } /^system bytes/ { system_bytes = $4 }
           /^in use bytes/ { printf "  arena %s: system %d kB, in use %d kB\n", arena, system_bytes / 1024, $5 / 1024 }
           /^Total \(incl. mmap\)/ { arena = "total" }'
    if [ "$KT_CYCLE_MALLOC_STATS" = trim ]; then
      # What of it the allocator could give back: the resident size after malloc_trim(0).
      gdb -p "$kin" -batch -ex 'call (int)malloc_trim(0)' >/dev/null 2>&1 || true
      read -r all heap anon file < <(resident)
      echo "  after malloc_trim(0): $all $heap $anon $file"
    fi
  fi
done
if [ -n "${KT_BENCH_KEEP_LOG:-}" ]; then cp "$log" "$KT_BENCH_KEEP_LOG"; fi
lost=$(awk '/animation receiver on port/ { for (i = 1; i <= NF; ++i) if ($i == "frames" && $(i + 1) == "lost") s += $(i + 2) } END { print s + 0 }' "$log")
echo "name value baseline ratio goal-met"
# Levelling off: the resident size after the last stop against that after the 100th (at most a
# tenth more); the growth from the 10th stop is shown beside it.
if [ -n "${at[100]:-}" ] && [ -n "${at[$cycles]:-}" ] && ((cycles > 100)); then
  awk -v a="${at[$cycles]}" -v b="${at[100]}" -v n="$cycles" 'BEGIN {
    printf "kinetra_start_stop_resident_mb_after_%d_against_100_stops %.1f %.1f %.3f %s\n", n,
           a / 1024, b / 1024, a / b, (a / b <= 1.10 ? "yes" : "no") }'
fi
if [ -n "${at[10]:-}" ] && [ -n "${at[$cycles]:-}" ]; then
  awk -v a="${at[$cycles]}" -v b="${at[10]}" -v n="$cycles" 'BEGIN {
    printf "kinetra_start_stop_resident_mb_after_%d_against_10_stops %.1f %.1f %.3f -\n", n,
           a / 1024, b / 1024, a / b }'
fi
echo "kinetra_start_stop_frames_lost $lost 0 0 -"
