#!/usr/bin/env bash
# The three ways to render a batch on this machine, on the same files in the same run, with wall
# and CPU time side by side: linebird-render -j2, the Python module in a loop (one process), and
# linebird.cluster with two workers: a local cluster it starts itself (start-up included), and a
# cluster already running, as a cluster is used (dask-scheduler and two dask-workers on 127.0.0.1,
# started before the clock and stopped at the end). Two batches: many short clips,
# where the cost per file shows, and a few long files, where the cost per second of audio does.
#
# usage: bench/python_bench.sh [BUILD_DIR] [CLIPS] [LONG_FILES]   (default 2000 clips of 3 s, 40 files
#        of 60 s). The CPU column counts every process a way uses: for the running cluster, its
#        scheduler and workers too.
# With LINEBIRD_PYTHONPATH_BEFORE naming another build's python folder, the import row shows it too.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
clips=${2:-2000}
long_files=${3:-40}
render="$build/apps/linebird-render"
export PYTHONPATH="$build/python"
work=$(mktemp -d)
servers=()
stop_servers() { for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap 'stop_servers; rm -rf "$work"' EXIT

# What a fresh interpreter pays to import the module (numpy, which it imports, alone for scale).
import_time() { # label pythonpath module
    PYTHONPATH=$2 /usr/bin/python3 - "$1" "$3" <<'PY'
import subprocess, sys, time
label, module = sys.argv[1], sys.argv[2]
times = []
for _ in range(10):
    start = time.monotonic()
    subprocess.run([sys.executable, "-c", f"import {module}"], check=True)
    times.append(time.monotonic() - start)
print(f"  {label:<28} {1000 * sorted(times)[len(times) // 2]:8.1f} ms (median of 10 interpreters)")
PY
}
echo "import"
import_time "numpy alone" "$PYTHONPATH" numpy
import_time "import linebird" "$PYTHONPATH" linebird
if [[ -n "${LINEBIRD_PYTHONPATH_BEFORE:-}" ]]; then
    import_time "import linebird, before" "$LINEBIRD_PYTHONPATH_BEFORE" linebird
fi

# A running cluster whose workers have the module loaded, with the Dask settings the README suggests
# for a cluster that renders (linebird.cluster.LEAN_DASK).
export DASK_DISTRIBUTED__WORKER__PROFILE__ENABLED=False DASK_DISTRIBUTED__ADMIN__TICK__INTERVAL=1s \
    DASK_DISTRIBUTED__WORKER__MEMORY__MONITOR_INTERVAL=1s
start_cluster() {
    /usr/bin/dask-scheduler --host 127.0.0.1 --port 0 --dashboard-address 127.0.0.1:0 \
        --scheduler-file "$work/scheduler.json" >/dev/null 2>&1 &
    servers+=($!)
    for _ in $(seq 300); do test -s "$work/scheduler.json" && break; sleep 0.1; done
    scheduler=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["address"])' \
        "$work/scheduler.json")
    for _ in 1 2; do
        /usr/bin/dask-worker "$scheduler" --nthreads 1 --host 127.0.0.1 --dashboard-address 127.0.0.1:0 \
            --local-directory "$work/workers" --preload linebird >/dev/null 2>&1 &
        servers+=($!)
    done
    /usr/bin/python3 -c 'import distributed, sys; distributed.Client(sys.argv[1]).wait_for_workers(2, 60)' \
        "$scheduler"
}
start_cluster

