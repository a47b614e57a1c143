#pragma once
// A small book for the tests of the publish panel and its windows: a current project of
// its own with fresh settings (low resolution, no vector pages, no search pages, no
// offline setting), PDF sources added on request, and an empty destination folder.
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"

#include "support/minipdf.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace bw::test {

class PublishFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = BWShare::project();
        project = std::make_shared<BWProject>();
        BWShare::setProject(project);
        project->setPath(makeTempFolder(QStringLiteral("panel-project")) + QStringLiteral("/Book"));
        project->clearTemplate();
        // Not the settings an earlier test saved last.
        project->setConfig(std::make_shared<BWProjectConfig>());
        auto config = project->config();
        config->setPdfDPI(36);
        config->setEnableVectorGraphics(false);
        config->setEnableSearch(false);
        config->setEnableDownloadOffline(false);
        sources = makeTempFolder(QStringLiteral("panel-sources"));
        dest = makeTempFolder(QStringLiteral("panel-dest"));
    }

    void TearDown() override { BWShare::setProject(previous); }

    // Adds a PDF of that many small pages, named name, to the book; each page reads text.
    void addPdf(const QString &name, int pages, const QString &text = QString())
    {
        const QString pdf = sources + QLatin1Char('/') + name;
        MiniPdfPage page(300, 400);
        page.text = text;
        ASSERT_TRUE(writeFile(pdf, makeMiniPdf(std::vector<MiniPdfPage>(size_t(pages), page))));
        ASSERT_TRUE(project->addDoc(pdf));
    }

    std::shared_ptr<BWProject> project;
    std::shared_ptr<BWProject> previous;
    QString sources;
    QString dest;
};

} // namespace bw::test
