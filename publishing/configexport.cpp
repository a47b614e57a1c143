/*
 * Fills the template folder below the project's path with the files the book viewer starts from:
 * XML data files made from the settings, main.swf, the theme's pictures, index.html and one script
 * that repeats the XML. doExport calls the writers one after another and stops at the first that
 * fails; they share the project's configuration and hand results on through the folder alone.
 * bookinfo.xml is built by a helper that also copies the pictures its attributes name, so the text
 * and those files come out of one pass. The script has to be written last, because it reads the
 * finished XML files back from the disk. Failures to copy a user's picture or to write that script
 * do not fail the step.
 */
#include "configexport.h"

#include "model/issues.h"
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "model/theme.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "publishing/contentnames.h"
#include "publishing/datajsstrings.h"
#include "publishing/initexport.h"
#include "publishing/vectorexport.h"
#include "publishing/viewerdatafiles.h"
#include "publishing/xmlwriting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Compared with the current theme's name. Under this name no icon attributes and no background
// picture are written, and iconSameSize is false.
const QString kDefaultThemeName = QStringLiteral("Default");
// Takes the place of the user's password in bookinfo.xml while protection is off, so the password
// attribute is there in both cases.
const QString kPlaceholderPassword = QStringLiteral("Kel-Nobra");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Text values pass through bw::xml::clean first; QXmlStreamWriter then escapes quotes and markup
// by itself. A user's text given straight to writeAttribute would miss the cleaning.
void attr(QXmlStreamWriter &xml, const QString &name, const QString &value)
{
    xml.writeAttribute(name, bw::xml::clean(value));
}

// For numbers, which need no cleaning. QString::number ignores the locale, so 1200 is written as
// 1200 on any system, without a group separator.
void attr(QXmlStreamWriter &xml, const QString &name, qint64 value)
{
    xml.writeAttribute(name, QString::number(value));
}

// "#rrggbb" of a colour in device RGB; an unset colour is black.
QString deviceHex(const std::optional<bw::Color> &color)
{
    return color ? color->toDeviceRGB().hexString() : QStringLiteral("#000000");
}

// The first page's bounds, truncated toward zero; 0 x 0 without pages.
std::pair<qint32, qint32> firstPageSize(const BWProject &project)
{
    if (project.pages().empty() || !project.pages().front())
        return {0, 0};
    // Fractions are cut off, not rounded: a page of 595.9 x 841.2 gives 595 x 841. index.html and
    // bookinfo.xml both take the size from here, so they agree.
    const QRectF bounds = project.pages().front()->bounds();
    return {qint32(std::trunc(bounds.width())), qint32(std::trunc(bounds.height()))};
}

QByteArray finish(QByteArray bytes)
{
    // The parameter is a copy, so the caller's bytes stay without the newline.
    bytes.append('\n');
    return bytes;
}

} // namespace

// ---- the utility -----------------------------------------------------------------

QString BWFlashExportUtility::makePassword(const QString &text, qint32 width, qint32 height)
{
    // One byte per character (a character outside the Basic Multilingual Plane counts
    // once, by its first code unit), as the viewer's decoder reads it back.
    QByteArray bytes;
    // The low byte of the code unit is kept and the rest dropped: "A" (U+0041) gives 0x41, U+20AC
    // gives 0xAC. The text is thus as many bytes long as it has characters.
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes.append(char(text.at(i).unicode() & 0xff));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    // The key stream: a 32-bit linear congruential generator seeded with the page area.
    quint32 state = quint32(qint32(quint32(width) * quint32(height))) ^ 0x2545f491u;
    // The generator moves on before each byte, so the seed itself is not used as key. A page of
    // 595 x 841 seeds it with the area 500395, a book without pages with 0, each mixed with the
    // constant. The arithmetic is unsigned because it is meant to wrap at 32 bits, which signed
    // integers may not do.
    for (char &byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top eight bits of the state are the key byte. XOR undoes itself, so the same stream
        // turns the result back into the text; changing a constant, the seed or the shift here
        // breaks every reader that repeats this computation.
        byte = char(quint8(byte) ^ quint8(state >> 24));
    }
    // The mixed bytes can have any value, including ones XML does not allow. Base64 makes plain
    // ASCII of them; an empty text stays empty.
    return QString::fromLatin1(bytes.toBase64());
}

void BWFlashExportUtility::createPath(const QString &folder)
{
    // mkpath makes missing parents too. Its result is not passed on, so a caller learns of a
    // failure only from its next file operation.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        QDir().mkpath(folder);
}

// ---- the step --------------------------------------------------------------------

BWFlashConfigExport::BWFlashConfigExport(BWProject *project)
    : BWExport(project, 1), m_config(project ? project->config() : nullptr)
{
    // From here on m_config is not null, and the methods below use it unchecked. A null project
    // gets default settings, but running the step still needs a project, since templateFolder()
    // asks it for its path.
    if (!m_config)
        m_config = std::make_shared<BWProjectConfig>();
}

std::unique_ptr<BWFlashConfigExport> BWFlashConfigExport::flashConfigExport(BWProject *project)
{
    return std::make_unique<BWFlashConfigExport>(project);
}

QString BWFlashConfigExport::downloadName() const
{
    // With the title "Atlas" and no name set, bookinfo.xml links to offline/Atlas.zip and
    // offline/Atlas.exe. Whatever puts the archives there has to use the same name.
    return m_downloadName.isEmpty() ? m_config->bookTitle() : m_downloadName;
}

QString BWFlashConfigExport::templateFolder() const
{
    return project()->path() + QStringLiteral("/template");
}

// The addresses of the e-mail sharing service and of the reader's help pages are
// settings of the bundle (its Info.plist), empty unless the bundle names them: the
// program writes no server address of its own accord.
QString BWFlashConfigExport::shareGateway()
{
    return bw::Bundle::infoString(QStringLiteral("BWShareGateway"));
}

