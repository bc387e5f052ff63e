#pragma once

#include <pybind11/pybind11.h>

// linebird-render's batches for a renderer elsewhere (linebird.cluster): a command line planned into
// jobs as JSON, one job rendered to its file, and the batch's records written from the results.
void bindBatchJobs(pybind11::module_& m);
