// The book settings record: the values of a new record and of a file that lacks keys,
// what survives writing and reading, the file's keys and forms as another reader sees
// them, values stored in a neighbouring form, the table of settings (look-ups by key,
// copies, comparisons), the "DpiChanged" posts, change signals, the language table and
// the version text.
#include "model/projectconfig.h"
#include "model/share.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/notifications.h"

#include "settings_testing.h"
#include "support/testenv.h"

#include <QMetaProperty>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::archive;

namespace {

// A record that claims to be the book settings and writes whatever the test wants.
class HandWrittenSettings : public Coding
{
public:
    // May be left empty; encodeWithCoder then writes no key at all, which is how the tests get a
    // file without keys.
    std::function<void(KeyedArchiver &)> write;
    // The reader finds the class through this name, so the hand-written keys are decoded by
    // BWProjectConfig and not by this class.
    QString archiveClassName() const override { return QStringLiteral("BWProjectConfig"); }
    void encodeWithCoder(KeyedArchiver &c) const override
    {
        if (write)
            write(c);
    }
    // Stays empty because this record is only written; what comes back from the archive is a
    // BWProjectConfig.
    void initWithCoder(KeyedUnarchiver &) override {}
};

// Builds a binary archive in memory from the keys that the given function writes, then decodes it
// as book settings. The function runs while the record is being encoded, so anything it captures
// by reference is up to date when this returns. An empty function gives a record without keys.
BWProjectConfigPtr readHandWritten(std::function<void(KeyedArchiver &)> write)
{
    auto record = std::make_shared<HandWrittenSettings>();
    record->write = std::move(write);
    KeyedArchiver archiver;
    // The record has to sit under the key "root", with the class name above, for fromArchiveData
    // to take it as the settings.
    archiver.encodeObject(QStringLiteral("root"), record);
    return BWProjectConfig::fromArchiveData(archiver.finish(Format::Binary));
}

// Counts the "DpiChanged" posts while it lives.
struct DpiPosts
{
    int count = 0;
    // Declared after count, so it is destroyed first and the callback cannot outlive the counter
    // it increments. The callback holds this, so an object of this type must stay where it was
    // made.
    ObserverGuard guard;
    DpiPosts()
    {
        // No particular record is named here, so posts from a record that is created later, inside
        // fromArchiveData for example, are counted too.
        guard.add(notes::DpiChanged, nullptr, [this](const Notification &) { ++count; });
    }
};

// Every plain field, as a Qt property of the record.
std::vector<QMetaProperty> plainFields()
{
    // The tests walk the fields through the meta-object, so a newly added property is checked
    // without being listed by hand. Colours and lists are not covered by this walk; the tests
    // compare those one by one.
    const QMetaObject &mo = BWProjectConfig::staticMetaObject;
    std::vector<QMetaProperty> out;
    // Starting at propertyOffset leaves out the properties inherited from QObject, such as
    // objectName, which are not settings.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        out.push_back(mo.property(i));
    return out;
}

// Expected value of a field; a string is also checked for being nil (null) or not.
void expectField(const BWProjectConfig &config, const QMetaProperty &p, const QVariant &expected)
{
    SCOPED_TRACE(p.name());
    const QVariant actual = p.read(&config);
    if (p.typeId() == QMetaType::QString) {
        EXPECT_EQ(actual.toString(), expected.toString());
        // Qt's == treats a null QString and an empty one as equal, so nil and "" can be told apart
        // only by comparing isNull as well.
        EXPECT_EQ(actual.toString().isNull(), expected.toString().isNull());
    } else {
        EXPECT_EQ(actual, expected) << actual.toString().toStdString() << " vs " << expected.toString().toStdString();
    }
}

// Gives the plain default in the type of the property. The default branch stands for strings and
// returns a null QString, meaning nil and not "". A property of some further type would also end
// up there and needs its own case.
QVariant zeroOf(const QMetaProperty &p)
{
    switch (p.typeId()) {
    case QMetaType::Bool:
        return false;
    case QMetaType::Int:
        return 0;
    case QMetaType::UInt:
        return 0u;
    case QMetaType::Float:
        return 0.0f;
    default:
        return QString();
    }
}

// The fields whose new or missing value is not NO, 0 or nil.
struct Fallbacks
{
    // The property name, not the archive key. The two can differ: the property clickToZoom is
    // stored under "ClickToZoom".
    const char *field;
    QVariant fresh;   // a new record
    QVariant missing; // a file without the key
};
// A field that is not listed is expected to be NO, 0 or nil in both columns. The columns are
// separate because a new record and a file without the key can disagree: defaultZoom is 0 in a new
// record but 2 when the key is missing, and topAdPosition is nil in one and "Left" in the other.
// For strings, QString() and "" are different expectations.
const Fallbacks kFallbacks[] = {
    {"lastPublishBookName", QStringLiteral(""), QStringLiteral("")},
    {"lastPublishPath", QStringLiteral(""), QStringLiteral("")},
    {"mobileSupport", false, true},
    {"defaultZoom", 0u, 2u},
    {"navigationMode", 0u, 1u},
    {"hideInstroductionWhenBookOpen", false, true},
    {"thicknessAuto", true, true},
    {"thicknessValue", 50, 50},
    {"bookmarkWidth", 18, 18},
    {"bookmarkHeight", 150, 150},
    {"bookmarkFontSize", 10, 10},
    {"bgOfHorizontalToolbarType", 1, 1},
    {"autoHideToolbarOnFullScreen", true, true},
    {"showVerticalToolbar", true, true},
    {"showZoomBox", true, true},
    {"leftToolbarHideAfterZoom", true, true},
    {"bottomToolbarHideAfterZoom", true, true},
    {"useDefaultIntroURL", true, true},
    {"companyEmail", QStringLiteral(""), QStringLiteral("")},
    {"bookSize", 10, 10},
    {"showZoomTip", false, true},
    {"showFlipTip", false, true},
    {"showThumbnailBar", false, true},
    {"topAdPosition", QString(), QStringLiteral("Left")},
    {"rightAdPosition", QString(), QStringLiteral("Top")},
    {"bgPosition", QString(), QStringLiteral("Center")},
    {"lastSelectedThemeName", QString(), QStringLiteral("Default")},
    {"zoomMode", QString(), QStringLiteral("normal")},
    {"describeOfBook", QString(), QStringLiteral("")},
};

// Checks a whole record against one column of kFallbacks: the plain fields in the loop, then the
// colours, lists and language table by hand. missingColumn is true for a record read from a file
// without keys and false for a new one.
void expectFallbacks(const BWProjectConfig &config, bool missingColumn)
{
    for (const QMetaProperty &p : plainFields()) {
        // Starts from the plain zero of the type and lets a table row replace it, so only the
        // exceptions need a row.
        QVariant expected = zeroOf(p);
        for (const Fallbacks &f : kFallbacks)
            if (qstrcmp(f.field, p.name()) == 0)
                expected = missingColumn ? f.missing : f.fresh;
        expectField(config, p, expected);
    }
    // The tooltip colours have the same default in both columns. The window colour does not: a
    // missing key gives a grey of 69/255, about 0.27 in each channel, while a new record has no
    // window colour at all.
    const Color white = Color::calibratedRGB(1, 1, 1), black = Color::calibratedRGB(0, 0, 0);
    EXPECT_EQ(config.tooltipFrontColor(), white);
    EXPECT_EQ(config.tooltipBgColor(), black);
    if (missingColumn)
        EXPECT_EQ(config.windowColor(), Color::calibratedRGB(69.0 / 255, 69.0 / 255, 69.0 / 255));
    else
        EXPECT_FALSE(config.windowColor());
    EXPECT_FALSE(config.bgColor());
    EXPECT_FALSE(config.defaultRollOverColor());
    EXPECT_FALSE(config.defaultRollOutColor());
    EXPECT_TRUE(config.issues().empty());
    EXPECT_TRUE(config.ftpHosts().empty());
    EXPECT_TRUE(config.topAdBanner().empty());
    EXPECT_TRUE(config.rightAdBanner().empty());
    EXPECT_EQ(config.langOrder().size(), 19);
}

// Sets every field to a value that differs from its new and its missing value.
void fillEveryField(BWProjectConfig &config)
{
    // Counts every property, whatever its type, so that each number depends on the position of its
    // field. If two numeric fields were swapped while writing or reading, their values would no
    // longer match.
    int n = 0;
    for (const QMetaProperty &p : plainFields()) {
        ++n;
        const QString name = QString::fromLatin1(p.name());
        QVariant missing = zeroOf(p);
        for (const Fallbacks &f : kFallbacks)
            if (name == QLatin1String(f.field))
                missing = f.missing;
        switch (p.typeId()) {
        case QMetaType::Bool:
            // Flips the missing value, not the new one. For a flag whose two defaults differ the
            // result equals the new value: showZoomTip is NO when new and YES when missing, so it
            // is set to NO here.
            p.write(&config, !missing.toBool());
            break;
        case QMetaType::Int:
            // Depends on the order of the properties: the third one, if an int, gets 103. The test
            // EveryKeyWithAnotherValueSurvivesSavingToAFileAndReading checks that no result
            // happens to equal the missing value, for instance the 150 of bookmarkHeight.
            p.write(&config, 100 + n);
            break;
        case QMetaType::UInt:
            // defaultZoom needs its own value because a stored number above 6 reads back as 2. 5
            // is within the range and differs from both the new value 0 and the missing value 2.
            p.write(&config, name == QLatin1String("defaultZoom") ? 5u : uint(200 + n));
            break;
        case QMetaType::Float:
            // Steps of 1/64 are exact in binary, so the value survives a trip through float or
            // double unchanged and can be compared with ==. For n = 10 it is 0.25 + 0.15625 =
            // 0.40625.
            p.write(&config, 0.25f + float(n) / 64.0f);
            break;
        default:
            // Includes the field name, so a string that lands in the wrong field shows up. The
            // password becomes "value of protectionPassword", which a later test looks for.
            p.write(&config, QStringLiteral("value of ") + name);
            break;
        }
    }
    // The colours mix calibrated RGB, device RGB with an alpha of 0.5, and calibrated white, so
    // the round trip has to keep the colour space and the alpha as well as the channels.
    config.setDefaultRollOverColor(Color::calibratedRGB(0.5, 0.25, 0.125));
    config.setDefaultRollOutColor(Color::deviceRGB(0.1, 0.2, 0.3, 0.5));
    config.setBgColor(Color::calibratedWhite(0.75));
    config.setTooltipFrontColor(Color::calibratedRGB(1, 0, 0));
    config.setTooltipBgColor(Color::calibratedRGB(0, 1, 0));
    config.setWindowColor(Color::calibratedRGB(1, 0, 0));

    auto issue = std::make_shared<BWIssuesItem>();
    issue->setTitle(QStringLiteral("2024"));
    auto month = std::make_shared<BWIssuesItem>();
    month->setTitle(QStringLiteral("March"));
    month->setPageURL(QStringLiteral("http://example.com/2024/03"));
    issue->children().push_back(month);
    // The second issue is left untouched on purpose: it shows that the title a new issue starts
    // with, "issues title", also comes back from an archive.
    config.setIssues({issue, std::make_shared<BWIssuesItem>()});

    auto banner = std::make_shared<BWAdBanner>();
    banner->setImageFile(QStringLiteral("/pictures/top.png"));
    banner->setUrl(QStringLiteral("http://example.com/top"));
    banner->setDuration(9);
    config.setTopAdBanner({banner});
    auto right = std::make_shared<BWAdBanner>();
    right->setDuration(3);
    // A copy and not the same pointer, so the two banner lists do not share a record and a change
    // to one list's banner leaves the other list alone.
    config.setRightAdBanner({right, banner->copy()});

    auto host = std::make_shared<BWFTPHost>();
    host->setName(QStringLiteral("site"));
    host->setAddress(QStringLiteral("ftp.example.com"));
    host->setRemoteFolder(QStringLiteral("/books"));
    host->setPort(2121);
    config.setFtpHosts({host});
}

} // namespace

