#pragma once
// The getting-started window: the two steps to a first book, adding a PDF and
// publishing it. Opening a book closes it.

#include "platform/notifications.h"

#include <QDialog>

class BWGettingStarted;
class QPushButton;

class BWGettingStartedWindow : public QDialog
{
    Q_OBJECT
public:
    explicit BWGettingStartedWindow(BWGettingStarted &request, QWidget *parent = nullptr);

    // The presenter of the request: runs the window, answers 1 when the first step closed it.
    static int present(BWGettingStarted &request);

private:
    QPushButton *makeStep(const QString &name, const QString &title, const QString &text, const QIcon &icon);

    BWGettingStarted &m_request;
    bw::ObserverGuard m_observers;
};
