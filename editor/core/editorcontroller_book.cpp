// BWEditorController's book commands: new, open, close, save and save as.
#include "editor/core/editorcontroller_p.h"

#include "editor/core/filepanel.h"
#include "editor/core/recentdocuments.h"
#include "editor/core/savelocation.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kChangedQuestion = QStringLiteral("The project %1 has changed. \nDo you want to save the changes?");

} // namespace

// --- book commands ---

void BWEditorController::resetToUntitled(bool prepareFolder)
{
    // The book's content, name and path are replaced before anything is shown, so the spread and
    // the signals below already describe the untitled book. The mkpath() call reads path() and
    // therefore has to follow setPath().
    m_project->clear();
    m_project->setFileName(QString());
    m_project->setPath(BWProject::pathForUntitleProject());
    if (prepareFolder) {
        QDir().mkpath(m_project->path());
        m_project->clearTemplate();
    }
    m_project->clearAssets();
    // Set after the clearing steps, so that a change mark from any of them does not survive into
    // the empty book.
    m_project->setIsChanged(false);
    setSelectedEntity(nullptr);
    showSpread(0);
    // Lowered by hand, because refreshPageAdded() never does so when the pages are gone.
    setIsPageAdded(false);
    setIsEditorMode(true);
    setIsPreviewMode(false);
}

bool BWEditorController::askSaveChanges()
{
    // Yes is the default answer, Cancel the alternate one. No is neither, so it falls through to
    // the final return and lets the caller go on without saving.
    const int answer = alert(kChangedQuestion.arg(m_project->fileName()), QStringLiteral("Yes"),
                             QStringLiteral("Cancel"), QStringLiteral("No"));
    if (answer == bw::ui::AlertAlternate)
        return false;
    if (answer == bw::ui::AlertDefault) {
        // The book stays open and changed when no file was written: nothing is lost.
        return m_project->fileName().isEmpty() ? saveAsDocument() : saveDocument();
    }
    return true;
}

// Without a project there is nothing to lose, so this answers true where close() answers false. A
// book without pages is not asked about, even when it is marked changed.
bool BWEditorController::mayQuit()
{
    if (!m_project)
        return true;
    if (isBusy())
        return false;
    if (pageCount() == 0 || !m_project->isChanged())
        return true;
    return askSaveChanges();
}

bool BWEditorController::close()
{
    if (!m_project || isBusy())
        return false;
    // An empty book counts as closed without a reset, so its flags, name and path stay as they
    // are. This also lets the open commands call close() twice in a row without a second question.
    if (pageCount() == 0)
        return true;
    // The branch is picked before the question is asked, so a book that was just saved and one
    // whose changes were declined both get the full reset with a prepared folder.
    if (m_project->isChanged()) {
        if (!askSaveChanges())
            return false;
        resetToUntitled(true);
    } else {
        resetToUntitled(false);
    }
    return true;
}

void BWEditorController::closeDocument()
{
    if (!close())
        return;
    post(bw::notes::DocumentChange);
    post(bw::notes::CloseDocument);
    // These matter when close() returned early for an empty book; after a reset both flags already
    // have these values.
    setIsPreviewMode(false);
    setIsEditorMode(true);
}

void BWEditorController::newDocument()
{
    if (!m_project || isBusy())
        return;
    if (pageCount() > 0) {
        if (!close())
            return;
        post(bw::notes::CloseDocument);
        setIsPreviewMode(false);
        setIsEditorMode(true);
    }
    // Tested again, because close() above may just have emptied the book. The empty project is
    // made a package in the untitled place before addPDF() brings in its first pages.
    if (pageCount() == 0) {
        m_project->setFileName(QString());
        m_project->setPath(BWProject::pathForUntitleProject());
        m_project->setIsSinglePackage(true);
        m_project->clearTemplate();
        m_project->clearAssets();
        addPDF();
        // When no page came in, the book stays empty and no DocumentChange is posted.
        if (pageCount() == 0)
            return;
    }
    post(bw::notes::DocumentChange);
}

// The shared end of both ways to open a book; it runs only after the archive was read. It answers
// true even for a book without pages or with missing files, which are reported but do not undo the
// opening.
bool BWEditorController::finishOpen(const QString &recentPath)
{
    if (pageCount() > 0) {
        setIsPageAdded(true);
        showSpread(0);
    } else {
        setIsPageAdded(false);
    }
    BWRecentDocuments::note(recentPath);
    post(bw::notes::DocumentChange);
    // showSpread() did this already for a book with pages; an empty book needs it here, along with
    // the refresh of the object lists.
    m_lastX = m_lastY = 0.0f;
    updateEntitys();
    m_project->clearTemplate();
    // Named now, not first when the book is published.
    if (const QStringList missing = m_project->missingFiles(); !missing.isEmpty()) {
        QStringList shown;
        for (const QString &path : missing)
            shown << QDir::toNativeSeparators(path);
        bw::ui::showAlert(QStringLiteral("Some files of the book are missing."), shown.join(QLatin1Char('\n')));
    }
    return true;
}