# Spoken sentences in a few voices, each file cut from them at its own offset and level.
make_batch() { # folder files seconds
    mkdir -p "$work/$1"
    local voices=(en en-us en-gb-x-rp de fr es it nl)
    for ((v = 0; v < ${#voices[@]}; v++)); do
        espeak-ng -v "${voices[v]}" -s $((140 + 5 * v)) -w "$work/voice$v.wav" \
            "Take $v. The signal is weak here, can you hear me? I will call you back from the car."
    done
    for ((i = 0; i < $2; i++)); do
        sox "$work/voice$((i % ${#voices[@]})).wav" -r 48000 -c 1 -b 16 "$work/$1/in-$i.wav" \
            repeat 30 trim "0.$((i % 10))" "$3" gain -n -$((3 + i % 9))
    done
}

# Runs a command, then prints its wall time and the CPU time of it and every process it waited for,
# and of the servers named in SERVERS (process IDs, with their children) over the same time.
measure() { # label batch-seconds files command...
    SERVERS="${SERVERS:-}" /usr/bin/python3 - "$@" <<'PY'
import os, resource, subprocess, sys, time
import psutil
label, audio, files, command = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]

def servers_cpu():
    total = 0.0
    for pid in map(int, os.environ["SERVERS"].split()):
        try:
            process = psutil.Process(pid)
            for each in [process, *process.children(recursive=True)]:
                times = each.cpu_times()
                total += times.user + times.system
        except psutil.NoSuchProcess:
            pass
    return total

servers_before = servers_cpu()
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.monotonic()
finished = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
wall = time.monotonic() - start
servers = servers_cpu() - servers_before
if finished.returncode != 0:
    sys.exit(f"{label} failed with exit status {finished.returncode}:\n{finished.stderr[-2000:]}")
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime) + servers
print(f"  {label:<28} {wall:8.2f} s wall {cpu:8.2f} s CPU {files / wall:8.1f} files/s {audio / wall:8.1f}x real time")
PY
}

module_loop() { # inputs... outdir
    /usr/bin/python3 - "$@" <<'PY'
import pathlib, sys, wave
import numpy as np
import linebird

*inputs, out = sys.argv[1:]
for name in inputs:
    with wave.open(name) as f:
        rate = f.getframerate()
        audio = np.frombuffer(f.readframes(f.getnframes()), "<i2").astype(np.float32) / 32768
    output, _ = linebird.render(audio, rate)
    with wave.open(str(pathlib.Path(out) / pathlib.Path(name).name), "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(np.clip(np.round(output * 32768), -32768, 32767).astype("<i2").tobytes())
PY
}
export -f module_loop

# The module's render alone, the files read into arrays before the clock starts: what a dataloader
# holding its audio in memory pays, apart from Python's own file handling in module_loop.
module_render_only() { # label batch-seconds files inputs...
    /usr/bin/python3 - "$@" <<'PY'
import resource, sys, time, wave
import numpy as np
import linebird

label, audio, files, inputs = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
arrays = []
for name in inputs:
    with wave.open(name) as f:
        arrays.append((np.frombuffer(f.readframes(f.getnframes()), "<i2").astype(np.float32) / 32768,
                       f.getframerate()))
cpu_before, start = time.process_time(), time.monotonic()
for samples, rate in arrays:
    linebird.render(samples, rate)
wall, cpu = time.monotonic() - start, time.process_time() - cpu_before
print(f"  {label:<28} {wall:8.2f} s wall {cpu:8.2f} s CPU {files / wall:8.1f} files/s {audio / wall:8.1f}x real time")
PY
}

for batch in "$clips 3" "$long_files 60"; do
    read -r files seconds <<<"$batch"
    folder="clips-$seconds"
    make_batch "$folder" "$files" "$seconds"
    inputs=("$work/$folder"/in-*.wav)
    audio=$((files * seconds))
    echo "$files files of $seconds s, mono, 48 kHz, 16-bit WAV ($audio s of audio)"
    fresh() { rm -rf "$work/out" && mkdir "$work/out"; }
    fresh && measure "linebird-render -j2" "$audio" "$files" "$render" -j2 "${inputs[@]}" -d "$work/out"
    fresh && measure "module in a loop" "$audio" "$files" bash -c 'module_loop "$@"' _ "${inputs[@]}" "$work/out"
    module_render_only "module, render only" "$audio" "$files" "${inputs[@]}"
    fresh && measure "linebird.cluster, 2 workers" "$audio" "$files" \
        /usr/bin/python3 -m linebird.cluster --workers 2 "${inputs[@]}" -d "$work/out"
    fresh && SERVERS="${servers[*]}" measure "running cluster, 2 workers" "$audio" "$files" \
        /usr/bin/python3 -m linebird.cluster --scheduler "$scheduler" "${inputs[@]}" -d "$work/out"
done
