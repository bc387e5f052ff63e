# Written by tools/make-stubs.py from the module: edit the docstrings and annotations there.
"""VX Linebird for Python: a voice through a communication line, on the same engine as linebird-render.

    import soundfile, linebird
    audio, rate = soundfile.read("voice.wav", dtype="float32")
    out, status = linebird.render(audio, rate, type="Walkie", dropouts=30, seed=7)

Audio is a numpy array as soundfile reads it: (frames,) for mono or (frames, channels) with one or
two channels, floating-point samples (float32, float64, float16, either byte order). Settings go by
parameter ID (see parameters()), each a number in the parameter's own units or a choice's text,
read exactly as linebird-render's --set reads them. For many files at once, see linebird.cluster."""

from typing import Any, Final, NoReturn, TypeAlias, TypedDict

import numpy as np
import numpy.typing as npt
import os

__version__: str

__all__ = ["parameters", "line_types", "codecs", "presets", "render", "draw", "Line", "STATUS_DTYPE", "PACKET_DTYPE",
           "DEFAULT_SEED", "LARGEST_SEED", "LOWEST_RATE", "HIGHEST_RATE", "LARGEST_BLOCK"]

DEFAULT_SEED: Final[int]
LARGEST_SEED: Final[int]
LOWEST_RATE: Final[int]
HIGHEST_RATE: Final[int]
LARGEST_BLOCK: Final[int]
STATUS_DTYPE: Final[np.dtype[np.void]]
PACKET_DTYPE: Final[np.dtype[np.void]]
_Setting: TypeAlias = float | str
_PresetName: TypeAlias = str | os.PathLike[str]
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

def line_types() -> list[_LineType]:
    """The line types as dicts: name (the type setting's choice), low_hz and high_hz (the pass band)
    and coded (whether a codec carries the voice, so dropouts can garble it)."""

def codecs() -> list[_Codec]:
    """The real codecs the codec setting offers besides "Modelled", as dicts: name (the setting's
    choice), sample_rate, frame_ms, and modes, slowest first, each with its name and bits_per_second.
    The quality setting picks the mode: 0 the slowest, 100 the fastest."""

def presets() -> list[_Preset]:
    """The factory presets, as dicts: name, and settings, the parameters a preset changes from their
    defaults (by ID: a choice's text or a number). render(..., preset=NAME), Line(..., preset=NAME)
    and linebird-render --preset NAME take them by name, in any case."""

