#pragma once
// The settings window of the open book: one tab per page of the settings table, each
// control built from its row and bound through BWSettingsController, with export,
// import and restore of the settings. Closing it stores the lists and saves the settings.

#include "editor/core/settingscontroller.h"
#include "editor/core/themecommands.h"

#include <QDialog>
#include <QHash>

class BWColorWell;
class BWIssuesEditor;
class BWThemeEditView;
class QComboBox;
class QCheckBox;
class QListWidget;
class QTabWidget;

class BWSettingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BWSettingDialog(BWProject *project, QWidget *parent = nullptr);

    BWSettingsController &controller() { return m_controller; }
    BWThemeCommands &themeCommands() { return m_themes; }
    BWThemeEditView *themePreview() const { return m_themePreview; }
    QTabWidget *tabs() const { return m_tabs; }
    // The control of a row of the settings table (or "gutterShadow").
    QWidget *control(const QString &name) const { return m_controls.value(name); }
    // Shows the controller's values in every control.
    void refresh();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeControl(const BWSettingsController::Field &field);
    QWidget *makeBannerList(BWSettingsController::AdBar bar);
    void showBanners();
    QWidget *makeThemePage();
    void showTheme();

    BWSettingsController m_controller;
    QTabWidget *m_tabs = nullptr;
    QCheckBox *m_gutter = nullptr;
    QHash<QString, QWidget *> m_controls;
    QListWidget *m_topBanners = nullptr;
    QListWidget *m_rightBanners = nullptr;
    BWIssuesEditor *m_issues = nullptr;
    BWThemeCommands m_themes;
    QComboBox *m_themeList = nullptr;
    QComboBox *m_bgPosition = nullptr;
    BWColorWell *m_bgColor = nullptr;
    BWColorWell *m_windowColor = nullptr;
    QCheckBox *m_enableBg = nullptr;
    BWThemeEditView *m_themePreview = nullptr;
    bool m_refreshing = false;
    bool m_sized = false;
};

namespace bw::editor {
// Makes the settings command of the main window open BWSettingDialog.
void installSettingWindow();
} // namespace bw::editor
