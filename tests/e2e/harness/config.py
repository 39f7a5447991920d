"""Where the suite finds what it drives. run_e2e.py fills these from its command line."""
import os

APP = ""  # the application binary built for these tests
XTOOL = ""  # e2e-xtool: screenshots and close requests
SETUP_FAILURE_APP = ""  # the application built with a configuration that has no "main" entry
NO_DEV_ORIGINS_APP = ""  # the application as it ships: no grant for the development origins
INSTALL_TREE = ""  # the build tree that `cmake --install` installs (the relaunch test's bundle)
ARTIFACTS = ""  # folder for logs and screenshots, inside the build tree
PORT = 18431  # the test service: http://localhost:PORT is the service origin
PAGES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "pages")


def service_origin():
    """The service origin that the test build names; its host "localhost" is the service domain."""
    return "http://localhost:%d" % PORT


def foreign_origin():
    """A loopback origin that no grant of the capability names."""
    return "http://127.0.0.1:%d" % (PORT + 1)
