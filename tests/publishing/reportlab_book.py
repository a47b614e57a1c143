#!/usr/bin/python3
"""A book as another PDF writer makes it, for the e-book tests.

    reportlab_book.py OUTPUT.pdf outline|plain

A running header on every page, "-N-" page numbers at the foot, body paragraphs in 11 pt with
one long paragraph that crosses a page break, headings in larger type, /Lang en-GB, an author
and a title. With "outline" the PDF's outline has a chapter and its two sections on the first
page (three entries that lead to one page) and a second chapter further on.
"""
import sys

from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import getSampleStyleSheet
from reportlab.lib.units import cm
from reportlab.platypus import Paragraph, SimpleDocTemplate, Spacer

output, kind = sys.argv[1], sys.argv[2]
styles = getSampleStyleSheet()
body = styles["BodyText"]
body.fontSize = 11
body.leading = 14

WORDS = ("tide harbour keel anchor breeze compass lantern rope sail current shore "
         "mast gull pebble driftwood lighthouse beacon reef channel ferry").split()


def sentences(seed, count):
    out = []
    for n in range(count):
        words = [WORDS[(seed * 7 + n * 3 + k) % len(WORDS)] for k in range(9 + (seed + n) % 5)]
        out.append(" ".join(words).capitalize() + ".")
    return " ".join(out)


class Heading(Paragraph):
    """A heading that puts itself into the outline where it is drawn."""

    def __init__(self, text, style, level, key):
        super().__init__(text, style)
        self.level, self.key = level, key

    def draw(self):
        super().draw()
        if kind == "outline":
            self.canv.bookmarkHorizontal(self.key, 0, self.height)
            self.canv.addOutlineEntry(self.text, self.key, self.level)


story = [
    Heading("Chapter One: Harbour Lights", styles["Heading1"], 0, "c1"),
    Paragraph("The opening words of the book. " + sentences(1, 3), body),
    Heading("Morning Tides", styles["Heading2"], 1, "s11"),
    Paragraph(sentences(2, 4), body),
    Heading("Evening Tides", styles["Heading2"], 1, "s12"),
    Paragraph(sentences(3, 4), body),
]
for n in range(4, 12):
    story.append(Paragraph(sentences(n, 6), body))
# The long paragraph that the page break cuts in two.
story.append(Paragraph("The crossing paragraph starts here. " + sentences(20, 40) + " The crossing paragraph ends here.", body))
story.append(Heading("Chapter Two: Open Water", styles["Heading1"], 0, "c2"))
for n in range(30, 34):
    story.append(Paragraph(sentences(n, 5), body))
story.append(Paragraph("The last words of the book.", body))


def decorate(canvas, doc):
    canvas.saveState()
    canvas.setFont("Helvetica", 9)
    canvas.drawString(2 * cm, A4[1] - 1.2 * cm, "The Harbour Book of Tides")
    canvas.drawCentredString(A4[0] / 2, 1.2 * cm, "-%d-" % doc.page)
    canvas.restoreState()


doc = SimpleDocTemplate(output, pagesize=A4, title="The Harbour Book", author="Ada Quill", lang="en-GB",
                        topMargin=2.5 * cm, bottomMargin=2.5 * cm)
doc.build(story, onFirstPage=decorate, onLaterPages=decorate)
