"""Harness of the end-to-end suite: a sealed desktop session (Xvfb, a private D-Bus session,
temporary XDG folders, a recording stand-in for xdg-open), the local test service on loopback
that stands in for the service origin, and the application process under test."""
