// The book-settings step: bookinfo.xml from the book settings and the current theme,
// the issues, languages and copyright files, main.swf, index.html and the theme copy.
// Our XML is read back with xmllint; the password with the viewer's own decoder.
#include "model/issues.h"
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "model/theme.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "publishing/configexport.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::test;

namespace {

// A theme.xml with every button icon named "<element>.png".
QByteArray themeXml(const QString &name, const QString &bgColor, const QString &windowColor)
{
    // The three values go in with a single arg() call, so a percent sign in one of them is not
    // taken for a further placeholder. "FILL" is in capitals because the export is expected to
    // write it in small letters, and iconSameSize is true so that a "false" in the output cannot
    // have come from here.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<theme bgColor="%2" themeName="%1" windowColor="%3" bgPosition="FILL" bgImage="bg.jpg">
  <leftmenu showTabBackground="true">
    <issues icon="issues.png"/><toc icon="toc.png"/><thumbs icon="thumbs.png"/><email icon="email.png"/>
    <sns icon="sns.png"/><print icon="print.png"/><pdf icon="pdf.png"/><download icon="download.png"/>
    <setting icon="setting.png"/><about icon="about.png"/><close icon="close.png"/>
  </leftmenu>
  <bottommenu iconSameSize="true">
    <help icon="help.png"/><info icon="info.png"/><zoom icon="zoomin.png" dicon="zoomout.png"/>
    <autoflip icon="autoflip.png"/><search icon="search.png"/><highlight icon="highlight.png"/>
    <bookmark icon="bookmark.png"/><notes icon="notes.png"/>
    <fullscreen icon="fullscreen.png" dicon="exitfullscreen.png"/>
    <sound icon="audiooff.png" dicon="audioon.png"/><back icon="back.png"/><forward icon="forward.png"/>
    <firstpage icon="first.png"/><prevpage icon="previous.png"/><nextpage icon="next.png"/><lastpage icon="last.png"/>
  </bottommenu>
</theme>
)")
        .arg(name, bgColor, windowColor)
        .toUtf8();
}

// Builds the theme.plist that lists the bundle's themes. Name and Path are the same text, so a
// theme "Harbour" is looked for in the folder of that name below theme/.
QByteArray registry(const QStringList &names)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>\n");
    for (const QString &name : names)
        xml += QStringLiteral("<dict><key>Name</key><string>%1</string><key>Path</key><string>%1</string>"
                              "<key>IsSystem</key><true/></dict>\n")
                   .arg(name);
    return (xml + QStringLiteral("</array></plist>\n")).toUtf8();
}

// xmllint's reading of an XPath expression (string(), count() ...) on a file.
QString xpath(const QString &file, const QString &expression)
{
    QByteArray out;
    // A failed run returns its exit code as text, so a missing or broken file shows up in the
    // comparison instead of passing for an empty value. By the XPath rules string() of an
    // attribute that isn't there is also empty, so tests that care whether one was written use
    // count(). The trimming removes the line end xmllint prints, and with it any blanks at the
    // edges of the value.
    const int rc = runProgram(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file}, &out);
    return rc == 0 ? QString::fromUtf8(out).trimmed() : QStringLiteral("<xmllint exit %1>").arg(rc);
}

bool wellFormed(const QString &file)
{
    // With --noout only the exit code is of interest. It is also not 0 if xmllint cannot be
    // started, so the tests need that program on the machine.
    return runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}) == 0;
}

// Attribute names of the first element named element, in document order.
QStringList attributeOrder(const QString &file, const QString &element)
{
    QXmlStreamReader reader(readFile(file));
    // readNextStartElement() returns false at every end tag, not only at the end of the document.
    // The second condition carries the walk on past such a tag; atEnd() becomes true at the end
    // and after a parse error, so a broken file ends the loop too.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (reader.isStartElement() && reader.name() == element) {
            QStringList names;
            for (const auto &a : reader.attributes())
                names << a.name().toString();
            return names;
        }
        if (!reader.isStartElement())
            reader.readNext();
    }
    // An element that isn't found gives the same empty list as one without attributes.
    return {};
}

// Every test gets a bundle of its own with three themes, and a project whose template folder holds
// just the files the step reads. The tests change settings through config(), run the step or one
// of its writers, and read the files back. The theme list, the bundle folder, the shared project
// and XDG_DATA_HOME outlive a test, which is why SetUp replaces them and TearDown puts them back.
class ConfigExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept for TearDown, because the next line points the whole process at an empty data
        // folder, away from the user's own.
        m_dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", makeTempFolder(QStringLiteral("cfg-home")).toUtf8());
        bundle = makeTempFolder(QStringLiteral("cfg-bundle"));
        // The two help addresses differ so that a test can tell which key was read: the one for
        // the help button or the one behind the default introduction.
        writeFile(bundle + QStringLiteral("/Info.plist"),
                  "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.bramwick</string>"
                  "<key>BWShareGateway</key><string>https://share.example.org/email</string>"
                  "<key>BWReaderHelpPage</key><string>https://help.example.org/bramwick</string>"
                  "<key>BWKestrovaReaderHelpPage</key><string>https://help.example.org/kestrova</string>"
                  "</dict></plist>");
        // "Broken" is registered like the others, but its folder has no theme.xml, so it can be
        // chosen and then fails to load.
        writeFile(bundle + QStringLiteral("/theme.plist"),
                  registry({QStringLiteral("Default"), QStringLiteral("Harbour"), QStringLiteral("Broken")}));
        writeFile(bundle + QStringLiteral("/theme/Default/theme.xml"), themeXml("Default", "#336699", "#808080"));
        writeFile(bundle + QStringLiteral("/theme/Harbour/theme.xml"), themeXml("Harbour", "#0f3557", "#1d6a8a"));
        // Of the files Harbour's theme.xml names, only bg.jpg and close.png exist. The other icons
        // are names alone, which shows that the icon attributes follow theme.xml and not the
        // folder's content.
        makePicture(bundle + QStringLiteral("/theme/Harbour/bg.jpg"), QSize(8, 8), Qt::blue);
        writeFile(bundle + QStringLiteral("/theme/Harbour/close.png"), "icon");
        writeFile(bundle + QStringLiteral("/theme/Broken/readme.txt"), "no theme.xml here");
        makePicture(bundle + QStringLiteral("/logo-poweredby.png"), QSize(20, 10));
        Bundle::setFolderForTesting(bundle);
        // Themes are kept between tests. They are dropped once the bundle folder is set, so that
        // the next lookup reads this bundle's list.
        BWTheme::clearAllThems();

        m_previous = BWShare::project();
        project = std::make_shared<BWProject>();
        BWShare::setProject(project);
        project->setPath(makeTempFolder(QStringLiteral("cfg-book")) + QStringLiteral("/Book"));
        templateFolder = project->path() + QStringLiteral("/template");
        // One short text with every placeholder these tests expect to be filled in. The index page
        // tests compare the result to the letter, so a change here has to be carried over to them.
        writeFile(templateFolder + QStringLiteral("/index.htmlbak"),
                  "<title>ThisisTitle</title>ThisisMobileScript start=ThisisStartNum w=ThumbImageWidth "
                  "h5=HTML5StartPage n=ThisIsPageNumber");
        // The two movies differ in content, so main.swf later tells which of them was copied.
        writeFile(templateFolder + QStringLiteral("/fmain.swf"), "book view");
        writeFile(templateFolder + QStringLiteral("/smain.swf"), "presentation view");
        // writeLanguage() doesn't make this folder and fails without it, so the fixture has to
        // supply it as the template would.
        QDir().mkpath(templateFolder + QStringLiteral("/data/languages"));
        const QString picture = makeTempFolder(QStringLiteral("cfg-pic")) + QStringLiteral("/page.png");
        makePicture(picture, QSize(400, 300));
        // Ten pages of 400 x 300. Later tests count on both numbers: the page size goes into
        // bookinfo.xml and the password, and the start page is held to the ten pages.
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(project->addDoc(picture));
        freshSettings();
        bookinfo = templateFolder + QStringLiteral("/data/bookinfo.xml");
    }

    void TearDown() override
    {
        // Drops the themes read from this test's bundle, so that the next test cannot be served
        // one of them.
        BWTheme::clearAllThems();
        BWShare::setProject(m_previous);
        Bundle::setFolderForTesting(QString());
        // A variable that was unset before comes back as empty. The XDG rules treat the two alike,
        // so the default data folder applies again.
        qputenv("XDG_DATA_HOME", m_dataHome.toUtf8());
    }

    // Looked up afresh on each call, since freshSettings() puts a new settings object in place.
    // Don't keep the pointer across that call.
    BWProjectConfig *config() { return project->config().get(); }

    // New book settings with a title, the theme "Harbour" and its background picture.
    void freshSettings()
    {
        // A new object rather than single resets, so nothing a former case has set can leak into
        // the next one. The project's pages are not part of it and stay as they are.
        project->setConfig(std::make_shared<BWProjectConfig>());
        config()->setBookTitle(QStringLiteral("Sea Charts"));
        config()->setLastSelectedThemeName(QStringLiteral("Harbour"));
        // Without this switch neither bgImage nor bgPosition is written, whatever the theme says.
        config()->setEnableBgImage(true);
    }

    // bookinfo.xml of the settings as they are now.
    bool writeBookInfo()
    {
        // A new step for each write, so no error text of an earlier one is left in it.
        BWFlashConfigExport step(project.get());
        const bool ok = step.writeBookInfo();
        // The file is only checked after a successful write. On failure the result goes back to
        // the caller, who may have expected it.
        EXPECT_TRUE(!ok || wellFormed(bookinfo));
        return ok;
    }

    // An attribute that is missing and one that is empty both read as an empty string here;
    // count() below tells them apart.
    QString at(const QString &expression) { return xpath(bookinfo, QStringLiteral("string(%1)").arg(expression)); }
    QString count(const QString &expression) { return xpath(bookinfo, QStringLiteral("count(%1)").arg(expression)); }

    QString bundle;
    QString templateFolder;
    QString bookinfo;
    std::shared_ptr<BWProject> project;

