"""The scheduling policy's submitter on a Dask client: tasks as Dask futures, each pinned to the
worker the policy chose."""

import contextlib
import time

from .scheduling import TaskFailed
from .tasks import render_group

# A finished task's results come from its worker; one that left meanwhile has them rendered again.
RESULT_SECONDS = 10.0


class DaskSubmitter:
    def __init__(self, client):
        self.client = client
        self.futures = {}

    def running(self):
        return self.client.status == "running"

    def workers(self):
        return {address: info.get("last_seen")
                for address, info in self.client.scheduler_info().get("workers", {}).items()}

    def submit(self, jobs, worker):
        future = self.client.submit(render_group, jobs, pure=False, workers=[worker], allow_other_workers=False,
                                    retries=0)
        self.futures[future.key] = future
        return future.key

    def wait(self, keys, timeout):
        import distributed

        if not keys:
            time.sleep(min(timeout, 0.1))
            return []
        futures = [self.futures[key] for key in keys]
        if timeout > 0:
            with contextlib.suppress(Exception):  # a timeout, or cancelled futures: outcome() sees to those
                distributed.wait(futures, timeout=timeout, return_when="FIRST_COMPLETED")
        return [future.key for future in futures if future.done()]

    def outcome(self, key):
        future = self.futures.pop(key)
        if future.status == "error":
            raise TaskFailed(future.exception(timeout=RESULT_SECONDS))
        return future.result(timeout=RESULT_SECONDS)

    def cancel(self, keys):
        futures = [self.futures.pop(key) for key in keys]
        if futures and self.running():
            with contextlib.suppress(Exception):
                self.client.cancel(futures)
