/*
 * Runs a publish job on a worker and mirrors its state into members that are changed on this
 * object's own thread. Progress and status text are read inside direct connections, then queued
 * over before the fields are set and the signals sent. exec() hands over to the presenter or
 * starts the run itself and waits for ended(). The worker's end and a cancel before the start both
 * lead to workerEnded(), which settles the code once.
 */
#include "publishprogress.h"

#include "publishing/presenter.h"

#include <QEventLoop>
#include <QPointer>

namespace {

bw::publish::PresenterSlot<BWPublishProgress> presenter;

} // namespace

BWPublishProgress::BWPublishProgress(std::unique_ptr<BWExportManage> manager) : m_manager(std::move(manager))
{
    // The manager reports on the worker: the values are read there and handed over.
    connect(
        m_manager.get(), &BWExportManage::progressChanged, this,
        [this] {
            const int percent = m_manager->progress();
            QMetaObject::invokeMethod(
                this,
                [this, percent] {
                    m_progress = percent;
                    emit progressChanged(percent);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(
        m_manager.get(), &BWExportManage::infoChanged, this,
        [this] {
            const QString text = m_manager->info();
            QMetaObject::invokeMethod(
                this,
                [this, text] {
                    m_info = text;
                    emit infoChanged(text);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

void BWPublishProgress::setPresenter(Presenter show)
{
    presenter.set(std::move(show));
}

int BWPublishProgress::exec()
{
    if (const Presenter show = presenter.get())
        return show(*this);
    QEventLoop loop;
    connect(this, &BWPublishProgress::ended, &loop, &QEventLoop::quit);
    start();
    // quit() is connected before start(), and m_ended is tested because a quit() sent before the
    // loop runs is lost and the loop would never return.
    if (!m_ended)
        loop.exec();
    return m_code;
}

void BWPublishProgress::start()
{
    m_run.start<BWExportManage::Result>(
        this, [this] { return m_manager->run(); }, [this](BWExportManage::Result result) { workerEnded(result); });
}

void BWPublishProgress::cancel()
{
    if (m_ended || m_cancelling)
        return;
    m_cancelling = true;
    m_manager->cancel();
    emit cancellingChanged(true);
    // Without a worker nothing would report back, so the run is ended here.
    if (!m_run.hasStarted())
        workerEnded(BWExportManage::Result::Cancelled);
}

void BWPublishProgress::workerEnded(BWExportManage::Result result)
{
    if (m_ended)
        return;
    // A run that ended after the cancel command ends as cancelled, whatever it answered.
    if (!m_cancelling && result == BWExportManage::Result::Failed) {
        // This object may be deleted while the alert is open, so the guard is tested before a
        // member is touched again.
        const QPointer<BWPublishProgress> alive(this);
        bw::ui::showAlert(m_manager->error());
        if (!alive)
            return;
    }
    m_ended = true;
    // A cancel given while the alert was open counts too. The code is stored before ended() so
    // that slots can read it.
    m_code = !m_cancelling && result == BWExportManage::Result::Succeeded ? 1 : 0;
    emit ended(m_code);
}
