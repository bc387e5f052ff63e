"""linebird-render's batches on a Dask cluster, one task per file.

usage: python3 -m linebird.cluster [options] INPUT... (-o OUTPUT | -d OUTDIR)

Takes linebird-render's inputs and options (-d, --set, --vary, --seed, --status, --manifest,
--from-manifest, --skip-existing, --list, --save-preset, ...), planned by the same code, so a file
renders to the same bytes here as there. Options of its own:

    --scheduler tcp://HOST:PORT   use a running cluster; its workers must import linebird and see
                                  the inputs and outputs at the same paths as this machine
    --connect-timeout SECONDS     how long to try reaching the scheduler (default 10)
    -j, --jobs, --workers N       files rendered at once: the worker processes of the local cluster
                                  started without --scheduler (default: one per core, one thread
                                  each, on 127.0.0.1); on a running cluster, at most N files at once
                                  (default: as many as it has workers)
    --version                     print the version, then stop

Every output is written under a temporary name and renamed when whole, so a worker lost mid-file
leaves nothing partial: its files go to the other workers, as do the files of a worker that has
not answered for 10 seconds. A file that fails on one worker is tried once on another before it
is named as failed, with the worker and the reason; a worker that fails files the others render,
and renders none, is given no more. The status table and the manifest list the rendered files in
input order, also when the run is stopped (Ctrl-C, SIGTERM, SIGHUP) or loses its scheduler; run
again with --skip-existing to render the rest. Exit status as linebird-render's: 0 every file
rendered, 1 some failed or were not rendered (each named on stderr, the others still rendered),
2 a mistake in the command line or a cluster that cannot be reached; 128 plus the signal's
number when stopped by one.
"""

import collections
import contextlib
import logging
import os
import re
import shutil
import signal
import socket
import sys
import tempfile
import threading
import time
import warnings

from . import _linebird

PROGRAM = "linebird-cluster"
USAGE = "usage: python3 -m linebird.cluster [options] INPUT... (-o OUTPUT | -d OUTDIR); see --help"
MISTAKE = 2
FAILED = 1


# Short files go to the workers several at a time: a task costs the client, the scheduler and the
# worker about as much as rendering a 3-second clip. On 2,000 such clips, groups of up to 28 (8 MB of
# input) took 10.7 s where groups of up to 7 (2 MB) took 11.4 s. A group stays small enough in files
# and in bytes that long files go one or two per task and every worker has at least eight tasks.
LARGEST_GROUP_FILES = 32
LARGEST_GROUP_BYTES = 8 * 1024 * 1024

# A busy worker still answers the scheduler every half second (a render runs without the GIL), so
# one silent this long is stopped or cut off, not slow.
SILENT_WORKER_SECONDS = 10.0
# Each worker holds its task and the next, so it never waits for the client between two.
TASKS_PER_WORKER = 2
# Worker losses a file may cause before it is taken for the cause: a file that crashes its worker
# must not take the cluster down one worker at a time.
LOSSES_PER_FILE = 3
# Files a worker must fail that other workers rendered, with none of its own rendered, before it
# is given no more.
FAILURES_BEFORE_GIVING_UP_ON_A_WORKER = 2
WAITING_SAID_AFTER_SECONDS = 2.0
# A finished task's results come from its worker; one that left meanwhile has them rendered again.
RESULT_SECONDS = 10.0
# Dask's own upkeep, turned down for workers that render flat out, in the local cluster and in the
# client; a user's own cluster can keep the same settings (see the README). The statistical profiler
# samples every worker thread a hundred times a second for the dashboard's profile page; the event
# loop's health check runs fifty times a second, and the memory monitor ten.
LEAN_DASK = {
    "distributed.worker.profile.enabled": False,
    "distributed.admin.tick.interval": "1s",
    "distributed.worker.memory.monitor-interval": "1s",
}


def render_group(jobs):
    """Some files' jobs, as the plan gives them, rendered on a worker in turn; for each render,
    whether it was rendered, the reason it was not, and its result as JSON."""
    return [_linebird.render_job_with_outcome(job) for job in jobs]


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
        return os.path.getsize(_linebird.files_of(job)[0])
    except OSError:
        return 0  # the render reports a missing file by name