QString BWFlashConfigExport::readerHelpPage(bool bramwick)
{
    // The flag chooses between two bundle keys. The help button passes the running product's flag,
    // while the default introduction passes false whatever the product.
    return bw::Bundle::infoString(bramwick ? QStringLiteral("BWReaderHelpPage")
                                           : QStringLiteral("BWKestrovaReaderHelpPage"));
}

// The id follows from the title alone and is not made unique: "A-B" and "A B" both become "A_B",
// and an empty title gives an empty id.
QString BWFlashConfigExport::bookId(const QString &title)
{
    // One underscore per character: a character outside the Basic Multilingual Plane
    // (two code units) is one character too.
    QString id;
    id.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const char16_t u = title.at(i).unicode();
        // The ranges are compared by hand because only ASCII letters and digits may pass;
        // QChar::isLetter would let accented ones through. "Été 2" becomes "_t__2".
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        id.append(plain ? QChar(u) : QChar(u'_'));
        if (title.at(i).isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate())
            ++i;
    }
    return id;
}

void BWFlashConfigExport::beforeRun(const std::vector<std::unique_ptr<BWExport>> &)
{
    // On a first run the registry is written, and the write waits for the disk: before the
    // pictures that is nothing, after them it waits for a page cache full of them.
    BWTheme::getAllThemes();
}

bool BWFlashConfigExport::doExport()
{
    // Turns a null title into an empty one. m_config is the project's own object when it has one,
    // so the project sees the change as well.
    if (m_config->bookTitle().isNull())
        m_config->setBookTitle(QStringLiteral(""));
    // The chain stops at the first false, and what earlier writers put into the folder stays
    // there. A later run writes the same files again.
    if (!writeBookInfo() || !writeIssues() || !writeLanguage() || !setViewType() || !writeIndexPage())
        return false;
    // Must come after writeBookInfo and before writeTheme. It clears out pictures of a theme used
    // by an earlier run, and also the background picture writeBookInfo has just copied; writeTheme
    // then fills the folder from the theme's own files.
    QDir(templateFolder() + QStringLiteral("/content/images/theme")).removeRecursively();
    if (!writeTheme() || !writeCopyright())
        return false;
    // Last: it repeats every data file this run wrote.
    writeDataJS(bw::publish::dataFolder(templateFolder()));
    setCurrentStep(1);
    return true;
}

// Leaves the element open so that the caller can add more attributes. Each call needs a matching
// writeEndElement, or what follows ends up nested inside this element.
void BWFlashConfigExport::addBoolNode(QXmlStreamWriter &xml, const QString &nodeName, const QString &attrName,
                                      bool value)
{
    xml.writeStartElement(nodeName);
    addBoolAttribute(xml, attrName, value);
}

void BWFlashConfigExport::addBoolAttribute(QXmlStreamWriter &xml, const QString &attrName, bool value)
{
    xml.writeAttribute(attrName, boolText(value));
}

// ---- bookinfo.xml ----------------------------------------------------------------

namespace {

// Writes the parts of bookinfo.xml and copies the files they name into the template.
class BookInfoWriter
{
public:
    BookInfoWriter(QXmlStreamWriter &xml, const BWProject &project, const BWProjectConfig &config, const BWTheme &theme,
                   const QString &templateFolder)
        : xml(xml), project(project), c(config), theme(theme), templateFolder(templateFolder),
          themed(theme.name() != kDefaultThemeName)
    {}

    // The theme icon attribute: only for themes other than "Default".
    void icon(const QString &name, const QString &fileName)
    {
        // Without a file name the attribute is left out, rather than written as a bare folder
        // path. The icon is only named here; the file arrives when writeTheme copies the whole
        // theme folder.
        if (themed && !fileName.isEmpty())
            attr(xml, name, QStringLiteral("content/images/theme/") + fileName);
    }

    // Copies a user's picture into content/images (failures are ignored) under a name of
    // its own there; answers the path the viewer uses. The bundle's own files keep theirs.
    QString copyImage(const QString &source, bool userFile = true)
    {
        const QString name =
            userFile ? bw::content::nameFor(project, QStringLiteral("images"), source) : QFileInfo(source).fileName();
        BWExport::copyFileIfNeed(source, templateFolder + QStringLiteral("/content/images/") + name);
        // Answered whether or not the copy succeeded, so a picture that cannot be read leaves its
        // attribute in bookinfo.xml and does not stop the export.
        return QStringLiteral("content/images/") + name;
    }

    // Like addBoolNode it leaves the element open; the caller closes it.
    void boolNode(const QString &element, const QString &attribute, bool value)
    {
        BWFlashConfigExport::addBoolNode(xml, element, attribute, value);
    }
    void boolAttr(const QString &attribute, bool value)
    {
        BWFlashConfigExport::addBoolAttribute(xml, attribute, value);
    }

    void leftMenu();
    void bottomMenu();
    void bookLogo();
    void mainAd();
    void ad(const QString &element, bool show, const std::vector<BWAdBannerPtr> &banners, qint32 mode,
            const QString &position);
    void bannerSize(const QString &file);
    void tooltip();

