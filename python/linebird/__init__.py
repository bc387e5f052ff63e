"""VX Linebird for Python: a voice through a communication line, on the same engine as linebird-render.

    import soundfile, linebird
    audio, rate = soundfile.read("voice.wav", dtype="float32")
    out, status = linebird.render(audio, rate, type="Walkie", dropouts=30, seed=7)

Audio is a numpy array as soundfile reads it: (frames,) for mono or (frames, channels) with one or
two channels, floating-point samples (float32, float64, float16, either byte order). Settings go by
parameter ID (see parameters()), each a number in the parameter's own units or a choice's text,
read exactly as linebird-render's --set reads them. For many files at once, see linebird.cluster.
"""

# The annotations here are the stub's: tools/make-stubs.py writes __init__.pyi from this module.
from __future__ import annotations

import math
import numbers
import os
from typing import Any, Final, NoReturn, TypeAlias, TypedDict

import numpy as np
import numpy.typing as npt

from . import _linebird

__version__: str = _linebird.VERSION

__all__ = ["parameters", "line_types", "codecs", "presets", "render", "draw", "Line", "STATUS_DTYPE", "PACKET_DTYPE",
           "DEFAULT_SEED", "LARGEST_SEED", "LOWEST_RATE", "HIGHEST_RATE", "LARGEST_BLOCK"]

# The engine's own limits and defaults, as linebird-render has them.
DEFAULT_SEED: Final[int] = _linebird.DEFAULT_SEED
LARGEST_SEED: Final[int] = _linebird.LARGEST_SEED
LOWEST_RATE: Final[int] = _linebird.LOWEST_RATE
HIGHEST_RATE: Final[int] = _linebird.HIGHEST_RATE
LARGEST_BLOCK: Final[int] = _linebird.LARGEST_BLOCK

# One row per frame of the line, as linebird-render's --status writes them (without the file):
# start and end in seconds of the output's time line, the status number and its label: 0 "on call"
# (the voice gets through), 1 "signal lost" (a dropout: nothing gets through) or 2 "poor
# connection" (a dropout on a coded line: the voice comes through smeared).
STATUS_DTYPE: Final[np.dtype[np.void]] = np.dtype([("start", "f8"), ("end", "f8"), ("status", "i4"),
                                                  ("label", "U15")])

# One row per packet of a real codec, as linebird-render's --packets writes them (without the file):
# the packet's index, its slot in the output (start and end in seconds, as its status row), the link
# it crossed ("good", "poor" or "lost"), its fate ("delivered", "lost", "damaged", or "unsent": kept
# back in a pause by the codec's DTX, the far end playing comfort noise), where it was hit
# ("" for nothing, the codec's name for the most protected class the radio errors reached, or
# "late") and what the decoder did ("decoded", "concealed", "recovering" or "rebuilt"); then where its voice
# went, in seconds from the file's start: voice, where it begins in the input; sent and arrived,
# when the packet left the sender and reached the far end, on the input's time line (arrived NaN
# for a packet that never did); and stretch, how much the far end's playout buffer stretched (above
# 1) or squeezed it. They map the input's time to the output's: an instant t of the input within
# [voice, voice + one packet) is heard at start + (t - voice) * stretch.
PACKET_DTYPE: Final[np.dtype[np.void]] = np.dtype([("packet", "i8"), ("start", "f8"), ("end", "f8"),
                                                  ("link", "U4"), ("fate", "U9"), ("hit", "U4"),
                                                  ("decoder", "U10"), ("voice", "f8"), ("sent", "f8"),
                                                  ("arrived", "f8"), ("stretch", "f8")])

# A setting: a number in the parameter's own units, or a choice's text.
_Setting: TypeAlias = float | str
# A preset: a preset file's path, or a factory preset's name.
_PresetName: TypeAlias = str | os.PathLike[str]
# A variation: a range, (LO, HI) or "LO:HI", or a list of values to pick from, [A, B, C] or "A,B,C".
_Variation: TypeAlias = str | tuple[float | str, float | str] | list[float] | list[str]


class _Parameter(TypedDict):
    id: str
    name: str
    min: float
    max: float
    interval: float
    default: float
    unit: str
    choices: list[str]


class _LineType(TypedDict):
    name: str
    low_hz: float
    high_hz: float
    coded: bool


