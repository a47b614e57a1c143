#pragma once
// Small controls the editor's forms share: the colour well and colour button, and a
// file field with its "..." button on one row.

#include <QToolButton>

#include <optional>

class QAbstractButton;
class QLineEdit;

// A button that shows a colour: a swatch (chequered under a see-through colour) and the
// colour's name, or "None". What a click does is up to its owner.
class BWColorWell : public QToolButton
{
    Q_OBJECT
public:
    explicit BWColorWell(QWidget *parent = nullptr);
    std::optional<QColor> color() const { return m_color; }
    void setColor(const std::optional<QColor> &color);

private:
    std::optional<QColor> m_color;
};

// A colour well that picks another colour (with its opacity) in the colour panel.
class BWColorButton : public BWColorWell
{
    Q_OBJECT
public:
    explicit BWColorButton(QWidget *parent = nullptr);

signals:
    // The user picked a colour.
    void colorChosen(const QColor &color);
};

// A field with its button after it, as one row; the field takes the width there is.
QWidget *buttonRow(QWidget *field, QAbstractButton *button);
// A text field with its "..." button, as one row.
QWidget *fileRow(QLineEdit *field, QToolButton *browse);
