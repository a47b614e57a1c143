#pragma once
// The platform ui answered with Qt Widgets: message boxes for alerts, the desktop's
// file dialogs, the colour dialog with its alpha channel, and the desktop's handler
// for links. The editor installs one at start (BWWidgetsUi::install()).

#include "platform/ui.h"

#include <QPointer>
#include <QWidget>

class BWWidgetsUi : public bw::ui::UserInterface
{
public:
    // The window that dialogs are centred on (the main window); none: the active window.
    void setParentWindow(QWidget *window) { m_parent = window; }

    int runAlert(const bw::ui::Alert &alert) override;
    int runModal(bw::ui::ModalWindow &window) override;
    std::optional<QStringList> runOpenPanel(const bw::ui::OpenPanelOptions &options) override;
    std::optional<QString> runSavePanel(const bw::ui::SavePanelOptions &options) override;
    std::optional<QColor> runColorPanel(const QColor &initial) override;
    void openUrl(const QString &urlOrPath) override;

    // The run's interface, made current on first use and kept for the whole run.
    static BWWidgetsUi &install();

    // The file-dialog filter for a list of extensions ("" when any file will do).
    static QString nameFilter(const QStringList &extensions);

private:
    QWidget *parentWindow() const;
    QPointer<QWidget> m_parent;
};
