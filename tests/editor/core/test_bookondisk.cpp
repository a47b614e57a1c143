// The book on disk: on a small disk that fills up, Save, Save As, adding a page, the
// settings and the FTP accounts say why they failed and leave every file as it was; an
// archive that cannot be read whole is refused and costs no file; and a project from
// elsewhere whose archive names files outside its folder never brings a byte of them into
// the project or the book.
#include "editortesting.h"

#include "editor/core/settingscontroller.h"
#include "model/entity.h"
#include "model/globalconfig.h"
#include "model/importers.h"
#include "publishing/export.h"
#include "publishing/publishexport.h"
#include "upload/ftpaccounts.h"

#include "support/failingcopies.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace bw::test;
using bw::ui::ScriptedUi;

namespace {

// The text Linux gives in English for the error ENOSPC. The tests look for it inside alerts, so
// the checks hold as long as the system's own reason is passed on unchanged.
const char kNoSpace[] = "No space left on device";

// Every file below a folder (links as links, never followed) with its bytes.
std::map<QString, QByteArray> filesBelow(const QString &folder)
{
    // Keyed by the path below the folder, so two snapshots compare with a plain ==: a file added,
    // lost, renamed or altered in one byte makes them differ. Empty folders do not show.
    std::map<QString, QByteArray> files;
    // Hidden files are listed too, because a temporary file left behind would have a dot name;
    // System brings in links whose target is gone.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // With folder /tmp/a the file /tmp/a/Book.bwp gets the key "/Book.bwp", leading slash
        // included. A link is recorded by its target, so bytes outside the folder do not count as
        // bytes inside it.
        files[path.mid(folder.size())] = it.fileInfo().isSymLink()
                                             ? QByteArray("link to ") + QFile::encodeName(it.fileInfo().symLinkTarget())
                                             : readFile(path);
    }
    return files;
}

// The last alert's text, message and informative text together.
QString lastAlert(const ScriptedUi &ui)
{
    const auto alerts = ui.alerts();
    // Alerts gather over a whole test and the newest is last. With none shown the result is an
    // empty string, so the caller's check fails with a message instead of reading back() of an
    // empty list.
    return alerts.isEmpty() ? QString() : alerts.back().messageText + QLatin1Char('\n') + alerts.back().informativeText;
}

// A book of two picture pages saved as the package <folder>/Book.bwp.
struct SavedBook
{
    EditorBook book;
    QString package;
    QString projectFolder;
    QString archive;

    // Fills in the three paths and returns what the first save returned. The folder is the
    // caller's choice, which decides whether the book lives on the small disk or beside it.
    bool saveIn(ScriptedUi &ui, const QString &folder)
    {
        book.addPictures(2);
        // The answer for the save panel has to be planned before saveDocument() asks for it. It
        // has no extension: "/Book" ends up as the package "/Book.bwp".
        ui.planSave(folder + QStringLiteral("/Book"));
        package = folder + QStringLiteral("/Book.bwp");
        projectFolder = package + QStringLiteral("/Book");
        archive = package + QStringLiteral("/Book.bwp");
        return book.editor.saveDocument();
    }
};

// A macro because GTEST_SKIP returns from the function it stands in, which must be the test
// itself. It also declares the disk in the test's scope; placed first there, the disk is destroyed
// last, after the book that has files on it.
#define MOUNT_OR_SKIP(disk, expression)                                                                                \
    const auto disk = (expression);                                                                                    \
    if (!disk)                                                                                                         \
        GTEST_SKIP() << "no small disk can be mounted here (mount -t tmpfs needs root)";

} // namespace

