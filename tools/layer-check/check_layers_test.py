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


class LayerCheckTest(unittest.TestCase):
    def test_every_spelling_of_an_upward_include_is_found(self):
        with tempfile.TemporaryDirectory() as top:
            root = os.path.join(top, "scenorama")
            for rel, line, _ in CASES:
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(line + "\n")
            run = subprocess.run([sys.executable, CHECK, "--root", root],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
            for rel, line, upward in CASES:
                with self.subTest(rel=rel):
                    self.assertEqual("scenorama/" + rel + " ->" in run.stdout, upward, run.stdout)


if __name__ == "__main__":
    unittest.main()
