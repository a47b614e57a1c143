#pragma once
// The progress window of a publish run, without widgets: it runs the step list on a worker
// thread, passes the run's progress and status text to the main thread, and ends with 1
// when every step succeeded and 0 when a step failed or the run was cancelled.

#include "platform/ui.h"
#include "publishing/export.h"
#include "publishing/exportrun.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class BWPublishProgress : public QObject, public bw::ui::ModalWindow
{
    Q_OBJECT
public:
    explicit BWPublishProgress(std::unique_ptr<BWExportManage> manager);
    // A run still going is cancelled and its worker waited for.
    ~BWPublishProgress() override = default;

    QString windowName() const override { return QStringLiteral("BWPublishProgress"); }
    // Shows the window through the installed presenter; without one, runs the steps and
    // waits for their end on a local event loop. Answers the end code.
    int exec() override;

    // Starts the worker (once); the run's end comes as ended() on this object's thread.
    void start();
    // The cancel command: marks the run cancelled; the window ends with 0 once the worker
    // has stopped at its next cancel point. The main thread is never blocked meanwhile.
    void cancel();

    BWExportManage &manager() { return *m_manager; }
    // Whether the worker has started and not yet ended.
    bool isRunning() const { return m_run.hasStarted() && !m_ended; }
    bool isCancelling() const { return m_cancelling; }
    bool hasEnded() const { return m_ended; }
    // 0 to 100, as last reported by the worker.
    int progress() const { return m_progress; }
    // The running step's status text, as last reported by the worker.
    QString info() const { return m_info; }
    // The end code: 1 when every step succeeded, else 0.
    int code() const { return m_code; }

    // The window the user interface shows (installed by its front end); it answers the end code.
    using Presenter = std::function<int(BWPublishProgress &)>;
    static void setPresenter(Presenter presenter);

signals:
    void progressChanged(int percent);
    void infoChanged(const QString &info);
    void cancellingChanged(bool cancelling);
    void ended(int code);

private:
    void workerEnded(BWExportManage::Result result);

    std::unique_ptr<BWExportManage> m_manager;
    bool m_ended = false;
    bool m_cancelling = false;
    int m_progress = 0;
    QString m_info;
    int m_code = 0;
    BWExportRun m_run{*m_manager}; // last: its worker ends before the rest goes
};