// The first save happens while there is still room, so there is a good book to lose. The disk is
// filled only after the snapshot and the change, and the second save must fail without touching
// what the first one wrote.
TEST(BookOnAFullDisk, SaveSaysWhyAndLeavesTheSavedBookByteForByteAndUnsaved)
{
    MOUNT_OR_SKIP(disk, SmallDisk::mount(QStringLiteral("4m")));
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    SavedBook saved;
    ASSERT_TRUE(saved.saveIn(ui, disk->folder()));
    const auto before = filesBelow(saved.package);
    // Both files must exist with content beforehand, else the comparison at the end would hold for
    // an empty book as well. at() throws if the key is absent.
    ASSERT_GT(before.at(QStringLiteral("/Book.bwp")).size(), 0);
    ASSERT_GT(before.at(QStringLiteral("/Book/project.config")).size(), 0);

    // A change, then the disk fills, then Save.
    saved.book.project->setTitle(QStringLiteral("Changed"));
    // Marked as changed explicitly, so that the check after the failed save has a mark to find.
    saved.book.project->setIsChanged(true);
    ASSERT_TRUE(disk->fill());
    EXPECT_FALSE(saved.book.editor.saveDocument());

    EXPECT_TRUE(lastAlert(ui).startsWith(QStringLiteral("save error: "))) << lastAlert(ui).toStdString();
    EXPECT_TRUE(lastAlert(ui).contains(QLatin1String(kNoSpace))) << lastAlert(ui).toStdString();
    EXPECT_TRUE(saved.book.project->isChanged()) << "the title keeps its unsaved mark";
    EXPECT_EQ(filesBelow(saved.package), before) << "archive and settings byte for byte, nothing left beside them";
}

// Here the book lies in an ordinary temporary folder and just the destination is on the full disk.
// The failure must therefore leave two places alone: the old package, compared byte for byte, and
// the new folder.
TEST(BookOnAFullDisk, SaveAsSaysWhyAndLeavesBothPlacesAsTheyWere)
{
    MOUNT_OR_SKIP(disk, SmallDisk::mount(QStringLiteral("4m")));
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    SavedBook saved;
    ASSERT_TRUE(saved.saveIn(ui, makeTempFolder(QStringLiteral("save-as"))));
    const auto before = filesBelow(saved.package);
    saved.book.project->setIsChanged(true);

    ASSERT_TRUE(disk->fill());
    saved.book.project->setTitle(QStringLiteral("Changed"));
    ui.planSave(disk->folder() + QStringLiteral("/Other"));
    EXPECT_FALSE(saved.book.editor.saveAsDocument());

    EXPECT_TRUE(lastAlert(ui).contains(QLatin1String(kNoSpace))) << lastAlert(ui).toStdString();
    EXPECT_TRUE(saved.book.project->isChanged()) << "the title keeps its unsaved mark";
    // The project's path may move to the new place only after the copy succeeded; otherwise the
    // next Save would go to a package that does not exist.
    EXPECT_EQ(saved.book.project->path(), saved.projectFolder) << "the book stays where it was";
    EXPECT_EQ(filesBelow(saved.package), before);
    // The listing includes hidden entries and folders, so an empty package folder would be noticed
    // too. The one name expected is the file that takes up the space.
    EXPECT_EQ(QDir(disk->folder()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".filler")})
        << "no half-made copy is left";
}

// The sources lie outside the small disk and stay readable, so what fails is the copy into the
// book's assets folder. Pages, documents, sounds and files are then compared with their state
// before the disk was filled.
TEST(BookOnAFullDisk, AddingAPageOrASoundWhoseCopyFailsAddsNothingAndNamesTheFile)
{
    MOUNT_OR_SKIP(disk, SmallDisk::mount(QStringLiteral("4m")));
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    SavedBook saved;
    ASSERT_TRUE(saved.saveIn(ui, disk->folder()));
    const QString sources = makeTempFolder(QStringLiteral("sources"));
    const QString pdf = sources + QStringLiteral("/report.pdf");
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(600, 800), QStringLiteral("one")}, {QSizeF(600, 800), QStringLiteral("two")}}));
    const QString picture = sources + QStringLiteral("/cover.png");
    ASSERT_TRUE(makePicture(picture, QSize(600, 800), Qt::red));
    const auto before = filesBelow(saved.package);
    const size_t pages = saved.book.project->pages().size();
    const size_t docs = saved.book.project->docs().size();

    const QString sound = sources + QStringLiteral("/harbour.mp3");
    ASSERT_TRUE(writeFile(sound, QByteArray(64 * 1024, 's')));

    ASSERT_TRUE(disk->fill());
    // As the editor's socket hands them over.
    saved.book.editor.addPageFiles({pdf, picture});
    // A sound chosen in the file panel.
    ui.planOpen(QStringList{sound});
    saved.book.editor.addAudio();
    EXPECT_TRUE(saved.book.project->audios().empty()) << "no sound object naming a file that is not there";

    EXPECT_EQ(saved.book.project->pages().size(), pages) << "no page of a file that is not in the book";
    EXPECT_EQ(saved.book.project->docs().size(), docs);
    EXPECT_EQ(filesBelow(saved.package), before) << "no empty or short copy in the assets folder";
    const auto alerts = ui.alerts();
    ASSERT_GE(alerts.size(), 3);
    for (const QString &file : {pdf, picture, sound}) {
        // File and reason must stand in the same alert's message text; one alert naming the file
        // and another giving the reason would not do.
        const bool named = std::any_of(alerts.begin(), alerts.end(), [&](const bw::ui::Alert &alert) {
            return alert.messageText.contains(file) && alert.messageText.contains(QLatin1String(kNoSpace));
        });
        EXPECT_TRUE(named) << "an alert names " << file.toStdString() << " and why";
    }
}

