#!/usr/bin/env python3
"""Reads a keyed archive with Python's own plistlib and prints a JSON summary of it,
so that the tests check our archives with a reader we did not write.

Output: {"archiver", "version", "null0", "top": {key: ref}, "objects": [entry...]}
where a reference is {"uid": n}, and an entry of a record is
{"class": name, "classes": [...], "fields": {key: value or reference}}.
"""
import json
import plistlib
import sys


def uid_of(value):
    if isinstance(value, plistlib.UID):
        return value.data
    if isinstance(value, dict) and list(value.keys()) == ["CF$UID"]:
        return value["CF$UID"]
    return None


def plain(value):
    u = uid_of(value)
    if u is not None:
        return {"uid": u}
    if isinstance(value, bytes):
        return {"data": value.decode("latin-1")}
    if isinstance(value, list):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    return value


def main():
    with open(sys.argv[1], "rb") as f:
        root = plistlib.load(f)
    objects = root["$objects"]
    out = {
        "archiver": root.get("$archiver"),
        "version": root.get("$version"),
        "null0": objects[0],
        "top": plain(root["$top"]),
        "objects": [],
    }
    for entry in objects:
        if isinstance(entry, dict) and "$class" in entry:
            cls = objects[uid_of(entry["$class"])]
            out["objects"].append({
                "class": cls["$classname"],
                "classes": cls["$classes"],
                "fields": {k: plain(v) for k, v in entry.items() if k != "$class"},
            })
        else:
            out["objects"].append(plain(entry))
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
