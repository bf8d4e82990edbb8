#!/usr/bin/env python3
"""Holds the sysop's documents to the programs, from the source alone:

1. Every TOLVANE_* variable the programs name in their source is in the
   ENVIRONMENT section of tolvane(1) and somewhere in the sysop guide
   (TOLVANE_COM1, TOLVANE_COM5, ... are the one family TOLVANE_COMn).
2. Every manual page under man/ is in the guide's list of manual pages (the
   paragraph that names `man tolvane`), and in the SEE ALSO of every other
   page; neither names a page that is not there.
3. Every message the guide quotes is one the programs print: the quotes in
   the Troubleshooting headings, the report examples indented below them
   and in "The sandbox", and the operator's column of the table in "What the
   caller and the operator see". A quote's values (file names, paths,
   numbers, "...") stand for what the program fills in; the text between
   them must come from the programs' string literals.

The lists are read off the tree each time, so a new variable, page or
message is checked as soon as it is there. Each problem is one line saying
what is missing where; the exit status is 1 when there is any.

Usage: check_docs.py [SOURCE_ROOT]
"""

import pathlib
import re
import sys

GUIDE = "docs/sysop-guide.md"
MAIN_PAGE = "man/tolvane.1"
COM_FAMILY = "TOLVANE_COMn"

# Sections of the guide whose indented blocks are the programs' output.
OUTPUT_SECTIONS = ("Troubleshooting", "The sandbox")
TABLE_SECTION = "What the caller and the operator see"
TABLE_OPERATOR_COLUMN = 2  # the cells: ending, the caller sees, the operator sees, then