// The small disk is mounted over the product folder before any book or configuration object is
// made, so both files are first written there successfully. Then the disk is filled and the two
// windows try to save again.
TEST(BookOnAFullDisk, SettingsAndFtpAccountsSayWhyAndKeepTheirFiles)
{
    // The product folder, where the global settings and user.cfg live, on a disk of its own.
    MOUNT_OR_SKIP(disk, SmallDisk::mountOn(BWShare::applicationSupportFolder()));
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    EditorBook book;
    book.project->config()->setCompanyName(QStringLiteral("Harbour Press"));
    ASSERT_TRUE(book.project->saveConfig());
    // Drops the shared object before getInstance(), so the account is set on one made after the
    // mount and not on one left over from an earlier test.
    BWGlobalConfig::reset();
    const auto user = BWGlobalConfig::getInstance();
    auto host = std::make_shared<BWFTPHost>();
    host->setName(QStringLiteral("harbour"));
    host->setAddress(QStringLiteral("ftp.example.org"));
    user->setFtpHosts({host});
    ASSERT_TRUE(user->save());
    const QString settingsFile = BWProject::pathForConfig();
    const QString userFile = BWGlobalConfig::pathForConfig();
    const QByteArray settingsBefore = readFile(settingsFile);
    const QByteArray userBefore = readFile(userFile);
    // Two unreadable files would compare as equal empty arrays later, so both must hold something
    // now.
    ASSERT_FALSE(settingsBefore.isEmpty());
    ASSERT_FALSE(userBefore.isEmpty());
    ASSERT_TRUE(disk->fill());

    // The settings window closes.
    {
        BWSettingsController settings(book.project.get());
        settings.setValue(QStringLiteral("companyName"), QStringLiteral("Another Press"));
        settings.close();
    }
    // Each file that could not be written is told once, with the system's reason.
    const auto told = [&ui](const QString &message) {
        // Counts over the whole test, since alerts are not cleared: the settings message stands at
        // 1 after the settings window and at 2 after the account window. An exact count also
        // catches a failure told twice.
        int count = 0;
        for (const auto &alert : ui.alerts())
            if (alert.messageText == message && alert.informativeText.contains(QLatin1String(kNoSpace)))
                ++count;
        return count;
    };
    EXPECT_EQ(told(QStringLiteral("The settings could not be saved.")), 1);
    EXPECT_EQ(readFile(settingsFile), settingsBefore);

    // The account window: a removed account saves the book settings, closing saves user.cfg.
    {
        BWFTPUpload window(book.project, user);
        window.removeHost();
        window.windowWillClose();
    }
    EXPECT_EQ(told(QStringLiteral("The settings could not be saved.")), 2);
    EXPECT_EQ(told(QStringLiteral("The FTP accounts could not be saved.")), 1);
    EXPECT_EQ(readFile(userFile), userBefore);
    EXPECT_EQ(readFile(settingsFile), settingsBefore);
    // Temporary files are hidden ones beside their file: none is left.
    QStringList hidden = QDir(disk->folder()).entryList({QStringLiteral(".*")}, QDir::Hidden | QDir::Files);
    hidden.removeAll(QStringLiteral(".filler"));
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QLatin1Char(' ')).toStdString();
    // The shared object still holds the changed account list in memory though user.cfg kept the
    // old one; a later test must not start from it.
    BWGlobalConfig::reset();
}

