"""The documentation against the program and against itself: the README's
words table has a row for every word serialdots --help lists (the help's
list is made from the tables that read the words) and none for a word the
program does not know; and every relative link in README.md and docs/*.md
leads to a file that exists and, with an anchor, to a heading of it."""
import glob
import os
import re
import unittest

from toolsupport import PROGRAM, SOURCE_DIR, run

HELP_WORD = re.compile(r"^  ([A-Z]+)=")  # "  WIDTH=n     dots across ..."
TABLE_WORD = re.compile(r"^\|\s*`([A-Z]+)=")  # "| `WIDTH=n` | ... |"
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"`[^`]*`")
WORDS_SECTION = "## The words"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def prose_lines(text):
    """(number, line) of the lines outside fenced and indented code blocks."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if not fenced and not line.startswith("    "):
            yield number, line


def help_words():
    result = run([PROGRAM, "--help"])
    assert result.returncode == 0, result.stderr
    return [m.group(1) for line in result.stdout.decode().splitlines() if (m := HELP_WORD.match(line))]


def words_table(readme):
    """The keywords of the table rows in the README's words section."""
    section = readme.split("\n" + WORDS_SECTION + "\n", 1)[1].split("\n## ", 1)[0]
    return [m.group(1) for _, line in prose_lines(section) if (m := TABLE_WORD.match(line))]


def slug(heading):
    """The anchor GitHub gives a heading: its text without code marks, lower
    case, only letters, digits, spaces, hyphens and underscores kept, each
    space a hyphen."""
    text = heading.replace("`", "").lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(text):
    seen, result = {}, set()
    for _, line in prose_lines(text):
        m = HEADING.match(line)
        if not m:
            continue
        base = slug(m.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def links(text):
    for number, line in prose_lines(text):
        for m in LINK.finditer(CODE_SPAN.sub("", line)):
            yield number, m.group(1)


def link_problem(doc, target):
    """Why a link from the file `doc` to `target` leads nowhere; None when it
    leads somewhere, or when it leaves the tree (a web address)."""
    if re.match(r"^[a-z][a-z0-9+.-]*:", target):
        return None
    path, _, anchor = target.partition("#")
    into = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
    if not os.path.exists(into):
        return f"no file {os.path.relpath(into, SOURCE_DIR)}"
    if anchor and (not into.endswith(".md") or anchor not in anchors(read(into))):
        return f"no heading #{anchor} in {os.path.relpath(into, SOURCE_DIR)}"
    return None


class DocsTest(unittest.TestCase):
    def test_the_readme_words_table_has_every_word_the_program_knows(self):
        known = help_words()
        # The help's format is what this reads: if it changed, say so rather
        # than compare two empty lists.
        self.assertIn("PORT", known, "no WORD= lines found in serialdots --help")
        listed = words_table(read(os.path.join(SOURCE_DIR, "README.md")))
        for word in known:
            with self.subTest(word=word):
                self.assertIn(word, listed, f"README.md's words table has no row for {word}=")
        for word in listed:
            with self.subTest(row=word):
                self.assertIn(word, known, f"README.md's words table has {word}=, which serialdots does not know")

    def test_every_relative_link_leads_somewhere(self):
        docs = [os.path.join(SOURCE_DIR, "README.md")] + sorted(glob.glob(os.path.join(SOURCE_DIR, "docs", "*.md")))
        self.assertGreater(len(docs), 1, "no docs/*.md found")
        for doc in docs:
            for number, target in links(read(doc)):
                with self.subTest(f"{os.path.relpath(doc, SOURCE_DIR)}:{number}", target=target):
                    self.assertIsNone(link_problem(doc, target))

    def test_anchors_are_made_as_github_makes_them(self):
        """The anchors that links rely on, from headings of the kinds the
        docs use: code marks, punctuation, a repeated heading."""
        cases = [
            ("# How long `./test` takes", "how-long-test-takes"),
            ("## How a word is read: the keyword rule", "how-a-word-is-read-the-keyword-rule"),
            ("### Headless capture (Linux)", "headless-capture-linux"),
            ("## When the picture is shown, and when it is saved", "when-the-picture-is-shown-and-when-it-is-saved"),
            ("## Printer firmware: POS=ESCPOS", "printer-firmware-posescpos"),
            ("## serialdots --help, --version, --list", "serialdots---help---version---list"),
        ]
        for heading, anchor in cases:
            with self.subTest(heading):
                self.assertEqual(anchors(heading + "\n"), {anchor})
        self.assertEqual(anchors("## Live frames\n\n## Live frames\n"), {"live-frames", "live-frames-1"})
        self.assertEqual(anchors("```\n# not a heading\n```\n"), set())


if __name__ == "__main__":
    unittest.main()