private:
    std::shared_ptr<BWProject> m_previous;
    QString m_dataHome;
};

// ---- bookinfo.xml: the root -----------------------------------------------------

TEST_F(ConfigExportTest, RootAttributesComeInTheirOrder)
{
    // These settings, together with Harbour's background picture, bring out the optional
    // attributes: view type 1 adds singlepageMode, a zoom other than 0 adds defaultZoomScale, and
    // the logos add companyLogo and loadingLogo. A plain book would leave gaps in the list.
    config()->setViewType(1);
    config()->setDefaultZoom(150);
    // The picture is never made. The attribute is written all the same, and here only its place in
    // the order counts.
    config()->setCompanyLogo(makeTempFolder(QStringLiteral("logo")) + QStringLiteral("/company.png"));
    config()->setShowLoadingLogo(true);
    config()->setLoadingLogoFile(QStringLiteral("/nowhere/loading.gif"));
    ASSERT_TRUE(writeBookInfo());
    // The list is compared as a whole, so an attribute that is added, dropped or moved fails the
    // test. XPath cannot see the order, which is why the file is read with attributeOrder().
    const QStringList expected = {"autoFlipSeconds",
                                  "singlepageMode",
                                  "bgColor",
                                  "windowColor",
                                  "bgPosition",
                                  "bgImage",
                                  "shadow",
                                  "pageWidth",
                                  "pageHeight",
                                  "flipSpeedBoost",
                                  "title",
                                  "author",
                                  "zipIcon",
                                  "exeIcon",
                                  "companyUrl",
                                  "companyAddress",
                                  "tel",
                                  "fitScreenAfterZoom",
                                  "defaultZoomScale",
                                  "autoMoveAfterZoom",
                                  "zoomAfterLoaded",
                                  "hardCover",
                                  "clickToZoom",
                                  "companyLogo",
                                  "gateway",
                                  "shareUrl",
                                  "id",
                                  "bookmarkWidth",
                                  "bookmarkHeight",
                                  "bookmarkFontSize",
                                  "rightToLeft",
                                  "autoFlip",
                                  "companyName",
                                  "loadingLogo",
                                  "zipUrl",
                                  "exeUrl",
                                  "fullScreen",
                                  "password",
                                  "analyticsUA",
                                  "pdfUrl",
                                  "thickness",
                                  "mouseWheelZoom",
                                  "showZoomBox",
                                  "bookSize",
                                  "email",
                                  "flipArrow"};
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("bookinfo")), expected);
    const QStringList children = {"leftmenu", "bottommenu", "contextmenu", "tooltip", "bottomthumb", "tks"};
    QStringList written;
    // XPath counts from 1, and a position with no element gives an empty name, so a missing child
    // shows as a gap at the end.
    for (int i = 1; i <= 6; ++i)
        written << xpath(bookinfo, QStringLiteral("name(/bookinfo/*[%1])").arg(i));
    EXPECT_EQ(written, children);
    // The declaration and the indentation are invisible to a parser, so these two checks look at
    // the bytes.
    const QByteArray text = readFile(bookinfo);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bookinfo"))
        << text.left(80).toStdString();
    EXPECT_TRUE(text.contains("\n    <leftmenu")) << "pretty-printed";
}