    // References to objects that writeBookInfo holds while its callback runs. The writer must not
    // be kept longer than that callback.
    QXmlStreamWriter &xml;
    const BWProject &project;
    const BWProjectConfig &c;
    const BWTheme &theme;
    const QString templateFolder;
    const bool themed;
};

void BookInfoWriter::leftMenu()
{
    xml.writeStartElement(QStringLiteral("leftmenu"));
    boolAttr(QStringLiteral("showTabBackground"), theme.showTabBackground());
    boolAttr(QStringLiteral("visible"), c.showVerticalToolbar());
    // The attribute is the negation of the setting: a stored true is written as
    // hideAfterZoom="false". bottomMenu does the same with its own setting.
    boolAttr(QStringLiteral("hideAfterZoom"), !c.leftToolbarHideAfterZoom());

    // Writes a complete element: the icon attribute has to come before writeEndElement, which
    // closes it. The lambda of the same name in bottomMenu leaves its element open.
    const auto button = [&](const char *element, bool visible, const QString &iconFile) {
        boolNode(QLatin1String(element), QStringLiteral("visible"), visible);
        icon(QStringLiteral("icon"), iconFile);
        xml.writeEndElement();
    };
    button("issues", c.showIssues(), theme.issuesIcon());
    button("toc", c.showTableOfContent(), theme.tocIcon());
    button("thumbs", c.showThumbView(), theme.thumbsIcon());
    button("email", c.showShareThisBook(), theme.emailIcon());
    button("sns", c.showShareOnSN(), theme.shareIcon());
    button("print", c.showPrint(), theme.printIcon());
    button("close", c.closeVisible(), theme.closeIcon());
    button("download", c.enableDownloadOffline(), c.enableDownloadOffline() ? theme.downloadIcon() : QString());

    const QString pdfFolder = templateFolder + QStringLiteral("/pdf");
    xml.writeStartElement(QStringLiteral("pdf"));
    icon(QStringLiteral("icon"), theme.pdfIcon());
    // With saving switched off the element carries only its icon and visible="false". The
    // entirePDF attribute is written only when the download of the whole file is switched on as
    // well.
    if (c.showSaveAsPDF()) {
        boolAttr(QStringLiteral("visible"), true);
        boolAttr(QStringLiteral("singlePage"), true);
        boolAttr(QStringLiteral("doublePage"), true);
        if (c.enableDownloadPDFFile()) {
            const QFileInfo pdf(c.downloadPDFFile());
            // isFile is false for a folder and for a missing file, so a stale path gives
            // entirePDF="false" and nothing is copied. writeBookInfo makes the same test for
            // pdfUrl; the two have to change together, or the button and its link disagree.
            const bool exists = !c.downloadPDFFile().isEmpty() && pdf.isFile();
            boolAttr(QStringLiteral("entirePDF"), exists);
            if (exists) {
                // A plain copy that replaces an earlier one, readable as the umask allows
                // whatever the source's mode; a failure is ignored.
                BWFlashExportUtility::createPath(pdfFolder);
                bw::files::copyFile(pdf.filePath(), pdfFolder + QLatin1Char('/') + pdf.fileName(), nullptr,
                                    {.target = bw::files::CopyTarget::Replacing});
            }
        }
    } else {
        boolAttr(QStringLiteral("visible"), false);
    }
    xml.writeEndElement();
    // Takes away a PDF that an earlier run copied. Only the download setting decides this,
    // whatever showSaveAsPDF says.
    if (!c.enableDownloadPDFFile())
        QDir(pdfFolder).removeRecursively();

    button("setting", c.showSettings(), theme.settingsIcon());
    button("about", c.showAboutUs(), theme.aboutIcon());
    xml.writeEndElement();
}

void BookInfoWriter::bottomMenu()
{
    xml.writeStartElement(QStringLiteral("bottommenu"));
    // The theme's value counts only for themes other than "Default"; for that one the attribute is
    // false whatever the theme holds.
    boolAttr(QStringLiteral("iconSameSize"), themed && theme.iconSameSize());
    // The horizontal toolbar's own switch governs its background.
    boolAttr(QStringLiteral("showBackground"), c.showBGofHorizontalToolbar());
    attr(xml, QStringLiteral("background"), QStringLiteral("content/images/menuBackground.png"));
    // 0 hides the toolbar and leaves the position out, 1 puts it at the bottom, and any other
    // value puts it at the top.
    const qint32 type = c.bgOfHorizontalToolbarType();
    boolAttr(QStringLiteral("visible"), type != 0);
    if (type != 0)
        attr(xml, QStringLiteral("position"), type == 1 ? QStringLiteral("bottom") : QStringLiteral("top"));
    boolAttr(QStringLiteral("autoHideOnFullScreen"), c.autoHideToolbarOnFullScreen());
    boolAttr(QStringLiteral("limitTo100"), c.limitTo100Zoom());
    boolAttr(QStringLiteral("hideAfterZoom"), !c.bottomToolbarHideAfterZoom());

    xml.writeStartElement(QStringLiteral("help"));
    icon(QStringLiteral("icon"), theme.helpIcon());
    // The url attribute is written only for a visible button, here and for info below, so a hidden
    // one does not carry an address into the book.
    boolAttr(QStringLiteral("visible"), c.showHelp());
    if (c.showHelp())
        attr(xml, QStringLiteral("url"), BWFlashConfigExport::readerHelpPage(BWShare::isBramwick()));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("info"));
    icon(QStringLiteral("icon"), theme.infoIcon());
    boolAttr(QStringLiteral("visible"), c.showInfomation());
    if (c.showInfomation())
        attr(xml, QStringLiteral("url"), c.infomation());
    xml.writeEndElement();

    // Leaves the element open, unlike the lambda in leftMenu, because zoom still has to add its
    // mode attribute. The second icon is optional: left empty, it adds no dicon attribute.
    const auto button = [&](const char *element, bool visible, const QString &iconFile,
                            const QString &dicon = QString()) {
        boolNode(QLatin1String(element), QStringLiteral("visible"), visible);
        icon(QStringLiteral("icon"), iconFile);
        icon(QStringLiteral("dicon"), dicon);
    };
    button("zoom", c.showZoom(), theme.zoominIcon(), theme.zoomoutIcon());
    attr(xml, QStringLiteral("mode"), c.zoomMode());
    xml.writeEndElement();
    // The closing form of button, for elements that have nothing to add after their icons.
    const auto plain = [&](const char *element, bool visible, const QString &iconFile,
                           const QString &dicon = QString()) {
        button(element, visible, iconFile, dicon);
        xml.writeEndElement();
    };
    plain("autoflip", c.showAutoFlip(), theme.autoFlipIcon());
    plain("search", c.showSearch(), theme.searchIcon());
    plain("bookmark", c.showBookmark(), theme.bookmarkIcon());
    plain("notes", c.showNotes(), theme.noteIcon());
    // The leave-full-screen icon goes with it the way zoom and sound carry their second icon.
    plain("fullscreen", c.showFullscreen(), theme.fullscreenIcon(), theme.exitFullscreenIcon());
    plain("highlight", c.showHighlight(), theme.highlightIcon());
    plain("back", c.showBack(), theme.backIcon());
    plain("forward", c.showForward(), theme.forwardIcon());
    // The four page-turning buttons have no setting of their own and are always visible.
    plain("firstpage", true, theme.firstIcon());
    plain("prevpage", true, theme.previousIcon());
    plain("nextpage", true, theme.nextIcon());
    plain("lastpage", true, theme.lastIcon());
    plain("sound", c.audioEnable(), theme.audioOffIcon(), theme.audioOnIcon());
    xml.writeEndElement();
}

