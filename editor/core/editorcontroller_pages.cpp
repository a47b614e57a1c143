// BWEditorController's page commands: PDF, picture and movie pages, switching the PDF,
// removing pages, and pages handed over by other programs.
#include "editor/core/editorcontroller_p.h"

#include "editor/core/filepanel.h"
#include "editor/core/requests.h"
#include "model/page.h"
#include "model/project.h"
#include "platform/log.h"

#include <QFileInfo>
#include <QTimer>

// --- pages ---

void BWEditorController::pagesChanged(int page)
{
    // Shared ending of the commands that add or switch pages. The entity list and the shown spread
    // are brought up to date first, so receivers of DocumentChange meet a controller that has
    // already moved to the page.
    updateEntitys();
    gotoPage(page);
    refreshPageAdded();
    post(bw::notes::DocumentChange);
}

void BWEditorController::addPDF()
{
    if (!m_project || isBusy())
        return;
    std::optional<QStringList> files;
    {
        // The mark has to end before the loop below: addPDFFile returns at once while the
        // controller is busy, so a mark held any longer would make it skip every chosen file.
        Busy busy(*this);
        files = BWFilePanel::openPageFiles();
    }
    if (!files)
        return;
    for (const QString &path : *files)
        addPDFFile(path);
}

void BWEditorController::addPDFFile(const QString &path)
{
    if (!m_project || isBusy())
        return;
    // The note goes out before the import as well; pagesChanged posts it again afterwards.
    post(bw::notes::DocumentChange);
    QString error;
    bool added = false;
    {
        Busy busy(*this);
        added = m_project->addDoc(path, &error);
        if (!added)
            bw::log::write(QStringLiteral("Add Page error: %1").arg(error));
    }
    // The alert waits until the busy mark is gone. pagesChanged then runs after a failed import
    // too.
    if (!added)
        alertNotAdded(path, error);
    pagesChanged(m_left);
}

void BWEditorController::addPictureAsPage()
{
    if (!m_project || isBusy())
        return;
    std::optional<QString> file;
    QString error;
    bool added = false;
    {
        // Panel and import share one mark, so waiting "AddPage" files cannot slip in between the
        // choice and the import.
        Busy busy(*this);
        file = BWFilePanel::openImageFiles();
        if (file)
            added = m_project->addImage(*file, &error);
    }
    if (!file)
        return;
    if (!added)
        alertNotAdded(*file, error);
    pagesChanged(m_left);
}

void BWEditorController::addFlashAsPage()
{
    if (!m_project || isBusy())
        return;
    std::optional<QString> file;
    bool added = false;
    {
        Busy busy(*this);
        file = BWFilePanel::openFlashFiles();
        if (file)
            added = m_project->addFlash(*file);
    }
    if (!file)
        return;
    // addFlash gives no error text, hence the fixed message. Nothing was added, so the view is
    // left alone.
    if (!added) {
        alert(QStringLiteral("unknown flash format or file is bad"));
        return;
    }
    pagesChanged(m_left);
}

void BWEditorController::switchPDF()
{
    if (!m_project || isBusy())
        return;
    BWSwitchPDF dialog;
    // Without a PDF there is nothing to switch to: the book keeps its pages.
    if (runModal(dialog) != 1 || dialog.file.isEmpty())
        return;
    {
        Busy busy(*this);
        m_project->switchPDF(dialog.file, dialog.importLinks, dialog.importContent);
    }
    // Page numbers of the old book may not exist in the new one, so the view returns to the start.
    pagesChanged(0);
}

void BWEditorController::removeLeftPage()
{
    if (!m_project || !m_leftPage || isBusy())
        return;
    // The removal and the new lookup of the shown pages stay inside the begin/end pair, and both
    // branches must reach endUpdatePageOrder.
    m_project->beginUpdatePageOrder();
    m_project->removePage(m_leftPage);
    // With 4 pages and m_left 4, removal leaves 3, so the spread no longer exists and the view
    // steps back. With 5 pages and m_left 4, 4 remain, and the former page 5 moves into the left
    // place.
    if (pageCount() < m_left) {
        prevPage();
    } else {
        m_leftPage = m_project->pageAt(m_left - 1);
        m_rightPage = m_project->pageAt(m_left);
        emit spreadChanged();
    }
    m_project->endUpdatePageOrder();
    m_project->setIsChanged(true);
    updateEntitys();
}

void BWEditorController::removeRightPage()
{
    if (!m_project || !m_rightPage || isBusy())
        return;
    m_project->beginUpdatePageOrder();
    m_project->removePage(m_rightPage);
    // pageAt counts from 0, so index m_left is the page after the left one. With m_left 2 this
    // fetches the new page 3, the one that followed the removed page.
    m_rightPage = m_project->pageAt(m_left);
    emit spreadChanged();
    m_project->endUpdatePageOrder();
    m_project->setIsChanged(true);
    updateEntitys();
}

void BWEditorController::addPageFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    // m_modalCheck is optional, so it is tested before it is called. Files that arrive during a
    // dialog wait in m_pendingPages instead of changing the book beneath it.
    if (isBusy() || (m_modalCheck && m_modalCheck())) {
        m_pendingPages << files;
        schedulePendingPages();
        return;
    }
    addPageFilesNow(files);
}

void BWEditorController::schedulePendingPages()
{
    if (m_pendingPages.isEmpty() || m_flushScheduled)
        return;
    // Allows one timer at a time; files that arrive before it fires just join the list.
    m_flushScheduled = true;
    // A modal window of the windows layer ends without telling the controller: look again shortly.
    QTimer::singleShot(m_modalCheck && m_modalCheck() ? 250 : 0, this, [this] {
        // Cleared first, or the renewed call below would return without starting a timer.
        m_flushScheduled = false;
        if (m_pendingPages.isEmpty())
            return;
        if (isBusy() || (m_modalCheck && m_modalCheck())) {
            schedulePendingPages();
            return;
        }
        // The list is emptied before the import. addPageFilesNow sets its own busy mark, whose end
        // calls schedulePendingPages, and files still listed there would be scheduled a second
        // time.
        const QStringList files = std::exchange(m_pendingPages, {});
        addPageFilesNow(files);
    });
}

void BWEditorController::addPageFilesNow(const QStringList &files)
{
    if (!m_project)
        return;
    static const QStringList accepted{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("bmp"),
                                      QStringLiteral("png")};
    // Failures are collected and shown after the busy mark ends, so one bad file does not hold up
    // the ones behind it.
    QList<std::pair<QString, QString>> failed;
    {
        Busy busy(*this);
        for (const QString &path : files) {
            const QFileInfo info(path);
            if (path.isEmpty() || !info.exists()) {
                bw::log::write(QStringLiteral("source file %1 is not exist!").arg(path));
                continue;
            }
            // The suffix is lowered before the comparison, so "SCAN.PDF" passes; a folder is
            // refused even if its name ends in ".pdf".
            if (!info.isFile() || !accepted.contains(info.suffix().toLower())) {
                bw::log::write(QStringLiteral("source file %1 is not PDF!").arg(path));
                continue;
            }
            bw::log::write(QStringLiteral("Add Page %1").arg(path));
            QString error;
            if (!m_project->addDoc(info.absoluteFilePath(), &error)) {
                bw::log::write(QStringLiteral("Add Page error: %1").arg(error));
                failed.append({info.absoluteFilePath(), error});
            }
        }
    }
    for (const auto &[path, error] : failed)
        alertNotAdded(path, error);
    pagesChanged(m_left);
}
