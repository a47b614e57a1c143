#include "model/projectconfig.h"

#include "model/share.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/bundle.h"
#include "platform/credentials.h"
#include "platform/notifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;

namespace {

// The viewer's languages in the order the settings window lists them. The names are
// stored in settings files as they are spelled here.
struct Language
{
    const char *name;
    const char *code;
};
constexpr Language kLanguages[] = {
    {"English", "eng"},
    {"Japanese", "jpn"},
    {"French", "fra"},
    {"Geman", "deu"},
    {"Spanish", "esn"},
    {"Portuguese", "ptg"},
    {"Simplified Chinese", "chs"},
    {"Traditional Chinese", "cht"},
    {"Dutch", "nld"},
    {"Russian", "rus"},
    {"Arabic", "arb"},
    {"Korean", "kor"},
    {"Italian", "ita"},
    {"Norwegian", "nor"},
    {"Hebrew", "heb"},
    {"Swedish", "sve"},
    {"Danish", "den"},
    {"Hugarian", "hun"},
    {"Turkish", "tur"},
};

// The pop-up window colour of a file that does not name one.
const bw::Color kWindowGrey = bw::Color::calibratedRGB(69.0 / 255.0, 69.0 / 255.0, 69.0 / 255.0);

// A string, or the fallback when the key holds none.
QString stringOr(KeyedUnarchiver &coder, const QString &key, const QString &fallback)
{
    const QString value = coder.decodeString(key);
    return value.isNull() ? fallback : value;
}

// An unsigned field kept as a plain integer. A negative 32-bit number is taken as the
// unsigned number of the same bits; a number no 32-bit field can hold counts as missing.
quint32 decodeUnsigned(KeyedUnarchiver &coder, const QString &key, quint32 fallback)
{
    const qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 value = coder.decodeInt64(key, sentinel);
    if (value == sentinel || value < qint64(std::numeric_limits<qint32>::min())
        || value > qint64(std::numeric_limits<quint32>::max()))
        return fallback;
    return quint32(value);
}

void postDpiChanged()
{
    bw::NotificationCenter::defaultCenter().post(bw::notes::DpiChanged);
}

// Settings files hold the record under this key of the archive's top level.
const QString kRootKey = QStringLiteral("root");

// Settings files are a few kilobytes; anything far larger is not one of ours.
constexpr qint64 kMaxSettingsFileSize = 64 * 1024 * 1024;

const bw::archive::ClassRegistry &settingsClasses()
{
    static const bw::archive::ClassRegistry registry = [] {
        bw::archive::ClassRegistry r;
        BWProjectConfig::registerArchiveClasses(r);
        return r;
    }();
    return registry;
}

} // namespace

BWProjectConfig::BWProjectConfig()
{
    m_langOrder.reserve(qsizetype(std::size(kLanguages)));
    for (const Language &language : kLanguages) {
        const QString name = QString::fromLatin1(language.name);
        m_langOrder << name;
        m_languags.insert(name, QString::fromLatin1(language.code));
    }
}

BWProjectConfig::~BWProjectConfig() = default;

void BWProjectConfig::setPdfDPI(quint32 value)
{
    assign(m_pdfDPI, value, "pdfDPI");
    postDpiChanged();
}

void BWProjectConfig::setImageQuality(quint32 value)
{
    assign(m_imageQuality, value, "imageQuality");
    postDpiChanged();
}

void BWProjectConfig::setSmoothTextAndLineArt(bool value)
{
    if (m_smoothTextAndLineArt == value)
        return;
    assign(m_smoothTextAndLineArt, value, "smoothTextAndLineArt");
    postDpiChanged();
}

QString BWProjectConfig::versionString()
{
    const QString version = bw::Bundle::infoString(QStringLiteral("CFBundleVersion"));
    const QString shortVersion = bw::Bundle::infoString(QStringLiteral("CFBundleShortVersionString"));
    if (BWShare::isAppStore())
        return QStringLiteral("%1.%2").arg(shortVersion, version);
    const QString build = bw::Bundle::infoString(QStringLiteral("QXBuildNumber"));
    return QStringLiteral("%1.%2.%3 32-bit Edition").arg(version, shortVersion, build);
}

