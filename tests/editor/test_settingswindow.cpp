// The settings window offscreen: controls built from the settings table change the
// record, closing stores the lists and saves the settings, import and restore show
// the new record.
#include "editor/settingswindow.h"

#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/ui.h"

#include "support/testenv.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// Works the settings dialog through its own widgets and looks for the result in the project's
// config, in the file on disk and in a second dialog. Book shares its project through BWShare for
// as long as it lives, so each test declares it ahead of the dialog, which is then destroyed
// first. The tests reach single settings by name through find, and the buttons by object name.
struct Book
{
    std::shared_ptr<BWProject> project = std::make_shared<BWProject>();
    Book() { BWShare::setProject(project); }
    ~Book() { BWShare::setProject(nullptr); }
};

// The cast gives null when the control is of another class than T, so a changed control type shows
// up as a null pointer.
template<class T>
T *find(BWSettingDialog &dialog, const char *name)
{
    return qobject_cast<T *>(dialog.control(QString::fromLatin1(name)));
}

} // namespace

TEST(SettingWindow, ControlsChangeTheRecordAndClosingSavesIt)
{
    Book book;
    BWSettingDialog dialog(book.project.get());
    dialog.show();
    ASSERT_EQ(dialog.tabs()->count(), BWSettingsController::pages().size());

    auto *title = find<QLineEdit>(dialog, "bookTitle");
    ASSERT_TRUE(title);
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Harbour"));
    auto *print = find<QCheckBox>(dialog, "showPrint");
    ASSERT_TRUE(print);
    // The starting value is kept so that the check below holds whichever way the box is set by
    // default.
    const bool printWas = print->isChecked();
    // The tab is brought forward before the mouse is used, so that the click goes to a control on
    // a visible page.
    dialog.tabs()->setCurrentIndex(1);
    QTest::mouseClick(print, Qt::LeftButton, {}, QPoint(4, print->height() / 2));
    auto *zoom = find<QComboBox>(dialog, "defaultZoom");
    ASSERT_TRUE(zoom);
    zoom->setCurrentIndex(2);
    // This setting is a container holding two radio buttons; the second one, at(1), stands for
    // true.
    const auto wheel = dialog.control(QStringLiteral("mouseWheelZoom"))->findChildren<QRadioButton *>();
    ASSERT_EQ(wheel.size(), 2);
    // Also the page left open at the end: closing stores index 2, and the second dialog must start
    // there.
    dialog.tabs()->setCurrentIndex(2);
    QTest::mouseClick(wheel.at(1), Qt::LeftButton, {}, QPoint(4, wheel.at(1)->height() / 2));
    auto *dpi = find<QSpinBox>(dialog, "pdfDPI");
    dpi->setValue(150);

    // Read while the dialog is still open, so these three values must have been stored as they
    // were edited.
    const BWProjectConfigPtr config = book.project->config();
    EXPECT_EQ(config->bookTitle(), QStringLiteral("Harbour"));
    EXPECT_EQ(config->showPrint(), !printWas);
    EXPECT_EQ(config->pdfDPI(), 150u);
    // Lists are stored when the window closes.
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
    EXPECT_EQ(config->defaultZoom(), 2u);
    EXPECT_TRUE(config->mouseWheelZoom());
    EXPECT_EQ(config->lastSettingPageIndex(), 2);
    // Reading the file back tells a real save from a change that only reached the record in
    // memory.
    const BWProjectConfigPtr saved = BWProjectConfig::readFromFile(BWProject::pathForConfig());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->bookTitle(), QStringLiteral("Harbour"));
    EXPECT_EQ(saved->defaultZoom(), 2u);

    // Opening again shows the stored values on the page last shown.
    BWSettingDialog again(book.project.get());
    EXPECT_EQ(find<QComboBox>(again, "defaultZoom")->currentIndex(), 2);
    EXPECT_EQ(find<QLineEdit>(again, "bookTitle")->text(), QStringLiteral("Harbour"));
    EXPECT_EQ(again.tabs()->currentIndex(), 2);
}

TEST(SettingWindow, ImportAndRestoreShowTheNewRecord)
{
    Book book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWSettingDialog dialog(book.project.get());
    // Emptied first, so that a company name already in the settings does not end up in front of
    // the typed text.
    find<QLineEdit>(dialog, "companyName")->setText(QString());
    QTest::keyClicks(find<QLineEdit>(dialog, "companyName"), QStringLiteral("North"));
    const QString file = makeTempFolder(QStringLiteral("win")) + QStringLiteral("/s.bwcfg");
    ui.planSave(file);
    dialog.findChild<QPushButton *>(QStringLiteral("export"))->click();
    // Typed after the export, so the file holds "North" while the record holds "Northern". Import
    // then has to bring back the shorter name.
    QTest::keyClicks(find<QLineEdit>(dialog, "companyName"), QStringLiteral("ern"));
    EXPECT_EQ(book.project->config()->companyName(), QStringLiteral("Northern"));
    ui.planOpen(QStringList{file});
    dialog.findChild<QPushButton *>(QStringLiteral("import"))->click();
    EXPECT_EQ(find<QLineEdit>(dialog, "companyName")->text(), QStringLiteral("North"));
    // The dialog and the project must share one record after the import, or later edits would go
    // to a config the project does not use.
    EXPECT_EQ(dialog.controller().config(), book.project->config());

    // Restoring asks first, and the planned answer is the one that lets it go ahead.
    ui.planAlert(bw::ui::AlertAlternate);
    dialog.findChild<QPushButton *>(QStringLiteral("restore"))->click();
    EXPECT_EQ(find<QLineEdit>(dialog, "companyName")->text(), book.project->config()->companyName());
    // Without this, the check above would also pass if nothing had been restored and both still
    // held "North".
    EXPECT_NE(find<QLineEdit>(dialog, "companyName")->text(), QStringLiteral("North"));
}

// Pictures of every page, for looking at: set BW_SCREENSHOT_DIR to a folder.
TEST(SettingWindow, Screenshots)
{
    if (bw::test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "BW_SCREENSHOT_DIR not set";
    Book book;
    BWSettingDialog dialog(book.project.get());
    dialog.show();
    for (int i = 0; i < dialog.tabs()->count(); ++i) {
        dialog.tabs()->setCurrentIndex(i);
        // Lets the newly shown page lay itself out before it is grabbed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(bw::test::saveScreenshot(dialog.grab().toImage(), QStringLiteral("settings-%1").arg(i)));
    }
}