void BookInfoWriter::bookLogo()
{
    // Without a bundle folder there is no place to take the logo from; the empty path then skips
    // the copy at the end.
    const QString bundleLogo =
        bw::Bundle::folder().isEmpty() ? QString() : bw::Bundle::resourcePath(QStringLiteral("logo-poweredby.png"));
    if (c.showBrandingLogo()) {
        xml.writeStartElement(QStringLiteral("bookLogo"));
        const QString url =
            c.brandingLogoFile().isEmpty() ? QStringLiteral("logo-poweredby.png") : copyImage(c.brandingLogoFile());
        attr(xml, QStringLiteral("url"), url);
        attr(xml, QStringLiteral("href"), c.brandingLogoURL());
        xml.writeEndElement();
    }
    // Copied whether or not the logo is shown. Passing false keeps the file's own name instead of
    // one made by nameFor.
    if (!bundleLogo.isEmpty())
        copyImage(bundleLogo, false);
}

void BookInfoWriter::mainAd()
{
    if (!c.showIntroduction())
        return;
    xml.writeStartElement(QStringLiteral("mainAd"));
    // The default introduction wins over a file the user chose. It is only named here and not
    // copied. With neither of the two the element is still written, holding nothing but
    // hideWhenOpened.
    if (c.useDefaultIntroURL()) {
        attr(xml, QStringLiteral("url"), QStringLiteral("content/images/defaultIntro.swf"));
        attr(xml, QStringLiteral("href"), BWFlashConfigExport::readerHelpPage(false));
    } else if (!c.introductionFile().isEmpty()) {
        attr(xml, QStringLiteral("url"), copyImage(c.introductionFile()));
        attr(xml, QStringLiteral("href"), c.introductionURL());
    }
    boolAttr(QStringLiteral("hideWhenOpened"), c.hideInstroductionWhenBookOpen());
    xml.writeEndElement();
}

// Adds width and height to the element that is open, so it must be called before that element is
// closed or given a child. When the file cannot be measured it adds neither attribute.
void BookInfoWriter::bannerSize(const QString &file)
{
    // Flash files are measured apart from pictures, by their suffix in any case, with fractions
    // cut off: 468.9 becomes 468.
    if (QFileInfo(file).suffix().compare(QLatin1String("swf"), Qt::CaseInsensitive) == 0) {
        const QSizeF size = SWFUtility::getSWFSize(file);
        attr(xml, QStringLiteral("width"), qint64(std::trunc(size.width())));
        attr(xml, QStringLiteral("height"), qint64(std::trunc(size.height())));
        return;
    }
    QImageReader reader(file);
    if (file.isEmpty() || !QFileInfo(file).isFile() || !reader.canRead())
        return; // the picture cannot be loaded
    // size() can usually answer from the header without decoding the picture. Formats that cannot
    // tell it give an invalid size, and only then is the whole picture read.
    QSize size = reader.size();
    if (!size.isValid())
        size = reader.read().size();
    // Both tests are needed: a failed read gives -1 x -1, which is invalid, while 0 x 50 is valid
    // to Qt but empty. Either way the banner goes out without a size.
    if (!size.isValid() || size.isEmpty()) {
        bw::log::write(QStringLiteral("invalid image representations: %1").arg(file));
        return;
    }
    attr(xml, QStringLiteral("width"), size.width());
    attr(xml, QStringLiteral("height"), size.height());
}

