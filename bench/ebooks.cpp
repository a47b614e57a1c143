// Runs one e-book step on a book that bramwick -o has published, and prints how long it took.
//
// usage: bw_bench_ebooks <book.pdf> <destination folder> <book name> epub|mobi|text
//
// The project is made from the PDF again (its pages are not drawn: the published book folder
// "<destination>/<book name>" already holds the pictures); only the step itself is timed. The
// text step makes both the EPUB and the MOBI.
#include "model/project.h"
#include "model/share.h"
#include "publishing/ebookexport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: bw_bench_ebooks <book.pdf> <destination folder> <book name> epub|mobi|text\n");
        return 2;
    }
    const QString pdf = args[1], dest = args[2], bookName = args[3], kind = args[4];
    QTemporaryDir projectFolder;
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    project->setPath(projectFolder.path() + QStringLiteral("/Book"));
    QString error;
    if (!project->addDoc(pdf, &error)) {
        std::fprintf(stderr, "cannot add %s: %s\n", qPrintable(pdf), qPrintable(error));
        return 1;
    }

    BWExportManage manage;
    if (kind == QLatin1String("epub")) {
        manage.addExport(BWPublishEPubExport::publishEPubExport(project.get(), bookName, dest));
    } else if (kind == QLatin1String("mobi")) {
        manage.addExport(BWPublishMOBIExport::publishMOBIExport(project.get(), bookName, dest));
    } else if (kind == QLatin1String("text")) {
        auto text = BWPublishTextBaseEBook::publishTextBaseEBook(project.get(), bookName, dest);
        text->setEnableEpub(true);
        text->setEnableMobi(true);
        manage.addExport(std::move(text));
    } else {
        std::fprintf(stderr, "no step %s\n", qPrintable(kind));
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const BWExportManage::Result result = manage.run();
    const double seconds = double(clock.elapsed()) / 1000.0;
    if (result != BWExportManage::Result::Succeeded) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(kind), qPrintable(manage.error()));
        return 1;
    }
    std::printf("%.2f\n", seconds);
    return 0;
}
