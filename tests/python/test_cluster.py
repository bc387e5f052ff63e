"""python3 -m linebird.cluster as a user runs it: the same files and records as linebird-render, on a
local cluster, on one whose worker dies mid-run, and on one started from the shell."""

import contextlib
import csv
import json
import os
import shutil
import signal
import socket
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
            "--vary", "codec=Modelled,G.711,AMR-NB", "--vary", "jitter=0,40", "--seed", "21", "--status", out / "status.csv",
            "--manifest", out / "manifest.jsonl", "--packets", out / "packets.csv", "--report", out / "report.html",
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


def below_files(entry):
    """A manifest entry's output as the records name it: its path below the run's -d folder."""
    return entry["output"].split("/files/", 1)[1]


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
    # The broken file sits apart from the clips: the outputs mirror both below the folder they share.
    assert len(list((spread / "files").rglob("*.wav"))) == len(clips)

    # Every file as the module renders it, from what the manifest says it was rendered with.
    manifest = [json.loads(line) for line in (spread / "manifest.jsonl").read_text().splitlines()]
    assert [entry["input"] for entry in manifest] == [str(clip) for clip in clips]
    assert len({entry["parameters"]["type"] for entry in manifest}) > 1
    assert {entry["parameters"]["codec"] for entry in manifest} == {"Modelled", "G.711", "AMR-NB"}
    with open(spread / "packets.csv", newline="") as f:
        packets = list(csv.DictReader(f))
    logged = {row["file"] for row in packets}
    assert logged == {below_files(entry) for entry in manifest if entry["parameters"]["codec"] != "Modelled"}
    # A G.711 call over a jumpy network: its packets' times came back from the workers whole.
    assert any(entry["parameters"]["codec"] == "G.711" and entry["parameters"]["jitter"] == 40 for entry in manifest)
    assert any(row["stretch"] not in ("", "1.000000") for row in packets)
    for entry in manifest:
        audio, rate = read_float_wav(entry["input"])
        output, _ = linebird.render(audio, rate, seed=entry["line_seed"], block=entry["block"],
                                    tail=entry["tail"], **entry["parameters"])
        rendered, _ = read_float_wav(spread / "files" / below_files(entry))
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

    with shell_cluster(tmp_path, [WORKER]) as (address, _):
        finished = run_cluster_tool("--scheduler", address, *args, "-d", tmp_path / "out")

    assert finished.returncode == 0, finished.stderr
    assert files_in(tmp_path / "out") == files_in(expected)


# Workers import the package from where this test does, whatever folder they start in.
PACKAGE_PATH = os.path.dirname(os.path.dirname(linebird.__file__))
WORKER = {"PYTHONPATH": PACKAGE_PATH}


def run_cluster_tool(*arguments, timeout=120, **options):
    return subprocess.run([sys.executable, "-m", "linebird.cluster", *map(str, arguments)], capture_output=True,
                          text=True, timeout=timeout, env=dict(os.environ, PYTHONPATH=PACKAGE_PATH), **options)


def start_cluster_tool(*arguments, tmp_path):
    """The tool in its own session, as a shell starts a job, so a signal can go to it and its
    children alone; its scratch space must stay in tmp_path/tmp."""
    scratch = tmp_path / "tmp"
    scratch.mkdir(exist_ok=True)
    environment = dict(os.environ, PYTHONPATH=PACKAGE_PATH, TMPDIR=str(scratch))
    return subprocess.Popen([sys.executable, "-m", "linebird.cluster", *map(str, arguments)], cwd=scratch,
                            env=environment, start_new_session=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)


