// Viewer themes: reading and writing theme.xml, the registry theme.plist and its
// list, the system themes of the bundle, and importing, copying and deleting user
// themes without ever touching anything outside the user's theme folder.
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "model/theme.h"

#include "platform/bundle.h"
#include "platform/log.h"

#include "settings_testing.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace test = bw::test;
using Icon = BWTheme::Icon;

// Every file and folder below root (links not followed) with its contents' digest.
QMap<QString, QString> snapshot(const QString &root)
{
    // The map is sorted by path, so two snapshots compare with == whatever order the iterator
    // delivers, and keys() alone compares the names without the contents.
    QMap<QString, QString> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The link test has to come first, because isDir() follows links: a link to a folder would
        // otherwise be recorded as "folder" and its target would be lost. A regular file is
        // represented by the SHA-1 of its bytes, so a change of one byte shows up as a different
        // value under the same key.
        const QByteArray what = info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8()
                                : info.isDir()
                                    ? QByteArray("folder")
                                    : QCryptographicHash::hash(test::readFile(path), QCryptographicHash::Sha1).toHex();
        // Only the root is cut off, so a key keeps its leading slash, as in
        // "/Bramwick/theme.plist". Callers need that exact form when they remove an entry before
        // comparing, and it lets snapshots of two different folders be compared with each other.
        tree.insert(path.mid(root.size()), QString::fromUtf8(what));
    }
    return tree;
}

// The buttons of a complete theme.xml: element, attribute, the field it fills.
struct ButtonRow
{
    const char *menu, *element, *attribute;
    Icon icon;
    // A pointer to the getter lets one loop check each button through its own accessor. It is
    // called as ((*theme).*row.getter)(), where the outer parentheses are needed because the call
    // binds tighter than the member access.
    QString (BWTheme::*getter)() const;
};
// The order of rows matters to completeThemeXml(): an "icon" row opens a new element and a "dicon"
// row adds to the element that is open. A "dicon" row must therefore directly follow the "icon"
// row of the same element, as with zoom, fullscreen and sound.
const ButtonRow kButtons[] = {
    {"leftmenu", "issues", "icon", Icon::Issues, &BWTheme::issuesIcon},
    {"leftmenu", "toc", "icon", Icon::Toc, &BWTheme::tocIcon},
    {"leftmenu", "thumbs", "icon", Icon::Thumbs, &BWTheme::thumbsIcon},
    {"leftmenu", "email", "icon", Icon::Email, &BWTheme::emailIcon},
    {"leftmenu", "sns", "icon", Icon::Share, &BWTheme::shareIcon},
    {"leftmenu", "print", "icon", Icon::Print, &BWTheme::printIcon},
    {"leftmenu", "pdf", "icon", Icon::Pdf, &BWTheme::pdfIcon},
    {"leftmenu", "download", "icon", Icon::Download, &BWTheme::downloadIcon},
    {"leftmenu", "setting", "icon", Icon::Settings, &BWTheme::settingsIcon},
    {"leftmenu", "about", "icon", Icon::About, &BWTheme::aboutIcon},
    {"leftmenu", "close", "icon", Icon::Close, &BWTheme::closeIcon},
    {"bottommenu", "help", "icon", Icon::Help, &BWTheme::helpIcon},
    {"bottommenu", "info", "icon", Icon::Info, &BWTheme::infoIcon},
    {"bottommenu", "zoom", "icon", Icon::Zoomin, &BWTheme::zoominIcon},
    {"bottommenu", "zoom", "dicon", Icon::Zoomout, &BWTheme::zoomoutIcon},
    {"bottommenu", "autoflip", "icon", Icon::AutoFlip, &BWTheme::autoFlipIcon},
    {"bottommenu", "search", "icon", Icon::Search, &BWTheme::searchIcon},
    {"bottommenu", "highlight", "icon", Icon::Highlight, &BWTheme::highlightIcon},
    {"bottommenu", "bookmark", "icon", Icon::Bookmark, &BWTheme::bookmarkIcon},
    {"bottommenu", "notes", "icon", Icon::Note, &BWTheme::noteIcon},
    {"bottommenu", "fullscreen", "icon", Icon::Fullscreen, &BWTheme::fullscreenIcon},
    {"bottommenu", "fullscreen", "dicon", Icon::ExitFullscreen, &BWTheme::exitFullscreenIcon},
    {"bottommenu", "sound", "icon", Icon::AudioOff, &BWTheme::audioOffIcon},
    {"bottommenu", "sound", "dicon", Icon::AudioOn, &BWTheme::audioOnIcon},
    {"bottommenu", "back", "icon", Icon::Back, &BWTheme::backIcon},
    {"bottommenu", "forward", "icon", Icon::Forward, &BWTheme::forwardIcon},
    {"bottommenu", "firstpage", "icon", Icon::First, &BWTheme::firstIcon},
    {"bottommenu", "prevpage", "icon", Icon::Previous, &BWTheme::previousIcon},
    {"bottommenu", "nextpage", "icon", Icon::Next, &BWTheme::nextIcon},
    {"bottommenu", "lastpage", "icon", Icon::Last, &BWTheme::lastIcon},
};

// A complete theme.xml whose every icon is named "<element>-<attribute>.png".
QByteArray completeThemeXml(const QString &name)
{
    // The name is inserted without escaping, so callers must pass text that is valid inside a
    // double-quoted XML attribute.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<theme bgColor=\"#102030\" themeName=\"%1\" windowColor=\"#405060\" "
                                 "bgPosition=\"fit\" bgImage=\"bg.jpg\">\n")
                      .arg(name);
    for (const char *menu : {"leftmenu", "bottommenu"}) {
        xml += QStringLiteral("  <%1 %2=\"true\">\n")
                   .arg(QLatin1String(menu),
                        QLatin1String(menu == QLatin1String("leftmenu") ? "showTabBackground" : "iconSameSize"));
        // Holds the start tag being built and not yet closed. It is written out only when the next
        // element begins or the menu ends, since a following "dicon" row may still have to add its
        // attribute.
        QString open;
        for (const ButtonRow &row : kButtons) {
            if (QLatin1String(row.menu) != QLatin1String(menu))
                continue;
            // For zoom, the "icon" row first flushes the element before it and starts <zoom
            // icon="zoom-icon.png". The "dicon" row skips this block and appends
            // dicon="zoom-dicon.png". The "icon" row of autoflip then closes the finished zoom
            // element.
            if (QLatin1String(row.attribute) == QLatin1String("icon")) {
                if (!open.isEmpty())
                    xml += open + QStringLiteral("/>\n");
                open = QStringLiteral("    <%1").arg(QLatin1String(row.element));
            }
            open += QStringLiteral(" %1=\"%2-%1.png\"").arg(QLatin1String(row.attribute), QLatin1String(row.element));
        }
        // The last element of a menu has no following row to flush it, so it is closed here
        // together with the menu. Both menus have rows in kButtons, so the pending tag is not
        // empty at this point.
        xml += open + QStringLiteral("/>\n  </%1>\n").arg(QLatin1String(menu));
    }
    xml += QStringLiteral("</theme>\n");
    return xml.toUtf8();
}

QString xmllint(const QStringList &arguments)
{
    QByteArray out;
    // EXPECT is used because gtest's ASSERT macros return without a value and can't be used in a
    // function that returns one. A failing run is recorded with its arguments, and the caller goes
    // on with whatever output there was.
    EXPECT_EQ(test::runProgram(QStringLiteral("xmllint"), arguments, &out), 0) << arguments.join(' ').toStdString();
    return QString::fromUtf8(out);
}

// The registry as python's plistlib reads it.
QJsonArray registryByPlistlib(const QString &path)
{
    const QString script = test::makeTempFolder(QStringLiteral("py")) + QStringLiteral("/registry.py");
    // JSON keeps the difference between booleans, numbers and strings, so a registry that stored
    // "true" as text instead of <true/> would not equal the expected objects.
    test::writeFile(script, "import json, plistlib, sys\n"
                            "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))))\n");
    QByteArray out;
    EXPECT_EQ(test::runProgram(test::python(), {script, path}, &out), 0);
    // Output that is not a JSON array, including that of a failed run, gives an empty array, so
    // the comparison in the caller fails as well.
    return QJsonDocument::fromJson(out).array();
}

