/*
 * Draws a preview of a theme and keeps one tool button for each entry its BWThemeEdit member
 * lists. reload reads the pictures and builds the buttons anew; placeButtons fits them to the
 * view. scale gives the factor for both the buttons and the sample book in paintEvent, so they
 * grow together. Whether the background picture shows depends on the project config, followed
 * through its change signal.
 */
#include "themeeditview.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

BWThemeEditView::BWThemeEditView(BWThemePtr theme, bool mini, QWidget *parent)
    : QWidget(parent), m_editor(std::move(theme), mini)
{
    setObjectName(mini ? QStringLiteral("themeEditView") : QStringLiteral("BWThemeEdit"));
    // Qt does not clear the widget before painting, so paintEvent has to cover the whole area with
    // opaque colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    reload();
}

void BWThemeEditView::setTheme(BWThemePtr theme)
{
    m_editor.setTheme(std::move(theme));
}

void BWThemeEditView::setConfig(BWProjectConfigPtr config)
{
    // The former config must no longer drive this view once another one is set.
    disconnect(m_configConnection);
    m_config = std::move(config);
    if (m_config) {
        m_configConnection = connect(m_config.get(), &BWProjectConfig::changed, this, [this] {
            const bool show = m_config->enableBgImage();
            // Repaints only if the background switch itself has a new value.
            if (show != m_showBackground) {
                m_showBackground = show;
                update();
            }
        });
    }
    m_showBackground = !m_config || m_config->enableBgImage();
    update();
}

void BWThemeEditView::reload()
{
    // Cleared first, so that without a file backgroundShown is false and only the colour is
    // painted.
    m_background = QImage();
    const QString file = m_editor.backgroundFile();
    if (!file.isEmpty()) {
        QImageReader reader(file);
        // The format is told from the data, so a picture with the wrong file extension still
        // loads.
        reader.setDecideFormatFromContent(true);
        m_background = reader.read();
    }
    m_showBackground = !m_config || m_config->enableBgImage();
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (const BWThemeEdit::Button &button : m_editor.buttons()) {
        auto *tool = new QToolButton(this);
        tool->setAutoRaise(true);
        tool->setObjectName(QLatin1String(button.row.defaultFile));
        tool->setProperty("tag", button.row.tag);
        tool->setToolTip(QLatin1String(button.row.toolTip));
        tool->setAccessibleName(QLatin1String(button.row.defaultFile));
        const QString icon = m_editor.iconFile(button.row);
        QImageReader reader(icon);
        const QImage picture = icon.isEmpty() ? QImage() : reader.read();
        if (!picture.isNull())
            tool->setIcon(QIcon(QPixmap::fromImage(picture)));
        if (m_editor.isMini()) {
            tool->setFocusPolicy(Qt::NoFocus);
        } else {
            // The tag is copied for the click handler, as the loop's button is gone by the time a
            // click comes.
            const int tag = button.row.tag;
            connect(tool, &QToolButton::clicked, this, [this, tag] {
                if (m_editor.imageSelect(tag))
                    reload();
            });
        }
        // A child added to a parent that is already visible stays hidden until it is shown.
        tool->show();
        m_buttons.append(tool);
    }
    placeButtons();
    update();
}

// The smaller ratio makes the whole design fit: a 400 by 300 design in an 800 by 300 view gets
// min(2, 1) = 1.
double BWThemeEditView::scale() const
{
    const QSizeF design = m_editor.designSize();
    return std::min(width() / design.width(), height() / design.height());
}

// In that 800 by 300 view the origin is (200, 0), so a button at x 10 of the design lands at 210.
// Buttons and places are paired by index, which relies on both following the order of the editor's
// list.
void BWThemeEditView::placeButtons()
{
    const double s = scale();
    const QSizeF design = m_editor.designSize();
    // The design area is centred in the view.
    const QPointF origin((width() - design.width() * s) / 2, (height() - design.height() * s) / 2);
    const QList<BWThemeEdit::Button> places = m_editor.buttons();
    for (int i = 0; i < m_buttons.size() && i < places.size(); ++i) {
        const QRectF r = places.at(i).rect;
        const QRect rect(QPointF(origin.x() + r.x() * s, origin.y() + r.y() * s).toPoint(),
                         QSizeF(r.width() * s, r.height() * s).toSize());
        m_buttons.at(i)->setGeometry(rect);
        // The icon is 4 pixels smaller than its button: 28 in a button of 32.
        m_buttons.at(i)->setIconSize(rect.size() - QSize(4, 4));
    }
}

QSize BWThemeEditView::sizeHint() const
{
    return m_editor.designSize().toSize();
}

QSize BWThemeEditView::minimumSizeHint() const
{
    return (m_editor.designSize() * (m_editor.isMini() ? 0.5 : 0.6)).toSize();
}

void BWThemeEditView::resizeEvent(QResizeEvent *)
{
    placeButtons();
}

void BWThemeEditView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const BWThemePtr theme = m_editor.theme();
    QColor background = theme ? theme->bgColor().toQColor() : QColor(Qt::darkGray);
    // A theme colour with transparency would break the promise of an opaque paint.
    background.setAlpha(255);
    painter.fillRect(rect(), background);

    if (backgroundShown() && theme) {
        const auto place =
            BWThemeEdit::placeBackground(theme->bgPosition(), QSizeF(size()), QSizeF(m_background.size()));
        // Without a place the picture is left out and the plain colour remains.
        if (place && place->tile)
            painter.fillRect(rect(), QBrush(m_background));
        else if (place)
            painter.drawImage(place->rect, m_background);
    }

    // The sample book: two pages open over the middle of the preview.
    const double s = scale();
    const QSizeF book(m_editor.designSize().width() * 0.5 * s, m_editor.designSize().height() * 0.55 * s);
    const QRectF bookRect(QPointF((width() - book.width()) / 2, (height() - book.height()) / 2 - 10 * s), book);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(QColor(250, 250, 247));
    painter.drawRect(bookRect);
    // The shadow reaches 8 percent of the book's width to each side of the middle and is darkest
    // at the fold: 16 pixels each way for a book 200 wide.
    QLinearGradient spine(bookRect.center().x() - book.width() * 0.08, 0, bookRect.center().x() + book.width() * 0.08,
                          0);
    spine.setColorAt(0, QColor(0, 0, 0, 0));
    spine.setColorAt(0.5, QColor(0, 0, 0, 70));
    spine.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(
        QRectF(bookRect.center().x() - book.width() * 0.08, bookRect.top(), book.width() * 0.16, bookRect.height()),
        spine);
    // The lines never get thinner than one pixel, however small the preview is.
    painter.setPen(QPen(QColor(0, 0, 0, 40), std::max(1.0, 3 * s)));
    for (int page = 0; page < 2; ++page) {
        // For a book 200 wide the lines run from 16 to 84 on the left page and from 116 to 184 on
        // the right, which leaves 16 free on both sides of each page.
        const double left = bookRect.left() + page * book.width() / 2 + book.width() * 0.08;
        for (int line = 0; line < 8; ++line) {
            const double y = bookRect.top() + book.height() * (0.15 + line * 0.09);
            painter.drawLine(QPointF(left, y), QPointF(left + book.width() * 0.34, y));
        }
    }
}
