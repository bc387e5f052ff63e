"""Checks what an LV2 host learns about VX Linebird from its bundle.

usage: lv2info_check.py LV2INFO_OUTPUT TRIPLES_NT PRESET_NAMES

LV2INFO_OUTPUT is `lv2info urn:vexmoor:linebird`, PRESET_NAMES the factory
presets' names as linebird-render lists them, TRIPLES_NT the bundle's
Turtle data as N-Triples (serdi). JUCE 7.0.5 exposes the parameters as LV2
patch parameters (patch:writable, set through the atom "in" port), not as
control ports, and lv2info does not list those: they are read from the data.
"""

import re
import sys

URI = "urn:vexmoor:linebird"
LV2 = "http://lv2plug.in/ns/lv2core#"
ATOM = "http://lv2plug.in/ns/ext/atom#"
PATCH = "http://lv2plug.in/ns/ext/patch#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"

# id: (minimum, maximum, default or None, choice labels / choice count or None), in host order
PERCENT = (0, 100, None, None)
SWITCH = (0, 1, 0, ["Off", "On"])
REAL_CODECS = ["G.711", "GSM", "AMR-NB", "AMR-WB", "Opus", "Speex", "G.722", "G.729"]
PARAMETERS = {
    "bypass": (0, 1, 0, ["Active", "Bypass"]),
    "type": (0, 6, 1, 7),
    "quality": PERCENT,
    "dropouts": PERCENT,
    "gate": PERCENT,
    "leveler": PERCENT,
    "speaker": PERCENT,
    "noise": PERCENT,
    "noisemode": (0, None, None, 2),
    "mix": (0, 100, 100, None),
    "output": (-24, 12, 0, None),
    "codec": (0, 8, 0, ["Modelled"] + REAL_CODECS),
    "jitter": (0, 100, 0, None),
    "drift": (-100, 100, 0, None),
    "dtx": SWITCH,
    "fec": SWITCH,
    "bridge": (0, 8, 0, ["None"] + REAL_CODECS),
}
ORDER = list(PARAMETERS)

results = []


def check(ok, what):
    results.append(bool(ok))
    print(("ok     " if ok else "FAIL   ") + what)
    return ok


def parse_lv2info(text):
    """Header fields and ports: {index: {field: [values]}}."""
    header, ports = {}, {}
    current, key = header, None
    for line in text.splitlines():
        m = re.match(r"^\tPort (\d+):$", line)
        if m:
            current = ports.setdefault(int(m.group(1)), {})
            key = None
            continue
        m = re.match(r"^\t+([A-Z][A-Za-z ]*):\s*(.*)$", line)
        if m:
            key = m.group(1)
            current.setdefault(key, [])
            if m.group(2).strip():
                current[key].append(m.group(2).strip())
        elif key and line.strip():
            current[key].append(line.strip())
    return header, ports


def parse_ntriples(text):
    triples = []
    for line in text.splitlines():
        m = re.match(r'^(\S+) <([^>]*)> (.*) \.$', line)
        if not m:
            continue
        subject, predicate, obj = m.groups()
        lit = re.match(r'^"(.*)"(\^\^<[^>]*>|@\S+)?$', obj)
        obj = lit.group(1) if lit else obj.strip("<>")
        triples.append((subject.strip("<>"), predicate, obj))
    return triples


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def check_ports(header, ports):
    def has(port, field, value):
        return any(v.endswith(value) for v in port.get(field, []))

    audio_in = [i for i, p in ports.items() if has(p, "Type", "#AudioPort") and has(p, "Type", "#InputPort")]
    audio_out = [i for i, p in ports.items() if has(p, "Type", "#AudioPort") and has(p, "Type", "#OutputPort")]
    check(len(audio_in) == len(audio_out) and len(audio_in) in (1, 2),
          f"audio ports: {len(audio_in)} in, {len(audio_out)} out (mono or stereo, as many out as in)")

    control_in = [i for i, p in ports.items()
                  if has(p, "Type", "#AtomPort") and has(p, "Type", "#InputPort")
                  and has(p, "Designation", "lv2core#control")]
    check(len(control_in) == 1, "one atom input designated lv2:control carries the parameter messages")

    controls_in = sorted(p["Symbol"][0] for p in ports.values()
                         if has(p, "Type", "#ControlPort") and has(p, "Type", "#InputPort"))
    print(f"       control input ports: {', '.join(controls_in) or 'none'}")

    latency = [i for i, p in ports.items()
               if has(p, "Type", "#ControlPort") and has(p, "Type", "#OutputPort")
               and has(p, "Designation", "lv2core#latency")]
    reported = " ".join(header.get("Has latency", []))
    check(len(latency) == 1 and reported == f"yes, reported by port {latency[0]}",
          f"latency reported by a control output port ({reported or 'no'})")