TEST(BWProjectConfig, NewRecordHoldsTheBuiltInDefaults)
{
    BWProjectConfig config;
    expectFallbacks(config, false);
}

TEST(BWProjectConfig, FileWithoutKeysGivesTheMissingValuesAndPostsTwice)
{
    // Has to exist before the reading, because the posts are sent while the archive is being
    // decoded.
    DpiPosts posts;
    const auto config = readHandWritten({});
    ASSERT_TRUE(config);
    expectFallbacks(*config, true);
    // Fits what the setter tests below show: setting pdfDPI and imageQuality posts even when the
    // value stays the same, while smoothing posts only on a change, and here it stays off.
    EXPECT_EQ(posts.count, 2);
}

TEST(BWProjectConfig, EveryFieldSurvivesWritingAndReading)
{
    // Comes before the record is filled and written, because the filled record holds a password,
    // and passwords are kept in the credential store and not in the archive.
    test::useTestCredentialStore();
    BWProjectConfig written;
    fillEveryField(written);
    // Goes through bytes in memory. Reading from a file is a separate path with a different result
    // for the password, and is tested further down.
    const auto read = BWProjectConfig::fromArchiveData(written.archiveData());
    ASSERT_TRUE(read);

    for (const QMetaProperty &p : plainFields()) {
        const QString name = QString::fromLatin1(p.name());
        // Two fields cannot come back as written and are taken out of the general comparison. The
        // password is not part of the archive, so it is nil here. mobileSupport was filled with
        // NO, the opposite of its missing value, but reads as YES.
        if (name == QLatin1String("protectionPassword"))
            EXPECT_TRUE(read->protectionPassword().isNull()) << "the password must not be in the archive";
        else if (name == QLatin1String("mobileSupport"))
            EXPECT_TRUE(read->mobileSupport());
        else
            expectField(*read, p, p.read(&written));
    }
    EXPECT_EQ(read->defaultRollOverColor(), written.defaultRollOverColor());
    EXPECT_EQ(read->defaultRollOutColor(), written.defaultRollOutColor());
    EXPECT_EQ(read->bgColor(), written.bgColor());
    EXPECT_EQ(read->tooltipFrontColor(), written.tooltipFrontColor());
    EXPECT_EQ(read->tooltipBgColor(), written.tooltipBgColor());
    // Compared with the literal red that was stored, so falling back to the grey of a missing key
    // would be noticed.
    EXPECT_EQ(read->windowColor(), Color::calibratedRGB(1, 0, 0));

    // The sizes are asserted, not just expected: a failed ASSERT ends the test, so the indexing
    // that follows does not reach past the end of a short list.
    ASSERT_EQ(read->issues().size(), 2u);
    EXPECT_EQ(read->issues()[0]->title(), QStringLiteral("2024"));
    ASSERT_EQ(read->issues()[0]->children().size(), 1u);
    EXPECT_EQ(read->issues()[0]->children()[0]->pageURL(), QStringLiteral("http://example.com/2024/03"));
    EXPECT_EQ(read->issues()[1]->title(), QStringLiteral("issues title"));
    ASSERT_EQ(read->topAdBanner().size(), 1u);
    EXPECT_EQ(read->topAdBanner()[0]->imageFile(), QStringLiteral("/pictures/top.png"));
    EXPECT_EQ(read->topAdBanner()[0]->duration(), 9u);
    ASSERT_EQ(read->rightAdBanner().size(), 2u);
    EXPECT_EQ(read->rightAdBanner()[0]->duration(), 3u);
    EXPECT_EQ(read->rightAdBanner()[1]->url(), QStringLiteral("http://example.com/top"));
    ASSERT_EQ(read->ftpHosts().size(), 1u);
    EXPECT_EQ(read->ftpHosts()[0]->address(), QStringLiteral("ftp.example.com"));
    EXPECT_EQ(read->ftpHosts()[0]->port(), 2121);
    EXPECT_EQ(read->ftpHosts()[0]->remoteFolder(), QStringLiteral("/books"));
}