// The archive is altered on disk after a good save, then opened through the same editor. A refusal
// must leave neither a half-read book in the editor nor a changed file on disk.
TEST(BookFromElsewhere, AnArchiveThatCannotBeReadWholeIsRefusedAndCostsNoFile)
{
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    SavedBook saved;
    ASSERT_TRUE(saved.saveIn(ui, makeTempFolder(QStringLiteral("unreadable"))));
    // A record of a kind this program does not know: the pages cannot be read.
    QByteArray archive = readFile(saved.archive);
    // Makes sure the replacement below has something to replace; without a match the archive would
    // stay readable and the test would prove nothing.
    ASSERT_TRUE(archive.contains("<string>BWPage</string>"));
    archive.replace("<string>BWPage</string>", "<string>BWLeaf</string>");
    ASSERT_TRUE(writeFile(saved.archive, archive));
    // Taken after the alteration, so the refused archive itself must survive unchanged, not just
    // the pictures.
    const auto before = filesBelow(saved.package);

    EXPECT_FALSE(saved.book.editor.loadDocumentWithPathString(saved.package));
    EXPECT_TRUE(lastAlert(ui).contains(QStringLiteral("could not be read whole"))) << lastAlert(ui).toStdString();
    EXPECT_TRUE(lastAlert(ui).contains(QStringLiteral("BWLeaf"))) << lastAlert(ui).toStdString();
    EXPECT_EQ(saved.book.pageCount(), 0) << "never opened as an empty book of that name";
    // Save and the asset clean-up: nothing of the refused book goes.
    saved.book.project->clearNotUsingAssets();
    // The result is left unchecked on purpose: whatever Save answers with no book open, the files
    // compared next must be the same.
    saved.book.editor.saveDocument();
    EXPECT_EQ(filesBelow(saved.package), before);
}

