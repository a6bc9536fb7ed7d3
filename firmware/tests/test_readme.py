"""What README.md tells a new user to type runs as written, in a folder
outside the checkout with QW naming the checkout (which has its build): the
z80asm and qwexample.py lines of "Running your own program or application",
on the application source shown there, and the Padhex, key and Appseal lines
of "Padding and signing an application" on the build's example, with what
that section says of Padhex's file names. And the interface files point at a
section of firmware/README.md that exists."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import qwfw

WORK = os.environ.get("QW_FIRMWARE_WORK", "")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The programs the README's signing lines run, where this build put them,
# and the checks that know the padded file and the signature from their
# formats alone.
TOOLS = {"padhex": os.environ.get("QW_PADHEX", ""), "appseal": os.environ.get("QW_APPSEAL", "")}
CHECK_PADDED = os.path.join(SOURCE, "tools", "padhex", "tests", "check_padded.py")
VERIFY_SIG = os.path.join(SOURCE, "tools", "appseal", "tests", "verify_sig.py")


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


class OwnFolder(unittest.TestCase):
    """A checkout with its build, which QW names, and the user's own folder
    elsewhere, where the lines run."""

    SECTION = ""

    def setUp(self):
        self.firmware = os.path.dirname(WORK) if WORK else ""
        if not self.firmware or not os.path.exists(os.path.join(self.firmware, "QWK5Plus_api.asm")):
            self.skipTest("needs the firmware build (QW_FIRMWARE_WORK)")
        self.top = tempfile.mkdtemp(prefix="qw-readme-")
        self.addCleanup(shutil.rmtree, self.top)
        self.checkout = os.path.join(self.top, "checkout")
        os.makedirs(os.path.join(self.checkout, "build"))
        os.symlink(self.firmware, os.path.join(self.checkout, "build", "firmware"))
        os.symlink(os.path.join(SOURCE, "firmware"), os.path.join(self.checkout, "firmware"))
        self.own = os.path.join(self.top, "own")
        os.makedirs(self.own)
        self.env = dict(os.environ, QW=self.checkout)
        self.text = section(read(os.path.join(SOURCE, "README.md")), self.SECTION)


class RunningYourOwn(OwnFolder):
    SECTION = "Running your own program or application"

    def setUp(self):
        if not shutil.which("z80asm"):
            self.skipTest("needs z80asm")
        super().setUp()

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


def hex_data(path):
    """The data bytes of an Intel HEX file's type-00 records, in file order."""
    data = bytearray()
    for line in read(path).splitlines():
        if line.startswith(":") and line[7:9] == "00":
            data += bytes.fromhex(line[9:9 + 2 * int(line[1:3], 16)])
    return bytes(data)


def with_length_cleared(text):
    """An Intel HEX application with the header's length field (page 0,
    offsets 2-5, in the first data record) set to 0 and the record's
    checksum mended."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(":") and line[7:9] == "00":
            record = bytearray(bytes.fromhex(line[1:-2]))
            record[6:10] = bytes(4)  # behind count, address and type
            record.append(-sum(record) & 0xFF)
            lines[i] = ":" + record.hex().upper()
            break
    return "\n".join(lines) + "\n"


def key_id(image):
    """The bytes of an application header's key-id field (80h 1nh), or None."""
    at = 6  # behind the header's tag and length
    while at + 1 < len(image):
        field, size = image[at] << 8 | image[at + 1], image[at + 1] & 0x0F
        at += 2
        if field & 0xFFF0 == 0x8010:
            return image[at:at + size]
        if field & 0xFFF0 == 0x8070:  # the program field ends the header
            return None
        at += size
    return None