@contextlib.contextmanager
def shell_cluster(tmp_path, workers):
    """A scheduler and a worker for each entry of `workers` (its environment, and the command
    that starts it, if not dask-worker itself), as a user starts them from the shell; all
    stopped at the end. Yields the scheduler's address and the processes, scheduler first."""
    started = []

    def start(command, environment):
        started.append(subprocess.Popen(command, cwd=tmp_path, env=dict(os.environ, **environment),
                                        start_new_session=True, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))

    try:
        scheduler_file = tmp_path / "scheduler.json"
        scheduler_file.unlink(missing_ok=True)
        start(["/usr/bin/dask-scheduler", "--host", "127.0.0.1", "--port", "0", "--dashboard-address",
               "127.0.0.1:0", "--scheduler-file", str(scheduler_file)], {})
        address = wait_for_address(scheduler_file)
        for worker in workers:
            environment = {name: value for name, value in worker.items() if name != "wrapper"}
            start([*worker.get("wrapper", []), "/usr/bin/dask-worker", address, "--nthreads", "1", "--host",
                   "127.0.0.1", "--dashboard-address", "127.0.0.1:0", "--local-directory",
                   str(tmp_path / "workers")], environment)
        if workers:
            with distributed.Client(address, timeout=30) as client:
                client.wait_for_workers(len(workers), timeout=60)
        yield address, started
    finally:
        for process in started:
            stop(process)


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


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def test_without_dask_the_tool_names_the_package_to_install_in_one_line(clips, tmp_path):
    hiding_dask = ("import sys; sys.modules.update(dask=None, distributed=None); "
                   "from linebird.cluster import console; console()")
    finished = subprocess.run([sys.executable, "-c", hiding_dask, clips[0], "-d", tmp_path / "out"],
                              capture_output=True, text=True, timeout=60, env=dict(os.environ, PYTHONPATH=PACKAGE_PATH))
    assert finished.returncode == 2
    assert finished.stderr.startswith("linebird-cluster: Dask is not installed")
    assert "apt install python3-distributed" in finished.stderr and finished.stderr.count("\n") == 1
    assert not list((tmp_path / "out").glob("*"))


@pytest.mark.parametrize("address, complaint", [
    ("tcp://127.0.0.1", "--scheduler must be tcp://HOST:PORT"),
    (":notaport", "--scheduler must be tcp://HOST:PORT"),
    ("http://127.0.0.1:8786", "--scheduler must be tcp://HOST:PORT"),
    ("", "--scheduler must be tcp://HOST:PORT"),
    ("127.0.0.1:99999", "--scheduler must be tcp://HOST:PORT"),
    ("tcp://127.0.0.1:{free}", "cannot reach the cluster: tcp://127.0.0.1:{free}: Connection refused"),
])
def test_a_scheduler_that_cannot_be_used_is_refused_in_one_line_at_once(clips, tmp_path, address, complaint):
    port = free_port()
    started = time.monotonic()
    finished = run_cluster_tool("--scheduler", address.format(free=port), clips[0], "-d", tmp_path / "out",
                                timeout=30)
    assert time.monotonic() - started < 8
    assert finished.returncode == 2
    assert finished.stderr.startswith(f"linebird-cluster: {complaint.format(free=port)}")
    assert finished.stderr.count("\n") == 1