// Checks the file format itself and not just the round trip. If writer and reader changed a key or
// a form together, the round trip would still pass, but files saved earlier would no longer be
// understood; comparing with a fixed list catches that.
TEST(BWProjectConfig, AnotherReaderFindsEveryKeyInOrderInItsForm)
{
    test::useTestCredentialStore();
    const QString path = test::makeTempFolder(QStringLiteral("forms")) + QStringLiteral("/book.bwcfg");
    BWProjectConfig config;
    fillEveryField(config);
    // Replaces the value from fillEveryField with a distinctive text that can be searched for in
    // the raw bytes of the file at the end of the test.
    config.setProtectionPassword(QStringLiteral("pw-never-in-files"));
    ASSERT_TRUE(config.writeToFile(path));

    const QJsonObject summary = test::settingsFileRecords(path);
    EXPECT_EQ(summary[QStringLiteral("format")].toString(), QStringLiteral("binary"));
    EXPECT_EQ(summary[QStringLiteral("root")].toString(), QStringLiteral("BWProjectConfig"));
    const test::StoredRecord stored = test::storedRecord(summary, QStringLiteral("BWProjectConfig"));

    // Both the order and the spelling of the rows count. "int" and "bool" are plain values in the
    // record, while "number(int)" and "number(bool)" are number objects. There are 133 rows, which
    // is the 134 settings of the table less protectionPassword, which is not written.
    const std::pair<const char *, const char *> expected[] = {
        {"bookTitle", "string"},
        {"viewType", "int"},
        {"gutterShadow", "bool"},
        {"rtlDirection", "bool"},
        {"flipSpeed", "int"},
        {"pdfDPI", "int"},
        {"imageQuality", "int"},
        {"importTableOfContent", "bool"},
        {"importLink", "bool"},
        {"defaultRollOverOpacity", "real"},
        {"defaultRollOutOpacity", "real"},
        {"defaultRollOverColor", "colour"},
        {"defaultRollOutColor", "colour"},
        {"defaultLinkText", "string"},
        {"defaultLang", "string"},
        {"startPageNumber", "int"},
        {"enableSearch", "bool"},
        {"enableAutoFlip", "bool"},
        {"autoFlipSeconds", "int"},
        {"enableProtectionPassword", "bool"},
        {"enableAnalyticsUA", "bool"},
        {"analyticsUA", "string"},
        {"enableAudio", "bool"},
        {"enableBgMusic", "bool"},
        {"enableFlipSound", "bool"},
        {"backgroundMusic", "string"},
        {"enableBgImage", "bool"},
        {"bgColor", "colour"},
        {"bgImage", "string"},
        {"showTableOfContent", "bool"},
        {"showToolbarBackground", "bool"},
        {"showThumbView", "bool"},
        {"showShareThisBook", "bool"},
        {"showShareOnSN", "bool"},
        {"showPrint", "bool"},
        {"showSaveAsPDF", "bool"},
        {"enableDownloadPDFFile", "bool"},
        {"enableDownloadOffline", "bool"},
        {"enableDownloadZIP", "bool"},
        {"enableDownloadEXE", "bool"},
        {"showIssues", "bool"},
        {"showSettings", "bool"},
        {"showAboutUs", "bool"},
        {"showInfomation", "bool"},
        {"showZoom", "bool"},
        {"showAutoFlip", "bool"},
        {"showSearch", "bool"},
        {"showBookmark", "bool"},
        {"showNotes", "bool"},
        {"showHighlight", "bool"},
        {"showFullscreen", "bool"},
        {"fullscreenWenLoading", "bool"},
        {"showHelp", "bool"},
        {"downloadPDFFile", "string"},
        {"infomation", "string"},
        {"showLoadingLogo", "bool"},
        {"showAdBanner", "bool"},
        {"showBrandingLogo", "bool"},
        {"showIntroduction", "bool"},
        {"brandingLogoFile", "string"},
        {"brandingLogoURL", "string"},
        {"loadingLogoFile", "string"},
        {"adBannerURL", "string"},
        {"adBannerFile", "string"},
        {"introductionFile", "string"},
        {"introductionURL", "string"},
        {"bookAuthor", "string"},
        {"companyName", "string"},
        {"companyTel", "string"},
        {"companyURL", "string"},
        {"companyLogo", "string"},
        {"companyAddress", "string"},
        {"showCopyrightOnAbout", "bool"},
        {"lastSettingPageIndex", "int"},
        {"issues", "list"},
        {"lastPublishBookName", "string"},
        {"lastPublishPath", "string"},
        {"mobileSupport", "bool"},
        {"createSelfExecute", "bool"},
        {"createApp", "bool"},
        {"ftpHosts", "list"},
        {"topAdBannerMode", "int"},
        {"rightAdBannerMode", "int"},
        {"topAdBanner", "list"},
        {"rightAdBanner", "list"},
        {"showWelcome", "bool"},
        {"showAdOnTop", "bool"},
        {"showAdOnRight", "bool"},
        {"lastHostIndex", "int"},
        {"showBack", "bool"},
        {"showForward", "bool"},
        {"defaultZoom", "number(int)"},
        {"navigationMode", "number(int)"},
        {"zoomInPageAfterLoaded", "bool"},
        {"ClickToZoom", "number(int)"},
        {"hardCover", "bool"},
        {"hideInstroductionWhenBookOpen", "number(bool)"},
        {"enableVectorGraphics", "number(bool)"},
        {"smoothTextAndLineArt", "number(bool)"},
        {"exportEPub", "number(bool)"},
        {"exportMOBI", "number(bool)"},
        {"thicknessAuto", "number(bool)"},
        {"thicknessValue", "number(int)"},
        {"bookmarkWidth", "number(int)"},
        {"bookmarkHeight", "number(int)"},
        {"bookmarkFontSize", "number(int)"},
        {"showBGofHorizontalToolbar", "number(bool)"},
        {"bgOfHorizontalToolbarType", "number(int)"},
        {"autoHideToolbarOnFullScreen", "number(bool)"},
        {"showVerticalToolbar", "number(bool)"},
        {"audioEnable", "number(bool)"},
        {"limitTo100Zoom", "number(bool)"},
        {"mouseWheelZoom", "number(bool)"},
        {"showZoomBox", "number(bool)"},
        {"leftToolbarHideAfterZoom", "number(bool)"},
        {"bottomToolbarHideAfterZoom", "number(bool)"},
        {"useDefaultIntroURL", "number(bool)"},
        {"companyEmail", "string"},
        {"bookSize", "number(int)"},
        {"tooltipFrontColor", "colour"},
        {"tooltipBgColor", "colour"},
        {"showZoomTip", "number(bool)"},
        {"showFlipTip", "number(bool)"},
        {"showThumbnailBar", "number(bool)"},
        {"topAdPosition", "string"},
        {"rightAdPosition", "string"},
        {"bgPosition", "string"},
        {"closeVisible", "number(bool)"},
        {"windowColor", "colour"},
        {"lastSelectedThemeName", "string"},
        {"zoomMode", "string"},
        {"enableFlipArrow", "number(bool)"},
        {"describeOfBook", "string"},
    };
    // Must hold before the loop, which indexes stored.keys by row; with fewer keys than rows the
    // index would run past the end.
    ASSERT_EQ(stored.keys.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].first);
        // Compares by position and so checks the order. The form on the next line is looked up by
        // name, so a key that has merely moved still has its own form checked.
        EXPECT_EQ(stored.keys[qsizetype(i)], QString::fromLatin1(expected[i].first));
        EXPECT_EQ(stored.form(QString::fromLatin1(expected[i].first)), QString::fromLatin1(expected[i].second));
    }
    // The one stored name checked here that differs in case from its field: "ClickToZoom" holds
    // clickToZoom. Looking it up by the field name would not find it.
    EXPECT_EQ(stored.value(QStringLiteral("ClickToZoom")).toInt(), config.clickToZoom());
    // The password is checked twice, as a key of the decoded record and as text in the raw bytes,
    // which also covers places outside this record.
    EXPECT_FALSE(stored.fields.contains(QStringLiteral("protectionPassword")));
    EXPECT_FALSE(test::readFile(path).contains("pw-never-in-files"));
}