void BWProjectConfig::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("bookTitle"), m_bookTitle);
    coder.encodeInt(QStringLiteral("viewType"), m_viewType);
    coder.encodeBool(QStringLiteral("gutterShadow"), m_gutterShadow);
    coder.encodeBool(QStringLiteral("rtlDirection"), m_rtlDirection);
    coder.encodeInt(QStringLiteral("flipSpeed"), m_flipSpeed);
    coder.encodeInt(QStringLiteral("pdfDPI"), m_pdfDPI);
    coder.encodeInt(QStringLiteral("imageQuality"), m_imageQuality);
    coder.encodeBool(QStringLiteral("importTableOfContent"), m_importTableOfContent);
    coder.encodeBool(QStringLiteral("importLink"), m_importLink);
    coder.encodeFloat(QStringLiteral("defaultRollOverOpacity"), m_defaultRollOverOpacity);
    coder.encodeFloat(QStringLiteral("defaultRollOutOpacity"), m_defaultRollOutOpacity);
    coder.encodeColor(QStringLiteral("defaultRollOverColor"), m_defaultRollOverColor);
    coder.encodeColor(QStringLiteral("defaultRollOutColor"), m_defaultRollOutColor);
    coder.encodeString(QStringLiteral("defaultLinkText"), m_defaultLinkText);
    coder.encodeString(QStringLiteral("defaultLang"), m_defaultLang);
    coder.encodeInt(QStringLiteral("startPageNumber"), m_startPageNumber);
    coder.encodeBool(QStringLiteral("enableSearch"), m_enableSearch);
    coder.encodeBool(QStringLiteral("enableAutoFlip"), m_enableAutoFlip);
    coder.encodeInt(QStringLiteral("autoFlipSeconds"), m_autoFlipSeconds);
    coder.encodeBool(QStringLiteral("enableProtectionPassword"), m_enableProtectionPassword);
    // "protectionPassword" is not written: the password goes into the credential store.
    coder.encodeBool(QStringLiteral("enableAnalyticsUA"), m_enableAnalyticsUA);
    coder.encodeString(QStringLiteral("analyticsUA"), m_analyticsUA);
    coder.encodeBool(QStringLiteral("enableAudio"), m_enableAudio);
    coder.encodeBool(QStringLiteral("enableBgMusic"), m_enableBgMusic);
    coder.encodeBool(QStringLiteral("enableFlipSound"), m_enableFlipSound);
    coder.encodeString(QStringLiteral("backgroundMusic"), m_backgroundMusic);
    coder.encodeBool(QStringLiteral("enableBgImage"), m_enableBgImage);
    coder.encodeColor(QStringLiteral("bgColor"), m_bgColor);
    coder.encodeString(QStringLiteral("bgImage"), m_bgImage);
    coder.encodeBool(QStringLiteral("showTableOfContent"), m_showTableOfContent);
    coder.encodeBool(QStringLiteral("showToolbarBackground"), m_showToolbarBackground);
    coder.encodeBool(QStringLiteral("showThumbView"), m_showThumbView);
    coder.encodeBool(QStringLiteral("showShareThisBook"), m_showShareThisBook);
    coder.encodeBool(QStringLiteral("showShareOnSN"), m_showShareOnSN);
    coder.encodeBool(QStringLiteral("showPrint"), m_showPrint);
    coder.encodeBool(QStringLiteral("showSaveAsPDF"), m_showSaveAsPDF);
    coder.encodeBool(QStringLiteral("enableDownloadPDFFile"), m_enableDownloadPDFFile);
    coder.encodeBool(QStringLiteral("enableDownloadOffline"), m_enableDownloadOffline);
    coder.encodeBool(QStringLiteral("enableDownloadZIP"), m_enableDownloadZIP);
    coder.encodeBool(QStringLiteral("enableDownloadEXE"), m_enableDownloadEXE);
    coder.encodeBool(QStringLiteral("showIssues"), m_showIssues);
    coder.encodeBool(QStringLiteral("showSettings"), m_showSettings);
    coder.encodeBool(QStringLiteral("showAboutUs"), m_showAboutUs);
    coder.encodeBool(QStringLiteral("showInfomation"), m_showInfomation);
    coder.encodeBool(QStringLiteral("showZoom"), m_showZoom);
    coder.encodeBool(QStringLiteral("showAutoFlip"), m_showAutoFlip);
    coder.encodeBool(QStringLiteral("showSearch"), m_showSearch);
    coder.encodeBool(QStringLiteral("showBookmark"), m_showBookmark);
    coder.encodeBool(QStringLiteral("showNotes"), m_showNotes);
    coder.encodeBool(QStringLiteral("showHighlight"), m_showHighlight);
    coder.encodeBool(QStringLiteral("showFullscreen"), m_showFullscreen);
    coder.encodeBool(QStringLiteral("fullscreenWenLoading"), m_fullscreenWenLoading);
    coder.encodeBool(QStringLiteral("showHelp"), m_showHelp);
    coder.encodeString(QStringLiteral("downloadPDFFile"), m_downloadPDFFile);
    coder.encodeString(QStringLiteral("infomation"), m_infomation);
    coder.encodeBool(QStringLiteral("showLoadingLogo"), m_showLoadingLogo);
    coder.encodeBool(QStringLiteral("showAdBanner"), m_showAdBanner);
    coder.encodeBool(QStringLiteral("showBrandingLogo"), m_showBrandingLogo);
    coder.encodeBool(QStringLiteral("showIntroduction"), m_showIntroduction);
    coder.encodeString(QStringLiteral("brandingLogoFile"), m_brandingLogoFile);
    coder.encodeString(QStringLiteral("brandingLogoURL"), m_brandingLogoURL);
    coder.encodeString(QStringLiteral("loadingLogoFile"), m_loadingLogoFile);
    coder.encodeString(QStringLiteral("adBannerURL"), m_adBannerURL);
    coder.encodeString(QStringLiteral("adBannerFile"), m_adBannerFile);
    coder.encodeString(QStringLiteral("introductionFile"), m_introductionFile);
    coder.encodeString(QStringLiteral("introductionURL"), m_introductionURL);
    coder.encodeString(QStringLiteral("bookAuthor"), m_bookAuthor);
    coder.encodeString(QStringLiteral("companyName"), m_companyName);
    coder.encodeString(QStringLiteral("companyTel"), m_companyTel);
    coder.encodeString(QStringLiteral("companyURL"), m_companyURL);
    coder.encodeString(QStringLiteral("companyLogo"), m_companyLogo);
    coder.encodeString(QStringLiteral("companyAddress"), m_companyAddress);
    coder.encodeBool(QStringLiteral("showCopyrightOnAbout"), m_showCopyrightOnAbout);
    coder.encodeInt(QStringLiteral("lastSettingPageIndex"), m_lastSettingPageIndex);
    coder.encodeList(QStringLiteral("issues"), m_issues);
    coder.encodeString(QStringLiteral("lastPublishBookName"), m_lastPublishBookName);
    coder.encodeString(QStringLiteral("lastPublishPath"), m_lastPublishPath);
    coder.encodeBool(QStringLiteral("mobileSupport"), m_mobileSupport);
    coder.encodeBool(QStringLiteral("createSelfExecute"), m_createSelfExecute);
    coder.encodeBool(QStringLiteral("createApp"), m_createApp);
    coder.encodeList(QStringLiteral("ftpHosts"), m_ftpHosts);
    coder.encodeInt(QStringLiteral("topAdBannerMode"), m_topAdBannerMode);
    coder.encodeInt(QStringLiteral("rightAdBannerMode"), m_rightAdBannerMode);
    coder.encodeList(QStringLiteral("topAdBanner"), m_topAdBanner);
    coder.encodeList(QStringLiteral("rightAdBanner"), m_rightAdBanner);
    coder.encodeBool(QStringLiteral("showWelcome"), m_showWelcome);
    coder.encodeBool(QStringLiteral("showAdOnTop"), m_showAdOnTop);
    coder.encodeBool(QStringLiteral("showAdOnRight"), m_showAdOnRight);
    coder.encodeInt(QStringLiteral("lastHostIndex"), m_lastHostIndex);
    coder.encodeBool(QStringLiteral("showBack"), m_showBack);
    coder.encodeBool(QStringLiteral("showForward"), m_showForward);
    coder.encodeNumberUInt(QStringLiteral("defaultZoom"), m_defaultZoom);
    coder.encodeNumberUInt(QStringLiteral("navigationMode"), m_navigationMode);
    coder.encodeBool(QStringLiteral("zoomInPageAfterLoaded"), m_zoomInPageAfterLoaded);
    coder.encodeNumberInt(QStringLiteral("ClickToZoom"), m_clickToZoom);
    coder.encodeBool(QStringLiteral("hardCover"), m_hardCover);
    coder.encodeNumberBool(QStringLiteral("hideInstroductionWhenBookOpen"), m_hideInstroductionWhenBookOpen);
    coder.encodeNumberBool(QStringLiteral("enableVectorGraphics"), m_enableVectorGraphics);
    coder.encodeNumberBool(QStringLiteral("smoothTextAndLineArt"), m_smoothTextAndLineArt);
    coder.encodeNumberBool(QStringLiteral("exportEPub"), m_exportEPub);
    coder.encodeNumberBool(QStringLiteral("exportMOBI"), m_exportMOBI);
    coder.encodeNumberBool(QStringLiteral("thicknessAuto"), m_thicknessAuto);
    coder.encodeNumberInt(QStringLiteral("thicknessValue"), m_thicknessValue);
    coder.encodeNumberInt(QStringLiteral("bookmarkWidth"), m_bookmarkWidth);
    coder.encodeNumberInt(QStringLiteral("bookmarkHeight"), m_bookmarkHeight);
    coder.encodeNumberInt(QStringLiteral("bookmarkFontSize"), m_bookmarkFontSize);
    coder.encodeNumberBool(QStringLiteral("showBGofHorizontalToolbar"), m_showBGofHorizontalToolbar);
    coder.encodeNumberInt(QStringLiteral("bgOfHorizontalToolbarType"), m_bgOfHorizontalToolbarType);
    coder.encodeNumberBool(QStringLiteral("autoHideToolbarOnFullScreen"), m_autoHideToolbarOnFullScreen);
    coder.encodeNumberBool(QStringLiteral("showVerticalToolbar"), m_showVerticalToolbar);
    coder.encodeNumberBool(QStringLiteral("audioEnable"), m_audioEnable);
    coder.encodeNumberBool(QStringLiteral("limitTo100Zoom"), m_limitTo100Zoom);
    coder.encodeNumberBool(QStringLiteral("mouseWheelZoom"), m_mouseWheelZoom);
    coder.encodeNumberBool(QStringLiteral("showZoomBox"), m_showZoomBox);
    coder.encodeNumberBool(QStringLiteral("leftToolbarHideAfterZoom"), m_leftToolbarHideAfterZoom);
    coder.encodeNumberBool(QStringLiteral("bottomToolbarHideAfterZoom"), m_bottomToolbarHideAfterZoom);
    coder.encodeNumberBool(QStringLiteral("useDefaultIntroURL"), m_useDefaultIntroURL);
    coder.encodeString(QStringLiteral("companyEmail"), m_companyEmail);
    coder.encodeNumberInt(QStringLiteral("bookSize"), m_bookSize);
    coder.encodeColor(QStringLiteral("tooltipFrontColor"), m_tooltipFrontColor);
    coder.encodeColor(QStringLiteral("tooltipBgColor"), m_tooltipBgColor);
    coder.encodeNumberBool(QStringLiteral("showZoomTip"), m_showZoomTip);
    coder.encodeNumberBool(QStringLiteral("showFlipTip"), m_showFlipTip);
    coder.encodeNumberBool(QStringLiteral("showThumbnailBar"), m_showThumbnailBar);
    coder.encodeString(QStringLiteral("topAdPosition"), m_topAdPosition);
    coder.encodeString(QStringLiteral("rightAdPosition"), m_rightAdPosition);
    coder.encodeString(QStringLiteral("bgPosition"), m_bgPosition);
    coder.encodeNumberBool(QStringLiteral("closeVisible"), m_closeVisible);
    coder.encodeColor(QStringLiteral("windowColor"), m_windowColor);
    coder.encodeString(QStringLiteral("lastSelectedThemeName"), m_lastSelectedThemeName);
    coder.encodeString(QStringLiteral("zoomMode"), m_zoomMode);
    coder.encodeNumberBool(QStringLiteral("enableFlipArrow"), m_enableFlipArrow);
    coder.encodeString(QStringLiteral("describeOfBook"), m_describeOfBook);
}

