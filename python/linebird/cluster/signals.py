"""Ctrl-C, SIGTERM and SIGHUP as requests to stop, which the run takes between its steps."""

import contextlib
import signal
import threading


class Stopped(Exception):
    """A signal asked the run to stop."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


class StopRequest:
    """The signal that asked the run to stop, if one did; checked by the run between its steps, so
    the cluster is always closed in order."""

    def __init__(self):
        self.number = None

    def check(self):
        if self.number is not None:
            raise Stopped(self.number)


@contextlib.contextmanager
def stopping_on_signals():
    """Ctrl-C, SIGTERM and SIGHUP stop the run as they stop linebird-render's: the finished files
    kept and recorded, the unfinished removed. Only the main thread can take signals; called from
    another, the run keeps the handlers it has."""
    stop = StopRequest()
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


@contextlib.contextmanager
def children_ignoring_ctrl_c():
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
