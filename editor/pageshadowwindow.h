#pragma once
// The page-by-page spine shadow dialog: one check per page and a three-state
// check-all box, over BWPageShadowSetting. Changes are made at once; Close ends it.

#include "editor/core/pageshadow.h"

#include <QDialog>

class QCheckBox;
class QListWidget;

class BWPageShadowDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BWPageShadowDialog(BWPageShadowSetting &setting, QWidget *parent = nullptr);

    QCheckBox *checkButton() const { return m_checkButton; }
    QListWidget *pageList() const { return m_pages; }

    // Runs the dialog for the request; answers 1.
    static int present(BWPageShadowSetting &setting);

private:
    void refresh();

    BWPageShadowSetting &m_setting;
    QCheckBox *m_checkButton = nullptr;
    QListWidget *m_pages = nullptr;
    bool m_refreshing = false;
};
