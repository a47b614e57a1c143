// BWPDFSave <pdf> <page index> <page width> <page height> <output width> <output height>
//           <double page 0|1> <quality %> <x offset> <output.jpg>
//
// Renders one page of a PDF (for a double page, the half the x offset selects: 0 the left,
// the page width the right) into a JPEG picture of the output size. Sizes are pixels, all
// numbers decimal integers. Exit status 0 when the picture was written; otherwise non-zero
// with the reason on standard error and nothing written.
#include "platform/pdfrender.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int complain(const QString &message, int status)
{
    std::fprintf(stderr, "BWPDFSave: %s\n", qPrintable(message));
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 10)
        return complain(QStringLiteral("usage: BWPDFSave <pdf> <page index> <page width> <page height> <output width> "
                                       "<output height> <double page 0|1> <quality> <x offset> <output.jpg>"),
                        2);

    int numbers[8] = {};
    for (int i = 0; i < 8; ++i) {
        bool ok = false;
        numbers[i] = args.at(i + 1).trimmed().toInt(&ok);
        if (!ok)
            return complain(QStringLiteral("argument %1 is not a whole number: \"%2\"").arg(i + 2).arg(args.at(i + 1)),
                            2);
    }
    bw::pdf::PageRenderRequest request;
    request.pdfPath = args.at(0);
    request.pageIndex = numbers[0];
    request.fullWidth = numbers[1];
    request.fullHeight = numbers[2];
    request.outputWidth = numbers[3];
    request.outputHeight = numbers[4];
    request.isDoublePage = numbers[5] != 0;
    request.quality = numbers[6];
    request.xOffset = numbers[7];
    request.outputPath = args.at(9);

    QString error;
    if (!bw::pdf::renderPageJpeg(request, nullptr, &error))
        return complain(error, 1);
    return 0;
}
