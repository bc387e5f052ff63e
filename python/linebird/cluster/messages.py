"""What the tool says on stderr, in one voice."""

import sys

PROGRAM = "linebird-cluster"


def say(message):
    print(f"{PROGRAM}: {message}", file=sys.stderr, flush=True)


def reason(exception):
    """An exception as one line: its type and the first line of its text."""
    text = str(exception).splitlines()[0] if str(exception) else ""
    return f"{type(exception).__name__}: {text}" if text else type(exception).__name__


def files(count):
    return "file" if count == 1 else "files"