TEST_F(ConfigExportTest, RootValuesFollowTheSettings)
{
    struct Case
    {
        const char *label;
        // The project is passed as well because the row without pages changes the book and not its
        // settings.
        std::function<void(BWProjectConfig &, BWProject &)> set;
        QList<QPair<QString, QString>> expected; // XPath expression, its string value
    };
    // In the id everything but ASCII letters and digits turns into one underscore per character.
    // "Café-" with an emoji becomes "Caf___": one each for the accented letter, the dash and the
    // emoji, although the emoji takes two units in a QString. The title attribute keeps the text
    // as typed.
    const QList<Case> cases = {
        {"a title with spaces and digits",
         [](BWProjectConfig &c, BWProject &) { c.setBookTitle("My Book 1"); },
         {{"/bookinfo/@id", "My_Book_1"}, {"/bookinfo/@title", "My Book 1"}}},
        {"an accented letter, a dash and an emoji, one underscore per character",
         [](BWProjectConfig &c, BWProject &) { c.setBookTitle(QString::fromUtf8("Caf\xC3\xA9-\xF0\x9F\x93\x96")); },
         {{"/bookinfo/@id", "Caf___"}, {"/bookinfo/@zipUrl", ""}}},
        {"default zoom 150",
         [](BWProjectConfig &c, BWProject &) { c.setDefaultZoom(150); },
         {{"/bookinfo/@fitScreenAfterZoom", "false"},
          {"/bookinfo/@defaultZoomScale", "150"},
          {"count(/bookinfo/@defaultZoomScale)", "1"}}},
        {"default zoom 0",
         [](BWProjectConfig &c, BWProject &) { c.setDefaultZoom(0); },
         {{"/bookinfo/@fitScreenAfterZoom", "true"}, {"count(/bookinfo/@defaultZoomScale)", "0"}}},
        {"offline download of the zip only",
         [](BWProjectConfig &c, BWProject &) {
             // The zip's address is made from the book title, "Sea Charts" giving offline/Sea
             // Charts.zip. The exe is switched off, so its attribute is there but empty.
             c.setEnableDownloadOffline(true);
             c.setEnableDownloadZIP(true);
             c.setEnableDownloadEXE(false);
         },
         {{"/bookinfo/@zipUrl", "offline/Sea Charts.zip"},
          {"/bookinfo/@exeUrl", ""},
          {"/bookinfo/leftmenu/download/@visible", "true"},
          {"/bookinfo/leftmenu/download/@icon", "content/images/theme/download.png"}}},
        {"offline download off",
         [](BWProjectConfig &c, BWProject &) {
             // The general switch overrules the two single ones. The addresses are still written,
             // as empty attributes, while the hidden download button loses its icon attribute
             // altogether.
             c.setEnableDownloadOffline(false);
             c.setEnableDownloadZIP(true);
             c.setEnableDownloadEXE(true);
         },
         {{"/bookinfo/@zipUrl", ""},
          {"/bookinfo/@exeUrl", ""},
          {"count(/bookinfo/@zipUrl)", "1"},
          {"/bookinfo/leftmenu/download/@visible", "false"},
          {"count(/bookinfo/leftmenu/download/@icon)", "0"}}},
        {"a book of ten 400 x 300 pages",
         [](BWProjectConfig &, BWProject &) {},
         {{"/bookinfo/@pageWidth", "400"}, {"/bookinfo/@pageHeight", "300"}}},
        {"book view",
         [](BWProjectConfig &c, BWProject &) { c.setViewType(0); },
         {{"count(/bookinfo/@singlepageMode)", "0"}}},
        {"single page view",
         [](BWProjectConfig &c, BWProject &) { c.setViewType(1); },
         {{"/bookinfo/@singlepageMode", "true"}}},
        {"click to zoom 0",
         [](BWProjectConfig &c, BWProject &) { c.setClickToZoom(0); },
         {{"/bookinfo/@clickToZoom", "singleclick"}}},
        {"click to zoom 1",
         [](BWProjectConfig &c, BWProject &) { c.setClickToZoom(1); },
         {{"/bookinfo/@clickToZoom", "doubleclick"}}},
        {"click to zoom 7",
         [](BWProjectConfig &c, BWProject &) { c.setClickToZoom(7); },
         {{"/bookinfo/@clickToZoom", "none"}}},
        {"navigation mode 0 and 2",
         [](BWProjectConfig &c, BWProject &) { c.setNavigationMode(2); },
         {{"/bookinfo/@autoMoveAfterZoom", "false"}}},
        {"automatic thickness",
         [](BWProjectConfig &c, BWProject &) {
             // With automatic thickness the stored 6 is ignored and 0 is written; the next row
             // switches the automatic off and gets the 6.
             c.setThicknessAuto(true);
             c.setThicknessValue(6);
         },
         {{"/bookinfo/@thickness", "0"}}},
        {"fixed thickness",
         [](BWProjectConfig &c, BWProject &) {
             c.setThicknessAuto(false);
             c.setThicknessValue(6);
         },
         {{"/bookinfo/@thickness", "6"}}},
        {"company, contacts and flags",
         [](BWProjectConfig &c, BWProject &) {
             // The ampersand and the angle brackets have to be escaped in the file, so the value
             // read back must equal the one set here.
             c.setCompanyName("Tide & Co <Ltd>");
             c.setCompanyURL("http://tide.example/?a=1&b=2");
             c.setCompanyTel("+44 1");
             c.setCompanyEmail("hello@tide.example");
             // XML 1.0 does not allow the character 0x01 in any form. It is dropped, and the
             // address reads "Quay 1"; if it were kept, the file would not be well-formed.
             c.setCompanyAddress(QStringLiteral("Quay 1\x01"));
             c.setRtlDirection(true);
             c.setEnableAutoFlip(true);
             c.setAutoFlipSeconds(7);
             c.setFlipSpeed(3);
             c.setGutterShadow(false);
             c.setFullscreenWenLoading(true);
             c.setEnableFlipArrow(false);
         },
         {{"/bookinfo/@companyName", "Tide & Co <Ltd>"},
          {"/bookinfo/@companyUrl", "http://tide.example/?a=1&b=2"},
          {"/bookinfo/@tel", "+44 1"},
          {"/bookinfo/@email", "hello@tide.example"},
          {"/bookinfo/@companyAddress", "Quay 1"},
          {"/bookinfo/@rightToLeft", "true"},
          {"/bookinfo/@autoFlip", "true"},
          {"/bookinfo/@autoFlipSeconds", "7"},
          {"/bookinfo/@flipSpeedBoost", "3"},
          {"/bookinfo/@shadow", "false"},
          {"/bookinfo/@fullScreen", "true"},
          {"/bookinfo/@flipArrow", "false"},
          {"/bookinfo/@gateway", "https://share.example.org/email"},
          {"/bookinfo/@shareUrl", "index.html"},
          {"/bookinfo/@zipIcon", "content/images/iconZip.gif"}}},
        {"theme colours in device RGB, background picture of a theme",
         [](BWProjectConfig &, BWProject &) {},
         {{"/bookinfo/@bgColor", "#0f3557"},
          {"/bookinfo/@windowColor", "#1d6a8a"},
          {"/bookinfo/@bgPosition", "fill"},
          {"/bookinfo/@bgImage", "content/images/theme/bg.jpg"}}},
        {"background picture turned off",
         [](BWProjectConfig &c, BWProject &) { c.setEnableBgImage(false); },
         {{"count(/bookinfo/@bgImage|/bookinfo/@bgPosition)", "0"}}},
        {"a book without pages",
         [](BWProjectConfig &, BWProject &p) { p.pages().clear(); },
         {{"/bookinfo/@pageWidth", "0"}, {"/bookinfo/@pageHeight", "0"}}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.label);
        // Only the settings start afresh for each row. The row that clears the pages has to stay
        // last, since nothing brings them back and the rows before it expect a 400 x 300 page.
        freshSettings();
        tc.set(*config(), *project);
        ASSERT_TRUE(writeBookInfo());
        for (const auto &[expression, value] : tc.expected) {
            const QString got =
                expression.startsWith(QLatin1String("count(")) ? xpath(bookinfo, expression) : at(expression);
            EXPECT_EQ(got, value) << expression.toStdString();
        }
    }
}

// ---- the book password -------------------------------------------------------------

