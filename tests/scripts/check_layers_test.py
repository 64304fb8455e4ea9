#!/usr/bin/env python3
"""scripts/check-layers on small trees: four libraries (xbase < core < till < closing, as the CMake
files link them), a sibling that links only xbase, shared test code and a closing test's fixture;
each case adds one include and says whether the check lets it pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

TREE = {
    "src/platform/xbase/CMakeLists.txt": "add_library(vd_xbase STATIC table.cpp)\n",
    "src/platform/xbase/table.h": "#pragma once\n",
    "src/platform/devices/CMakeLists.txt": "add_library(vd_devices STATIC port.cpp)\n",
    "src/platform/devices/port.h": "#pragma once\n",
    "src/core/CMakeLists.txt": "add_library(vd_core STATIC geld.cpp)\n"
                               "target_link_libraries(vd_core PUBLIC vd_xbase)\n",
    "src/core/geld.h": "#pragma once\n",
    "src/till/CMakeLists.txt": "add_library(vd_till STATIC preis.cpp)\n"
                               "# target_link_libraries(vd_till PUBLIC vd_devices) is a comment\n"
                               "target_link_libraries(vd_till PUBLIC\n  vd_core Qt6::Core)\n",
    "src/till/preis.h": "#pragma once\n",
    "src/closing/CMakeLists.txt": "add_library(vd_closing STATIC tag.cpp)\n"
                                  "target_link_libraries(vd_closing PUBLIC vd_till)\n",
    "src/closing/tag.h": "#pragma once\n",
    "tests/support/buchung_fixture.h": '#pragma once\n#include "closing/tag.h"\n',
    "tests/closing/tag_fixture.h": "#pragma once\n",
    "demo/demo_installation.h": "#pragma once\n",
}

# name, file, its text, whether the check passes, a text its complaint names
CASES = [
    ("ADownwardIncludePasses", "src/core/geld.cpp", '#include "xbase/table.h"\n', True, None),
    ("AnIncludeThroughALinkedLibraryPasses", "src/till/preis.cpp",
     '#include "core/geld.h"\n#include "xbase/table.h"\n', True, None),
    ("AnIncludeBesideTheFilePasses", "src/till/preis.cpp", '#include "preis.h"\n', True, None),
    ("SystemIncludesAreNotChecked", "src/platform/xbase/table.cpp", "#include <till/preis.h>\n", True, None),
    ("AnUpwardIncludeFails", "src/platform/xbase/table.cpp",
     '#include "table.h"\n\n#include "core/geld.h"\n', False, "src/platform/xbase/table.cpp:3: includes src/core/geld.h"),
    ("AnUpwardIncludeInAHeaderFails", "src/core/geld.h", '#pragma once\n#include "till/preis.h"\n', False,
     "src/core/geld.h:2: includes src/till/preis.h"),
    ("AnIncludeOfAnUnlinkedSiblingFails", "src/till/preis.cpp", '#include "devices/port.h"\n', False,
     "includes src/platform/devices/port.h"),
    ("ATestIncludesItsOwnLayerAndTheSharedTestCode", "tests/till/preis_test.cpp",
     '#include "till/preis.h"\n#include "core/geld.h"\n#include "support/buchung_fixture.h"\n'
     '#include "demo/demo_installation.h"\n', True, None),
    ("ATestOfALowerLayerIncludingAnUpperOneFails", "tests/till/preis_test.cpp",
     '#include "till/preis.h"\n#include "closing/tag.h"\n', False,
     "tests/till/preis_test.cpp:2: includes src/closing/tag.h"),
    ("ATestIncludingAnotherTestFoldersFixtureFails", "tests/till/preis_test.cpp",
     '#include "closing/tag_fixture.h"\n', False, "includes tests/closing/tag_fixture.h"),
    ("ABenchmarkMayIncludeEveryLayerButNoTestFolder", "bench/tag_bench.cpp",
     '#include "closing/tag.h"\n#include "support/buchung_fixture.h"\n', True, None),
    ("ABenchmarkIncludingATestFoldersFixtureFails", "bench/tag_bench.cpp",
     '#include "closing/tag_fixture.h"\n', False, "bench/tag_bench.cpp:1: includes tests/closing/tag_fixture.h"),
]


def make_tree(root, extra_file, extra_text):
    for path, text in {**TREE, extra_file: extra_text}.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for name, path, text, passes, complaint in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, path, text)
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertEqual(run.returncode, 0 if passes else 1, run.stdout + run.stderr)
                if complaint:
                    self.assertIn(complaint, run.stdout)
                    self.assertEqual(len(run.stdout.splitlines()), 1, run.stdout)

    def test_this_tree_passes(self):
        run = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
