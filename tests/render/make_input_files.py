"""Writes the inputs the renderer's check needs beyond what sox makes: the damaged files a batch
over a real dataset meets, each broken in one way, and MP3 and Ogg files written by libsndfile
itself.

usage: make_input_files.py GOOD_WAV GOOD_FLAC OUTDIR

GOOD_WAV is 16-bit mono PCM with a plain 44-byte header and GOOD_FLAC a FLAC file, both at
least a second long; every damaged file is made from them or from scratch here. OUTDIR/damaged/
gets the damaged files (and a named pipe), OUTDIR/speech.mp3 an MP3, and OUTDIR/whole/ the files
that are odd but whole, with OUTDIR/whole/lengths.txt giving each one's length in samples as
every decoder reads it ("NAME SAMPLES" a line).
"""

import ctypes
import math
import os
import random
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


SF_FORMAT_MP3 = 0x230000 | 0x0082  # SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III
SF_FORMAT_OGG_VORBIS = 0x200000 | 0x0060
SF_BITRATE_MODE_CONSTANT, SF_BITRATE_MODE_VARIABLE = 0, 2


def write_with_sndfile(path, file_format, rate, values, bitrate_mode=None):
    """A mono file through libsndfile's own encoders, the library the renderer reads with."""
    sndfile = ctypes.CDLL("libsndfile.so.1")
    sndfile.sf_open.restype = ctypes.c_void_p
    sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
    sndfile.sf_command.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    sndfile.sf_writef_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_int64]
    sndfile.sf_close.argtypes = [ctypes.c_void_p]
    sfm_write, sfc_set_bitrate_mode = 0x20, 0x1305
    info = SfInfo(0, rate, 1, file_format, 0, 0)
    handle = sndfile.sf_open(path.encode(), sfm_write, ctypes.byref(info))
    assert handle, "libsndfile cannot write this format here"
    if bitrate_mode is not None:
        mode = ctypes.c_int(bitrate_mode)
        sndfile.sf_command(handle, sfc_set_bitrate_mode, ctypes.byref(mode), ctypes.sizeof(mode))
    buffer = (ctypes.c_float * len(values))(*values)
    assert sndfile.sf_writef_float(handle, buffer, len(values)) == len(values)
    sndfile.sf_close(handle)


def write_mp3(path, rate, samples):
    values = [0.3 * math.sin(2 * math.pi * (300 + 2 * n / rate * 400) * n / rate) for n in range(samples)]
    write_with_sndfile(path, SF_FORMAT_MP3, rate, values)


def noise_then_tone(rate, seconds):
    """Half a second of loud noise, then a quiet tone: a variable bit rate encoder spends most on
    the first frames, so a length guessed from the first frame's rate falls far short."""
    noise = random.Random(7)
    return [0.5 * (2 * noise.random() - 1) if n < rate // 2 else 0.05 * math.sin(2 * math.pi * 440 * n / rate)
            for n in range(int(rate * seconds))]