// Builds the registry by hand rather than through BWTheme, so reading is tested independently of
// writing. A flag of -1 leaves enableBgImage out altogether, which is how the default for a
// missing key is reached; 0 and 1 write it explicitly. Names and paths are not escaped, so they
// must not contain XML markup characters.
QByteArray registryXml(
    const QList<std::tuple<QString, QString, bool, int>> &entries) // name, path, system, flag (-1: none)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>\n");
    for (const auto &[name, path, system, flag] : entries) {
        xml += QStringLiteral("<dict><key>Name</key><string>%1</string><key>Path</key><string>%2</string>"
                              "<key>IsSystem</key><%3/>")
                   .arg(name, path, QLatin1String(system ? "true" : "false"));
        if (flag >= 0)
            xml += QStringLiteral("<key>enableBgImage</key><%1/>").arg(QLatin1String(flag ? "true" : "false"));
        xml += QStringLiteral("</dict>\n");
    }
    xml += QStringLiteral("</array></plist>\n");
    return xml.toUtf8();
}

QStringList names(const QList<BWThemePtr> &themes)
{
    QStringList out;
    for (const BWThemePtr &t : themes)
        out << t->name();
    return out;
}

// Writes a zip with python's zipfile: entries (name, data, Unix mode or -1).
QString makeZip(const QString &path, const QList<std::tuple<QString, QByteArray, int>> &entries)
{
    // The entries travel to the script through a JSON file. Data is base64 encoded because JSON
    // strings can't carry arbitrary bytes, and names are passed as given so that ones like
    // "../evil.txt" reach the archive unchanged.
    QJsonArray list;
    for (const auto &[name, data, mode] : entries)
        list.append(QJsonObject{{"name", name}, {"data", QString::fromLatin1(data.toBase64())}, {"mode", mode}});
    const QString spec = test::makeTempFolder(QStringLiteral("zipspec")) + QStringLiteral("/spec.json");
    test::writeFile(spec, QJsonDocument(QJsonObject{{"path", path}, {"entries", list}}).toJson());
    const QString script = QFileInfo(spec).path() + QStringLiteral("/makezip.py");
    // The entries are built as ZipInfo objects so that names and modes can be chosen freely.
    // Setting create_system to 3 marks the entry as made on Unix, where the upper 16 bits of
    // external_attr hold the file mode. A mode of 0120777 thus makes a symbolic link whose data is
    // the link target, while -1 leaves the attributes at their defaults. The fixed date keeps the
    // clock out of the archives.
    test::writeFile(script, R"(import base64, json, sys, zipfile
spec = json.load(open(sys.argv[1]))
with zipfile.ZipFile(spec["path"], "w", zipfile.ZIP_DEFLATED) as z:
    for e in spec["entries"]:
        info = zipfile.ZipInfo(e["name"], date_time=(2022, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        if e["mode"] >= 0:
            info.create_system = 3
            info.external_attr = e["mode"] << 16
        z.writestr(info, base64.b64decode(e["data"]))
)");
    EXPECT_EQ(test::runProgram(test::python(), {script, spec}), 0);
    return path;
}

// Gives each test an empty data home of its own, the built bundle and a fresh project. The theme
// list, the bundle folder and the current project are static state shared by the whole process, so
// SetUp replaces them and TearDown puts them back; a test that skipped this would see the records
// of the one before it.
class ThemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useTestCredentialStore();
        // Kept for TearDown. An unset variable reads as a null string and is later restored as an
        // empty one, which the XDG base directory rules treat like an unset variable.
        m_dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        m_home = test::makeTempFolder(QStringLiteral("themes-home"));
        qputenv("XDG_DATA_HOME", m_home.toUtf8());
        bw::Bundle::setFolderForTesting(test::builtBundle());
        // The list is loaded on first use and then cached, so it is dropped here. The next
        // getAllThemes() then reads from the data home and bundle set just above.
        BWTheme::clearAllThems();
        m_previousProject = BWShare::project();
        m_project = std::make_shared<BWProject>();
        BWShare::setProject(m_project);
    }

    void TearDown() override
    {
        // Records made by the test refer to its temporary home, so they must not survive into the
        // next test.
        BWTheme::clearAllThems();
        BWShare::setProject(m_previousProject);
        qputenv("XDG_DATA_HOME", m_dataHome.toUtf8());
        bw::Bundle::setFolderForTesting(QString());
    }

    QString support() const { return BWShare::applicationSupportFolder(); }
    QString userThemes() const { return BWTheme::userThemeFolder(); }

    // A user theme folder with the given theme.xml and a record for it (loaded).
    BWThemePtr userTheme(const QString &folder, const QByteArray &xml, const QString &name = QStringLiteral("Rec"))
    {
        // The file has to exist before create() is called, because create() already reads it. The
        // given name therefore lasts only until a themeName is read: with
        // completeThemeXml("Plain") the record is called "Plain" and not "Rec".
        test::writeFile(userThemes() + QLatin1Char('/') + folder + QStringLiteral("/theme.xml"), xml);
        return BWTheme::create(name, folder, false);
    }

    // Has an effect on the list only if it runs before the first getAllThemes() or is followed by
    // clearAllThems(), since a loaded list is not read again.
    void writeRegistry(const QByteArray &bytes) { test::writeFile(BWTheme::pathForThemeConfig(), bytes); }

    QString m_dataHome, m_home;
    std::shared_ptr<BWProject> m_project, m_previousProject;
};

} // namespace