class _Stopped(Exception):
    """A signal asked the run to stop."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


class _SchedulerLost(Exception):
    pass


def main(argv=None):
    arguments = sys.argv[1:] if argv is None else list(argv)
    if any(argument in ("--help", "-h") for argument in arguments):
        print(__doc__.strip())
        return 0
    if "--version" in arguments:
        print(f"{PROGRAM} {_linebird.VERSION}")
        return 0
    with _stopping_on_signals() as stop:
        try:
            return _run(arguments, stop)
        except _Stopped as stopped:
            _say("interrupted; unfinished files removed")
            return 128 + stopped.number


def _run(arguments, stop):
    try:
        options, render_arguments = _split_arguments(arguments)
        if not _linebird.take_requests_before_files(render_arguments):
            return 0
        plan = _linebird.plan(render_arguments)
    except ValueError as mistake:
        return _fail(USAGE if str(mistake).startswith("usage:") else mistake)
    jobs = plan.jobs
    workers = options["workers"] or plan.parallel_jobs or None
    started = time.monotonic()
    run = _Run(jobs, stop)
    try:
        stop.check()  # a signal while a large batch was planned
        if jobs:
            _render_on_cluster(run, options, workers)
        lost = False
    except OSError as unreachable:
        return _fail(f"cannot reach the cluster: {unreachable}")
    except _SchedulerLost:
        lost = True
    except _Stopped:
        run.remove_unfinished()
        _write_records(plan, _linebird.read_results(plan, run.results_for_records()))
        raise
    run.remove_unfinished()
    if lost:
        rendered = run.rendered()
        _say(f"lost the scheduler {options['scheduler'] or 'of the local cluster'}: {rendered} "
             f"{_files(rendered)} rendered, {len(jobs) - rendered} not; run again with --skip-existing to "
             f"render the rest")
    results = _linebird.read_results(plan, run.results_for_records())
    if not lost:
        _say(_linebird.summary(plan, results, time.monotonic() - started))
    recorded = _write_records(plan, results)
    return 0 if recorded and not lost and run.all_rendered() else FAILED


def _render_on_cluster(run, options, workers):
    """The run's files rendered on the cluster the options name. OSError: it cannot be reached."""
    with _quiet_dask(), _client(options, workers) as (client, name):
        run.stop.check()
        try:
            run.render_all(client, name, most_at_once=workers if options["scheduler"] else None)
        except OSError:
            raise _SchedulerLost() from None


def _write_records(plan, results):
    try:
        _linebird.write_records(plan, results)
        return True
    except RuntimeError as failure:
        _say(failure)
        return False


def _split_arguments(arguments):
    """This tool's own options, and linebird-render's arguments as they came."""
    options = {"scheduler": None, "workers": None, "connect_timeout": 10.0}
    rest = []
    position = 0
    while position < len(arguments):
        argument = arguments[position]
        if argument in ("--scheduler", "--workers", "--connect-timeout"):
            if position + 1 >= len(arguments):
                raise ValueError(f"{argument} needs a value")
            value = arguments[position + 1]
            if argument == "--scheduler":
                options["scheduler"] = _scheduler_address(value)
            elif argument == "--workers":
                options["workers"] = _worker_count(value)
            else:
                options["connect_timeout"] = _seconds(value)
            position += 2
        else:
            rest.append(argument)
            position += 1
    if options["workers"] and any(argument == "--jobs" or argument.startswith("-j") for argument in rest):
        raise ValueError("give -j or --workers, not both")
    return options, rest


# HOST:PORT with an optional tcp://; a host name, an IPv4 address or an IPv6 one in brackets.
_ADDRESS = re.compile(r"(?:tcp://)?(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9_.-]+):([0-9]{1,5})")


def _scheduler_address(text):
    match = _ADDRESS.fullmatch(text)
    if match is None or not 1 <= int(match.group(2)) <= 65535:
        raise ValueError(f"--scheduler must be tcp://HOST:PORT, the address the scheduler prints, "
                         f"not '{text[:100]}'")
    return "tcp://" + text.removeprefix("tcp://")