TEST_F(ConfigExportTest, PasswordIsScrambledForTheViewersDecoder)
{
    // Worked examples of the viewer's scrambler for a 400 x 300 page.
    EXPECT_EQ(BWFlashExportUtility::makePassword(QStringLiteral("Kel-Nobra"), 400, 300),
              QStringLiteral("JtCtcvaqZbTH"));
    // The scrambled bytes are written as base64, so the six characters of this password take
    // eight, just as the nine characters above take twelve.
    EXPECT_EQ(BWFlashExportUtility::makePassword(QStringLiteral("s3cret"), 400, 300), QStringLiteral("HoaiLd2x"));
    // No password stays no password here. The fixed one for unprotected books is put in by the
    // step, as the cases below show.
    EXPECT_EQ(BWFlashExportUtility::makePassword(QString(), 400, 300), QString());
    // The page size is part of the key: one unit more in height gives another text. The viewer can
    // therefore only decode it with the size written in the same bookinfo.xml.
    EXPECT_NE(BWFlashExportUtility::makePassword(QStringLiteral("s3cret"), 400, 301),
              BWFlashExportUtility::makePassword(QStringLiteral("s3cret"), 400, 300));

    struct Case
    {
        const char *label;
        bool enabled;
        QString password;
        bool pages;
        // What the viewer must get back. With protection off that is a fixed text and not the
        // stored password, so the attribute is never empty in these cases.
        QString decoded;
    };
    // The two rows without pages come last, because clearing the pages cannot be undone within the
    // test.
    const QList<Case> cases = {
        {"protection off", false, QStringLiteral("ignored"), true, QStringLiteral("Kel-Nobra")},
        {"protection on", true, QStringLiteral("open sesame"), true, QStringLiteral("open sesame")},
        {"protection on, no pages", true, QStringLiteral("p4ss"), false, QStringLiteral("p4ss")},
        {"protection off, no pages", false, QString(), false, QStringLiteral("Kel-Nobra")},
    };
    const QString decoder = sourcePath(QStringLiteral("viewer/src/data.js"));
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.label);
        config()->setEnableProtectionPassword(tc.enabled);
        config()->setProtectionPassword(tc.password);
        // bookinfo.xml then gives the page size as 0 x 0, and the scrambling has to work with the
        // same two zeros.
        if (!tc.pages)
            project->pages().clear();
        ASSERT_TRUE(writeBookInfo());
        const QString scrambled = at(QStringLiteral("/bookinfo/@password"));
        EXPECT_FALSE(scrambled.isEmpty());
        // With this option bad base64 gives an empty array instead of skipping the odd characters,
        // so the length check that follows catches it.
        const QByteArray raw = QByteArray::fromBase64(scrambled.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        EXPECT_EQ(raw.size(), tc.decoded.size()) << "the length is kept";
        // The decoder is taken from the source tree. Where it isn't there, the checks above are
        // all that can be done for this case.
        if (!QFileInfo(decoder).isFile())
            continue;
        QByteArray out;
        // With -e there is no script name in process.argv, so the decoder's path is argument 1.
        // The page size is read from bookinfo.xml, where the viewer finds it too, and the plus
        // signs turn both values into numbers.
        const int rc = runProgram(
            QStringLiteral("node"),
            {QStringLiteral("-e"),
             QStringLiteral(
                 "const d=require(process.argv[1]);process.stdout.write(d.unscramblePassword(process.argv[2],"
                 "+process.argv[3],+process.argv[4]))"),
             decoder, scrambled, at(QStringLiteral("/bookinfo/@pageWidth")),
             at(QStringLiteral("/bookinfo/@pageHeight"))},
            &out);
        if (rc == -1)
            continue; // no node on this machine: the worked examples above stand in
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(QString::fromUtf8(out), tc.decoded);
    }
}

// ---- bookinfo.xml: theme icons and toolbars --------------------------------------

TEST_F(ConfigExportTest, DefaultThemeWritesNoIconsOrBackgroundPicture)
{
    // This theme's theme.xml names the same icons and the same background picture as Harbour's,
    // yet none of it may reach the file. The colours and showTabBackground are still taken from
    // it, while iconSameSize is false although theme.xml says true.
    config()->setLastSelectedThemeName(QStringLiteral("Default"));
    // Both buttons are switched on, because a hidden download button has no icon attribute anyway
    // and would prove nothing about the theme.
    config()->setEnableDownloadOffline(true);
    config()->setShowSaveAsPDF(true);
    ASSERT_TRUE(writeBookInfo());
    // One count over the union of all four attributes, so a single one anywhere in the file is
    // enough to fail.
    EXPECT_EQ(count(QStringLiteral("//@icon|//@dicon|/bookinfo/@bgPosition|/bookinfo/@bgImage")), QStringLiteral("0"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/@bgColor")), QStringLiteral("#336699"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/@iconSameSize")), QStringLiteral("false"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/@showTabBackground")), QStringLiteral("true"));
}

TEST_F(ConfigExportTest, LeftToolbar)
{
    config()->setShowIssues(true);
    config()->setShowTableOfContent(false);
    config()->setCloseVisible(true);
    config()->setShowVerticalToolbar(true);
    // The attribute is the opposite of the setting: true here is written as hideAfterZoom="false",
    // and the false further down as "true".
    config()->setLeftToolbarHideAfterZoom(true);
    config()->setEnableDownloadOffline(false);
    ASSERT_TRUE(writeBookInfo());
    QStringList names;
    // The order is the export's own. theme.xml lists close last and pdf before download, but here
    // close and download both come before pdf.
    for (int i = 1; i <= 11; ++i)
        names << xpath(bookinfo, QStringLiteral("name(/bookinfo/leftmenu/*[%1])").arg(i));
    EXPECT_EQ(names, (QStringList{"issues", "toc", "thumbs", "email", "sns", "print", "close", "download", "pdf",
                                  "setting", "about"}));
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("leftmenu")),
              (QStringList{"showTabBackground", "visible", "hideAfterZoom"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/@hideAfterZoom")), QStringLiteral("false"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/issues/@visible")), QStringLiteral("true"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/toc/@visible")), QStringLiteral("false"));
    // The order differs from button to button: close has visible before icon, while pdf and help
    // start with the icon.
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("close")), (QStringList{"visible", "icon"}));
    // close.png exists in the theme folder and sns.png does not, yet both get their path.
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/close/@icon")), QStringLiteral("content/images/theme/close.png"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/sns/@icon")), QStringLiteral("content/images/theme/sns.png"));

    config()->setLeftToolbarHideAfterZoom(false);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/@hideAfterZoom")), QStringLiteral("true"));
}

TEST_F(ConfigExportTest, PdfButtonAndTheBooksPdfFile)
{
    // The blank in the name is deliberate: it has to appear unchanged in pdfUrl and in the name of
    // the copy.
    const QString pdf = makeTempFolder(QStringLiteral("pdf")) + QStringLiteral("/whole book.pdf");
    writeFile(pdf, "%PDF-1.4 stand-in");
    const QString copy = templateFolder + QStringLiteral("/pdf/whole book.pdf");

    // Three settings work together. The first shows the button, the second allows the whole book
    // as a download, and the third names the file. Only with all three and an existing file is
    // pdfUrl filled; each part below takes one of them away.
    config()->setShowSaveAsPDF(true);
    config()->setEnableDownloadPDFFile(true);
    config()->setDownloadPDFFile(pdf);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("pdf")),
              (QStringList{"icon", "visible", "singlePage", "doublePage", "entirePDF"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/pdf/@entirePDF")), QStringLiteral("true"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/@pdfUrl")), QStringLiteral("pdf/whole book.pdf"));
    EXPECT_EQ(readFile(copy), QByteArray("%PDF-1.4 stand-in"));

    // A file that cannot be found doesn't fail the step. The button stays, but entirePDF turns
    // false and pdfUrl is empty.
    config()->setDownloadPDFFile(QStringLiteral("/nowhere/gone.pdf"));
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/pdf/@entirePDF")), QStringLiteral("false"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/@pdfUrl")), QString());

    // Without the button the three attributes after visible are left out and pdfUrl is empty, even
    // though the file is there again.
    config()->setShowSaveAsPDF(false);
    config()->setDownloadPDFFile(pdf);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("pdf")), (QStringList{"icon", "visible"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/leftmenu/pdf/@visible")), QStringLiteral("false"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/@pdfUrl")), QString());
    EXPECT_TRUE(QFileInfo::exists(copy)) << "the folder stays while the download is on";

    // Only this switch removes the pdf folder from the template, so a book doesn't carry along the
    // copy of an earlier run.
    config()->setEnableDownloadPDFFile(false);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_FALSE(QFileInfo::exists(templateFolder + QStringLiteral("/pdf")));
}

