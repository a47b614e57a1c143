/*
 * Gets the project's folder ready for the steps that follow: creates it when it is missing and
 * fills its template folder from the bundle once. doExport does this through copyFolder, which
 * hands the copying to the platform layer and turns its failure record into one line of text for
 * the step's message.
 */
#include "initexport.h"

#include "model/project.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>

// error must not be null: the failure cases write through it without a test. It is left alone on
// success.
bool BWFlashInitExport::copyFolder(const QString &from, const QString &to, QString *error,
                                   bw::files::EarlyCopies *early, bw::files::FileCopies how)
{
    bw::files::FolderCopyFailure failure;
    if (bw::files::copyFolder(from, to, &failure, nullptr, early, how))
        return true;
    switch (failure.kind) {
    case bw::files::FolderCopyFailure::NoFolder:
        *error = QStringLiteral("no folder %1").arg(failure.entry);
        break;
    case bw::files::FolderCopyFailure::CannotCreate:
        *error = QStringLiteral("cannot create %1").arg(failure.staging);
        break;
    case bw::files::FolderCopyFailure::CannotMakeFolder:
    case bw::files::FolderCopyFailure::CannotCopyLink:
        *error = QStringLiteral("cannot copy %1").arg(failure.entry);
        break;
    case bw::files::FolderCopyFailure::CannotCopyFile:
        *error = QStringLiteral("cannot copy %1 to %2: %3").arg(failure.entry, failure.target, failure.reason);
        break;
    case bw::files::FolderCopyFailure::CannotMove:
        *error = QStringLiteral("cannot move %1 to %2").arg(failure.staging, to);
        break;
    }
    return false;
}

bool BWFlashInitExport::doExport()
{
    const QString folder = project()->path();
    setInfo(QStringLiteral("Checking project directory..."));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return fail(QStringLiteral("Create directory error %1").arg(QStringLiteral("cannot create ") + folder));
    setInfo(QStringLiteral("Checking template ..."));
    const QString target = folder + QStringLiteral("/template");
    // An existing template folder is kept as it is and not compared with the bundle's, so data and
    // media already written there survive. The unit is still counted, or the run's progress would
    // fall short of its total.
    if (QFileInfo(target).isDir()) {
        setCurrentStep(1);
        return true;
    }
    const QString source = bw::Bundle::resourcePath(QStringLiteral("template"));
    bw::log::write(QStringLiteral("%1 %2").arg(source, target));
    QString why;
    if (!copyFolder(source, target, &why))
        return fail(QStringLiteral("Copy template error %1, From %2, To %3").arg(why, source, target));
    setCurrentStep(1);
    return true;
}
