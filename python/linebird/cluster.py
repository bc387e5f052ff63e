"""linebird-render's batches on a Dask cluster, one task per file.

    python3 -m linebird.cluster [options] INPUT... -d OUTDIR

Takes linebird-render's inputs and options (-d, --set, --vary, --seed, --status, --manifest,
--from-manifest, --skip-existing, ...), planned by the same code, so a file renders to the same
bytes here as there. Two options of its own:

    --scheduler tcp://HOST:PORT   use a running cluster; its workers must import linebird and see
                                  the inputs and outputs at the same paths as this machine
    --workers N                   worker processes of the local cluster started without
                                  --scheduler (default: one per core, one thread each, on 127.0.0.1)

Every output is written under a temporary name and renamed when whole, so a worker lost mid-file
leaves nothing partial: the scheduler gives its files to another worker. The status table and the
manifest list the files in input order. Exit status as linebird-render's: 0 every file rendered,
1 some failed (each named on stderr, the others still rendered), 2 a mistake in the command line.
"""

import contextlib
import json
import os
import sys
import time

from . import _linebird

PROGRAM = "linebird-cluster"
MISTAKE = 2


# Short files go to the workers a few at a time: a task costs the scheduler and the worker about as
# much as rendering a 3-second clip, and measured on 200 such clips, groups of 4 to 8 took a third
# less time than one task per file. A group stays small in files and in bytes, so long files still
# go one per task and the work still spreads evenly.
LARGEST_GROUP_FILES = 8
LARGEST_GROUP_BYTES = 2 * 1024 * 1024


def render_group(jobs):
    """Some files' jobs, as the plan gives them, rendered on a worker in turn; each render's result
    as JSON."""
    return [_linebird.render_job(job) for job in jobs]


def groups_of(jobs, workers):
    """The jobs in input order, cut into groups of neighbours: never so large that fewer than eight
    groups per worker remain, nor beyond LARGEST_GROUP_FILES files or LARGEST_GROUP_BYTES of input."""
    most = max(1, min(LARGEST_GROUP_FILES, len(jobs) // (8 * max(workers, 1))))
    groups, group, size = [], [], 0
    for job in jobs:
        job_size = _input_size(job)
        if group and (len(group) >= most or size + job_size > LARGEST_GROUP_BYTES):
            groups.append(group)
            group, size = [], 0
        group.append(job)
        size += job_size
    if group:
        groups.append(group)
    return groups


def _input_size(job):
    try:
        return os.path.getsize(json.loads(job)["input"])
    except OSError:
        return 0  # the render reports a missing file by name


def main(argv=None):
    arguments = sys.argv[1:] if argv is None else list(argv)
    if any(argument in ("--help", "-h") for argument in arguments):
        print(__doc__.strip())
        return 0
    try:
        cluster_options, render_arguments = _split_arguments(arguments)
        plan = _linebird.plan(render_arguments)
    except ValueError as mistake:
        return _fail(mistake)
    jobs = plan.jobs
    started = time.monotonic()
    try:
        with _client(**cluster_options) as client:
            results = _render_all(client, jobs)
    except OSError as unreachable:
        return _fail(f"cannot reach the cluster: {unreachable}")
    _summarise(results, time.monotonic() - started)
    try:
        _linebird.write_records(plan, results)
    except RuntimeError as failure:
        _say(failure)
        return 1
    return 0 if all(json.loads(result)["ok"] for result in results) else 1


def _split_arguments(arguments):
    """This tool's own options, and linebird-render's arguments as they came."""
    options = {"scheduler": None, "workers": os.cpu_count() or 1}
    rest = []
    position = 0
    while position < len(arguments):
        argument = arguments[position]
        if argument in ("--scheduler", "--workers"):
            if position + 1 >= len(arguments):
                raise ValueError(f"{argument} needs a value")
            value = arguments[position + 1]
            if argument == "--scheduler":
                options["scheduler"] = value
            else:
                options["workers"] = _worker_count(value)
            position += 2
        else:
            rest.append(argument)
            position += 1
    return options, rest


def _worker_count(text):
    if not text.isdigit() or not 1 <= int(text) <= 256:
        raise ValueError("--workers must be 1 to 256")
    return int(text)


@contextlib.contextmanager
def _client(scheduler, workers):
    import distributed

    if scheduler is not None:
        with distributed.Client(scheduler, timeout=30) as client:
            yield client
        return
    # One single-threaded process per worker: a line renders on one core, and processes keep the
    # workers' memory and crashes apart. Every server, the dashboards too, listens on this machine only.
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0",
                                  worker_dashboard_address="127.0.0.1:0") as cluster:
        with distributed.Client(cluster) as client:
            yield client


def _render_all(client, jobs):
    """Every job's result as JSON, in the jobs' order, each failure reported as it arrives."""
    import distributed

    # By its module's name, not __main__'s, so workers import it rather than unpickle a copy.
    from linebird.cluster import render_group as task

    groups = groups_of(jobs, len(client.scheduler_info()["workers"]))
    futures = client.map(task, groups, pure=False)
    placed = {future.key: (start, group) for future, start, group in zip(futures, _starts_of(groups), groups)}
    results = [None] * len(jobs)
    bar = _ProgressBar(len(jobs))
    for future in distributed.as_completed(futures):
        start, group = placed[future.key]
        for offset, result in enumerate(_results_of(future, group)):
            results[start + offset] = result
            outcome = json.loads(result)
            if not outcome["ok"]:
                bar.clear()
                _say(outcome["error"])
            bar.advance()
    bar.clear()
    return results


def _starts_of(groups):
    start = 0
    for group in groups:
        yield start
        start += len(group)


def _results_of(future, group):
    try:
        return future.result()
    except Exception as failure:  # the task itself failed: its worker died too often, or lacks the module
        return [json.dumps({"ok": False, "error": f"{json.loads(job)['input']}: {type(failure).__name__}: "
                                                  f"{failure}"}) for job in group]


def _summarise(results, wall_seconds):
    outcomes = [json.loads(result) for result in results]
    failed = sum(not outcome["ok"] for outcome in outcomes)
    audio = sum(outcome.get("duration", 0.0) for outcome in outcomes if outcome["ok"])
    files = "file" if len(outcomes) == 1 else "files"
    _say(f"{len(outcomes)} {files}, {failed} failed, {audio:.1f} s of audio in {wall_seconds:.2f} s "
         f"({audio / max(wall_seconds, 1e-9):.1f}x real time)")


class _ProgressBar:
    WIDTH = 40

    def __init__(self, total):
        self.total = total
        self.done = 0
        self.on_terminal = sys.stderr.isatty()
        self._show()

    def advance(self):
        self.done += 1
        self._show()

    def clear(self):
        if self.on_terminal:
            sys.stderr.write("\r" + " " * 60 + "\r")
            sys.stderr.flush()

    def _show(self):
        if not self.on_terminal or self.total == 0:
            return
        filled = self.WIDTH * self.done // self.total
        sys.stderr.write(f"\r[{'#' * filled}{'.' * (self.WIDTH - filled)}] {self.done}/{self.total} files")
        sys.stderr.flush()


def _say(message):
    print(f"{PROGRAM}: {message}", file=sys.stderr)


def _fail(message):
    _say(message)
    return MISTAKE


if __name__ == "__main__":
    sys.exit(main())
