"""python3 -m linebird.cluster as a user runs it: the same files and records as linebird-render, on a
local cluster, on one whose worker dies mid-run, and on one started from the shell."""

import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import pytest

import linebird
from conftest import read_float_wav, voice, write_float_wav
from linebird import cluster

distributed = pytest.importorskip("distributed")


def make_clips(folder, count):
    """Short takes of mixed rates, lengths and channel counts."""
    folder.mkdir()
    for i in range(count):
        rate = (44100, 48000, 16000)[i % 3]
        take = voice(0.5 + 0.5 * (i % 2), rate, 1 + i % 2, seed=i)
        write_float_wav(folder / f"take{i:02d}.wav", take, rate)
    return sorted(folder.iterdir())


@pytest.fixture(scope="module")
def clips(tmp_path_factory):
    return make_clips(tmp_path_factory.mktemp("batch") / "clips", 8)


def batch_arguments(inputs, out):
    return ["--bits", "32", "--vary", "type=Walkie,Mobile,Internet", "--vary", "dropouts=10:80",
            "--seed", "21", "--status", out / "status.csv", "--manifest", out / "manifest.jsonl",
            *inputs, "-d", out / "files"]


def run_batch(folder, render):
    """Renders into folder/out, the same path whatever renders it; returns what the run left there,
    moved aside, with its exit status and stderr."""
    out = folder / "out"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    status, stderr = render(out)
    kept = folder / f"run{len(list(folder.glob('run*')))}"
    out.rename(kept)
    return kept, status, stderr


def files_in(folder):
    return {path.relative_to(folder): path.read_bytes()
            for path in sorted(folder.rglob("*")) if path.is_file()}


def render_tool_run(render_tool, inputs, jobs):
    def render(out):
        finished = render_tool(f"-j{jobs}", *batch_arguments(inputs, out))
        return finished.returncode, finished.stderr
    return render


def test_a_local_cluster_renders_what_the_render_tool_and_the_module_render(render_tool, clips, tmp_path,
                                                                          capsys):
    broken = tmp_path / "broken.wav"
    broken.write_bytes(clips[0].read_bytes()[:3000])
    inputs = [*clips[:4], broken, *clips[4:]]

    def on_cluster(out):
        status = cluster.main([*map(str, batch_arguments(inputs, out)), "--workers", "2"])
        return status, capsys.readouterr().err

    single, single_status, _ = run_batch(tmp_path, render_tool_run(render_tool, inputs, 1))
    double, double_status, _ = run_batch(tmp_path, render_tool_run(render_tool, inputs, 2))
    spread, spread_status, stderr = run_batch(tmp_path, on_cluster)

    assert single_status == double_status == spread_status == 1
    assert "broken.wav" in stderr and "9 files, 1 failed" in stderr
    assert files_in(single) == files_in(double) == files_in(spread)
    assert len(list((spread / "files").iterdir())) == len(clips)

    # Every file as the module renders it, from what the manifest says it was rendered with.
    manifest = [json.loads(line) for line in (spread / "manifest.jsonl").read_text().splitlines()]
    assert [entry["input"] for entry in manifest] == [str(clip) for clip in clips]
    assert len({entry["parameters"]["type"] for entry in manifest}) > 1
    for entry in manifest:
        audio, rate = read_float_wav(entry["input"])
        output, _ = linebird.render(audio, rate, seed=entry["line_seed"], block=entry["block"],
                                    tail=entry["tail"], **entry["parameters"])
        rendered, _ = read_float_wav(spread / "files" / os.path.basename(entry["output"]))
        assert output.tobytes() == rendered.tobytes()


def test_a_worker_killed_mid_run_loses_no_file(render_tool, tmp_path):
    inputs = make_clips(tmp_path / "clips", 40)
    expected = tmp_path / "expected"
    assert render_tool("-j2", "--bits", "32", "--seed", "5", "--set", "dropouts=50", *inputs, "-d",
                       expected).returncode == 0
    out = tmp_path / "out"
    arguments = ["--bits", "32", "--seed", "5", "--set", "dropouts=50", *map(str, inputs), "-d", str(out)]

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0",
                                  worker_dashboard_address="127.0.0.1:0") as local, \
            distributed.Client(local) as client:
        pids = client.run(os.getpid)
        outcome = []
        run = threading.Thread(target=lambda: outcome.append(
            cluster.main([*arguments, "--scheduler", local.scheduler_address])))
        run.start()
        victim = kill_a_busy_worker(client, pids, out, run)
        run.join(timeout=120)
        replaced = client.run(os.getpid)

    assert victim is not None, "the run ended before a worker could be killed"
    assert outcome == [0]
    assert victim not in replaced.values()
    assert files_in(out) == files_in(expected)
    assert not list(out.glob(".*.part"))


def kill_a_busy_worker(client, pids, out, run):
    """Once some files are done, kills a worker that is rendering one; returns its process id."""
    while run.is_alive():
        if out.is_dir() and any(not p.name.startswith(".") for p in out.iterdir()):
            for address, keys in client.processing().items():
                if keys and address in pids:
                    os.kill(pids[address], signal.SIGKILL)
                    return pids[address]
        time.sleep(0.005)
    return None


def test_a_cluster_started_from_the_shell_renders_through_scheduler(render_tool, clips, tmp_path):
    expected = tmp_path / "expected"
    args = ["--bits", "32", "--set", "type=Megaphone", *map(str, clips)]
    assert render_tool(*args, "-d", expected).returncode == 0

    # Workers import the package from where this test does, whatever folder they start in.
    environment = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(linebird.__file__)))
    started = []

    def start(*command):
        started.append(subprocess.Popen(command, cwd=tmp_path, env=environment, start_new_session=True,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    try:
        scheduler_file = tmp_path / "scheduler.json"
        start("/usr/bin/dask-scheduler", "--host", "127.0.0.1", "--port", "0",
              "--dashboard-address", "127.0.0.1:0", "--scheduler-file", str(scheduler_file))
        address = wait_for_address(scheduler_file)
        for _ in range(2):
            start("/usr/bin/dask-worker", address, "--nthreads", "1", "--host", "127.0.0.1",
                  "--dashboard-address", "127.0.0.1:0", "--local-directory", str(tmp_path / "workers"))
        with distributed.Client(address, timeout=30) as client:
            client.wait_for_workers(2, timeout=60)
        finished = subprocess.run([sys.executable, "-m", "linebird.cluster", "--scheduler", address, *args,
                                   "-d", str(tmp_path / "out")], capture_output=True, text=True, timeout=120)
    finally:
        for process in started:
            stop(process)

    assert finished.returncode == 0, finished.stderr
    assert files_in(tmp_path / "out") == files_in(expected)


def wait_for_address(scheduler_file):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if scheduler_file.exists():
            try:
                return json.loads(scheduler_file.read_text())["address"]
            except ValueError:
                pass
        time.sleep(0.1)
    pytest.fail("the scheduler did not start")


def stop(process):
    """The process and the ones it started (its session), terminated, or killed after ten seconds."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
            process.wait(timeout=10)
            return
        except ProcessLookupError:
            return
        except subprocess.TimeoutExpired:
            continue
