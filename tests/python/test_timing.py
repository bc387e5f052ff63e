"""The packets' timing as the map from the input's time to the output's, over jumpy networks."""

import csv
import math

import numpy as np
import pytest

import linebird
from conftest import write_float_wav

RATE = 48000
PACKET = 0.02
# A clean line for clicks: no gate or leveler to swallow the first ones, no noise to peak above them.
# An internet call's band filter delays a click's peak by about 0.1 ms.
CLEAN = dict(type="Internet", noise=0, gate=0, leveler=0)


def click_train(seconds, every=0.25, first=0.2871):
    """1-ms bursts of a 2-kHz tone at -6 dBFS in silence, and their centres."""
    audio = np.zeros(int(seconds * RATE), np.float32)
    times = np.arange(first, seconds - 0.3, every)
    n = np.arange(-RATE // 2000, RATE // 2000 + 1)
    burst = 0.5 * np.cos(np.pi * n / (RATE // 1000)) ** 2 * np.cos(2 * np.pi * 2000 * n / RATE)
    for centre in np.round(times * RATE).astype(int):
        audio[centre + n] = burst
    return audio, times


def envelope(samples):
    """The samples' envelope: the magnitude of their analytic signal."""
    spectrum = np.fft.fft(samples)
    weights = np.zeros(len(samples))
    weights[0] = 1.0
    weights[1:(len(samples) + 1) // 2] = 2.0
    if len(samples) % 2 == 0:
        weights[len(samples) // 2] = 1.0
    return np.abs(np.fft.ifft(spectrum * weights))


def mapped(packets, t):
    """Where the packets say input time t is heard in the output, and the row of the packet whose voice
    held it; None for a time no packet's row holds."""
    k = int(np.searchsorted(packets["voice"], t, side="right")) - 1
    if k < 0 or t >= packets["voice"][k] + PACKET:
        return None, None
    row = packets[k]
    return row["start"] + (t - row["voice"]) * row["stretch"], k


def click_errors(output, packets, times):
    """For each click whose packet and its neighbours were decoded (a concealed neighbour may repeat
    it), the click's peak in the output less where the map puts it, in seconds; infinite for a click
    the map has no place for."""
    decoded = {int(r["packet"]) for r in packets if r["decoder"] != "concealed"}
    errors = []
    for t in times:
        at, k = mapped(packets, t)
        if at is None:
            errors.append(np.inf)
            continue
        if not {int(packets[k]["packet"]) + j for j in (-1, 0, 1)} <= decoded:
            continue
        lo, hi = int((at - PACKET) * RATE), int((at + PACKET) * RATE)
        errors.append((lo + int(np.argmax(envelope(output[lo:hi].astype(np.float64))))) / RATE - at)
    return np.array(errors)


@pytest.mark.parametrize("codec,jitter", [("G.711", 30), ("G.711", 60), ("Opus", 30), ("Opus", 60)])
def test_a_click_train_through_a_jumpy_line_is_heard_where_the_packets_map_it(codec, jitter):
    audio, times = click_train(30.0)
    output, _, packets = linebird.render(audio, RATE, seed=11, codec=codec, jitter=jitter, packets=True, **CLEAN)
    # The buffer moved the voice: packets played away from their slots, stretched and squeezed.
    assert np.ptp(packets["start"][1:] - packets["voice"][1:]) > 0.005
    assert np.any(packets["stretch"] > 1.0) and np.any(packets["stretch"] < 1.0)
    errors = click_errors(output, packets, times)
    assert len(errors) >= 0.8 * len(times), f"{len(errors)} of {len(times)} clicks checked"
    placed = errors[np.isfinite(errors)]
    assert np.abs(errors).max() <= 0.001, (
        f"{len(errors)} clicks checked: {len(errors) - len(placed)} in no packet's row, "
        f"{np.sum(np.abs(placed) > 0.001)} off by more than 1 ms, the worst by {np.abs(placed).max() * 1e3:.2f} ms")


@pytest.mark.parametrize("codec", ["G.711", "Opus"])
def test_without_jitter_the_map_is_the_identity_and_the_clicks_are_where_they_were(codec):
    audio, times = click_train(5.0)
    output, _, packets = linebird.render(audio, RATE, seed=11, codec=codec, packets=True, **CLEAN)
    assert np.all(packets["stretch"] == 1.0)
    assert np.allclose(packets["start"][1:], packets["voice"][1:], atol=1 / RATE)
    assert np.allclose([mapped(packets, t)[0] for t in times], times, atol=1e-6)
    errors = click_errors(output, packets, times)
    assert len(errors) == len(times) and np.abs(errors).max() <= 0.001


def test_through_the_playout_buffer_the_packet_log_gives_the_arrays_times_and_rows_that_tile_the_output(
        render_tool, tmp_path):
    audio, _ = click_train(10.0)
    write_float_wav(tmp_path / "in.wav", audio, RATE)
    settings = dict(codec="G.711", jitter=60, dropouts=40, **CLEAN)
    args = [a for name, value in settings.items() for a in ("--set", f"{name}={value}")]
    assert render_tool("--seed", 11, *args, "--packets", tmp_path / "p.csv", "--status", tmp_path / "s.csv",
                       tmp_path / "in.wav", "-o", tmp_path / "out.wav").returncode == 0
    _, status, packets = linebird.render(audio, RATE, seed=11, packets=True, **settings)
    with open(tmp_path / "p.csv", newline="") as f:
        log = list(csv.DictReader(f))
    assert len(log) == len(packets) == len(status)
    for row, packet in zip(log, packets):
        for field in ("voice", "sent", "arrived", "stretch"):
            logged = float(row[field]) if row[field] else math.nan
            assert logged == packet[field] or (math.isnan(logged) and math.isnan(packet[field])), (row, field)

    # The rows tile the output, and the status table is theirs.
    assert packets["start"][0] == 0.0 and packets["end"][-1] == pytest.approx(len(audio) / RATE, abs=1e-6)
    assert np.array_equal(packets["start"][1:], packets["end"][:-1])
    assert np.array_equal(status["start"], packets["start"]) and np.array_equal(status["end"], packets["end"])
    assert np.any(packets["hit"] == "late")


@pytest.mark.parametrize("jitter", [0, 40])
def test_a_packet_lost_on_the_way_never_arrived_and_one_delivered_arrived_after_it_was_sent(jitter):
    audio, _ = click_train(10.0)
    _, _, packets = linebird.render(audio, RATE, seed=11, codec="G.711", jitter=jitter, dropouts=60, packets=True,
                                    **CLEAN)
    lost, delivered = packets["fate"] == "lost", packets["fate"] == "delivered"
    assert np.any(lost) and np.all(np.isnan(packets["arrived"][lost]))
    assert np.all(packets["arrived"][delivered] >= packets["sent"][delivered])
    assert np.all(packets["sent"] > packets["voice"])
