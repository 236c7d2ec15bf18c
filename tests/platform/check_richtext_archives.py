#!/usr/bin/env python3
"""Checks qmrf-tool's rich-text reading and writing against an independent reader.

For every fixture NAME.plist with NAME.json beside it:
  1. `qmrf-tool richtext NAME.plist` prints exactly the rich text of NAME.json;
  2. the archive our writer makes of it (--rewrite) opens in Python's plistlib,
     has the keyed-archive structure of the platform's archiver, and decodes
     here, independently of our code, to the same rich text;
  3. our archive read back by the tool gives the same JSON again.
Every malformed_*.plist must make the tool exit 1 with one line on stderr.

usage: check_richtext_archives.py QMRF_TOOL FIXTURE_DIR WORK_DIR
"""

import json
import os
import plistlib
import subprocess
import sys
import tempfile

UID = plistlib.UID
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run_tool(tool, *args):
    with tempfile.TemporaryDirectory() as runtime:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
        os.chmod(runtime, 0o700)
        return subprocess.run([tool, "richtext", *args], capture_output=True, env=env, timeout=60)


# --- an independent reader of the archive form ---------------------------------

class Reader:
    def __init__(self, data, name):
        self.name = name
        self.archive = plistlib.loads(data)
        self.objects = self.archive["$objects"]

    def at(self, uid):
        assert isinstance(uid, UID), (self.name, uid)
        return self.objects[uid.data]

    def classname(self, obj):
        description = self.at(obj["$class"])
        assert set(description) == {"$classname", "$classes"}, description
        assert description["$classes"][0] == description["$classname"]
        assert description["$classes"][-1] == "NSObject"
        return description["$classname"]

    def string(self, uid):
        obj = self.at(uid)
        if isinstance(obj, str):
            return obj
        assert self.classname(obj) in ("NSString", "NSMutableString")
        return obj["NS.string"]

    def components(self, data, count):
        assert isinstance(data, bytes) and data.endswith(b"\0"), data
        values = [float(v) for v in data[:-1].decode("ascii").split()]
        assert len(values) == count, values
        return values

    def color(self, uid):
        obj = self.at(uid)
        assert self.classname(obj) == "NSColor"
        assert obj["NSColorSpace"] == 1, obj
        r, g, b, a = self.components(obj["NSRGB"], 4)
        return hex_color(r, g, b, a)

    def attributes(self, uid):
        obj = self.at(uid)
        assert self.classname(obj) == "NSDictionary", obj
        keys = [self.string(k) for k in obj["NS.keys"]]
        values = obj["NS.objects"]
        assert len(keys) == len(values)
        out = {"font": None, "family": None, "size": 12.0, "bold": False, "italic": False, "underline": 0,
               "strikethrough": 0, "color": None, "background": None, "kern": None, "alignment": None}
        for key, value in zip(keys, values):
            if key == "NSFont":
                font = self.at(value)
                assert self.classname(font) == "NSFont"
                assert isinstance(font["NSSize"], float) and isinstance(font["NSfFlags"], int)
                name = self.string(font["NSName"])
                family, _, face = name.partition("-")
                out.update(font=name, family=family, size=font["NSSize"], bold="bold" in face.lower(),
                           italic="italic" in face.lower() or "oblique" in face.lower())
            elif key in ("NSColor", "NSBackgroundColor"):
                out["color" if key == "NSColor" else "background"] = self.color(value)
            elif key == "NSParagraphStyle":
                style = self.at(value)
                assert self.classname(style) == "NSParagraphStyle"
                out["alignment"] = ["left", "right", "center", "justified", "natural"][style["NSAlignment"]]
            elif key in ("NSUnderline", "NSStrikethrough"):
                number = self.at(value)
                assert isinstance(number, int) and number != 0
                out["underline" if key == "NSUnderline" else "strikethrough"] = number
            elif key == "NSKern":
                number = self.at(value)
                assert isinstance(number, float)
                out["kern"] = number
            else:
                raise AssertionError("unexpected key " + key)
        return out

    def rich_text(self):
        a = self.archive
        assert list(a) == ["$version", "$archiver", "$top", "$objects"], list(a)
        assert a["$archiver"] == "NSKeyedArchiver" and a["$version"] == 100000
        assert list(a["$top"]) == ["root"] and a["$top"]["root"] == UID(1)
        assert self.objects[0] == "$null"
        root = self.at(a["$top"]["root"])
        assert self.classname(root) == "NSAttributedString"
        text = self.at(root["NSString"])
        assert isinstance(text, str), "the text is a plain string object"
        length = len(text.encode("utf-16-le")) // 2
        runs = []
        if "NSAttributes" not in root:
            assert length == 0 and "NSAttributeInfo" not in root
            return {"text": text, "runs": []}
        attributes = self.at(root["NSAttributes"])
        if self.classname(attributes) == "NSDictionary":
            assert "NSAttributeInfo" not in root
            runs.append((length, self.attributes(root["NSAttributes"])))
        else:
            assert self.classname(attributes) == "NSArray"
            dictionaries = [self.attributes(u) for u in attributes["NS.objects"]]
            info = self.at(root["NSAttributeInfo"])
            assert isinstance(info, bytes)
            values, value, shift = [], 0, 0
            for byte in info:
                value |= (byte & 0x7F) << shift
                shift += 7
                if not byte & 0x80:
                    values.append(value)
                    value, shift = 0, 0
            assert shift == 0 and len(values) % 2 == 0
            pairs = list(zip(values[0::2], values[1::2]))
            assert len(pairs) >= 2, "one run is written as a single dictionary"
            assert sorted(set(i for _, i in pairs)) == list(range(len(dictionaries))), "every dictionary is used"
            runs = [(n, dictionaries[i]) for n, i in pairs]
        assert sum(n for n, _ in runs) == length
        out, start = [], 0
        for n, attrs in runs:
            assert n > 0
            assert not out or out[-1]["attrs"] != attrs, "equal neighbouring runs are merged"
            out.append({"start": start, "length": n, "attrs": attrs})
            start += n
        return {"text": text, "runs": [{"start": r["start"], "length": r["length"], **r["attrs"]} for r in out]}