def check_parameters(triples):
    plugin_writable = [o.rsplit(":", 1)[-1] for s, p, o in triples
                       if s == URI and p == PATCH + "writable" and o.startswith(URI + ":")]
    plugin_readable = {o.rsplit(":", 1)[-1] for s, p, o in triples
                       if s == URI and p == PATCH + "readable" and o.startswith(URI + ":")}
    check(plugin_writable == ORDER,
          f"patch:writable lists the {len(ORDER)} parameters in order ({' '.join(plugin_writable)})")
    check(plugin_readable == set(ORDER), "patch:readable lists the same parameters")

    def values(subject, predicate):
        return [o for s, p, o in triples if s == subject and p == predicate]

    for pid in ORDER:
        lo, hi, default, choices = PARAMETERS[pid]
        iri = f"{URI}:{pid}"
        problems = []
        if LV2 + "Parameter" not in values(iri, RDF + "type"):
            problems.append("not an lv2:Parameter")
        if values(iri, RDFS + "range") != [ATOM + "Float"]:
            problems.append("range is not atom:Float")
        if not values(iri, RDFS + "label"):
            problems.append("no label")
        got_lo = number((values(iri, LV2 + "minimum") or [None])[0])
        got_hi = number((values(iri, LV2 + "maximum") or [None])[0])
        got_default = number((values(iri, LV2 + "default") or [None])[0])
        if got_lo is None or got_hi is None or got_default is None:
            problems.append("minimum, maximum or default missing")
        else:
            if got_lo != lo or (hi is not None and got_hi != hi):
                problems.append(f"range {got_lo:g}..{got_hi:g}, want {lo:g}..{hi if hi is not None else '?'}")
            if default is not None and got_default != default:
                problems.append(f"default {got_default:g}, want {default:g}")
            if not got_lo <= got_default <= got_hi:
                problems.append(f"default {got_default:g} outside its range")

        if choices is not None:
            points = values(iri, LV2 + "scalePoint")
            labels = [(values(b, RDFS + "label") or ["?"])[0] for b in points]
            point_values = [number((values(b, RDF + "value") or [None])[0]) for b in points]
            want_count = len(choices) if isinstance(choices, list) else choices
            if LV2 + "enumeration" not in values(iri, LV2 + "portProperty"):
                problems.append("not marked lv2:enumeration")
            if len(points) != want_count:
                problems.append(f"{len(points)} scale points, want {want_count}")
            if isinstance(choices, list) and labels != choices:
                problems.append(f"scale point labels {labels}, want {choices}")
            if got_hi is not None and got_hi != got_lo + len(points) - 1:
                problems.append(f"maximum {got_hi:g} does not match {len(points)} choices")
            # a host sets the parameter to the chosen scale point's value, in the
            # parameter's own range: the values must be the choice indices
            if point_values != [float(i) for i in range(len(points))]:
                shown = ", ".join("?" if v is None else f"{v:g}" for v in point_values)
                problems.append(f"scale point values [{shown}] are not the choice indices 0..{len(points) - 1}")
        check(not problems, f"parameter {pid}" + (": " + "; ".join(problems) if problems else ""))


def check_presets(header, names):
    # Exactly the factory presets: no blank line for the plug-in's one unnamed program.
    listed = sorted(header.get("Presets", []))
    check(listed == sorted(names),
          f"lv2info lists the {len(names)} factory presets"
          + ("" if listed == sorted(names) else f" (extra: {sorted(set(listed) - set(names))},"
             f" missing: {sorted(set(names) - set(listed))})"))


def main():
    lv2info_text = open(sys.argv[1], encoding="utf-8").read()
    triples = parse_ntriples(open(sys.argv[2], encoding="utf-8").read())

    lines = lv2info_text.splitlines()
    check(bool(lines) and lines[0].strip() == URI, f"lv2info lists {URI}")
    header, ports = parse_lv2info(lv2info_text)
    check(header.get("Name") == ["VX Linebird"], f"plug-in name {header.get('Name')}")
    check(header.get("Class", [""])[0] == "Simulator Plugin", f"plug-in class {header.get('Class', [''])[0]}")
    check_ports(header, ports)
    check_parameters(triples)
    check_presets(header, open(sys.argv[3], encoding="utf-8").read().splitlines())

    failed = results.count(False)
    print(f"lv2info_check: {len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
