"""The progress bar on a terminal's stderr, drawn by the renderer's own code."""

import sys

from .. import _linebird


class ProgressBar:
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
