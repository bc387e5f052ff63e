"""linebird.cluster's scheduling policy driven by a cluster of its own making: workers that fail
files, leave, fall silent, and a signal mid-run, each decision read off what the policy submits,
cancels and says, with no Dask server started."""

import os
import signal

import numpy as np
import pytest

from conftest import write_float_wav
from linebird import _linebird
from linebird.cluster import scheduling
from linebird.cluster.signals import StopRequest, Stopped

HANGS = "hangs"  # a render that never ends: its task stays in flight until cancelled


class FakeCluster:
    """A submitter whose workers render by a rule: rule(worker, file name) gives (rendered, reason),
    HANGS, or an exception the task raises. on_wait(cluster) runs at every look at the tasks."""

    def __init__(self, workers, rule, on_wait=lambda cluster: None):
        self.seen = {worker: 0 for worker in workers}
        self.rule, self.on_wait = rule, on_wait
        self.tasks = {}  # key: (worker, file names)
        self.submitted = []  # (worker, file names), in turn
        self.cancelled = []
        self.waits = 0

    def running(self):
        return True

    def workers(self):
        return dict(self.seen)

    def submit(self, jobs, worker):
        names = [os.path.basename(_linebird.files_of(job)[0]) for job in jobs]
        key = f"task-{len(self.submitted)}"
        self.tasks[key] = (worker, names)
        self.submitted.append((worker, names))
        return key

    def wait(self, keys, timeout):
        self.waits += 1
        assert self.waits < 1000, f"the run goes on without end, having submitted {self.submitted}"
        finished = [key for key in keys if self._finished(key)]
        self.on_wait(self)
        return finished

    def _finished(self, key):
        worker, names = self.tasks[key]
        return worker in self.seen and all(self.rule(worker, name) is not HANGS for name in names)

    def outcome(self, key):
        worker, names = self.tasks.pop(key)
        outcomes = [self.rule(worker, name) for name in names]
        for outcome in outcomes:
            if isinstance(outcome, Exception):
                raise scheduling.TaskFailed(outcome)
        return [(rendered, reason, f"rendered {name} on {worker}") for name, (rendered, reason) in zip(names, outcomes)]

    def cancel(self, keys):
        self.cancelled += keys
        for key in keys:
            self.tasks.pop(key, None)

    def given_to(self, worker):
        return [name for to, names in self.submitted if to == worker for name in names]


@pytest.fixture
def jobs(tmp_path):
    """Four files' jobs, planned by the renderer's own code."""
    names = [f"clip{index}.wav" for index in range(4)]
    for name in names:
        write_float_wav(tmp_path / name, np.zeros(480, dtype=np.float32), 48000)
    return _linebird.plan([*(str(tmp_path / name) for name in names), "-d", str(tmp_path / "out")]).jobs


def render_all(jobs, cluster, stop=None, clock=None):
    run = scheduling.Run(jobs, stop or StopRequest(), **({"clock": clock} if clock else {}))
    run.render_all(cluster, "the test cluster", most_at_once=None)
    return run


def test_a_worker_that_fails_what_the_others_render_has_its_files_rendered_by_them_and_is_given_no_more(
        jobs, capsys):
    cluster = FakeCluster(["tcp://a", "tcp://b"],
                          lambda worker, name: (False, f"{name}: cannot write") if worker == "tcp://a" else (True, ""))
    run = render_all(jobs, cluster)
    assert run.all_rendered()
    assert sorted(cluster.given_to("tcp://b")) == [f"clip{index}.wav" for index in range(4)]
    # Given up after the second file the other worker rendered: no file went to it after that.
    said = capsys.readouterr().err
    assert "worker tcp://a fails files the other workers render (clip" in said and "it is given no more" in said
    assert len(cluster.given_to("tcp://a")) <= scheduling.FAILURES_BEFORE_GIVING_UP_ON_A_WORKER + \
        scheduling.TASKS_PER_WORKER - 1


