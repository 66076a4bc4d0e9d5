#!/usr/bin/env python3
"""The README's map of what a run refuses, held against the messages of src/.

Every string literal of src/ that holds "not available in this build" or "not solved in
this build" (adjacent literals joined, as the compiler joins them) needs its row in the
map, and every message row of the map needs a literal that prints it. A plain literal is
matched by a row of the same text. A formatted literal ("Drawing of %s is not available
in this build.") heads the rows of its forms in the map; each form must read as the
literal with its %-fields taken as wildcards, and a form matches no other literal, so a
wide literal such as "%s are not available in this build." keeps no stale row of another
family alive.

Usage: unbuilt_map_test.py SOURCE_TREE (the folder that holds README.md and src/).
Prints each mismatch and exits 1 when there is one.
"""
import pathlib
import re
import sys

PHRASES = ("not available in this build", "not solved in this build")
SOURCE_SUFFIXES = {".cpp", ".cc", ".h", ".hpp", ".inc"}
MAP_HEADING = "## What a run refuses"
FORM_MARK = "↳"
FIELD = re.compile(r"%(?:%|[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcsp])")
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "'": "'", "\\": "\\", "?": "?", "0": "\0"}


# ---- the literals of the sources ----

def decode(body):
    """The characters of a literal's body, its simple escapes replaced."""
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), "\\" + m.group(1)), body)


def string_literals(text):
    """(line, text) of every string literal outside comments, adjacent literals joined."""
    found = []          # [line, text, end offset] of each joined literal
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "'" and not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            # A character literal; a quote inside a number (1'000) is a digit separator.
            m = re.compile(r"'(?:\\.|[^'\\\n])*'").match(text, i)
            i = m.end() if m else i + 1
        elif c == '"' or (c == "R" and text.startswith('R"', i)):
            start_line = line
            if c == "R":
                m = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.S).match(text, i)
                body, i2 = (m.group(2), m.end()) if m else ("", i + 2)
            else:
                m = re.compile(r'"((?:\\.|[^"\\\n])*)"').match(text, i)
                body, i2 = (decode(m.group(1)), m.end()) if m else ("", i + 1)
            line += text.count("\n", i, i2)
            joined = found and text[found[-1][2]:i].strip() == ""
            if joined:
                found[-1][1] += body
                found[-1][2] = i2
            else:
                found.append([start_line, body, i2])
            i = i2
        else:
            i += 1
    return [(at, body) for at, body, _ in found]


def source_messages(src):
    """{message: [file:line, ...]} of every literal that holds one of the phrases."""
    messages = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for line, body in string_literals(text):
            if any(p in body for p in PHRASES):
                message = body.strip()
                place = f"{path.relative_to(src.parent)}:{line}"
                messages.setdefault(message, []).append(place)
    return messages


def is_formatted(message):
    return any(m.group(0) != "%%" for m in FIELD.finditer(message))


def pattern_of(literal):
    """The literal as a regular expression, each %-field a wildcard."""
    parts, last = [], 0
    for m in FIELD.finditer(literal):
        parts.append(re.escape(literal[last:m.start()]))
        parts.append("%" if m.group(0) == "%%" else ".+")
        last = m.end()
    parts.append(re.escape(literal[last:]))
    return re.compile("".join(parts))


# ---- the rows of the README map ----

class ReadmeMap:
    def __init__(self):
        self.plain = {}       # message: line
        self.families = {}    # literal: (line, [(form, line), ...])
        self.unreadable = []  # (line, row)


def map_section(lines):
    """(line number, line) of the map section: its heading to the next heading of its level."""
    inside = False
    for number, line in enumerate(lines, 1):
        if line.startswith("## "):
            inside = line.strip() == MAP_HEADING
        elif inside:
            yield number, line


def readme_map(readme):
    found = ReadmeMap()
    family = None
    for number, line in map_section(readme.read_text(encoding="utf-8").splitlines()):
        if not line.startswith("|"):
            continue
        cell = line.split("|")[1].strip()
        if cell in ("message", "") or set(cell) <= set("-: "):
            continue
        quoted = re.fullmatch(r'(?:(' + FORM_MARK + r')\s*)?"(.*)"', cell)
        literal = re.fullmatch(r"`(.*)`", cell)
        if quoted and quoted.group(1):
            if family is None:
                found.unreadable.append((number, cell))
            else:
                found.families[family][1].append((quoted.group(2), number))
        elif quoted:
            family = None
            found.plain[quoted.group(2)] = number
        elif literal and is_formatted(literal.group(1)):
            family = literal.group(1)
            found.families[family] = (number, [])
        else:
            found.unreadable.append((number, cell))
    return found


# ---- the comparison ----

def mismatches(messages, table):
    problems = []
    for message, places in sorted(messages.items()):
        if is_formatted(message):
            if message not in table.families:
                problems.append(f"no family in the README map for the literal {message!r} ({places[0]})")
        elif message not in table.plain:
            problems.append(f"no row in the README map for {message!r} ({places[0]})")
    for message, line in sorted(table.plain.items(), key=lambda item: item[1]):
        if message not in messages:
            problems.append(f"README.md:{line}: no literal in src/ prints {message!r}")
    for literal, (line, forms) in sorted(table.families.items(), key=lambda item: item[1][0]):
        if literal not in messages:
            problems.append(f"README.md:{line}: no literal in src/ is {literal!r}")
            continue
        if not forms:
            problems.append(f"README.md:{line}: the family {literal!r} lists no form")
        pattern = pattern_of(literal)
        for form, form_line in forms:
            if not pattern.fullmatch(form):
                problems.append(f"README.md:{form_line}: {form!r} is not a form of {literal!r}")
    for line, cell in table.unreadable:
        problems.append(f"README.md:{line}: a map row that is neither a message, a family nor a form: {cell}")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    tree = pathlib.Path(argv[1])
    messages = source_messages(tree / "src")
    table = readme_map(tree / "README.md")
    if not messages or not (table.plain or table.families):
        print(f"nothing to compare: {len(messages)} messages in src/, an empty map in README.md")
        return 1
    problems = mismatches(messages, table)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
