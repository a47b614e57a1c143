#pragma once
// The theme preview: the theme's background colour and picture (placed as the
// theme says, hidden while the book setting for the background picture is off), a
// sample open book and the icon buttons of both toolbars. The small preview of the
// settings window only shows; the full one of the theme edit window lets a click
// on a button pick a PNG file for it. Button places scale with the view.

#include "editor/core/themeedit.h"
#include "model/projectconfig.h"

#include <QMetaObject>
#include <QWidget>

class QToolButton;

class BWThemeEditView : public QWidget
{
    Q_OBJECT
public:
    BWThemeEditView(BWThemePtr theme, bool mini, QWidget *parent = nullptr);

    BWThemeEdit &editor() { return m_editor; }
    void setTheme(BWThemePtr theme);
    // Follows that record's background switch (none: the switch counts as on).
    void setConfig(BWProjectConfigPtr config);
    // Reads the theme's pictures again and shows them.
    void reload();

    // The icon buttons made by the last reload, in table order.
    const QList<QToolButton *> &buttonList() const { return m_buttons; }
    bool backgroundShown() const { return m_showBackground && !m_background.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();
    double scale() const;

    BWThemeEdit m_editor;
    BWProjectConfigPtr m_config;
    QMetaObject::Connection m_configConnection;
    QImage m_background;
    bool m_showBackground = true;
    QList<QToolButton *> m_buttons;
};