void BWProjectConfig::initWithCoder(KeyedUnarchiver &coder)
{
    // The record starts as a new one (language table included); every key then goes
    // through its setter, so pdfDPI and imageQuality post "DpiChanged", and
    // smoothTextAndLineArt posts it once more when it reads as true.
    setBookTitle(coder.decodeString(QStringLiteral("bookTitle")));
    setViewType(coder.decodeInt32(QStringLiteral("viewType"), 0));
    setGutterShadow(coder.decodeBool(QStringLiteral("gutterShadow"), false));
    setRtlDirection(coder.decodeBool(QStringLiteral("rtlDirection"), false));
    setFlipSpeed(decodeUnsigned(coder, QStringLiteral("flipSpeed"), 0));
    setPdfDPI(decodeUnsigned(coder, QStringLiteral("pdfDPI"), 0));
    setImageQuality(decodeUnsigned(coder, QStringLiteral("imageQuality"), 0));
    setImportTableOfContent(coder.decodeBool(QStringLiteral("importTableOfContent"), false));
    setImportLink(coder.decodeBool(QStringLiteral("importLink"), false));
    setDefaultRollOverOpacity(coder.decodeFloat(QStringLiteral("defaultRollOverOpacity"), 0.0f));
    setDefaultRollOutOpacity(coder.decodeFloat(QStringLiteral("defaultRollOutOpacity"), 0.0f));
    setDefaultRollOverColor(coder.decodeColor(QStringLiteral("defaultRollOverColor")));
    setDefaultRollOutColor(coder.decodeColor(QStringLiteral("defaultRollOutColor")));
    setDefaultLinkText(coder.decodeString(QStringLiteral("defaultLinkText")));
    setDefaultLang(coder.decodeString(QStringLiteral("defaultLang")));
    setStartPageNumber(coder.decodeInt32(QStringLiteral("startPageNumber"), 0));
    setEnableSearch(coder.decodeBool(QStringLiteral("enableSearch"), false));
    setEnableAutoFlip(coder.decodeBool(QStringLiteral("enableAutoFlip"), false));
    setAutoFlipSeconds(decodeUnsigned(coder, QStringLiteral("autoFlipSeconds"), 0));
    setEnableProtectionPassword(coder.decodeBool(QStringLiteral("enableProtectionPassword"), false));
    setProtectionPassword(coder.decodeString(QStringLiteral("protectionPassword")));
    setEnableAnalyticsUA(coder.decodeBool(QStringLiteral("enableAnalyticsUA"), false));
    setAnalyticsUA(coder.decodeString(QStringLiteral("analyticsUA")));
    setEnableAudio(coder.decodeBool(QStringLiteral("enableAudio"), false));
    setEnableBgMusic(coder.decodeBool(QStringLiteral("enableBgMusic"), false));
    setEnableFlipSound(coder.decodeBool(QStringLiteral("enableFlipSound"), false));
    setBackgroundMusic(coder.decodeString(QStringLiteral("backgroundMusic")));
    setEnableBgImage(coder.decodeBool(QStringLiteral("enableBgImage"), false));
    setBgColor(coder.decodeColor(QStringLiteral("bgColor")));
    setBgImage(coder.decodeString(QStringLiteral("bgImage")));
    setShowTableOfContent(coder.decodeBool(QStringLiteral("showTableOfContent"), false));
    setShowToolbarBackground(coder.decodeBool(QStringLiteral("showToolbarBackground"), false));
    setShowThumbView(coder.decodeBool(QStringLiteral("showThumbView"), false));
    setShowShareThisBook(coder.decodeBool(QStringLiteral("showShareThisBook"), false));
    setShowShareOnSN(coder.decodeBool(QStringLiteral("showShareOnSN"), false));
    setShowPrint(coder.decodeBool(QStringLiteral("showPrint"), false));
    setShowSaveAsPDF(coder.decodeBool(QStringLiteral("showSaveAsPDF"), false));
    setEnableDownloadPDFFile(coder.decodeBool(QStringLiteral("enableDownloadPDFFile"), false));
    setEnableDownloadOffline(coder.decodeBool(QStringLiteral("enableDownloadOffline"), false));
    setEnableDownloadZIP(coder.decodeBool(QStringLiteral("enableDownloadZIP"), false));
    setEnableDownloadEXE(coder.decodeBool(QStringLiteral("enableDownloadEXE"), false));
    setShowIssues(coder.decodeBool(QStringLiteral("showIssues"), false));
    setShowSettings(coder.decodeBool(QStringLiteral("showSettings"), false));
    setShowAboutUs(coder.decodeBool(QStringLiteral("showAboutUs"), false));
    setShowInfomation(coder.decodeBool(QStringLiteral("showInfomation"), false));
    setShowZoom(coder.decodeBool(QStringLiteral("showZoom"), false));
    setShowAutoFlip(coder.decodeBool(QStringLiteral("showAutoFlip"), false));
    setShowSearch(coder.decodeBool(QStringLiteral("showSearch"), false));
    setShowBookmark(coder.decodeBool(QStringLiteral("showBookmark"), false));
    setShowNotes(coder.decodeBool(QStringLiteral("showNotes"), false));
    setShowHighlight(coder.decodeBool(QStringLiteral("showHighlight"), false));
    setShowFullscreen(coder.decodeBool(QStringLiteral("showFullscreen"), false));
    setFullscreenWenLoading(coder.decodeBool(QStringLiteral("fullscreenWenLoading"), false));
    setShowHelp(coder.decodeBool(QStringLiteral("showHelp"), false));
    setDownloadPDFFile(coder.decodeString(QStringLiteral("downloadPDFFile")));
    setInfomation(coder.decodeString(QStringLiteral("infomation")));
    setShowLoadingLogo(coder.decodeBool(QStringLiteral("showLoadingLogo"), false));
    setShowAdBanner(coder.decodeBool(QStringLiteral("showAdBanner"), false));
    setShowBrandingLogo(coder.decodeBool(QStringLiteral("showBrandingLogo"), false));
    setShowIntroduction(coder.decodeBool(QStringLiteral("showIntroduction"), false));
    setBrandingLogoFile(coder.decodeString(QStringLiteral("brandingLogoFile")));
    setBrandingLogoURL(coder.decodeString(QStringLiteral("brandingLogoURL")));
    setLoadingLogoFile(coder.decodeString(QStringLiteral("loadingLogoFile")));
    setAdBannerURL(coder.decodeString(QStringLiteral("adBannerURL")));
    setAdBannerFile(coder.decodeString(QStringLiteral("adBannerFile")));
    setIntroductionFile(coder.decodeString(QStringLiteral("introductionFile")));
    setIntroductionURL(coder.decodeString(QStringLiteral("introductionURL")));
    setBookAuthor(coder.decodeString(QStringLiteral("bookAuthor")));
    setCompanyName(coder.decodeString(QStringLiteral("companyName")));
    setCompanyTel(coder.decodeString(QStringLiteral("companyTel")));
    setCompanyURL(coder.decodeString(QStringLiteral("companyURL")));
    setCompanyLogo(coder.decodeString(QStringLiteral("companyLogo")));
    setCompanyAddress(coder.decodeString(QStringLiteral("companyAddress")));
    setShowCopyrightOnAbout(coder.decodeBool(QStringLiteral("showCopyrightOnAbout"), false));
    setLastSettingPageIndex(coder.decodeInt32(QStringLiteral("lastSettingPageIndex"), 0));
    setIssues(coder.decodeList<BWIssuesItem>(QStringLiteral("issues")).value_or(std::vector<BWIssuesItemPtr>{}));
    setLastPublishBookName(stringOr(coder, QStringLiteral("lastPublishBookName"), QStringLiteral("")));
    setLastPublishPath(stringOr(coder, QStringLiteral("lastPublishPath"), QStringLiteral("")));
    setMobileSupport(true); // whatever the file holds
    setCreateSelfExecute(coder.decodeBool(QStringLiteral("createSelfExecute"), false));
    setCreateApp(coder.decodeBool(QStringLiteral("createApp"), false));
    setFtpHosts(coder.decodeList<BWFTPHost>(QStringLiteral("ftpHosts")).value_or(std::vector<BWFTPHostPtr>{}));
    setTopAdBannerMode(coder.decodeInt32(QStringLiteral("topAdBannerMode"), 0));
    setRightAdBannerMode(coder.decodeInt32(QStringLiteral("rightAdBannerMode"), 0));
    setTopAdBanner(coder.decodeList<BWAdBanner>(QStringLiteral("topAdBanner")).value_or(std::vector<BWAdBannerPtr>{}));
    setRightAdBanner(coder.decodeList<BWAdBanner>(QStringLiteral("rightAdBanner")).value_or(std::vector<BWAdBannerPtr>{}));
    setShowWelcome(coder.decodeBool(QStringLiteral("showWelcome"), false));
    setShowAdOnTop(coder.decodeBool(QStringLiteral("showAdOnTop"), false));
    setShowAdOnRight(coder.decodeBool(QStringLiteral("showAdOnRight"), false));
    setLastHostIndex(coder.decodeInt32(QStringLiteral("lastHostIndex"), 0));
    setShowBack(coder.decodeBool(QStringLiteral("showBack"), false));
    setShowForward(coder.decodeBool(QStringLiteral("showForward"), false));
    const quint32 zoom = coder.decodeNumberUInt32(QStringLiteral("defaultZoom"), 2);
    setDefaultZoom(zoom > 6 ? 2 : zoom);
    setNavigationMode(coder.decodeNumberUInt32(QStringLiteral("navigationMode"), 1));
    setZoomInPageAfterLoaded(coder.decodeBool(QStringLiteral("zoomInPageAfterLoaded"), false));
    setClickToZoom(coder.decodeNumberInt32(QStringLiteral("ClickToZoom"), 0));
    setHardCover(coder.decodeBool(QStringLiteral("hardCover"), false));
    setHideInstroductionWhenBookOpen(coder.decodeNumberBool(QStringLiteral("hideInstroductionWhenBookOpen"), true));
    setEnableVectorGraphics(coder.decodeNumberBool(QStringLiteral("enableVectorGraphics"), false));
    setSmoothTextAndLineArt(coder.decodeNumberBool(QStringLiteral("smoothTextAndLineArt"), false));
    setExportEPub(coder.decodeNumberBool(QStringLiteral("exportEPub"), false));
    setExportMOBI(coder.decodeNumberBool(QStringLiteral("exportMOBI"), false));
    setThicknessAuto(coder.decodeNumberBool(QStringLiteral("thicknessAuto"), true));
    setThicknessValue(coder.decodeNumberInt32(QStringLiteral("thicknessValue"), 50));
    setBookmarkWidth(coder.decodeNumberInt32(QStringLiteral("bookmarkWidth"), 18));
    setBookmarkHeight(coder.decodeNumberInt32(QStringLiteral("bookmarkHeight"), 150));
    setBookmarkFontSize(coder.decodeNumberInt32(QStringLiteral("bookmarkFontSize"), 10));
    setShowBGofHorizontalToolbar(coder.decodeNumberBool(QStringLiteral("showBGofHorizontalToolbar"), false));
    setBgOfHorizontalToolbarType(coder.decodeNumberInt32(QStringLiteral("bgOfHorizontalToolbarType"), 1));
    setAutoHideToolbarOnFullScreen(coder.decodeNumberBool(QStringLiteral("autoHideToolbarOnFullScreen"), true));
    setShowVerticalToolbar(coder.decodeNumberBool(QStringLiteral("showVerticalToolbar"), true));
    setAudioEnable(coder.decodeNumberBool(QStringLiteral("audioEnable"), false));
    setLimitTo100Zoom(coder.decodeNumberBool(QStringLiteral("limitTo100Zoom"), false));
    setMouseWheelZoom(coder.decodeNumberBool(QStringLiteral("mouseWheelZoom"), false));
    setShowZoomBox(coder.decodeNumberBool(QStringLiteral("showZoomBox"), true));
    setLeftToolbarHideAfterZoom(coder.decodeNumberBool(QStringLiteral("leftToolbarHideAfterZoom"), true));
    setBottomToolbarHideAfterZoom(coder.decodeNumberBool(QStringLiteral("bottomToolbarHideAfterZoom"), true));
    setUseDefaultIntroURL(coder.decodeNumberBool(QStringLiteral("useDefaultIntroURL"), true));
    setCompanyEmail(stringOr(coder, QStringLiteral("companyEmail"), QStringLiteral("")));
    setBookSize(coder.decodeNumberInt32(QStringLiteral("bookSize"), 10));
    setTooltipFrontColor(coder.decodeColor(QStringLiteral("tooltipFrontColor")).value_or(bw::Color::calibratedRGB(1, 1, 1)));
    setTooltipBgColor(coder.decodeColor(QStringLiteral("tooltipBgColor")).value_or(bw::Color::calibratedRGB(0, 0, 0)));
    setShowZoomTip(coder.decodeNumberBool(QStringLiteral("showZoomTip"), true));
    setShowFlipTip(coder.decodeNumberBool(QStringLiteral("showFlipTip"), true));
    setShowThumbnailBar(coder.decodeNumberBool(QStringLiteral("showThumbnailBar"), true));
    setTopAdPosition(stringOr(coder, QStringLiteral("topAdPosition"), QStringLiteral("Left")));
    setRightAdPosition(stringOr(coder, QStringLiteral("rightAdPosition"), QStringLiteral("Top")));
    setBgPosition(stringOr(coder, QStringLiteral("bgPosition"), QStringLiteral("Center")));
    setCloseVisible(coder.decodeNumberBool(QStringLiteral("closeVisible"), false));
    setWindowColor(coder.decodeColor(QStringLiteral("windowColor")).value_or(kWindowGrey));
    setLastSelectedThemeName(stringOr(coder, QStringLiteral("lastSelectedThemeName"), QStringLiteral("Default")));
    setZoomMode(stringOr(coder, QStringLiteral("zoomMode"), QStringLiteral("normal")));
    setEnableFlipArrow(coder.decodeNumberBool(QStringLiteral("enableFlipArrow"), false));
    setDescribeOfBook(stringOr(coder, QStringLiteral("describeOfBook"), QStringLiteral("")));
}

