"""Prints the labelled choices an LV2 host finds in VX Linebird's data.

usage: lv2_choices.py TRIPLES_NT

TRIPLES_NT is the bundle's Turtle data as N-Triples (serdi). Every scale point
of every parameter comes out as one line: parameter id, the value the host
sends when the label is picked, and the label, separated by tabs.
"""

import sys

from lv2info_check import LV2, RDF, RDFS, URI, parse_ntriples


def main():
    triples = parse_ntriples(open(sys.argv[1], encoding="utf-8").read())

    def values(subject, predicate):
        return [o for s, p, o in triples if s == subject and p == predicate]

    for subject, predicate, point in triples:
        if predicate != LV2 + "scalePoint" or not subject.startswith(URI + ":"):
            continue
        pid = subject.rsplit(":", 1)[-1]
        for value in values(point, RDF + "value"):
            for label in values(point, RDFS + "label"):
                print(f"{pid}\t{value}\t{label}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
