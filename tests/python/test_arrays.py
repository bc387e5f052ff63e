"""linebird.render, parameters() and line_types() as a user calls them, against linebird-render."""

import csv
import json

import numpy as np
import pytest

import linebird
from conftest import read_float_wav, voice, write_float_wav


def test_parameters_and_line_types_are_the_ones_the_render_tool_lists(render_tool):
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
    for layout in [np.asfortranarray(take), read_only, take.astype(np.float64), doubled[::2], take.tolist()]:
        output, _ = linebird.render(layout, 48000)
        assert output.tobytes() == expected.tobytes()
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
    ("integer samples", (GOOD.astype(np.int16), 48000), {}, TypeError, "float32 or float64"),
    ("complex samples", (GOOD.astype(np.complex64), 48000), {}, TypeError, "complex64"),
    ("object samples", (np.array([0.1, None]), 48000), {}, TypeError, "object"),
    ("text samples", ("voice.wav", 48000), {}, TypeError, "float32 or float64"),
    ("3-D audio", (GOOD.reshape(-1, 2, 1), 48000), {}, ValueError, "(frames, channels)"),
    ("three channels", (np.zeros((100, 3), np.float32), 48000), {}, ValueError, "one or two channels"),
    ("channels first", (np.zeros((2, 4800), np.float32), 48000), {}, ValueError, "one or two channels"),
    ("empty audio", (np.zeros(0, np.float32), 48000), {}, ValueError, "empty"),
    ("no frames", (np.zeros((0, 2), np.float32), 48000), {}, ValueError, "empty"),
    ("rate too low", (GOOD, 7999), {}, ValueError, "outside 8000 to 384000"),
    ("rate too high", (GOOD, 400000), {}, ValueError, "outside 8000 to 384000"),
    ("rate not a number", (GOOD, float("nan")), {}, ValueError, "outside"),
    ("rate as text", (GOOD, "48000"), {}, TypeError, "sample_rate"),
    ("unknown ID", (GOOD, 48000), {"volume": 3}, ValueError, "unknown parameter 'volume'"),
    ("value above range", (GOOD, 48000), {"mix": 100.5}, ValueError, "outside 0 to 100"),
    ("value below range", (GOOD, 48000), {"output": -30}, ValueError, "outside -24 to 12"),
    ("non-finite value", (GOOD, 48000), {"noise": float("inf")}, ValueError, "not a finite number"),
    ("NaN value", (GOOD, 48000), {"noise": np.float32("nan")}, ValueError, "not a finite number"),
    ("unknown choice", (GOOD, 48000), {"type": "Cable"}, ValueError, "not one of: Vintage"),
    ("text for a number", (GOOD, 48000), {"mix": "half"}, ValueError, "for mix"),
    ("value of no kind", (GOOD, 48000), {"mix": [50]}, TypeError, "number or a choice"),
    ("block of zero", (GOOD, 48000), {"block": 0}, ValueError, "1 to 65536"),
    ("block too large", (GOOD, 48000), {"block": 65537}, ValueError, "1 to 65536"),
    ("fractional block", (GOOD, 48000), {"block": 256.0}, TypeError, "block"),
    ("fractional seed", (GOOD, 48000), {"seed": 1.5}, TypeError, "seed"),
    ("seed out of range", (GOOD, 48000), {"seed": 2**63}, ValueError, "seed"),
    ("tail not a flag", (GOOD, 48000), {"tail": "yes"}, TypeError, "tail"),
]


@pytest.mark.parametrize("args, kwargs, error, words", [case[1:] for case in BAD_CALLS],
                         ids=[case[0] for case in BAD_CALLS])
def test_bad_input_raises_a_clear_error(args, kwargs, error, words):
    with pytest.raises(error) as raised:
        linebird.render(*args, **kwargs)
    assert words in str(raised.value)


def test_settings_take_choices_in_any_spelling_and_numbers_of_any_kind():
    take = voice(0.3, 16000)
    expected, _ = linebird.render(take, 16000, type="AM Radio", noisemode="Always", speaker=80, output=-6)
    for spelled in [dict(type="am-radio", noisemode="ALWAYS", speaker=80.0, output=np.float32(-6)),
                    dict(type=5, noisemode=True, speaker=np.int64(80), output="-6")]:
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


@pytest.mark.parametrize("variations, error, words", [
    (dict(volume="1:2"), ValueError, "unknown parameter 'volume'"),
    (dict(quality=(90, 10)), ValueError, "from low to high"),
    (dict(quality="10:120"), ValueError, "outside 0 to 100"),
    (dict(type=["Mobile", "Cable"]), ValueError, "not one of"),
    (dict(quality=50), TypeError, "a range"),
], ids=["unknown ID", "range backwards", "range beyond", "unknown choice", "no range or list"])
def test_bad_variations_raise_a_clear_error(variations, error, words):
    with pytest.raises(error) as raised:
        linebird.draw("clip.wav", **variations)
    assert words in str(raised.value)