TEST_F(ConfigExportTest, BottomToolbar)
{
    struct Case
    {
        int type;
        const char *visible;
        const char *position; // nullptr: not written
    };
    // Type 0 hides the bar and writes no position at all; 1 puts it at the bottom and 2 at the
    // top. The position is counted first, because reading a missing attribute would give an empty
    // string and not show the difference.
    for (const Case &tc : {Case{0, "false", nullptr}, Case{1, "true", "bottom"}, Case{2, "true", "top"}}) {
        SCOPED_TRACE(tc.type);
        config()->setBgOfHorizontalToolbarType(tc.type);
        ASSERT_TRUE(writeBookInfo());
        EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/@visible")), QLatin1String(tc.visible));
        EXPECT_EQ(count(QStringLiteral("/bookinfo/bottommenu/@position")),
                  tc.position ? QStringLiteral("1") : QStringLiteral("0"));
        if (tc.position) {
            EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/@position")), QLatin1String(tc.position));
        }
    }

    config()->setBgOfHorizontalToolbarType(1);
    // This setting decides showBackground. The next one is set to the opposite, so a mix-up of the
    // two would show.
    config()->setShowBGofHorizontalToolbar(true);
    config()->setShowToolbarBackground(false);
    // Written reversed, as in the left toolbar: true here gives hideAfterZoom="false".
    config()->setBottomToolbarHideAfterZoom(true);
    config()->setLimitTo100Zoom(true);
    config()->setShowHelp(true);
    // The address is set although the button is off, to show that url is only written for a
    // visible button: info ends up with icon and visible alone.
    config()->setShowInfomation(false);
    config()->setInfomation(QStringLiteral("http://info.example"));
    config()->setShowZoom(true);
    config()->setZoomMode(QStringLiteral("page"));
    // The sound button keeps both of its icons when it is hidden, unlike the download button in
    // the left toolbar.
    config()->setAudioEnable(false);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("bottommenu")),
              (QStringList{"iconSameSize", "showBackground", "background", "visible", "position",
                           "autoHideOnFullScreen", "limitTo100", "hideAfterZoom"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/@iconSameSize")), QStringLiteral("true"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/@showBackground")), QStringLiteral("true"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/@hideAfterZoom")), QStringLiteral("false"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/@limitTo100")), QStringLiteral("true"));
    QStringList names;
    // The sound button comes last here, although theme.xml has it before the page buttons.
    for (int i = 1; i <= 16; ++i)
        names << xpath(bookinfo, QStringLiteral("name(/bookinfo/bottommenu/*[%1])").arg(i));
    EXPECT_EQ(names,
              (QStringList{"help", "info", "zoom", "autoflip", "search", "bookmark", "notes", "fullscreen", "highlight",
                           "back", "forward", "firstpage", "prevpage", "nextpage", "lastpage", "sound"}));
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("help")), (QStringList{"icon", "visible", "url"}));
    // The help address is no book setting; it comes from BWReaderHelpPage in the bundle's
    // Info.plist.
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/help/@url")),
              QStringLiteral("https://help.example.org/bramwick"));
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("info")), (QStringList{"icon", "visible"}));
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("zoom")), (QStringList{"visible", "icon", "dicon", "mode"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/zoom/@dicon")),
              QStringLiteral("content/images/theme/zoomout.png"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/zoom/@mode")), QStringLiteral("page"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/sound/@visible")), QStringLiteral("false"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/sound/@icon")),
              QStringLiteral("content/images/theme/audiooff.png"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/sound/@dicon")),
              QStringLiteral("content/images/theme/audioon.png"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/fullscreen/@dicon")),
              QStringLiteral("content/images/theme/exitfullscreen.png"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/lastpage/@visible")), QStringLiteral("true"));

    // Info and help swap places, and the url attribute goes with the visible one.
    config()->setShowInfomation(true);
    config()->setShowHelp(false);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottommenu/info/@url")), QStringLiteral("http://info.example"));
    EXPECT_EQ(count(QStringLiteral("/bookinfo/bottommenu/help/@url")), QStringLiteral("0"));
}

// ---- bookinfo.xml: logos, introduction, banners, tooltip, thickness ---------------

TEST_F(ConfigExportTest, LogosAndIntroductionAreCopiedIntoTheBook)
{
    const QString files = makeTempFolder(QStringLiteral("logos"));
    makePicture(files + QStringLiteral("/company.png"), QSize(4, 4));
    makePicture(files + QStringLiteral("/loading.png"), QSize(4, 4));
    makePicture(files + QStringLiteral("/brand.png"), QSize(4, 4));
    // Not a real movie. It is copied as it is, and its bytes don't matter to the step.
    writeFile(files + QStringLiteral("/intro.swf"), "intro");
    config()->setCompanyLogo(files + QStringLiteral("/company.png"));
    config()->setShowLoadingLogo(true);
    config()->setLoadingLogoFile(files + QStringLiteral("/loading.png"));
    config()->setShowBrandingLogo(true);
    config()->setBrandingLogoFile(files + QStringLiteral("/brand.png"));
    config()->setBrandingLogoURL(QStringLiteral("http://brand.example"));
    config()->setShowIntroduction(true);
    // With the default switched off, both the movie and its link come from the two settings below;
    // once it is on again, further down, both are ignored.
    config()->setUseDefaultIntroURL(false);
    config()->setIntroductionFile(files + QStringLiteral("/intro.swf"));
    config()->setIntroductionURL(QStringLiteral("http://intro.example"));
    config()->setHideInstroductionWhenBookOpen(true);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(at(QStringLiteral("/bookinfo/@companyLogo")), QStringLiteral("content/images/company.png"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/@loadingLogo")), QStringLiteral("content/images/loading.png"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bookLogo/@url")), QStringLiteral("content/images/brand.png"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bookLogo/@href")), QStringLiteral("http://brand.example"));
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("mainAd")), (QStringList{"url", "href", "hideWhenOpened"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/mainAd/@url")), QStringLiteral("content/images/intro.swf"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/mainAd/@hideWhenOpened")), QStringLiteral("true"));
    // The last name comes from the bundle, not from a setting, and is copied even though the book
    // has a branding logo of its own.
    for (const char *name : {"company.png", "loading.png", "brand.png", "intro.swf", "logo-poweredby.png"})
        EXPECT_TRUE(QFileInfo::exists(templateFolder + QStringLiteral("/content/images/") + QLatin1String(name)))
            << name;
    // writeBookInfo() already brings over the background picture, before writeTheme() copies the
    // whole theme folder.
    EXPECT_TRUE(QFileInfo::exists(templateFolder + QStringLiteral("/content/images/theme/bg.jpg")));
    QStringList children;
    // Both elements stand between contextmenu and tooltip, the logo first. Where they are switched
    // off, tooltip directly follows contextmenu.
    for (int i = 1; i <= 5; ++i)
        children << xpath(bookinfo, QStringLiteral("name(/bookinfo/*[%1])").arg(i));
    EXPECT_EQ(children, (QStringList{"leftmenu", "bottommenu", "contextmenu", "bookLogo", "mainAd"}));

    // Without a file the logo element stays and falls back to the supplied picture. Its address
    // then has no content/images/ in front, unlike that of a file of the user's.
    config()->setBrandingLogoFile(QString());
    config()->setUseDefaultIntroURL(true);
    config()->setShowLoadingLogo(false);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bookLogo/@url")), QStringLiteral("logo-poweredby.png"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/mainAd/@url")), QStringLiteral("content/images/defaultIntro.swf"));
    // With the default introduction the link is the bundle's BWKestrovaReaderHelpPage and no
    // longer intro.example, which is still in the settings.
    EXPECT_EQ(at(QStringLiteral("/bookinfo/mainAd/@href")), QStringLiteral("https://help.example.org/kestrova"));
    EXPECT_EQ(count(QStringLiteral("/bookinfo/@loadingLogo")), QStringLiteral("0"));

    // Files that cannot be copied still get their attribute; the step goes on.
    config()->setCompanyLogo(QStringLiteral("/nowhere/missing.png"));
    // Switched off, the two elements are missing altogether rather than left empty.
    config()->setShowBrandingLogo(false);
    config()->setShowIntroduction(false);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(at(QStringLiteral("/bookinfo/@companyLogo")), QStringLiteral("content/images/missing.png"));
    EXPECT_EQ(count(QStringLiteral("/bookinfo/bookLogo|/bookinfo/mainAd")), QStringLiteral("0"));
}

