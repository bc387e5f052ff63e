"""Writes the inputs the renderer's check needs beyond what sox makes: the damaged files a batch
over a real dataset meets, each broken in one way, and an MP3 written by libsndfile itself.

usage: make_input_files.py GOOD_WAV GOOD_FLAC OUTDIR

GOOD_WAV is 16-bit mono PCM with a plain 44-byte header and GOOD_FLAC a FLAC file, both at
least a second long; every damaged file is made from them or from scratch here. OUTDIR/damaged/
gets the damaged files (and a named pipe), OUTDIR/speech.mp3 the MP3.
"""

import ctypes
import math
import os
import struct
import sys


def wav_header(data_bytes, rate, channels, bits, format_tag=1, byte_rate=None, bits_field=None):
    block_align = channels * bits // 8
    if byte_rate is None:
        byte_rate = rate * block_align
    if bits_field is None:
        bits_field = bits
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, format_tag, channels, rate, byte_rate, block_align, bits_field) +
            b"data" + struct.pack("<I", data_bytes))


def tone(samples, amplitude):
    return [amplitude * math.sin(2 * math.pi * 440 * n / 48000) for n in range(samples)]


def pcm16(values):
    return struct.pack("<%dh" % len(values), *(int(v * 32767) for v in values))


def impossible_rate_wav():
    """Sample rate 0xFFFFFFFF, 0x80000000 bytes per second and 65535 bits per sample: a reader
    that works the frame size out from the byte rate divides INT_MIN by -1."""
    data = pcm16(tone(4800, 0.5))
    return wav_header(len(data), 0xFFFFFFFF, 1, 16, byte_rate=0x80000000, bits_field=0xFFFF) + data


def rf64_claiming_exabytes():
    """An RF64 file whose ds64 chunk claims 2^62 bytes of audio after one second of it."""
    data = pcm16(tone(48000, 0.5))
    claimed = 1 << 62
    ds64 = b"ds64" + struct.pack("<IQQQI", 28, claimed + 36 + 36, claimed, claimed // 2, 0)
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 48000, 96000, 2, 16)
    return (b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + fmt + b"data" +
            struct.pack("<I", 0xFFFFFFFF) + data)


def truncated_wav(good):
    """A recording cut off half way: the header still claims all of it."""
    return good[:len(good) // 2]


def huge_float_wav():
    """Finite samples far beyond any real level: 3e38 each, so a sum of two overflows."""
    values = [3e38 if (n // 24) % 2 == 0 else -3e38 for n in range(9600)]
    data = struct.pack("<%df" % len(values), *values)
    return wav_header(len(data), 48000, 2, 32, format_tag=3) + data


def flac_claiming_more(good):
    """One flipped bit in the stream info's total sample count: the header claims 87 s more."""
    assert good[:4] == b"fLaC"
    info = 8  # the STREAMINFO block follows the marker and its 4-byte block header
    packed = int.from_bytes(good[info + 13:info + 18], "big")  # 4 bits of bps, 36 of samples
    total = packed & ((1 << 36) - 1)
    flipped = (packed & ~((1 << 36) - 1)) | (total ^ (1 << 22))
    return good[:info + 13] + flipped.to_bytes(5, "big") + good[info + 18:]


def flac_with_damaged_frames(good):
    """A run of scrambled bytes in the middle of the audio frames."""
    middle = len(good) * 3 // 5
    damaged = bytes(b ^ 0x5A for b in good[middle:middle + 64])
    return good[:middle] + damaged + good[middle + 64:]


class SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def write_mp3(path, rate, samples):
    """A mono MP3 through libsndfile's own encoder, the library the renderer reads it with."""
    sndfile = ctypes.CDLL("libsndfile.so.1")
    sndfile.sf_open.restype = ctypes.c_void_p
    sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
    sndfile.sf_writef_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_int64]
    sndfile.sf_close.argtypes = [ctypes.c_void_p]
    sfm_write, sf_format_mpeg, sf_format_mpeg_layer_iii = 0x20, 0x230000, 0x0082
    info = SfInfo(0, rate, 1, sf_format_mpeg | sf_format_mpeg_layer_iii, 0, 0)
    handle = sndfile.sf_open(path.encode(), sfm_write, ctypes.byref(info))
    assert handle, "libsndfile cannot write MP3 here"
    values = [0.3 * math.sin(2 * math.pi * (300 + 2 * n / rate * 400) * n / rate) for n in range(samples)]
    buffer = (ctypes.c_float * samples)(*values)
    assert sndfile.sf_writef_float(handle, buffer, samples) == samples
    sndfile.sf_close(handle)


def main():
    good_wav_path, good_flac_path, outdir = sys.argv[1:4]
    with open(good_wav_path, "rb") as f:
        good_wav = f.read()
    with open(good_flac_path, "rb") as f:
        good_flac = f.read()
    assert good_wav[36:40] == b"data", "the good WAV needs a plain 44-byte header"

    files = {
        "impossible-rate.wav": impossible_rate_wav(),
        "rf64-exabytes.wav": rf64_claiming_exabytes(),
        "truncated.wav": truncated_wav(good_wav),
        "huge-float.wav": huge_float_wav(),
        "flac-claims-more.flac": flac_claiming_more(good_flac),
        "flac-damaged-frames.flac": flac_with_damaged_frames(good_flac),
    }
    damaged = os.path.join(outdir, "damaged")
    os.makedirs(damaged, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(damaged, name), "wb") as f:
            f.write(content)
    os.mkfifo(os.path.join(damaged, "pipe.wav"))
    write_mp3(os.path.join(outdir, "speech.mp3"), 44100, 44100)


if __name__ == "__main__":
    main()
