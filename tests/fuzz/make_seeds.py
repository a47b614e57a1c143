#!/usr/bin/env python3
"""Writes seed archives (XML and binary) for the archive fuzzer into the given folder."""
import os
import plistlib
import sys

U = plistlib.UID


def archive(objects, top):
    return {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": top, "$objects": objects}


def spelled(value):
    if isinstance(value, U):
        return {"CF$UID": value.data}
    if isinstance(value, list):
        return [spelled(v) for v in value]
    if isinstance(value, dict):
        return {k: spelled(v) for k, v in value.items()}
    return value


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    objects = ["$null",
               {"$class": U(2), "o": U(3), "co": U(3), "l": U(4), "sl": U(6), "s": U(7), "ms": U(8),
                "b": True, "i": -5, "w": 1 << 40, "f": 0.5, "d": 2.25, "r": "{{1, 2}, {3, 4}}",
                "c": U(10), "nb": U(12), "ni": U(13), "nu": U(14), "nd": U(15)},
               {"$classname": "FuzzRecord", "$classes": ["FuzzRecord", "NSObject"]},
               {"$class": U(2), "s": U(7), "c": U(11)},
               {"$class": U(5), "NS.objects": [U(3), U(1), U(0)]},
               {"$classname": "NSMutableArray", "$classes": ["NSMutableArray", "NSArray", "NSObject"]},
               {"$class": U(5), "NS.objects": [U(7)]},
               "text",
               {"$class": U(9), "NS.string": "mutable"},
               {"$classname": "NSMutableString", "$classes": ["NSMutableString", "NSString", "NSObject"]},
               {"$class": U(16), "NSColorSpace": 1, "NSRGB": b"0.1 0.2 0.3 0.5\0"},
               {"$class": U(16), "NSColorSpace": 3, "NSWhite": b"0.5\0"},
               True, 7, 4000000000, 1.5,
               {"$classname": "NSColor", "$classes": ["NSColor", "NSObject"]}]
    a = archive(objects, {"root": U(1), "title": U(7), "docs": U(4)})
    with open(os.path.join(out, "seed.bin"), "wb") as f:
        plistlib.dump(a, f, fmt=plistlib.FMT_BINARY)
    # XML has no reference type: references are spelled as {"CF$UID": n} dictionaries.
    with open(os.path.join(out, "seed.xml"), "wb") as f:
        f.write(plistlib.dumps(spelled(a), fmt=plistlib.FMT_XML))


if __name__ == "__main__":
    main()
