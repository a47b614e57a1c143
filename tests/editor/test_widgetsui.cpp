// The platform ui answered by widgets: alerts with their exact texts and buttons
// answer 1, 0 and -1; the colour panel keeps the opacity; the save panel takes a saved
// book (a package folder) as the file chosen; web pages on disk go to the web browser.
#include "editor/widgetsui.h"
#include "platform/desktopentry.h"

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
#include <QTest>
#include <QTimer>
#include <QUrl>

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

namespace {

// A desktop of the test's own: XDG folders under a temporary folder, a web browser and an
// HTML handler whose programs write what they were given to a file of their own.
struct ScriptedDesktop
{
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    void set(const QByteArray &name, const QString &value) { qputenv(name.constData(), value.toUtf8()); }
    ScriptedDesktop()
    {
        set("XDG_CONFIG_HOME", root() + QStringLiteral("/config"));
        set("XDG_CONFIG_DIRS", root() + QStringLiteral("/etc"));
        set("XDG_DATA_HOME", root() + QStringLiteral("/data"));
        set("XDG_DATA_DIRS", root() + QStringLiteral("/share"));
        set("XDG_CURRENT_DESKTOP", QStringLiteral("Test"));
        QDir().mkpath(root() + QStringLiteral("/config"));
        QDir().mkpath(root() + QStringLiteral("/etc"));
        QDir().mkpath(root() + QStringLiteral("/data/applications"));
        QDir().mkpath(root() + QStringLiteral("/share/applications"));
    }
    ~ScriptedDesktop()
    {
        for (const char *name :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"})
            qunsetenv(name);
    }
    void write(const QString &relative, const QByteArray &text) const
    {
        QFile file(root() + QLatin1Char('/') + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A program that writes its arguments, one a line, to <root>/<name>.out.
    QString program(const QString &name) const
    {
        const QString path = root() + QLatin1Char('/') + name + QStringLiteral(" program");
        write(name + QStringLiteral(" program"),
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out.part\" && mv \"$0.out.part\" \"$0.out\"\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QStringList given(const QString &name) const
    {
        QFile file(root() + QLatin1Char('/') + name + QStringLiteral(" program.out"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitForGiven(const QString &name) const
    {
        for (int i = 0; i < 600 && !QFile::exists(root() + QLatin1Char('/') + name + QStringLiteral(" program.out"));
             ++i)
            QTest::qWait(50);
        return !given(name).isEmpty();
    }
};

} // namespace

// A web page on disk (the manual, a published book) goes to the desktop's web browser, the
// handler of https: addresses, never to the program that takes HTML files; the Exec line's
// quoting and field codes are followed; with no browser set, the HTML handler has it.
TEST(WidgetsUi, WebPagesOnDiskOpenInTheWebBrowser)
{
    ScriptedDesktop desktop;
    const QString browser = desktop.program(QStringLiteral("browser"));
    const QString editor = desktop.program(QStringLiteral("editor"));
    desktop.write(QStringLiteral("data/applications/web-browser.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Web\nExec=\"" + browser.toUtf8()
                      + "\" --new-window \"a \\\"b\\\"\" 100%% %U\n");
    desktop.write(QStringLiteral("share/applications/book-editor.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Books\nExec=\"" + editor.toUtf8() + "\" %f\n");
    // The system's list gives both; the user's names a browser that is not installed first.
    desktop.write(QStringLiteral("etc/mimeapps.list"),
                  "[Default Applications]\ntext/html=book-editor.desktop\nx-scheme-handler/http=book-editor.desktop\n");
    desktop.write(QStringLiteral("config/test-mimeapps.list"),
                  "[Added Associations]\nx-scheme-handler/https=book-editor.desktop\n"
                  "[Default Applications]\nx-scheme-handler/https=gone.desktop;web-browser.desktop;\n");
    const QString manual = desktop.root() + QStringLiteral("/manual/index.html");
    QDir().mkpath(desktop.root() + QStringLiteral("/manual"));
    desktop.write(QStringLiteral("manual/index.html"), "<title>Manual</title>");

    EXPECT_EQ(bw::desktop::defaultBrowserEntry(), QStringLiteral("web-browser.desktop"));
    BWWidgetsUi ui;
    // As Help hands it over (an address) and as the result window does (a path).
    for (const QString &given : {QUrl::fromLocalFile(manual).toString(), manual}) {
        QFile::remove(browser + QStringLiteral(".out"));
        ui.openUrl(given);
        ASSERT_TRUE(desktop.waitForGiven(QStringLiteral("browser"))) << given.toStdString();
        EXPECT_EQ(desktop.given(QStringLiteral("browser")),
                  (QStringList{QStringLiteral("--new-window"), QStringLiteral("a \"b\""), QStringLiteral("100%"),
                               QUrl::fromLocalFile(manual).toString()}));
    }
    EXPECT_FALSE(QFile::exists(editor + QStringLiteral(".out")));

    // No browser named for https: or http: addresses: the desktop's own opener decides, as before.
    desktop.write(QStringLiteral("config/test-mimeapps.list"), "[Default Applications]\n");
    desktop.write(QStringLiteral("etc/mimeapps.list"), "[Default Applications]\ntext/html=book-editor.desktop\n");
    EXPECT_EQ(bw::desktop::defaultBrowserEntry(), std::nullopt);
    // An entry without a field code is given the address at the end.
    const auto command =
        bw::desktop::entryCommand(desktop.root() + QStringLiteral("/share/applications/book-editor.desktop"),
                                  QStringLiteral("https://x.invalid/"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, editor);
    EXPECT_EQ(command->arguments, QStringList{QStringLiteral("https://x.invalid/")});
}
