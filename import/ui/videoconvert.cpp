/*
 * Shows one BWVideoConversion as a modal window. exec() starts the conversion and then waits in
 * the dialog's loop; progress signals move the bar, and the finished signal closes the window with
 * its code. Cancel, Escape and the title bar all end in reject(), which closes only when
 * closeRequest() agrees.
 */
#include "videoconvert.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The bar counts whole steps, so a progress of 0.256 shows as 256.
constexpr int kSteps = 1000;
}

BWVideoConvert::BWVideoConvert(QWidget *parent)
    : QDialog(parent), m_title(new QLabel(this)), m_progress(new QProgressBar(this))
{
    setWindowTitle(tr("Converting Video"));
    setModal(true);
    m_title->setWordWrap(true);
    // Keeps a file name with characters such as "<" from being read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_progress->setRange(0, kSteps);
    m_progress->setValue(0);
    auto *hint = new QLabel(tr("The video is converted for the web: H.264 video with AAC sound in an MP4 file."), this);
    hint->setWordWrap(true);
    hint->setEnabled(false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &BWVideoConvert::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_progress);
    layout->addWidget(hint);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(440);

    connect(&m_conversion, &BWVideoConversion::progressChanged, this,
            [this](float progress) { m_progress->setValue(qRound(progress * kSteps)); });
    connect(&m_conversion, &BWVideoConversion::finished, this, [this](int code) {
        if (code == 1)
            m_progress->setValue(kSteps);
        done(code);
    });
}

void BWVideoConvert::setSourceFile(const QString &path)
{
    m_conversion.setSourceFile(path);
    m_title->setText(tr("Converting \u201c%1\u201d\u2026").arg(QFileInfo(path).fileName()));
}

int BWVideoConvert::exec()
{
    // start() may send finished before the loop runs; entering the loop then would wait for a
    // signal that does not come again.
    m_conversion.start();
    // A conversion that could not start has ended already.
    if (m_conversion.isImportEnd())
        return result();
    return QDialog::exec();
}

void BWVideoConvert::reject()
{
    if (m_conversion.closeRequest())
        QDialog::reject();
}

void BWVideoConvert::closeEvent(QCloseEvent *event)
{
    // The title bar's close asks the same question; the window goes through reject().
    event->ignore();
    if (isVisible())
        reject();
}
