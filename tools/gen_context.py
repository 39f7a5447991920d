#!/usr/bin/env python3
"""Turns the application's source data into the built-in literals of the application context.

    gen_context.py configuration --settings settings.json --source config/app.conf.json
                                 --package config/package.json --out-cpp X.cpp --out-json X.json
    gen_context.py start-page --settings settings.json --template dist/index.html.in
                              --source config/app.conf.json --brotli /usr/bin/brotli
                              --out-html X.html --out-cpp X.cpp
    gen_context.py icon --png icons/icon.png --out-cpp X.cpp

The settings file is the build's (generated/settings.json); placeholders and C++ string
literals are those of tools/literals.py.

configuration: the source is the configuration in its JSON form, with placeholders such as
@VOSTREL_SERVICE_ORIGIN@ standing for build settings. Its objects are written as C++ designated
initialisers of the records in context/app_configuration.h and context/window_settings.h, so
the compiler checks every key against a field and the order of the keys against the order of
the fields. A JSON key becomes a member name in snake case ("minWidth" -> min_width, "$schema"
-> schema). A null leaves the field absent. Two places are not records: the values under
"plugins" are free JSON and become nlohmann::json values, and "build.devUrl" is a URL that the
builder parses at start, so its text goes to the literals record instead. The second output is
the expected JSON form (keys in byte order), the golden file of the tests. The package texts
(name, version, authors, description, module name) come from the package file.

start-page: renders the page with the home page URL (@HOME_PAGE@, the configuration's
build.devUrl) and the settings, writes
it out and embeds its brotli stream (window bits 22, quality 11).

icon: decodes the PNG (8-bit RGBA, not interlaced) and embeds its pixels, rows top down, and
the file's own bytes, which the tray writes out as its icon file.
"""

import argparse
import json
import re
import struct
import subprocess
import sys
import zlib

from literals import LiteralError, cpp_string, fill, load_settings

RESERVED = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char",
    "class", "const", "continue", "default", "delete", "do", "double", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
    "int", "long", "mutable", "namespace", "new", "not", "operator", "or", "private",
    "protected", "public", "register", "return", "short", "signed", "sizeof", "static",
    "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "while",
    "linux", "unix",  # predefined macros in GNU modes
}

# Words whose capitals do not start a new word.
WORDS = {"macOS": "macos", "iOS": "ios"}


def member_name(key):
    name = key.lstrip("$")
    for word, lower in WORDS.items():
        if name.startswith(word):
            name = lower + name[len(word):]
    name = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", name)
    name = re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", name)
    name = name.replace("-", "_").lower()
    if not re.fullmatch(r"[a-z_][a-z0-9_]*", name):
        sys.exit(f"gen_context: key {key!r} gives no member name")
    return name + "_" if name in RESERVED else name


def cpp_number(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        text = repr(value)
        return text if ("." in text or "e" in text) else text + ".0"
    return str(value) + ("U" if value >= 0 else "")


def record(value, indent):
    """A JSON value as the initialiser of the field that holds it."""
    pad = "  " * (indent + 1)
    if isinstance(value, dict):
        parts = [f"{pad}.{member_name(k)} = {record(v, indent + 1)}"
                 for k, v in value.items() if v is not None]
        if not parts:
            return "{}"
        return "{\n" + ",\n".join(parts) + ",\n" + "  " * indent + "}"
    if isinstance(value, list):
        if not value:
            return "{}"
        return ("{\n" + ",\n".join(pad + record(v, indent + 1) for v in value) + ",\n" +
                "  " * indent + "}")
    if isinstance(value, str):
        return cpp_string(value)
    return cpp_number(value)


def free_json(value):
    """A JSON value as an expression of type nlohmann::json."""
    if value is None:
        return "nlohmann::json(nullptr)"
    if isinstance(value, dict):
        items = ", ".join("{%s, %s}" % (cpp_string(k), free_json(v)) for k, v in value.items())
        return "nlohmann::json::object({%s})" % items
    if isinstance(value, list):
        return "nlohmann::json::array({%s})" % ", ".join(free_json(v) for v in value)
    if isinstance(value, str):
        return "nlohmann::json(std::string(%s))" % cpp_string(value)
    return "nlohmann::json(%s)" % cpp_number(value)


def write(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as f:
        f.write(data)


def byte_array(name, data):
    lines = []
    for i in range(0, len(data), 24):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 24]) + ",")
    return ("alignas(16) constexpr std::uint8_t %s[%d] = {\n%s\n};\n" %
            (name, len(data), "\n".join(lines)))


HEADER = "// Generated by tools/gen_context.py from %s. Do not edit.\n"