class _Preset(TypedDict):
    name: str
    settings: dict[str, float | str]


class _CodecMode(TypedDict):
    name: str
    bits_per_second: int


class _Codec(TypedDict):
    name: str
    sample_rate: int
    frame_ms: float
    modes: list[_CodecMode]


def parameters() -> list[_Parameter]:
    """Every parameter as a dict: id, name, min, max, interval, default (in its own units; a choice
    parameter's default is the index into its choices), unit, and choices (empty unless it is one)."""
    return _linebird.parameters()


def line_types() -> list[_LineType]:
    """The line types as dicts: name (the type setting's choice), low_hz and high_hz (the pass band)
    and coded (whether a codec carries the voice, so dropouts can garble it)."""
    return _linebird.line_types()


def codecs() -> list[_Codec]:
    """The real codecs the codec setting offers besides "Modelled", as dicts: name (the setting's
    choice), sample_rate, frame_ms, and modes, slowest first, each with its name and bits_per_second.
    The quality setting picks the mode: 0 the slowest, 100 the fastest."""
    return _linebird.codecs()


def presets() -> list[_Preset]:
    """The factory presets, as dicts: name, and settings, the parameters a preset changes from their
    defaults (by ID: a choice's text or a number). render(..., preset=NAME), Line(..., preset=NAME)
    and linebird-render --preset NAME take them by name, in any case."""
    return _linebird.presets()


def render(audio: npt.ArrayLike, sample_rate: float, *, seed: int = DEFAULT_SEED,
           block: int = _linebird.DEFAULT_BLOCK, tail: bool = False, preset: _PresetName | None = None,
           packets: bool = False, call: bool = False, **settings: _Setting) -> tuple[Any, ...]:
    """The audio through a fresh line, as linebird-render renders a file of it: returns (output,
    status), with packets=True also packets, and with call=True also call, in that order (so a type
    checker is told only that it is a tuple). The output is float32 in the input's shape, lined up
    with it sample for sample (the line's latency removed), longer by the line's tail when
    tail=True. status is a numpy array of STATUS_DTYPE, a row for each frame of the line with its
    start and end in seconds, its status and that status's label: 0 "on call" (the voice gets
    through), 1 "signal lost" (a dropout: nothing gets through) or 2 "poor connection" (a dropout on
    a coded line: the voice comes through smeared). packets is an array of PACKET_DTYPE, a row for each
    packet of a real codec as linebird-render's --packets logs it (none for the modelled codec),
    whose voice, start and stretch map the input's time to the output's: a word at t seconds in the
    input, in the packet whose voice <= t < voice + one packet, is heard at start + (t - voice) *
    stretch in the output, also where a jumpy network's playout buffer moved it (see PACKET_DTYPE);
    call a dict, the manifest's call record ("loss rate", "mean burst", "burst ratio", "one-way
    delay ms", "R", "R scale", "MOS", and on a call that crosses to a second codec "second codec"
    and "second mode"), None for the modelled codec. The same audio, settings, seed
    and block give the same samples as linebird-render writes to a 32-bit float file. A preset sets
    the line first, and the settings then change it, as linebird-render's --preset comes before
    every --set: a preset file the plug-in or --save-preset saved (a path from the working folder),
    or else a factory preset by name (see presets()); a regular file of the name comes first, as it
    does for --preset."""
    frames = _frames_of(audio, "audio")
    if len(frames) == 0:
        raise ValueError("audio is empty: there is nothing to render")
    if not isinstance(tail, (bool, np.bool_)):
        raise TypeError(f"tail must be True or False, not {tail!r}")
    for name, flag in (("packets", packets), ("call", call)):
        if not isinstance(flag, (bool, np.bool_)):
            raise TypeError(f"{name} must be True or False, not {flag!r}")
    rendered = _linebird.render(frames, sample_rate, seed, block, bool(tail), _setting_texts(settings),
                                _preset_text(preset), bool(packets))
    result: tuple[Any, ...] = (_shaped_as(rendered[0], audio), np.array(rendered[1], dtype=STATUS_DTYPE))
    if packets:
        result += (np.array(rendered[2], dtype=PACKET_DTYPE),)
    if call:
        result += (rendered[3],)
    return result