def _worker_count(text):
    if not text.isdigit() or not 1 <= int(text) <= 256:
        raise ValueError("--workers must be 1 to 256")
    return int(text)


def _seconds(text):
    try:
        seconds = float(text)
    except ValueError:
        seconds = 0.0
    if not 0.1 <= seconds <= 3600:
        raise ValueError("--connect-timeout must be 0.1 to 3600 seconds")
    return seconds


@contextlib.contextmanager
def _quiet_dask():
    """Dask's own logs and warnings kept from the user, who hears of every fault from this tool."""
    previous = logging.root.manager.disable
    logging.disable(logging.CRITICAL)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            yield
    finally:
        logging.disable(previous)


@contextlib.contextmanager
def _client(options, workers):
    """A client of the scheduler the options name, or of a local cluster; with the scheduler's
    address as the user will read it."""
    import dask
    import distributed

    with dask.config.set(LEAN_DASK):
        with _client_as_configured(options, workers, distributed) as connected:
            yield connected


@contextlib.contextmanager
def _client_as_configured(options, workers, distributed):
    scheduler = options["scheduler"]
    if scheduler is not None:
        _check_reachable(scheduler, options["connect_timeout"])
        try:
            client = distributed.Client(scheduler, timeout=options["connect_timeout"])
        except Exception as failure:  # whatever answered there is not a scheduler that took us
            raise OSError(f"{scheduler} did not take the connection as a Dask scheduler would "
                          f"({_reason(failure)})") from None
        with _closing(client):
            yield client, scheduler
        return
    # One single-threaded process per worker: a line renders on one core, and processes keep the
    # workers' memory and crashes apart. Every server, the dashboards too, listens on this machine
    # only, and the workers' scratch space goes with the run.
    scratch = tempfile.mkdtemp(prefix="linebird-cluster-")
    try:
        with _children_ignoring_ctrl_c():
            cluster = distributed.LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1,
                                               processes=True, host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                               worker_dashboard_address="127.0.0.1:0", local_directory=scratch,
                                               silence_logs=logging.CRITICAL + 1)
        with cluster, _closing(distributed.Client(cluster)) as client:
            try:
                yield client, "the local cluster"
            except _Stopped:
                _kill_workers(cluster)
                raise
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def _kill_workers(cluster):
    """The local workers ended mid-file: closed in order, each would first finish the file it
    renders, whose result would no longer reach the records. Each nanny is told first that the
    cluster is closing, or it would start its worker again, only for the close to stop it half made."""
    for nanny in cluster.workers.values():
        nanny.close_gracefully(reason="linebird-cluster stopped")
        with contextlib.suppress(ProcessLookupError, TypeError):
            os.kill(nanny.pid, signal.SIGKILL)


@contextlib.contextmanager
def _children_ignoring_ctrl_c():
    """Worker processes started meanwhile ignore Ctrl-C, which a terminal sends to every process of
    the job: this tool stops them in order (an ignored signal is the one disposition a process
    started by exec keeps). A Ctrl-C while they start is lost."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)


@contextlib.contextmanager
def _closing(client):
    try:
        yield client
    finally:
        with contextlib.suppress(Exception):  # a client that lost its scheduler closes as it can
            client.close(timeout=5)


def _check_reachable(address, timeout):
    """A refused connection fails at once, not after the client's whole wait."""
    host, port = address.removeprefix("tcp://").rsplit(":", 1)
    try:
        socket.create_connection((host.strip("[]"), int(port)), timeout=timeout).close()
    except socket.timeout:
        raise OSError(f"{address} did not answer within {timeout:g} s") from None
    except OSError as failure:
        raise OSError(f"{address}: {failure.strerror or failure}") from None


class _Worker:
    def __init__(self, address, last_seen):
        self.address = address
        self.rendered = 0
        self.failed_others_rendered = 0
        self.given_up = False
        self.last_seen = last_seen
        self.heard_at = time.monotonic()
        self.silent = False
        self.tasks = set()  # the keys of its tasks in flight

    def usable(self):
        return not self.given_up and not self.silent