def generate_configuration(args):
    with open(args.source, encoding="utf-8") as f:
        source = fill(f.read(), load_settings(args.settings), args.source)
    config = json.loads(source)

    plugins = config.pop("plugins", {})
    dev_url = config.get("build", {}).pop("devUrl", None)
    if dev_url is None:
        sys.exit("gen_context: build.devUrl is missing")

    with open(args.package, encoding="utf-8") as f:
        package = json.load(f)
    package_texts = ", ".join(cpp_string(package[k]) for k in
                              ("name", "version", "authors", "description", "moduleName"))

    body = record(config, 1)
    plugin_lines = "".join("  configuration.plugins.emplace(%s, %s);\n" %
                           (cpp_string(k), free_json(v)) for k, v in plugins.items())
    cpp = (HEADER % args.source.split("/")[-1] +
           '#include <string>\n\n#include "context/built_in_literals.h"\n\n'
           "// Absent options are left out of the initialisers on purpose.\n"
           '#pragma GCC diagnostic ignored "-Wmissing-field-initializers"\n\n'
           "namespace vostrel::context {\n\n"
           "AppConfiguration built_in_configuration_without_dev_url() {\n"
           "  AppConfiguration configuration = %s;\n%s"
           "  return configuration;\n}\n\n"
           "std::string_view built_in_home_page_url() { return %s; }\n\n"
           "PackageTexts built_in_package_texts() { return {%s}; }\n\n"
           "}  // namespace vostrel::context\n") % (body, plugin_lines, cpp_string(dev_url),
                                                   package_texts)
    write(args.out_cpp, cpp)

    expected = json.loads(source)
    write(args.out_json, json.dumps(expected, indent=2, sort_keys=True, ensure_ascii=False) + "\n")


def generate_start_page(args):
    with open(args.template, encoding="utf-8") as f:
        template = f.read()
    settings = load_settings(args.settings)
    with open(args.source, encoding="utf-8") as f:
        home_page = json.loads(fill(f.read(), settings, args.source))["build"]["devUrl"]
    page = fill(template, {**settings, "HOME_PAGE": home_page}, args.template).encode("ascii")
    write(args.out_html, page)
    compressed = subprocess.run([args.brotli, "--stdout", "--quality=11", "--lgwin=22", "-"],
                                input=page, stdout=subprocess.PIPE, check=True).stdout
    cpp = (HEADER % "dist/index.html.in" +
           '#include <cstdint>\n\n#include "context/embedded_data.h"\n\n'
           "namespace vostrel::context {\nnamespace {\n\n" +
           byte_array("kStartPageBrotli", compressed) +
           "\n}  // namespace\n\n"
           "std::span<const std::uint8_t> embedded_start_page() { return kStartPageBrotli; }\n\n"
           "}  // namespace vostrel::context\n")
    write(args.out_cpp, cpp)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("gen_context: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit("gen_context: the icon must be 8-bit RGBA without interlace")
    raw = zlib.decompress(idat)
    stride = width * 4
    out = bytearray()
    previous = bytearray(stride)
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, corner)) & 0xFF
        out += line
        previous = line
    return width, height, bytes(out)


def generate_icon(args):
    with open(args.png, "rb") as f:
        png = f.read()
    width, height, rgba = decode_png(png)
    cpp = (HEADER % "icons/icon.png" +
           '#include <cstdint>\n\n#include "context/embedded_data.h"\n\n'
           "namespace vostrel::context {\nnamespace {\n\n" +
           byte_array("kIconRgba", rgba) + "\n" + byte_array("kIconPng", png) +
           "\n}  // namespace\n\n"
           "EmbeddedPixels embedded_icon() { return {kIconRgba, %dU, %dU, kIconPng}; }\n\n"
           "}  // namespace vostrel::context\n" % (width, height))
    write(args.out_cpp, cpp)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    c = sub.add_parser("configuration")
    c.add_argument("--settings", required=True)
    c.add_argument("--source", required=True)
    c.add_argument("--package", required=True)
    c.add_argument("--out-cpp", required=True)
    c.add_argument("--out-json", required=True)
    s = sub.add_parser("start-page")
    s.add_argument("--settings", required=True)
    s.add_argument("--template", required=True)
    s.add_argument("--source", required=True)
    s.add_argument("--brotli", required=True)
    s.add_argument("--out-html", required=True)
    s.add_argument("--out-cpp", required=True)
    i = sub.add_parser("icon")
    i.add_argument("--png", required=True)
    i.add_argument("--out-cpp", required=True)
    args = parser.parse_args()
    try:
        {"configuration": generate_configuration, "start-page": generate_start_page,
         "icon": generate_icon}[args.command](args)
    except LiteralError as error:
        sys.exit(f"gen_context: {error}")


if __name__ == "__main__":
    main()
