#pragma once
// The windows of a publish run: progress, result, the app builder offer and the password
// prompt of a protected PDF. Each is a thin
// dialog over its object in publishing/, shown by the presenter installWindows() puts in place.

#include <QDialog>

class BWMoxelby;
class BWPDFPasswordInput;
class BWPublishProgress;
class BWPublishResult;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace bw::publishui {

// Makes the publish windows (and those they open) appear as dialogs from now on.
void installWindows();

} // namespace bw::publishui

// The running step, the share done and Cancel. Cancel stays disabled from the moment it is
// pressed until the worker has stopped; the window closes on the worker's end.
class BWPublishProgressWindow : public QDialog
{
    Q_OBJECT
public:
    BWPublishProgressWindow(BWPublishProgress &progress, QWidget *parent = nullptr);

    QLabel *infoLabel() const { return m_info; }
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    // Escape and the window's close button ask the run to stop; the window stays until it has.
    void reject() override;

private:
    BWPublishProgress &m_progress;
    QLabel *m_info;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};

// Where the book went, with the commands on it.
class BWPublishResultWindow : public QDialog
{
    Q_OBJECT
public:
    BWPublishResultWindow(BWPublishResult &result, QWidget *parent = nullptr);

    QLabel *publishPathLink() const { return m_publishPathLink; }
    QLabel *offlinePathLink() const { return m_offlinePathLink; }
    QLabel *offlineTitle() const { return m_offlineTitle; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *showButton() const { return m_show; }
    QPushButton *eBookButton() const { return m_eBook; }
    QPushButton *uploadButton() const { return m_upload; }
    QPushButton *appButton() const { return m_app; }
    // The steps' notices, hidden when there are none.
    QLabel *notices() const { return m_notices; }

private:
    QLabel *m_publishPathLink;
    QLabel *m_offlinePathLink;
    QLabel *m_offlineTitle;
    QPushButton *m_open;
    QPushButton *m_show;
    QPushButton *m_eBook;
    QPushButton *m_upload;
    QPushButton *m_app;
    QLabel *m_notices;
};

// The offer of the app builder when it is not installed.
class BWMoxelbyWindow : public QDialog
{
    Q_OBJECT
public:
    BWMoxelbyWindow(BWMoxelby &offer, QWidget *parent = nullptr);

    QPushButton *downloadButton() const { return m_download; }
    QPushButton *helpButton() const { return m_help; }

private:
    QPushButton *m_download;
    QPushButton *m_help;
};

// The password of a protected PDF, asked for while the run's worker waits. OK with an empty
// field leaves the window open after its alert; Cancel and Escape answer 0.
class BWPDFPasswordWindow : public QDialog
{
    Q_OBJECT
public:
    BWPDFPasswordWindow(BWPDFPasswordInput &input, QWidget *parent = nullptr);

    QLineEdit *passwordField() const { return m_password; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void accept() override;
    void reject() override;

private:
    BWPDFPasswordInput &m_input;
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