TEST(ThemeColorText, ReadsHashTripletsAndWritesDeviceRgb)
{
    struct Case
    {
        const char *text;
        int r, g, b;
    };
    // A colour needs at least seven characters, the hash and three pairs. Within a pair, reading
    // stops at the first character that is not hexadecimal: "GG" gives 0, "FG" gives 15 and "1x"
    // gives 1. Bad input yields a colour and no error.
    const Case cases[] = {
        {"#FF8000", 255, 128, 0}, {"#ff8000", 255, 128, 0},
        {"#0a0B0c", 10, 11, 12},  {"#123456789", 0x12, 0x34, 0x56}, // only the first three pairs count
        {"abc", 0, 0, 0},                                           // too short: black
        {"#FFFFF", 0, 0, 0},                                        // six characters are still too short
        {"#GG10F0", 0, 16, 240},                                    // a pair is read as far as it is hexadecimal
        {"#FG1x2y", 15, 1, 2},    {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const bw::Color color = BWTheme::colorFromString(QString::fromLatin1(c.text));
        EXPECT_EQ(color.space(), bw::Color::Space::CalibratedRGB);
        EXPECT_DOUBLE_EQ(color.red(), c.r / 255.0);
        EXPECT_DOUBLE_EQ(color.green(), c.g / 255.0);
        EXPECT_DOUBLE_EQ(color.blue(), c.b / 255.0);
        EXPECT_DOUBLE_EQ(color.alpha(), 1.0);
    }
    // Writing cuts off the fraction instead of rounding: 0.5 * 255 is 127.5, which becomes 127 or
    // 7f, where rounding would give 80.
    EXPECT_EQ(BWTheme::stringFromColor(bw::Color::deviceRGB(0.5, 0, 0)), QStringLiteral("#7f0000"));
    EXPECT_EQ(BWTheme::stringFromColor(bw::Color::calibratedWhite(1.0)), QStringLiteral("#ffffff"));
    // Since fractions are cut off, a round trip could lose one step. 0x80 is read as 128/255 and
    // has to come back as 80, not 7f.
    EXPECT_EQ(BWTheme::stringFromColor(BWTheme::colorFromString(QStringLiteral("#FF8000"))), QStringLiteral("#ff8000"));
}

TEST_F(ThemeTest, LoadsEveryButtonIntoItsOwnField)
{
    // The record is made under the name "Rec", so the name checked below can only come from the
    // themeName attribute.
    BWThemePtr theme = userTheme(QStringLiteral("Full"), completeThemeXml(QStringLiteral("Full Theme")));
    ASSERT_TRUE(theme->loadTheme());
    EXPECT_EQ(theme->name(), QStringLiteral("Full Theme"));
    EXPECT_EQ(theme->description(), QStringLiteral("Full Theme"));
    EXPECT_EQ(theme->bgColor(), bw::Color::calibratedRGB(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0));
    EXPECT_EQ(theme->windowColor(), bw::Color::calibratedRGB(0x40 / 255.0, 0x50 / 255.0, 0x60 / 255.0));
    EXPECT_EQ(theme->bgPosition(), QStringLiteral("fit"));
    EXPECT_EQ(theme->bgImage(), QStringLiteral("bg.jpg"));
    EXPECT_TRUE(theme->showTabBackground());
    EXPECT_TRUE(theme->iconSameSize());
    for (const ButtonRow &row : kButtons) {
        SCOPED_TRACE(std::string(row.element) + " " + row.attribute);
        const QString expected =
            QStringLiteral("%1-%2.png").arg(QLatin1String(row.element), QLatin1String(row.attribute));
        // Each expected file name is unique to its element and attribute, so two swapped fields
        // can't go unnoticed. The named getter and the lookup by enum value are both checked
        // because they are separate ways to the same icon.
        EXPECT_EQ(((*theme).*row.getter)(), expected);
        EXPECT_EQ(theme->icon(row.icon), expected);
    }
}

TEST_F(ThemeTest, LoadingStopsAtTheFirstMissingPart)
{
    // The first placeholder would take further root attributes and is filled with nothing; the
    // second takes the child elements. The root is complete by itself, so a failure in a case
    // built from it comes from its body or from what is appended after the root.
    const QString root = QStringLiteral("<theme bgColor=\"#FF0000\" themeName=\"T\" windowColor=\"#00FF00\" "
                                        "bgPosition=\"tile\" bgImage=\"b.png\"%1>%2</theme>");
    const auto themeXml = [&](const QString &body) { return root.arg(QString(), body).toUtf8(); };
    struct Case
    {
        const char *label;
        QByteArray xml; // empty: no file at all
        bool ok;
        // The one line the load must log, or null when it must log nothing.
        const char *logLine;
        std::function<void(const BWTheme &)> check;
    };
    // The cases together fix the reading order of the root attributes. Without bgColor the name is
    // still "Rec", so bgColor comes before themeName. Without windowColor the name is already "T"
    // but bgPosition is null, and without bgImage bgPosition is set. A document that can't be
    // parsed as a whole, or that uses an external entity, is rejected before any field changes.
    const QList<Case> cases = {
        {"no file",
         {},
         false,
         "Theme root node error",
         [](const BWTheme &t) { EXPECT_EQ(t.name(), QStringLiteral("Rec")); }},
        {"not XML", "<theme bgColor=\"#FF0000\"", false, "Theme root node error", nullptr},
        {"text after the root", themeXml({}) + "<second/>", false, "Theme root node error", nullptr},
        {"external entity",
         "<!DOCTYPE theme [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
         "<theme bgColor=\"#FF0000\" themeName=\"&x;\" windowColor=\"#00FF00\" bgPosition=\"c\" bgImage=\"b\"/>",
         false, "Theme root node error", nullptr},
        {"no bgColor", "<theme themeName=\"T\" windowColor=\"#00FF00\" bgPosition=\"c\" bgImage=\"b\"/>", false,
         "Theme bgColor can't find", [](const BWTheme &t) { EXPECT_EQ(t.name(), QStringLiteral("Rec")); }},
        {"no windowColor", "<theme bgColor=\"#FF0000\" themeName=\"T\" bgPosition=\"c\" bgImage=\"b\"/>", false,
         "Theme windowColor can't find",
         [](const BWTheme &t) {
             EXPECT_EQ(t.name(), QStringLiteral("T")) << "values read before the failure stay";
             EXPECT_DOUBLE_EQ(t.bgColor().red(), 1.0);
             EXPECT_TRUE(t.bgPosition().isNull());
         }},
        {"no bgImage", "<theme bgColor=\"#FF0000\" themeName=\"T\" windowColor=\"#00FF00\" bgPosition=\"c\"/>", false,
         "Theme bgImage can't find", [](const BWTheme &t) { EXPECT_EQ(t.bgPosition(), QStringLiteral("c")); }},
        {"root attributes only", themeXml({}), true, nullptr,
         [](const BWTheme &t) {
             EXPECT_EQ(t.bgImage(), QStringLiteral("b.png"));
             EXPECT_TRUE(t.closeIcon().isNull()) << "absent buttons stay unset";
             EXPECT_FALSE(t.showTabBackground());
         }},
        {"showTabBackground TRUE in capitals, any case of element names",
         themeXml("<LeftMenu showTabBackground=\"TRUE\"><CLOSE icon=\"x.png\"/></LeftMenu><other a=\"1\"/>"), true,
         nullptr,
         [](const BWTheme &t) {
             // Element names and the value "true" are matched in any case, and unknown elements
             // such as <other> are ignored. Any other value, such as "yes" in the next case, means
             // false and is not an error; only a missing attribute makes the load fail.
             EXPECT_TRUE(t.showTabBackground());
             EXPECT_EQ(t.closeIcon(), QStringLiteral("x.png"));
         }},
        {"showTabBackground yes", themeXml("<leftmenu showTabBackground=\"yes\"/>"), true, nullptr,
         [](const BWTheme &t) { EXPECT_FALSE(t.showTabBackground()); }},
        {"leftmenu without showTabBackground", themeXml("<leftmenu><close icon=\"x.png\"/></leftmenu>"), false,
         "Theme showTabBackground can't find", [](const BWTheme &t) { EXPECT_TRUE(t.closeIcon().isNull()); }},
        {"bottommenu without iconSameSize", themeXml("<bottommenu/>"), false, "Theme iconSameSize can't find", nullptr},
        {"zoom without dicon",
         themeXml("<bottommenu iconSameSize=\"true\"><zoom icon=\"in.png\"/><help icon=\"h.png\"/></bottommenu>"),
         false, "Theme zoomout icon is bad",
         [](const BWTheme &t) {
             EXPECT_EQ(t.zoominIcon(), QStringLiteral("in.png"));
             EXPECT_TRUE(t.zoomoutIcon().isNull());
             EXPECT_TRUE(t.helpIcon().isNull()) << "buttons after the failure are not read";
             EXPECT_TRUE(t.iconSameSize());
         }},
        {"toc without icon", themeXml("<leftmenu showTabBackground=\"true\"><toc/></leftmenu>"), false,
         "Theme toc icon is bad", nullptr},
        {"sound without icon", themeXml("<bottommenu iconSameSize=\"0\"><sound dicon=\"on.png\"/></bottommenu>"), false,
         "Theme audiooff icon is bad", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // All cases use the same folder, so it is emptied first. Otherwise a case without a file
        // could find the theme.xml of an earlier one.
        const QString folder = userThemes() + QStringLiteral("/case");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (!c.xml.isEmpty())
            test::writeFile(folder + QStringLiteral("/theme.xml"), c.xml);
        // The record is created before the capture starts, because create() loads the file too and
        // would log the same message. The log then holds only the lines of the explicit
        // loadTheme() below.
        BWThemePtr theme = BWTheme::create(QStringLiteral("Rec"), QStringLiteral("case"), false);
        bw::log::Capture log;
        EXPECT_EQ(theme->loadTheme(), c.ok);
        if (c.logLine) {
            // The whole log is compared, not just searched: loading ends at the first problem, so
            // exactly one line may appear even where later parts are missing as well.
            EXPECT_EQ(log.lines(), QStringList{QLatin1String(c.logLine)});
        } else {
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('|').toStdString();
        }
        if (c.check)
            c.check(*theme);
    }
}

TEST_F(ThemeTest, SavingRewritesOnlyTheFiveRootAttributes)
{
    // The document holds what a careless rewrite would lose: an unknown root attribute, comments
    // outside and inside the root, a processing instruction, an unknown attribute on a menu and an
    // element with an escaped character. It lacks bgImage, so saving has to add that attribute
    // rather than replace it.
    const QByteArray original = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- made by hand -->
<theme custom="kept" bgColor="#000000" themeName="Old" windowColor="#111111" bgPosition="center">
  <?viewer hint?>
  <leftmenu showTabBackground="TRUE" extra="1">
    <close icon="c.png"/>
    <!-- the close button -->
  </leftmenu>
  <bottommenu iconSameSize="false"><zoom icon="zi.png" dicon="zo.png"/></bottommenu>
  <notes>free text &amp; more</notes>
</theme>
)";
    BWThemePtr theme = userTheme(QStringLiteral("Saved"), original);
    // bgImage is missing, so the first load failed; the file is still rewritten.
    theme->setName(QStringLiteral("New \"Name\" & <more>"));
    theme->setBgColor(bw::Color::deviceRGB(0.5, 0, 1));
    // A quarter of 255 is 63.75, which is cut to 63 and so written as 3f.
    theme->setWindowColor(bw::Color::calibratedRGB(0, 0.25, 0));
    theme->setBgPosition(QStringLiteral("tile"));
    theme->setBgImage(QStringLiteral("bg.jpg"));
    ASSERT_TRUE(theme->saveTheme());

    const QString file = userThemes() + QStringLiteral("/Saved/theme.xml");
    xmllint({QStringLiteral("--noout"), file});
    // The values are read back by xmllint and not by BWTheme, so an error made the same way in
    // reading and writing can't cancel itself out. It ends its output with a newline, hence the
    // trimming.
    const auto xpath = [&](const char *expression) {
        return xmllint({QStringLiteral("--xpath"), QLatin1String(expression), file}).trimmed();
    };
    EXPECT_EQ(xpath("string(/theme/@bgColor)"), QStringLiteral("#7f00ff"));
    EXPECT_EQ(xpath("string(/theme/@windowColor)"), QStringLiteral("#003f00"));
    EXPECT_EQ(xpath("string(/theme/@bgPosition)"), QStringLiteral("tile"));
    EXPECT_EQ(xpath("string(/theme/@bgImage)"), QStringLiteral("bg.jpg"));
    EXPECT_EQ(xpath("string(/theme/@themeName)"), QStringLiteral("New \"Name\" & <more>"));
    EXPECT_EQ(xpath("string(/theme/@custom)"), QStringLiteral("kept"));
    EXPECT_EQ(xpath("string(/theme/leftmenu/@extra)"), QStringLiteral("1"));
    EXPECT_EQ(xpath("string(/theme/leftmenu/@showTabBackground)"), QStringLiteral("TRUE"));
    EXPECT_EQ(xpath("string(/theme/notes)"), QStringLiteral("free text & more"));
    // One comment stands before the root element and one inside leftmenu. The search starts at the
    // document node, so it covers both.
    EXPECT_EQ(xpath("count(//comment())"), QStringLiteral("2"));
    EXPECT_EQ(xpath("count(//processing-instruction('viewer'))"), QStringLiteral("1"));
    // Root attributes keep their places; a missing one is added at the end.
    EXPECT_EQ(xpath("name(/theme/@*[1])"), QStringLiteral("custom"));
    EXPECT_EQ(xpath("name(/theme/@*[last()])"), QStringLiteral("bgImage"));
    // Pretty-printed, four spaces a level.
    EXPECT_TRUE(test::readFile(file).contains("\n    <leftmenu")) << test::readFile(file).toStdString();
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(userThemes() + QStringLiteral("/Saved")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("theme.xml")});

    // The record is given the name "x", so an equal name afterwards proves that it was read from
    // the saved file.
    BWThemePtr again = BWTheme::create(QStringLiteral("x"), QStringLiteral("Saved"), false);
    EXPECT_TRUE(again->loadTheme());
    EXPECT_EQ(again->name(), theme->name());
    EXPECT_EQ(again->closeIcon(), QStringLiteral("c.png"));
    EXPECT_EQ(again->zoomoutIcon(), QStringLiteral("zo.png"));
    EXPECT_EQ(again->bgColor().hexString(), QStringLiteral("#7f00ff"));
}

