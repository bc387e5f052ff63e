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


def render_one(job):
    """One file's job, as the plan gives it, rendered on a worker; the render's result as JSON."""
    return _linebird.render_job(job)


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
    from linebird.cluster import render_one as task

    futures = client.map(task, jobs, pure=False)
    order = {future.key: index for index, future in enumerate(futures)}
    results = [None] * len(jobs)
    bar = _ProgressBar(len(jobs))
    for future in distributed.as_completed(futures):
        index = order[future.key]
        results[index] = _result_of(future, jobs[index])
        outcome = json.loads(results[index])
        if not outcome["ok"]:
            bar.clear()
            _say(outcome["error"])
        bar.advance()
    bar.clear()
    return results


def _result_of(future, job):
    try:
        return future.result()
    except Exception as failure:  # the task itself failed: its worker died too often, or lacks the module
        name = json.loads(job)["input"]
        return json.dumps({"ok": False, "error": f"{name}: {type(failure).__name__}: {failure}"})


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
