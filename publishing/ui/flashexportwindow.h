#pragma once
// The preview's progress window: prepares the book's viewer folder
// ("<project>/template") by running the viewer-data steps on a worker thread while
// a modal window shows their progress. Run it through bw::ui::current().runModal().

#include "platform/ui.h"

#include <QObject>

class BWProject;
class QWidget;

class BWFlashExport : public bw::ui::ModalWindow
{
public:
    BWFlashExport(BWProject *project, QWidget *parent = nullptr);
    ~BWFlashExport() override;

    QString windowName() const override { return QStringLiteral("BWFlashExport"); }
    // Shows the window until the steps have ended: 1 when every step succeeded, 0 when
    // one failed (after an alert with its message) or the user cancelled. Cancel waits
    // for the worker to stop at its next cancel point, so no step runs on after it.
    int exec() override;

    // The last progress shown, 0 to 100.
    double progress() const { return m_progress; }

private:
    BWProject *m_project;
    QWidget *m_parent;
    double m_progress = 0;
};
