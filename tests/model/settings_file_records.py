#!/usr/bin/env python3
"""Reads a settings file (a keyed archive) with Python's own plistlib and prints, as
JSON, what a reader we did not write finds in it:

{"format": "binary" | "xml", "root": class name of the record under "$top"/"root",
 "records": [{"class": name, "fields": [[key, form, value], ...]}, ...]}

Fields keep the order in which they stand in the file. Forms: "bool", "int", "real"
(stored inline), "number(bool)", "number(int)", "number(real)" (number objects),
"string", "nil", "colour", "list" (value: the class names of the members), or
"record" (value: the class name).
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


def class_of(objects, entry):
    if isinstance(entry, dict) and "$class" in entry:
        return objects[uid_of(entry["$class"])]["$classname"]
    return None


def inline_form(value):
    if isinstance(value, bool):
        return "bool", value
    if isinstance(value, int):
        return "int", value
    if isinstance(value, float):
        return "real", value
    if isinstance(value, str):
        return "inline string", value
    return "other", repr(value)


def field(objects, value):
    u = uid_of(value)
    if u is None:
        return inline_form(value)
    if u == 0:
        return "nil", None
    target = objects[u]
    if isinstance(target, bool):
        return "number(bool)", target
    if isinstance(target, int):
        return "number(int)", target
    if isinstance(target, float):
        return "number(real)", target
    if isinstance(target, str):
        return "string", target
    cls = class_of(objects, target)
    if cls == "NSColor":
        return "colour", {k: (v.decode("latin-1") if isinstance(v, bytes) else v)
                          for k, v in target.items() if k != "$class"}
    if cls in ("NSMutableArray", "NSArray"):
        return "list", [class_of(objects, objects[uid_of(m)]) or "string" for m in target["NS.objects"]]
    if cls in ("NSMutableString", "NSString"):
        return "string", target.get("NS.string")
    return "record", cls


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    root = plistlib.loads(data)
    objects = root["$objects"]
    records = []
    for entry in objects:
        cls = class_of(objects, entry)
        if cls is None or cls.startswith("NS"):
            continue
        fields = [[k, *field(objects, v)] for k, v in entry.items() if k != "$class"]
        records.append({"class": cls, "fields": fields})
    top = root["$top"]
    out = {
        "format": "binary" if data.startswith(b"bplist00") else "xml",
        "root": class_of(objects, objects[uid_of(top["root"])]) if "root" in top else None,
        "records": records,
    }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
