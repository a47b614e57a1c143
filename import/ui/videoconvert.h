#pragma once

#include "import/videoconversion.h"
#include "platform/ui.h"

#include <QDialog>

class QLabel;
class QProgressBar;

// The modal window in which a video is converted into the project's assets: the
// file's name, a progress bar and Cancel. It closes itself with 1 when the
// conversion has ended; closing it earlier (title bar, Escape or Cancel) asks first.
class BWVideoConvert : public QDialog, public bw::ui::ModalWindow
{
    Q_OBJECT
public:
    explicit BWVideoConvert(QWidget *parent = nullptr);

    QString sourceFile() const { return m_conversion.sourceFile(); }
    // The video to convert; set before the window runs.
    void setSourceFile(const QString &path);
    // The import step: after the run its dest() is the converted file.
    BWVideoImport *import() { return m_conversion.import(); }
    BWVideoConversion &conversion() { return m_conversion; }

    QString windowName() const override { return QStringLiteral("BWVideoConvert"); }
    // Starts the conversion and runs the window: 1 converted, 0 failed or abandoned.
    int exec() override;

public slots:
    // Escape and Cancel go through the same question as the title bar's close.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    BWVideoConversion m_conversion;
    QLabel *m_title;
    QProgressBar *m_progress;
};
