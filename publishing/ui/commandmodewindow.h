#pragma once

#include <QWidget>

class BWCommandMode;
class QLabel;
class QProgressBar;

// The batch window: the running step's status and the share done; it closes itself
// when the run ends. Shown only when a display exists.
class BWCommandModeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BWCommandModeWindow(BWCommandMode *mode, QWidget *parent = nullptr);

protected:
    // Closing the window while the book is being published cancels the run; the window
    // goes when the run has ended.
    void closeEvent(QCloseEvent *event) override;

private:
    BWCommandMode *m_mode;
    QLabel *m_info;
    QProgressBar *m_progress;
};