// Each case saves a proper book with one sound, then redirects that sound to a file outside by
// changing the archive, the assets folder or both. The book is opened, saved and published in
// turn, and after saving and publishing the written files are searched for the outside file's
// bytes.
TEST(BookFromElsewhere, FilesNamedOutsideTheProjectNeverReachTheProjectOrTheBook)
{
    const QByteArray secret = "SECRET-BYTES-of-a-file-outside-the-project";
    enum class Way { AbsolutePath, LeavingUpwards, LinkInAssets, LinkedParentFolder };
    const struct
    {
        const char *what;
        Way way;
    } cases[] = {
        {"an absolute path to a file outside", Way::AbsolutePath},
        {"a relative path leaving the project", Way::LeavingUpwards},
        {"a link in the assets folder to a file outside", Way::LinkInAssets},
        {"a path through a linked parent folder", Way::LinkedParentFolder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, with secret, books and, in one case, work side by side.
        // The relative path of the second case depends on this layout.
        const QString place = makeTempFolder(QStringLiteral("elsewhere"));
        const QString outside = place + QStringLiteral("/secret");
        ASSERT_TRUE(writeFile(outside + QStringLiteral("/song.mp3"), secret));

        // A book with a sound, saved; then its archive or folder crafted as another's could be.
        ScriptedUi ui;
        bw::ui::CurrentScope scope(ui);
        SavedBook saved;
        const QString sound = makeTempFolder(QStringLiteral("sound")) + QStringLiteral("/song.mp3");
        ASSERT_TRUE(writeFile(sound, "our own sound"));
        saved.book.addPictures(1);
        auto audio = std::make_shared<BWAudio>();
        audio->setName(QStringLiteral("harbour"));
        audio->setPageNumber(1);
        audio->setFrame(QRectF(0.6, 0.1, 0.1, 0.1));
        audio->setAudioFile(sound);
        audio->setAssetsPath(BWImageImport::importImage(sound));
        saved.book.project->addEntity(audio);
        ASSERT_TRUE(saved.saveIn(ui, place + QStringLiteral("/books")));
        const QString assets = saved.projectFolder + QStringLiteral("/assets");
        ASSERT_TRUE(QFileInfo(assets + QStringLiteral("/song.mp3")).isFile());
        QByteArray archive = readFile(saved.archive);
        ASSERT_TRUE(archive.contains("<string>assets/song.mp3</string>"));
        // The working folder belongs to the whole process and one case changes it, so it is kept
        // here and put back after loading.
        const QString previous = QDir::currentPath();
        // A sound of another's archive may name its file alone, without the copy beside it.
        const auto withoutCopy = [](const QByteArray &xml) {
            // Cuts the assetsPath key together with the reference that follows it out of the XML,
            // so the sound is left with its audioFile entry alone.
            return QString::fromUtf8(xml)
                .remove(QRegularExpression(QStringLiteral(
                    R"(<key>assetsPath</key>\s*<dict>\s*<key>CF\$UID</key>\s*<integer>\d+</integer>\s*</dict>)")))
                .toUtf8();
        };
        switch (c.way) {
        case Way::AbsolutePath:
            archive = withoutCopy(archive);
            archive.replace("assets/song.mp3", QFile::encodeName(outside + QStringLiteral("/song.mp3")));
            ASSERT_TRUE(QFile::remove(assets + QStringLiteral("/song.mp3")));
            break;
        case Way::LeavingUpwards:
            // Relative to the program's working folder it would be the secret.
            archive = withoutCopy(archive);
            // From <place>/work this leads to <place>/secret/song.mp3, which exists. From the
            // project folder it would lead to <place>/books/Book.bwp/secret/song.mp3, which does
            // not.
            archive.replace("assets/song.mp3", "../secret/song.mp3");
            ASSERT_TRUE(QFile::remove(assets + QStringLiteral("/song.mp3")));
            ASSERT_TRUE(QDir().mkpath(place + QStringLiteral("/work")));
            QDir::setCurrent(place + QStringLiteral("/work"));
            break;
        case Way::LinkInAssets:
            ASSERT_TRUE(QFile::remove(assets + QStringLiteral("/song.mp3")));
            // The archive stays as saved: its path looks proper, and only the file system shows
            // that it leads outside.
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("/song.mp3"), assets + QStringLiteral("/song.mp3")));
            break;
        case Way::LinkedParentFolder:
            // Here song.mp3 is an ordinary file and the folder sounds above it is the link, so
            // testing just the last part of the path for a link would not notice it.
            archive.replace("assets/song.mp3", "assets/sounds/song.mp3");
            ASSERT_TRUE(QFile::remove(assets + QStringLiteral("/song.mp3")));
            ASSERT_TRUE(QFile::link(outside, assets + QStringLiteral("/sounds")));
            break;
        }
        ASSERT_TRUE(writeFile(saved.archive, archive));

        // Opened: the sound's file is named as missing.
        saved.book.project->setIsChanged(false);
        ASSERT_TRUE(saved.book.editor.loadDocumentWithPathString(saved.package));
        // Put back only after loading, since the relative path has to be met while the working
        // folder is still <place>/work.
        QDir::setCurrent(previous);
        ASSERT_EQ(saved.book.project->audios().size(), 1u);
        const QString file = saved.book.project->audios()[0]->audioFile();
        // Whatever the archive said, the loaded sound must point below the project's own assets
        // folder; the alert and the publishing error are then expected to name this same path.
        EXPECT_TRUE(file.startsWith(assets + QLatin1Char('/'))) << file.toStdString();
        EXPECT_EQ(ui.alerts().back().messageText, QStringLiteral("Some files of the book are missing."));
        EXPECT_TRUE(ui.alerts().back().informativeText.contains(file))
            << ui.alerts().back().informativeText.toStdString();

        // Saved: still no byte of the secret in the project.
        saved.book.project->setIsChanged(true);
        EXPECT_TRUE(saved.book.editor.saveDocument());
        for (const auto &[path, bytes] : filesBelow(saved.package))
            EXPECT_FALSE(bytes.contains(secret)) << path.toStdString();

        // Published: refused, naming the sound's file; nothing of the secret in the book.
        const QString dest = makeTempFolder(QStringLiteral("elsewhere-out"));
        BWExportManage manage;
        manage.addAllFlashExport(saved.book.project.get());
        manage.addExport(BWPublishTemplateExport::publishTemplateExportWith(saved.book.project.get(),
                                                                            QStringLiteral("Book"), dest, true));
        // A missing sound stops the whole run instead of giving a book without it.
        EXPECT_EQ(manage.run(), BWExportManage::Result::Failed);
        EXPECT_TRUE(manage.error().contains(QStringLiteral("The sound \"harbour\""))) << manage.error().toStdString();
        EXPECT_TRUE(manage.error().contains(file)) << manage.error().toStdString();
        for (const auto &[path, bytes] : filesBelow(dest))
            EXPECT_FALSE(bytes.contains(secret)) << path.toStdString();
        // Searched again because publishing also works with the project and could have brought a
        // copy into it after the earlier check.
        for (const auto &[path, bytes] : filesBelow(saved.package))
            EXPECT_FALSE(bytes.contains(secret)) << path.toStdString();
    }
}
