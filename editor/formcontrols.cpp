/*
 * Builds small form controls: a colour button whose icon and text are redrawn from one stored
 * optional colour, and rows that pair a field with a button. A colour picked in the panel goes
 * through setColor() first and is then announced by signal.
 */
#include "formcontrols.h"

#include "platform/ui.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

BWColorWell::BWColorWell(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setColor(std::nullopt);
}

void BWColorWell::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    QPixmap swatch(32, 16);
    swatch.fill(Qt::white);
    QPainter painter(&swatch);
    // Grey squares start at y 0 in even columns and at y 8 in odd ones, which makes the chequers.
    for (int x = 0; x < 32; x += 8)
        for (int y = (x / 8) % 2 * 8; y < 16; y += 16)
            painter.fillRect(x, y, 8, 8, QColor(204, 204, 204));
    if (color)
        painter.fillRect(swatch.rect(), *color);
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect() paints one pixel past the rectangle's right and bottom, so the frame is drawn one
    // smaller.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
    setText(!color ? tr("None") : color->alpha() == 255 ? color->name() : color->name(QColor::HexArgb));
}

BWColorButton::BWColorButton(QWidget *parent) : BWColorWell(parent)
{
    connect(this, &QToolButton::clicked, this, [this] {
        const std::optional<QColor> chosen = bw::ui::current().runColorPanel(color().value_or(QColor(Qt::white)));
        // A cancelled panel leaves the colour alone and emits nothing.
        if (!chosen)
            return;
        setColor(*chosen);
        emit colorChosen(*chosen);
    });
}

QWidget *buttonRow(QWidget *field, QAbstractButton *button)
{
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(field, 1);
    box->addWidget(button);
    return row;
}

QWidget *fileRow(QLineEdit *field, QToolButton *browse)
{
    browse->setText(QStringLiteral("..."));
    browse->setAccessibleName(QObject::tr("Browse"));
    browse->setToolTip(QObject::tr("Choose a file"));
    return buttonRow(field, browse);
}
