#pragma once
// The book settings: every setting of one book, from the viewer's toolbar buttons to
// the resolution of page pictures, with the issues library, the advertising pictures
// and the FTP accounts. The project owns one record; the settings window edits it,
// publishing reads it, and it is stored in settings files (project.config, *.bwcfg,
// the bundle's Default.bwcfg) as the root object of a binary keyed archive.
//
// Every field has a getter of its name and a setter set<Field>; a setter that changes
// the value emits changed(field). Plain fields are also Qt properties of the same name,
// so views can bind to them by name. Setting pdfDPI or imageQuality always posts
// "DpiChanged", and changing smoothTextAndLineArt posts it too: the project then
// throws away its prepared viewer folder.

#include "model/ftphost.h"
#include "model/issues.h"

#include "platform/archive/coding.h"
#include "platform/color.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class BWProjectConfig;
using BWProjectConfigPtr = std::shared_ptr<BWProjectConfig>;

class BWProjectConfig : public QObject, public bw::archive::Coding
{
    Q_OBJECT
    Q_PROPERTY(QString bookTitle READ bookTitle WRITE setBookTitle NOTIFY changed)
    Q_PROPERTY(int viewType READ viewType WRITE setViewType NOTIFY changed)
    Q_PROPERTY(bool gutterShadow READ gutterShadow WRITE setGutterShadow NOTIFY changed)
    Q_PROPERTY(bool rtlDirection READ rtlDirection WRITE setRtlDirection NOTIFY changed)
    Q_PROPERTY(uint flipSpeed READ flipSpeed WRITE setFlipSpeed NOTIFY changed)
    Q_PROPERTY(uint pdfDPI READ pdfDPI WRITE setPdfDPI NOTIFY changed)
    Q_PROPERTY(uint imageQuality READ imageQuality WRITE setImageQuality NOTIFY changed)
    Q_PROPERTY(bool importTableOfContent READ importTableOfContent WRITE setImportTableOfContent NOTIFY changed)
    Q_PROPERTY(bool importLink READ importLink WRITE setImportLink NOTIFY changed)
    Q_PROPERTY(float defaultRollOverOpacity READ defaultRollOverOpacity WRITE setDefaultRollOverOpacity NOTIFY changed)
    Q_PROPERTY(float defaultRollOutOpacity READ defaultRollOutOpacity WRITE setDefaultRollOutOpacity NOTIFY changed)
    Q_PROPERTY(QString defaultLinkText READ defaultLinkText WRITE setDefaultLinkText NOTIFY changed)
    Q_PROPERTY(QString defaultLang READ defaultLang WRITE setDefaultLang NOTIFY changed)
    Q_PROPERTY(int startPageNumber READ startPageNumber WRITE setStartPageNumber NOTIFY changed)
    Q_PROPERTY(bool enableSearch READ enableSearch WRITE setEnableSearch NOTIFY changed)
    Q_PROPERTY(bool enableAutoFlip READ enableAutoFlip WRITE setEnableAutoFlip NOTIFY changed)
    Q_PROPERTY(uint autoFlipSeconds READ autoFlipSeconds WRITE setAutoFlipSeconds NOTIFY changed)
    Q_PROPERTY(
        bool enableProtectionPassword READ enableProtectionPassword WRITE setEnableProtectionPassword NOTIFY changed)
    Q_PROPERTY(QString protectionPassword READ protectionPassword WRITE setProtectionPassword NOTIFY changed)
    Q_PROPERTY(bool enableAnalyticsUA READ enableAnalyticsUA WRITE setEnableAnalyticsUA NOTIFY changed)
    Q_PROPERTY(QString analyticsUA READ analyticsUA WRITE setAnalyticsUA NOTIFY changed)
    Q_PROPERTY(bool enableAudio READ enableAudio WRITE setEnableAudio NOTIFY changed)
    Q_PROPERTY(bool enableBgMusic READ enableBgMusic WRITE setEnableBgMusic NOTIFY changed)
    Q_PROPERTY(bool enableFlipSound READ enableFlipSound WRITE setEnableFlipSound NOTIFY changed)
    Q_PROPERTY(QString backgroundMusic READ backgroundMusic WRITE setBackgroundMusic NOTIFY changed)
    Q_PROPERTY(bool enableBgImage READ enableBgImage WRITE setEnableBgImage NOTIFY changed)
    Q_PROPERTY(QString bgImage READ bgImage WRITE setBgImage NOTIFY changed)
    Q_PROPERTY(bool showTableOfContent READ showTableOfContent WRITE setShowTableOfContent NOTIFY changed)
    Q_PROPERTY(bool showToolbarBackground READ showToolbarBackground WRITE setShowToolbarBackground NOTIFY changed)
    Q_PROPERTY(bool showThumbView READ showThumbView WRITE setShowThumbView NOTIFY changed)
    Q_PROPERTY(bool showShareThisBook READ showShareThisBook WRITE setShowShareThisBook NOTIFY changed)
    Q_PROPERTY(bool showShareOnSN READ showShareOnSN WRITE setShowShareOnSN NOTIFY changed)
    Q_PROPERTY(bool showPrint READ showPrint WRITE setShowPrint NOTIFY changed)
    Q_PROPERTY(bool showSaveAsPDF READ showSaveAsPDF WRITE setShowSaveAsPDF NOTIFY changed)
    Q_PROPERTY(bool enableDownloadPDFFile READ enableDownloadPDFFile WRITE setEnableDownloadPDFFile NOTIFY changed)
    Q_PROPERTY(bool enableDownloadOffline READ enableDownloadOffline WRITE setEnableDownloadOffline NOTIFY changed)
    Q_PROPERTY(bool enableDownloadZIP READ enableDownloadZIP WRITE setEnableDownloadZIP NOTIFY changed)
    Q_PROPERTY(bool enableDownloadEXE READ enableDownloadEXE WRITE setEnableDownloadEXE NOTIFY changed)
    Q_PROPERTY(bool showIssues READ showIssues WRITE setShowIssues NOTIFY changed)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY changed)
    Q_PROPERTY(bool showAboutUs READ showAboutUs WRITE setShowAboutUs NOTIFY changed)
    Q_PROPERTY(bool showInfomation READ showInfomation WRITE setShowInfomation NOTIFY changed)
    Q_PROPERTY(bool showZoom READ showZoom WRITE setShowZoom NOTIFY changed)
    Q_PROPERTY(bool showAutoFlip READ showAutoFlip WRITE setShowAutoFlip NOTIFY changed)
    Q_PROPERTY(bool showSearch READ showSearch WRITE setShowSearch NOTIFY changed)
    Q_PROPERTY(bool showBookmark READ showBookmark WRITE setShowBookmark NOTIFY changed)
    Q_PROPERTY(bool showNotes READ showNotes WRITE setShowNotes NOTIFY changed)
    Q_PROPERTY(bool showHighlight READ showHighlight WRITE setShowHighlight NOTIFY changed)
    Q_PROPERTY(bool showFullscreen READ showFullscreen WRITE setShowFullscreen NOTIFY changed)
    Q_PROPERTY(bool fullscreenWenLoading READ fullscreenWenLoading WRITE setFullscreenWenLoading NOTIFY changed)
    Q_PROPERTY(bool showHelp READ showHelp WRITE setShowHelp NOTIFY changed)
    Q_PROPERTY(QString downloadPDFFile READ downloadPDFFile WRITE setDownloadPDFFile NOTIFY changed)
    Q_PROPERTY(QString infomation READ infomation WRITE setInfomation NOTIFY changed)
    Q_PROPERTY(bool showLoadingLogo READ showLoadingLogo WRITE setShowLoadingLogo NOTIFY changed)
    Q_PROPERTY(bool showAdBanner READ showAdBanner WRITE setShowAdBanner NOTIFY changed)
    Q_PROPERTY(bool showBrandingLogo READ showBrandingLogo WRITE setShowBrandingLogo NOTIFY changed)
    Q_PROPERTY(bool showIntroduction READ showIntroduction WRITE setShowIntroduction NOTIFY changed)
    Q_PROPERTY(QString brandingLogoFile READ brandingLogoFile WRITE setBrandingLogoFile NOTIFY changed)
    Q_PROPERTY(QString brandingLogoURL READ brandingLogoURL WRITE setBrandingLogoURL NOTIFY changed)
    Q_PROPERTY(QString loadingLogoFile READ loadingLogoFile WRITE setLoadingLogoFile NOTIFY changed)
    Q_PROPERTY(QString adBannerURL READ adBannerURL WRITE setAdBannerURL NOTIFY changed)
    Q_PROPERTY(QString adBannerFile READ adBannerFile WRITE setAdBannerFile NOTIFY changed)
    Q_PROPERTY(QString introductionFile READ introductionFile WRITE setIntroductionFile NOTIFY changed)
    Q_PROPERTY(QString introductionURL READ introductionURL WRITE setIntroductionURL NOTIFY changed)
    Q_PROPERTY(QString bookAuthor READ bookAuthor WRITE setBookAuthor NOTIFY changed)
    Q_PROPERTY(QString companyName READ companyName WRITE setCompanyName NOTIFY changed)
    Q_PROPERTY(QString companyTel READ companyTel WRITE setCompanyTel NOTIFY changed)
    Q_PROPERTY(QString companyURL READ companyURL WRITE setCompanyURL NOTIFY changed)
    Q_PROPERTY(QString companyLogo READ companyLogo WRITE setCompanyLogo NOTIFY changed)
    Q_PROPERTY(QString companyAddress READ companyAddress WRITE setCompanyAddress NOTIFY changed)
    Q_PROPERTY(bool showCopyrightOnAbout READ showCopyrightOnAbout WRITE setShowCopyrightOnAbout NOTIFY changed)
    Q_PROPERTY(int lastSettingPageIndex READ lastSettingPageIndex WRITE setLastSettingPageIndex NOTIFY changed)
    Q_PROPERTY(QString lastPublishBookName READ lastPublishBookName WRITE setLastPublishBookName NOTIFY changed)
    Q_PROPERTY(QString lastPublishPath READ lastPublishPath WRITE setLastPublishPath NOTIFY changed)
    Q_PROPERTY(bool mobileSupport READ mobileSupport WRITE setMobileSupport NOTIFY changed)
    Q_PROPERTY(bool createSelfExecute READ createSelfExecute WRITE setCreateSelfExecute NOTIFY changed)
    Q_PROPERTY(bool createApp READ createApp WRITE setCreateApp NOTIFY changed)
    Q_PROPERTY(int topAdBannerMode READ topAdBannerMode WRITE setTopAdBannerMode NOTIFY changed)
    Q_PROPERTY(int rightAdBannerMode READ rightAdBannerMode WRITE setRightAdBannerMode NOTIFY changed)
    Q_PROPERTY(bool showWelcome READ showWelcome WRITE setShowWelcome NOTIFY changed)
    Q_PROPERTY(bool showAdOnTop READ showAdOnTop WRITE setShowAdOnTop NOTIFY changed)
    Q_PROPERTY(bool showAdOnRight READ showAdOnRight WRITE setShowAdOnRight NOTIFY changed)
    Q_PROPERTY(int lastHostIndex READ lastHostIndex WRITE setLastHostIndex NOTIFY changed)
    Q_PROPERTY(bool showBack READ showBack WRITE setShowBack NOTIFY changed)
    Q_PROPERTY(bool showForward READ showForward WRITE setShowForward NOTIFY changed)
    Q_PROPERTY(uint defaultZoom READ defaultZoom WRITE setDefaultZoom NOTIFY changed)
    Q_PROPERTY(uint navigationMode READ navigationMode WRITE setNavigationMode NOTIFY changed)
    Q_PROPERTY(bool zoomInPageAfterLoaded READ zoomInPageAfterLoaded WRITE setZoomInPageAfterLoaded NOTIFY changed)
    Q_PROPERTY(int clickToZoom READ clickToZoom WRITE setClickToZoom NOTIFY changed)
    Q_PROPERTY(bool hardCover READ hardCover WRITE setHardCover NOTIFY changed)
    Q_PROPERTY(bool hideInstroductionWhenBookOpen READ hideInstroductionWhenBookOpen WRITE
                   setHideInstroductionWhenBookOpen NOTIFY changed)
    Q_PROPERTY(bool enableVectorGraphics READ enableVectorGraphics WRITE setEnableVectorGraphics NOTIFY changed)
    Q_PROPERTY(bool smoothTextAndLineArt READ smoothTextAndLineArt WRITE setSmoothTextAndLineArt NOTIFY changed)
    Q_PROPERTY(bool exportEPub READ exportEPub WRITE setExportEPub NOTIFY changed)
    Q_PROPERTY(bool exportMOBI READ exportMOBI WRITE setExportMOBI NOTIFY changed)
    Q_PROPERTY(bool thicknessAuto READ thicknessAuto WRITE setThicknessAuto NOTIFY changed)
    Q_PROPERTY(int thicknessValue READ thicknessValue WRITE setThicknessValue NOTIFY changed)
    Q_PROPERTY(int bookmarkWidth READ bookmarkWidth WRITE setBookmarkWidth NOTIFY changed)
    Q_PROPERTY(int bookmarkHeight READ bookmarkHeight WRITE setBookmarkHeight NOTIFY changed)
    Q_PROPERTY(int bookmarkFontSize READ bookmarkFontSize WRITE setBookmarkFontSize NOTIFY changed)
    Q_PROPERTY(
        bool showBGofHorizontalToolbar READ showBGofHorizontalToolbar WRITE setShowBGofHorizontalToolbar NOTIFY changed)
    Q_PROPERTY(
        int bgOfHorizontalToolbarType READ bgOfHorizontalToolbarType WRITE setBgOfHorizontalToolbarType NOTIFY changed)
    Q_PROPERTY(bool autoHideToolbarOnFullScreen READ autoHideToolbarOnFullScreen WRITE setAutoHideToolbarOnFullScreen
                   NOTIFY changed)
    Q_PROPERTY(bool showVerticalToolbar READ showVerticalToolbar WRITE setShowVerticalToolbar NOTIFY changed)
    Q_PROPERTY(bool audioEnable READ audioEnable WRITE setAudioEnable NOTIFY changed)
    Q_PROPERTY(bool limitTo100Zoom READ limitTo100Zoom WRITE setLimitTo100Zoom NOTIFY changed)
    Q_PROPERTY(bool mouseWheelZoom READ mouseWheelZoom WRITE setMouseWheelZoom NOTIFY changed)
    Q_PROPERTY(bool showZoomBox READ showZoomBox WRITE setShowZoomBox NOTIFY changed)
    Q_PROPERTY(
        bool leftToolbarHideAfterZoom READ leftToolbarHideAfterZoom WRITE setLeftToolbarHideAfterZoom NOTIFY changed)
    Q_PROPERTY(bool bottomToolbarHideAfterZoom READ bottomToolbarHideAfterZoom WRITE setBottomToolbarHideAfterZoom
                   NOTIFY changed)
    Q_PROPERTY(bool useDefaultIntroURL READ useDefaultIntroURL WRITE setUseDefaultIntroURL NOTIFY changed)
    Q_PROPERTY(QString companyEmail READ companyEmail WRITE setCompanyEmail NOTIFY changed)
    Q_PROPERTY(int bookSize READ bookSize WRITE setBookSize NOTIFY changed)
    Q_PROPERTY(bool showZoomTip READ showZoomTip WRITE setShowZoomTip NOTIFY changed)
    Q_PROPERTY(bool showFlipTip READ showFlipTip WRITE setShowFlipTip NOTIFY changed)
    Q_PROPERTY(bool showThumbnailBar READ showThumbnailBar WRITE setShowThumbnailBar NOTIFY changed)
    Q_PROPERTY(QString topAdPosition READ topAdPosition WRITE setTopAdPosition NOTIFY changed)
    Q_PROPERTY(QString rightAdPosition READ rightAdPosition WRITE setRightAdPosition NOTIFY changed)
    Q_PROPERTY(QString bgPosition READ bgPosition WRITE setBgPosition NOTIFY changed)
    Q_PROPERTY(bool closeVisible READ closeVisible WRITE setCloseVisible NOTIFY changed)
    Q_PROPERTY(QString lastSelectedThemeName READ lastSelectedThemeName WRITE setLastSelectedThemeName NOTIFY changed)
    Q_PROPERTY(QString zoomMode READ zoomMode WRITE setZoomMode NOTIFY changed)
    Q_PROPERTY(bool enableFlipArrow READ enableFlipArrow WRITE setEnableFlipArrow NOTIFY changed)
    Q_PROPERTY(QString describeOfBook READ describeOfBook WRITE setDescribeOfBook NOTIFY changed)

