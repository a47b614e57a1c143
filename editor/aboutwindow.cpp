/*
 * Builds a modal window from the texts of a BWAbout: icon, name and version on top, link buttons
 * and Close below. The constructor reads the texts once, and a link button is made only where its
 * address is not empty. A click hands the address to the current platform UI and leaves the window
 * open, so several links can be opened in one showing. The static presenter runs the window and
 * returns after it has closed.
 */
#include "aboutwindow.h"

#include "editor/core/requests.h"
#include "platform/ui.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

BWAboutWindow::BWAboutWindow(const BWAbout &texts, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BWAbout"));
    setWindowTitle(texts.title);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    auto *icon = new QLabel(this);
    // Without an application icon the style's information icon takes its place, so the label is
    // not left blank.
    const QIcon appIcon = QApplication::windowIcon().isNull()
                              ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)
                              : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);

    auto *textColumn = new QVBoxLayout;
    auto *name = new QLabel(texts.softwareName, this);
    name->setObjectName(QStringLiteral("softwareName"));
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    nameFont.setBold(true);
    name->setFont(nameFont);
    auto *version = new QLabel(texts.version, this);
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textColumn->addWidget(name);
    textColumn->addWidget(version);
    textColumn->addStretch();
    // The stretch factor gives all spare width to the texts, and the icon keeps its own.
    top->addLayout(textColumn, 1);
    layout->addLayout(top);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The lambda captures by reference, which holds because it is called only inside this
    // constructor. The click handler outlives it and so keeps its own copy of the address.
    const auto link = [&](const char *objectName, const QString &text, const QString &address) {
        if (address.isEmpty())
            return;
        QPushButton *button = buttons->addButton(text, QDialogButtonBox::ActionRole);
        button->setObjectName(QString::fromLatin1(objectName));
        // Push buttons in a dialog are auto-default, so without this Enter could open a link.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [address] { bw::ui::current().openUrl(address); });
    };
    link("websit", tr("&Web Site"), texts.webSite);
    link("email", tr("&E-mail"), texts.supportMail);
    link("license", tr("&License"), texts.licenseFile);
    // Close has the reject role, so it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

int BWAboutWindow::present(BWAbout &request)
{
    BWAboutWindow window(request, QApplication::activeWindow());
    window.exec();
    return 1;
}