namespace {

// Why a project's archive gave no book, for the user: missing, unreadable, empty, damaged,
// or not readable whole (lost says what the reader could not take).
QString archiveProblem(const QString &archive, const QString &lost)
{
    // Each test rules out one cause, so the order matters: the reader's own report comes first,
    // and "damaged" is what remains for a file that exists, opens and has content. A folder in the
    // archive's place counts as one that cannot be read.
    const QFileInfo info(archive);
    const QString shown = QDir::toNativeSeparators(archive);
    if (!lost.isEmpty())
        return QStringLiteral("its archive %1 could not be read whole: %2").arg(shown, lost);
    if (!info.exists())
        return QStringLiteral("its archive %1 is missing").arg(shown);
    QFile file(archive);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("its archive %1 cannot be read").arg(shown);
    if (info.size() == 0)
        return QStringLiteral("its archive %1 is empty").arg(shown);
    return QStringLiteral("its archive %1 is damaged").arg(shown);
}

} // namespace

bool BWEditorController::loadDocumentPackage(const QString &packagePath)
{
    if (!close())
        return false;
    post(bw::notes::CloseDocument);
    if (pageCount() > 0)
        return false;
    // cleanPath() drops a trailing slash, without which the name would come out empty.
    // "/books/Atlas.bwp/" gives the name "Atlas" and the archive "/books/Atlas.bwp/Atlas.bwp".
    const QString package = QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath());
    const QString name = QFileInfo(package).completeBaseName();
    // The archive carries the package's extension as written; in any case "<name>.bwp" will do.
    QString archive = package + QLatin1Char('/') + name + QLatin1Char('.') + QFileInfo(package).suffix();
    if (!QFileInfo(archive).isFile())
        archive = package + QLatin1Char('/') + name + fileDotExtension();
    if (!readArchive(archive, package, true))
        return false;
    // For a package the file name holds the archive's full path, which saveDocument() later writes
    // to as it stands. Both are set only after a successful read.
    m_project->setFileName(archive);
    m_project->setPath(package + QLatin1Char('/') + name);
    return finishOpen(package);
}

bool BWEditorController::openSideBySide(const QString &archivePath, bool postClose)
{
    if (postClose)
        post(bw::notes::CloseDocument);
    if (pageCount() > 0)
        return false;
    // The callers have closed the earlier book by now, so a refusal here leaves the empty one.
    if (BWShare::isAppStore()) {
        alert(QStringLiteral("This project is created by prior Bramwick"));
        return false;
    }
    const QString archive = QFileInfo(archivePath).absoluteFilePath();
    if (!readArchive(archive, archive, false))
        return false;
    return finishOpen(archive);
}

bool BWEditorController::readArchive(const QString &archive, const QString &shown, bool singlePackage)
{
    // The layout is set before reading and stays set when the read fails.
    m_project->setIsSinglePackage(singlePackage);
    bool read = false;
    QString lost;
    {
        Busy busy(*this);
        read = m_project->readFromURL(archive, &lost);
    }
    if (!read)
        alert(QStringLiteral("The project %1 could not be opened: %2.").arg(shown, archiveProblem(archive, lost)));
    return read;
}

namespace {

// A file picked inside a package ("<Name>.bwp/<Name>.bwp") stands for the package.
QString packageOfArchive(const QString &path)
{
    // Folder and file must bear the same name: "Atlas.bwp/Atlas.bwp" gives the folder, while
    // "Atlas.bwp/Other.bwp" gives an empty string, which tells the caller to keep the path as it
    // is.
    const QFileInfo info(path);
    const QFileInfo parent(info.absolutePath());
    if (info.isFile() && BWEditorController::isPackage(parent.absoluteFilePath())
        && parent.fileName() == info.fileName())
        return parent.absoluteFilePath();
    return {};
}

} // namespace