void BookInfoWriter::ad(const QString &element, bool show, const std::vector<BWAdBannerPtr> &banners, qint32 mode,
                        const QString &position)
{
    // Checked before the element is started, so a bar that is off or has no banners leaves no
    // trace in bookinfo.xml.
    if (!show || banners.empty())
        return;
    xml.writeStartElement(element);
    // Mode 1 is the slide show; any other value writes false.
    boolAttr(QStringLiteral("slideShow"), mode == 1);
    attr(xml, QStringLiteral("position"), position.toLower());
    for (const BWAdBannerPtr &banner : banners) {
        // A null entry is passed over. A list of nothing but null entries still gives the element,
        // with no pic inside.
        if (!banner)
            continue;
        xml.writeStartElement(QStringLiteral("pic"));
        attr(xml, QStringLiteral("url"), copyImage(banner->imageFile()));
        attr(xml, QStringLiteral("href"), banner->url());
        // Measured on the user's own file and not on the copy, so the size does not depend on the
        // copy having worked.
        bannerSize(banner->imageFile());
        attr(xml, QStringLiteral("time"), qint64(banner->duration()));
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

void BookInfoWriter::tooltip()
{
    xml.writeStartElement(QStringLiteral("tooltip"));
    boolAttr(QStringLiteral("showZoomTip"), c.showZoomTip());
    boolAttr(QStringLiteral("showFlipTip"), c.showFlipTip());
    attr(xml, QStringLiteral("bgColor"), deviceHex(c.tooltipBgColor()));
    attr(xml, QStringLiteral("fgColor"), deviceHex(c.tooltipFrontColor()));
    boolAttr(QStringLiteral("visible"), true);
    xml.writeEndElement();
}

} // namespace

// Loads the theme, builds the whole document in memory and then writes it in one go. Pictures are
// copied while the document is being built, so they are already in the template folder when the
// file is written, and stay there if that write fails.
bool BWFlashConfigExport::writeBookInfo()
{
    const BWThemePtr theme = BWTheme::currentTheme();
    // Comes before any output because the colours, icon names and background below are read from
    // the loaded theme. On failure this method has written and copied nothing.
    if (!theme || !theme->loadTheme()) {
        bw::log::write(QStringLiteral("Load theme error"));
        setError(QStringLiteral("Load theme failed"));
        return false;
    }
    const BWProjectConfig &c = *m_config;
    const QString folder = templateFolder();
    const auto [pageWidth, pageHeight] = firstPageSize(*project());
    const bool themed = theme->name() != kDefaultThemeName;

    const QByteArray bytes = bw::xml::document(QStringLiteral("bookinfo"), [&](QXmlStreamWriter &xml) {
        // Works on the same stream as the direct attr calls below. Its copyImage writes no XML, so
        // it may be called in the middle of the root element's attributes.
        BookInfoWriter w(xml, *project(), c, *theme, folder);

        attr(xml, QStringLiteral("autoFlipSeconds"), qint64(c.autoFlipSeconds()));
        if (c.viewType() == BWProjectConfig::SinglePageView)
            attr(xml, QStringLiteral("singlepageMode"), QStringLiteral("true"));
        attr(xml, QStringLiteral("bgColor"), theme->bgColor().toDeviceRGB().hexString());
        attr(xml, QStringLiteral("windowColor"), theme->windowColor().toDeviceRGB().hexString());
        // fileName() drops any folder part, so the picture is named directly below
        // content/images/theme. The "Default" theme gets no background attributes even when the
        // setting is on.
        if (c.enableBgImage() && themed) {
            const QString picture = QFileInfo(theme->bgImage()).fileName();
            attr(xml, QStringLiteral("bgPosition"), theme->bgPosition().toLower());
            attr(xml, QStringLiteral("bgImage"), QStringLiteral("content/images/theme/") + picture);
            copyFileIfNeed(theme->filePath(theme->bgImage()),
                           folder + QStringLiteral("/content/images/theme/") + picture);
        }
        addBoolAttribute(xml, QStringLiteral("shadow"), c.gutterShadow());
        attr(xml, QStringLiteral("pageWidth"), pageWidth);
        attr(xml, QStringLiteral("pageHeight"), pageHeight);
        attr(xml, QStringLiteral("flipSpeedBoost"), qint64(c.flipSpeed()));
        attr(xml, QStringLiteral("title"), c.bookTitle());
        attr(xml, QStringLiteral("author"), c.bookAuthor());
        attr(xml, QStringLiteral("zipIcon"), QStringLiteral("content/images/iconZip.gif"));
        attr(xml, QStringLiteral("exeIcon"), QStringLiteral("content/images/iconExe.gif"));
        attr(xml, QStringLiteral("companyUrl"), c.companyURL());
        attr(xml, QStringLiteral("companyAddress"), c.companyAddress());
        attr(xml, QStringLiteral("tel"), c.companyTel());
        // 0 stands for fitting the page to the screen: fitScreenAfterZoom is true and no scale is
        // written. Any other value, say 2, gives false together with defaultZoomScale="2".
        addBoolAttribute(xml, QStringLiteral("fitScreenAfterZoom"), c.defaultZoom() == 0);
        if (c.defaultZoom() != 0)
            attr(xml, QStringLiteral("defaultZoomScale"), qint64(c.defaultZoom()));
        addBoolAttribute(xml, QStringLiteral("autoMoveAfterZoom"), c.navigationMode() == 0);
        addBoolAttribute(xml, QStringLiteral("zoomAfterLoaded"), c.zoomInPageAfterLoaded());
        addBoolAttribute(xml, QStringLiteral("hardCover"), c.hardCover());
        attr(xml, QStringLiteral("clickToZoom"),
             c.clickToZoom() == 0   ? QStringLiteral("singleclick")
             : c.clickToZoom() == 1 ? QStringLiteral("doubleclick")
                                    : QStringLiteral("none"));
        if (!c.companyLogo().isEmpty())
            attr(xml, QStringLiteral("companyLogo"), w.copyImage(c.companyLogo()));
        attr(xml, QStringLiteral("gateway"), shareGateway());
        attr(xml, QStringLiteral("shareUrl"), QStringLiteral("index.html"));
        attr(xml, QStringLiteral("id"), bookId(c.bookTitle()));
        attr(xml, QStringLiteral("bookmarkWidth"), c.bookmarkWidth());
        attr(xml, QStringLiteral("bookmarkHeight"), c.bookmarkHeight());
        attr(xml, QStringLiteral("bookmarkFontSize"), c.bookmarkFontSize());
        addBoolAttribute(xml, QStringLiteral("rightToLeft"), c.rtlDirection());
        addBoolAttribute(xml, QStringLiteral("autoFlip"), c.enableAutoFlip());
        attr(xml, QStringLiteral("companyName"), c.companyName());
        if (c.showLoadingLogo() && !c.loadingLogoFile().isEmpty())
            attr(xml, QStringLiteral("loadingLogo"), w.copyImage(c.loadingLogoFile()));
        // The attribute is always written, but empty unless both the offline download and the ZIP
        // are switched on. exeUrl below follows the same rule with its own switch.
        attr(xml, QStringLiteral("zipUrl"),
             c.enableDownloadOffline() && c.enableDownloadZIP() ? QStringLiteral("offline/%1.zip").arg(downloadName())
                                                                : QString());
        attr(xml, QStringLiteral("exeUrl"),
             c.enableDownloadOffline() && c.enableDownloadEXE() ? QStringLiteral("offline/%1.exe").arg(downloadName())
                                                                : QString());
        addBoolAttribute(xml, QStringLiteral("fullScreen"), c.fullscreenWenLoading());
        const QString password = c.enableProtectionPassword() ? c.protectionPassword() : kPlaceholderPassword;
        // Takes the very numbers written as pageWidth and pageHeight above. They seed the key
        // stream, so passing other sizes here would leave a value that this file's own attributes
        // cannot decode.
        attr(xml, QStringLiteral("password"), BWFlashExportUtility::makePassword(password, pageWidth, pageHeight));
        attr(xml, QStringLiteral("analyticsUA"), c.analyticsUA());
        // Repeats the conditions under which leftMenu writes entirePDF="true" and copies the file,
        // so a link is given just when the copy was attempted.
        const bool pdfOffered = c.showSaveAsPDF() && c.enableDownloadPDFFile() && !c.downloadPDFFile().isEmpty()
                                && QFileInfo(c.downloadPDFFile()).isFile();
        attr(xml, QStringLiteral("pdfUrl"),
             pdfOffered ? QStringLiteral("pdf/") + QFileInfo(c.downloadPDFFile()).fileName() : QString());
        // Automatic thickness is written as 0, whatever fixed value is stored beside it.
        attr(xml, QStringLiteral("thickness"), c.thicknessAuto() ? 0 : qint64(c.thicknessValue()));
        addBoolAttribute(xml, QStringLiteral("mouseWheelZoom"), c.mouseWheelZoom());
        addBoolAttribute(xml, QStringLiteral("showZoomBox"), c.showZoomBox());
        attr(xml, QStringLiteral("bookSize"), c.bookSize());
        attr(xml, QStringLiteral("email"), c.companyEmail());
        addBoolAttribute(xml, QStringLiteral("flipArrow"), c.enableFlipArrow());

        // The root's attributes end here. QXmlStreamWriter takes attributes only until the next
        // element starts, so a new one for bookinfo has to go above this line.
        w.leftMenu();
        w.bottomMenu();
        xml.writeEmptyElement(QStringLiteral("contextmenu"));
        w.bookLogo();
        w.mainAd();
        w.ad(QStringLiteral("topAd"), c.showAdOnTop(), c.topAdBanner(), c.topAdBannerMode(), c.topAdPosition());
        w.ad(QStringLiteral("rightAd"), c.showAdOnRight(), c.rightAdBanner(), c.rightAdBannerMode(),
             c.rightAdPosition());
        w.tooltip();

        xml.writeStartElement(QStringLiteral("bottomthumb"));
        attr(xml, QStringLiteral("bgAlpha"), QStringLiteral("0"));
        attr(xml, QStringLiteral("bgColor"), QStringLiteral("#000000"));
        addBoolAttribute(xml, QStringLiteral("visible"), c.showThumbnailBar());
        xml.writeEndElement();

        // Page-count ranges (an end of 0 is open) and the book thickness each stands for.
        static constexpr int kThickness[][3] = {{1, 2, 1},   {3, 5, 2},   {6, 10, 3},   {11, 20, 4}, {21, 30, 5},
                                                {31, 40, 6}, {41, 60, 7}, {61, 120, 8}, {121, 0, 9}};
        xml.writeStartElement(QStringLiteral("tks"));
        // The ranges follow each other without a gap or overlap, so a page count fits exactly one:
        // 45 pages lie in 41 to 60 and stand for 7, 200 pages lie in the open last range and stand
        // for 9. Keep it so when changing a row.
        for (const auto &tk : kThickness) {
            xml.writeEmptyElement(QStringLiteral("tk"));
            attr(xml, QStringLiteral("begin"), tk[0]);
            attr(xml, QStringLiteral("end"), tk[1]);
            attr(xml, QStringLiteral("value"), tk[2]);
        }
        xml.writeEndElement();
    });
    QString why;
    if (!bw::xml::writeFileAtomically(bw::publish::dataFilePath(folder, bw::publish::DataFile::BookInfo), finish(bytes),
                                      &why))
        return fail(QStringLiteral("Write bookinfo error"), why);
    return true;
}

// ---- issues.xml, languages.xml, copyright.xml ------------------------------------

void BWFlashConfigExport::writeIssuesItem(QXmlStreamWriter &xml, const BWIssuesItem &issue)
{
    // Both attributes have to be written before the children, since a child's start element ends
    // the parent's attribute list.
    xml.writeStartElement(QStringLiteral("issue"));
    attr(xml, QStringLiteral("title"), issue.title());
    attr(xml, QStringLiteral("url"), issue.pageURL());
    // Children are written inside their parent's element, so the XML nests as the items do. The
    // recursion ends only because the items form a tree; null entries are skipped.
    for (const BWIssuesItemPtr &child : issue.children())
        if (child)
            writeIssuesItem(xml, *child);
    xml.writeEndElement();
}

bool BWFlashConfigExport::writeIssues()
{
    // Without issues the document is still written, as an empty root element. That replaces the
    // list of an earlier run, which would otherwise find its way into data.js again.
    const QByteArray bytes = bw::xml::document(QStringLiteral("issues"), [this](QXmlStreamWriter &xml) {
        for (const BWIssuesItemPtr &issue : m_config->issues())
            if (issue)
                writeIssuesItem(xml, *issue);
    });
    QString why;
    if (!bw::xml::writeFileAtomically(bw::publish::dataFilePath(templateFolder(), bw::publish::DataFile::Issues),
                                      finish(bytes), &why))
        return fail(QStringLiteral("Write issues error"), why);
    return true;
}

bool BWFlashConfigExport::writeLanguage()
{
    const QByteArray bytes = bw::xml::document(QStringLiteral("languages"), [this](QXmlStreamWriter &xml) {
        // In the language table's own order: a hash's order changes from run to run, and with
        // it every publish's languages.xml and data.js.
        const QHash<QString, QString> &languages = m_config->languags();
        for (const QString &name : m_config->langOrder()) {
            const auto it = languages.constFind(name);
            // langOrder decides which languages are written: a name in it that the table lacks is
            // skipped, and a table entry it does not list is left out.
            if (it == languages.cend())
                continue;
            xml.writeStartElement(QStringLiteral("language"));
            attr(xml, QStringLiteral("content"), it.value());
            // When the default language is not among those written, no element is marked.
            if (it.key() == m_config->defaultLang())
                attr(xml, QStringLiteral("default"), QStringLiteral("yes"));
            xml.writeEndElement();
        }
    });
    // The template brings data/languages; it is not made here.
    const QString file = bw::publish::dataFilePath(templateFolder(), bw::publish::DataFile::Languages);
    const QString folder = QFileInfo(file).path();
    // Tested before the write so that the error names the missing folder.
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("Write languages error"), QStringLiteral("no folder %1").arg(folder));
    QString why;
    if (!bw::xml::writeFileAtomically(file, finish(bytes), &why))
        return fail(QStringLiteral("Write languages error"), why);
    return true;
}