@pytest.mark.parametrize("failure, reason", [
    ((False, "clip2.wav: the input is not audio"), "clip2.wav: the input is not audio"),
    (RuntimeError("out of memory"), "clip2.wav: RuntimeError: out of memory"),
])
def test_a_file_that_fails_on_two_workers_is_failed_with_the_reason_and_both_workers(jobs, capsys, failure,
                                                                                     reason):
    cluster = FakeCluster(["tcp://a", "tcp://b", "tcp://c"],
                          lambda worker, name: failure if name == "clip2.wav" else (True, ""))
    run = render_all(jobs, cluster)
    assert run.succeeded == [True, True, False, True]
    tried = [worker for worker, names in cluster.submitted if "clip2.wav" in names]
    assert len(tried) == 2 and len(set(tried)) == 2, "tried once more, on another worker, and no more"
    said = capsys.readouterr().err
    assert f"{reason} (on workers {tried[0]} and {tried[1]})" in said


def test_a_signal_keeps_what_finished_and_cancels_what_is_in_flight(jobs):
    stop = StopRequest()

    def signal_on_second_look(cluster):
        if cluster.waits == 2:
            stop.number = signal.SIGTERM

    # clip0 is done as the signal comes; the others hang on their workers.
    cluster = FakeCluster(["tcp://a", "tcp://b"],
                          lambda worker, name: (True, "") if name == "clip0.wav" and stop.number else HANGS,
                          signal_on_second_look)
    run = scheduling.Run(jobs, stop)
    with pytest.raises(Stopped) as stopped:
        run.render_all(cluster, "the test cluster", most_at_once=None)
    assert stopped.value.number == signal.SIGTERM
    assert run.succeeded[0] and run.results[1:] == [None, None, None]
    hung = [f"task-{index}" for index, (_, names) in enumerate(cluster.submitted) if names != ["clip0.wav"]]
    assert hung and sorted(cluster.cancelled) == sorted(hung), "every task still out is cancelled, once"
    assert not run.in_flight


def test_a_worker_that_leaves_has_its_files_taken_back_and_a_file_that_keeps_losing_workers_fails(jobs, capsys):
    addresses = [f"tcp://w{index}" for index in range(6)]

    def lose_whoever_renders_clip1(cluster):
        for worker, names in list(cluster.tasks.values()):
            if "clip1.wav" in names:
                cluster.seen.pop(worker, None)

    cluster = FakeCluster(addresses, lambda worker, name: HANGS if name == "clip1.wav" else (True, ""),
                          lose_whoever_renders_clip1)
    run = render_all(jobs, cluster)
    assert run.succeeded == [True, False, True, True]
    assert len([names for _, names in cluster.submitted if "clip1.wav" in names]) == scheduling.LOSSES_PER_FILE
    said = capsys.readouterr().err
    assert f"clip1.wav: the workers rendering it were lost {scheduling.LOSSES_PER_FILE} times" in said


def test_a_silent_worker_has_its_files_given_to_the_others(jobs, capsys):
    now = [0.0]

    def time_passes_and_only_b_answers(cluster):
        now[0] += 1.0
        cluster.seen["tcp://b"] = now[0]

    cluster = FakeCluster(["tcp://a", "tcp://b"], lambda worker, name: HANGS if worker == "tcp://a" else (True, ""),
                          time_passes_and_only_b_answers)
    run = render_all(jobs, cluster, clock=lambda: now[0])
    assert run.all_rendered()
    taken_back = cluster.given_to("tcp://a")
    assert taken_back and set(taken_back) <= set(cluster.given_to("tcp://b"))
    assert now[0] > scheduling.SILENT_WORKER_SECONDS
    assert f"worker tcp://a has not answered for {scheduling.SILENT_WORKER_SECONDS:g} s; its {len(taken_back)} " \
        f"files go to the other workers" in capsys.readouterr().err
