/*
 * Shows a batch run's status text and percentage, fed by the run's own signals. A close request
 * during the run becomes a cancel, so the window stays until the finished signal closes it.
 */
#include "commandmodewindow.h"

#include "model/share.h"
#include "publishing/commandmode.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

BWCommandModeWindow::BWCommandModeWindow(BWCommandMode *mode, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_info(new QLabel(this)), m_progress(new QProgressBar(this))
{
    setWindowTitle(BWShare::isBramwick() ? QStringLiteral("Bramwick") : QStringLiteral("Kestrova"));
    m_progress->setRange(0, 100);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_info);
    layout->addWidget(m_progress);
    setMinimumWidth(420);
    // The run reports from its worker thread: the window hears it on its own.
    connect(
        mode, &BWCommandMode::progressChanged, this,
        [this](const QString &info, int percent) {
            m_info->setText(info);
            m_progress->setValue(percent);
        },
        Qt::QueuedConnection);
    connect(mode, &BWCommandMode::finished, this, &QWidget::close);
}

void BWCommandModeWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open. The close() tied to finished also passes through
    // here, and it gets to the base class only if isRunning() is false by then.
    if (m_mode->isRunning()) {
        m_mode->cancel();
        m_info->setText(QStringLiteral("Cancelling..."));
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
