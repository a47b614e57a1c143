#pragma once
// The welcome view over the main window: the first actions, the recent books, the
// help links, the version and the switch that hides it at later starts.

#include "platform/notifications.h"

#include <QFrame>

class BWEditorController;
class BWProject;
class QCheckBox;
class QPushButton;
class QVBoxLayout;

class BWWelcomeView : public QFrame
{
    Q_OBJECT
public:
    BWWelcomeView(BWEditorController *editor, BWProject *project, QWidget *parent = nullptr);

    // Rebuilds the list of recent books (also done whenever the view shows).
    void updateRecent();
    // The buttons of the recent books, in the list's order.
    QList<QPushButton *> recentButtons() const { return m_recentFiles; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *makeButton(const QString &name, const QString &text, const QIcon &icon);
    QPushButton *makeLink(const QString &name, const QString &text, const QString &address);

    BWEditorController *m_editor;
    BWProject *m_project;
    QVBoxLayout *m_recentLayout = nullptr;
    QList<QPushButton *> m_recentFiles;
    QWidget *m_noRecent = nullptr;
    QCheckBox *m_neverShow = nullptr;
    bw::ObserverGuard m_observers;
};
