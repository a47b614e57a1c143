/*
 * Checks a YouTube video ID by running an import for it as background work, then acts on the
 * answer. VideoIdCheck has one current run at a time and drops the answer of a stopped or replaced
 * one. VideoIdConfirmation builds on it and turns the answer into an alert, a request to close or
 * the opening of the video's page. Its owner calls confirmBeforeClosing() again after
 * closeRequested().
 */
#include "videoidcheck.h"

#include "import/youtubeimport.h"
#include "model/globalconfig.h"
#include "platform/bundle.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

namespace bw::props {

QString invalidVideoIdMessage()
{
    return QStringLiteral("Invalid video ID. Please input a valid 11-character YouTube ID");
}

QString missingVideoKeyMessage()
{
    return QStringLiteral("No YouTube data key is set");
}

QString missingVideoKeyInformative()
{
    return QStringLiteral("Checking a YouTube video ID needs the key of a YouTube Data API project. Enter it as "
                          "\u201cYouTube data key\u201d in the video\u2019s properties, then check again.");
}

QString videoWatchAddress(const QString &id)
{
    QString base = bw::Bundle::infoString(QStringLiteral("BWYouTubeWatchAddress")).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("https://www.youtube.com");
    // Trailing slashes go, so that adding "/watch" does not double them.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/watch"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), id);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Shared by m_current and the three callbacks, so the import outlives a stop() that comes while it
// is still running.
struct VideoIdCheck::Run
{
    BWYouTubeVideoImport import;
    bool stopped = false; // main thread only
};

VideoIdCheck::~VideoIdCheck()
{
    // Every check still running is stopped and waited for before the check object goes.
    m_work.stopAll();
}

void VideoIdCheck::setTimeLimits(int connectMs, int totalMs)
{
    m_connectMs = connectMs;
    m_totalMs = totalMs;
}

void VideoIdCheck::start(const QString &id)
{
    stop();
    auto run = std::make_shared<Run>();
    run->import.setSource(id);
    run->import.setDest(BWYouTubeVideoImport::destPathForAssets(id));
    run->import.setTimeLimits(m_connectMs, m_totalMs);
    run->import.setKey(BWGlobalConfig::getInstance()->webVideoKey());
    // Set before the work starts, because deliver() accepts only the answer of the current run.
    m_current = run;
    m_work.start<VideoIdAnswer>(
        this,
        [run] {
            if (run->import.doImport())
                return VideoIdAnswer::Valid;
            // Asked only after a failed import, to tell a missing key from a bad ID.
            return run->import.missingKey() ? VideoIdAnswer::NoKey : VideoIdAnswer::Invalid;
        },
        [this, run](VideoIdAnswer answer) {
            if (!run->stopped)
                deliver(run, answer);
        },
        [run] {
            run->stopped = true;
            run->import.stop();
        });
}

// Emits no finished(), so a caller waiting for an answer must end its own waiting state, as
// checkOrStop() does.
void VideoIdCheck::stop()
{
    if (!m_current)
        return;
    m_current->stopped = true;
    m_current->import.stop();
    m_current.reset();
}

void VideoIdCheck::deliver(const std::shared_ptr<Run> &run, VideoIdAnswer answer)
{
    if (run != m_current)
        return;
    // Cleared before the signal, so that a slot may start a new check without losing it here.
    m_current.reset();
    emit finished(answer);
}

VideoIdConfirmation::VideoIdConfirmation()
{
    connect(&m_check, &VideoIdCheck::finished, this, [this](VideoIdAnswer answer) { end(answer); });
}

// The first call starts a check and refuses; once the ID is found valid, the next call returns
// true.
bool VideoIdConfirmation::confirmBeforeClosing(const QString &id)
{
    if (m_checking)
        return false;
    if (m_confirmed)
        return true;
    m_closeWhenConfirmed = true;
    start(id);
    return false;
}

void VideoIdConfirmation::checkOrStop(const QString &id)
{
    m_confirmed = false;
    if (m_checking) {
        m_check.stop();
        end(std::nullopt);
    } else {
        start(id);
    }
}

void VideoIdConfirmation::start(const QString &id)
{
    m_id = id;
    m_check.start(id);
    m_checking = true;
    emit checkingChanged(true);
}

// An empty result means the user stopped the check: no alert is shown and nothing is confirmed.
void VideoIdConfirmation::end(std::optional<VideoIdAnswer> result)
{
    // Without a key the id may well be good: the user is told what is missing instead.
    if (result == VideoIdAnswer::NoKey)
        bw::ui::showAlert(missingVideoKeyMessage(), missingVideoKeyInformative());
    else if (result == VideoIdAnswer::Invalid)
        bw::ui::showAlert(invalidVideoIdMessage());
    emit checkingChanged(false);
    m_checking = false;
    // Must be set before closeRequested(), since closing asks confirmBeforeClosing() again and
    // would otherwise start another check.
    m_confirmed = result == VideoIdAnswer::Valid;
    if (!m_confirmed)
        return;
    if (m_closeWhenConfirmed) {
        emit closeRequested();
        return;
    }
    bw::ui::current().openUrl(videoWatchAddress(m_id));
}

} // namespace bw::props