TEST_F(ThemeTest, SavingNeedsAReadableFileAndNeverWritesASystemTheme)
{
    {
        // Saving edits the theme.xml that is there and does not create one. With no file to start
        // from it fails, logs the same line as loading and leaves the disk as it is.
        BWThemePtr missing = BWTheme::create(QStringLiteral("M"), QStringLiteral("Missing"), false);
        bw::log::Capture log;
        EXPECT_FALSE(missing->saveTheme());
        EXPECT_TRUE(log.contains(QStringLiteral("Theme root node error")));
        EXPECT_FALSE(QFileInfo::exists(userThemes() + QStringLiteral("/Missing/theme.xml")));
    }
    {
        BWThemePtr broken = userTheme(QStringLiteral("Broken"), "<theme bgColor=");
        bw::log::Capture log;
        EXPECT_FALSE(broken->saveTheme());
        EXPECT_TRUE(log.contains(QStringLiteral("Theme root node error")));
        // A file that can't be parsed stays byte for byte as it was, so its contents remain there
        // for the user to repair.
        EXPECT_EQ(test::readFile(userThemes() + QStringLiteral("/Broken/theme.xml")), QByteArray("<theme bgColor="));
    }
    {
        // The record is marked as a system theme, so its file lies in the bundle. The bytes are
        // compared before and after, since a return value of false alone would not show that
        // nothing was written.
        const QString file = BWTheme::systemThemeFolder() + QStringLiteral("/Default/theme.xml");
        const QByteArray before = test::readFile(file);
        BWThemePtr system = BWTheme::create(QStringLiteral("Default"), QStringLiteral("Default"), true);
        system->setName(QStringLiteral("Changed"));
        EXPECT_FALSE(system->saveTheme());
        EXPECT_EQ(test::readFile(file), before);
    }
}

