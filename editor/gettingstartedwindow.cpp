/*
 * Shows a modal dialog with two large step buttons and reports the choice through the caller's
 * request object. The first step sets a flag in the request and accepts the dialog; the second
 * posts a notification and leaves the dialog open. A document change notification rejects the
 * dialog, so present() answers 0 for that as it does for Close.
 */
#include "gettingstartedwindow.h"

#include "editor/core/requests.h"
#include "model/share.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// The request is kept by reference, so it has to outlive the window.
BWGettingStartedWindow::BWGettingStartedWindow(BWGettingStarted &request, QWidget *parent)
    : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("BWGettingStarted"));
    setWindowTitle(tr("Getting Started"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *intro =
        new QLabel(tr("Make your first page-flip book with %1 in two steps.").arg(BWShare::productName()), this);
    QFont introFont = intro->font();
    introFont.setPointSizeF(introFont.pointSizeF() * 1.2);
    intro->setFont(introFont);
    layout->addWidget(intro);

    QStyle *style = QApplication::style();
    QPushButton *step1 =
        makeStep(QStringLiteral("step1AddPDF"), tr("Step &1: Add PDF"),
                 tr("Choose the PDF or picture files that become the pages of the book."),
                 QIcon::fromTheme(QStringLiteral("list-add"), style->standardIcon(QStyle::SP_FileIcon)));
    QPushButton *step2 =
        makeStep(QStringLiteral("step2Publish"), tr("Step &2: Publish"),
                 tr("Make the page-flip book: for the web, to take along, or to upload."),
                 QIcon::fromTheme(QStringLiteral("document-send"), style->standardIcon(QStyle::SP_ArrowUp)));
    layout->addWidget(step1);
    layout->addWidget(step2);
    // The first step closes the window; the caller then asks for the files.
    connect(step1, &QPushButton::clicked, this, [this] {
        // The flag is set before accept(), so the caller finds it as soon as exec() returns.
        m_request.addPDF = true;
        accept();
    });
    // The second one hands over to the publish command and stays open.
    connect(step2, &QPushButton::clicked, this,
            [] { bw::NotificationCenter::defaultCenter().post(bw::notes::Publish); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // A book opened meanwhile (from the publish command or elsewhere) ends the window.
    m_observers.add(bw::notes::DocumentChange, nullptr, [this](const bw::Notification &) { reject(); });
    step1->setFocus();
}

QPushButton *BWGettingStartedWindow::makeStep(const QString &name, const QString &title, const QString &text,
                                              const QIcon &icon)
{
    auto *button = new QPushButton(icon, QString(), this);
    button->setObjectName(name);
    button->setIconSize(QSize(32, 32));
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are candidates for its default button; this takes the step out of
    // that.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A title and a line under it; the button's own text stays empty so both can be laid out.
    auto *inner = new QVBoxLayout(button);
    // The text starts at 56: 12 of padding from the style sheet, 32 of icon, and 12 of gap.
    inner->setContentsMargins(32 + 24, 8, 12, 8);
    inner->setSpacing(2);
    auto *heading = new QLabel(title, button);
    // The button has no text of its own, so the title's "&" key reaches it through the buddy.
    heading->setBuddy(button);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto *line = new QLabel(text, button);
    line->setWordWrap(true);
    for (QLabel *label : {heading, line}) {
        // The labels lie over the button; without this they would be what the mouse hits.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(label);
    }
    // "Step &1: Add PDF" is read out as "Step 1: Add PDF".
    button->setAccessibleName(QString(title).remove(QLatin1Char('&')));
    button->setAccessibleDescription(text);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; }"));
    // A push button's size hint counts only its own text and icon, so the height the labels need
    // is set by hand.
    button->setMinimumHeight(inner->sizeHint().height());
    return button;
}

int BWGettingStartedWindow::present(BWGettingStarted &request)
{
    BWGettingStartedWindow window(request, QApplication::activeWindow());
    return window.exec() == QDialog::Accepted ? 1 : 0;
}