public:
    // A new record: the built-in defaults (the table's "new" values), used only when no
    // settings file can be read.
    BWProjectConfig();
    ~BWProjectConfig() override;

    // The viewer's languages: display name (as stored in defaultLang, typos included)
    // to three-letter code, and the names in table order. Built with the record.
    const QHash<QString, QString> &languags() const { return m_languags; }
    const QStringList &langOrder() const { return m_langOrder; }

    // The book, and how its pages are rendered
    QString bookTitle() const { return m_bookTitle; }
    void setBookTitle(const QString &value) { assign(m_bookTitle, value, "bookTitle"); }
    // 0 the page-flip book; any other value the presentation viewer
    // The stored viewer kinds: the page-flip book; any other value is the presentation
    // viewer, and SinglePageView also asks the viewer for single pages (singlepageMode).
    enum ViewType : qint32 { BookView = 0, SinglePageView = 1 };
    qint32 viewType() const { return m_viewType; }
    void setViewType(qint32 value) { assign(m_viewType, value, "viewType"); }
    bool gutterShadow() const { return m_gutterShadow; }
    void setGutterShadow(bool value) { assign(m_gutterShadow, value, "gutterShadow"); }
    bool rtlDirection() const { return m_rtlDirection; }
    void setRtlDirection(bool value) { assign(m_rtlDirection, value, "rtlDirection"); }
    // page-flip speed
    quint32 flipSpeed() const { return m_flipSpeed; }
    void setFlipSpeed(quint32 value) { assign(m_flipSpeed, value, "flipSpeed"); }
    // resolution of PDF page pictures in dots per inch; setting it posts "DpiChanged"
    quint32 pdfDPI() const { return m_pdfDPI; }
    void setPdfDPI(quint32 value);
    // JPEG quality of page pictures in percent; setting it posts "DpiChanged"
    quint32 imageQuality() const { return m_imageQuality; }
    void setImageQuality(quint32 value);
    bool importTableOfContent() const { return m_importTableOfContent; }
    void setImportTableOfContent(bool value) { assign(m_importTableOfContent, value, "importTableOfContent"); }
    bool importLink() const { return m_importLink; }
    void setImportLink(bool value) { assign(m_importLink, value, "importLink"); }

    // Look of a new link; the viewer's default language
    float defaultRollOverOpacity() const { return m_defaultRollOverOpacity; }
    void setDefaultRollOverOpacity(float value) { assign(m_defaultRollOverOpacity, value, "defaultRollOverOpacity"); }
    float defaultRollOutOpacity() const { return m_defaultRollOutOpacity; }
    void setDefaultRollOutOpacity(float value) { assign(m_defaultRollOutOpacity, value, "defaultRollOutOpacity"); }
    std::optional<bw::Color> defaultRollOverColor() const { return m_defaultRollOverColor; }
    void setDefaultRollOverColor(const std::optional<bw::Color> &value)
    {
        assign(m_defaultRollOverColor, value, "defaultRollOverColor");
    }
    std::optional<bw::Color> defaultRollOutColor() const { return m_defaultRollOutColor; }
    void setDefaultRollOutColor(const std::optional<bw::Color> &value)
    {
        assign(m_defaultRollOutColor, value, "defaultRollOutColor");
    }
    QString defaultLinkText() const { return m_defaultLinkText; }
    void setDefaultLinkText(const QString &value) { assign(m_defaultLinkText, value, "defaultLinkText"); }
    // a display name of the language table (languags)
    QString defaultLang() const { return m_defaultLang; }
    void setDefaultLang(const QString &value) { assign(m_defaultLang, value, "defaultLang"); }

    // Opening, search, automatic flipping and the book password
    // page at which the published book opens
    qint32 startPageNumber() const { return m_startPageNumber; }
    void setStartPageNumber(qint32 value) { assign(m_startPageNumber, value, "startPageNumber"); }
    bool enableSearch() const { return m_enableSearch; }
    void setEnableSearch(bool value) { assign(m_enableSearch, value, "enableSearch"); }
    bool enableAutoFlip() const { return m_enableAutoFlip; }
    void setEnableAutoFlip(bool value) { assign(m_enableAutoFlip, value, "enableAutoFlip"); }
    quint32 autoFlipSeconds() const { return m_autoFlipSeconds; }
    void setAutoFlipSeconds(quint32 value) { assign(m_autoFlipSeconds, value, "autoFlipSeconds"); }
    bool enableProtectionPassword() const { return m_enableProtectionPassword; }
    void setEnableProtectionPassword(bool value)
    {
        assign(m_enableProtectionPassword, value, "enableProtectionPassword");
    }
    // never written into a settings file: it is kept in the credential store
    QString protectionPassword() const { return m_protectionPassword; }
    void setProtectionPassword(const QString &value) { assign(m_protectionPassword, value, "protectionPassword"); }

    // Web analytics, sounds and the background
    bool enableAnalyticsUA() const { return m_enableAnalyticsUA; }
    void setEnableAnalyticsUA(bool value) { assign(m_enableAnalyticsUA, value, "enableAnalyticsUA"); }
    QString analyticsUA() const { return m_analyticsUA; }
    void setAnalyticsUA(const QString &value) { assign(m_analyticsUA, value, "analyticsUA"); }
    bool enableAudio() const { return m_enableAudio; }
    void setEnableAudio(bool value) { assign(m_enableAudio, value, "enableAudio"); }
    bool enableBgMusic() const { return m_enableBgMusic; }
    void setEnableBgMusic(bool value) { assign(m_enableBgMusic, value, "enableBgMusic"); }
    bool enableFlipSound() const { return m_enableFlipSound; }
    void setEnableFlipSound(bool value) { assign(m_enableFlipSound, value, "enableFlipSound"); }
    // path of the background music file
    QString backgroundMusic() const { return m_backgroundMusic; }
    void setBackgroundMusic(const QString &value) { assign(m_backgroundMusic, value, "backgroundMusic"); }
    bool enableBgImage() const { return m_enableBgImage; }
    void setEnableBgImage(bool value) { assign(m_enableBgImage, value, "enableBgImage"); }
    std::optional<bw::Color> bgColor() const { return m_bgColor; }
    void setBgColor(const std::optional<bw::Color> &value) { assign(m_bgColor, value, "bgColor"); }
    // path of the background picture
    QString bgImage() const { return m_bgImage; }
    void setBgImage(const QString &value) { assign(m_bgImage, value, "bgImage"); }

    // Buttons of the viewer's toolbars and what they offer for download
    bool showTableOfContent() const { return m_showTableOfContent; }
    void setShowTableOfContent(bool value) { assign(m_showTableOfContent, value, "showTableOfContent"); }
    bool showToolbarBackground() const { return m_showToolbarBackground; }
    void setShowToolbarBackground(bool value) { assign(m_showToolbarBackground, value, "showToolbarBackground"); }
    bool showThumbView() const { return m_showThumbView; }
    void setShowThumbView(bool value) { assign(m_showThumbView, value, "showThumbView"); }
    bool showShareThisBook() const { return m_showShareThisBook; }
    void setShowShareThisBook(bool value) { assign(m_showShareThisBook, value, "showShareThisBook"); }
    bool showShareOnSN() const { return m_showShareOnSN; }
    void setShowShareOnSN(bool value) { assign(m_showShareOnSN, value, "showShareOnSN"); }
    bool showPrint() const { return m_showPrint; }
    void setShowPrint(bool value) { assign(m_showPrint, value, "showPrint"); }
    bool showSaveAsPDF() const { return m_showSaveAsPDF; }
    void setShowSaveAsPDF(bool value) { assign(m_showSaveAsPDF, value, "showSaveAsPDF"); }
    bool enableDownloadPDFFile() const { return m_enableDownloadPDFFile; }
    void setEnableDownloadPDFFile(bool value) { assign(m_enableDownloadPDFFile, value, "enableDownloadPDFFile"); }
    bool enableDownloadOffline() const { return m_enableDownloadOffline; }
    void setEnableDownloadOffline(bool value) { assign(m_enableDownloadOffline, value, "enableDownloadOffline"); }
    bool enableDownloadZIP() const { return m_enableDownloadZIP; }
    void setEnableDownloadZIP(bool value) { assign(m_enableDownloadZIP, value, "enableDownloadZIP"); }
    bool enableDownloadEXE() const { return m_enableDownloadEXE; }
    void setEnableDownloadEXE(bool value) { assign(m_enableDownloadEXE, value, "enableDownloadEXE"); }
    bool showIssues() const { return m_showIssues; }
    void setShowIssues(bool value) { assign(m_showIssues, value, "showIssues"); }
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool value) { assign(m_showSettings, value, "showSettings"); }
    bool showAboutUs() const { return m_showAboutUs; }
    void setShowAboutUs(bool value) { assign(m_showAboutUs, value, "showAboutUs"); }
    bool showInfomation() const { return m_showInfomation; }
    void setShowInfomation(bool value) { assign(m_showInfomation, value, "showInfomation"); }
    bool showZoom() const { return m_showZoom; }
    void setShowZoom(bool value) { assign(m_showZoom, value, "showZoom"); }
    bool showAutoFlip() const { return m_showAutoFlip; }
    void setShowAutoFlip(bool value) { assign(m_showAutoFlip, value, "showAutoFlip"); }
    bool showSearch() const { return m_showSearch; }
    void setShowSearch(bool value) { assign(m_showSearch, value, "showSearch"); }
    bool showBookmark() const { return m_showBookmark; }
    void setShowBookmark(bool value) { assign(m_showBookmark, value, "showBookmark"); }
    bool showNotes() const { return m_showNotes; }
    void setShowNotes(bool value) { assign(m_showNotes, value, "showNotes"); }
    bool showHighlight() const { return m_showHighlight; }
    void setShowHighlight(bool value) { assign(m_showHighlight, value, "showHighlight"); }
    bool showFullscreen() const { return m_showFullscreen; }
    void setShowFullscreen(bool value) { assign(m_showFullscreen, value, "showFullscreen"); }
    bool fullscreenWenLoading() const { return m_fullscreenWenLoading; }
    void setFullscreenWenLoading(bool value) { assign(m_fullscreenWenLoading, value, "fullscreenWenLoading"); }
    bool showHelp() const { return m_showHelp; }
    void setShowHelp(bool value) { assign(m_showHelp, value, "showHelp"); }
    // path of the PDF offered for download
    QString downloadPDFFile() const { return m_downloadPDFFile; }
    void setDownloadPDFFile(const QString &value) { assign(m_downloadPDFFile, value, "downloadPDFFile"); }
    // address opened by the information button
    QString infomation() const { return m_infomation; }
    void setInfomation(const QString &value) { assign(m_infomation, value, "infomation"); }

    // Logos, the introduction and the publisher
    bool showLoadingLogo() const { return m_showLoadingLogo; }
    void setShowLoadingLogo(bool value) { assign(m_showLoadingLogo, value, "showLoadingLogo"); }
    bool showAdBanner() const { return m_showAdBanner; }
    void setShowAdBanner(bool value) { assign(m_showAdBanner, value, "showAdBanner"); }
    bool showBrandingLogo() const { return m_showBrandingLogo; }
    void setShowBrandingLogo(bool value) { assign(m_showBrandingLogo, value, "showBrandingLogo"); }
    bool showIntroduction() const { return m_showIntroduction; }
    void setShowIntroduction(bool value) { assign(m_showIntroduction, value, "showIntroduction"); }
    QString brandingLogoFile() const { return m_brandingLogoFile; }
    void setBrandingLogoFile(const QString &value) { assign(m_brandingLogoFile, value, "brandingLogoFile"); }
    QString brandingLogoURL() const { return m_brandingLogoURL; }
    void setBrandingLogoURL(const QString &value) { assign(m_brandingLogoURL, value, "brandingLogoURL"); }
    QString loadingLogoFile() const { return m_loadingLogoFile; }
    void setLoadingLogoFile(const QString &value) { assign(m_loadingLogoFile, value, "loadingLogoFile"); }
    QString adBannerURL() const { return m_adBannerURL; }
    void setAdBannerURL(const QString &value) { assign(m_adBannerURL, value, "adBannerURL"); }
    QString adBannerFile() const { return m_adBannerFile; }
    void setAdBannerFile(const QString &value) { assign(m_adBannerFile, value, "adBannerFile"); }
    QString introductionFile() const { return m_introductionFile; }
    void setIntroductionFile(const QString &value) { assign(m_introductionFile, value, "introductionFile"); }
    QString introductionURL() const { return m_introductionURL; }
    void setIntroductionURL(const QString &value) { assign(m_introductionURL, value, "introductionURL"); }
    QString bookAuthor() const { return m_bookAuthor; }
    void setBookAuthor(const QString &value) { assign(m_bookAuthor, value, "bookAuthor"); }
    QString companyName() const { return m_companyName; }
    void setCompanyName(const QString &value) { assign(m_companyName, value, "companyName"); }
    QString companyTel() const { return m_companyTel; }
    void setCompanyTel(const QString &value) { assign(m_companyTel, value, "companyTel"); }
    QString companyURL() const { return m_companyURL; }
    void setCompanyURL(const QString &value) { assign(m_companyURL, value, "companyURL"); }
    QString companyLogo() const { return m_companyLogo; }
    void setCompanyLogo(const QString &value) { assign(m_companyLogo, value, "companyLogo"); }
    QString companyAddress() const { return m_companyAddress; }
    void setCompanyAddress(const QString &value) { assign(m_companyAddress, value, "companyAddress"); }
    bool showCopyrightOnAbout() const { return m_showCopyrightOnAbout; }
    void setShowCopyrightOnAbout(bool value) { assign(m_showCopyrightOnAbout, value, "showCopyrightOnAbout"); }

    // The settings window, the issues library, the last publish and the FTP accounts
    // page (tab) of the settings window shown last
    qint32 lastSettingPageIndex() const { return m_lastSettingPageIndex; }
    void setLastSettingPageIndex(qint32 value) { assign(m_lastSettingPageIndex, value, "lastSettingPageIndex"); }
    std::vector<BWIssuesItemPtr> &issues() { return m_issues; }
    const std::vector<BWIssuesItemPtr> &issues() const { return m_issues; }
    void setIssues(std::vector<BWIssuesItemPtr> value) { assign(m_issues, std::move(value), "issues"); }
    QString lastPublishBookName() const { return m_lastPublishBookName; }
    void setLastPublishBookName(const QString &value) { assign(m_lastPublishBookName, value, "lastPublishBookName"); }
    QString lastPublishPath() const { return m_lastPublishPath; }
    void setLastPublishPath(const QString &value) { assign(m_lastPublishPath, value, "lastPublishPath"); }
    // reads as true from every settings file
    bool mobileSupport() const { return m_mobileSupport; }
    void setMobileSupport(bool value) { assign(m_mobileSupport, value, "mobileSupport"); }
    bool createSelfExecute() const { return m_createSelfExecute; }
    void setCreateSelfExecute(bool value) { assign(m_createSelfExecute, value, "createSelfExecute"); }
    bool createApp() const { return m_createApp; }
    void setCreateApp(bool value) { assign(m_createApp, value, "createApp"); }
    std::vector<BWFTPHostPtr> &ftpHosts() { return m_ftpHosts; }
    const std::vector<BWFTPHostPtr> &ftpHosts() const { return m_ftpHosts; }
    void setFtpHosts(std::vector<BWFTPHostPtr> value) { assign(m_ftpHosts, std::move(value), "ftpHosts"); }

    // Advertising bars and the welcome view
    // 1 slide show
    qint32 topAdBannerMode() const { return m_topAdBannerMode; }
    void setTopAdBannerMode(qint32 value) { assign(m_topAdBannerMode, value, "topAdBannerMode"); }
    // 1 slide show
    qint32 rightAdBannerMode() const { return m_rightAdBannerMode; }
    void setRightAdBannerMode(qint32 value) { assign(m_rightAdBannerMode, value, "rightAdBannerMode"); }
    std::vector<BWAdBannerPtr> &topAdBanner() { return m_topAdBanner; }
    const std::vector<BWAdBannerPtr> &topAdBanner() const { return m_topAdBanner; }
    void setTopAdBanner(std::vector<BWAdBannerPtr> value) { assign(m_topAdBanner, std::move(value), "topAdBanner"); }
    std::vector<BWAdBannerPtr> &rightAdBanner() { return m_rightAdBanner; }
    const std::vector<BWAdBannerPtr> &rightAdBanner() const { return m_rightAdBanner; }
    void setRightAdBanner(std::vector<BWAdBannerPtr> value)
    {
        assign(m_rightAdBanner, std::move(value), "rightAdBanner");
    }
    bool showWelcome() const { return m_showWelcome; }
    void setShowWelcome(bool value) { assign(m_showWelcome, value, "showWelcome"); }
    bool showAdOnTop() const { return m_showAdOnTop; }
    void setShowAdOnTop(bool value) { assign(m_showAdOnTop, value, "showAdOnTop"); }
    bool showAdOnRight() const { return m_showAdOnRight; }
    void setShowAdOnRight(bool value) { assign(m_showAdOnRight, value, "showAdOnRight"); }
    // index of the FTP account last chosen
    qint32 lastHostIndex() const { return m_lastHostIndex; }
    void setLastHostIndex(qint32 value) { assign(m_lastHostIndex, value, "lastHostIndex"); }

    // Navigation, zoom and the toolbars
    bool showBack() const { return m_showBack; }
    void setShowBack(bool value) { assign(m_showBack, value, "showBack"); }
    bool showForward() const { return m_showForward; }
    void setShowForward(bool value) { assign(m_showForward, value, "showForward"); }
    // 0 fit the screen width, 1 to 6 that many times; a stored value above 6 reads as 2
    quint32 defaultZoom() const { return m_defaultZoom; }
    void setDefaultZoom(quint32 value) { assign(m_defaultZoom, value, "defaultZoom"); }
    // 0 the page follows the mouse, 1 click and drag
    quint32 navigationMode() const { return m_navigationMode; }
    void setNavigationMode(quint32 value) { assign(m_navigationMode, value, "navigationMode"); }
    bool zoomInPageAfterLoaded() const { return m_zoomInPageAfterLoaded; }
    void setZoomInPageAfterLoaded(bool value) { assign(m_zoomInPageAfterLoaded, value, "zoomInPageAfterLoaded"); }
    // stored under "ClickToZoom": 0 single click, 1 double click, else no click
    qint32 clickToZoom() const { return m_clickToZoom; }
    void setClickToZoom(qint32 value) { assign(m_clickToZoom, value, "clickToZoom"); }
    bool hardCover() const { return m_hardCover; }
    void setHardCover(bool value) { assign(m_hardCover, value, "hardCover"); }
    bool hideInstroductionWhenBookOpen() const { return m_hideInstroductionWhenBookOpen; }
    void setHideInstroductionWhenBookOpen(bool value)
    {
        assign(m_hideInstroductionWhenBookOpen, value, "hideInstroductionWhenBookOpen");
    }

    // Vector pages, rendering and e-books
    bool enableVectorGraphics() const { return m_enableVectorGraphics; }
    void setEnableVectorGraphics(bool value) { assign(m_enableVectorGraphics, value, "enableVectorGraphics"); }
    // a change posts "DpiChanged"
    bool smoothTextAndLineArt() const { return m_smoothTextAndLineArt; }
    void setSmoothTextAndLineArt(bool value);
    bool exportEPub() const { return m_exportEPub; }
    void setExportEPub(bool value) { assign(m_exportEPub, value, "exportEPub"); }
    bool exportMOBI() const { return m_exportMOBI; }
    void setExportMOBI(bool value) { assign(m_exportMOBI, value, "exportMOBI"); }

    // Edge thickness, bookmark tabs and toolbars
    bool thicknessAuto() const { return m_thicknessAuto; }
    void setThicknessAuto(bool value) { assign(m_thicknessAuto, value, "thicknessAuto"); }
    qint32 thicknessValue() const { return m_thicknessValue; }
    void setThicknessValue(qint32 value) { assign(m_thicknessValue, value, "thicknessValue"); }
    qint32 bookmarkWidth() const { return m_bookmarkWidth; }
    void setBookmarkWidth(qint32 value) { assign(m_bookmarkWidth, value, "bookmarkWidth"); }
    qint32 bookmarkHeight() const { return m_bookmarkHeight; }
    void setBookmarkHeight(qint32 value) { assign(m_bookmarkHeight, value, "bookmarkHeight"); }
    qint32 bookmarkFontSize() const { return m_bookmarkFontSize; }
    void setBookmarkFontSize(qint32 value) { assign(m_bookmarkFontSize, value, "bookmarkFontSize"); }
    bool showBGofHorizontalToolbar() const { return m_showBGofHorizontalToolbar; }
    void setShowBGofHorizontalToolbar(bool value)
    {
        assign(m_showBGofHorizontalToolbar, value, "showBGofHorizontalToolbar");
    }
    // 0 hidden, 1 at the bottom, else at the top
    qint32 bgOfHorizontalToolbarType() const { return m_bgOfHorizontalToolbarType; }
    void setBgOfHorizontalToolbarType(qint32 value)
    {
        assign(m_bgOfHorizontalToolbarType, value, "bgOfHorizontalToolbarType");
    }
    bool autoHideToolbarOnFullScreen() const { return m_autoHideToolbarOnFullScreen; }
    void setAutoHideToolbarOnFullScreen(bool value)
    {
        assign(m_autoHideToolbarOnFullScreen, value, "autoHideToolbarOnFullScreen");
    }
    bool showVerticalToolbar() const { return m_showVerticalToolbar; }
    void setShowVerticalToolbar(bool value) { assign(m_showVerticalToolbar, value, "showVerticalToolbar"); }
    bool audioEnable() const { return m_audioEnable; }
    void setAudioEnable(bool value) { assign(m_audioEnable, value, "audioEnable"); }
    bool limitTo100Zoom() const { return m_limitTo100Zoom; }
    void setLimitTo100Zoom(bool value) { assign(m_limitTo100Zoom, value, "limitTo100Zoom"); }
    bool mouseWheelZoom() const { return m_mouseWheelZoom; }
    void setMouseWheelZoom(bool value) { assign(m_mouseWheelZoom, value, "mouseWheelZoom"); }
    bool showZoomBox() const { return m_showZoomBox; }
    void setShowZoomBox(bool value) { assign(m_showZoomBox, value, "showZoomBox"); }
    bool leftToolbarHideAfterZoom() const { return m_leftToolbarHideAfterZoom; }
    void setLeftToolbarHideAfterZoom(bool value)
    {
        assign(m_leftToolbarHideAfterZoom, value, "leftToolbarHideAfterZoom");
    }
    bool bottomToolbarHideAfterZoom() const { return m_bottomToolbarHideAfterZoom; }
    void setBottomToolbarHideAfterZoom(bool value)
    {
        assign(m_bottomToolbarHideAfterZoom, value, "bottomToolbarHideAfterZoom");
    }
    bool useDefaultIntroURL() const { return m_useDefaultIntroURL; }
    void setUseDefaultIntroURL(bool value) { assign(m_useDefaultIntroURL, value, "useDefaultIntroURL"); }

    // Publisher e-mail, book size, tooltips, positions, theme and copyright
    QString companyEmail() const { return m_companyEmail; }
    void setCompanyEmail(const QString &value) { assign(m_companyEmail, value, "companyEmail"); }
    qint32 bookSize() const { return m_bookSize; }
    void setBookSize(qint32 value) { assign(m_bookSize, value, "bookSize"); }
    std::optional<bw::Color> tooltipFrontColor() const { return m_tooltipFrontColor; }
    void setTooltipFrontColor(const std::optional<bw::Color> &value)
    {
        assign(m_tooltipFrontColor, value, "tooltipFrontColor");
    }
    std::optional<bw::Color> tooltipBgColor() const { return m_tooltipBgColor; }
    void setTooltipBgColor(const std::optional<bw::Color> &value) { assign(m_tooltipBgColor, value, "tooltipBgColor"); }
    bool showZoomTip() const { return m_showZoomTip; }
    void setShowZoomTip(bool value) { assign(m_showZoomTip, value, "showZoomTip"); }
    bool showFlipTip() const { return m_showFlipTip; }
    void setShowFlipTip(bool value) { assign(m_showFlipTip, value, "showFlipTip"); }
    bool showThumbnailBar() const { return m_showThumbnailBar; }
    void setShowThumbnailBar(bool value) { assign(m_showThumbnailBar, value, "showThumbnailBar"); }
    // "Left", "Center" or "Right"
    QString topAdPosition() const { return m_topAdPosition; }
    void setTopAdPosition(const QString &value) { assign(m_topAdPosition, value, "topAdPosition"); }
    // "Top", "Middle" or "Bottom"
    QString rightAdPosition() const { return m_rightAdPosition; }
    void setRightAdPosition(const QString &value) { assign(m_rightAdPosition, value, "rightAdPosition"); }
    QString bgPosition() const { return m_bgPosition; }
    void setBgPosition(const QString &value) { assign(m_bgPosition, value, "bgPosition"); }
    bool closeVisible() const { return m_closeVisible; }
    void setCloseVisible(bool value) { assign(m_closeVisible, value, "closeVisible"); }
    std::optional<bw::Color> windowColor() const { return m_windowColor; }
    void setWindowColor(const std::optional<bw::Color> &value) { assign(m_windowColor, value, "windowColor"); }
    // name of the current viewer theme
    QString lastSelectedThemeName() const { return m_lastSelectedThemeName; }
    void setLastSelectedThemeName(const QString &value)
    {
        assign(m_lastSelectedThemeName, value, "lastSelectedThemeName");
    }
    // "normal" or "scalable"
    QString zoomMode() const { return m_zoomMode; }
    void setZoomMode(const QString &value) { assign(m_zoomMode, value, "zoomMode"); }
    bool enableFlipArrow() const { return m_enableFlipArrow; }
    void setEnableFlipArrow(bool value) { assign(m_enableFlipArrow, value, "enableFlipArrow"); }
    // copyright text
    QString describeOfBook() const { return m_describeOfBook; }
    void setDescribeOfBook(const QString &value) { assign(m_describeOfBook, value, "describeOfBook"); }

    // ---- The settings as a table -------------------------------------------------
    // Every setting has one row in a table (projectconfig.cpp) that gives its archive
    // key, its stored form, its field, its value in a new record and its value when a
    // file lacks the key. Writing, reading, copying and comparing all walk that table,
    // so a setting is described in exactly one place.

    // How a setting is stored. Bool, Int and Float are plain values inside the record;
    // the Number forms are number objects referred to under the key; String and Colour
    // are objects (nil for no value); List is a list of records.
    enum class Form { Bool, Int, Float, NumberBool, NumberInt, NumberUInt, String, Colour, List };
    struct Key
    {
        QString key;   // archive key, e.g. "ClickToZoom"
        QString field; // field (and property) name, e.g. "clickToZoom"
        Form form;
        bool written; // false for protectionPassword, which files never carry
    };
    // All 134 settings in the order a file holds them (protectionPassword, which is
    // never written, keeps its place between enableProtectionPassword and enableAnalyticsUA).
    static const QList<Key> &keys();
    // The value of a setting by archive key: bool, qint32, quint32, float or QString
    // (null for nil), a bw::Color (an invalid QVariant for no colour) or, for a list, the
    // std::vector of its records. An invalid QVariant for an unknown key.
    QVariant value(const QString &key) const;
    // Sets a setting by archive key through its setter, so observers and "DpiChanged"
    // follow as with the named setter. False, changing nothing, for an unknown key or a
    // value that does not fit the setting (a number out of range, a string for a flag).
    bool setValue(const QString &key, const QVariant &value);
    // The value a new record has, and the value a file without the key reads as.
    static QVariant newValue(const QString &key);
    static QVariant missingValue(const QString &key);
    // The archive keys whose values differ from other's, in table order. Strings tell nil
    // from empty; lists are compared record by record, nested issues included.
    QStringList differingKeys(const BWProjectConfig &other) const;
    // A separate record with the same values; its lists hold copies of the records. Posts
    // nothing and signals nothing.
    BWProjectConfigPtr copy() const;

    // The program's version text from the bundle's Info.plist:
    // "<CFBundleVersion>.<CFBundleShortVersionString>.<QXBuildNumber> 32-bit Edition", in the store edition
    // "<CFBundleShortVersionString>.<CFBundleVersion>".
    static QString versionString();

    // Archive coding. The keys are written in table order, each in its own form; a key
    // that is missing or of another form reads as its fallback. A value stored in the
    // neighbouring form (a plain flag or number where a number object is expected, or
    // the reverse) is taken as it is. protectionPassword is not written (see writeToFile).
    QString archiveClassName() const override { return QStringLiteral("BWProjectConfig"); }
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;
    // Registers this class and the records nested in it.
    static void registerArchiveClasses(bw::archive::ClassRegistry &registry);

    // Settings files: a binary keyed archive with the record under the root key "root".
    // The bytes of such a file holding this record (the password left out).
    QByteArray archiveData() const;
    // The record of such bytes; nullptr when they are not a settings archive.
    static BWProjectConfigPtr fromArchiveData(const QByteArray &data);
    // Writes the file through a temporary file and puts the book password into the
    // credential store under the file's path (an empty password removes that entry);
    // false, with the system's reason in *error (when given) and the file as it was, when
    // it could not be written.
    bool writeToFile(const QString &path, QString *error = nullptr) const;
    // Reads a settings file; nullptr when it is missing or not a settings archive. A
    // password still stored in the file is taken, else the one the credential store
    // keeps for the file's path. Reading posts "DpiChanged" two or three times.
    static BWProjectConfigPtr readFromFile(const QString &path);
    // The credential store entry of the book password of a settings file.
    static QString passwordService();
    static QString passwordAccount(const QString &settingsPath);

