/*
 * Runs one import and reduces its outcomes to a single finished signal. start() settles the
 * destination and hands over to m_import, which reports back through importEnd(); a failed start
 * calls importEnd() directly. closeRequest() can end the run earlier, and both ways meet in
 * finish(), where the first code wins.
 */
#include "videoconversion.h"

#include "model/project.h"
#include "model/share.h"
#include "platform/log.h"
#include "platform/ui.h"

#include <QFileInfo>

BWVideoConversion::BWVideoConversion()
{
    // Progress comes from the import thread; the window hears it on the main thread.
    connect(&m_import, &BWVideoImport::progressReported, this, &BWVideoConversion::progressChanged,
            Qt::QueuedConnection);
}

BWVideoConversion::~BWVideoConversion()
{
    // The import must not call back into an object that is being destroyed.
    m_import.setDelegate(nullptr);
}

void BWVideoConversion::start()
{
    m_importEnd = false;
    const auto project = BWShare::project();
    const QString name = QFileInfo(BWProject::lastPathComponent(m_sourceFile)).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last suffix goes: "clip.final.mov" gives "clip.final", while ".mov" keeps its whole
    // name.
    const QString stem = dot > 0 ? name.left(dot) : name;
    m_import.setSource(m_sourceFile);
    m_import.setDelegate(this);
    if (!project || project->path().isEmpty() || stem.isEmpty()) {
        importEnd(false);
        return;
    }
    m_import.setDest(QStringLiteral("%1/assets/videos/%2.mp4").arg(project->path(), stem));
    if (!m_import.doImport()) {
        // No destination was settled: the name may well be another video's.
        m_import.setDest(QString());
        importEnd(false);
        return;
    }
    bw::log::write(QStringLiteral("video : %1").arg(m_import.dest()));
}

bool BWVideoConversion::closeRequest()
{
    if (m_finished)
        return true;
    if (!m_importEnd) {
        bw::ui::Alert alert;
        alert.messageText = QStringLiteral("Video convert not complete, do you want quit?");
        alert.defaultButton = QStringLiteral("Cancel");
        alert.alternateButton = QStringLiteral("Quit");
        if (bw::ui::current().runAlert(alert) != bw::ui::AlertAlternate)
            return false;
        m_import.stop();
    }
    finish(0);
    return true;
}

void BWVideoConversion::importEnd(bool succeeded)
{
    // After the user has quit, a late end of the import shows no message.
    if (m_finished)
        return;
    m_importEnd = true;
    if (!succeeded) {
        const QString why =
            m_import.error().isEmpty() ? QStringLiteral("There is no project to convert into.") : m_import.error();
        bw::ui::showAlert(QStringLiteral("Video convert failed"), why);
    } else if (!m_import.warning().isEmpty()) {
        bw::ui::showAlert(QStringLiteral("The converted video is shorter than its source"), m_import.warning());
    }
    finish(succeeded ? 1 : 0);
}

void BWVideoConversion::finish(int code)
{
    if (m_finished)
        return;
    // Set before the signal, so a slot that calls closeRequest() gets true without a question.
    // Nothing resets it: one object serves one conversion.
    m_finished = true;
    emit finished(code);
}
