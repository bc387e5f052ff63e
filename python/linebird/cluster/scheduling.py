"""Which worker renders which files: the policy that hands a failed file to another worker, takes
back the files of a worker that left or fell silent, and gives up on a worker that fails what the
others render. It talks to the cluster through a submitter only:

    running()              whether the scheduler is still there
    workers()              {address: when the scheduler last heard from it} for the workers now
    submit(jobs, worker)   a key for the jobs' task, started on that worker only
    wait(keys, timeout)    the keys of finished tasks, after waiting up to timeout for one
    outcome(key)           a finished task's results; TaskFailed when the task raised, any other
                           exception when its results cannot come (cancelled, its worker gone)
    cancel(keys)           tasks no longer wanted

so a test drives it with a submitter of its own, without a cluster.
"""

import collections
import contextlib
import os
import time

from .. import _linebird
from .messages import files, reason, say
from .progress import ProgressBar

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
# How long one look at the tasks in flight waits for one to finish.
WAIT_SECONDS = 0.2


class SchedulerLost(Exception):
    pass


class TaskFailed(Exception):
    """A task raised on its worker; the exception it raised."""

    def __init__(self, exception):
        super().__init__(exception)
        self.exception = exception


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


class _Worker:
    def __init__(self, address, last_seen, now):
        self.address = address
        self.rendered = 0
        self.failed_others_rendered = 0
        self.given_up = False
        self.last_seen = last_seen
        self.heard_at = now
        self.silent = False
        self.tasks = set()  # the keys of its tasks in flight

    def usable(self):
        return not self.given_up and not self.silent


class _Work:
    """Files to render together, and the workers they must not go to (those they failed on)."""

    def __init__(self, indices, avoid=frozenset()):
        self.indices = indices
        self.avoid = avoid


class Run:
    """Every file's render on the cluster, the client choosing which worker takes which files, so a
    worker that fails, stalls or leaves has its files given to the others."""

    def __init__(self, jobs, stop, clock=time.monotonic):
        self.jobs = jobs
        self.stop = stop
        self.clock = clock
        self.results = [None] * len(jobs)
        self.succeeded = [False] * len(jobs)
        self.failures = [[] for _ in jobs]  # (worker, reason), in turn
        self.losses = [0] * len(jobs)
        self.queue = collections.deque()
        self.retries = collections.deque()
        self.in_flight = {}  # key: (work, worker address)
        self.workers = {}
        self.bar = ProgressBar(len(jobs))
        self.waiting_said = None

    # The loop

    def render_all(self, submitter, scheduler_name, most_at_once):
        self.submitter, self.scheduler_name, self.most_at_once = submitter, scheduler_name, most_at_once
        starts = 0
        for group in groups_of(self.jobs, max(1, len(submitter.workers()))):
            self.queue.append(_Work(list(range(starts, starts + len(group)))))
            starts += len(group)
        waiting_since = self.clock()
        try:
            while not self._done():
                if self.stop.number is not None:
                    self._collect(self.submitter.wait(list(self.in_flight), 0))
                    self.stop.check()
                self._check_scheduler()
                self._follow_workers()
                if self._give_out_work():
                    waiting_since = self.clock()
                self._say_if_waiting(waiting_since)
                self._collect(self.submitter.wait(list(self.in_flight), WAIT_SECONDS))
        finally:
            self.bar.clear()
            self._cancel(list(self.in_flight))

    def _done(self):
        return all(result is not None for result in self.results)

    def _check_scheduler(self):
        if not self.submitter.running():
            raise SchedulerLost()

    # Workers

    def _follow_workers(self):
        """Workers that joined, left or fell silent since the last look."""
        known = self.submitter.workers()
        now = self.clock()
        for address, last_seen in known.items():
            worker = self.workers.get(address)
            if worker is None:
                self.workers[address] = _Worker(address, last_seen, now)
            elif last_seen != worker.last_seen:
                worker.last_seen, worker.heard_at = last_seen, now
                worker.silent = False
            elif not worker.silent and now - worker.heard_at > SILENT_WORKER_SECONDS:
                worker.silent = True
                self._take_back(worker, f"worker {address} has not answered for "
                                        f"{SILENT_WORKER_SECONDS:g} s", lost=False)
        for address in [address for address in self.workers if address not in known]:
            self._take_back(self.workers.pop(address), None, lost=True)

    def _take_back(self, worker, message, lost):
        """A worker's files in flight, back in the queue for the others."""
        keys = list(worker.tasks)
        indices = [index for key in keys for index in self.in_flight[key][0].indices]
        self._cancel(keys)
        if message and indices:
            self._report(f"{message}; its {len(indices)} {files(len(indices))} go to the other workers")
        for index in indices:
            self.losses[index] += lost
            if self.losses[index] >= LOSSES_PER_FILE:
                self._finish_failed(index, f"{self._input(index)}: the workers rendering it were lost "
                                           f"{LOSSES_PER_FILE} times")
            else:
                self.retries.append(_Work([index]))

    def _cancel(self, keys):
        for key in keys:
            _, address = self.in_flight.pop(key)
            if address in self.workers:
                self.workers[address].tasks.discard(key)
        if keys:
            self.submitter.cancel(keys)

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
        key = self.submitter.submit([self.jobs[index] for index in work.indices], worker.address)
        self.in_flight[key] = (work, worker.address)
        worker.tasks.add(key)

    def _fail_work_no_worker_can_take(self):
        """A retry whose every possible worker has failed it is a failed file."""
        live = {address for address, worker in self.workers.items() if not worker.given_up}
        for work in [work for work in self.retries if live and live <= work.avoid]:
            self.retries.remove(work)
            for index in work.indices:
                self._finish_failed(index, self._failure_line(index))

    def _say_if_waiting(self, waiting_since):
        if self.in_flight or self.clock() - waiting_since < WAITING_SAID_AFTER_SECONDS:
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
        for key in finished:
            if key not in self.in_flight:
                continue
            work, address = self.in_flight.pop(key)
            worker = self.workers.get(address)
            if worker is not None:
                worker.tasks.discard(key)
            try:
                results = self.submitter.outcome(key)
            except TaskFailed as failed:
                for index in work.indices:
                    self._failed_on(index, address, f"{self._input(index)}: {reason(failed.exception)}")
                continue
            except Exception:  # cancelled, or the worker holding the results left before they came
                self._check_scheduler()
                self.retries.extend(_Work([index]) for index in work.indices)
                continue
            for index, (rendered, why_not, result) in zip(work.indices, results):
                if rendered:
                    self._rendered(index, address, result)
                else:
                    self._failed_on(index, address, why_not)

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
            why = next(why for failures in self.failures for address, why in failures if address == worker.address)
            self._report(f"worker {worker.address} fails files the other workers render ({why}); "
                         f"it is given no more")

    def _failed_on(self, index, address, why):
        self.failures[index].append((address, why))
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
        trusted = [why for address, why in failures if self._renders_files(address)]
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
        say(line)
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
                    os.remove(os.path.join(folder, _linebird.temporary_name(name)))
