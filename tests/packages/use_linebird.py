"""Uses linebird as a user's script would, from wherever it is installed: renders a short tone
through a line and prints where the package was imported from, its __version__ and the version its
metadata gives. Exits with a message when the render is not what linebird.render promises."""

import importlib.metadata
import sys

import numpy as np

import linebird

rate = 48000
audio = (0.3 * np.sin(2 * np.pi * 440 * np.arange(rate // 4) / rate)).astype(np.float32)
output, status = linebird.render(np.column_stack([audio, audio]), rate, type="Walkie", seed=7)
if output.shape != (len(audio), 2) or output.dtype != np.float32:
    sys.exit(f"render gave {output.dtype} of shape {output.shape} for float32 of shape ({len(audio)}, 2)")
if not np.isfinite(output).all() or not np.abs(output).max() > 0.01:
    sys.exit("render gave silence or samples that are not finite for a tone")
if len(status) == 0 or set(status["label"]) - {"on call", "signal lost", "poor connection"}:
    sys.exit(f"render gave no status or unknown labels: {sorted(set(status['label']))}")
# A real codec comes from the module installed beside the package's own.
through_gsm, _ = linebird.render(audio, rate, codec="GSM")
if not np.abs(through_gsm).max() > 0.01 or np.array_equal(through_gsm, linebird.render(audio, rate)[0]):
    sys.exit("render through GSM gave silence or the modelled line's output")
print(linebird.__file__)
print(linebird.__version__)
print(importlib.metadata.version("linebird"))