signals:
    // A field changed; field is the field's name (e.g. "clickToZoom", "issues").
    void changed(const QString &field);

private:
    friend struct BWProjectConfigTable;

    // Nil and empty strings compare equal as QStrings, but they are different values here.
    static bool same(const QString &a, const QString &b) { return a == b && a.isNull() == b.isNull(); }
    template<class T>
    static bool same(const T &a, const T &b)
    {
        return a == b;
    }
    template<class T, class V>
    void assign(T &field, V &&value, const char *name)
    {
        if (same(field, static_cast<const T &>(value)))
            return;
        field = std::forward<V>(value);
        emit changed(QString::fromLatin1(name));
    }

    QHash<QString, QString> m_languags;
    QStringList m_langOrder;

    QString m_bookTitle;
    qint32 m_viewType{};
    bool m_gutterShadow{};
    bool m_rtlDirection{};
    quint32 m_flipSpeed{};
    quint32 m_pdfDPI{};
    quint32 m_imageQuality{};
    bool m_importTableOfContent{};
    bool m_importLink{};
    float m_defaultRollOverOpacity{};
    float m_defaultRollOutOpacity{};
    std::optional<bw::Color> m_defaultRollOverColor;
    std::optional<bw::Color> m_defaultRollOutColor;
    QString m_defaultLinkText;
    QString m_defaultLang;
    qint32 m_startPageNumber{};
    bool m_enableSearch{};
    bool m_enableAutoFlip{};
    quint32 m_autoFlipSeconds{};
    bool m_enableProtectionPassword{};
    QString m_protectionPassword;
    bool m_enableAnalyticsUA{};
    QString m_analyticsUA;
    bool m_enableAudio{};
    bool m_enableBgMusic{};
    bool m_enableFlipSound{};
    QString m_backgroundMusic;
    bool m_enableBgImage{};
    std::optional<bw::Color> m_bgColor;
    QString m_bgImage;
    bool m_showTableOfContent{};
    bool m_showToolbarBackground{};
    bool m_showThumbView{};
    bool m_showShareThisBook{};
    bool m_showShareOnSN{};
    bool m_showPrint{};
    bool m_showSaveAsPDF{};
    bool m_enableDownloadPDFFile{};
    bool m_enableDownloadOffline{};
    bool m_enableDownloadZIP{};
    bool m_enableDownloadEXE{};
    bool m_showIssues{};
    bool m_showSettings{};
    bool m_showAboutUs{};
    bool m_showInfomation{};
    bool m_showZoom{};
    bool m_showAutoFlip{};
    bool m_showSearch{};
    bool m_showBookmark{};
    bool m_showNotes{};
    bool m_showHighlight{};
    bool m_showFullscreen{};
    bool m_fullscreenWenLoading{};
    bool m_showHelp{};
    QString m_downloadPDFFile;
    QString m_infomation;
    bool m_showLoadingLogo{};
    bool m_showAdBanner{};
    bool m_showBrandingLogo{};
    bool m_showIntroduction{};
    QString m_brandingLogoFile;
    QString m_brandingLogoURL;
    QString m_loadingLogoFile;
    QString m_adBannerURL;
    QString m_adBannerFile;
    QString m_introductionFile;
    QString m_introductionURL;
    QString m_bookAuthor;
    QString m_companyName;
    QString m_companyTel;
    QString m_companyURL;
    QString m_companyLogo;
    QString m_companyAddress;
    bool m_showCopyrightOnAbout{};
    qint32 m_lastSettingPageIndex{};
    std::vector<BWIssuesItemPtr> m_issues;
    QString m_lastPublishBookName;
    QString m_lastPublishPath;
    bool m_mobileSupport{};
    bool m_createSelfExecute{};
    bool m_createApp{};
    std::vector<BWFTPHostPtr> m_ftpHosts;
    qint32 m_topAdBannerMode{};
    qint32 m_rightAdBannerMode{};
    std::vector<BWAdBannerPtr> m_topAdBanner;
    std::vector<BWAdBannerPtr> m_rightAdBanner;
    bool m_showWelcome{};
    bool m_showAdOnTop{};
    bool m_showAdOnRight{};
    qint32 m_lastHostIndex{};
    bool m_showBack{};
    bool m_showForward{};
    quint32 m_defaultZoom{};
    quint32 m_navigationMode{};
    bool m_zoomInPageAfterLoaded{};
    qint32 m_clickToZoom{};
    bool m_hardCover{};
    bool m_hideInstroductionWhenBookOpen{};
    bool m_enableVectorGraphics{};
    bool m_smoothTextAndLineArt{};
    bool m_exportEPub{};
    bool m_exportMOBI{};
    bool m_thicknessAuto{};
    qint32 m_thicknessValue{};
    qint32 m_bookmarkWidth{};
    qint32 m_bookmarkHeight{};
    qint32 m_bookmarkFontSize{};
    bool m_showBGofHorizontalToolbar{};
    qint32 m_bgOfHorizontalToolbarType{};
    bool m_autoHideToolbarOnFullScreen{};
    bool m_showVerticalToolbar{};
    bool m_audioEnable{};
    bool m_limitTo100Zoom{};
    bool m_mouseWheelZoom{};
    bool m_showZoomBox{};
    bool m_leftToolbarHideAfterZoom{};
    bool m_bottomToolbarHideAfterZoom{};
    bool m_useDefaultIntroURL{};
    QString m_companyEmail;
    qint32 m_bookSize{};
    std::optional<bw::Color> m_tooltipFrontColor;
    std::optional<bw::Color> m_tooltipBgColor;
    bool m_showZoomTip{};
    bool m_showFlipTip{};
    bool m_showThumbnailBar{};
    QString m_topAdPosition;
    QString m_rightAdPosition;
    QString m_bgPosition;
    bool m_closeVisible{};
    std::optional<bw::Color> m_windowColor;
    QString m_lastSelectedThemeName;
    QString m_zoomMode;
    bool m_enableFlipArrow{};
    QString m_describeOfBook;
};
