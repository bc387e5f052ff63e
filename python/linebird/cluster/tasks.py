"""What a worker runs. Tasks travel to the workers by their module's name, so this module holds only
what a worker needs and imports nothing of Dask."""

from .. import _linebird


def render_group(jobs):
    """Some files' jobs, as the plan gives them, rendered on a worker in turn; for each render,
    whether it was rendered, the reason it was not, and its result as JSON."""
    return [_linebird.render_job_with_outcome(job) for job in jobs]