TEST_F(ConfigExportTest, AdvertisingBanners)
{
    const QString files = makeTempFolder(QStringLiteral("ads"));
    makePicture(files + QStringLiteral("/wide.png"), QSize(468, 60));
    writeFile(files + QStringLiteral("/broken.png"), "not a picture");
    writeFile(files + QStringLiteral("/movie.SWF"), "not a movie");
    // The names are given relative to the test's folder, and the seconds become the time attribute
    // of the banner.
    const auto banner = [&](const QString &file, const QString &url, quint32 seconds) {
        auto b = std::make_shared<BWAdBanner>();
        b->setImageFile(files + QLatin1Char('/') + file);
        b->setUrl(url);
        b->setDuration(seconds);
        return b;
    };
    config()->setShowAdOnTop(true);
    // Mode 1 is written as slideShow="true" and mode 0, used on the right, as "false".
    config()->setTopAdBannerMode(1);
    // Given with a capital as the setting holds it; the file has it in small letters.
    config()->setTopAdPosition(QStringLiteral("Center"));
    // One banner for each way a size is found: a real picture of 468 x 60, a picture that cannot
    // be read, and a movie that cannot be read.
    config()->topAdBanner() = {banner("wide.png", "http://a.example", 4), banner("broken.png", "http://b.example", 9),
                               banner("movie.SWF", "http://c.example", 2)};
    config()->setShowAdOnRight(true);
    config()->setRightAdBannerMode(0);
    config()->setRightAdPosition(QStringLiteral("Top"));
    config()->rightAdBanner() = {banner("wide.png", "", 5)};
    ASSERT_TRUE(writeBookInfo());

    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("topAd")), (QStringList{"slideShow", "position"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/topAd/@slideShow")), QStringLiteral("true"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/topAd/@position")), QStringLiteral("center"));
    EXPECT_EQ(count(QStringLiteral("/bookinfo/topAd/pic")), QStringLiteral("3"));
    // attributeOrder() takes the first pic of the document, the readable one. The second would be
    // without width and height.
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("pic")), (QStringList{"url", "href", "width", "height", "time"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/topAd/pic[1]/@width")), QStringLiteral("468"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/topAd/pic[1]/@height")), QStringLiteral("60"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/topAd/pic[1]/@time")), QStringLiteral("4"));
    // A picture that cannot be measured is no failure: the banner keeps its address and time and
    // only loses the two size attributes.
    EXPECT_EQ(at(QStringLiteral("/bookinfo/topAd/pic[2]/@url")), QStringLiteral("content/images/broken.png"));
    EXPECT_EQ(count(QStringLiteral("/bookinfo/topAd/pic[2]/@width|/bookinfo/topAd/pic[2]/@height")),
              QStringLiteral("0"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/topAd/pic[2]/@time")), QStringLiteral("9"));
    // A movie that cannot be measured is 0 x 0 (the extension is compared without case).
    EXPECT_EQ(at(QStringLiteral("/bookinfo/topAd/pic[3]/@width")), QStringLiteral("0"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/topAd/pic[3]/@height")), QStringLiteral("0"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/rightAd/@slideShow")), QStringLiteral("false"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/rightAd/@position")), QStringLiteral("top"));
    EXPECT_TRUE(QFileInfo::exists(templateFolder + QStringLiteral("/content/images/wide.png")));

    // Two ways to lose the element: no banners while the switch is still on, and the switch off
    // while a banner is still there.
    config()->topAdBanner().clear();
    config()->setShowAdOnRight(false);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(count(QStringLiteral("/bookinfo/topAd|/bookinfo/rightAd")), QStringLiteral("0"));
}

TEST_F(ConfigExportTest, TooltipThumbnailBarAndThicknessTable)
{
    // A grey value, not RGB: white 1.0 has to be converted and gives ff in all three parts.
    config()->setTooltipBgColor(bw::Color::calibratedWhite(1.0));
    config()->setTooltipFrontColor(bw::Color::deviceRGB(1.0, 0.5, 0.0));
    config()->setShowZoomTip(true);
    config()->setShowFlipTip(false);
    config()->setShowThumbnailBar(true);
    ASSERT_TRUE(writeBookInfo());
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("tooltip")),
              (QStringList{"showZoomTip", "showFlipTip", "bgColor", "fgColor", "visible"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/tooltip/@bgColor")), QStringLiteral("#ffffff"));
    // The parts are cut and not rounded: 0.5 x 255 is 127.5 and becomes 127, which is 7f. Rounding
    // would give 80.
    EXPECT_EQ(at(QStringLiteral("/bookinfo/tooltip/@fgColor")), QStringLiteral("#ff7f00"));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/tooltip/@showFlipTip")), QStringLiteral("false"));
    EXPECT_EQ(attributeOrder(bookinfo, QStringLiteral("bottomthumb")), (QStringList{"bgAlpha", "bgColor", "visible"}));
    EXPECT_EQ(at(QStringLiteral("/bookinfo/bottomthumb/@visible")), QStringLiteral("true"));
    QStringList tks;
    // Each row is read as begin, end and value, so "3,5,2" means that 3 to 5 give 2. Every begin
    // follows on the end before it without a gap. The last row starts at 121 and has 0 as its end,
    // so a reader cannot count on end being the larger number.
    for (int i = 1; i <= 9; ++i)
        tks << xpath(bookinfo, QStringLiteral("concat(/bookinfo/tks/tk[%1]/@begin,',',/bookinfo/tks/tk[%1]/@end,',',"
                                              "/bookinfo/tks/tk[%1]/@value)")
                                   .arg(i));
    EXPECT_EQ(tks, (QStringList{"1,2,1", "3,5,2", "6,10,3", "11,20,4", "21,30,5", "31,40,6", "41,60,7", "61,120,8",
                                "121,0,9"}));
    // Makes sure that there is no tenth row, which the loop would not have noticed.
    EXPECT_EQ(count(QStringLiteral("/bookinfo/tks/tk")), QStringLiteral("9"));
}

// ---- failures --------------------------------------------------------------------

TEST_F(ConfigExportTest, ThemeThatCannotBeLoadedFailsBeforeWriting)
{
    // The theme is in the registry, so it is the loading that fails and not the lookup of its
    // name.
    config()->setLastSelectedThemeName(QStringLiteral("Broken"));
    log::Capture log;
    BWFlashConfigExport step(project.get());
    EXPECT_FALSE(step.writeBookInfo());
    EXPECT_EQ(step.error(), QStringLiteral("Load theme failed"));
    EXPECT_TRUE(log.contains(QStringLiteral("Load theme error")));
    // The theme is loaded before the file is opened, so no half-written bookinfo.xml is left
    // behind.
    EXPECT_FALSE(QFileInfo::exists(bookinfo));
    // The whole step stops at the same point, and the step counter stays at 0, since it only moves
    // on after success.
    EXPECT_FALSE(step.doExport());
    EXPECT_EQ(step.currentStep(), 0u);
}

TEST_F(ConfigExportTest, WriteFailuresNameTheirFile)
{
    struct Case
    {
        const char *blocked; // made a folder so that the file cannot be written
        // Calls a single writer, so that each failure is seen on its own and not hidden by one
        // before it in doExport().
        std::function<bool(BWFlashConfigExport &)> write;
        const char *message;
    };
    const QList<Case> cases = {
        {"data/bookinfo.xml", [](BWFlashConfigExport &s) { return s.writeBookInfo(); }, "Write bookinfo error"},
        {"data/issues.xml", [](BWFlashConfigExport &s) { return s.writeIssues(); }, "Write issues error"},
        {"data/languages/languages.xml", [](BWFlashConfigExport &s) { return s.writeLanguage(); },
         "Write languages error"},
        {"data/copyright.xml", [](BWFlashConfigExport &s) { return s.writeCopyright(); }, "Write copyright error"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.blocked);
        const QString blocked = templateFolder + QLatin1Char('/') + QLatin1String(tc.blocked);
        // A folder with the file's name blocks the write even for a user with all rights, which
        // taking away permissions would not. The inner folder also keeps it from being empty.
        ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
        BWFlashConfigExport step(project.get());
        EXPECT_FALSE(tc.write(step));
        // The step's own words, then the file and the system's reason.
        EXPECT_TRUE(step.error().startsWith(QLatin1String(tc.message) + QStringLiteral(": ")))
            << step.error().toStdString();
        EXPECT_TRUE(step.error().contains(blocked)) << step.error().toStdString();
        // This is the system's own English text for the error, so the check counts on a POSIX
        // system and on untranslated messages.
        EXPECT_TRUE(step.error().endsWith(QStringLiteral("Is a directory"))) << step.error().toStdString();
        EXPECT_EQ(step.info(), step.error());
        // Cleared away so that the next case finds its own file blocked and no other.
        QDir(blocked).removeRecursively();
    }

    // The languages folder comes with the template; it is not made here.
    const QString languages = templateFolder + QStringLiteral("/data/languages");
    QDir(languages).removeRecursively();
    BWFlashConfigExport step(project.get());
    EXPECT_FALSE(step.writeLanguage());
    EXPECT_EQ(step.error(), QStringLiteral("Write languages error: no folder ") + languages);
    // The failed call must not have made the folder on its way.
    EXPECT_FALSE(QFileInfo::exists(templateFolder + QStringLiteral("/data/languages")));
}

// ---- the other data files ----------------------------------------------------------

TEST_F(ConfigExportTest, IssuesLanguagesAndCopyright)
{
    // The children are taken by value and moved into the item, so nested calls build a tree from
    // the inside out.
    const auto issue = [](const QString &title, const QString &url, std::vector<BWIssuesItemPtr> children = {}) {
        auto item = std::make_shared<BWIssuesItem>();
        item->setTitle(title);
        item->setPageURL(url);
        item->setChildren(std::move(children));
        return item;
    };
    // Three levels under "2025" and none under "2026", so the writer has to go down into children
    // of children. The ampersand must come back unharmed from an attribute.
    config()->issues() = {issue("2025", "http://a.example/2025",
                                {issue("Spring & Summer", "http://a.example/s", {issue("Deep", "d.html")})}),
                          issue("2026", "http://a.example/2026")};
    // The table maps a language's name to its code. A QHash has no fixed order, so the expected
    // order is built from langOrder().
    const QHash<QString, QString> &languages = config()->languags();
    ASSERT_GE(languages.size(), 2);
    // The second language and not the first, so a writer that simply marks the first one would be
    // found out. The size check above makes sure there is a second.
    const QString chosen = config()->langOrder().at(1);
    config()->setDefaultLang(chosen);
    // Two hard cases in one text: "]]>" would end the CDATA section early and so has to be divided
    // over two, and the character 0x02 is not allowed in XML and is dropped.
    config()->setDescribeOfBook(QStringLiteral("Text with <tags> & a ]]> inside\x02."));
    BWFlashConfigExport step(project.get());
    ASSERT_TRUE(step.writeIssues());
    ASSERT_TRUE(step.writeLanguage());
    ASSERT_TRUE(step.writeCopyright());

    const QString issues = templateFolder + QStringLiteral("/data/issues.xml");
    ASSERT_TRUE(wellFormed(issues));
    EXPECT_EQ(xpath(issues, QStringLiteral("count(/issues/issue)")), QStringLiteral("2"));
    EXPECT_EQ(xpath(issues, QStringLiteral("string(/issues/issue[1]/issue/@title)")),
              QStringLiteral("Spring & Summer"));
    // The item on the third level; its relative address d.html is written as given.
    EXPECT_EQ(xpath(issues, QStringLiteral("string(/issues/issue[1]/issue/issue/@url)")), QStringLiteral("d.html"));
    EXPECT_EQ(xpath(issues, QStringLiteral("string(/issues/issue[2]/@url)")), QStringLiteral("http://a.example/2026"));
    EXPECT_EQ(attributeOrder(issues, QStringLiteral("issue")), (QStringList{"title", "url"}));

    const QString langs = templateFolder + QStringLiteral("/data/languages/languages.xml");
    ASSERT_TRUE(wellFormed(langs));
    QStringList codes;
    for (const QString &name : config()->langOrder())
        codes << languages.value(name);
    QStringList written;
    for (qsizetype i = 1; i <= languages.size(); ++i)
        written << xpath(langs, QStringLiteral("string(/languages/language[%1]/@content)").arg(i));
    EXPECT_EQ(written, codes) << "the table's own order";
    EXPECT_EQ(xpath(langs, QStringLiteral("count(/languages/language)")), QString::number(languages.size()));
    EXPECT_EQ(xpath(langs, QStringLiteral("string(/languages/language[@default]/@content)")), languages.value(chosen));
    EXPECT_EQ(xpath(langs, QStringLiteral("string(/languages/language[@default]/@default)")), QStringLiteral("yes"));
    // Only the chosen language has the attribute at all; the others are not marked with a "no".
    EXPECT_EQ(xpath(langs, QStringLiteral("count(//@default)")), QStringLiteral("1"));

    const QString copyright = templateFolder + QStringLiteral("/data/copyright.xml");
    ASSERT_TRUE(wellFormed(copyright));
    // string() joins neighbouring CDATA sections, so a reader gets the text back in one piece,
    // without the 0x02.
    EXPECT_EQ(xpath(copyright, QStringLiteral("string(/copyright)")),
              QStringLiteral("Text with <tags> & a ]]> inside."));
    // The parser hides whether the text was escaped or in CDATA, so this looks at the bytes.
    EXPECT_TRUE(readFile(copyright).contains("<![CDATA[Text with <tags>"));
}

// ---- the whole step ----------------------------------------------------------------

TEST_F(ConfigExportTest, WholeStepWritesEveryFileInOrder)
{
    // More than the book has: page 12 of ten is taken as 10. The viewer's HTML page counts from 0,
    // so the same start page appears as start=10 and as page=9.
    config()->setStartPageNumber(12);
    config()->setMobileSupport(true);
    config()->setViewType(0);
    // A null title is turned into an empty one by the step. The two compare as equal in Qt, which
    // is why isNull() is checked as well.
    config()->setBookTitle(QString());
    // A leftover of another theme. It has to be gone afterwards, so the theme folder is replaced
    // and not just copied over.
    writeFile(templateFolder + QStringLiteral("/content/images/theme/stale.png"), "old");
    BWFlashConfigExport step(project.get());
    EXPECT_EQ(step.maxStep(), 1u);
    ASSERT_TRUE(step.doExport()) << step.error().toStdString();
    EXPECT_EQ(step.currentStep(), 1u);
    EXPECT_EQ(config()->bookTitle(), QString(""));
    EXPECT_FALSE(config()->bookTitle().isNull());
    for (const char *file :
         {"data/bookinfo.xml", "data/issues.xml", "data/languages/languages.xml", "data/copyright.xml"})
        EXPECT_TRUE(wellFormed(templateFolder + QLatin1Char('/') + QLatin1String(file))) << file;
    // View type 0 takes fmain.swf; the second run further down has type 1 and gets smain.swf.
    EXPECT_EQ(readFile(templateFolder + QStringLiteral("/main.swf")), QByteArray("book view"));
    EXPECT_FALSE(QFileInfo::exists(templateFolder + QStringLiteral("/content/images/theme/stale.png")));
    EXPECT_EQ(readFile(templateFolder + QStringLiteral("/content/images/theme/theme.xml")),
              readFile(bundle + QStringLiteral("/theme/Harbour/theme.xml")));
    // data.js comes last and repeats the files written before it.
    const QByteArray script = readFile(templateFolder + QStringLiteral("/data/data.js"));
    EXPECT_TRUE(script.contains("var bookinfo='"));
    EXPECT_TRUE(script.contains("var copyright='"));

    const QString index = QString::fromUtf8(readFile(templateFolder + QStringLiteral("/index.html")));
    EXPECT_TRUE(index.startsWith(QStringLiteral("<title></title><script type=\"text/javascript\"> var errorName")));
    EXPECT_TRUE(index.contains(QStringLiteral("var url= \"html5.html?page=9\";"))) << index.toStdString();
    // Compares the rest of the filled-in line: the page width of 400, then the address of the HTML
    // page and its number, both for page 10.
    EXPECT_TRUE(index.endsWith(QStringLiteral("</script> start=10 w=400 h5=html5.html?page=9 n=9")))
        << index.toStdString();
    // The fixed script is held to its length, so any edit to it, even a blank, needs this number
    // changed with it.
    EXPECT_EQ(BWFlashConfigExport::mobileRedirectScript().size(), 955);

    // The presentation view on the next run, and a page without mobile support.
    config()->setViewType(1);
    // Without mobile support the script's placeholder is replaced by nothing, and the two HTML5
    // placeholders stay in the page as they are. Title, start page and width are still filled in.
    config()->setMobileSupport(false);
    config()->setStartPageNumber(3);
    config()->setBookTitle(QStringLiteral("Tides"));
    // The second run starts from the untouched index.htmlbak and overwrites the index.html and
    // main.swf of the first.
    BWFlashConfigExport again(project.get());
    ASSERT_TRUE(again.doExport());
    EXPECT_EQ(readFile(templateFolder + QStringLiteral("/main.swf")), QByteArray("presentation view"));
    EXPECT_EQ(QString::fromUtf8(readFile(templateFolder + QStringLiteral("/index.html"))),
              QStringLiteral("<title>Tides</title> start=3 w=400 h5=HTML5StartPage n=ThisIsPageNumber"));
}

TEST_F(ConfigExportTest, IndexPageKeepsTheTemplatesEncoding)
{
    // The single byte E9 is an accented e in Latin-1 but not valid UTF-8 at this place, so the
    // page has to be read and written as Latin-1.
    QByteArray latin1 = "<title>ThisisTitle</title> caf\xE9 ThisisStartNum";
    writeFile(templateFolder + QStringLiteral("/index.htmlbak"), latin1);
    config()->setBookTitle(QString::fromUtf8("R\xC3\xA9sum\xC3\xA9"));
    config()->setStartPageNumber(2);
    BWFlashConfigExport step(project.get());
    ASSERT_TRUE(step.writeIndexPage());
    // The title was set from UTF-8, where the letter takes two bytes; in this page it must come
    // out as the one byte E9, like the letter that was there before.
    EXPECT_EQ(readFile(templateFolder + QStringLiteral("/index.html")),
              QByteArray("<title>R\xE9sum\xE9</title> caf\xE9 2"));

    // The template page is the only source of index.html, so without it the writer has to fail
    // instead of leaving the page out.
    QFile::remove(templateFolder + QStringLiteral("/index.htmlbak"));
    BWFlashConfigExport missing(project.get());
    EXPECT_FALSE(missing.writeIndexPage());
    EXPECT_TRUE(missing.error().startsWith(QStringLiteral("load index.htmlbak error ")))
        << missing.error().toStdString();
}

// The start page's picture the page may ask for early: only the medium one of a book that has
// medium pictures and no password, with its page's size.
TEST_F(ConfigExportTest, IndexPageNamesTheStartPagesMediumPictureOnlyWhereThereIsOne)
{
    // The full stop marks where the placeholder ended, so an empty replacement can be told from
    // one with blanks left over.
    writeFile(templateFolder + QStringLiteral("/index.htmlbak"), "first=ThisisFirstPicture.");
    struct Case
    {
        bool mobileSupport;
        bool password;
        int startPage;
        QString expected;
    };
    // The start page is counted from 1 and the list from 0, so page 3 is the entry at 2.
    const QString third = project->pages().at(2)->name();
    // The medium picture is named after the page with .jpg, although the source was a PNG,
    // followed by the page's width and height. The second row lacks the medium pictures and the
    // third has a password; in both the placeholder is replaced by nothing.
    const std::vector<Case> cases{
        {true, false, 3, QStringLiteral("first=content/medium/%1.jpg 400 300.").arg(third)},
        {false, false, 1, QStringLiteral("first=.")},
        {true, true, 1, QStringLiteral("first=.")},
    };
    for (const Case &c : cases) {
        config()->setMobileSupport(c.mobileSupport);
        config()->setEnableProtectionPassword(c.password);
        config()->setStartPageNumber(c.startPage);
        BWFlashConfigExport step(project.get());
        ASSERT_TRUE(step.writeIndexPage());
        EXPECT_EQ(QString::fromUtf8(readFile(templateFolder + QStringLiteral("/index.html"))), c.expected)
            << c.mobileSupport << c.password;
    }
}

TEST_F(ConfigExportTest, MissingViewerMovieOrThemeFolderFailsTheStep)
{
    QFile::remove(templateFolder + QStringLiteral("/smain.swf"));
    // View type 2 takes the presentation movie as type 1 does, so without smain.swf the step
    // fails.
    config()->setViewType(2);
    BWFlashConfigExport noMovie(project.get());
    EXPECT_FALSE(noMovie.doExport());
    EXPECT_TRUE(noMovie.error().startsWith(QStringLiteral("copy presentation error ")))
        << noMovie.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(templateFolder + QStringLiteral("/index.html"))) << "stopped before the start page";

    // The same for the book view, whose error names the other movie.
    QFile::remove(templateFolder + QStringLiteral("/fmain.swf"));
    config()->setViewType(0);
    BWFlashConfigExport noBookMovie(project.get());
    EXPECT_FALSE(noBookMovie.doExport());
    EXPECT_TRUE(noBookMovie.error().startsWith(QStringLiteral("copy fmain error ")))
        << noBookMovie.error().toStdString();

    // The theme folder disappears after bookinfo.xml was written.
    writeFile(templateFolder + QStringLiteral("/fmain.swf"), "book view");
    // One step object for both calls: the theme is loaded while its folder is still there, so the
    // failure comes from copying the files and not from loading.
    BWFlashConfigExport theme(project.get());
    ASSERT_TRUE(theme.writeBookInfo());
    QDir(bundle + QStringLiteral("/theme/Harbour")).removeRecursively();
    log::Capture log;
    EXPECT_FALSE(theme.writeTheme());
    // The log line is written before the copying starts, so it is there although the copy fails.
    EXPECT_TRUE(log.contains(QStringLiteral("Save theme config: Harbour")));
    // The message names source and target first and then the reason. Here that is the missing
    // source folder, which therefore appears twice.
    EXPECT_EQ(theme.error(), QStringLiteral("Copy theme files error, %1/theme/Harbour, %2/content/images/theme: "
                                            "no folder %1/theme/Harbour")
                                 .arg(bundle, templateFolder));
}

} // namespace
