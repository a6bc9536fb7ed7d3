#!/usr/bin/env python3
"""check_module_tls.py against small libraries built here: a server library
with a thread_local fails and is named with its symbol, the same library
without one passes, a folder with no server library is refused.

  usage: check_module_tls_test.py CXX"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_module_tls.py")
CXX = sys.argv.pop(1) if len(sys.argv) > 1 else "c++"

SERVER = r"""
#include <string>
%s
extern "C" __attribute__((visibility("default"))) long DllGetClassObject(const void*, const void*, void** out) {
  %s
  *out = nullptr;
  return 0;
}
"""
WITH_TLS = SERVER % ("namespace { thread_local std::string t_last_text; }", 't_last_text = "x";')
WITHOUT_TLS = SERVER % ("", "")
PLAIN = "int Answer() { return 42; }\n"


def build(folder, name, source):
    src = os.path.join(folder, name + ".cpp")
    lib = os.path.join(folder, name + ".so")
    with open(src, "w") as f:
        f.write(source)
    subprocess.run([CXX, "-std=c++20", "-g", "-fPIC", "-shared", "-fvisibility=hidden", src, "-o", lib],
                   check=True)
    return lib


def check(*args):
    return subprocess.run([sys.executable, CHECKER, *args], capture_output=True, text=True)


class CheckModuleTls(unittest.TestCase):
    def test_a_server_with_a_thread_local_fails_naming_it(self):
        with tempfile.TemporaryDirectory() as d:
            lib = build(d, "linkmod", WITH_TLS)
            for args in ([d], ["--file", lib]):
                run = check(*args)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn("linkmod.so", run.stdout)
                self.assertIn("t_last_text", run.stdout)

    def test_a_server_without_one_passes(self):
        with tempfile.TemporaryDirectory() as d:
            build(d, "linkmod", WITHOUT_TLS)
            run = check(d)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertIn("no thread-local storage in the 1 libraries", run.stdout)

    def test_a_folder_without_a_server_library_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            build(d, "plain", PLAIN)  # a shared object, but not a server
            run = check(d)
            self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
            self.assertIn("no server library", run.stdout)


if __name__ == "__main__":
    unittest.main()
