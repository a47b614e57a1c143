// The platform ui answered by widgets: alerts with their exact texts and buttons
// answer 1, 0 and -1; the colour panel keeps the opacity.
#include "editor/widgetsui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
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
    EXPECT_EQ(bw::ui::AlertDefault, ui.runAlert(bw::ui::Alert{QStringLiteral("save error: x"), {}, QStringLiteral("OK"), {}, {}}));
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
