"""linebird.render, parameters(), line_types() and codecs() as a user calls them, against linebird-render."""

import csv
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import linebird
from conftest import read_float_wav, voice, write_float_wav


def test_parameters_line_types_and_codecs_are_the_ones_the_render_tool_lists(render_tool):
    listing = render_tool("--list").stdout
    params = {p["id"]: p for p in linebird.parameters()}
    listed_ids = [line.split()[0] for line in listing.split("\n\n")[0].splitlines()[2:]]
    assert list(params) == listed_ids
    assert params["output"]["unit"] == "dB" and params["output"]["interval"] == pytest.approx(0.1)
    assert (params["mix"]["min"], params["mix"]["max"], params["mix"]["default"]) == (0, 100, 100)
    assert params["mix"]["choices"] == []

    types = linebird.line_types()
    assert [t["name"] for t in types] == params["type"]["choices"]
    assert params["type"]["choices"][int(params["type"]["default"])] == "Mobile"
    for t in types:
        band = f"{t['low_hz']:.0f} to {t['high_hz']:.0f} Hz" + (", coded" if t["coded"] else "")
        assert f"{t['name']} " in listing and band in listing
    assert any(t["coded"] for t in types) and not all(t["coded"] for t in types)

    codecs = linebird.codecs()
    assert ["Modelled"] + [c["name"] for c in codecs] == params["codec"]["choices"]
    assert ["None"] + [c["name"] for c in codecs] == params["bridge"]["choices"]
    assert [(params[i]["min"], params[i]["max"], params[i]["default"], params[i]["unit"]) for i in ("jitter", "drift")] \
        == [(0, 100, 0, "ms"), (-100, 100, 0, "ppm")]
    assert params["dtx"]["choices"] == params["fec"]["choices"] == ["Off", "On"]
    for c in codecs:
        modes = ", ".join(f"{m['name'].rstrip('k')} kbit/s" for m in c["modes"])
        assert f"{c['sample_rate'] // 1000} kHz, {c['frame_ms']:.0f}-ms packets, {modes}" in listing
        assert all(m["bits_per_second"] > 0 for m in c["modes"])
        # Under the codec, a line for each mode: its E-model factors and a clean call's rating, on
        # G.107.1's scale for a wide-band codec.
        block = listing.split(f"  {c['name']} ", 1)[1].split("\n")[1 : 1 + len(c["modes"])]
        wide = c["sample_rate"] == 16000
        for line, m in zip(block, c["modes"]):
            found = re.fullmatch(
                rf"    {re.escape(m['name'].rstrip('k'))} kbit/s +Ie(,wb)? ([\d.]+), Bpl ([\d.]+); no loss, ([\d.]+) ms one way: "
                rf"R ([\d.]+) \(G\.107(\.1)?\), MOS ([\d.]+)",
                line,
            )
            assert found, line
            assert (found[1] is not None) == wide == (found[6] is not None), line
            assert float(found[3]) > 0 and float(found[4]) >= 20
            assert 1 <= float(found[7]) <= 4.5 and float(found[5]) <= (129 if wide else 100)