def draw(key: str, *, seed: int = DEFAULT_SEED, **variations: _Variation) -> tuple[int, dict[str, Any]]:
    """What linebird-render's --vary gives the file keyed `key` in a run with this seed: its path
    below the run's root with "/" between folders, as its output is named under -d ("spk1/001.wav";
    a file's name alone when the run's inputs share one folder), and with --takes its take's name
    ("spk1/001.take2.wav"). Returns (line_seed, settings), to pass on as render(audio, rate, seed=line_seed,
    **settings). Each variation is a range, "LO:HI" or (LO, HI), from which every step of the
    parameter (LO and HI included) is drawn as often, or a list of values or choices to pick from,
    "A,B,C" or [A, B, C]. The draws depend on the seed and the key alone, so a file gets the same
    line in any order, in any process and on any machine. Settings come back as a manifest records
    them: a choice's text, or a number to the decimals of the parameter's step."""
    if not isinstance(key, str) or not key:
        raise TypeError(f"key must be a file's path below the run's root, not {key!r}")
    _check_text("key", key)
    texts = [f"{name}={_variation_text(name, drawn_from)}" for name, drawn_from in variations.items()]
    return _linebird.draw(key, seed, texts)


class Line:
    """A line kept open for audio that arrives in pieces, as a host plays it: process() returns each
    block as the host would receive it, `latency` samples late. A preset and settings as render()
    takes them.

    One thread at a time: a call while another thread is inside the same Line raises RuntimeError.
    Lines of their own run in parallel in threads, since audio is processed without the GIL."""

    def __init__(self, sample_rate: float, channels: int, *, seed: int = DEFAULT_SEED,
                 preset: _PresetName | None = None, **settings: _Setting) -> None:
        if isinstance(channels, bool) or not isinstance(channels, numbers.Integral):
            raise TypeError(f"channels must be 1 or 2, not {channels!r}")
        if channels not in (1, 2):
            raise ValueError(f"channels must be 1 or 2, not {channels}")
        self._channels = int(channels)
        self._line = _linebird.Line(sample_rate, self._channels, seed, _setting_texts(settings),
                                    _preset_text(preset))

    def __copy__(self) -> NoReturn:
        raise TypeError("a Line cannot be copied: it is one line in the middle of a call (its filters, codec "
                        "and dropouts), which a copy would share; make another Line with the same sample "
                        "rate, channels, seed and settings")

    def __deepcopy__(self, memo: object) -> NoReturn:
        return self.__copy__()

    def __reduce__(self) -> NoReturn:
        raise TypeError("a Line cannot be pickled: it is a line in the middle of a call in this process, and "
                        "its state does not travel; pass a worker the sample rate, channels, seed and "
                        "settings to make a Line of its own, or the audio for linebird.render")

    def process(self, block: npt.ArrayLike) -> npt.NDArray[np.float32]:
        """The next block of input, any length (an empty block gives an empty one); returns the
        line's output for it, float32 in the block's shape."""
        frames = _frames_of(block, "block")
        if frames.shape[1] != self._channels:
            raise ValueError(f"this Line has {self._channels} channel(s); the block has shape "
                             f"{np.shape(block)}")
        return _shaped_as(self._line.process(frames), block)

    def set(self, **settings: _Setting) -> None:
        """Changes settings from the next block on, as a host automating the plug-in would."""
        self._line.set(_setting_texts(settings))

    def reset(self) -> None:
        """Back to the line as it was made, keeping the settings since: the same seed starts again,
        so what follows sounds as from a new Line."""
        self._line.reset()

    @property
    def sample_rate(self) -> float:
        return self._line.sample_rate

    @property
    def channels(self) -> int:
        return self._channels

    @property
    def latency(self) -> int:
        """How many samples late the output of the next block is. A real codec's path has a latency
        of its own: after set(codec=...), the new figure holds at once, and the next block's output
        has it, the voice and the dry path alike."""
        return self._line.latency

    @property
    def output_level_db(self) -> float:
        """The output meter's peak hold, in dB."""
        return self._line.output_level_db

    @property
    def status(self) -> str:
        """The line's status now: "on call", "signal lost" or "poor connection"."""
        return self._line.status

    @property
    def call_seconds(self) -> float:
        """How long the call has lasted, in seconds of audio processed."""
        return self._line.call_seconds


