"""What README.md tells a new user to type to make a program and an
application of their own runs as written, in a folder outside the checkout
with QW naming the checkout (which has its build): the z80asm and
qwexample.py lines of "Running your own program or application", on the
application source shown there. And the interface files point at a section
of firmware/README.md that exists."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import qwfw

WORK = os.environ.get("QW_FIRMWARE_WORK", "")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def section(text, title):
    """The text of a "## title" section, up to the next "## "."""
    start = text.index("## " + title + "\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def blocks(text, kind):
    """The fenced blocks of a kind, their list indent taken off."""
    out = []
    for indent, body in re.findall(r"^( *)```" + kind + r"\n(.*?)^\1```", text, re.S | re.M):
        out.append("".join(line[len(indent):] + "\n" for line in body.rstrip("\n").split("\n")))
    return out


class RunningYourOwn(unittest.TestCase):
    def setUp(self):
        firmware = os.path.dirname(WORK) if WORK else ""
        if not firmware or not os.path.exists(os.path.join(firmware, "QWK5Plus_api.asm")):
            self.skipTest("needs the firmware build (QW_FIRMWARE_WORK)")
        if not shutil.which("z80asm"):
            self.skipTest("needs z80asm")
        # A checkout with its build, which QW names, and the user's own
        # folder elsewhere, where the lines run.
        self.top = tempfile.mkdtemp(prefix="qw-readme-")
        self.addCleanup(shutil.rmtree, self.top)
        checkout = os.path.join(self.top, "checkout")
        os.makedirs(os.path.join(checkout, "build"))
        os.symlink(firmware, os.path.join(checkout, "build", "firmware"))
        os.symlink(os.path.join(SOURCE, "firmware"), os.path.join(checkout, "firmware"))
        self.own = os.path.join(self.top, "own")
        os.makedirs(self.own)
        self.env = dict(os.environ, QW=checkout)
        self.text = section(read(os.path.join(SOURCE, "README.md")), "Running your own program or application")

    def run_lines(self, script):
        for line in script.strip().split("\n"):
            done = subprocess.run(["bash", "-c", line], cwd=self.own, env=self.env, capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, f"{line}\n{done.stdout}{done.stderr}")

    def test_the_program_and_the_application_are_made_as_written(self):
        commands = blocks(self.text, "sh")
        sources = blocks(self.text, "asm")
        self.assertEqual((len(commands), len(sources)), (2, 1))
        # The program is written as the example program is.
        shutil.copy(os.path.join(SOURCE, "firmware", "examples", "hello_prgm.asm"), os.path.join(self.own, "my.asm"))
        with open(os.path.join(self.own, "myapp.asm"), "w", encoding="ascii") as f:
            f.write(sources[0])
        for script in commands:
            self.run_lines(script)
        for name in ("my.q5p", "my.q3p", "my.sym", "myapp.q5k", "myapp.k3k", "myapp.hex", "myapp.sym", "myapp.sld"):
            self.assertTrue(os.path.exists(os.path.join(self.own, name)), name)
        with open(os.path.join(self.own, "myapp.bin"), "rb") as f:
            found, name, pages = qwfw.parse_app_header(f.read())
        self.assertEqual((found, name, pages), (True, "MYAPP", 1))

    def test_a_string_behind_other_bytes_does_not_assemble(self):
        # Why the README gives the name a db of its own.
        with open(os.path.join(self.top, "t.asm"), "w", encoding="ascii") as f:
            f.write('    org 4000h\n    db 80h, 48h, "PROBEAPP"\n')
        done = subprocess.run(["z80asm", "-o", "t.bin", "t.asm"], cwd=self.top, capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)


class InterfacePointer(unittest.TestCase):
    def test_the_interface_file_names_a_section_that_exists(self):
        header = " ".join(line.lstrip("; ") for line in qwfw.make_api({n: 0x60 for n in qwfw.API_NAMES}, "t")
                          .split("\n") if line.startswith(";"))
        where = re.search(r'(\S+README\.md), "([^"]+)"', header)
        self.assertIsNotNone(where, header)
        self.assertIn("## " + where.group(2) + "\n", read(os.path.join(SOURCE, where.group(1))))


if __name__ == "__main__":
    unittest.main()
