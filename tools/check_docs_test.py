#!/usr/bin/env python3
"""The documents' check (check_docs.py) on a small tree of its own: clean as
written, and each fault put into it is named, where it is, as missing."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_docs  # noqa: E402

SOURCE = """\
// A comment naming "TOLVANE_IN_A_COMMENT" is no variable.
std::string node = environmentValue("TOLVANE_FOO");
std::string line = environmentValue(("TOLVANE_COM" + std::to_string(port)).c_str());
void passNote(const char* pass) {
  printLine(std::string("No ") + pass + " pass: " + doubt);
}
void both() { passNote("local"); passNote("level"); }
const char* const kLong =
    "Nothing could be "
    "done here";
"""

TEST_SOURCE = 'setenv("TOLVANE_ONLY_IN_TESTS", "1", 1);\n'

MAIN_PAGE = """\
.TH TOLVANE 1
.SH ENVIRONMENT
.B TOLVANE_FOO
names a node.
.B TOLVANE_COM\\fIn\\fR
names a line.
.SH SEE ALSO
.BR other (1)
"""

OTHER_PAGE = """\
.TH OTHER 1
.SH SEE ALSO
.BR tolvane (1)
"""

GUIDE = """\
# Guide

The manual pages hold the reference:
`man tolvane`, `man other`.

Set `TOLVANE_FOO`, and `TOLVANE_COM`*n* for the line.

## Troubleshooting

### `No level pass: ...`

### `Nothing could be done here`

    Nothing could be done here
"""


def write_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def base_files():
    return {
        "src/run/a.cc": SOURCE,
        "src/run/a_test.cc": TEST_SOURCE,
        "man/tolvane.1": MAIN_PAGE,
        "man/other.1": OTHER_PAGE,
        "docs/sysop-guide.md": GUIDE,
    }


# Each row: a fault put into the clean tree, and the problems named.
FAULTS = [
    (
        "a variable the source reads that neither document names",
        {"src/run/b.cc": '\nauto s = environmentValue("TOLVANE_BAR");\n'},
        [
            "man/tolvane.1: ENVIRONMENT does not name TOLVANE_BAR (named in src/run/b.cc:2)",
            "docs/sysop-guide.md: does not name TOLVANE_BAR (named in src/run/b.cc:2)",
        ],
    ),
    (
        "a variable named outside the ENVIRONMENT section only",
        {"man/tolvane.1": MAIN_PAGE.replace(".B TOLVANE_FOO\n", "") + ".SH NOTES\nTOLVANE_FOO\n"},
        ["man/tolvane.1: ENVIRONMENT does not name TOLVANE_FOO (named in src/run/a.cc:2)"],
    ),
    (
        "a new manual page that the list and the other pages leave out",
        {"man/third.5": ".TH THIRD 5\n.SH SEE ALSO\n.BR tolvane (1),\n.BR other (1)\n"},
        [
            "docs/sysop-guide.md:3: the list of manual pages lacks `man third`",
            "man/other.1: SEE ALSO lacks third(5)",
            "man/tolvane.1: SEE ALSO lacks third(5)",
        ],
    ),
    (
        "a page the list and a SEE ALSO name that is not there",
        {
            "docs/sysop-guide.md": GUIDE.replace("`man other`.", "`man other`, `man gone`."),
            "man/other.1": OTHER_PAGE + ".BR gone (5)\n",
        },
        [
            "docs/sysop-guide.md:3: the list of manual pages names `man gone`, "
            "which man/ does not hold",
            "man/other.1: SEE ALSO names gone(5), which man/ does not hold",
        ],
    ),
    (
        "a quoted message the programs do not print",
        {"docs/sysop-guide.md": GUIDE + "\n### `Nothing went right: ...`\n"},
        [
            'docs/sysop-guide.md:16: quotes "Nothing went right: ...", '
            'but no message of the programs holds "Nothing went right:"'
        ],
    ),
    (
        "a report example whose text the programs print only in part",
        {"docs/sysop-guide.md": GUIDE + "\n    Nothing could be done at all\n"},
        [
            'docs/sysop-guide.md:16: quotes "Nothing could be done at all", '
            'but no message of the programs holds "Nothing could be done at all"'
        ],
    ),
]


class CheckDocs(unittest.TestCase):
    def problems(self, changes):
        with tempfile.TemporaryDirectory() as directory:
            root = pathlib.Path(directory)
            files = base_files()
            files.update(changes)
            write_tree(root, files)
            return check_docs.problems_in(root)

    def test_the_clean_tree_has_no_problem(self):
        # Test-only variables, comments, values in quotes and messages built
        # from pieces ("No " + "level" + " pass: ") are all as they should be.
        self.assertEqual(self.problems({}), [])

    def test_each_fault_is_named_where_it_is(self):
        for sentence, changes, expected in FAULTS:
            with self.subTest(sentence):
                self.assertEqual(sorted(self.problems(changes)), sorted(expected))


if __name__ == "__main__":
    unittest.main()