def channel(component):
    v16 = int(min(max(component, 0.0), 1.0) * 65535 + 0.5)
    return (v16 - (v16 >> 8) + 0x80) >> 8


def hex_color(r, g, b, a):
    return "#%02X%02X%02X%02X" % (channel(r), channel(g), channel(b), channel(a))


def same(a, b):
    """JSON equality with numbers compared as numbers (12 == 12.0)."""
    return json.dumps(a, sort_keys=True) == json.dumps(b, sort_keys=True) or normalise(a) == normalise(b)


def normalise(value):
    if isinstance(value, dict):
        return {k: normalise(v) for k, v in value.items()}
    if isinstance(value, list):
        return [normalise(v) for v in value]
    if isinstance(value, bool) or value is None or isinstance(value, str):
        return value
    return float(value)


def main():
    tool, fixtures, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    names = sorted(n[:-6] for n in os.listdir(fixtures) if n.endswith(".plist"))
    checked = 0
    for name in names:
        path = os.path.join(fixtures, name + ".plist")
        if name.startswith("malformed_"):
            result = run_tool(tool, path)
            lines = result.stderr.decode("utf-8", "replace").strip().splitlines()
            check(result.returncode == 1, f"{name}: exit status {result.returncode}")
            check(len(lines) == 1 and lines[0].startswith("qmrf-tool: "), f"{name}: stderr {lines}")
            check(result.stdout == b"", f"{name}: printed {result.stdout[:80]}")
            checked += 1
            continue
        with open(os.path.join(fixtures, name + ".json"), encoding="utf-8") as f:
            expected = json.load(f)
        ours = os.path.join(work, name + ".ours.plist")
        result = run_tool(tool, path, "--rewrite", ours)
        if not check(result.returncode == 0, f"{name}: exit status {result.returncode}: {result.stderr!r}"):
            continue
        check(same(json.loads(result.stdout), expected), f"{name}: read\n  {result.stdout.decode()}\nexpected\n  {json.dumps(expected)}")
        with open(ours, "rb") as f:
            data = f.read()
        check(data.startswith(b"bplist00"), f"{name}: our archive is not a binary property list")
        try:
            independent = Reader(data, name).rich_text()
            check(same(independent, expected), f"{name}: plistlib reads our archive as\n  {json.dumps(independent)}")
        except (AssertionError, KeyError, IndexError, TypeError, ValueError) as error:
            check(False, f"{name}: our archive does not have the expected structure: {error!r}")
        again = run_tool(tool, ours)
        check(again.returncode == 0 and same(json.loads(again.stdout or b"null"), expected), f"{name}: our archive reads back differently")
        checked += 1

    # The Base64 text form is accepted as well.
    b64 = os.path.join(fixtures, "one_run.b64")
    result = run_tool(tool, b64)
    with open(os.path.join(fixtures, "one_run.json"), encoding="utf-8") as f:
        check(result.returncode == 0 and same(json.loads(result.stdout), json.load(f)), "one_run.b64 is not read")

    check(checked >= 20, f"only {checked} fixtures found in {fixtures}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{checked} fixtures checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
