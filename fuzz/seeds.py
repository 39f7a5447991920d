#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into OUT/<target>/, from the unit tests' own tables and
fixtures: the web-platform-tests URL inputs, the glob test table, the access table's command keys,
the deep-link cases, and the update fixtures that the real minisign and tar make."""
import gzip
import json
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
UNIT = ROOT / "tests" / "unit"
SERVICE = "https://vostrel.fr"
ORIGINS = [SERVICE + "/fr/rooms", "https://www.vostrel.fr/", "https://app.vostrel.fr/x?y#z",
           "http://localhost:3000/", "http://127.0.0.1:3000/a", "vostrel-app://localhost/index.html",
           "https://evil.example/", "https://vostrel.fr.evil.example/", "null", "file:///etc/passwd"]


def write(out, target, seeds):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    for number, seed in enumerate(seeds):
        (folder / f"seed-{number:04d}").write_bytes(seed)


def nul(*parts):
    return b"\0".join(p if isinstance(p, bytes) else p.encode() for p in parts)


def url_seeds(testdata):
    cases = json.loads((testdata / "wpt" / "urltestdata.json").read_text(encoding="utf-8"))
    seeds = []
    for case in cases:
        if not isinstance(case, dict):
            continue
        if case.get("base"):
            seeds.append(nul(case["base"], case["input"]))
        else:
            seeds.append(case["input"].encode())
    return seeds


def label_seeds():
    # The glob test table: {"what", "pattern", "label", true|false}
    text = (UNIT / "web" / "glob_test.cpp").read_text(encoding="utf-8")
    rows = re.findall(r'\{"[^"]*", "((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)", (?:true|false)\}', text)
    decode = lambda s: s.encode().decode("unicode_escape").encode("latin-1")
    return [nul(decode(p), decode(l)) for p, l in rows]


def origin_seeds():
    patterns = [SERVICE, "https://www.vostrel.fr", "https://*.vostrel.fr", "http://localhost:3000",
                "http://127.0.0.1:3000", "https://example.com/*", "https://{a,b}.example.com:*",
                "https://:id.example/(\\d+)?q#h"]
    return [nul(p, o) for p in patterns for o in ORIGINS[:6]]


def keys():
    return (UNIT / "context" / "acl_expected_keys.txt").read_text().split()


def gate_seeds():
    seeds = []
    for number, key in enumerate(keys()):
        origin = ORIGINS[number % len(ORIGINS)]
        seeds.append(b"\0" + nul(key, origin, "main", "main", '{"url":"https://vostrel.fr/"}'))
    seeds.append(b"\0" + nul("plugin:__channel__|fetch", ORIGINS[6], "main", "main", "{}"))
    seeds.append(b"\xff" + nul("plugin:app|version", ORIGINS[0], "main", "wrong", "{}"))
    return seeds


def ipc_seeds():
    seeds = []
    payloads = ["{}", '{"event":"e","payload":{"a":[1,2]}}', '{"title":"t","body":"b"}',
                '{"url":"https://vostrel.fr/"}', "[" * 140 + "]" * 140, "not json"]
    for number, key in enumerate(keys()):
        origin = ORIGINS[number % len(ORIGINS)].rstrip("/").split("/fr")[0]
        payload = payloads[number % len(payloads)]
        seeds.append(bytes([number % 8]) + nul(origin, key, payload))
    return seeds


def deep_link_seeds():
    links = ["vostrel://localhost", "vostrel://host/fr/sso-callback/desktop?code=x#frag",
             "vostrel:fr/rooms", "vostrel:%2F%2Fevil.example/x", "vostrel:/.//evil.example",
             "https://b/"]
    seeds = [json.dumps([link]).encode() for link in links]
    seeds += [json.dumps(links).encode(), b'["vostrel://a", 5]', b'"vostrel://a"']
    return seeds


def manifest_seeds():
    entry = {"url": "https://vostrel.fr/v.tar.gz", "signature": "c2ln"}
    return [json.dumps(m).encode() for m in [
        {"version": "1.0.0", "notes": "n", "pub_date": "2025-01-02T03:04:05Z",
         "platforms": {"linux-x86_64-deb": entry, "linux-x86_64": entry}},
        {"version": "v2.0.0-rc.1+b", **entry},
        {"version": "0.0.1", "platforms": {"darwin-x86_64-app": entry}},
        {"version": "1", "url": "not a url", "signature": ""},
    ]]


def fixture_seeds():
    with tempfile.TemporaryDirectory() as folder:
        fixtures = pathlib.Path(folder)
        subprocess.run(["sh", str(UNIT / "app_updater" / "make_update_fixtures.sh"), folder],
                       check=True, stdout=subprocess.DEVNULL)
        read = lambda name: (fixtures / name).read_bytes()
        minisign = []
        for key, sig, message in [("key.pub", "update.tar.gz.minisig", "update.tar.gz"),
                                  ("key.pub", "update.tar.gz.legacy.minisig", "update.tar.gz"),
                                  ("key.pub", "update.tar.gz.other.minisig", "update.tar.gz"),
                                  ("key.pub", "payload.bin.minisig", "payload.bin")]:
            minisign.append(b"\0" + nul(read(key), read(sig), read(message)))
        extract = []
        for archive in [fixtures / "update.tar.gz", *sorted((fixtures / "hostile").glob("*.tar.gz"))]:
            packed = archive.read_bytes()
            extract.append(b"\1" + packed)
            try:
                extract.append(b"\0" + gzip.decompress(packed))
            except (OSError, EOFError):
                pass
        return minisign, extract


def main():
    out = pathlib.Path(sys.argv[1])
    testdata = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT.parent / "shared" / "testdata"
    write(out, "url", url_seeds(testdata))
    write(out, "label_pattern", label_seeds())
    write(out, "origin_pattern", origin_seeds())
    write(out, "gate", gate_seeds())
    write(out, "ipc", ipc_seeds())
    write(out, "deep_link", deep_link_seeds())
    write(out, "manifest", manifest_seeds())
    minisign, extract = fixture_seeds()
    write(out, "minisign", minisign)
    write(out, "extract", extract)


if __name__ == "__main__":
    main()