void BWEditorController::loadDocument()
{
    // The current book is closed before the panel opens, so cancelling the panel leaves an empty
    // untitled book and not the earlier one.
    if (!close())
        return;
    post(bw::notes::CloseDocument);
    if (pageCount() > 0)
        return;
    bw::ui::OpenPanelOptions options;
    options.allowedExtensions = {fileExtension()};
    options.chooseFiles = true;
    options.chooseFolders = false;
    std::optional<QStringList> chosen;
    {
        // The busy state must end with this block: loadDocumentPackage() calls close() again, and
        // close() refuses while the editor is busy.
        Busy busy(*this);
        chosen = bw::ui::current().runOpenPanel(options);
    }
    if (!chosen || chosen->isEmpty())
        return;
    QString path = chosen->first();
    if (const QString package = packageOfArchive(path); !package.isEmpty())
        path = package;
    if (isPackage(path))
        loadDocumentPackage(path);
    else
        openSideBySide(path, false);
}

bool BWEditorController::loadDocumentWithPathString(const QString &path)
{
    if (!close())
        return false;
    QString target = path;
    if (const QString package = packageOfArchive(path); !package.isEmpty())
        target = package;
    if (isPackage(target))
        return loadDocumentPackage(target);
    return openSideBySide(target, false);
}

bool BWEditorController::loadDocumentWithPath(const QString &path)
{
    return isPackage(path) ? loadDocumentPackage(path) : loadDocumentWithPathString(path);
}

bool BWEditorController::saveDocument()
{
    if (!m_project || isBusy())
        return false;
    // A book still in the untitled place has no home of its own yet, so saving it means asking for
    // one.
    if (BWProject::lastPathComponent(m_project->path()) == bw::paths::kUntitledProjectName)
        return saveAsDocument();
    // A package's file name is already the full archive path. Otherwise the archive lies beside
    // the project folder: path "/books/Atlas" and name "Atlas.bwp" give "/books/Atlas.bwp".
    const bool packaged = m_project->isSinglePackage() || BWShare::isAppStore();
    const QString archive =
        packaged ? m_project->fileName()
                 : QFileInfo(m_project->path()).absolutePath() + QLatin1Char('/') + m_project->fileName();
    bool written = false;
    QString why;
    {
        Busy busy(*this);
        m_project->clearNotUsingAssets();
        written = m_project->writeToURL(archive, &why);
    }
    if (!written) {
        // Whatever could not be written is as it was; the book stays changed.
        alert(QStringLiteral("save error: %1")
                  .arg(QStringLiteral("the project could not be written to %1: %2").arg(archive, why)));
        return false;
    }
    // Recent documents list a package by its folder and other books by their archive, the same
    // forms that the open commands pass to finishOpen().
    BWRecentDocuments::note(packaged ? QFileInfo(archive).absolutePath() : archive);
    return true;
}

bool BWEditorController::saveAsDocument()
{
    if (!m_project || isBusy())
        return false;
    return saveAs(BWShare::isAppStore() || m_project->isSinglePackage());
}

bool BWEditorController::saveAs(bool package)
{
    // Each turn asks for a place once. A place that is refused, or an overwrite the user declines,
    // brings the panel back; cancelling the panel, a failed save and a successful one end the
    // loop.
    for (;;) {
        bw::ui::SavePanelOptions options;
        if (package)
            options.allowedExtensions = {fileExtension()};
        std::optional<QString> chosen;
        {
            Busy busy(*this);
            chosen = bw::ui::current().runSavePanel(options);
        }
        if (!chosen || chosen->isEmpty())
            return false;

        const BWSaveLocation location = BWSaveLocation::forChoice(*chosen, package, fileExtension());
        // Inside this switch, break goes on to the save below, while continue belongs to the loop
        // and asks for another place.
        switch (location.check(m_project->path())) {
        case BWSaveLocation::Check::Free:
            break;
        case BWSaveLocation::Check::InsideProject:
            alert(QStringLiteral("you can not save project in it sub-folder"));
            continue;
        // An existing project is replaced only after an explicit OK; any other answer returns to
        // the panel.
        case BWSaveLocation::Check::EarlierProject:
            if (alert(QStringLiteral("the directory %1 is exist, do you want overrite it?").arg(location.base),
                      QStringLiteral("OK"), QStringLiteral("Cancel"))
                != bw::ui::AlertDefault)
                continue;
            break;
        case BWSaveLocation::Check::NotAProject:
            alert(QStringLiteral("the directory %1 is exist and is not a project, it can not be overwritten.")
                      .arg(location.base));
            continue;
        }

        QString error;
        bool saved = false;
        {
            Busy busy(*this);
            saved = location.save(*m_project, &error);
        }
        // A failed write ends the command without another try, and neither the recent documents
        // nor the DocumentChange listeners hear of it.
        if (!saved) {
            alert(QStringLiteral("save error: %1").arg(error));
            return false;
        }
        BWRecentDocuments::note(package ? location.packageFolder : location.archive);
        post(bw::notes::DocumentChange);
        return true;
    }
}