class _Work:
    """Files to render together, and the workers they must not go to (those they failed on)."""

    def __init__(self, indices, avoid=frozenset()):
        self.indices = indices
        self.avoid = avoid


class _Run:
    """Every file's render on the cluster, the client choosing which worker takes which files, so a
    worker that fails, stalls or leaves has its files given to the others."""

    def __init__(self, jobs, stop):
        self.jobs = jobs
        self.stop = stop
        self.results = [None] * len(jobs)
        self.succeeded = [False] * len(jobs)
        self.failures = [[] for _ in jobs]  # (worker, reason), in turn
        self.losses = [0] * len(jobs)
        self.queue = collections.deque()
        self.retries = collections.deque()
        self.in_flight = {}  # key: (future, work, worker address)
        self.workers = {}
        self.bar = _ProgressBar(len(jobs))
        self.waiting_said = None

    # The loop

    def render_all(self, client, scheduler_name, most_at_once):
        from linebird.cluster import render_group  # by its module's name, so workers import it

        self.client, self.scheduler_name, self.task = client, scheduler_name, render_group
        self.most_at_once = most_at_once
        starts = 0
        for group in groups_of(self.jobs, max(1, len(client.scheduler_info().get("workers", {})))):
            self.queue.append(_Work(list(range(starts, starts + len(group)))))
            starts += len(group)
        waiting_since = time.monotonic()
        try:
            while not self._done():
                if self.stop.number is not None:
                    self._collect([future for future, _, _ in self.in_flight.values() if future.done()])
                    self.stop.check()
                self._check_scheduler()
                self._follow_workers()
                if self._give_out_work():
                    waiting_since = time.monotonic()
                self._say_if_waiting(waiting_since)
                self._collect(self._wait_for_some())
        finally:
            self.bar.clear()
            self._cancel(list(self.in_flight))

    def _done(self):
        return all(result is not None for result in self.results)

    def _check_scheduler(self):
        if self.client.status != "running":
            raise _SchedulerLost()

    def _wait_for_some(self):
        import distributed

        futures = [future for future, _, _ in self.in_flight.values()]
        if not futures:
            time.sleep(0.1)
            return []
        with contextlib.suppress(Exception):  # a timeout, or cancelled futures: _collect sees to those
            distributed.wait(futures, timeout=0.2, return_when="FIRST_COMPLETED")
        return [future for future in futures if future.done()]

    # Workers

    def _follow_workers(self):
        """Workers that joined, left or fell silent since the last look."""
        known = self.client.scheduler_info().get("workers", {})
        for address, info in known.items():
            worker = self.workers.get(address)
            if worker is None:
                self.workers[address] = _Worker(address, info.get("last_seen"))
            elif info.get("last_seen") != worker.last_seen:
                worker.last_seen, worker.heard_at = info.get("last_seen"), time.monotonic()
                worker.silent = False
            elif not worker.silent and time.monotonic() - worker.heard_at > SILENT_WORKER_SECONDS:
                worker.silent = True
                self._take_back(worker, f"worker {address} has not answered for "
                                        f"{SILENT_WORKER_SECONDS:g} s", lost=False)
        for address in [address for address in self.workers if address not in known]:
            self._take_back(self.workers.pop(address), None, lost=True)

    def _take_back(self, worker, message, lost):
        """A worker's files in flight, back in the queue for the others."""
        keys = list(worker.tasks)
        indices = [index for key in keys for index in self.in_flight[key][1].indices]
        self._cancel(keys)
        if message and indices:
            self._report(f"{message}; its {len(indices)} {_files(len(indices))} go to the other workers")
        for index in indices:
            self.losses[index] += lost
            if self.losses[index] >= LOSSES_PER_FILE:
                self._finish_failed(index, f"{self._input(index)}: the workers rendering it were lost "
                                           f"{LOSSES_PER_FILE} times")
            else:
                self.retries.append(_Work([index]))

    def _cancel(self, keys):
        futures = []
        for key in keys:
            future, _, address = self.in_flight.pop(key)
            if address in self.workers:
                self.workers[address].tasks.discard(key)
            futures.append(future)
        if futures and self.client.status == "running":
            with contextlib.suppress(Exception):
                self.client.cancel(futures)

    # Giving out work

    def _give_out_work(self):
        """True when some work went out, or some is still out."""
        for worker in sorted(self.workers.values(), key=lambda worker: len(worker.tasks)):
            while worker.usable() and len(worker.tasks) < TASKS_PER_WORKER and self._room():
                work = self._next_work_for(worker)
                if work is None:
                    break
                self._submit(work, worker)
        self._fail_work_no_worker_can_take()
        return bool(self.in_flight)

    def _room(self):
        return self.most_at_once is None or len(self.in_flight) < self.most_at_once

    def _next_work_for(self, worker):
        for work in self.retries:
            if worker.address not in work.avoid:
                self.retries.remove(work)
                return work
        return self.queue.popleft() if self.queue else None

    def _submit(self, work, worker):
        future = self.client.submit(self.task, [self.jobs[index] for index in work.indices], pure=False,
                                    workers=[worker.address], allow_other_workers=False, retries=0)
        self.in_flight[future.key] = (future, work, worker.address)
        worker.tasks.add(future.key)

    def _fail_work_no_worker_can_take(self):
        """A retry whose every possible worker has failed it is a failed file."""
        live = {address for address, worker in self.workers.items() if not worker.given_up}
        for work in [work for work in self.retries if live and live <= work.avoid]:
            self.retries.remove(work)
            for index in work.indices:
                self._finish_failed(index, self._failure_line(index))

    def _say_if_waiting(self, waiting_since):
        if self.in_flight or time.monotonic() - waiting_since < WAITING_SAID_AFTER_SECONDS:
            return
        silent = [address for address, worker in self.workers.items() if worker.silent]
        if not self.workers:
            message = f"waiting for a worker to join {self.scheduler_name}"
        elif silent:
            message = f"waiting for a worker of {self.scheduler_name}: {', '.join(silent)} not answering"
        else:
            message = f"waiting for a worker of {self.scheduler_name} that can take the files"
        if message != self.waiting_said:
            self.waiting_said = message
            self._report(message)

    # Results

    def _collect(self, finished):
        for future in finished:
            if future.key not in self.in_flight:
                continue
            _, work, address = self.in_flight.pop(future.key)
            worker = self.workers.get(address)
            if worker is not None:
                worker.tasks.discard(future.key)
            try:
                if future.status == "error":
                    reason = _reason(future.exception(timeout=RESULT_SECONDS))
                    for index in work.indices:
                        self._failed_on(index, address, f"{self._input(index)}: {reason}")
                    continue
                results = future.result(timeout=RESULT_SECONDS)
            except Exception:  # cancelled, or the worker holding the results left before they came
                self._check_scheduler()
                self.retries.extend(_Work([index]) for index in work.indices)
                continue
            for index, (rendered, reason, result) in zip(work.indices, results):
                if rendered:
                    self._rendered(index, address, result)
                else:
                    self._failed_on(index, address, reason)

    def _rendered(self, index, address, result):
        if address in self.workers:
            self.workers[address].rendered += 1
        for failed_on, _ in self.failures[index]:
            if failed_on in self.workers:
                self._count_against(self.workers[failed_on])
        self.results[index] = result
        self.succeeded[index] = True
        self.bar.advance()

    def _count_against(self, worker):
        worker.failed_others_rendered += 1
        if (not worker.given_up and worker.rendered == 0
                and worker.failed_others_rendered >= FAILURES_BEFORE_GIVING_UP_ON_A_WORKER):
            worker.given_up = True
            reason = next(reason for failures in self.failures for address, reason in failures
                          if address == worker.address)
            self._report(f"worker {worker.address} fails files the other workers render ({reason}); "
                         f"it is given no more")

    def _failed_on(self, index, address, reason):
        self.failures[index].append((address, reason))
        tried = {failed_on for failed_on, _ in self.failures[index]
                 if not (failed_on in self.workers and self.workers[failed_on].given_up)}
        others = {other for other, worker in self.workers.items() if not worker.given_up} - tried
        if len(tried) >= 2 or not others:
            self._finish_failed(index, self._failure_line(index))
        else:
            self.retries.append(_Work([index], frozenset(failed_on for failed_on, _ in self.failures[index])))

    def _failure_line(self, index):
        """The file's last reason from a worker that renders other files, if one failed it: what a
        worker that cannot render anything says is no news about the file."""
        failures = self.failures[index]
        trusted = [reason for address, reason in failures if self._renders_files(address)]
        workers = list(dict.fromkeys(address for address, _ in failures))
        return f"{(trusted or [failures[-1][1]])[-1]} (on {'workers' if len(workers) > 1 else 'worker'} " \
               f"{' and '.join(workers)})"

    def _renders_files(self, address):
        worker = self.workers.get(address)
        return worker is not None and worker.rendered > 0 and not worker.given_up

    def _finish_failed(self, index, line):
        self.results[index] = _linebird.failed_result(line)
        self._report(line)
        self.bar.advance()

    def _report(self, line):
        self.bar.clear()
        _say(line)
        self.bar.show()

    def _input(self, index):
        return _linebird.files_of(self.jobs[index])[0]

    # The end

    def results_for_records(self):
        return [result or _linebird.failed_result("not rendered") for result in self.results]

    def all_rendered(self):
        return all(self.succeeded)

    def rendered(self):
        return sum(self.succeeded)

    def remove_unfinished(self):
        """The temporary files of the files not rendered: a worker stopped mid-file leaves one."""
        for index, result in enumerate(self.results):
            if result is None:
                output = _linebird.files_of(self.jobs[index])[1]
                folder, name = os.path.split(output)
                with contextlib.suppress(FileNotFoundError):
                    os.remove(os.path.join(folder, f".{name}.part"))