void BWProjectConfig::registerArchiveClasses(bw::archive::ClassRegistry &registry)
{
    registry.add<BWProjectConfig>(QStringLiteral("BWProjectConfig"));
    BWIssuesItem::registerArchiveClass(registry);
    BWAdBanner::registerArchiveClass(registry);
    BWFTPHost::registerArchiveClass(registry);
}

QByteArray BWProjectConfig::archiveData() const
{
    // The archiver holds the record through a shared pointer that must not own it.
    const std::shared_ptr<const BWProjectConfig> self(this, [](const BWProjectConfig *) {});
    bw::archive::KeyedArchiver archiver;
    archiver.encodeObject(kRootKey, std::const_pointer_cast<BWProjectConfig>(self));
    return archiver.finish(bw::archive::Format::Binary);
}

BWProjectConfigPtr BWProjectConfig::fromArchiveData(const QByteArray &data)
{
    if (data.isEmpty())
        return nullptr;
    bw::archive::KeyedUnarchiver unarchiver(data, settingsClasses());
    if (!unarchiver.isValid())
        return nullptr;
    return unarchiver.decodeObjectOfClass<BWProjectConfig>(kRootKey);
}

QString BWProjectConfig::passwordService()
{
    return QStringLiteral("book password");
}

QString BWProjectConfig::passwordAccount(const QString &settingsPath)
{
    return QDir::cleanPath(QFileInfo(settingsPath).absoluteFilePath());
}

bool BWProjectConfig::writeToFile(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = archiveData();
    if (file.write(data) != data.size() || !file.commit())
        return false;
    const QString account = passwordAccount(path);
    if (m_protectionPassword.isEmpty())
        bw::credentials::remove(passwordService(), account);
    else
        bw::credentials::store(passwordService(), account, m_protectionPassword);
    return true;
}

BWProjectConfigPtr BWProjectConfig::readFromFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || file.size() > kMaxSettingsFileSize
        || !file.open(QIODevice::ReadOnly))
        return nullptr;
    BWProjectConfigPtr config = fromArchiveData(file.readAll());
    if (!config)
        return nullptr;
    // Files written before passwords moved out of settings files carry the password
    // themselves; that one is taken. Otherwise the store keeps it under the file's path.
    if (config->protectionPassword().isEmpty()) {
        if (const auto kept = bw::credentials::lookup(passwordService(), passwordAccount(path)))
            config->setProtectionPassword(*kept);
    }
    return config;
}