class PaddingAndSigning(OwnFolder):
    SECTION = "Padding and signing an application"

    def setUp(self):
        super().setUp()
        for name, path in TOOLS.items():
            if not path or not os.path.exists(path):
                self.skipTest(f"needs {name} of this build (QW_PADHEX, QW_APPSEAL)")
            os.makedirs(os.path.join(self.checkout, "build", "tools", name))
            os.symlink(path, os.path.join(self.checkout, "build", "tools", name, name))
        self.example = os.path.join(self.firmware, "examples", "hello_app.hex")

    def run_script(self, script):
        return subprocess.run(["bash", "-e", "-c", script], cwd=self.own, env=self.env, capture_output=True, text=True)

    def check(self, checker, files):
        checked = subprocess.run([sys.executable, checker, files], cwd=self.own, capture_output=True, text=True)
        self.assertEqual((checked.returncode, checked.stdout.strip()), (0, "ok"), checked.stdout + checked.stderr)

    def test_the_example_is_padded_and_signed_with_a_key_of_the_recipe(self):
        scripts = blocks(self.text, "sh")
        self.assertEqual(len(scripts), 1)
        with open(os.path.join(self.own, "testing.txt"), "w", encoding="ascii") as f:
            f.write("an older side file\n")
        done = self.run_script(scripts[0])
        self.assertEqual(done.returncode, 0, f"{scripts[0]}\n{done.stdout}{done.stderr}")
        # Padhex and the key lines print nothing; Appseal its tweak code.
        self.assertRegex(done.stdout + done.stderr, r"\Af = [0-3]\n\Z")

        # The key is named by the example's key id, as Sealdesk looks for it.
        key_name = key_id(hex_data(self.example)).hex().upper() + ".key"
        self.assertEqual(key_name, "0105.key")
        self.assertIn(key_name, scripts[0])
        self.check(CHECK_PADDED, "hello.hex," + self.example)
        self.check(VERIFY_SIG, key_name + ",hello.hex,hello.sig")

        # Appseal's side file replaced the one there: s and f, as the
        # signature file holds them, in key-line form.
        with open(os.path.join(self.own, "hello.sig"), "rb") as f:
            sig = f.read()
        s, f_code = sig[:1 + sig[0]], sig[1 + sig[0]:]
        self.assertEqual(read(os.path.join(self.own, "testing.txt")),
                         s.hex().upper() + "\n" + f_code.hex().upper() + "\n")

    def test_padhex_takes_a_bare_short_name_in_its_folder(self):
        shutil.copy(self.example, os.path.join(self.own, "hello_app.hex"))
        # The example with its length field cleared, so padding shows.
        with open(os.path.join(self.own, "hello.hex"), "w", encoding="ascii", newline="\r\n") as f:
            f.write(with_length_cleared(read(self.example)))
        shutil.copy(os.path.join(self.own, "hello.hex"), os.path.join(self.own, "before.hex"))
        padhex = '"$QW/build/tools/padhex/padhex"'
        cases = [
            # what the README says, the command, its exit code and output
            ("usage only without arguments", padhex, 1, "usage: Padhex file.hex"),
            ("a name longer than 8", padhex + " hello_app.hex", 2, "cannot open input file."),
            ("a folder in front counts", padhex + ' "$QW/build/firmware/examples/hello_app.hex"', 2,
             "cannot open input file."),
            ("any letter case, nothing printed", padhex + " HELLO.HEX", 0, ""),
        ]
        for claim, command, code, says in cases:
            with self.subTest(claim):
                done = self.run_script(command)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(says, done.stdout + done.stderr)
                if not says:
                    self.assertEqual(done.stdout + done.stderr, "")
        self.check(CHECK_PADDED, "hello.hex,before.hex")
        self.assertEqual(read(os.path.join(self.own, "hello.hex")), read(self.example))


class InterfacePointer(unittest.TestCase):
    def test_the_interface_file_names_a_section_that_exists(self):
        header = " ".join(line.lstrip("; ") for line in qwfw.make_api({n: 0x60 for n in qwfw.API_NAMES}, "t")
                          .split("\n") if line.startswith(";"))
        where = re.search(r'(\S+README\.md), "([^"]+)"', header)
        self.assertIsNotNone(where, header)
        self.assertIn("## " + where.group(2) + "\n", read(os.path.join(SOURCE, where.group(1))))


if __name__ == "__main__":
    unittest.main()
