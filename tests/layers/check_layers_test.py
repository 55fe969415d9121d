#!/usr/bin/env python3
"""scripts/check-layers on the real tree and on copies of it with one forbidden
include added: each copy must be refused with the file, the line and the layer
whose arrow the include breaks."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-layers")

# (source, lines appended to it, the layer named in the refusal)
REFUSED = [
    ("api/dllmain.cpp",
     ['#include "platform/posix/testing/testing.h"', "static auto count = emu::OpenKeyCount();"],
     "library"),
    ("common/registry.cpp", ['#include "platform/posix/core/internal.h"'], "library"),
    ("base/trace/trace_line.cpp", ["#include <sddl.h>"], "library"),
    ("base/trace/trace_impl.cpp", ['#include "registry_file.h"'], "library"),
    ("api/memory_config.cpp", ['#include "base/trace/trace_impl.h"'], "api"),
    ("api/DaRureDuzezaRur.h", ['#include "platform/win32.h"'], "public header"),
    ("common/registry.cpp", ['#include "api/DaRureDuzezaRur.h"'], "common"),
    ("base/text_format.cpp", ['#include "common/registry.h"'], "base"),
    ("base/wstring.h", ['#include "base/trace/trace.h"'], "base"),
    ("base/trace/trace.cpp", ['#include "base/error/error.h"'], "base/trace"),
    ("base/error/error.cpp", ['#include "base/trace/trace.h"'], "base/error"),
    ("platform/posix/kernel/heap.cpp", ['#include "base/wstring.h"'], "emulation"),
    ("tools/dumpconfig/main.cpp", ['#include "common/registry.h"'], "tools"),
    ("tools/dumpconfig/main.cpp", ['#include "platform/posix/testing/testing.h"'], "tools"),
    ("regfile/reg_file.cpp", ['#include "platform/win32.h"'], "regfile"),
    ("regfile/reg_file.cpp", ["#include <windows.h>"], "regfile"),
]


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.copy = tempfile.mkdtemp()
        self.root = os.path.join(self.copy, "tree")
        self.fresh_tree()

    def tearDown(self):
        shutil.rmtree(self.copy)

    def fresh_tree(self):
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.copytree(ROOT, self.root, symlinks=True,
                        ignore=shutil.ignore_patterns(".git", "build*"))

    def append(self, source, lines):
        path = os.path.join(self.root, source)
        with open(path, encoding="utf-8") as text:
            first = sum(1 for _ in text) + 1
        with open(path, "a", encoding="utf-8") as text:
            text.write("".join(line + "\n" for line in lines))
        return first

    def test_the_tree_keeps_its_layers(self):
        result = run_check(self.root)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_forbidden_include_is_refused_with_its_arrow(self):
        for source, lines, layer in REFUSED:
            with self.subTest(source=source, include=lines[0]):
                self.fresh_tree()
                line = self.append(source, lines)
                result = run_check(self.root)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"{source}:{line}: {lines[0]} breaks [{layer}]: ", result.stderr)
                self.assertEqual(result.stderr.count(" breaks ["), 1, result.stderr)

    def test_a_source_outside_every_layer_is_refused(self):
        os.makedirs(os.path.join(self.root, "extra"))
        with open(os.path.join(self.root, "extra", "new.cpp"), "w", encoding="utf-8") as text:
            text.write('#include "api/DaRureDuzezaRur.h"\n')
        result = run_check(self.root)
        self.assertEqual(result.returncode, 2)
        self.assertIn("extra/new.cpp: belongs to no layer of layers.conf", result.stderr)

    def test_an_unreadable_rule_is_refused(self):
        with open(os.path.join(self.root, "layers.conf"), "a", encoding="utf-8") as text:
            text.write("mya api/\n")
        result = run_check(self.root)
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot read: mya api/", result.stderr)


if __name__ == "__main__":
    unittest.main()
