"""What the Python tests share: speech-like takes, float WAV files, and linebird-render."""

import os
import struct
import subprocess

import numpy as np
import pytest

RENDER_TOOL = os.environ.get("LINEBIRD_RENDER", "")


def voice(seconds, rate, channels=1, seed=0):
    """A voiced buzz gliding in pitch, in syllables, over a little breath noise: enough for the gate,
    the leveler and the codec to have something to do."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * rate)) / rate
    pitch = 120 + 40 * np.sin(2 * np.pi * 0.7 * t + seed)
    phase = 2 * np.pi * np.cumsum(pitch) / rate
    buzz = sum(np.sin(k * phase) / k for k in range(1, 12))
    syllables = np.clip(np.sin(2 * np.pi * 3.5 * t + seed), 0, None) ** 2
    mono = 0.3 * buzz * syllables + 0.01 * rng.standard_normal(len(t))
    if channels == 1:
        return mono.astype(np.float32)
    return np.stack([mono, 0.8 * np.roll(mono, 37)], axis=1).astype(np.float32)


def write_float_wav(path, audio, rate):
    """32-bit float WAV, which linebird-render reads back as the very same float samples."""
    frames = np.asarray(audio, dtype="<f4")
    channels = 1 if frames.ndim == 1 else frames.shape[1]
    data = frames.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, int(rate), int(rate) * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path):
    """(samples, rate) of a 32-bit float WAV; samples (frames,) for mono, (frames, channels) else."""
    with open(path, "rb") as f:
        riff = f.read()
    assert riff[:4] == b"RIFF" and riff[8:12] == b"WAVE", path
    position, channels, rate, data = 12, None, None, None
    while position + 8 <= len(riff):
        name, size = riff[position:position + 4], struct.unpack("<I", riff[position + 4:position + 8])[0]
        body = riff[position + 8:position + 8 + size]
        if name == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            assert bits == 32 and tag in (3, 0xFFFE), f"{path} is not 32-bit float"
        elif name == b"data":
            data = np.frombuffer(body, dtype="<f4")
        position += 8 + size + (size & 1)
    frames = data.reshape(-1, channels)
    return (frames[:, 0] if channels == 1 else frames), rate


def run_render_tool(*arguments, cwd=None):
    return subprocess.run([RENDER_TOOL, *map(str, arguments)], cwd=cwd, capture_output=True, text=True,
                          timeout=120)


@pytest.fixture(scope="session")
def render_tool():
    if not os.access(RENDER_TOOL, os.X_OK):
        pytest.fail("LINEBIRD_RENDER must name the built linebird-render")
    return run_render_tool
