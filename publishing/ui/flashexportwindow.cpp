#include "flashexportwindow.h"

#include "publishing/export.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

BWFlashExport::BWFlashExport(BWProject *project, QWidget *parent) : m_project(project), m_parent(parent) {}

BWFlashExport::~BWFlashExport() = default;

int BWFlashExport::exec()
{
    BWExportManage manager;
    manager.addAllFlashExport(m_project);

    QDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("BWFlashExport"));
    dialog.setWindowTitle(QObject::tr("Preview"));
    dialog.setModal(true);
    auto *layout = new QVBoxLayout(&dialog);
    auto *status = new QLabel(QObject::tr("Preparing the preview..."), &dialog);
    status->setObjectName(QStringLiteral("status"));
    status->setMinimumWidth(360);
    auto *bar = new QProgressBar(&dialog);
    bar->setObjectName(QStringLiteral("progress"));
    bar->setRange(0, 100);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(status);
    layout->addWidget(bar);
    layout->addWidget(buttons);

    // The worker reports through queued calls: the window is touched on this thread only.
    QObject::connect(&manager, &BWExportManage::progressChanged, &dialog, [&] {
        m_progress = manager.progress();
        bar->setValue(manager.progress());
    }, Qt::QueuedConnection);
    QObject::connect(&manager, &BWExportManage::infoChanged, &dialog, [&] { status->setText(manager.info()); },
                     Qt::QueuedConnection);

    std::atomic<int> result{int(BWExportManage::Result::Cancelled)};
    std::unique_ptr<QThread> worker(QThread::create([&manager, &result] { result = int(manager.run()); }));
    QObject::connect(worker.get(), &QThread::finished, &dialog, [&dialog] { dialog.done(0); }, Qt::QueuedConnection);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] {
        manager.cancel();
        buttons->button(QDialogButtonBox::Cancel)->setEnabled(false);
        status->setText(QObject::tr("Cancelling..."));
    });
    // The window ends with the worker; Escape cancels and waits for it below.
    dialog.setWindowFlag(Qt::WindowCloseButtonHint, false);
    worker->start();
    dialog.exec();
    if (!worker->isFinished())
        manager.cancel(); // Escape closed the window: the worker stops at its next cancel point
    worker->wait();

    const auto outcome = BWExportManage::Result(result.load());
    if (outcome == BWExportManage::Result::Failed) {
        bw::ui::showAlert(manager.error());
        return 0;
    }
    return outcome == BWExportManage::Result::Succeeded ? 1 : 0;
}