TEST(BWProjectConfig, NilValuesAreWrittenAsNil)
{
    const QString path = test::makeTempFolder(QStringLiteral("nil")) + QStringLiteral("/book.bwcfg");
    test::useTestCredentialStore();
    BWProjectConfig config; // strings and colours of a new record are nil
    ASSERT_TRUE(config.writeToFile(path));
    const test::StoredRecord stored =
        test::storedRecord(test::settingsFileRecords(path), QStringLiteral("BWProjectConfig"));
    // A nil is written as nil and not replaced by the value for a missing key: topAdPosition does
    // not turn into "Left" on saving.
    for (const char *key : {"bookTitle", "defaultRollOverColor", "windowColor", "topAdPosition", "describeOfBook"})
        EXPECT_EQ(stored.form(QString::fromLatin1(key)), QStringLiteral("nil")) << key;
    // lastPublishPath starts as "" and not as nil, so even in a new record it is stored as a
    // string.
    EXPECT_EQ(stored.form(QStringLiteral("lastPublishPath")), QStringLiteral("string"));
    EXPECT_EQ(stored.value(QStringLiteral("issues")).toArray().size(), 0);
}

// A value that cannot be used counts as if its key were missing. It neither makes the reading fail
// nor gets converted, so one bad key does not cost the user the other settings.
TEST(BWProjectConfig, AKeyOfAnotherFormTakesTheMissingValue)
{
    struct Case
    {
        // Names the property to look at, while the write function uses the archive key. They
        // differ for clickToZoom.
        const char *field;
        std::function<void(KeyedArchiver &)> write;
        QVariant expected;
    };
    const QString text = QStringLiteral("text");
    // Texts that look like numbers are not parsed: pdfDPI stored as "300" reads as 0. Numbers that
    // do not fit are refused too: -1 for the unsigned navigationMode gives 1, and 1e12 for
    // clickToZoom is beyond the 2147483647 of a 32-bit int and gives 0. The wrong form gives the
    // missing value and not plain zero: a 3 stored as topAdPosition reads as "Left".
    const Case cases[] = {
        {"showZoomTip", [&](KeyedArchiver &c) { c.encodeString(QStringLiteral("showZoomTip"), text); }, true},
        {"thicknessAuto", [&](KeyedArchiver &c) { c.encodeString(QStringLiteral("thicknessAuto"), text); }, true},
        {"bookmarkWidth", [&](KeyedArchiver &c) { c.encodeString(QStringLiteral("bookmarkWidth"), text); }, 18},
        {"navigationMode", [&](KeyedArchiver &c) { c.encodeColor(QStringLiteral("navigationMode"), Color()); }, 1u},
        {"gutterShadow", [&](KeyedArchiver &c) { c.encodeString(QStringLiteral("gutterShadow"), text); }, false},
        {"pdfDPI", [&](KeyedArchiver &c) { c.encodeString(QStringLiteral("pdfDPI"), QStringLiteral("300")); }, 0u},
        {"viewType", [&](KeyedArchiver &c) { c.encodeString(QStringLiteral("viewType"), QStringLiteral("1")); }, 0},
        {"navigationMode", [&](KeyedArchiver &c) { c.encodeNumberInt(QStringLiteral("navigationMode"), -1); }, 1u},
        {"clickToZoom", [&](KeyedArchiver &c) { c.encodeNumberDouble(QStringLiteral("ClickToZoom"), 1e12); }, 0},
        {"defaultRollOverOpacity",
         [&](KeyedArchiver &c) { c.encodeString(QStringLiteral("defaultRollOverOpacity"), text); }, 0.0f},
        {"topAdPosition", [&](KeyedArchiver &c) { c.encodeInt(QStringLiteral("topAdPosition"), 3); },
         QStringLiteral("Left")},
        {"companyEmail", [&](KeyedArchiver &c) { c.encodeBool(QStringLiteral("companyEmail"), true); },
         QStringLiteral("")},
        {"bookTitle", [&](KeyedArchiver &c) { c.encodeInt(QStringLiteral("bookTitle"), 3); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        const auto config = readHandWritten(c.write);
        ASSERT_TRUE(config);
        const QMetaObject &mo = BWProjectConfig::staticMetaObject;
        expectField(*config, mo.property(mo.indexOfProperty(c.field)), c.expected);
    }

    // The settings that are not properties need their own check. ftpHosts does hold a list here,
    // but its element is a string and not a host record, so the result is an empty list.
    const auto colours = readHandWritten([&](KeyedArchiver &c) {
        c.encodeString(QStringLiteral("tooltipFrontColor"), QStringLiteral("white"));
        c.encodeInt(QStringLiteral("windowColor"), 1);
        c.encodeString(QStringLiteral("issues"), text);
        c.encodeStringList(QStringLiteral("ftpHosts"), {text});
    });
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->tooltipFrontColor(), Color::calibratedRGB(1, 1, 1));
    EXPECT_EQ(colours->windowColor(), Color::calibratedRGB(69.0 / 255, 69.0 / 255, 69.0 / 255));
    EXPECT_TRUE(colours->issues().empty());
    EXPECT_TRUE(colours->ftpHosts().empty());
}

TEST(BWProjectConfig, DefaultZoomOutsideZeroToSixReadsAsTwo)
{
    struct Case
    {
        // nullopt means that the key is not written at all, which is different from a stored 0.
        std::optional<quint64> stored;
        quint32 expected;
    };
    // Covers both sides of the limit: 6 is kept and 7 becomes 2. A stored 0 stays 0, so it is not
    // mistaken for a missing key, and 4294967295, the largest 32-bit value, is treated like any
    // other number out of range.
    const Case cases[] = {{7, 2}, {4294967295u, 2}, {6, 6}, {0, 0}, {1, 1}, {std::nullopt, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : std::string("missing"));
        const auto config = readHandWritten([&](KeyedArchiver &a) {
            if (c.stored)
                a.encodeNumberUInt(QStringLiteral("defaultZoom"), *c.stored);
        });
        ASSERT_TRUE(config);
        EXPECT_EQ(config->defaultZoom(), c.expected);
    }
}

TEST(BWProjectConfig, MobileSupportReadsAsYesWhateverTheFileHolds)
{
    // The value false is the one that matters: the record writes NO and still reads as YES.
    for (bool stored : {false, true}) {
        BWProjectConfig written;
        written.setMobileSupport(stored);
        const auto read = BWProjectConfig::fromArchiveData(written.archiveData());
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->mobileSupport());
    }
}

