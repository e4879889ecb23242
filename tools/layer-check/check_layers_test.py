#!/usr/bin/env python3
"""The layer check sees an upward include however it is spelled."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# (file below scenorama/, its include, upward?)
CASES = [
    ("routing/src/quoted.cpp", '#include "scenorama/automation/managers.h"', True),
    ("routing/src/angled.cpp", "#include <scenorama/automation/managers.h>", True),
    ("routing/src/spaced.cpp", "  #  include<scenorama/shell/app.h>", True),
    ("routing/src/dotted.cpp", '#include "scenorama/routing/../automation/managers.h"', True),
    ("routing/src/relative.cpp",
     '#include "../../automation/include/scenorama/automation/managers.h"', True),
    ("access/model/src/model.cpp", "#include <scenorama/render/view.h>", True),
    ("routing/src/down.cpp", "#include <scenorama/access/host_model.h>", False),
    ("routing/src/same.cpp", '#include "scenorama/routing/routing_ports.h"', False),
    ("ui/src/below.cpp", '#include "../../scene/include/scenorama/scene/body.h"', False),
    ("scene/src/foreign.cpp", "#include <osg/Node>", False),
]

# (file below the repository, its include, refused?): the platform and the host's libraries
# include no header of the component, however spelled; their tests and the program may.
BELOW_CASES = [
    ("host/kernel/src/keys.cpp", '#include "scenorama/ids.h"', True),
    ("host/kernel/src/angled.cpp", "#include <scenorama/ids.h>", True),
    ("host/core/src/spaced.cpp", "  #  include<scenorama/shell/app.h>", True),
    ("platform/ui/src/dotted.cpp", '#include "kt/../scenorama/ids.h"', True),
    ("host/kernel/src/relative.cpp",
     '#include "../../../scenorama/shell/include/scenorama/shell/app.h"', True),
    ("host/kernel/include/kt/kernel/header.h", '#include "scenorama/ids.h"', True),
    ("host/kernel/tests/kernel_test.cpp", '#include "scenorama/ids.h"', False),
    ("host/app/src/command_runner.h", '#include "scenorama/ids.h"', False),
    ("host/kernel/src/own.cpp", '#include "kt/kernel/kernel.h"', False),
]


def run_check(top, files):
    """Writes the files (path below `top`, its one line) and runs the check on top/scenorama."""
    root = os.path.join(top, "scenorama")
    os.makedirs(os.path.join(root, "shell", "include", "scenorama", "shell"), exist_ok=True)
    for rel, line in files:
        path = os.path.join(top, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(line + "\n")
    return subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)


class LayerCheckTest(unittest.TestCase):
    def test_every_spelling_of_an_upward_include_is_found(self):
        with tempfile.TemporaryDirectory() as top:
            run = run_check(top, [("scenorama/" + rel, line) for rel, line, _ in CASES])
            self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
            for rel, line, upward in CASES:
                with self.subTest(rel=rel):
                    self.assertEqual("scenorama/" + rel + " ->" in run.stdout, upward, run.stdout)

    def test_no_header_of_the_component_is_included_below_it(self):
        with tempfile.TemporaryDirectory() as top:
            run = run_check(top, [(rel, line) for rel, line, _ in BELOW_CASES])
            self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
            for rel, line, refused in BELOW_CASES:
                with self.subTest(rel=rel):
                    self.assertEqual("  " + rel + " ->" in run.stdout, refused, run.stdout)


if __name__ == "__main__":
    unittest.main()
