// Writes the bundle's "Default.bwcfg": the settings a new book starts with when no
// saved settings can be read. Run by the build; the file is a settings file like any
// other (a binary keyed archive of the book settings record under the root key "root").
//
// Usage: make_default_settings <output file>
#include "model/projectconfig.h"

#include <QSaveFile>
#include <QString>

#include <cstdio>

namespace {

void applyBundleDefaults(BWProjectConfig &c)
{
    const bw::Color linkBlue = bw::Color::calibratedRGB(0.0, 0.4, 1.0);
    const bw::Color grey = bw::Color::calibratedRGB(69.0 / 255.0, 69.0 / 255.0, 69.0 / 255.0);

    // Page pictures: sharp enough for zooming, small enough for the web.
    c.setPdfDPI(144);
    c.setImageQuality(80);
    c.setSmoothTextAndLineArt(true);
    c.setEnableVectorGraphics(false);

    // Importing a PDF brings its outline and its links along.
    c.setImportTableOfContent(true);
    c.setImportLink(true);

    // A new link: a light blue area that shows more strongly under the mouse.
    c.setDefaultRollOutColor(linkBlue);
    c.setDefaultRollOverColor(linkBlue);
    c.setDefaultRollOutOpacity(0.15f);
    c.setDefaultRollOverOpacity(0.4f);
    c.setDefaultLinkText(QStringLiteral(""));
    c.setDefaultLang(QStringLiteral("English"));

    c.setViewType(0);
    c.setGutterShadow(true);
    c.setStartPageNumber(1);
    c.setAutoFlipSeconds(5);
    c.setEnableFlipArrow(true);

    c.setEnableAudio(true);
    c.setEnableFlipSound(true);
    c.setAudioEnable(true);

    // Toolbar buttons: reading aids on; sharing, downloads and the empty issues library off.
    c.setShowTableOfContent(true);
    c.setShowThumbView(true);
    c.setShowPrint(true);
    c.setShowSaveAsPDF(true);
    c.setShowSettings(true);
    c.setShowAboutUs(true);
    c.setShowZoom(true);
    c.setShowAutoFlip(true);
    c.setShowSearch(true);
    c.setShowBookmark(true);
    c.setShowNotes(true);
    c.setShowHighlight(true);
    c.setShowFullscreen(true);
    c.setShowHelp(true);
    c.setShowBack(true);
    c.setShowForward(true);
    c.setShowToolbarBackground(true);
    c.setShowBGofHorizontalToolbar(true);
    c.setShowThumbnailBar(true);
    c.setShowZoomTip(true);
    c.setShowFlipTip(true);

    // Zoom: twice the size, click and drag, a double click zooms.
    c.setDefaultZoom(2);
    c.setNavigationMode(1);
    c.setClickToZoom(1);
    c.setZoomMode(QStringLiteral("normal"));

    c.setHideInstroductionWhenBookOpen(true);
    c.setTopAdPosition(QStringLiteral("Left"));
    c.setRightAdPosition(QStringLiteral("Top"));
    c.setBgPosition(QStringLiteral("Center"));
    c.setBgColor(grey);
    c.setWindowColor(grey);
    c.setLastSelectedThemeName(QStringLiteral("Default"));
    c.setDescribeOfBook(QStringLiteral(""));

    // Publishing: with the mobile version; the main window greets a new user.
    c.setMobileSupport(true);
    c.setShowWelcome(true);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    BWProjectConfig config;
    applyBundleDefaults(config);

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    const QByteArray data = config.archiveData();
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