bool BWFlashConfigExport::writeCopyright()
{
    const QByteArray bytes = bw::xml::document(QStringLiteral("copyright"), [this](QXmlStreamWriter &xml) {
        // A "]]>" inside the text would end the section early: split it across two sections.
        const QStringList parts = bw::xml::clean(m_config->describeOfBook()).split(QStringLiteral("]]>"));
        // "a]]>b" is split into "a" and "b" and written as the sections "a]]" and ">b", which a
        // parser joins to the first text again. The cleaning runs before the split, so the split
        // sees the text as it will be written. An empty description gives one empty section.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QString part = parts[i];
            if (i > 0)
                part.prepend(QStringLiteral(">"));
            if (i + 1 < parts.size())
                part.append(QStringLiteral("]]"));
            xml.writeCDATA(part);
        }
    });
    QString why;
    if (!bw::xml::writeFileAtomically(bw::publish::dataFilePath(templateFolder(), bw::publish::DataFile::Copyright),
                                      finish(bytes), &why))
        return fail(QStringLiteral("Write copyright error"), why);
    return true;
}

// ---- main.swf, theme copy ---------------------------------------------------------

bool BWFlashConfigExport::setViewType()
{
    const QString folder = templateFolder();
    // Any view type other than BookView counts as a presentation, single pages included. Both
    // source files stay in the template, so a later run can choose the other one.
    const bool presentation = m_config->viewType() != BWProjectConfig::BookView;
    // Not waiting for the disk, which behind a book's pictures takes long: the working folder
    // is made again by any later run.
    QString why;
    if (!bw::files::copyFile(folder + (presentation ? QStringLiteral("/smain.swf") : QStringLiteral("/fmain.swf")),
                             folder + QStringLiteral("/main.swf"), &why, {.target = bw::files::CopyTarget::Replacing}))
        return fail(
            (presentation ? QStringLiteral("copy presentation error %1") : QStringLiteral("copy fmain error %1"))
                .arg(why));
    return true;
}

