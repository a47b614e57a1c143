#!/usr/bin/python3
"""Writes a book of A4 pages of two columns of 9 pt text with headings, its fonts embedded as
TrueType subsets, with reportlab: a PDF another writer made, as books that come from outside are.

usage: bench/make_ttf_book.py PAGES OUTPUT.pdf
"""
import random
import sys

from reportlab.lib.pagesizes import A4
from reportlab.lib.utils import simpleSplit
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONTS = "/usr/share/fonts/truetype/dejavu/"
WORDS = ["book", "page", "the", "of", "light", "turning", "reader", "a", "river", "story", "and", "slowly", "paper",
         "morning", "in", "was", "letters", "quiet", "ink", "beneath", "every", "window", "town", "old", "she",
         "through", "long", "evening", "Überfahrt", "café", "naïve", "œuvre"]


def sentence(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def main():
    pages, output = int(sys.argv[1]), sys.argv[2]
    pdfmetrics.registerFont(TTFont("BookSerif", FONTS + "DejaVuSerif.ttf"))
    pdfmetrics.registerFont(TTFont("BookItalic", FONTS + "DejaVuSerif-Italic.ttf"))
    pdfmetrics.registerFont(TTFont("BookSans", FONTS + "DejaVuSans-Bold.ttf"))
    width, height = A4
    margin, gutter = width * 0.08, width * 0.04
    column = (width - 2 * margin - gutter) / 2
    leading = 11
    rng = random.Random(7)
    pdf = canvas.Canvas(output, pagesize=A4, invariant=1, initialFontName="BookSerif", initialFontSize=9)
    pdf.setTitle("Text book")
    for number in range(1, pages + 1):
        pdf.setFont("BookSans", 14)
        pdf.drawString(margin, height - margin - 14, "%d. %s" % (number, sentence(rng, 4)))
        for n in range(2):
            x = margin + n * (column + gutter)
            y = height - margin - 50
            while y > margin + 2 * leading:
                if rng.randrange(9) == 0:
                    pdf.setFont("BookSans", 12)
                    pdf.drawString(x, y, sentence(rng, 3))
                    y -= 20
                    continue
                # A paragraph, its first line's opening words in italics.
                lines = simpleSplit(sentence(rng, 40 + rng.randrange(60)), "BookSerif", 9, column)
                for i, line in enumerate(lines):
                    if y <= margin + leading:
                        break
                    if i == 0:
                        lead, _, rest = line.partition(" ")
                        pdf.setFont("BookItalic", 9)
                        pdf.drawString(x, y, lead)
                        pdf.setFont("BookSerif", 9)
                        pdf.drawString(x + pdfmetrics.stringWidth(lead + " ", "BookItalic", 9), y, rest)
                    else:
                        pdf.setFont("BookSerif", 9)
                        pdf.drawString(x, y, line)
                    y -= leading
                y -= 5
        pdf.setFont("BookSerif", 9)
        pdf.drawCentredString(width / 2, margin * 0.7, str(number))
        pdf.showPage()
    pdf.save()


if __name__ == "__main__":
    main()
