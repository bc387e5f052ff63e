#pragma once

#include "render/batch/BatchPlan.h"

// Renders every input, several at once, and tells how it went: a progress bar on a terminal,
// each failed file as it fails, and a summary. Returns the exit status: 0 when every file was
// rendered, 1 when any failed.
int renderBatch(const linebird::render::BatchPlan& plan);