bool BWFlashConfigExport::writeTheme()
{
    const BWThemePtr theme = BWTheme::currentTheme();
    // Without a current theme the name is empty, and it is left to the path lookup below to end
    // the step with an error.
    const QString name = theme ? theme->name() : QString();
    bw::log::write(QStringLiteral("Save theme config: %1").arg(name));
    const QString source = BWTheme::getThemePath(name);
    if (source.isEmpty())
        return fail(QStringLiteral("Get theme path error: %1").arg(name));
    const QString target = templateFolder() + QStringLiteral("/content/images/theme");
    // Repeats the clearing done in doExport, so the copy starts from an empty place even when this
    // method is called by itself.
    QDir(target).removeRecursively();
    // Makes only the parent; the theme folder itself is left to copyFolder.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QString error;
    if (!BWFlashInitExport::copyFolder(source, target, &error))
        return fail(QStringLiteral("Copy theme files error, %1, %2").arg(source, target), error);
    return true;
}

// ---- index.html -------------------------------------------------------------------

QString BWFlashConfigExport::mobileRedirectScript()
{
    // The url in this script is still the marker HTML5StartPage. writeIndexPage puts the address
    // in after it has inserted the script, so the marker must stay spelled the same in both
    // places.
    return QStringLiteral(
        "<script type=\"text/javascript\"> var errorName = null; function isBrowserSupportPlugin() {     var supported "
        "= null;     try {         new ActiveXObject(\"\");     }     catch (e) {         errorName = e.name;     }    "
        " "
        "try {         supported = !!new ActiveXObject(\"htmlfile\");     } catch (e) {         supported =  false;    "
        " "
        "}     if(errorName != 'ReferenceError' && supported==false){         supported = false;     }else{         "
        "supported =true;     }     return supported; } function isMetroIE() {     var matchIE = /MSIE\\s([\\d.]+)/;   "
        "  "
        "if ((matchIE.test(navigator.userAgent)) && !isBrowserSupportPlugin())         return true;     else         "
        "return false; } var iRegex = /android|BlackBerry|Windows Phone|(iP(hone|ad))/i; if "
        "(iRegex.test(navigator.userAgent) || isMetroIE()){     var url= \"HTML5StartPage\";     if( false &&  "
        "window.parent)         window.parent.location=url;         else             window.location =url;             "
        "} </script>");
}

qint32 BWFlashConfigExport::startPage(const BWProject &project)
{
    const qint64 pageCount = qint64(project.pages().size());
    const qint64 wanted = project.config() ? project.config()->startPageNumber() : 1;
    // Pages count from 1. In a book of 12 pages a wanted page 0 becomes 1 and 40 becomes 12. The
    // upper bound is kept at 1 or more because std::clamp needs its bounds in order; so a book
    // without pages answers 1 as well, and callers must check before using it as an index.
    return qint32(std::clamp<qint64>(wanted, 1, std::max<qint64>(1, pageCount)));
}

