#pragma once
// The switch-PDF dialog: another PDF for the book's pages, and whether its links and
// its outline replace the book's links and contents.

#include <QDialog>

class BWSwitchPDF;
class QCheckBox;
class QLineEdit;
class QPushButton;

class BWSwitchPDFWindow : public QDialog
{
    Q_OBJECT
public:
    explicit BWSwitchPDFWindow(BWSwitchPDF &request, QWidget *parent = nullptr);

    // The presenter of the request: its ret, 1 when the user chose Switch.
    static int present(BWSwitchPDF &request);

private:
    void updateFile();

    BWSwitchPDF &m_request;
    QLineEdit *m_file = nullptr;
    QPushButton *m_switch = nullptr;
};