@pytest.mark.parametrize("channels, rate, block, tail", [
    (1, 44100, 512, False),
    (2, 44100, 300, True),
    (1, 96000, 1024, True),
    (2, 96000, 512, False),
])
def test_render_gives_the_render_tools_bytes_and_status_rows(render_tool, tmp_path, channels, rate, block,
                                                             tail):
    take = voice(1.5, rate, channels, seed=channels)
    write_float_wav(tmp_path / "in.wav", take, rate)
    settings = {"type": "Internet", "dropouts": 70, "output": -3.5, "noisemode": "always"}
    args = ["--bits", 32, "--seed", 99, "--block", block, "--status", tmp_path / "status.csv"]
    args += [a for name, value in settings.items() for a in ("--set", f"{name}={value}")]
    args += ["--tail"] if tail else []
    assert render_tool(*args, tmp_path / "in.wav", "-o", tmp_path / "out.wav").returncode == 0

    output, status = linebird.render(take, rate, seed=99, block=block, tail=tail, **settings)
    expected, _ = read_float_wav(tmp_path / "out.wav")
    assert output.dtype == np.float32 and output.shape == expected.shape
    assert output.tobytes() == expected.tobytes()
    assert len(output) > len(take) if tail else output.shape == take.shape

    with open(tmp_path / "status.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert len(status) == len(rows) and len(set(status["label"])) > 1
    for got, row in zip(status, rows):
        assert (got["status"], got["label"]) == (int(row["status"]), row["label"])
        assert (got["start"], got["end"]) == (float(row["start"]), float(row["end"]))
    # The rows tile the output: every sample in exactly one row.
    assert status["start"][0] == 0 and np.array_equal(status["start"][1:], status["end"][:-1])
    assert status["end"][-1] == round(len(output) / rate, 6)


def test_any_layout_of_the_same_samples_renders_alike():
    take = voice(0.5, 48000, 2, seed=3)
    expected, _ = linebird.render(take, 48000)
    read_only = take.copy()
    read_only.flags.writeable = False
    doubled = np.repeat(take, 2, axis=0)
    for layout in [np.asfortranarray(take), read_only, take.astype(np.float64), doubled[::2], take.tolist(),
                   take.astype(">f4"), take.astype(">f8"), take.astype(np.longdouble)]:
        output, _ = linebird.render(layout, 48000)
        assert output.tobytes() == expected.tobytes()
    half = take.astype(np.float16)
    assert linebird.render(half, 48000)[0].tobytes() == linebird.render(half.astype(np.float32), 48000)[0].tobytes()
    mono, _ = linebird.render(take[:, 0], 48000.0)
    column, _ = linebird.render(take[:, :1], 48000)
    assert mono.shape == (len(take),) and column.shape == (len(take), 1)
    assert mono.tobytes() == column.tobytes()


def test_nan_in_the_audio_is_cleaned_as_the_plug_in_cleans_it():
    take = voice(1.0, 48000, seed=4)
    take[10000:10500] = np.nan
    take[20000] = np.inf
    output, _ = linebird.render(take, 48000)
    assert np.isfinite(output).all() and np.abs(output[30000:]).max() > 0.01


GOOD = voice(0.1, 48000)

BAD_CALLS = [
    # what is wrong, the arguments, the exception, words its message must hold
    ("16-bit samples", ((GOOD * 32767).astype(np.int16), 48000), {}, TypeError, "audio.astype(np.float32) / 32768"),
    ("32-bit samples", (np.zeros(10, np.int32), 48000), {}, TypeError, "/ 2147483648"),
    ("unsigned 8-bit samples", (np.zeros(10, np.uint8), 48000), {}, TypeError, "astype(np.float32) - 128) / 128"),
    ("boolean samples", (np.zeros(10, bool), 48000), {}, TypeError, "floating-point samples, not bool"),
    ("complex samples", (GOOD.astype(np.complex64), 48000), {}, TypeError, "complex64"),
    ("object samples", (np.array([0.1, None]), 48000), {}, TypeError, "object"),
    ("text samples", ("voice.wav", 48000), {}, TypeError, "floating-point samples"),
    ("3-D audio", (GOOD.reshape(-1, 2, 1), 48000), {}, ValueError, "(frames, channels)"),
    ("three channels", (np.zeros((100, 3), np.float32), 48000), {}, ValueError, "one or two channels"),
    ("channels first", (np.zeros((2, 4800), np.float32), 48000), {}, ValueError, "one or two channels"),
    ("empty audio", (np.zeros(0, np.float32), 48000), {}, ValueError, "empty"),
    ("no frames", (np.zeros((0, 2), np.float32), 48000), {}, ValueError, "empty"),
    ("rate too low", (GOOD, 7999), {}, ValueError, "outside 8000 to 384000"),
    ("rate too high", (GOOD, 400000), {}, ValueError, "outside 8000 to 384000"),
    ("rate not a number", (GOOD, float("nan")), {}, ValueError, "outside"),
    ("rate as text", (GOOD, "48000"), {}, TypeError, "sample_rate"),
    ("unknown ID", (GOOD, 48000), {"volume": 3}, ValueError, "unknown parameter 'volume' (see linebird.parameters())"),
    ("value above range", (GOOD, 48000), {"mix": 100.5}, ValueError, "outside 0 to 100"),
    ("value below range", (GOOD, 48000), {"output": -30}, ValueError, "outside -24 to 12"),
    ("non-finite value", (GOOD, 48000), {"noise": float("inf")}, ValueError, "not a finite number"),
    ("NaN value", (GOOD, 48000), {"noise": np.float32("nan")}, ValueError, "not a finite number"),
    ("unknown choice", (GOOD, 48000), {"type": "Cable"}, ValueError, "not one of: Vintage"),
    ("text for a number", (GOOD, 48000), {"mix": "half"}, ValueError, "'half' for mix is not a number"),
    ("number and more", (GOOD, 48000), {"quality": "5.5.5"}, ValueError, "'5.5.5' for quality is not a number"),
    ("number with its unit", (GOOD, 48000), {"noise": "50%"}, ValueError,
     "'50%' for noise is not a number: noise takes a number from 0 to 100 (%)"),
    ("no value", (GOOD, 48000), {"quality": " "}, ValueError, "no value given for quality"),
    ("NUL in a value", (GOOD, 48000), {"quality": "5\x00junk"}, ValueError,
     "quality '5\\x00junk' holds a NUL character"),
    ("NUL in a choice", (GOOD, 48000), {"type": "Walkie\x00"}, ValueError, "holds a NUL character"),
    ("lone surrogate in a value", (GOOD, 48000), {"type": "Walkie\ud800"}, ValueError,
     "type 'Walkie\\ud800' holds a lone surrogate"),
    ("lone surrogate in an ID", (GOOD, 48000), {"\udc80": 5}, ValueError, "parameter ID '\\udc80' holds a lone"),
    ("value of no kind", (GOOD, 48000), {"mix": [50]}, TypeError, "number or a choice"),
    ("choice given a fraction", (GOOD, 48000), {"codec": 3.4}, ValueError,
     "'3.4' for codec is not a whole number: codec takes one of: Modelled, G.711, GSM"),
    ("choice given a fraction as text", (GOOD, 48000), {"type": "2.5"}, ValueError, "'2.5' for type is not a whole"),
    ("preset of no kind", (GOOD, 48000), {"preset": b"Megaphone"}, TypeError, "preset file's path or a factory"),
    ("block of zero", (GOOD, 48000), {"block": 0}, ValueError, "1 to 65536"),
    ("block too large", (GOOD, 48000), {"block": 65537}, ValueError, "1 to 65536"),
    ("fractional block", (GOOD, 48000), {"block": 256.0}, TypeError, "block"),
    ("fractional seed", (GOOD, 48000), {"seed": 1.5}, TypeError, "seed"),
    ("seed out of range", (GOOD, 48000), {"seed": 2**62}, ValueError,
     "seed must be a whole number from -4611686018427387903 to 4611686018427387903"),
    ("seed far out of range", (GOOD, 48000), {"seed": -2**70}, ValueError, "from -4611686018427387903"),
    ("tail not a flag", (GOOD, 48000), {"tail": "yes"}, TypeError, "tail"),
]


@pytest.mark.parametrize("args, kwargs, error, words", [case[1:] for case in BAD_CALLS],
                         ids=[case[0] for case in BAD_CALLS])
def test_bad_input_raises_a_clear_error(args, kwargs, error, words):
    with pytest.raises(error) as raised:
        linebird.render(*args, **kwargs)
    assert words in str(raised.value)
    assert "--" not in str(raised.value), "a Python error names no command-line option"


def test_settings_take_choices_in_any_spelling_and_numbers_of_any_kind():
    take = voice(0.3, 16000)
    expected, _ = linebird.render(take, 16000, type="AM Radio", noisemode="Always", speaker=80, output=-6)
    for spelled in [dict(type="am-radio", noisemode="ALWAYS", speaker=80.0, output=np.float32(-6)),
                    dict(type=5, noisemode=True, speaker=np.int64(80), output="-6"),
                    dict(type=5.0, noisemode="1e0", speaker=80, output=-6)]:
        output, _ = linebird.render(take, 16000, **spelled)
        assert output.tobytes() == expected.tobytes()


def test_draw_gives_each_file_what_the_render_tools_vary_gives_it(render_tool, tmp_path):
    clips = []
    for i, rate in enumerate([16000, 44100, 48000]):
        clips.append(tmp_path / f"clip{i}.wav")
        write_float_wav(clips[-1], voice(0.4, rate, 1 + i % 2, seed=i), rate)
    variations = dict(type=["Mobile", "Walkie", "Internet"], dropouts=(10, 80), output="-6:0")
    assert render_tool("--bits", "32", "--seed", "9", "--vary", "type=Mobile,Walkie,Internet", "--vary",
                       "dropouts=10:80", "--vary", "output=-6:0", "--manifest", tmp_path / "m.jsonl",
                       *clips, "-d", tmp_path / "out").returncode == 0
    manifest = {entry["input"]: entry for entry in map(json.loads, (tmp_path / "m.jsonl").open())}

    # In the other order, as a dataloader might meet the files: each still gets its own line.
    for clip in reversed(clips):
        line_seed, settings = linebird.draw(clip.name, seed=9, **variations)
        entry = manifest[str(clip)]
        assert line_seed == entry["line_seed"]
        assert settings == {name: entry["parameters"][name] for name in variations}
        audio, rate = read_float_wav(clip)
        output, _ = linebird.render(audio, rate, seed=line_seed, **settings)
        assert output.tobytes() == read_float_wav(tmp_path / "out" / clip.name)[0].tobytes()


def test_draw_keys_a_nested_file_and_each_take_on_its_path_below_the_root(render_tool, tmp_path):
    inputs = []
    for speaker in ("spk1", "spk2"):
        (tmp_path / "ds" / speaker).mkdir(parents=True)
        inputs.append(tmp_path / "ds" / speaker / "001.wav")
        write_float_wav(inputs[-1], voice(0.3, 16000), 16000)
    out = tmp_path / "out"
    assert render_tool("--seed", "9", "--vary", "dropouts=10:80", "--takes", "2", "--manifest",
                       tmp_path / "m.jsonl", *inputs, "-d", out).returncode == 0
    manifest = [json.loads(line) for line in (tmp_path / "m.jsonl").open()]
    keys = ["spk1/001.take1.wav", "spk1/001.take2.wav", "spk2/001.take1.wav", "spk2/001.take2.wav"]
    assert [entry["output"] for entry in manifest] == [str(out / key) for key in keys]
    for key, entry in zip(keys, manifest):
        line_seed, settings = linebird.draw(key, seed=9, dropouts="10:80")
        assert (line_seed, settings["dropouts"]) == (entry["line_seed"], entry["parameters"]["dropouts"])
    assert len({entry["line_seed"] for entry in manifest}) == 4


BAD_DRAWS = [
    # what is wrong, the file's key, the variations, the exception, words its message must hold
    ("unknown ID", "clip.wav", dict(volume="1:2"), ValueError, "unknown parameter 'volume' (see linebird.parameters())"),
    ("range backwards", "clip.wav", dict(dropouts=(80, 10)), ValueError,
     "the range for dropouts must run from low to high, not from 80 to 10"),
    ("range beyond", "clip.wav", dict(quality="10:120"), ValueError, "outside 0 to 100"),
    ("unknown choice", "clip.wav", dict(type=["Mobile", "Cable"]), ValueError, "not one of"),
    ("no range or list", "clip.wav", dict(quality=50), TypeError, "a range"),
    ("empty list", "clip.wav", dict(quality=[]), TypeError, "a range"),
    ("no values", "clip.wav", dict(dropouts=""), ValueError, "no values given for dropouts"),
    ("range without its end", "clip.wav", dict(dropouts="10:"), ValueError, "no value given for dropouts"),
    ("empty pick", "clip.wav", dict(type="Mobile,,Walkie"), ValueError, "no value given for type"),
    ("number and more", "clip.wav", dict(quality="5.5.5:10"), ValueError, "'5.5.5' for quality is not a number"),
    ("NUL in a variation", "clip.wav", dict(quality="5\x00:10"), ValueError, "holds a NUL character"),
    ("NUL in the key", "a\x00b.wav", {}, ValueError, "key 'a\\x00b.wav' holds a NUL character"),
    ("lone surrogate in the key", "\udcff.wav", {}, ValueError, "key '\\udcff.wav' holds a lone surrogate"),
    ("seed out of range", "clip.wav", dict(seed=2**62), ValueError, "from -4611686018427387903 to 4611686018427387903"),
]


@pytest.mark.parametrize("key, variations, error, words", [case[1:] for case in BAD_DRAWS],
                         ids=[case[0] for case in BAD_DRAWS])
def test_bad_variations_raise_a_clear_error(key, variations, error, words):
    with pytest.raises(error) as raised:
        linebird.draw(key, **variations)
    assert words in str(raised.value)
    assert "--" not in str(raised.value), "a Python error names no command-line option"


@pytest.mark.parametrize("name, drawn_from, values", [
    ("dropouts", (10, 20), list(range(10, 21))),
    ("output", "-1:0", [round(-1 + i / 10, 1) for i in range(11)]),
    ("type", "Vintage:Walkie", ["Vintage", "Mobile", "Internet", "Speakerphone", "Walkie"]),
])
def test_every_step_of_a_range_is_drawn_as_often(name, drawn_from, values):
    keys = 4000
    counts = {value: 0 for value in values}
    for i in range(keys):
        _, settings = linebird.draw(f"clip{i:05d}.wav", seed=3, **{name: drawn_from})
        counts[settings[name]] += 1
    expected = keys / len(values)
    # The counts of a fair draw stay within a few standard deviations (about 19 for 11 steps) of
    # the mean; ends with half the chance fall 180 short.
    assert all(abs(count - expected) < 0.25 * expected for count in counts.values()), counts


@pytest.mark.parametrize("seed", [10**18, -(2**62 - 1)])
def test_seeds_reach_as_far_as_the_render_tools(render_tool, tmp_path, seed):
    take = voice(0.5, 16000, seed=9)
    write_float_wav(tmp_path / "in.wav", take, 16000)
    assert render_tool("--bits", "32", "--seed", seed, "--set", "dropouts=80", tmp_path / "in.wav", "-o",
                       tmp_path / "out.wav").returncode == 0
    output, _ = linebird.render(take, 16000, seed=seed, dropouts=80)
    assert output.tobytes() == read_float_wav(tmp_path / "out.wav")[0].tobytes()

    beyond = seed + 2**62 if seed > 0 else seed - 1
    refused = render_tool("--seed", beyond, tmp_path / "in.wav", "-o", tmp_path / "refused.wav")
    with pytest.raises(ValueError) as raised:
        linebird.render(take, 16000, seed=beyond)
    range_words = "a whole number from -4611686018427387903 to 4611686018427387903"
    assert refused.returncode == 2 and range_words in refused.stderr and range_words in str(raised.value)


@pytest.mark.parametrize("codec", ["G.711", "GSM"])
def test_a_real_codec_renders_aligned_and_its_lost_and_damaged_packets_are_counted(render_tool, tmp_path, codec):
    rate = 48000
    take = voice(4.0, rate)
    write_float_wav(tmp_path / "in.wav", take, rate)
    args = ["--bits", 32, "--seed", 5, "--set", "type=Mobile", "--set", f"codec={codec}", "--set", "dropouts=100",
            "--status", tmp_path / "status.csv", "--manifest", tmp_path / "m.jsonl", "--packets", tmp_path / "p.csv"]
    assert render_tool(*args, tmp_path / "in.wav", "-o", tmp_path / "out.wav").returncode == 0

    output, rows, packets, call = linebird.render(take, rate, seed=5, type="Mobile", codec=codec, dropouts=100,
                                                  packets=True, call=True)
    expected, _ = read_float_wav(tmp_path / "out.wav")
    assert output.shape == take.shape and output.tobytes() == expected.tobytes()

    record = json.loads((tmp_path / "m.jsonl").read_text())
    frames = record["frames"]
    assert record["parameters"]["codec"] == codec
    assert call == record["call"]
    # Each row is a packet's 20-ms slot where its voice is heard; the line carries a packet or two
    # beyond the output's end, which have no row. A poor connection is a damaged packet, or one the
    # decoder is still recovering with after a loss.
    with open(tmp_path / "status.csv", newline="") as f:
        table = list(csv.DictReader(f))
    assert [(r["start"], r["end"], r["label"]) for r in table] == [
        (f"{r[0]:.6f}", f"{r[1]:.6f}", ("on call", "signal lost", "poor connection")[r[2]]) for r in rows]
    lost = sum(1 for r in table if r["label"] == "signal lost")
    poor = sum(1 for r in table if r["label"] == "poor connection")
    assert lost > 0 and 0 <= frames["lost codec frames"] - lost <= 3
    assert 0 < frames["damaged codec frames"] <= poor + 3

    # The packet log: a row for each row of the status table, over the same stretch, the packet's
    # fate the row's label; the array gives the very same rows.
    with open(tmp_path / "p.csv", newline="") as f:
        log = list(csv.DictReader(f))
    def label(r):
        if r["fate"] == "lost":
            return "signal lost"
        return "poor connection" if r["fate"] == "damaged" or r["decoder"] == "recovering" else "on call"
    assert [(r["file"], r["start"], r["end"], label(r)) for r in log] == [
        ("out.wav", r["start"], r["end"], r["label"]) for r in table]
    assert packets.dtype == linebird.PACKET_DTYPE
    def time(field):
        return float(field) if field else None
    assert [(int(r["packet"]), float(r["start"]), float(r["end"]), r["link"], r["fate"], r["hit"], r["decoder"],
             time(r["voice"]), time(r["sent"]), time(r["arrived"]), time(r["stretch"])) for r in log] == [
                 tuple(None if isinstance(v, float) and np.isnan(v) else v for v in row) for row in packets.tolist()]
    # With the packets' timing fixed, each is heard in its slot as it was spoken, and leaves once it
    # is full.
    assert np.all(packets["stretch"] == 1.0)
    assert np.allclose(packets["start"][1:], packets["voice"][1:], atol=1 / rate)
    assert np.all(packets["sent"] > packets["voice"])
    assert np.array_equal(packets["packet"], np.arange(len(packets)) + packets["packet"][0])
    for r in log:
        assert (r["link"] == "lost") == (r["fate"] == "lost")
        assert (r["fate"] == "lost") <= (r["decoder"] == "concealed")
        assert r["decoder"] in ("decoded", "concealed", "recovering")
        assert (r["hit"] != "") == (r["fate"] == "damaged")
    assert {r["hit"] for r in log} - {""} <= ({"late"} if codec == "G.711" else {"Ia", "Ib", "II"})


@pytest.mark.parametrize("codec", ["AMR-NB", "Opus"])
def test_with_dtx_a_pause_s_packets_are_not_sent_and_are_counted_and_logged_on_call(render_tool, tmp_path, codec):
    rate = 16000
    take = np.concatenate([voice(1.5, rate), np.zeros(2 * rate, np.float32), voice(1.5, rate, seed=1)])
    write_float_wav(tmp_path / "in.wav", take, rate)
    args = ["--bits", 32, "--seed", 5, "--set", f"codec={codec}", "--set", "dtx=On", "--set", "dropouts=60",
            "--status", tmp_path / "status.csv", "--manifest", tmp_path / "m.jsonl"]
    assert render_tool(*args, tmp_path / "in.wav", "-o", tmp_path / "out.wav").returncode == 0

    output, rows, packets = linebird.render(take, rate, seed=5, codec=codec, dtx="On", dropouts=60, packets=True)
    assert output.tobytes() == read_float_wav(tmp_path / "out.wav")[0].tobytes()
    unsent = packets[packets["fate"] == "unsent"]
    frames = json.loads((tmp_path / "m.jsonl").read_text())["frames"]
    assert 40 < len(unsent) <= frames["unsent codec frames"] <= len(unsent) + 3
    # Only in the pause, whatever link they would have crossed; the far end hears the call go on.
    assert (unsent["start"] > 1.5).all() and (unsent["end"] < 3.6).all()
    assert (unsent["link"] != "good").any()
    assert set(unsent["hit"]) == {""} and set(unsent["decoder"]) == {"decoded"}
    labels = {start: label for start, _, _, label in rows.tolist()}
    assert {labels[start] for start in unsent["start"]} == {"on call"}

    _, _, without = linebird.render(take, rate, seed=5, codec=codec, dropouts=60, packets=True)
    assert "unsent" not in set(without["fate"])


def test_every_codec_s_call_is_rated_in_the_manifest_and_loss_lowers_its_rating(render_tool, tmp_path):
    rate = 16000
    write_float_wav(tmp_path / "in.wav", voice(3.0, rate), rate)
    for codec in linebird.codecs():
        ratings = []
        for dropouts in (0, 80):
            manifest = tmp_path / f"{codec['name']}-{dropouts}.jsonl"
            assert render_tool("--seed", 3, "--set", f"codec={codec['name']}", "--set", f"dropouts={dropouts}",
                               "--manifest", manifest, tmp_path / "in.wav", "-o", tmp_path / "out.wav").returncode == 0
            call = json.loads(manifest.read_text())["call"]
            wide = codec["sample_rate"] == 16000
            assert call["R scale"] == ("G.107.1" if wide else "G.107"), codec
            assert 1.0 <= call["MOS"] <= 4.5 and call["one-way delay ms"] > 20.0
            if dropouts == 0:
                assert call["loss rate"] == 0.0 and call["mean burst"] == 0.0 and call["burst ratio"] == 1.0
            else:
                assert 0.0 < call["loss rate"] < 1.0 and call["mean burst"] >= 1.0
            ratings.append(call["R"])
        # A clean call rates near the codec's own ceiling; the broken one far below it.
        assert ratings[0] > (70.0 if wide else 55.0) and ratings[1] < ratings[0] - 10.0, (codec["name"], ratings)

def test_a_call_that_crosses_to_a_second_codec_renders_alike_everywhere_and_keeps_the_first_codec_s_rows(
        render_tool, tmp_path):
    rate = 48000
    take = voice(3.0, rate)
    write_float_wav(tmp_path / "in.wav", take, rate)
    args = ["--bits", 32, "--seed", 5, "--set", "type=Mobile", "--set", "codec=AMR-NB", "--set", "bridge=G.729",
            "--set", "dropouts=60", "--manifest", tmp_path / "m.jsonl"]
    assert render_tool(*args, tmp_path / "in.wav", "-o", tmp_path / "out.wav").returncode == 0
    settings = dict(seed=5, type="Mobile", codec="AMR-NB", dropouts=60, packets=True, call=True)
    output, rows, packets, call = linebird.render(take, rate, bridge="G.729", **settings)
    assert output.tobytes() == read_float_wav(tmp_path / "out.wav")[0].tobytes()
    record = json.loads((tmp_path / "m.jsonl").read_text())
    assert record["parameters"]["bridge"] == "G.729" and call == record["call"]
    assert call["second codec"] == "G.729" and call["second mode"] == "8k"

    # The rows and the packets are the first codec's, whose link loses them, lined up with the
    # output as without the second codec; the call pays for G.729's impairment and its delay.
    alone, alone_rows, alone_packets, alone_call = linebird.render(take, rate, **settings)
    assert "second codec" not in alone_call
    # (As text, since a lost packet's arrival is NaN, which equals nothing.)
    assert rows.tolist() == alone_rows.tolist() and str(packets.tolist()) == str(alone_packets.tolist())
    # The longer line carries a packet or two more past the input's end to bring its voice out.
    assert call["loss rate"] == pytest.approx(alone_call["loss rate"], abs=0.02) and call["loss rate"] > 0.0
    assert call["one-way delay ms"] > alone_call["one-way delay ms"] + 20.0
    assert call["R"] < alone_call["R"] - 11.0
    assert not np.array_equal(output, alone)


def test_the_packet_log_of_the_modelled_codec_is_its_header_and_a_resumed_run_keeps_earlier_rows(
        render_tool, tmp_path):
    rate = 16000
    for name, seed in (("a.wav", 1), ("b.wav", 2), ("c.wav", 3)):
        write_float_wav(tmp_path / name, voice(1.0, rate, seed=seed), rate)
    inputs = [tmp_path / name for name in ("a.wav", "b.wav", "c.wav")]
    modelled = render_tool("--packets", tmp_path / "modelled.csv", *inputs, "-d", tmp_path / "modelled")
    assert modelled.returncode == 0
    assert (tmp_path / "modelled.csv").read_text() == \
        "file,packet,start,end,link,fate,hit,decoder,voice,sent,arrived,stretch\n"
    assert len(linebird.render(voice(1.0, rate), rate, packets=True)[2]) == 0

    args = ["--set", "codec=AMR-NB", "--set", "dropouts=80", "--packets", tmp_path / "p.csv", *inputs,
            "-d", tmp_path / "out"]
    assert render_tool(*args).returncode == 0
    whole = (tmp_path / "p.csv").read_text()
    assert {line.split(",")[0] for line in whole.splitlines()[1:]} == {"a.wav", "b.wav", "c.wav"}
    (tmp_path / "out" / "b.wav").unlink()
    resumed = render_tool(*args, "--skip-existing")
    assert resumed.returncode == 0 and "made again" not in resumed.stderr
    assert (tmp_path / "p.csv").read_text() == whole
    # Without the log, the files stay as they are and their inputs are played again for their rows.
    (tmp_path / "p.csv").unlink()
    again = render_tool(*args, "--skip-existing")
    assert again.returncode == 0 and "made again" in again.stderr
    assert (tmp_path / "p.csv").read_text() == whole


def test_factory_presets_render_by_name_as_linebird_render_renders_them(render_tool, tmp_path):
    listing = render_tool("--list").stdout
    names = [p["name"] for p in linebird.presets()]

    def spelt(value):  # as a shell passes it to --set
        return (f'"{value}"' if " " in value else value) if isinstance(value, str) else f"{value:g}"
    assert len(names) >= 20 and listing.split("Factory presets")[1].split("\n")[1:-1] == [
        f"  {p['name']:<26} " + " ".join(f"{name}={spelt(value)}" for name, value in p["settings"].items())
        for p in linebird.presets()]

    rate = 48000
    take = voice(1.0, rate)
    write_float_wav(tmp_path / "in.wav", take, rate)
    for preset in linebird.presets()[:3] + [p for p in linebird.presets() if "codec" in p["settings"]][:2]:
        name = preset["name"]
        # The name in another case, as a user types it; then the same settings given one by one.
        out = tmp_path / "by-name.wav"
        assert render_tool("--bits", 32, "--preset", name.upper(), tmp_path / "in.wav", "-o", out).returncode == 0
        expected, _ = read_float_wav(out)
        by_name, _ = linebird.render(take, rate, preset=name.lower())
        by_settings, _ = linebird.render(take, rate, **preset["settings"])
        assert by_name.tobytes() == expected.tobytes() == by_settings.tobytes(), name
        # Settings after the preset change it, as --set after --preset does.
        quieter, _ = linebird.render(take, rate, preset=name, output=-6)
        assert not np.array_equal(quieter, by_name)

    with pytest.raises(ValueError, match="no factory preset"):
        linebird.render(take, rate, preset="Tin Can Telephone")


@pytest.mark.parametrize("beside, name", [
    # what stands in the working folder under the name, and the name given
    ("a folder", "Megaphone"),  # the -d folder a run with --preset Megaphone writes
    ("a preset file", "megaphone"),
    ("a preset file", "saved/megaphone"),
])
def test_a_preset_is_read_as_linebird_render_reads_it(render_tool, tmp_path, monkeypatch, beside, name):
    rate = 16000
    take = voice(0.5, rate)
    write_float_wav(tmp_path / "in.wav", take, rate)
    saved = {"type": "Walkie", "quality": 33}
    if beside == "a folder":
        (tmp_path / name).mkdir()
        settings = next(p["settings"] for p in linebird.presets() if p["name"] == "Megaphone")
    else:
        (tmp_path / name).parent.mkdir(exist_ok=True)
        save = [a for key, value in saved.items() for a in ("--set", f"{key}={value}")]
        assert render_tool(*save, "--save-preset", tmp_path / name).returncode == 0
        settings = saved
    assert render_tool("--bits", 32, "--preset", name, "in.wav", "-o", "out.wav", cwd=tmp_path).returncode == 0
    expected, _ = read_float_wav(tmp_path / "out.wav")

    monkeypatch.chdir(tmp_path)
    for preset in (name, pathlib.Path(name)):
        by_preset, _ = linebird.render(take, rate, preset=preset)
        assert by_preset.tobytes() == expected.tobytes() == linebird.render(take, rate, **settings)[0].tobytes()
        streamed = linebird.Line(rate, 1, preset=preset).process(take)
        assert streamed.tobytes() == linebird.Line(rate, 1, **settings).process(take).tobytes()


def test_a_factory_preset_renders_the_same_from_its_vst3_preset_file_and_from_an_xml_file(render_tool, tmp_path):
    # The .vstpreset the build writes for VST3 hosts, and the XML --save-preset writes of the preset.
    rate = 16000
    take = voice(0.5, rate)
    vst3 = os.path.join(os.environ["LINEBIRD_VST3_PRESETS"], "2G Call.vstpreset")
    xml = tmp_path / "2g.xml"
    assert render_tool("--preset", "2G Call", "--save-preset", xml).returncode == 0
    by_name, _ = linebird.render(take, rate, preset="2G Call")
    streamed = linebird.Line(rate, 1, preset="2G Call").process(take)
    for preset in (vst3, xml):
        assert linebird.render(take, rate, preset=preset)[0].tobytes() == by_name.tobytes()
        assert linebird.Line(rate, 1, preset=preset).process(take).tobytes() == streamed.tobytes()


@pytest.mark.parametrize("preset, words", [
    ("", "an empty name names no preset"),
    ("   ", "an empty name names no preset"),
    ("Tin Can Telephone", "no factory preset has that name either (see linebird.presets())"),
    (".", "not a regular file; no factory preset"),
])
def test_a_preset_named_by_nothing_or_by_neither_file_nor_factory_preset_is_refused(preset, words):
    for make in (lambda: linebird.render(GOOD, 48000, preset=preset), lambda: linebird.Line(48000, 1, preset=preset)):
        with pytest.raises(ValueError) as raised:
            make()
        assert words in str(raised.value)


def test_without_the_codecs_module_a_real_codec_raises_and_the_modelled_line_still_renders(tmp_path):
    # The package as installed, less the module its real codecs come from: a fresh interpreter, since
    # this one has the module loaded already.
    package = tmp_path / "linebird"
    shutil.copytree(pathlib.Path(linebird.__file__).parent, package,
                    ignore=shutil.ignore_patterns("linebird-codecs.so.*", "__pycache__"))
    script = """
import numpy as np, linebird
audio = np.zeros(4800, np.float32)
assert linebird.render(audio, 48000)[0].shape == (4800,)
for make in (lambda: linebird.render(audio, 48000, codec="GSM"), lambda: linebird.Line(48000, 1, codec="GSM")):
    try:
        make()
        print("no error")
    except RuntimeError as error:
        print("RuntimeError:", str(error).splitlines()[0])
"""
    # In the copy's folder, since a script given with -c imports first from where it runs.
    used = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60,
                          cwd=tmp_path, env={**os.environ, "PYTHONPATH": str(tmp_path)})
    assert used.returncode == 0, used.stderr
    lines = used.stdout.splitlines()
    assert len(lines) == 2 and all("linebird-codecs.so" in line and "could not be loaded" in line
                                   for line in lines), used.stdout