@pytest.mark.parametrize("arguments, status, said", [
    (["--list"], 0, "dropouts"),
    (["--save-preset", "{tmp}/saved.xml", "--set", "type=Walkie"], 0, ""),
    (["--from-manifest", "{tmp}/empty.jsonl", "-d", "{tmp}/out"], 2, "no file to render"),
    (["--set", "type=Walkie"], 2, "usage: linebird-cluster [options] INPUT..."),
    (["--set", "type", "Walkie", "{clip}", "-d", "{tmp}/out"], 2,
     "--set takes ID=VALUE as one argument: did you mean type=Walkie?"),
    (["{tmp}", "-d", "{tmp}/out"], 2, "cannot read {tmp}: it is a folder; give the audio files in it"),
    (["--labels", "{tmp}", "{clip}", "-d", "{tmp}/out"], 2, "cannot write {tmp}: it is a folder"),
    (["--vary", "codec=2.5,3", "{clip}", "-d", "{tmp}/out"], 2, "'2.5' for codec is not a whole number"),
    (["--preset", "", "{clip}", "-d", "{tmp}/out"], 2, "an empty name names no preset"),
    (["-j", "2", "--workers", "3", "{clip}", "-d", "{tmp}/out"], 2, "give -j or --workers, not both"),
    (["--report", "{tmp}/r.html", "--manifest", "{tmp}/m.jsonl", "{clip}", "-d", "{tmp}/out"], 2,
     "--report is made from the run's records: give --manifest and --status too"),
    ([*(f"{{tmp}}/gone{i}.wav" for i in range(7)), "{clip}", "-d", "{tmp}/out"], 2,
     "7 inputs are missing (no such file): {tmp}/gone0.wav, {tmp}/gone1.wav, {tmp}/gone2.wav, "
     "{tmp}/gone3.wav, {tmp}/gone4.wav, ..."),
])
def test_what_linebird_render_takes_is_taken_or_refused_before_any_cluster_starts(
        clips, tmp_path, capsys, arguments, status, said):
    (tmp_path / "empty.jsonl").write_text("")
    fill = {"tmp": tmp_path, "clip": clips[0]}
    assert cluster.main([argument.format(**fill) for argument in arguments]) == status
    printed = capsys.readouterr()
    if status == 0:
        assert said in printed.out and printed.err == ""
    else:
        assert printed.err.startswith(f"linebird-cluster: {said.format(**fill)}") and printed.err.count("\n") == 1
    assert not (tmp_path / "out").exists() or not list((tmp_path / "out").iterdir())
    if "--save-preset" in arguments:
        assert (tmp_path / "saved.xml").read_text().startswith("<?xml")


def read_lines_until(stream, wanted, seconds):
    """A thread reading a text stream's lines into a list, and the list, once a line holds `wanted`
    or after `seconds`."""
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(iter(stream.readline, "")), daemon=True)
    reader.start()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not any(wanted in line for line in lines):
        time.sleep(0.05)
    return reader, lines


def test_a_scheduler_without_workers_is_waited_on_aloud_and_ctrl_c_ends_the_wait(clips, tmp_path):
    with shell_cluster(tmp_path, []) as (address, _):
        run = start_cluster_tool("--scheduler", address, *clips, "-d", tmp_path / "out", tmp_path=tmp_path)
        try:
            reader, said = read_lines_until(run.stderr, "waiting", 20)
            assert said == [f"linebird-cluster: waiting for a worker to join {address}\n"]
            os.killpg(run.pid, signal.SIGINT)
            assert run.wait(timeout=20) == 128 + signal.SIGINT
            reader.join(timeout=5)
        finally:
            stop(run)
    assert said[1:] == ["linebird-cluster: interrupted; unfinished files removed\n"]
    assert not list((tmp_path / "out").iterdir())


@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGINT])
def test_a_signal_stops_a_local_cluster_run_leaving_whole_files_recorded(tmp_path, number):
    """SIGTERM goes to the tool alone, as kill sends it; SIGINT to its process group, as Ctrl-C does."""
    inputs = make_long_clips(tmp_path / "clips", 6)
    out = tmp_path / "out"
    run = start_cluster_tool("--workers", "2", "--bits", "32", "--manifest", tmp_path / "manifest.jsonl",
                             *inputs, "-d", out, tmp_path=tmp_path)
    try:
        wait_for(lambda: out.is_dir() and list(out.glob(".*.part")), 60)
        (os.killpg if number == signal.SIGINT else os.kill)(run.pid, number)
        status = run.wait(timeout=30)
        said = run.stderr.read()
    finally:
        stop(run)

    assert status == 128 + number, said
    assert said.splitlines()[-1:] == ["linebird-cluster: interrupted; unfinished files removed"], said
    assert "Traceback" not in said and "distributed" not in said, said
    assert not list(out.glob(".*.part"))
    assert not list((tmp_path / "tmp").iterdir())  # no dask-worker-space, no scratch folder
    # Every file the records name is whole on disk; a file whose worker finished it as the signal came
    # may be there without a record, for a --skip-existing run.
    recorded = [json.loads(line)["output"] for line in (tmp_path / "manifest.jsonl").read_text().splitlines()]
    on_disk = [str(path) for path in sorted(out.iterdir())]
    assert set(recorded) <= set(on_disk) and len(on_disk) - len(recorded) <= 2


