#pragma once
// A page of a PDF locked with a user password, added to a book as the editor holds it once
// the file has been opened with the password: left half red, right half blue, with an
// optional line of text.
#include "model/docsource.h"
#include "model/page.h"
#include "model/project.h"
#include "platform/pdf.h"

#include "libs/lockedpdf.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace bw::test {

inline BWPagePtr addLockedPage(BWProject &project, const QString &password, const QByteArray &text = QByteArray())
{
    const QString pdf = makeTempFolder(QStringLiteral("locked")) + QStringLiteral("/secret.pdf");
    writeFile(pdf, makeLockedPdf(password, 300, 400, Qt::red, Qt::blue, text));
    auto source = std::make_shared<BWDocSource>(pdf);
    source->setAssetsFileName(pdf);
    source->setPdfDocument(pdf::Document::open(pdf, password));
    EXPECT_TRUE(source->pdfDocument());
    project.docs().push_back(source);
    auto page = std::make_shared<BWPage>(source);
    page->setType(BWPage::PdfPage);
    page->setPdfPageNumber(0);
    page->setPageNumber(int(project.pages().size()) + 1);
    page->setName(QStringLiteral("secret%1").arg(page->pageNumber()));
    project.pages().push_back(page);
    project.setPageCount(int(project.pages().size()));
    return page;
}

} // namespace bw::test
