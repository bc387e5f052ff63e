#!/usr/bin/python3
"""Writes the parameters into the package's type stubs from the module itself, so that an editor
offers every setting by its ID, with its range and default, and a type checker knows them:

    PYTHONPATH=build/python /usr/bin/python3 tools/stub-parameters.py           rewrite the stubs
    /usr/bin/python3 tools/stub-parameters.py --check [STUB]                    only compare

In python/linebird/__init__.pyi it rewrites the keyword arguments between "# settings by ID" (or
"# variations by ID") and the line "# end of ..." after it, and the indented list under each
docstring line "Settings by ID, ...:". --check changes nothing and fails, showing the difference,
when the stub (by default the one beside the imported linebird) lists other parameters than the
module has.
"""

import argparse
import difflib
import pathlib
import re
import sys

import linebird

STUB = pathlib.Path(__file__).resolve().parent.parent / "python" / "linebird" / "__init__.pyi"

ARGUMENTS = re.compile(r"^( *)# (settings|variations) by ID\n.*?^ *# end of \2 by ID\n", re.MULTILINE | re.DOTALL)
LISTING = re.compile(r"^( *)(Settings by ID, [^\n]*:)\n(?:\1    [^\n]*\n)*", re.MULTILINE)
TYPES = {"settings": "_Setting", "variations": "_Variation"}


def number(value):
    return f"{value:g}"


def described(parameter):
    """As linebird-render --list shows a parameter: its choices or its range, and its default."""
    if parameter["choices"]:
        span = ", ".join(parameter["choices"])
        default = parameter["choices"][int(parameter["default"])]
    else:
        unit = f" {parameter['unit']}" if parameter["unit"] else ""
        span = f"{number(parameter['min'])} to {number(parameter['max'])}{unit}"
        default = f"{number(parameter['default'])}{unit}"
    return f"{span} (default {default})"


def stub_text(text, parameters):
    width = max(len(parameter["id"]) for parameter in parameters) + 2

    def arguments(match):
        indent, kind = match.group(1), match.group(2)
        lines = [f"{indent}# {kind} by ID\n"]
        lines += [f"{indent}{parameter['id']}: {TYPES[kind]} = ...,\n" for parameter in parameters]
        return "".join(lines + [f"{indent}# end of {kind} by ID\n"])

    def listing(match):
        indent, heading = match.group(1), match.group(2)
        lines = [f"{indent}{heading}\n"]
        lines += [f"{indent}    {parameter['id']:<{width}}{described(parameter)}\n" for parameter in parameters]
        return "".join(lines)

    return LISTING.sub(listing, ARGUMENTS.sub(arguments, text))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare only, and fail on a difference")
    parser.add_argument("stub", nargs="?", type=pathlib.Path,
                        help="the stub (default: the source tree's, or with --check the one beside linebird)")
    options = parser.parse_args()
    stub = options.stub or (pathlib.Path(linebird.__file__).with_suffix(".pyi") if options.check else STUB)

    text = stub.read_text(encoding="utf-8")
    if not ARGUMENTS.search(text) or not LISTING.search(text):
        sys.exit(f"{stub}: no parameters to write (no '# settings by ID' or 'Settings by ID, ...:')")
    written = stub_text(text, linebird.parameters())
    if written == text:
        return 0
    if options.check:
        sys.stdout.writelines(difflib.unified_diff(text.splitlines(True), written.splitlines(True),
                                                   str(stub), "as the module's parameters give it"))
        print(f"{stub} lists other parameters than linebird {linebird.__version__} has: "
              "run tools/stub-parameters.py on a build and commit the stubs", file=sys.stderr)
        return 1
    stub.write_text(written, encoding="utf-8")
    print(f"wrote the parameters into {stub}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