def make_long_clips(folder, count):
    """Takes that each keep a worker busy for a good part of a second."""
    folder.mkdir()
    for i in range(count):
        write_float_wav(folder / f"long{i}.wav", voice(40.0, 16000, seed=i), 16000)
    return sorted(folder.iterdir())


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail("waited in vain")
        time.sleep(0.01)


def cannot_see(folder):
    """A worker that sees an empty folder where the inputs are (a mount missing on its machine)."""
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        pytest.skip("unshare --mount needs more rights than this test has")
    return {"PYTHONPATH": PACKAGE_PATH,
            "wrapper": ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                        f"mount -t tmpfs none '{folder}' && exec \"$0\" \"$@\""]}


@pytest.mark.parametrize("bad_worker", ["lacks the module", "cannot see the inputs"])
def test_a_worker_that_fails_every_file_hands_them_to_the_good_one(render_tool, tmp_path, bad_worker):
    inputs = make_clips(tmp_path / "clips", 16)
    broken = tmp_path / "clips" / "take99.wav"
    broken.write_bytes(inputs[0].read_bytes()[:3000])
    expected = tmp_path / "expected"
    arguments = ["--bits", "32", "--seed", "3", *inputs, broken]
    assert render_tool(*arguments, "-d", expected).returncode == 1

    bad = {"PYTHONPATH": str(tmp_path), "PYTHONNOUSERSITE": "1"} if bad_worker == "lacks the module" else \
        cannot_see(tmp_path / "clips")
    with shell_cluster(tmp_path, [bad, WORKER]) as (address, _):
        finished = run_cluster_tool("--scheduler", address, *arguments, "-d", tmp_path / "out")

    said = finished.stderr.splitlines()
    assert finished.returncode == 1, finished.stderr
    assert files_in(tmp_path / "out") == files_in(expected)
    assert said[-1].startswith("linebird-cluster: 17 files, 1 failed")
    # The damaged file named once, with the good worker's reason; the bad worker named once.
    assert len([line for line in said if "take99.wav" in line]) == 1
    assert not [line for line in said if "take99.wav" in line and "ModuleNotFound" in line]
    assert len([line for line in said if "fails files the other workers render" in line]) <= 1
    assert len(said) <= 3, finished.stderr


def test_a_silent_worker_has_its_files_given_to_the_others(render_tool, tmp_path):
    inputs = make_long_clips(tmp_path / "clips", 6)
    expected = tmp_path / "expected"
    assert render_tool("--bits", "32", *inputs, "-d", expected).returncode == 0
    out = tmp_path / "out"

    with shell_cluster(tmp_path, [WORKER, WORKER]) as (address, _):
        with distributed.Client(address, timeout=30) as client:
            pids = list(client.run(os.getpid).values())
        run = start_cluster_tool("--scheduler", address, "--bits", "32", *inputs, "-d", out, tmp_path=tmp_path)
        try:
            wait_for(lambda: out.is_dir() and list(out.glob(".*.part")), 60)
            os.kill(pids[0], signal.SIGSTOP)  # a worker stopped mid-file, as a hung machine is
            status = run.wait(timeout=60)
            said = run.stderr.read()
            rendered = files_in(out)
        finally:
            os.kill(pids[0], signal.SIGCONT)
            stop(run)

    assert status == 0, said
    assert rendered == files_in(expected)
    assert said.splitlines()[0].startswith("linebird-cluster: worker tcp://127.0.0.1:")
    assert "has not answered for 10 s" in said.splitlines()[0]