TEST_F(ThemeTest, FirstUseCopiesTheBundleRegistryAndOrdersTheList)
{
    // The capture has to be in place before the first getAllThemes(), as that call makes the
    // user's copy of the registry and logs it.
    bw::log::Capture log;
    const QList<BWThemePtr> themes = BWTheme::getAllThemes();
    EXPECT_EQ(names(themes), (QStringList{"Default", "Ocean", "Paper"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Copy default theme config")));
    EXPECT_TRUE(log.contains(QStringLiteral("Theme size 3")));
    EXPECT_EQ(BWTheme::pathForThemeConfig(), support() + QStringLiteral("/theme.plist"));
    EXPECT_EQ(test::readFile(BWTheme::pathForThemeConfig()),
              test::readFile(bw::Bundle::resourcePath(QStringLiteral("theme.plist"))));
    for (const BWThemePtr &t : themes)
        EXPECT_TRUE(t->isSystem());
    EXPECT_FALSE(themes[0]->enableBgImage());
    EXPECT_TRUE(themes[1]->enableBgImage());
    // Cached: the same records until the list is dropped.
    EXPECT_EQ(BWTheme::getAllThemes(), themes);
    BWTheme::clearAllThems();
    // The old records are still held by themes, so a new record can't happen to get the same
    // address, and differing pointers prove a reload.
    EXPECT_NE(BWTheme::getAllThemes().first(), themes.first());
}

TEST_F(ThemeTest, ListOrderAndBackgroundFlagsFollowTheRegistry)
{
    // The entries are deliberately out of order: a system theme stands before "Default", user
    // themes are mixed in between, and some names differ only in case.
    writeRegistry(registryXml({
        {"beta", "beta", false, -1},
        {"Zeta", "Zeta", true, -1},
        {"Alpha", "Alpha", false, 0},
        {"default", "default", false, -1},
        {"Default", "Default", true, 1},
        {"alpha", "alpha2", false, -1},
        {"Mid", "Mid", true, 0},
    }));
    const QList<BWThemePtr> themes = BWTheme::getAllThemes();
    // "Default" comes first, then the other system themes in registry order, so Zeta stays ahead
    // of Mid. The user themes follow, sorted by name without regard to case, which puts "alpha"
    // before "beta" although beta is first in the registry. The user theme called "default" gets
    // no special place.
    EXPECT_EQ(names(themes), (QStringList{"Default", "Zeta", "Mid", "Alpha", "alpha", "beta", "default"}));
    // A stored flag is taken as it is, so "Default" is true here. Where the key is missing the
    // flag is true, as for Zeta, alpha and beta, except for a theme named "default", for which it
    // is false.
    const QMap<QString, bool> flags = {{"Default", true}, {"Zeta", true}, {"Mid", false},    {"Alpha", false},
                                       {"alpha", true},   {"beta", true}, {"default", false}};
    for (const BWThemePtr &t : themes)
        EXPECT_EQ(t->enableBgImage(), flags.value(t->name())) << t->name().toStdString();
    // Loading a listed theme whose folder is missing keeps it in the list.
    EXPECT_EQ(themes[1]->getFullPath(), BWTheme::systemThemeFolder() + QStringLiteral("/Zeta"));
    EXPECT_EQ(themes[3]->getFullPath(), userThemes() + QStringLiteral("/Alpha"));
}

TEST_F(ThemeTest, ARegistryThatCannotBeMadeGivesAnEmptyListUntilCleared)
{
    // This bundle has no theme.plist, so there is nothing to copy into the user's folder on first
    // use.
    const QString bundle = test::makeBundle(QStringLiteral("com.bramwick"));
    bw::Bundle::setFolderForTesting(bundle);
    bw::log::Capture log;
    EXPECT_TRUE(BWTheme::getAllThemes().isEmpty());
    EXPECT_TRUE(
        log.contains(QStringLiteral("Copy theme config from %1/theme.plist to %2 failed, No such file or directory")
                         .arg(bundle, BWTheme::pathForThemeConfig())))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(BWTheme::currentTheme(), nullptr);
    // findTheme() returns 0 also when nothing matches, so its result doesn't tell whether a theme
    // exists and is not a valid index while the list is empty.
    EXPECT_EQ(BWTheme::findTheme(QStringLiteral("Default")), 0);
    EXPECT_EQ(BWTheme::getThemePath(QStringLiteral("Default")), QString());
    // Having nothing to write counts as success. Not writing matters: an empty registry on disk
    // would be read on the next run in place of a new copy from the bundle.
    EXPECT_TRUE(BWTheme::saveThemes());
    EXPECT_FALSE(QFileInfo::exists(BWTheme::pathForThemeConfig())) << "an empty list writes no registry";

    // A registry turning up later changes nothing by itself, because the empty list already counts
    // as loaded.
    test::writeFile(bundle + QStringLiteral("/theme.plist"), registryXml({{"Default", "Default", true, -1}}));
    EXPECT_TRUE(BWTheme::getAllThemes().isEmpty()) << "the empty list stays for the run";
    BWTheme::clearAllThems();
    EXPECT_EQ(names(BWTheme::getAllThemes()), QStringList{QStringLiteral("Default")});
}

TEST_F(ThemeTest, AnUnreadableRegistryIsKeptAsideAndReplaced)
{
    // The first is no property list at all. The second is a well-formed one, but its root is a
    // dictionary where an array is needed, and it has to be treated the same way.
    const QList<QByteArray> unreadable = {"garbage, not a property list",
                                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"};
    for (const QByteArray &bytes : unreadable) {
        SCOPED_TRACE(bytes.toStdString());
        // The whole support folder is removed so that the ".unreadable" file of the previous pass
        // can't satisfy the check below.
        QDir(support()).removeRecursively();
        writeRegistry(bytes);
        BWTheme::clearAllThems();
        EXPECT_EQ(names(BWTheme::getAllThemes()), (QStringList{"Default", "Ocean", "Paper"}));
        EXPECT_EQ(test::readFile(BWTheme::pathForThemeConfig() + QStringLiteral(".unreadable")), bytes);
    }
    // Entries that are not themes are skipped; the others stay.
    writeRegistry("<plist version=\"1.0\"><array><string>x</string><dict><key>Name</key><string>Ocean</string>"
                  "<key>Path</key><string>Ocean</string><key>IsSystem</key><true/></dict></array></plist>");
    BWTheme::clearAllThems();
    EXPECT_EQ(names(BWTheme::getAllThemes()), QStringList{QStringLiteral("Ocean")});
}

TEST_F(ThemeTest, FindsThemesByName)
{
    // This has to run before anything loads the list, as isThemeExist() looks only at records
    // already in memory and doesn't load them.
    EXPECT_FALSE(BWTheme::isThemeExist(QStringLiteral("Default"))) << "NO before the list is loaded";
    writeRegistry(
        registryXml({{"Default", "Default", true, -1}, {"Ocean", "Ocean", true, -1}, {"Paper", "Paper", true, -1}}));
    struct Case
    {
        const char *name;
        int index;
        bool exists;
    };
    const Case cases[] = {
        {"Default", 0, true},  {"Ocean", 1, true},
        {"Paper", 2, true},    {"ocean", 0, true}, // exact for the index, any case for existence
        {"Nothing", 0, false}, {"", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(BWTheme::findTheme(name), c.index);
        EXPECT_EQ(BWTheme::isThemeExist(name), c.exists);
        // The current theme is looked up through the name stored in the project's configuration. A
        // name that isn't found, including "ocean" in the wrong case or an empty one, leads to
        // index 0 and so to "Default", which means there is a current theme whenever the list is
        // not empty.
        m_project->config()->setLastSelectedThemeName(name);
        EXPECT_EQ(BWTheme::getCurrentThemeIndex(), c.index);
        EXPECT_EQ(BWTheme::currentTheme(), BWTheme::getAllThemes().at(c.index));
    }
    EXPECT_EQ(BWTheme::getThemePath(QStringLiteral("Paper")), BWTheme::systemThemeFolder() + QStringLiteral("/Paper"));
    bw::log::Capture log;
    EXPECT_EQ(BWTheme::getThemePath(QStringLiteral("paper")), QString());
    // Unlike findTheme(), which falls back to 0, getThemePath() gives an empty string for an
    // unknown name. It logs the name followed by one line for each listed theme.
    EXPECT_EQ(log.lines(), (QStringList{"Can not find theme paper from:", "Default", "Ocean", "Paper"}));
}

TEST_F(ThemeTest, SavingTheRegistryWritesTheListInOrder)
{
    BWThemePtr mine =
        userTheme(QStringLiteral("mine"), completeThemeXml(QStringLiteral("Mine")), QStringLiteral("Mine"));
    EXPECT_TRUE(BWTheme::saveThemes());
    EXPECT_FALSE(QFileInfo::exists(BWTheme::pathForThemeConfig())) << "nothing to write before the list is loaded";

    // The list has not been loaded yet, but the three system themes must still stand in front of
    // the new record in what is saved below.
    BWTheme::appendTheme(mine);
    BWTheme::getAllThemes()[1]->setEnableBgImage(false);
    ASSERT_TRUE(BWTheme::saveThemes());
    const QJsonArray stored = registryByPlistlib(BWTheme::pathForThemeConfig());
    // The flag is written for each entry, also where it has its default value. "Mine" is the name
    // of the theme while "mine" is its folder, so swapped keys would show.
    const QJsonArray expected = {
        QJsonObject{{"Name", "Default"}, {"Path", "Default"}, {"IsSystem", true}, {"enableBgImage", false}},
        QJsonObject{{"Name", "Ocean"}, {"Path", "Ocean"}, {"IsSystem", true}, {"enableBgImage", false}},
        QJsonObject{{"Name", "Paper"}, {"Path", "Paper"}, {"IsSystem", true}, {"enableBgImage", true}},
        QJsonObject{{"Name", "Mine"}, {"Path", "mine"}, {"IsSystem", false}, {"enableBgImage", true}},
    };
    EXPECT_EQ(stored, expected);
    // And our own reader gives the same list back.
    BWTheme::clearAllThems();
    EXPECT_EQ(names(BWTheme::getAllThemes()), (QStringList{"Default", "Ocean", "Paper", "Mine"}));
    EXPECT_FALSE(BWTheme::getAllThemes()[1]->enableBgImage());
    // After the reload the listed record for "Mine" is a new object, so it is taken from the list
    // here. The older pointer mine belongs to no list any more, and removing it must report false.
    EXPECT_TRUE(BWTheme::removeTheme(BWTheme::getAllThemes().last()));
    EXPECT_FALSE(BWTheme::removeTheme(mine)) << "a record that is not listed";
}

TEST_F(ThemeTest, NamesFromFilesNeverLeaveTheThemeFolder)
{
    const QString outside = m_home + QStringLiteral("/outside");
    test::writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    // This file lies directly in the theme folder. It would vanish if an entry with the path "" or
    // "." were taken for the theme folder itself and deleted.
    test::writeFile(userThemes() + QStringLiteral("/keep.txt"), "keep too");
    // Some of these lead out of the theme folder, some name the folder itself. "a//b" and "./x"
    // would stay inside but are refused too, because only plain relative names are accepted.
    const QStringList unsafe = {"../../outside", "..", ".", "", "/abs", "a/../..", "a//b", "./x"};
    QList<std::tuple<QString, QString, bool, int>> entries = {{"Default", "Default", true, -1}};
    // The path is made part of the name so that each entry has its own, and getThemePath() looks
    // up this entry and not another.
    for (const QString &path : unsafe)
        entries.append({QStringLiteral("T[%1]").arg(path), path, false, -1});
    writeRegistry(registryXml(entries));
    const auto before = snapshot(m_home);

    for (const BWThemePtr &theme : BWTheme::getAllThemes()) {
        if (theme->isSystem())
            continue;
        SCOPED_TRACE(theme->path().toStdString());
        // A refused path is reported as an empty string, and callers have to check for it before
        // they use the result as a file name.
        EXPECT_EQ(theme->getFullPath(), QString());
        EXPECT_EQ(theme->filePath(QStringLiteral("bg.jpg")), QString());
        EXPECT_EQ(BWTheme::getThemePath(theme->name()), QString());
        QString error;
        // Deleting such an entry succeeds, so a user can get rid of it, even though there is no
        // folder that could be removed for it.
        EXPECT_TRUE(BWTheme::deleteUserTheme(theme, &error)) << "the entry goes, the folder is not touched";
    }
    EXPECT_EQ(names(BWTheme::getAllThemes()), QStringList{QStringLiteral("Default")});
    auto after = snapshot(m_home);
    // The registry is rewritten as entries are deleted, so it is taken out of both snapshots;
    // everything else below the home must be identical.
    after.remove(QStringLiteral("/Bramwick/theme.plist"));
    auto expected = before;
    expected.remove(QStringLiteral("/Bramwick/theme.plist"));
    EXPECT_EQ(after, expected);

    // File names inside a theme: only plain relative names.
    BWThemePtr good = BWTheme::create(QStringLiteral("G"), QStringLiteral("G"), false);
    const QString folder = userThemes() + QStringLiteral("/G");
    EXPECT_EQ(good->filePath(QStringLiteral("icons/a.png")), folder + QStringLiteral("/icons/a.png"));
    // "a/./b" would stay inside the folder and is refused nevertheless, by the same strict rule as
    // for theme paths.
    for (const char *name : {"../x.png", "/etc/passwd", "icons/../../x", "", "..", "a/./b"})
        EXPECT_EQ(good->filePath(QString::fromLatin1(name)), QString()) << name;
}

TEST_F(ThemeTest, TheSystemThemesAreCompleteAndOurOwn)
{
    const QList<BWThemePtr> themes = BWTheme::getAllThemes();
    ASSERT_GE(themes.size(), 3);
    EXPECT_EQ(themes.first()->name(), QStringLiteral("Default"));
    QStringList seen;
    for (const BWThemePtr &listed : themes) {
        SCOPED_TRACE(listed->name().toStdString());
        BWThemePtr theme = BWTheme::create(listed->name(), listed->path(), listed->isSystem());
        ASSERT_TRUE(theme->loadTheme());
        EXPECT_TRUE(theme->isSystem());
        EXPECT_EQ(theme->name(), listed->name()) << "the registry names a theme by its own name";
        // Names are compared without case because isThemeExist() does so as well; two system
        // themes differing only in case would be one and the same to it.
        EXPECT_FALSE(seen.contains(theme->name(), Qt::CaseInsensitive));
        seen << theme->name();
        EXPECT_TRUE(QStringList({"center", "stretch", "fit", "fill", "tile"}).contains(theme->bgPosition()));
        xmllint({QStringLiteral("--noout"), theme->getFullPath() + QStringLiteral("/theme.xml")});
        // Goes through the enum by number, so an icon added to it is covered without a change
        // here. If a theme doesn't name an icon, filePath() returns an empty string, the image is
        // null and the assertion stops at that icon.
        for (int i = 0; i < BWTheme::kIconCount; ++i) {
            const QString file = theme->filePath(theme->icon(Icon(i)));
            SCOPED_TRACE(file.toStdString());
            const QImage icon(file);
            ASSERT_FALSE(icon.isNull());
            EXPECT_EQ(icon.size(), QSize(32, 32));
            EXPECT_TRUE(icon.hasAlphaChannel());
        }
        const QImage background(theme->filePath(theme->bgImage()));
        EXPECT_FALSE(background.isNull());
        EXPECT_EQ(QFileInfo(theme->filePath(theme->bgImage())).fileName(), QStringLiteral("bg.jpg"));
    }
    EXPECT_FALSE(themes.first()->enableBgImage());
}

TEST_F(ThemeTest, ImportsFlatAndNestedZipsAsAFolderNamedLikeTheZip)
{
    // The theme's own name differs from that of the zip, so the checks can tell which one supplies
    // the name and which one the folder.
    const QByteArray xml = completeThemeXml(QStringLiteral("Sunset Theme"));
    struct Case
    {
        const char *label;
        bool nested;
        QList<std::tuple<QString, QByteArray, int>> entries;
    };
    // The dot inside "Sunset.Dusk" checks that only the final ".zip" is cut from the file name;
    // cutting at the first dot would give "Sunset". The nested case also has an explicit folder
    // entry (040755) and regular file modes (0100644), while other entries carry no mode.
    const QList<Case> cases = {
        {"theme.xml at the top",
         false,
         {{"theme.xml", xml, -1}, {"close-icon.png", "png", -1}, {"icons/a.png", "a", -1}}},
        {"a top folder named like the zip",
         true,
         {{"Sunset.Dusk/", "", 040755},
          {"Sunset.Dusk/theme.xml", xml, 0100644},
          {"Sunset.Dusk/close-icon.png", "png", 0100644},
          {"Sunset.Dusk/icons/a.png", "a", -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases import the same theme name into the same folder, so the list, the folder and
        // the registry are all reset. Otherwise the second import would be refused as a duplicate.
        BWTheme::clearAllThems();
        QDir(userThemes()).removeRecursively();
        QFile::remove(BWTheme::pathForThemeConfig());
        const QString zip =
            makeZip(test::makeTempFolder(QStringLiteral("zip")) + QStringLiteral("/Sunset.Dusk.zip"), c.entries);

        bw::log::Capture log;
        BWThemePtr theme;
        QString error;
        ASSERT_TRUE(BWTheme::importTheme(zip, &theme, &error)) << error.toStdString();
        ASSERT_TRUE(theme);
        EXPECT_EQ(theme->name(), QStringLiteral("Sunset Theme"));
        EXPECT_EQ(theme->path(), QStringLiteral("Sunset.Dusk"));
        EXPECT_FALSE(theme->isSystem());
        EXPECT_TRUE(theme->enableBgImage());
        EXPECT_EQ(theme->closeIcon(), QStringLiteral("close-icon.png"));

        const QString folder = userThemes() + QStringLiteral("/Sunset.Dusk");
        EXPECT_EQ(theme->getFullPath(), folder);
        EXPECT_EQ(test::readFile(folder + QStringLiteral("/theme.xml")), xml);
        EXPECT_EQ(test::readFile(folder + QStringLiteral("/close-icon.png")), QByteArray("png"));
        EXPECT_EQ(test::readFile(folder + QStringLiteral("/icons/a.png")), QByteArray("a"));
        // Hidden entries are included, so a leftover whose name begins with a dot would be found
        // too.
        EXPECT_EQ(QDir(userThemes()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("Sunset.Dusk")})
            << "the temporary folder is gone";

        // The record handed back is the same object as the one in the list, so a change made
        // through either is seen by both.
        EXPECT_EQ(BWTheme::getAllThemes().last(), theme);
        const QJsonArray stored = registryByPlistlib(BWTheme::pathForThemeConfig());
        EXPECT_EQ(
            stored.last().toObject(),
            (QJsonObject{
                {"Name", "Sunset Theme"}, {"Path", "Sunset.Dusk"}, {"IsSystem", false}, {"enableBgImage", true}}));
        EXPECT_TRUE(log.contains(QStringLiteral("Import theme %1").arg(zip)));
        // The source of the copy depends on the layout. With theme.xml at the top it is themeTemp
        // itself; with a top folder it is that folder inside themeTemp. The destination is the
        // same for both.
        EXPECT_TRUE(log.contains(QStringLiteral("Copy theme %1, %2")
                                     .arg(c.nested ? userThemes() + QStringLiteral("/themeTemp/Sunset.Dusk")
                                                   : userThemes() + QStringLiteral("/themeTemp"),
                                          folder)));
        // The imported theme is found again after a restart.
        BWTheme::clearAllThems();
        EXPECT_EQ(BWTheme::getAllThemes().last()->name(), QStringLiteral("Sunset Theme"));
        EXPECT_EQ(BWTheme::getAllThemes().last()->closeIcon(), QStringLiteral("close-icon.png"));
    }
}

TEST_F(ThemeTest, RefusedImportsLeaveEverythingAsItWas)
{
    const QByteArray xml = completeThemeXml(QStringLiteral("Sunset Theme"));
    const QString zips = test::makeTempFolder(QStringLiteral("zips"));
    struct Case
    {
        const char *label;
        QList<std::tuple<QString, QByteArray, int>> entries; // empty: the zip file holds "not a zip"
        // Must equal the error text exactly, while the detail below only has to occur somewhere in
        // the longer explanation.
        const char *message;
        const char *detail;
        // A default value, so that only rows that depend on the zip's name have to give one. The
        // folder name is the zip's name without ".zip", so "...zip" yields "..", which must not
        // become a folder.
        const char *zipName = "Sunset.zip";
    };
    // In the archives with a bad entry a good theme.xml comes first, so a check made only while
    // unpacking would already have written something and must clean up after itself. Mode 0120777
    // marks a symbolic link. The 24 MiB of zeros shrink to a tiny fraction when packed, which
    // makes a small zip that unpacks to far more.
    const QList<Case> cases = {
        {"an entry with ..",
         {{"theme.xml", xml, -1}, {"../evil.txt", "evil", -1}},
         "Can not open theme file",
         "leads out of its folder"},
        {"a nested entry with ..",
         {{"Sunset/theme.xml", xml, -1}, {"Sunset/../../../evil.txt", "evil", -1}},
         "Can not open theme file",
         "leads out of its folder"},
        {"a link",
         {{"theme.xml", xml, -1}, {"bg.jpg", "../../../../outside/keep.txt", 0120777}},
         "Can not open theme file",
         "is a link"},
        {"an absolute path",
         {{"theme.xml", xml, -1}, {"/tmp/bramwick-theme-evil", "evil", -1}},
         "Can not open theme file",
         "absolute path"},
        {"not a zip", {}, "Can not open theme file", "not a readable zip archive"},
        {"no theme.xml", {{"readme.txt", "hello", -1}}, "Import theme error", "no complete theme.xml"},
        {"theme.xml in a folder of another name",
         {{"Other/theme.xml", xml, -1}},
         "Import theme error",
         "no complete theme.xml"},
        {"an incomplete theme.xml",
         {{"theme.xml", "<theme bgColor=\"#000000\"/>", -1}},
         "Import theme error",
         "no complete theme.xml"},
        {"the name of the first theme",
         {{"theme.xml", completeThemeXml(QStringLiteral("Default")), -1}},
         "Theme is already exist",
         "\"Default\" exists already"},
        {"a zip named like the temporary folder",
         {{"theme.xml", xml, -1}},
         "Import theme error",
         "can not name a theme folder",
         "themeTemp.zip"},
        {"a zip named ..", {{"theme.xml", xml, -1}}, "Import theme error", "can not name a theme folder", "...zip"},
        {"a theme folder of that name exists",
         {{"theme.xml", xml, -1}},
         "A theme folder named \"Taken\" already exists",
         "already exists",
         "Taken.zip"},
        {"far larger unpacked than packed",
         {{"theme.xml", xml, -1}, {"bg.jpg", QByteArray(24 * 1024 * 1024, '\0'), -1}},
         "Can not open theme file",
         "unpacks to more than"},
        {"an icon named by a path",
         {{"theme.xml", QByteArray(xml).replace("help-icon.png", "../../outside/keep.txt"), -1}},
         "Import theme error",
         "no complete theme.xml"},
    };
    // The folder exists on disk but is in no registry, so the refusal has to come from looking at
    // the folder and not from the list of names.
    test::writeFile(userThemes() + QStringLiteral("/Taken/theme.xml"), "taken");
    test::writeFile(m_home + QStringLiteral("/outside/keep.txt"), "keep");
    // The list is loaded and the registry written before the first snapshot. Otherwise theme.plist
    // would first appear during an import and look like a change made by it.
    const QList<BWThemePtr> listBefore = BWTheme::getAllThemes();
    ASSERT_TRUE(BWTheme::saveThemes());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString zip = zips + QLatin1Char('/') + QLatin1String(c.zipName);
        QFile::remove(zip);
        if (c.entries.isEmpty())
            test::writeFile(zip, "not a zip");
        else
            makeZip(zip, c.entries);
        const auto before = snapshot(m_home);

        BWThemePtr theme;
        QString error, detail;
        EXPECT_FALSE(BWTheme::importTheme(zip, &theme, &error, &detail));
        EXPECT_EQ(error, QLatin1String(c.message));
        EXPECT_TRUE(detail.contains(QLatin1String(c.detail))) << detail.toStdString();
        // The output pointer must stay null on failure, so a caller can't pick up a half-imported
        // theme.
        EXPECT_EQ(theme, nullptr);
        EXPECT_EQ(snapshot(m_home), before) << "nothing written, nothing removed";
        EXPECT_EQ(BWTheme::getAllThemes(), listBefore);
        // This path lies outside the home that the snapshot covers, so it needs a check of its
        // own.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/bramwick-theme-evil")));
    }
}

TEST_F(ThemeTest, DeletingRemovesOnlyTheUsersOwnFolder)
{
    const QString outside = m_home + QStringLiteral("/outside");
    test::writeFile(outside + QStringLiteral("/keep.txt"), "keep");

    BWThemePtr plain = userTheme(QStringLiteral("Plain"), completeThemeXml(QStringLiteral("Plain")));
    // A link inside the theme folder: removing the folder recursively has to remove the link and
    // must not descend into what it points to.
    ASSERT_TRUE(QFile::link(outside, userThemes() + QStringLiteral("/Plain/outside-link")));
    QDir().mkpath(userThemes());
    // Here the theme folder is itself a link, which is a separate case from a link found inside a
    // real folder.
    ASSERT_TRUE(QFile::link(outside, userThemes() + QStringLiteral("/Linked")));
    BWThemePtr linked = BWTheme::create(QStringLiteral("Linked"), QStringLiteral("Linked"), false);
    BWThemePtr shared1 = userTheme(QStringLiteral("Shared"), completeThemeXml(QStringLiteral("S1")));
    BWThemePtr shared2 = BWTheme::create(QStringLiteral("S2"), QStringLiteral("Shared"), false);
    // Both records read the same theme.xml and so are both called "S1" after create(). The second
    // is renamed to tell them apart in the list.
    shared2->setName(QStringLiteral("S2"));
    for (const BWThemePtr &t : {plain, linked, shared1, shared2})
        BWTheme::appendTheme(t);
    const QByteArray bundleBefore = test::readFile(BWTheme::systemThemeFolder() + QStringLiteral("/Default/theme.xml"));

    QString error;
    EXPECT_FALSE(BWTheme::deleteUserTheme(BWTheme::getAllThemes().first(), &error));
    EXPECT_EQ(error, QStringLiteral("This theme can not be deleted"));
    EXPECT_EQ(test::readFile(BWTheme::systemThemeFolder() + QStringLiteral("/Default/theme.xml")), bundleBefore);

    EXPECT_TRUE(BWTheme::deleteUserTheme(plain, &error));
    EXPECT_FALSE(QFileInfo::exists(userThemes() + QStringLiteral("/Plain")));
    EXPECT_TRUE(BWTheme::deleteUserTheme(linked, &error));
    // isSymLink() asks about the entry itself, whereas exists() would follow the link and answer
    // for its target.
    EXPECT_FALSE(QFileInfo(userThemes() + QStringLiteral("/Linked")).isSymLink()) << "the link itself goes";
    EXPECT_EQ(test::readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep")) << "what it pointed at stays";
    // The record goes but the folder stays, because "S2" is still listed with the same path.
    // Deleting the same record a second time then fails, as it is no longer in the list.
    EXPECT_TRUE(BWTheme::deleteUserTheme(shared1, &error));
    EXPECT_TRUE(QFileInfo::exists(userThemes() + QStringLiteral("/Shared/theme.xml"))) << "another theme still uses it";
    EXPECT_FALSE(BWTheme::deleteUserTheme(shared1, &error)) << "no longer listed";

    EXPECT_EQ(names(BWTheme::getAllThemes()), (QStringList{"Default", "Ocean", "Paper", "S2"}));
    // The test doesn't call saveThemes(), so the file read here shows that deleting updates the
    // registry on disk as well as the list in memory.
    QStringList stored;
    for (const QJsonValue &v : registryByPlistlib(BWTheme::pathForThemeConfig()))
        stored << v[QStringLiteral("Name")].toString();
    EXPECT_EQ(stored, (QStringList{"Default", "Ocean", "Paper", "S2"}));
}

TEST_F(ThemeTest, AUserCopyOfASystemThemeHoldsItsFilesUnderTheNewName)
{
    const QList<BWThemePtr> themes = BWTheme::getAllThemes();
    BWThemePtr system = themes.first();
    // A folder left behind by an earlier copy that was never confirmed.
    test::writeFile(userThemes() + QStringLiteral("/Default (Modified)/stale.png"), "stale");

    QString error;
    // The leftover folder belongs to no listed theme, so its name counts as free and the folder is
    // replaced as a whole. Merging into it would leave stale.png among the copied files.
    BWThemePtr copy = BWTheme::makeUserCopy(system, QStringLiteral("Default (Modified)"), &error);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(copy->name(), QStringLiteral("Default (Modified)"));
    EXPECT_EQ(copy->path(), QStringLiteral("Default (Modified)"));
    EXPECT_FALSE(copy->isSystem());
    EXPECT_EQ(BWTheme::getAllThemes().last(), copy);

    const QString folder = userThemes() + QStringLiteral("/Default (Modified)");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/stale.png")));
    auto copied = snapshot(folder);
    auto original = snapshot(system->getFullPath());
    // First the sets of files have to match. Then theme.xml is taken out of both, since its
    // themeName is rewritten for the copy, and all the rest must agree in content too.
    EXPECT_EQ(copied.keys(), original.keys());
    copied.remove(QStringLiteral("/theme.xml"));
    original.remove(QStringLiteral("/theme.xml"));
    EXPECT_EQ(copied, original) << "every picture is copied unchanged";
    EXPECT_EQ(xmllint({QStringLiteral("--xpath"), QStringLiteral("string(/theme/@themeName)"),
                       folder + QStringLiteral("/theme.xml")})
                  .trimmed(),
              QStringLiteral("Default (Modified)"));
    EXPECT_EQ(copy->closeIcon(), system->closeIcon());
    EXPECT_EQ(copy->bgColor().hexString(), system->bgColor().hexString());
    EXPECT_EQ(QDir(userThemes()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Default (Modified)")})
        << "no staging folder is left";

    // The registry lists it, and a later copy under a name whose folder is taken gets another folder.
    QStringList stored;
    for (const QJsonValue &v : registryByPlistlib(BWTheme::pathForThemeConfig()))
        stored << v[QStringLiteral("Path")].toString();
    EXPECT_EQ(stored.last(), QStringLiteral("Default (Modified)"));
    // The folder is now in use by a listed theme, so a number is added to the name.
    EXPECT_EQ(BWTheme::folderNameForNewTheme(QStringLiteral("Default (Modified)")),
              QStringLiteral("Default (Modified) 2"));
    EXPECT_EQ(BWTheme::folderNameForNewTheme(QStringLiteral("a/b\\c")), QStringLiteral("a_b_c"));
    // A name made of dots would mean a parent folder, so the dots are replaced as the separators
    // are in the line above. "themeTemp" is avoided although no such folder exists, because
    // imports unpack there. A name of blanks alone leaves nothing usable and falls back to
    // "Theme".
    EXPECT_EQ(BWTheme::folderNameForNewTheme(QStringLiteral("..")), QStringLiteral("__"));
    EXPECT_EQ(BWTheme::folderNameForNewTheme(QStringLiteral("themeTemp")), QStringLiteral("themeTemp 2"));
    EXPECT_EQ(BWTheme::folderNameForNewTheme(QStringLiteral("  ")), QStringLiteral("Theme"));

    // The name may be anything the user types and is kept as it is; only the folder name is
    // changed. In "../Ocean/Mine" the two dots and the slash become three underscores and the
    // second slash another one, which gives "___Ocean_Mine" directly inside the theme folder.
    BWThemePtr odd = BWTheme::makeUserCopy(themes[1], QStringLiteral("../Ocean/Mine"), &error);
    EXPECT_EQ(odd->name(), QStringLiteral("../Ocean/Mine"));
    EXPECT_EQ(odd->getFullPath(), userThemes() + QStringLiteral("/___Ocean_Mine"));
    EXPECT_TRUE(QFileInfo::exists(odd->getFullPath() + QStringLiteral("/theme.xml")));
}

TEST_F(ThemeTest, PicturesGoIntoUserThemesOnly)
{
    const QString picture = test::makeTempFolder(QStringLiteral("pic")) + QStringLiteral("/chosen.png");
    ASSERT_TRUE(test::makePicture(picture, QSize(8, 8), Qt::red));
    BWThemePtr mine = userTheme(QStringLiteral("Mine"), completeThemeXml(QStringLiteral("Mine")));
    test::writeFile(userThemes() + QStringLiteral("/Mine/bg.jpg"), "old picture");

    QString error;
    // The target exists already and is replaced. The bytes are copied without conversion, so the
    // PNG ends up unchanged under the name bg.jpg.
    ASSERT_TRUE(mine->installFile(picture, QStringLiteral("bg.jpg"), &error)) << error.toStdString();
    EXPECT_EQ(test::readFile(userThemes() + QStringLiteral("/Mine/bg.jpg")), test::readFile(picture));
    // The theme has no icons folder yet, so installFile() has to create it.
    ASSERT_TRUE(mine->installFile(picture, QStringLiteral("icons/close.png"), &error)) << error.toStdString();
    EXPECT_EQ(test::readFile(userThemes() + QStringLiteral("/Mine/icons/close.png")), test::readFile(picture));

    // Taken after the two successful installs, so that the refused calls below must leave the
    // whole home exactly in this state.
    const auto before = snapshot(m_home);
    EXPECT_FALSE(mine->installFile(picture, QStringLiteral("../escape.png"), &error));
    EXPECT_FALSE(mine->installFile(picture, QStringLiteral("/tmp/escape.png"), &error));
    // The target name is acceptable here but the source file doesn't exist, and the failure must
    // not leave an empty x.png behind.
    EXPECT_FALSE(mine->installFile(m_home + QStringLiteral("/missing.png"), QStringLiteral("x.png"), &error));
    BWThemePtr system = BWTheme::getAllThemes().first();
    // The system theme lies in the bundle and not below the temporary home, so it gets a snapshot
    // of its own.
    const auto bundleBefore = snapshot(system->getFullPath());
    EXPECT_FALSE(system->installFile(picture, QStringLiteral("bg.jpg"), &error));
    EXPECT_EQ(error, QStringLiteral("The system theme Default can not be changed"));
    EXPECT_EQ(snapshot(system->getFullPath()), bundleBefore);
    auto after = snapshot(m_home);
    after.remove(QStringLiteral("/Bramwick/theme.plist")); // written by the first getAllThemes()
    EXPECT_EQ(after, before);
}