def _frames_of(audio, what):
    """(frames, channels) float32 in C order, copied only when the array is not that already."""
    array = np.asarray(audio)
    if np.issubdtype(array.dtype, np.integer):
        raise TypeError(f"{what} holds integer samples ({array.dtype}); give floats at full scale 1.0, "
                        f"e.g. {_scaling(what, array.dtype)}")
    if not np.issubdtype(array.dtype, np.floating):
        raise TypeError(f"{what} must hold floating-point samples, not {array.dtype}")
    if array.ndim == 1:
        array = array[:, np.newaxis]
    elif array.ndim != 2:
        raise ValueError(f"{what} must be (frames,) or (frames, channels), not shape {array.shape}")
    if array.shape[1] not in (1, 2):
        raise ValueError(f"{what} has shape {array.shape}: one or two channels, as (frames, channels)")
    return np.ascontiguousarray(array, dtype=np.float32)


def _scaling(what, dtype):
    full_scale = 2 ** (8 * dtype.itemsize - 1)
    if np.issubdtype(dtype, np.signedinteger):
        return f"{what}.astype(np.float32) / {full_scale}"
    return f"({what}.astype(np.float32) - {full_scale}) / {full_scale}"


def _shaped_as(output, audio):
    return output.reshape(-1) if np.ndim(audio) == 1 else output


def _variation_text(name, drawn_from):
    if isinstance(drawn_from, str):
        return _check_text(name, drawn_from)
    if isinstance(drawn_from, tuple) and len(drawn_from) == 2:
        return ":".join(_setting_text(name, value) for value in drawn_from)
    if isinstance(drawn_from, list) and drawn_from:
        return ",".join(_setting_text(name, value) for value in drawn_from)
    raise TypeError(f"{name}={drawn_from!r}: a variation is a range (LO, HI) or \"LO:HI\", or a list of values")


def _check_text(what, text):
    """The text, when the engine can read all of it: no NUL (where its strings end) and no lone
    surrogate (which no encoding carries)."""
    if "\0" in text:
        raise ValueError(f"{what} {text!r} holds a NUL character, which no setting or file name may hold")
    try:
        text.encode("utf-8")
    except UnicodeEncodeError as error:
        raise ValueError(f"{what} {text!r} holds a lone surrogate ({text[error.start]!r}), which is no "
                         f"character") from None
    return text


def _preset_text(preset):
    if preset is None:
        return None
    if isinstance(preset, os.PathLike):
        preset = os.fspath(preset)
    if not isinstance(preset, str):
        raise TypeError(f"preset must be a preset file's path or a factory preset's name, not {preset!r}")
    return _check_text("preset", preset)


def _setting_texts(settings):
    """Settings as --set takes them, "ID=VALUE", for the engine's own parser to check."""
    return [f"{_check_text('parameter ID', name)}={_setting_text(name, value)}"
            for name, value in settings.items()]


def _setting_text(name, value):
    if isinstance(value, str):
        return _check_text(name, value)
    if isinstance(value, (bool, np.bool_)):
        return "1" if value else "0"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        if not math.isfinite(value):
            raise ValueError(f"{name}={value!r} is not a finite number")
        # repr gives back the very double, which the parser then rounds as it rounds --set's text.
        return repr(float(value))
    raise TypeError(f"{name}={value!r}: a setting is a number or a choice's text")


def _list_the_settings(*taking_settings):
    """Every parameter by ID, with its choices or range and its default, at the end of the
    docstrings of what takes settings, so help() lists them as an editor does from the stubs."""
    def number(value):
        return f"{value:g}"

    def described(parameter):
        if parameter["choices"]:
            return f"{', '.join(parameter['choices'])} (default {parameter['choices'][int(parameter['default'])]})"
        unit = f" {parameter['unit']}" if parameter["unit"] else ""
        return f"{number(parameter['min'])} to {number(parameter['max'])}{unit} (default " \
               f"{number(parameter['default'])}{unit})"

    every = parameters()
    width = max(len(parameter["id"]) for parameter in every) + 2
    listing = ["Settings by ID, each a number in its units or a choice's text:"]
    listing += [f"    {parameter['id']:<{width}}{described(parameter)}" for parameter in every]
    for documented in taking_settings:
        documented.__doc__ += "\n\n" + "\n".join(f"    {line}" for line in listing)


_list_the_settings(render, draw, Line, Line.set)