TEST(BWProjectConfig, ReadingPostsDpiChangedTwiceAndOnceMoreForSmoothing)
{
    // A record starts with smoothing off, so reading NO changes nothing and leaves the two usual
    // posts, while reading YES is a change and adds a third.
    for (const auto &[smooth, expected] : {std::pair{false, 2}, std::pair{true, 3}}) {
        BWProjectConfig written;
        written.setSmoothTextAndLineArt(smooth);
        // The archive is made before the counter exists, so the post from switching smoothing on
        // in the written record is not counted, only those from reading.
        const QByteArray data = written.archiveData();
        DpiPosts posts;
        ASSERT_TRUE(BWProjectConfig::fromArchiveData(data));
        EXPECT_EQ(posts.count, expected) << "smoothTextAndLineArt " << smooth;
    }
}

TEST(BWProjectConfig, RenderingSettersPostDpiChanged)
{
    struct Case
    {
        const char *what;
        std::function<void(BWProjectConfig &)> act;
        int posts;
    };
    // There are two rules. pdfDPI and imageQuality post on every set, so 144 set twice gives two
    // posts. Smoothing posts only on a change, so setting NO on a new record gives none and
    // switching on and off gives two. Writing through the Qt property has to post as the setter
    // does.
    const Case cases[] = {
        {"pdfDPI set twice to the same value",
         [](BWProjectConfig &c) {
             c.setPdfDPI(144);
             c.setPdfDPI(144);
         },
         2},
        {"imageQuality set to its current value", [](BWProjectConfig &c) { c.setImageQuality(c.imageQuality()); }, 1},
        {"smoothing set to its current value", [](BWProjectConfig &c) { c.setSmoothTextAndLineArt(false); }, 0},
        {"smoothing switched on and off",
         [](BWProjectConfig &c) {
             c.setSmoothTextAndLineArt(true);
             c.setSmoothTextAndLineArt(false);
         },
         2},
        {"another setting",
         [](BWProjectConfig &c) {
             c.setShowZoom(true);
             c.setBookSize(3);
         },
         0},
        {"pdfDPI through its property", [](BWProjectConfig &c) { c.setProperty("pdfDPI", 72u); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BWProjectConfig config;
        // Created after the record, so only the posts caused by act are counted.
        DpiPosts posts;
        c.act(config);
        EXPECT_EQ(posts.count, c.posts);
    }
}

TEST(BWProjectConfig, SettersThatChangeAFieldSignalItsName)
{
    struct Case
    {
        std::function<void(BWProjectConfig &)> act;
        QStringList signalled;
    };
    // A signal needs a real change, judged strictly. The new lastPublishPath is "", so setting ""
    // is silent but setting nil is signalled. Calibrated black equals the default tooltip
    // background while device black does not. For pdfDPI this differs from the post: setting 0 on
    // a new record sends no signal, although the setter posts "DpiChanged" each time.
    const Case cases[] = {
        {[](BWProjectConfig &c) { c.setClickToZoom(1); }, {QStringLiteral("clickToZoom")}},
        {[](BWProjectConfig &c) { c.setClickToZoom(0); }, {}},
        {[](BWProjectConfig &c) { c.setLastPublishPath(QStringLiteral("")); }, {}},
        {[](BWProjectConfig &c) { c.setLastPublishPath(QString()); }, {QStringLiteral("lastPublishPath")}},
        {[](BWProjectConfig &c) { c.setTooltipBgColor(Color::calibratedRGB(0, 0, 0)); }, {}},
        {[](BWProjectConfig &c) { c.setTooltipBgColor(Color::deviceRGB(0, 0, 0)); },
         {QStringLiteral("tooltipBgColor")}},
        {[](BWProjectConfig &c) { c.setIssues({std::make_shared<BWIssuesItem>()}); }, {QStringLiteral("issues")}},
        {[](BWProjectConfig &c) { c.setProperty("enableBgImage", true); }, {QStringLiteral("enableBgImage")}},
        {[](BWProjectConfig &c) {
             c.setPdfDPI(0);
             c.setPdfDPI(300);
         },
         {QStringLiteral("pdfDPI")}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        BWProjectConfig config;
        QStringList signalled;
        QObject::connect(&config, &BWProjectConfig::changed, [&](const QString &field) { signalled << field; });
        cases[i].act(config);
        // The whole list is compared, so a repeated signal or an additional one fails the test as
        // well as a missing one.
        EXPECT_EQ(signalled, cases[i].signalled);
    }
}

TEST(BWProjectConfig, EveryRecordHasTheLanguageTable)
{
    // A stored language is a name from this table, not a code, so the spelling of the names is
    // part of the file format. "Geman" in a file has to find "deu" at the end of this test.
    const auto read = readHandWritten(
        [](KeyedArchiver &c) { c.encodeString(QStringLiteral("defaultLang"), QStringLiteral("Geman")); });
    ASSERT_TRUE(read);
    BWProjectConfig fresh;
    // Checks both ways a record comes into being. The hand-written file holds nothing but
    // defaultLang, so the table of the second record does not come from the file.
    for (const BWProjectConfig *config : {&fresh, read.get()}) {
        EXPECT_EQ(config->langOrder(),
                  QStringList({"English", "Japanese", "French", "Geman", "Spanish", "Portuguese", "Simplified Chinese",
                               "Traditional Chinese", "Dutch", "Russian", "Arabic", "Korean", "Italian", "Norwegian",
                               "Hebrew", "Swedish", "Danish", "Hugarian", "Turkish"}));
        QStringList codes;
        // Looks the codes up in the order of the names. A name without an entry would add an empty
        // code, visible as two spaces in a row in the joined text.
        for (const QString &name : config->langOrder())
            codes << config->languags().value(name);
        EXPECT_EQ(codes.join(QLatin1Char(' ')),
                  QStringLiteral("eng jpn fra deu esn ptg chs cht nld rus arb kor ita nor heb sve den hun tur"));
    }
    EXPECT_EQ(read->languags().value(read->defaultLang()), QStringLiteral("deu"));
}

TEST(BWProjectConfig, VersionStringFollowsTheEdition)
{
    test::BundleReset reset;
    struct Case
    {
        const char *identifier;
        const char *expected;
    };
    const Case cases[] = {
        {"com.bramwick", "5.2.1.77 32-bit Edition"},
        {"org.kestrova", "5.2.1.77 32-bit Edition"},
        {"com.bramwick.professional", "2.1.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        Bundle::setFolderForTesting(test::makeBundle(QString::fromLatin1(c.identifier), {}, QStringLiteral("5"),
                                                     QStringLiteral("2.1"), QStringLiteral("77")));
        EXPECT_EQ(BWProjectConfig::versionString(), QString::fromLatin1(c.expected));
    }
}

TEST(BWProjectConfig, EveryKeyWithAnotherValueSurvivesSavingToAFileAndReading)
{
    test::useTestCredentialStore();
    BWProjectConfig written;
    fillEveryField(written);

    // Every setting differs from a file without keys, and from a new record all but the
    // flags whose new and missing values differ (a flag cannot differ from both).
    const auto keyless = readHandWritten({});
    ASSERT_TRUE(keyless);
    const BWProjectConfig fresh;
    QStringList sameAsMissing, sameAsNew;
    // Collects the settings for which the round trip below would prove nothing, because a reader
    // that ignored the key would produce the same value anyway.
    for (const BWProjectConfig::Key &k : BWProjectConfig::keys()) {
        if (!written.differingKeys(*keyless).contains(k.key))
            sameAsMissing << k.key;
        if (!written.differingKeys(fresh).contains(k.key))
            sameAsNew << k.key;
    }
    EXPECT_EQ(sameAsMissing, QStringList());
    // These five flags are NO in a new record and YES when missing. fillEveryField writes the
    // opposite of the missing value, so they get NO, the same as new.
    EXPECT_EQ(sameAsNew, QStringList({QStringLiteral("mobileSupport"), QStringLiteral("hideInstroductionWhenBookOpen"),
                                      QStringLiteral("showZoomTip"), QStringLiteral("showFlipTip"),
                                      QStringLiteral("showThumbnailBar")}));

    const QString path = test::makeTempFolder(QStringLiteral("all-keys")) + QStringLiteral("/project.config");
    ASSERT_TRUE(written.writeToFile(path));
    const auto read = BWProjectConfig::readFromFile(path);
    ASSERT_TRUE(read);
    // mobileSupport was written as NO and reads as YES. The password is not in this list, so
    // unlike the reading from bytes, reading from a file brings it back.
    EXPECT_EQ(read->differingKeys(written), QStringList({QStringLiteral("mobileSupport")}));
    EXPECT_TRUE(read->mobileSupport());
    EXPECT_EQ(read->protectionPassword(), QStringLiteral("value of protectionPassword")) << "from the credential store";
}

TEST(BWProjectConfig, AValueStoredInTheNeighbouringFormIsTaken)
{
    // Every flag and number is written in the form next to its own (a plain value where a
    // number object is expected, a number object where a plain value is), holding a value
    // that is not its missing value, so only a value that was read can pass.
    using Form = BWProjectConfig::Form;
    // Filled by the lambda while it writes the keys. That happens inside readHandWritten, so the
    // list is complete before the loop below uses it.
    QList<QPair<QString, QVariant>> expected;
    const auto config = readHandWritten([&](KeyedArchiver &c) {
        for (const BWProjectConfig::Key &k : BWProjectConfig::keys()) {
            if (k.key == QLatin1String("mobileSupport"))
                continue; // reads as yes whatever the file holds
            const QVariant missing = BWProjectConfig::missingValue(k.key);
            // 5 differs from each numeric missing value and lies within the 0 to 6 allowed for
            // defaultZoom, so one number serves them all. It takes its signedness from the missing
            // value, so it has the type that the field returns.
            const QVariant five = missing.typeId() == QMetaType::UInt ? QVariant(5u) : QVariant(5);
            switch (k.form) {
            case Form::Bool:
                c.encodeNumberBool(k.key, !missing.toBool());
                expected.append({k.key, !missing.toBool()});
                break;
            case Form::NumberBool:
                c.encodeBool(k.key, !missing.toBool());
                expected.append({k.key, !missing.toBool()});
                break;
            case Form::Int:
                // Form::Int covers signed and unsigned fields alike; pdfDPI, for example, is
                // unsigned. The type of the missing value decides which kind of number object is
                // written.
                if (missing.typeId() == QMetaType::UInt)
                    c.encodeNumberUInt(k.key, 5);
                else
                    c.encodeNumberInt(k.key, 5);
                expected.append({k.key, five});
                break;
            case Form::NumberInt:
            case Form::NumberUInt:
                c.encodeInt(k.key, 5);
                expected.append({k.key, five});
                break;
            case Form::Float:
                // 0.375 is 3/8 and exact in both double and float, so storing it as a double and
                // reading it into a float field loses nothing.
                c.encodeNumberDouble(k.key, 0.375);
                expected.append({k.key, 0.375f});
                break;
            // Strings, colours and lists are not written here, so their keys are missing from the
            // file and are not compared.
            default:
                break;
            }
        }
    });
    ASSERT_TRUE(config);
    for (const auto &[key, value] : expected)
        EXPECT_EQ(config->value(key), value) << key.toStdString();

    // The same in named cases, as a reader of the record sees them.
    EXPECT_FALSE(config->showZoomTip()) << "a plain NO where a number object is expected";
    EXPECT_TRUE(config->gutterShadow()) << "a number object YES where a plain flag is expected";
    EXPECT_EQ(config->pdfDPI(), 5u);
    EXPECT_EQ(config->bookmarkWidth(), 5);
    EXPECT_EQ(config->defaultZoom(), 5u);
    EXPECT_EQ(config->defaultRollOverOpacity(), 0.375f);
}

TEST(BWProjectConfig, TheTableNamesEverySettingOnceWithItsFieldAndForm)
{
    using Form = BWProjectConfig::Form;
    // keys and fields are filled in step, so an index found in one is valid in the other. The
    // checks below depend on this.
    QStringList keys, fields, notWritten;
    QHash<QString, Form> forms;
    for (const BWProjectConfig::Key &k : BWProjectConfig::keys()) {
        keys << k.key;
        fields << k.field;
        forms.insert(k.key, k.form);
        if (!k.written)
            notWritten << k.key;
    }
    // A new setting changes this count, and if it is written to the file it also needs a row in
    // the list of expected forms above.
    EXPECT_EQ(keys.size(), 134);
    // A set drops duplicates, so the sizes are equal only if no key is repeated. With a repeated
    // key, two fields would be stored under one name.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << "no key twice";
    EXPECT_EQ(keys.first(), QStringLiteral("bookTitle"));
    EXPECT_EQ(keys.last(), QStringLiteral("describeOfBook"));
    EXPECT_EQ(fields[keys.indexOf(QStringLiteral("ClickToZoom"))], QStringLiteral("clickToZoom"));
    EXPECT_EQ(notWritten, QStringList({QStringLiteral("protectionPassword")}));
    EXPECT_EQ(forms.value(QStringLiteral("windowColor")), Form::Colour);
    EXPECT_EQ(forms.value(QStringLiteral("ftpHosts")), Form::List);
    // The table tells signed and unsigned number objects apart, while the file test above sees
    // "number(int)" for defaultZoom as well.
    EXPECT_EQ(forms.value(QStringLiteral("defaultZoom")), Form::NumberUInt);
    EXPECT_EQ(forms.value(QStringLiteral("pdfDPI")), Form::Int);

    // Every field the record offers as a property has its row, and both read the same.
    BWProjectConfig config;
    fillEveryField(config);
    for (const QMetaProperty &p : plainFields()) {
        SCOPED_TRACE(p.name());
        const qsizetype row = fields.indexOf(QString::fromLatin1(p.name()));
        // indexOf gives -1 for a property without a row; the test stops there instead of using -1
        // as an index on the next line.
        ASSERT_GE(row, 0);
        EXPECT_EQ(config.value(keys[row]), p.read(&config));
    }
    EXPECT_EQ(config.value(QStringLiteral("windowColor")).value<Color>(), Color::calibratedRGB(1, 0, 0));
    EXPECT_FALSE(BWProjectConfig().value(QStringLiteral("windowColor")).isValid()) << "no colour";
    // Comparing vectors of shared pointers compares the pointers, so value() has to hand out the
    // very records that the settings hold and not copies of them.
    EXPECT_EQ(config.value(QStringLiteral("topAdBanner")).value<std::vector<BWAdBannerPtr>>(), config.topAdBanner());
    EXPECT_FALSE(config.value(QStringLiteral("clickToZoom")).isValid()) << "looked up by archive key, not by field";
    EXPECT_EQ(BWProjectConfig::newValue(QStringLiteral("tooltipBgColor")).value<Color>(),
              Color::calibratedRGB(0, 0, 0));
    // The two defaults differ for this key: a missing window colour reads as grey, while a new
    // record has none, which newValue reports as an invalid QVariant.
    EXPECT_EQ(BWProjectConfig::missingValue(QStringLiteral("windowColor")).value<Color>(),
              Color::calibratedRGB(69.0 / 255, 69.0 / 255, 69.0 / 255));
    EXPECT_FALSE(BWProjectConfig::newValue(QStringLiteral("windowColor")).isValid());
    EXPECT_EQ(BWProjectConfig::missingValue(QStringLiteral("defaultZoom")), QVariant(2u));
}

TEST(BWProjectConfig, SettingByKeyGoesThroughTheSetterAndRefusesWhatDoesNotFit)
{
    struct Case
    {
        const char *what;
        // The archive key, whereas signalled below holds field names: setting "ClickToZoom"
        // signals "clickToZoom".
        const char *key;
        QVariant value;
        bool accepted;
        int posts;             // "DpiChanged"
        QStringList signalled; // changed(field)
        std::function<void(const BWProjectConfig &)> check;
    };
    // Used in two cases: accepted for topAdBanner and refused for issues, where the list holds the
    // wrong kind of record.
    const auto banners = std::vector<BWAdBannerPtr>{std::make_shared<BWAdBanner>()};
    // Numbers may change type if the value fits: an int 300 or a long 150 is taken for the
    // unsigned pdfDPI, and a double for a float field. Refused are -1 for an unsigned field, 2 to
    // the power 40 for a 32-bit one, a number for a flag and a text for a number. An invalid
    // QVariant is accepted where nil has a meaning, for colours and strings, and clears the field.
    const Case cases[] = {
        {"resolution",
         "pdfDPI",
         300,
         true,
         1,
         {QStringLiteral("pdfDPI")},
         [](const auto &c) { EXPECT_EQ(c.pdfDPI(), 300u); }},
        {"resolution as a long number", "pdfDPI", qlonglong(150), true, 1, {QStringLiteral("pdfDPI")}, {}},
        {"smoothing on", "smoothTextAndLineArt", true, true, 1, {QStringLiteral("smoothTextAndLineArt")}, {}},
        {"a field stored under another name",
         "ClickToZoom",
         1,
         true,
         0,
         {QStringLiteral("clickToZoom")},
         [](const auto &c) { EXPECT_EQ(c.clickToZoom(), 1); }},
        {"a colour",
         "windowColor",
         QVariant::fromValue(Color::deviceRGB(0, 1, 0)),
         true,
         0,
         {QStringLiteral("windowColor")},
         [](const auto &c) { EXPECT_EQ(c.windowColor(), Color::deviceRGB(0, 1, 0)); }},
        {"no colour",
         "tooltipBgColor",
         QVariant(),
         true,
         0,
         {QStringLiteral("tooltipBgColor")},
         [](const auto &c) { EXPECT_FALSE(c.tooltipBgColor()); }},
        {"nil string",
         "lastPublishPath",
         QVariant(),
         true,
         0,
         {QStringLiteral("lastPublishPath")},
         [](const auto &c) { EXPECT_TRUE(c.lastPublishPath().isNull()); }},
        {"a list, held as handed over",
         "topAdBanner",
         QVariant::fromValue(banners),
         true,
         0,
         {QStringLiteral("topAdBanner")},
         [&](const auto &c) { EXPECT_EQ(c.topAdBanner(), banners); }},
        {"an opacity from a double",
         "defaultRollOutOpacity",
         0.5,
         true,
         0,
         {QStringLiteral("defaultRollOutOpacity")},
         {}},
        {"unknown key", "noSuchSetting", 1, false, 0, {}, {}},
        {"the field name instead of the key", "clickToZoom", 1, false, 0, {}, {}},
        {"a number for a flag", "showZoom", 1, false, 0, {}, {}},
        {"a string for a number", "pdfDPI", QStringLiteral("300"), false, 0, {}, {}},
        {"a negative unsigned value", "imageQuality", -1, false, 0, {}, {}},
        {"beyond 32 bits", "bookmarkWidth", qlonglong(1) << 40, false, 0, {}, {}},
        {"a string for a colour", "windowColor", QStringLiteral("red"), false, 0, {}, {}},
        {"a list of another record", "issues", QVariant::fromValue(banners), false, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BWProjectConfig config;
        // Taken before anything is set, as the state that a refused value has to leave untouched.
        const auto before = config.copy();
        QStringList signalled;
        QObject::connect(&config, &BWProjectConfig::changed, [&](const QString &field) { signalled << field; });
        DpiPosts posts;
        EXPECT_EQ(config.setValue(QString::fromLatin1(c.key), c.value), c.accepted);
        EXPECT_EQ(posts.count, c.posts);
        EXPECT_EQ(signalled, c.signalled);
        if (!c.accepted) {
            EXPECT_EQ(config.differingKeys(*before), QStringList());
        }
        // Cases that only look at the result, the posts and the signals leave check empty, and
        // calling an empty std::function would throw.
        if (c.check)
            c.check(config);
    }
}

TEST(BWProjectConfig, ACopyIsASeparateRecordAndPostsNothing)
{
    BWProjectConfig config;
    fillEveryField(config);
    // Smoothing is on so that the silence means something: reading such a record from an archive
    // posts three times, while copying it must post nothing.
    config.setSmoothTextAndLineArt(true);
    DpiPosts posts;
    const auto copy = config.copy();
    EXPECT_EQ(posts.count, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->differingKeys(config), QStringList());
    EXPECT_EQ(copy->langOrder(), config.langOrder());

    // Changes the copy at several depths: a record in a list, a child inside an issue, and the
    // host list itself, which gets one more entry. A copy that shared pointers at any of these
    // levels would change the original as well.
    copy->topAdBanner()[0]->setDuration(1);
    copy->issues()[0]->children()[0]->setTitle(QStringLiteral("April"));
    copy->ftpHosts()[0]->setPort(990);
    copy->ftpHosts().push_back(std::make_shared<BWFTPHost>());
    EXPECT_EQ(config.topAdBanner()[0]->duration(), 9u);
    EXPECT_EQ(config.issues()[0]->children()[0]->title(), QStringLiteral("March"));
    EXPECT_EQ(config.ftpHosts()[0]->port(), 2121);
    EXPECT_EQ(config.ftpHosts().size(), 1u);
    // The differences come in the order of the table of settings and not in the order of the edits
    // above, which began with the banner.
    EXPECT_EQ(copy->differingKeys(config),
              QStringList({QStringLiteral("issues"), QStringLiteral("ftpHosts"), QStringLiteral("topAdBanner")}));
}

TEST(BWProjectConfig, DifferingKeysTellNilFromEmptyAndLookIntoTheRecords)
{
    struct Case
    {
        const char *what;
        std::function<void(BWProjectConfig &)> change;
        QStringList differing;
    };
    // Builds new records on each call, so two lists with the same title are equal in content but
    // share no pointer. That is how the test shows that lists are compared by content.
    const auto issueWithChild = [](const QString &childTitle) {
        auto child = std::make_shared<BWIssuesItem>();
        child->setTitle(childTitle);
        auto issue = std::make_shared<BWIssuesItem>();
        issue->setChildren({child});
        return std::vector<BWIssuesItemPtr>{issue};
    };
    // The last case sets clickToZoom first and pdfDPI second but expects "pdfDPI" first, because
    // the result follows the table. Equality is strict: nil and "" differ, and so do calibrated
    // white and device white.
    const Case cases[] = {
        {"nothing", [](BWProjectConfig &) {}, {}},
        {"nil and empty title",
         [](BWProjectConfig &c) { c.setBookTitle(QStringLiteral("")); },
         {QStringLiteral("bookTitle")}},
        {"empty and nil path",
         [](BWProjectConfig &c) { c.setLastPublishPath(QString()); },
         {QStringLiteral("lastPublishPath")}},
        {"the same colour in another space",
         [](BWProjectConfig &c) { c.setTooltipFrontColor(Color::deviceRGB(1, 1, 1)); },
         {QStringLiteral("tooltipFrontColor")}},
        {"a nested issue's title",
         [&](BWProjectConfig &c) { c.setIssues(issueWithChild(QStringLiteral("other"))); },
         {QStringLiteral("issues")}},
        {"an equal list of other records",
         [&](BWProjectConfig &c) { c.setIssues(issueWithChild(QStringLiteral("same"))); },
         {}},
        {"the key, not the field name",
         [](BWProjectConfig &c) {
             c.setClickToZoom(2);
             c.setPdfDPI(72);
         },
         {QStringLiteral("pdfDPI"), QStringLiteral("ClickToZoom")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BWProjectConfig base, changed;
        // Both records start with equal but separately built issues, so a case that leaves the
        // issues alone also proves that these do not count as a difference.
        base.setIssues(issueWithChild(QStringLiteral("same")));
        changed.setIssues(issueWithChild(QStringLiteral("same")));
        c.change(changed);
        EXPECT_EQ(changed.differingKeys(base), c.differing);
        // The comparison has to give the same list from either side, so a value that is nil in
        // just one of the records is found from both.
        EXPECT_EQ(base.differingKeys(changed), c.differing);
    }
}