MP3_BITRATES = {True: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
                False: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
MP3_RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def mp3_frames(data):
    """(offset, length) of every layer III frame of a file that starts with one."""
    frames, position = [], 0
    while position + 4 <= len(data):
        header = int.from_bytes(data[position:position + 4], "big")
        assert header >> 21 == 0x7FF, "not a frame at %d" % position
        version = (header >> 19) & 3
        bitrate = MP3_BITRATES[version == 3][(header >> 12) & 15] * 1000
        rate = MP3_RATES[version][(header >> 10) & 3]
        length = (144 if version == 3 else 72) * bitrate // rate + ((header >> 9) & 1)
        frames.append((position, length))
        position += length
    return frames


def has_xing_frame(data):
    """Whether the first frame holds a Xing or Info tag (MPEG-1 mono: after 17 bytes of side info)."""
    return data[4 + 17:4 + 21] in (b"Xing", b"Info")


def xing_offset(data):
    assert has_xing_frame(data), "the encoder wrote no Xing frame"
    return 4 + 17


def audio_frames(data):
    return len(mp3_frames(data)) - (1 if has_xing_frame(data) else 0)


def without_xing_frame(data):
    """The audio frames alone, as encoders write them with their tag off, or a stream cut into files."""
    first = mp3_frames(data)[0]
    return data[first[1]:]


def xing_claiming_one_frame(data):
    tag = xing_offset(data)
    assert data[tag + 7] & 1, "the Xing tag holds no frame count"
    return data[:tag + 8] + (1).to_bytes(4, "big") + data[tag + 12:]


def mp3_with_damaged_frames(data):
    """The side information of three frames scrambled, so that the decoder cannot decode them ("bad
    frame", "dequantization failed"). Each frame keeps its header, so none is lost."""
    damaged = bytearray(data)
    for index, pattern in ((30, 0x5A), (40, 0xFF), (50, 0x5A)):
        start = mp3_frames(data)[index][0] + 4
        for i in range(start, start + 17):
            damaged[i] ^= pattern
    return bytes(damaged)


def mp3_with_lost_frame(data):
    """One frame's header scrambled: the decoder skips the frame, and the stream holds one frame
    less than its Xing tag claims."""
    start = mp3_frames(data)[40][0]
    return data[:start] + bytes(b ^ 0x5A for b in data[start:start + 4]) + data[start + 4:]


def ogg_pages(data):
    positions, at = [], data.find(b"OggS")
    while at >= 0:
        positions.append(at)
        at = data.find(b"OggS", at + 4)
    return positions


def ogg_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def ogg_last_granule_zeroed(data):
    """The last page's sample position set to 0, its checksum made to match."""
    last = ogg_pages(data)[-1]
    page = bytearray(data[last:])
    page[6:14] = bytes(8)
    page[22:26] = bytes(4)
    page[22:26] = struct.pack("<I", ogg_crc(page))
    return data[:last] + bytes(page)


def fmt_chunk(format_tag, channels, rate, byte_rate, block_align, bits, extensible_tag=None):
    if extensible_tag is None:
        return b"fmt " + struct.pack("<IHHIIHH", 16, format_tag, channels, rate, byte_rate, block_align, bits)
    guid = struct.pack("<H", extensible_tag) + bytes.fromhex("000000001000800000aa00389b71")
    return (b"fmt " + struct.pack("<IHHIIHHHHI", 40, 0xFFFE, channels, rate, byte_rate, block_align, bits,
                                  22, bits, 4) + guid)


def wav_with_fmt(fmt, data):
    return b"RIFF" + struct.pack("<I", 4 + len(fmt) + 8 + len(data)) + b"WAVE" + fmt + b"data" + \
        struct.pack("<I", len(data)) + data


def aiff_claiming_sample_size(good_wav, bits):
    """16-bit audio under a COMM chunk that gives another sample size, the frame count unchanged."""
    data = good_wav[44:]
    samples = array_be16(data)
    rate = struct.unpack("<I", good_wav[24:28])[0]
    exponent = 16383 + rate.bit_length() - 1
    mantissa = rate << (64 - rate.bit_length())
    comm = b"COMM" + struct.pack(">IhIh", 18, 1, len(data) // 2, bits) + struct.pack(">HQ", exponent, mantissa)
    ssnd = b"SSND" + struct.pack(">III", 8 + len(samples), 0, 0) + samples
    return b"FORM" + struct.pack(">I", 4 + len(comm) + len(ssnd)) + b"AIFF" + comm + ssnd


def array_be16(little_endian):
    return b"".join(little_endian[i + 1:i + 2] + little_endian[i:i + 1] for i in range(0, len(little_endian), 2))


def main():
    good_wav_path, good_flac_path, outdir = sys.argv[1:4]
    with open(good_wav_path, "rb") as f:
        good_wav = f.read()
    with open(good_flac_path, "rb") as f:
        good_flac = f.read()
    assert good_wav[36:40] == b"data", "the good WAV needs a plain 44-byte header"
    pcm = good_wav[44:]

    whole = os.path.join(outdir, "whole")
    os.makedirs(whole, exist_ok=True)
    encoded = {}
    for name, file_format, mode in (("vbr.mp3", SF_FORMAT_MP3, SF_BITRATE_MODE_VARIABLE),
                                    ("cbr.mp3", SF_FORMAT_MP3, SF_BITRATE_MODE_CONSTANT),
                                    ("long.ogg", SF_FORMAT_OGG_VORBIS, None)):
        path = os.path.join(whole, "encoded-" + name)
        write_with_sndfile(path, file_format, 44100, noise_then_tone(44100, 4 if name.endswith("ogg") else 2), mode)
        with open(path, "rb") as f:
            encoded[name] = f.read()
        os.remove(path)
    vbr, cbr, ogg = encoded["vbr.mp3"], encoded["cbr.mp3"], encoded["long.ogg"]
    assert len(ogg_pages(ogg)) >= 5, "the Ogg file needs several pages of audio"

    # Without a Xing frame, or with one that undercounts, every decoder reads every frame whole:
    # 1152 samples each.
    odd_but_whole = {
        "vbr-no-xing.mp3": without_xing_frame(vbr),
        "cbr-no-xing.mp3": without_xing_frame(cbr),
        "xing-claims-one-frame.mp3": xing_claiming_one_frame(vbr),
    }
    with open(os.path.join(whole, "lengths.txt"), "w") as lengths:
        for name, content in odd_but_whole.items():
            with open(os.path.join(whole, name), "wb") as f:
                f.write(content)
            lengths.write("%s %d\n" % (name, 1152 * audio_frames(content)))

    files = {
        "impossible-rate.wav": impossible_rate_wav(),
        "rf64-exabytes.wav": rf64_claiming_exabytes(),
        "truncated.wav": truncated_wav(good_wav),
        "huge-float.wav": huge_float_wav(),
        "flac-claims-more.flac": flac_claiming_more(good_flac),
        "flac-damaged-frames.flac": flac_with_damaged_frames(good_flac),
        "mp3-damaged-frames.mp3": mp3_with_damaged_frames(vbr),
        "mp3-lost-frame.mp3": mp3_with_lost_frame(vbr),
        "ogg-cut-half.ogg": ogg[:len(ogg) // 2],
        "ogg-cut-90.ogg": ogg[:len(ogg) * 9 // 10],
        "ogg-last-granule-zero.ogg": ogg_last_granule_zeroed(ogg),
        "no-audio.wav": wav_header(0, 48000, 1, 16),
        "wav-20-bits-in-2-bytes.wav": wav_with_fmt(fmt_chunk(1, 1, 48000, 96000, 2, 20), pcm),
        "wav-byte-rate.wav": wav_with_fmt(fmt_chunk(1, 1, 48000, 48000, 2, 16), pcm),
        "wavex-24-bits-in-2-bytes.wav": wav_with_fmt(fmt_chunk(0, 1, 48000, 96000, 2, 24, extensible_tag=1), pcm),
        "aiff-sample-size.aiff": aiff_claiming_sample_size(good_wav, 8),
    }
    damaged = os.path.join(outdir, "damaged")
    os.makedirs(damaged, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(damaged, name), "wb") as f:
            f.write(content)
    write_with_sndfile(os.path.join(damaged, "no-audio.ogg"), SF_FORMAT_OGG_VORBIS, 44100, [])
    os.mkfifo(os.path.join(damaged, "pipe.wav"))
    write_mp3(os.path.join(outdir, "speech.mp3"), 44100, 44100)


if __name__ == "__main__":
    main()