def test_a_lost_scheduler_is_said_once_and_a_resume_renders_the_rest(render_tool, tmp_path):
    inputs = make_clips(tmp_path / "clips", 30)
    arguments = ["--bits", "32", "--seed", "9", "--manifest", tmp_path / "manifest.jsonl", *inputs]
    expected = tmp_path / "expected"
    assert render_tool(*arguments[:4], *inputs, "-d", expected).returncode == 0
    out = tmp_path / "out"

    with shell_cluster(tmp_path, [WORKER, WORKER]) as (address, processes):
        run = start_cluster_tool("--scheduler", address, *arguments, "-d", out, tmp_path=tmp_path)
        try:
            wait_for(lambda: out.is_dir() and len([p for p in out.iterdir() if p.suffix == ".wav"]) >= 3, 60)
            for process in reversed(processes):  # the machine gone: workers and scheduler at once
                os.killpg(process.pid, signal.SIGKILL)
            status = run.wait(timeout=30)
            said = run.stderr.read()
        finally:
            stop(run)

    assert status == 1
    lines = said.splitlines()
    assert len(lines) == 1 and lines[0].startswith(f"linebird-cluster: lost the scheduler {address}: "), said
    rendered = int(lines[0].split(": ")[2].split()[0])
    assert lines[0].endswith(f" rendered, {30 - rendered} not; run again with --skip-existing to render the rest")
    first = [json.loads(line) for line in (tmp_path / "manifest.jsonl").read_text().splitlines()]
    assert len(first) == rendered
    on_disk = {path.name for path in out.iterdir()}
    assert {os.path.basename(entry["output"]) for entry in first} <= on_disk
    assert not list(out.glob(".*.part"))

    resumed = run_cluster_tool("--workers", "2", "--skip-existing", *arguments, "-d", out)
    assert resumed.returncode == 0, resumed.stderr
    assert files_in(out) == files_in(expected)
    # The resumed run's manifest holds every file, those of the first sitting too, in input order.
    second = [json.loads(line) for line in (tmp_path / "manifest.jsonl").read_text().splitlines()]
    assert [os.path.basename(entry["output"]) for entry in second] == [path.name for path in inputs]


def test_a_nested_dataset_in_takes_is_rendered_and_labelled_as_the_render_tool_does(render_tool, tmp_path,
                                                                                   capsys):
    inputs = []
    for speaker in ("spk1", "spk2"):
        (tmp_path / "ds" / speaker).mkdir(parents=True)
        inputs.append(tmp_path / "ds" / speaker / "001.wav")
        write_float_wav(inputs[-1], voice(0.5, 16000, seed=3), 16000)

    def arguments(out):
        return ["--bits", "32", "--vary", "dropouts=40:90", "--takes", "2", "--status", out / "status.csv",
                "--labels", out / "labels.txt", "--rttm", out / "labels.rttm", "--manifest",
                out / "manifest.jsonl", *inputs, "-d", out / "files"]

    def on_cluster(out):
        return cluster.main([*map(str, arguments(out)), "--workers", "2"]), capsys.readouterr().err

    def by_tool(out):
        finished = render_tool(*arguments(out))
        return finished.returncode, finished.stderr

    tool, tool_status, _ = run_batch(tmp_path, by_tool)
    spread, spread_status, _ = run_batch(tmp_path, on_cluster)
    assert tool_status == spread_status == 0
    assert files_in(tool) == files_in(spread)
    takes = sorted(str(path.relative_to(spread / "files")) for path in (spread / "files").rglob("*.wav"))
    assert takes == ["spk1/001.take1.wav", "spk1/001.take2.wav", "spk2/001.take1.wav", "spk2/001.take2.wav"]
    assert len({(spread / "files" / take).read_bytes() for take in takes}) == 4
    rttm = (spread / "labels.rttm").read_text().splitlines()
    assert {line.split()[1] for line in rttm} == {take[:-4] for take in takes}
