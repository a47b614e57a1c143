// The platform ui answered by widgets: alerts with their exact texts and buttons
// answer 1, 0 and -1; the colour panel keeps the opacity; the save panel takes a saved
// book (a package folder) as the file chosen.
#include "editor/widgetsui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Clicks the button of that title in the next message box, after checking its texts.
void answerWith(const QString &button, const QString &expectedText, const QString &expectedInformative,
                QStringList *buttonsSeen)
{
    QTimer::singleShot(0, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), expectedText);
        EXPECT_EQ(box->informativeText(), expectedInformative);
        for (QAbstractButton *b : box->buttons()) {
            buttonsSeen->append(b->text());
            if (b->text() == button)
                b->click();
        }
    });
}

} // namespace

TEST(WidgetsUi, AlertsAnswerByTheirButtons)
{
    BWWidgetsUi ui;
    bw::ui::Alert alert;
    alert.messageText = QStringLiteral("The project x has changed. \nDo you want to save the changes?");
    alert.informativeText = QStringLiteral("details");
    alert.defaultButton = QStringLiteral("Yes");
    alert.alternateButton = QStringLiteral("Cancel");
    alert.otherButton = QStringLiteral("No");
    const std::pair<const char *, int> answers[] = {{"Yes", 1}, {"Cancel", 0}, {"No", -1}};
    for (const auto &[button, answer] : answers) {
        QStringList seen;
        answerWith(QString::fromLatin1(button), alert.messageText, alert.informativeText, &seen);
        EXPECT_EQ(ui.runAlert(alert), answer) << button;
        seen.sort();
        EXPECT_EQ(seen, (QStringList{"Cancel", "No", "Yes"})) << button;
    }
    // A one-button alert shows "OK" only.
    QStringList seen;
    answerWith(QStringLiteral("OK"), QStringLiteral("save error: x"), QString(), &seen);
    EXPECT_EQ(bw::ui::AlertDefault,
              ui.runAlert(bw::ui::Alert{QStringLiteral("save error: x"), {}, QStringLiteral("OK"), {}, {}}));
    EXPECT_EQ(seen, QStringList{QStringLiteral("OK")});
}

TEST(WidgetsUi, ColourPanelKeepsOpacity)
{
    BWWidgetsUi ui;
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
        dialog->setCurrentColor(QColor(10, 20, 30, 128));
        dialog->accept();
    });
    const auto chosen = ui.runColorPanel(QColor(255, 0, 0, 200));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->alpha(), 128);
    EXPECT_EQ(BWWidgetsUi::nameFilter({QStringLiteral("bwp")}), QStringLiteral("Files (*.bwp *.BWP)"));
}

TEST(WidgetsUi, SavePanelTakesAnExistingBookAsTheChoice)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Harbour.bwp/Harbour"))));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Notes.d"))));
    BWWidgetsUi ui;
    bw::ui::SavePanelOptions options;
    options.folder = folder.path();
    options.allowedExtensions = {QStringLiteral("bwp")};
    // Types the name and presses the panel's Save button; answers whether the panel stayed open.
    const auto typeAndSave = [](const QString &typed, bool *stayedOpen, QString *shownFolder) {
        QTimer::singleShot(0, [=] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(buttons, nullptr);
            name->setText(typed);
            for (QAbstractButton *button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    button->click();
            *stayedOpen = dialog->isVisible();
            *shownFolder = dialog->directory().absolutePath();
            if (dialog->isVisible())
                dialog->reject();
        });
    };
    for (const QString &typed : {QStringLiteral("Harbour"), QStringLiteral("Harbour.bwp")}) {
        bool stayedOpen = true;
        QString shown;
        typeAndSave(typed, &stayedOpen, &shown);
        const auto chosen = ui.runSavePanel(options);
        EXPECT_FALSE(stayedOpen) << typed.toStdString();
        ASSERT_TRUE(chosen.has_value()) << typed.toStdString();
        EXPECT_EQ(*chosen, folder.filePath(QStringLiteral("Harbour.bwp"))) << typed.toStdString();
    }
    // A folder that is no book is opened, as before.
    bool stayedOpen = false;
    QString shown;
    typeAndSave(QStringLiteral("Notes.d"), &stayedOpen, &shown);
    EXPECT_FALSE(ui.runSavePanel(options).has_value());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(shown, QDir(folder.filePath(QStringLiteral("Notes.d"))).absolutePath());
}
