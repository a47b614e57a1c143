#pragma once
// The advertising picture editor: the picture (chosen), its address and its seconds,
// over BWAdBannerEdit. OK needs a picture; closing otherwise answers 0.

#include "editor/core/adbanneredit.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

class BWAdBannerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BWAdBannerDialog(BWAdBannerEdit &editor, QWidget *parent = nullptr);

    QLineEdit *imageField() const { return m_image; }
    QLineEdit *urlField() const { return m_url; }
    QSpinBox *durationField() const { return m_duration; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *okButton() const { return m_ok; }

    // Runs the dialog for the request; answers its retCode.
    static int present(BWAdBannerEdit &editor);

private:
    BWAdBannerEdit &m_editor;
    QLineEdit *m_image = nullptr;
    QLineEdit *m_url = nullptr;
    QSpinBox *m_duration = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_ok = nullptr;
};
