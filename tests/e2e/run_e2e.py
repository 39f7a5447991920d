#!/usr/bin/env python3
"""Runs end-to-end test modules against a test build of the application.

    run_e2e.py --app BUILD/e2e-app/vostrel-desktop --install-tree BUILD \\
               --xtool BUILD/tests/e2e/e2e-xtool --artifacts BUILD/e2e-artifacts --port 18431 \\
               test_window [test_ipc ...]

--app names the program or the build tree that holds it. Each module is a unittest module of
this folder. The test service listens on 127.0.0.1:PORT
(the service origin the application was built for) and on the next port (a foreign origin)."""
import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from harness import config  # noqa: E402


def find_program(path, name="vostrel-desktop"):
    """The program itself, or the one executable of that name inside a build tree."""
    if not os.path.isdir(path):
        return os.path.abspath(path)
    for folder, subfolders, files in os.walk(path):
        subfolders[:] = [d for d in subfolders if d != "CMakeFiles"]
        if name in files and os.access(os.path.join(folder, name), os.X_OK):
            return os.path.join(os.path.abspath(folder), name)
    sys.exit("no executable %s in %s" % (name, path))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--setup-failure-app", default="")
    parser.add_argument("--no-dev-origins-app", default="")
    parser.add_argument("--install-tree", default="")
    parser.add_argument("--xtool", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--port", type=int, default=config.PORT)
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()

    config.APP = find_program(args.app)
    if args.setup_failure_app:
        config.SETUP_FAILURE_APP = find_program(args.setup_failure_app)
    if args.no_dev_origins_app:
        config.NO_DEV_ORIGINS_APP = find_program(args.no_dev_origins_app)
    config.INSTALL_TREE = os.path.abspath(args.install_tree) if args.install_tree else ""
    config.XTOOL = os.path.abspath(args.xtool)
    config.ARTIFACTS = os.path.abspath(args.artifacts)
    config.PORT = args.port
    os.makedirs(config.ARTIFACTS, exist_ok=True)

    suite = unittest.defaultTestLoader.loadTestsFromNames(args.modules)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    print("%d passed, %d failed" % (result.testsRun - failed - len(result.skipped), failed))
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)


if __name__ == "__main__":
    main()
