/*
 * Asks which page of a spread gets a sound and how it plays. Three exclusive buttons carry the
 * pageDefine values as their ids, so a button's id, icon and the number stored in the request are
 * the same. Clicks and check boxes write to the request at once, and the result of the window
 * tells only whether Add was chosen. The icons are drawn at run time in the colours of the
 * window's palette.
 */
#include "addaudiowindow.h"

#include "editor/core/requests.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An open book with the pages that get the sound filled in: 0 left, 1 right, 2 both.
QIcon spreadIcon(int pageDefine, const QPalette &palette)
{
    // The picture is painted at two densities, 56 x 36 and 112 x 72 pixels, so that it stays sharp
    // on high-density screens. The device pixel ratio lets both passes use the same coordinates.
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        const QSize size(56, 36);
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half coordinates put the one-unit outlines on pixel centres at scale 1. The pages
        // span 4.5 to 27.5 and 28.5 to 51.5 across.
        const QRectF pages[2] = {QRectF(4.5, 3.5, 23, 29), QRectF(28.5, 3.5, 23, 29)};
        for (int side = 0; side < 2; ++side) {
            // The values 0 and 1 match the loop's side directly; BothPages fills both.
            const bool chosen = pageDefine == BWAddAudio::BothPages || pageDefine == side;
            // The pen is set again for each page because drawing a note switches it off.
            painter.setPen(QPen(palette.color(QPalette::WindowText), 1));
            painter.setBrush(chosen ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
            painter.drawRect(pages[side]);
            if (chosen) { // a note on the page
                // For the left page the centre is (16, 18): the note's head lies around (13.5,
                // 23), its stem runs from y = 11 to 23, and the flag starts at the stem's top.
                const QPointF c = pages[side].center();
                painter.setPen(Qt::NoPen);
                painter.setBrush(palette.color(QPalette::HighlightedText));
                painter.drawEllipse(QPointF(c.x() - 2.5, c.y() + 5), 3.2, 2.6);
                painter.drawRect(QRectF(c.x() + 0.2, c.y() - 7, 1.6, 12));
                painter.drawRect(QRectF(c.x() + 0.2, c.y() - 7, 5, 2));
            }
        }
        // Painting must end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

BWAddAudioWindow::BWAddAudioWindow(BWAddAudio &request, QWidget *parent) : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("BWAddAudio"));
    setWindowTitle(tr("Add Sound"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    layout->setSpacing(12);
    auto *question = new QLabel(tr("Which page of the spread gets the sound?"), this);
    layout->addWidget(question);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_pages = new QButtonGroup(this);
    m_pages->setExclusive(true);
    // The order of both arrays is the numbering of pageDefine, since the loop index becomes the
    // button id and selects the icon. Reordering one of them alone would label a button with the
    // wrong page.
    const QString texts[3] = {tr("&Left Page"), tr("&Right Page"), tr("&Both Pages")};
    const char *names[3] = {"leftButton", "rightButton", "bothButton"};
    for (int page = 0; page < 3; ++page) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(names[page]));
        button->setText(texts[page]);
        button->setIcon(spreadIcon(page, palette()));
        button->setIconSize(QSize(56, 36));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_pages->addButton(button, page);
        row->addWidget(button);
    }
    layout->addLayout(row);
    // idClicked comes from clicks and not from setChecked, so updateButtonState does not lead back
    // into this handler.
    connect(m_pages, &QButtonGroup::idClicked, this, [this](int page) {
        m_request.pageDefine = page;
        updateButtonState();
    });

    m_repeat = new QCheckBox(tr("Play &repeatedly"), this);
    m_repeat->setObjectName(QStringLiteral("repeat"));
    // The box is set before its signal is connected, so showing the initial state writes nothing
    // to the request.
    m_repeat->setChecked(m_request.repeat);
    connect(m_repeat, &QCheckBox::toggled, this, [this](bool on) { m_request.repeat = on; });
    m_controlBar = new QCheckBox(tr("Show &control bar"), this);
    m_controlBar->setObjectName(QStringLiteral("controlBar"));
    m_controlBar->setChecked(m_request.controlBar);
    connect(m_controlBar, &QCheckBox::toggled, this, [this](bool on) { m_request.controlBar = on; });
    auto *options = new QVBoxLayout;
    options->setSpacing(4);
    options->addWidget(m_repeat);
    options->addWidget(m_controlBar);
    layout->addLayout(options);
    layout->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The accept role makes this button raise accepted, and being the default it also answers
    // Enter.
    QPushButton *add = buttons->addButton(tr("&Add"), QDialogButtonBox::AcceptRole);
    add->setObjectName(QStringLiteral("add"));
    add->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    updateButtonState();
    // A pageDefine outside 0 to 2 finds no button; then none is checked and the focus is left
    // alone.
    if (QAbstractButton *current = m_pages->button(m_request.pageDefine))
        current->setFocus();
}

QToolButton *BWAddAudioWindow::pageButton(int pageDefine) const
{
    // Answers null for an id that has no button, as qobject_cast passes null through.
    return qobject_cast<QToolButton *>(m_pages->button(pageDefine));
}

void BWAddAudioWindow::updateButtonState()
{
    // The group is exclusive: checking one button turns the others off.
    if (QAbstractButton *button = m_pages->button(m_request.pageDefine))
        button->setChecked(true);
}

int BWAddAudioWindow::present(BWAddAudio &request)
{
    // The request is changed as the user clicks, so after an answer of 0 its fields may still
    // differ from what was passed in. The caller has to go by the answer.
    BWAddAudioWindow window(request, QApplication::activeWindow());
    return window.exec() == QDialog::Accepted ? 1 : 0;
}
