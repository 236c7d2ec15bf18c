#!/usr/bin/env python3
"""Draws the two back-page logos as one-page PDF files beside this script.

Our own artwork, written as plain PDF drawing operators: a folded card with a
quill for the centre of the back page, and the program's name with the same
quill for its foot. Run it again after changing a drawing; the files are
committed.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

TEAL = "0.09 0.42 0.45"
GOLD = "0.85 0.62 0.20"
INK = "0.16 0.18 0.22"


def pdf(width, height, content, fonts=()):
    """A one-page PDF of width x height points drawn by `content` (operators)."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages = add(None)
    stream = content.encode("latin-1")
    contents = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
    font_refs = {}
    for name, base in fonts:
        font_refs[name] = add(("<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>"
                               % base).encode())
    resources = "<< /Font << %s >> >>" % " ".join("/%s %d 0 R" % (n, r) for n, r in font_refs.items())
    page = add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %g %g] /Contents %d 0 R /Resources %s >>"
                % (pages, width, height, contents, resources)).encode())
    objects[catalog - 1] = ("<< /Type /Catalog /Pages %d 0 R >>" % pages).encode()
    objects[pages - 1] = ("<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page).encode()

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    return bytes(out)


def quill(x, y, s):
    """A quill feather from (x, y) up and to the right, s points long."""
    return f"""q {GOLD} rg
{x} {y} m
{x + 0.30 * s} {y + 0.35 * s} {x + 0.55 * s} {y + 0.80 * s} {x + 0.80 * s} {y + 1.00 * s} c
{x + 0.78 * s} {y + 0.70 * s} {x + 0.55 * s} {y + 0.35 * s} {x + 0.06 * s} {y + 0.02 * s} c
h f
{INK} RG {max(0.8, s / 90):.2f} w 1 J
{x - 0.06 * s} {y - 0.08 * s} m {x + 0.62 * s} {y + 0.74 * s} l S
Q
"""


def centre_logo():
    w, h = 200, 200
    ops = []
    # A ring, and a card folded open inside it.
    ops.append(f"q {TEAL} RG 6 w 100 100 m\n")
    k = 0.5523 * 88
    ops.append(f"188 100 m 188 {100 + k} {100 + k} 188 100 188 c {100 - k} 188 12 {100 + k} 12 100 c "
               f"12 {100 - k} {100 - k} 12 100 12 c {100 + k} 12 188 {100 - k} 188 100 c S Q\n")
    ops.append(f"q {TEAL} rg 52 50 m 100 42 l 100 150 l 52 158 l h f Q\n")
    ops.append(f"q 0.80 0.90 0.90 rg 100 42 m 148 50 l 148 158 l 100 150 l h f Q\n")
    ops.append(f"q {TEAL} RG 2 w 100 42 m 148 50 l 148 158 l 100 150 l h S Q\n")
    ops.append(quill(108, 66, 64))
    return pdf(w, h, "".join(ops))


def bottom_logo():
    w, h = 360, 72
    ops = [quill(10, 12, 50)]
    ops.append(f"q {TEAL} rg BT /F1 30 Tf 72 30 Td (Tallowby Quillory) Tj ET Q\n")
    ops.append(f"q {GOLD} RG 2 w 72 20 m 340 20 l S Q\n")
    return pdf(w, h, "".join(ops), fonts=[("F1", "Helvetica-Bold")])


def main():
    for name, data in (("last_page_logo.pdf", centre_logo()), ("quillory_logo.pdf", bottom_logo())):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