def _reason(exception):
    text = str(exception).splitlines()[0] if str(exception) else ""
    return f"{type(exception).__name__}: {text}" if text else type(exception).__name__


def _files(count):
    return "file" if count == 1 else "files"


class _ProgressBar:
    def __init__(self, total):
        self.total = total
        self.done = 0
        self.on_terminal = sys.stderr.isatty()
        self.show()

    def advance(self):
        self.done += 1
        self.show()

    def clear(self):
        if self.on_terminal:
            sys.stderr.write("\r" + _linebird.BLANK_BAR + "\r")
            sys.stderr.flush()

    def show(self):
        if not self.on_terminal or self.total == 0:
            return
        sys.stderr.write("\r" + _linebird.progress_bar(self.done, self.total))
        sys.stderr.flush()


class _StopRequest:
    """The signal that asked the run to stop, if one did; checked by the run between its steps, so
    the cluster is always closed in order."""

    def __init__(self):
        self.number = None

    def check(self):
        if self.number is not None:
            raise _Stopped(self.number)


@contextlib.contextmanager
def _stopping_on_signals():
    """Ctrl-C, SIGTERM and SIGHUP stop the run as they stop linebird-render's: the finished files
    kept and recorded, the unfinished removed. Only the main thread can take signals; called from
    another, the run keeps the handlers it has."""
    stop = _StopRequest()
    if threading.current_thread() is not threading.main_thread():
        yield stop
        return
    numbers = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
    previous = {number: signal.getsignal(number) for number in numbers}

    def asked_to_stop(number, _frame):
        stop.number = stop.number or number

    for number in numbers:
        if previous[number] != signal.SIG_IGN:  # a run started ignoring one (nohup) keeps ignoring it
            signal.signal(number, asked_to_stop)
    try:
        yield stop
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)


def _say(message):
    print(f"{PROGRAM}: {message}", file=sys.stderr, flush=True)


def _fail(message):
    _say(message)
    return MISTAKE


def console():
    """The linebird-cluster command, as installed and as python3 -m linebird.cluster."""
    # Dask's futures are still collected as the interpreter exits, and log what nobody asked.
    logging.disable(logging.CRITICAL)
    sys.exit(main())


if __name__ == "__main__":
    console()
