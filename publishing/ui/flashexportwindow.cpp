/*
 * Prepares a preview by handing the viewer-data steps to a BWPublishProgress run and blocking in
 * its window, whose code becomes the result.
 */
#include "flashexportwindow.h"

#include "publishing/export.h"
#include "publishing/publishprogress.h"
#include "publishing/ui/publishwindows.h"

#include <QLabel>

BWFlashExport::BWFlashExport(BWProject *project, QWidget *parent) : m_project(project), m_parent(parent)
{}

BWFlashExport::~BWFlashExport() = default;

int BWFlashExport::exec()
{
    auto manager = std::make_unique<BWExportManage>();
    manager->addAllFlashExport(m_project);
    // The same run and window as a publish run, with the preview's title.
    BWPublishProgress run(std::move(manager));
    // The window refers to run, so it is declared after it and destroyed before it.
    BWPublishProgressWindow window(run, m_parent);
    window.setObjectName(windowName());
    window.setWindowTitle(QObject::tr("Preview"));
    window.infoLabel()->setText(QObject::tr("Preparing the preview..."));
    QObject::connect(&run, &BWPublishProgress::progressChanged, &window, [this](int percent) { m_progress = percent; });
    run.start();
    return window.exec();
}