def test_the_readme_dataloader_renders_in_its_workers_what_the_render_tool_renders(render_tool, tmp_path):
    pytest.importorskip("torch")
    soundfile = pytest.importorskip("soundfile")
    readme = (pathlib.Path(__file__).resolve().parents[2] / "README.md").read_text()
    example = readme.split("    # A dataset of speaker folders in PyTorch's DataLoader")[1]
    example = "\n".join(line[4:] for line in example.split("    # linebird-render's batches")[0].splitlines()[1:])
    (tmp_path / "example.py").write_text(example)
    clips = []
    for i, name in enumerate(["spk1/001.wav", "spk1/002.wav", "spk2/001.wav"]):
        clips.append(tmp_path / "clips" / name)
        clips[-1].parent.mkdir(parents=True, exist_ok=True)
        write_float_wav(clips[-1], voice(0.3, 16000, seed=i), 16000)
    ran = subprocess.run([sys.executable, "example.py"], cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert ran.returncode == 0, ran.stderr
    assert render_tool("--seed", "7", "--vary", "type=Mobile,Internet,Walkie", "--vary", "dropouts=10:80", *clips,
                       "-d", tmp_path / "tool").returncode == 0
    for clip in clips:
        key = clip.relative_to(tmp_path / "clips")
        assert np.array_equal(soundfile.read(tmp_path / "degraded" / key, dtype="float32")[0],
                              read_float_wav(tmp_path / "tool" / key)[0])
    assert len((tmp_path / "manifest.jsonl").read_text().splitlines()) == 3
