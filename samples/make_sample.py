#!/usr/bin/env python3
"""Writes the sample book's sources into a folder: sample.pdf (portrait pages with
text, a wide spread, a web link, a link to a page and an outline) and cover.png.
Standard library only, so that it runs on a fresh machine.

usage: make_sample.py <folder>
"""
import os
import struct
import sys
import tempfile
import zlib


def pdf(pages, outline, links):
    """pages: list of (width, height, [text lines]); outline: [(title, page index)];
    links: {page index: [(x0, y0, x1, y1, uri or page index)]}"""
    objects = []  # object bodies, numbered from 1

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    pages_id = len(objects) + 1 + 0  # reserved below
    objects.append(None)
    page_ids = []
    for index, (width, height, lines) in enumerate(pages):
        stream = [b"0.93 0.95 1 rg 0 0 %d %d re f 0.1 0.2 0.4 rg" % (width, height)]
        y = height - 80
        for n, line in enumerate(lines):
            size = 28 if n == 0 else 14
            text = line.encode("cp1252").replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")
            stream.append(b"BT /F1 %d Tf 60 %d Td (%s) Tj ET" % (size, y, text))
            y -= 44 if n == 0 else 24
        data = b"\n".join(stream)
        content = add(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data))
        page_ids.append((content, width, height))
    annots_of = {}
    real_page_ids = []
    for index, (content, width, height) in enumerate(page_ids):
        real_page_ids.append(len(objects) + 1)
        objects.append(None)  # filled once every page has its number
    for index, (content, width, height) in enumerate(page_ids):
        annots = []
        for x0, y0, x1, y1, target in links.get(index, []):
            if isinstance(target, int):
                action = b"/Dest [%d 0 R /Fit]" % real_page_ids[target]
            else:
                action = b"/A << /S /URI /URI (%s) >>" % target.encode()
            annots.append(add(b"<< /Type /Annot /Subtype /Link /Rect [%d %d %d %d] /Border [0 0 0] %s >>"
                              % (x0, y0, x1, y1, action)))
        annots_of[index] = annots
        objects[real_page_ids[index] - 1] = (
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
            b"/Resources << /Font << /F1 %d 0 R >> >> /Annots [%s] >>"
            % (pages_id, width, height, content, font, b" ".join(b"%d 0 R" % a for a in annots)))
    objects[pages_id - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % p for p in real_page_ids), len(real_page_ids))
    outline_id = len(objects) + 1
    objects.append(None)
    item_ids = list(range(len(objects) + 1, len(objects) + 1 + len(outline)))
    for n, (title, page) in enumerate(outline):
        links_ = b""
        if n > 0:
            links_ += b" /Prev %d 0 R" % item_ids[n - 1]
        if n + 1 < len(outline):
            links_ += b" /Next %d 0 R" % item_ids[n + 1]
        objects.append(b"<< /Title (%s) /Parent %d 0 R /Dest [%d 0 R /Fit]%s >>"
                       % (title.encode("cp1252"), outline_id, real_page_ids[page], links_))
    objects[outline_id - 1] = b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (
        item_ids[0], item_ids[-1], len(item_ids))
    info = add(b"<< /Title (Harbour Guide) >>")
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R /Outlines %d 0 R /PageMode /UseOutlines >>"
                  % (pages_id, outline_id))
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, info, xref)
    return bytes(out)


def png(width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def write(path, data):
    folder = os.path.dirname(path)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".sample-")
    with os.fdopen(handle, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    pages = [
        (600, 800, ["Harbour Guide", "A sample book made by the sample script.", "Turn the page to begin."]),
        (600, 800, ["Tides", "High water comes twice a day.", "Visit https://example.org/tides for tables."]),
        (600, 800, ["Moorings", "Every berth has a number and a colour.", "See the chart on the next spread."]),
        (1200, 800, ["The Chart", "A wide page shown as one spread across two pages."]),
        (600, 800, ["Contacts", "Write to the harbour master.", "Back to the beginning: tap here."]),
    ]
    links = {1: [(60, 640, 420, 664, "https://example.org/tides")], 4: [(60, 640, 420, 664, 0)]}
    outline = [("Tides", 1), ("Moorings", 2), ("The Chart", 3), ("Contacts", 4)]
    write(os.path.join(folder, "sample.pdf"), pdf(pages, outline, links))
    write(os.path.join(folder, "cover.png"),
          png(300, 400, lambda x, y: (20 + x * 60 // 300, 60 + y * 120 // 400, 140 + (x + y) % 40)))


if __name__ == "__main__":
    main()