bool BWFlashConfigExport::writeIndexPage()
{
    const QString folder = templateFolder();
    // The page is made from this copy on each run and written under another name, so the markers
    // are still there for the next run.
    QFile in(folder + QStringLiteral("/index.htmlbak"));
    if (!in.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("load index.htmlbak error %1").arg(in.errorString()));
    }
    const QByteArray raw = in.readAll();
    in.close();
    // The encoding: a byte-order mark when there is one, else UTF-8 when the bytes are
    // valid UTF-8, else Latin-1. The page is written back in the same encoding.
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (const auto marked = QStringConverter::encodingForData(raw))
        encoding = *marked;
    QString text;
    {
        QStringDecoder decoder(encoding);
        text = decoder.decode(raw);
        // A lone byte 0xE9, an accented e in Latin-1, is not valid UTF-8 and ends up here. Latin-1
        // has a character for each byte value, so the second decoding cannot fail.
        if (decoder.hasError()) {
            encoding = QStringConverter::Latin1;
            text = QString::fromLatin1(raw);
        }
    }
    // A mark left at the front would count as text and be followed out by the encoder's own,
    // giving the page two.
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        text.remove(0, 1);

    const qint32 start = startPage(*project());
    text.replace(QStringLiteral("ThisisStartNum"), QString::number(start));
    // The title is the user's text: it lands in the page as text, never as markup.
    text.replace(QStringLiteral("ThisisTitle"), m_config->bookTitle().toHtmlEscaped());
    if (m_config->mobileSupport()) {
        // The script has to go in first, since the next replacement also fills the address inside
        // it. The mobile page counts from 0: start page 3 gives html5.html?page=2.
        text.replace(QStringLiteral("ThisisMobileScript"), mobileRedirectScript());
        text.replace(QStringLiteral("HTML5StartPage"), QStringLiteral("html5.html?page=%1").arg(start - 1));
        text.replace(QStringLiteral("ThisIsPageNumber"), QString::number(start - 1));
    } else {
        text.replace(QStringLiteral("ThisisMobileScript"), QString());
    }
    text.replace(QStringLiteral("ThumbImageWidth"), QString::number(firstPageSize(*project()).first));
    // The start page's medium picture and its page's size, which the page asks for while the
    // viewer loads where it is sure to be the one shown; none without medium pictures or
    // behind a password.
    QString firstPicture;
    const auto &pages = project()->pages();
    // The size check is needed although start is clamped: with no pages startPage still answers 1,
    // which would index past the end. The null check may only follow it.
    if (m_config->mobileSupport() && !m_config->enableProtectionPassword() && start <= qint32(pages.size())
        && pages[size_t(start - 1)]) {
        const BWPage &page = *pages[size_t(start - 1)];
        const QRectF bounds = page.bounds();
        // A side shorter than 1 would be cut to 0. A page named "7" of 595.3 x 841.9 gives
        // "content/medium/7.jpg 595 841".
        if (bounds.width() >= 1 && bounds.height() >= 1)
            firstPicture = QStringLiteral("content/medium/%1.jpg %2 %3")
                               .arg(page.name())
                               .arg(qint64(std::trunc(bounds.width())))
                               .arg(qint64(std::trunc(bounds.height())));
    }
    // Also done with an empty text, so that the marker does not stay behind in the page.
    text.replace(QStringLiteral("ThisisFirstPicture"), firstPicture);

    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    QByteArray out = encoder.encode(text);
    // The encoder above always puts a mark in front of UTF-8. When the page came without one, the
    // text is encoded again without it; the UTF-16 and UTF-32 forms keep theirs.
    if (encoding == QStringConverter::Utf8 && !raw.startsWith("\xEF\xBB\xBF"))
        out = text.toUtf8();
    QString why;
    if (!bw::xml::writeFileAtomically(folder + QStringLiteral("/index.html"), out, &why))
        return fail(QStringLiteral("write index.htm error %1").arg(why));
    return true;
}

// Writes one script variable for each XML file below dataFolder, holding the file's text. It
// depends on what is on the disk at the time of the call, so the XML files have to be finished
// first.
bool BWFlashConfigExport::writeDataJS(const QString &dataFolder)
{
    QStringList files;
    QDirIterator it(dataFolder, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Hidden files and folders are skipped; the extension must be exactly "xml".
        if (QFileInfo(file).suffix() != QLatin1String("xml")
            || file.mid(dataFolder.size()).contains(QLatin1String("/.")))
            continue;
        files << file;
    }
    // A directory lists its files in no fixed order. Sorting keeps the script the same from run to
    // run when the data is the same.
    files.sort();
    // Written as it is made: the pieces of a big file never meet in one buffer.
    QDir().mkpath(dataFolder);
    bw::files::ReplacingFile script(dataFolder + QLatin1Char('/')
                                    + bw::publish::dataFileName(bw::publish::DataFile::Script));
    // Stays false once anything has failed: the && chains below then write nothing more, and the
    // commit at the end is not tried.
    bool written = script.open();
    for (const QString &file : files) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        // Mapped rather than read when it can be; an empty file cannot be mapped.
        QByteArray read;
        // A view of either the mapping or the array above. The mapping lasts only as long as the
        // file object, and the array has to be declared outside the branch, so both live until
        // this file's pieces are written.
        QByteArrayView bytes;
        if (const uchar *mapped = in.size() > 0 ? in.map(0, in.size()) : nullptr)
            bytes = QByteArrayView(mapped, in.size());
        else
            bytes = read = in.readAll();
        const std::optional<std::vector<QByteArray>> escaped = bw::datajs::ScriptPieces(bytes).take();
        // Decided before the variable's opening quote is written, so a skipped file leaves no half
        // statement in the script.
        if (!escaped)
            continue; // not UTF-8: left out
        // Only the file name without its last suffix makes the variable's name, not its folder.
        // Two files of the same name in different subfolders assign the same variable, and the one
        // sorted later holds.
        written = written
                  && script.write("var " + bw::datajs::scriptName(QFileInfo(file).completeBaseName()).toUtf8() + "='");
        for (const QByteArray &piece : *escaped)
            written = written && script.write(piece);
        written = written && script.write("';\r\n\r\n");
    }
    // A failure is only logged and the method still answers true; doExport does not look at the
    // result either.
    if (!written || !script.commit())
        bw::log::write(QStringLiteral("Write data.js error"));
    return true;
}