def source_files(root):
    """The programs' own source: everything under src/ and tools/ but tests
    and the scripted platform that stands in for the real ones in tests."""
    for folder in ("src", "tools"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cc", ".h") or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if path.name.endswith("_test.cc") or "/fake/" in relative:
                continue
            yield path


ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?"}


def unescape(body):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\" or i + 1 >= len(body):
            out.append(c)
            i += 1
            continue
        nxt = body[i + 1]
        if nxt == "x":
            m = re.match(r"[0-9A-Fa-f]{1,2}", body[i + 2 :])
            digits = m.group(0) if m else ""
            out.append(chr(int(digits, 16)) if digits else "x")
            i += 2 + len(digits)
        else:
            out.append(ESCAPES.get(nxt, nxt))
            i += 2
    return "".join(out)


def literals(text):
    """The string literals of C++ source `text`, each with its line, adjacent
    ones (only spaces, line ends or comments between) joined as the compiler
    joins them. Comments and character literals are skipped."""
    found = []
    i = 0
    line = 1
    pending = None  # [text, line] of a literal that the next may continue
    while i < len(text):
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
            continue
        if c == "'":
            m = re.match(r"'(\\.|[^'\\])*'", text[i:])
            step = len(m.group(0)) if m else 1
            i += step
            pending = None
            continue
        raw = re.match(r'R"([^(]*)\(', text[i:])
        if raw:
            close = ")" + raw.group(1) + '"'
            start = i + len(raw.group(0))
            end = text.find(close, start)
            end = len(text) if end < 0 else end
            body = text[start:end]
            if pending is None:
                pending = [body, line]
                found.append(pending)
            else:
                pending[0] += body
            line += text.count("\n", i, end)
            i = end + len(close)
            continue
        if c == '"':
            m = re.match(r'"((?:\\.|[^"\\\n])*)"', text[i:])
            if not m:
                i += 1
                continue
            body = unescape(m.group(1))
            if pending is None:
                pending = [body, line]
                found.append(pending)
            else:
                pending[0] += body
            i += len(m.group(0))
            continue
        if c == "\n":
            line += 1
        if not c.isspace():
            pending = None
        i += 1
    return [(body, at) for body, at in found]


def program_literals(root):
    """(text, "path:line") for every string literal of the programs."""
    out = []
    for path in source_files(root):
        text = path.read_text(encoding="utf-8", errors="replace")
        where = path.relative_to(root).as_posix()
        for body, line in literals(text):
            out.append((body, f"{where}:{line}"))
    return out


def variables(program_text):
    """The TOLVANE_* names the literals hold, first place each is named."""
    names = {}
    for body, where in program_text:
        for m in re.finditer(r"TOLVANE_[A-Z0-9_]*[A-Z0-9]", body):
            name = m.group(0)
            if re.fullmatch(r"TOLVANE_COM[0-9]*", name):
                name = COM_FAMILY
            names.setdefault(name, where)
    return names


def man_section(page_text, title):
    m = re.search(r"^\.SH " + re.escape(title) + r"\s*$(.*?)(?=^\.SH |\Z)", page_text, re.M | re.S)
    return m.group(1) if m else None


def mentions(text, name):
    if name == COM_FAMILY:
        return "TOLVANE_COM" in text
    return re.search(re.escape(name) + r"(?![A-Z0-9_])", text) is not None


def check_variables(root, program_text, problems):
    main_page = (root / MAIN_PAGE).read_text(encoding="utf-8")
    environment = man_section(main_page, "ENVIRONMENT")
    if environment is None:
        problems.append(f"{MAIN_PAGE}: no ENVIRONMENT section to hold the variables")
        environment = ""
    guide = (root / GUIDE).read_text(encoding="utf-8")
    for name, where in sorted(variables(program_text).items()):
        if not mentions(environment, name):
            problems.append(f"{MAIN_PAGE}: ENVIRONMENT does not name {name} (named in {where})")
        if not mentions(guide, name):
            problems.append(f"{GUIDE}: does not name {name} (named in {where})")


def manual_pages(root):
    pages = {}
    for path in sorted((root / "man").glob("*")):
        m = re.fullmatch(r"(.+)\.([1-8])", path.name)
        if m and path.is_file():
            pages[(m.group(1), m.group(2))] = path
    return pages


def guide_page_list(guide_lines):
    """The paragraph that lists the manual pages: (its first line number,
    the names it lists), or None."""
    paragraph = []
    start = 0
    for number, text in enumerate(guide_lines + [""], 1):
        if text.strip():
            if not paragraph:
                start = number
            paragraph.append(text)
            continue
        joined = " ".join(paragraph)
        if "`man tolvane`" in joined:
            return start, set(re.findall(r"`man ([A-Za-z0-9_.-]+)`", joined))
        paragraph = []
    return None


def check_pages(root, problems):
    pages = manual_pages(root)
    names = {name for name, _ in pages}
    guide_lines = (root / GUIDE).read_text(encoding="utf-8").splitlines()
    listed = guide_page_list(guide_lines)
    if listed is None:
        problems.append(f"{GUIDE}: no list of the manual pages (a paragraph naming `man tolvane`)")
    else:
        start, named = listed
        for name in sorted(names - named):
            problems.append(f"{GUIDE}:{start}: the list of manual pages lacks `man {name}`")
        for name in sorted(named - names):
            problems.append(f"{GUIDE}:{start}: the list of manual pages names `man {name}`, "
                            "which man/ does not hold")
    for (name, section), path in pages.items():
        where = path.relative_to(root).as_posix()
        see_also = man_section(path.read_text(encoding="utf-8"), "SEE ALSO")
        if see_also is None:
            problems.append(f"{where}: no SEE ALSO section")
            continue
        cited = set(re.findall(r"\.BR\s+(\S+)\s+\(([1-8])\)", see_also))
        for other in sorted(pages):
            if other != (name, section) and other not in cited:
                problems.append(f"{where}: SEE ALSO lacks {other[0]}({other[1]})")
        for other in sorted(cited - set(pages)):
            problems.append(f"{where}: SEE ALSO names {other[0]}({other[1]}), "
                            "which man/ does not hold")


def guide_sections(lines):
    """(title of the ## section, line number, text) for every line."""
    title = ""
    for number, text in enumerate(lines, 1):
        if text.startswith("## "):
            title = text[3:].strip()
        yield title, number, text


def quoted_messages(guide_text):
    """(line number, quoted text) for every message the guide quotes."""
    quotes = []
    for title, number, text in guide_sections(guide_text.splitlines()):
        if title == "Troubleshooting" and text.startswith("### "):
            quotes += [(number, q) for q in re.findall(r"`([^`]+)`", text)]
        elif title in OUTPUT_SECTIONS and text.startswith("    ") and text.strip():
            quotes.append((number, text.strip()))
        elif title == TABLE_SECTION and text.startswith("| **"):
            cells = [cell.strip() for cell in text.strip().strip("|").split("|")]
            if len(cells) > TABLE_OPERATOR_COLUMN:
                cell = cells[TABLE_OPERATOR_COLUMN]
                quotes += [(number, q) for q in re.findall(r"`([^`]+)`", cell)]
    return quotes


def is_value(word):
    """A word of a quote that stands for what the program fills in."""
    bare = word.strip(",:;()'\"")
    return (
        bare in ("", "...", "n")
        or "..." in word
        or any(c.isdigit() for c in bare)
        or "/" in bare
        or "\\" in bare
        or bare.startswith("$")
        or re.fullmatch(r"[A-Z0-9_-]*[A-Z][A-Z0-9_-]*\.[A-Z0-9]+", bare) is not None
    )


def fragments(quote):
    """The runs of fixed words in `quote`, between its values."""
    runs = []
    words = []
    for word in quote.split():
        if is_value(word):
            if words:
                runs.append(" ".join(words))
            words = []
        else:
            words.append(word)
    if words:
        runs.append(" ".join(words))
    return runs


def normalised(text):
    return " ".join(text.split())


class Printed:
    """What the programs' literals can print: a fragment is theirs when one
    literal holds it, or when it reads as the end of one literal, whole
    literals (values the program passes as literals), then the start of
    another, as a message built from pieces does."""

    def __init__(self, program_text):
        self.texts = [normalised(body) for body, _ in program_text]
        self.texts = [t for t in self.texts if t]
        self.whole = set(self.texts)

    def holds(self, piece):
        return any(piece in t for t in self.texts)

    def ends(self, piece):
        return any(t.endswith(piece) for t in self.texts)

    def starts(self, piece):
        return any(t.startswith(piece) for t in self.texts)

    def covers(self, fragment):
        if self.holds(fragment):
            return True
        words = fragment.split(" ")
        n = len(words)
        # reach[j]: words[:j] read as the end of a literal and whole ones.
        reach = [False] * (n + 1)
        for j in range(1, n):
            if self.ends(" ".join(words[:j])):
                reach[j] = True
        for i in range(1, n):
            if not reach[i]:
                continue
            for j in range(i + 1, n + 1):
                piece = " ".join(words[i:j])
                if j == n and self.starts(piece):
                    return True
                if j < n and piece in self.whole:
                    reach[j] = True
        return False


def check_messages(root, program_text, problems):
    printed = Printed(program_text)
    guide_text = (root / GUIDE).read_text(encoding="utf-8")
    for number, quote in quoted_messages(guide_text):
        for fragment in fragments(quote):
            if not printed.covers(fragment):
                problems.append(f'{GUIDE}:{number}: quotes "{quote}", but no message of the '
                                f'programs holds "{fragment}"')


def problems_in(root):
    root = pathlib.Path(root)
    program_text = program_literals(root)
    problems = []
    check_variables(root, program_text, problems)
    check_pages(root, problems)
    check_messages(root, program_text, problems)
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = problems_in(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_docs: {len(problems)} statement(s) of the documents the programs do not "
              "bear out", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