def render(
    audio: npt.ArrayLike,
    sample_rate: float,
    *,
    seed: int = ...,
    block: int = ...,
    tail: bool = False,
    preset: _PresetName | None = None,
    packets: bool = False,
    call: bool = False,
    # settings by ID
    bypass: _Setting = ...,
    type: _Setting = ...,
    quality: _Setting = ...,
    dropouts: _Setting = ...,
    gate: _Setting = ...,
    leveler: _Setting = ...,
    speaker: _Setting = ...,
    noise: _Setting = ...,
    noisemode: _Setting = ...,
    mix: _Setting = ...,
    output: _Setting = ...,
    codec: _Setting = ...,
    jitter: _Setting = ...,
    drift: _Setting = ...,
    dtx: _Setting = ...,
    fec: _Setting = ...,
    bridge: _Setting = ...,
    # end of settings by ID
) -> tuple[Any, ...]:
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
    does for --preset.

    Settings by ID, each a number in its units or a choice's text:
        bypass     Active, Bypass (default Active)
        type       Vintage, Mobile, Internet, Speakerphone, Walkie, AM Radio, Megaphone (default Mobile)
        quality    0 to 100 % (default 60 %)
        dropouts   0 to 100 % (default 0 %)
        gate       0 to 100 % (default 40 %)
        leveler    0 to 100 % (default 50 %)
        speaker    0 to 100 % (default 30 %)
        noise      0 to 100 % (default 20 %)
        noisemode  With Signal, Always (default With Signal)
        mix        0 to 100 % (default 100 %)
        output     -24 to 12 dB (default 0 dB)
        codec      Modelled, G.711, GSM, AMR-NB, AMR-WB, Opus, Speex, G.722, G.729 (default Modelled)
        jitter     0 to 100 ms (default 0 ms)
        drift      -100 to 100 ppm (default 0 ppm)
        dtx        Off, On (default Off)
        fec        Off, On (default Off)
        bridge     None, G.711, GSM, AMR-NB, AMR-WB, Opus, Speex, G.722, G.729 (default None)"""

def draw(
    key: str,
    *,
    seed: int = ...,
    # variations by ID
    bypass: _Variation = ...,
    type: _Variation = ...,
    quality: _Variation = ...,
    dropouts: _Variation = ...,
    gate: _Variation = ...,
    leveler: _Variation = ...,
    speaker: _Variation = ...,
    noise: _Variation = ...,
    noisemode: _Variation = ...,
    mix: _Variation = ...,
    output: _Variation = ...,
    codec: _Variation = ...,
    jitter: _Variation = ...,
    drift: _Variation = ...,
    dtx: _Variation = ...,
    fec: _Variation = ...,
    bridge: _Variation = ...,
    # end of variations by ID
) -> tuple[int, dict[str, Any]]:
    """What linebird-render's --vary gives the file keyed `key` in a run with this seed: its path
    below the run's root with "/" between folders, as its output is named under -d ("spk1/001.wav";
    a file's name alone when the run's inputs share one folder), and with --takes its take's name
    ("spk1/001.take2.wav"). Returns (line_seed, settings), to pass on as render(audio, rate,
    seed=line_seed,
    **settings). Each variation is a range, "LO:HI" or (LO, HI), from which every step of the
    parameter (LO and HI included) is drawn as often, or a list of values or choices to pick from,
    "A,B,C" or [A, B, C]. The draws depend on the seed and the key alone, so a file gets the same
    line in any order, in any process and on any machine. Settings come back as a manifest records
    them: a choice's text, or a number to the decimals of the parameter's step.

    Settings by ID, each a number in its units or a choice's text:
        bypass     Active, Bypass (default Active)
        type       Vintage, Mobile, Internet, Speakerphone, Walkie, AM Radio, Megaphone (default Mobile)
        quality    0 to 100 % (default 60 %)
        dropouts   0 to 100 % (default 0 %)
        gate       0 to 100 % (default 40 %)
        leveler    0 to 100 % (default 50 %)
        speaker    0 to 100 % (default 30 %)
        noise      0 to 100 % (default 20 %)
        noisemode  With Signal, Always (default With Signal)
        mix        0 to 100 % (default 100 %)
        output     -24 to 12 dB (default 0 dB)
        codec      Modelled, G.711, GSM, AMR-NB, AMR-WB, Opus, Speex, G.722, G.729 (default Modelled)
        jitter     0 to 100 ms (default 0 ms)
        drift      -100 to 100 ppm (default 0 ppm)
        dtx        Off, On (default Off)
        fec        Off, On (default Off)
        bridge     None, G.711, GSM, AMR-NB, AMR-WB, Opus, Speex, G.722, G.729 (default None)"""

class Line:
    """A line kept open for audio that arrives in pieces, as a host plays it: process() returns each
    block as the host would receive it, `latency` samples late. A preset and settings as render()
    takes them.

    One thread at a time: a call while another thread is inside the same Line raises RuntimeError.
    Lines of their own run in parallel in threads, since audio is processed without the GIL.

    Settings by ID, each a number in its units or a choice's text:
        bypass     Active, Bypass (default Active)
        type       Vintage, Mobile, Internet, Speakerphone, Walkie, AM Radio, Megaphone (default Mobile)
        quality    0 to 100 % (default 60 %)
        dropouts   0 to 100 % (default 0 %)
        gate       0 to 100 % (default 40 %)
        leveler    0 to 100 % (default 50 %)
        speaker    0 to 100 % (default 30 %)
        noise      0 to 100 % (default 20 %)
        noisemode  With Signal, Always (default With Signal)
        mix        0 to 100 % (default 100 %)
        output     -24 to 12 dB (default 0 dB)
        codec      Modelled, G.711, GSM, AMR-NB, AMR-WB, Opus, Speex, G.722, G.729 (default Modelled)
        jitter     0 to 100 ms (default 0 ms)
        drift      -100 to 100 ppm (default 0 ppm)
        dtx        Off, On (default Off)
        fec        Off, On (default Off)
        bridge     None, G.711, GSM, AMR-NB, AMR-WB, Opus, Speex, G.722, G.729 (default None)"""

    def __init__(
        self,
        sample_rate: float,
        channels: int,
        *,
        seed: int = ...,
        preset: _PresetName | None = None,
        # settings by ID
        bypass: _Setting = ...,
        type: _Setting = ...,
        quality: _Setting = ...,
        dropouts: _Setting = ...,
        gate: _Setting = ...,
        leveler: _Setting = ...,
        speaker: _Setting = ...,
        noise: _Setting = ...,
        noisemode: _Setting = ...,
        mix: _Setting = ...,
        output: _Setting = ...,
        codec: _Setting = ...,
        jitter: _Setting = ...,
        drift: _Setting = ...,
        dtx: _Setting = ...,
        fec: _Setting = ...,
        bridge: _Setting = ...,
        # end of settings by ID
    ) -> None: ...
    def __copy__(self) -> NoReturn: ...
    def __deepcopy__(self, memo: object) -> NoReturn: ...
    def __reduce__(self) -> NoReturn: ...
    def process(self, block: npt.ArrayLike) -> npt.NDArray[np.float32]:
        """The next block of input, any length (an empty block gives an empty one); returns the
        line's output for it, float32 in the block's shape."""
    def set(
        self,
        *,
        # settings by ID
        bypass: _Setting = ...,
        type: _Setting = ...,
        quality: _Setting = ...,
        dropouts: _Setting = ...,
        gate: _Setting = ...,
        leveler: _Setting = ...,
        speaker: _Setting = ...,
        noise: _Setting = ...,
        noisemode: _Setting = ...,
        mix: _Setting = ...,
        output: _Setting = ...,
        codec: _Setting = ...,
        jitter: _Setting = ...,
        drift: _Setting = ...,
        dtx: _Setting = ...,
        fec: _Setting = ...,
        bridge: _Setting = ...,
        # end of settings by ID
    ) -> None:
        """Changes settings from the next block on, as a host automating the plug-in would.

        Settings by ID, each a number in its units or a choice's text:
            bypass     Active, Bypass (default Active)
            type       Vintage, Mobile, Internet, Speakerphone, Walkie, AM Radio, Megaphone (default Mobile)
            quality    0 to 100 % (default 60 %)
            dropouts   0 to 100 % (default 0 %)
            gate       0 to 100 % (default 40 %)
            leveler    0 to 100 % (default 50 %)
            speaker    0 to 100 % (default 30 %)
            noise      0 to 100 % (default 20 %)
            noisemode  With Signal, Always (default With Signal)
            mix        0 to 100 % (default 100 %)
            output     -24 to 12 dB (default 0 dB)
            codec      Modelled, G.711, GSM, AMR-NB, AMR-WB, Opus, Speex, G.722, G.729 (default Modelled)
            jitter     0 to 100 ms (default 0 ms)
            drift      -100 to 100 ppm (default 0 ppm)
            dtx        Off, On (default Off)
            fec        Off, On (default Off)
            bridge     None, G.711, GSM, AMR-NB, AMR-WB, Opus, Speex, G.722, G.729 (default None)"""
    def reset(self) -> None:
        """Back to the line as it was made, keeping the settings since: the same seed starts again,
        so what follows sounds as from a new Line."""
    @property
    def sample_rate(self) -> float: ...
    @property
    def channels(self) -> int: ...
    @property
    def latency(self) -> int:
        """How many samples late the output of the next block is. A real codec's path has a latency
        of its own: after set(codec=...), the new figure holds at once, and the next block's output
        has it, the voice and the dry path alike."""
    @property
    def output_level_db(self) -> float:
        """The output meter's peak hold, in dB."""
    @property
    def status(self) -> str:
        """The line's status now: "on call", "signal lost" or "poor connection"."""
    @property
    def call_seconds(self) -> float:
        """How long the call has lasted, in seconds of audio processed."""
