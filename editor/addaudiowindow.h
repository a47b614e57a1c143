#pragma once
// The dialog that asks, for a sound added to a two-page spread, which page gets it
// (left, right or both), whether it repeats and whether it shows a control bar.

#include <QDialog>

class BWAddAudio;
class QButtonGroup;
class QCheckBox;
class QToolButton;

class BWAddAudioWindow : public QDialog
{
    Q_OBJECT
public:
    // The window edits the request's fields as the user chooses.
    explicit BWAddAudioWindow(BWAddAudio &request, QWidget *parent = nullptr);

    // The presenter of the request: 1 when the user chose Add, 0 otherwise.
    static int present(BWAddAudio &request);

    // The page buttons: 0 left, 1 right, 2 both.
    QToolButton *pageButton(int pageDefine) const;

private:
    void updateButtonState();

    BWAddAudio &m_request;
    QButtonGroup *m_pages = nullptr;
    QCheckBox *m_repeat = nullptr;
    QCheckBox *m_controlBar = nullptr;
};
