/*
 * Supplies the welcome view and the about window with their texts, link addresses and the list of
 * recent books. Product details are read from the bundle on each call, so nothing is kept here
 * between calls. The tutorials link, the web site link and the fallback for the manual share one
 * site address, and come out empty when the bundle has none. Running the getting-started window
 * and storing the show switch are the two calls that act on the editor or the project.
 */
#include "welcome.h"

#include "editor/core/editorcontroller.h"
#include "editor/core/recentdocuments.h"
#include "editor/core/requests.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/ui.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// Trailing slashes are cut from the site because the paths bring their own: a site ending in "//"
// joined with "/tutorials.html" keeps a single slash between them. A missing site gives an empty
// string, not a bare path that would look like a usable link.
QString siteAddress(const QString &path)
{
    QString site = bw::Bundle::infoString(QStringLiteral("BWWebSite")).trimmed();
    if (site.isEmpty())
        return {};
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + path;
}

} // namespace

QList<BWWelcome::Recent> BWWelcome::recentBooks()
{
    QList<Recent> books;
    for (const QString &path : BWRecentDocuments::list()) {
        // The limit counts the books taken, not the entries read, so blank entries use up no
        // place: of twelve entries with two blank, all ten others are listed.
        if (books.size() == kRecentLimit)
            break;
        if (path.trimmed().isEmpty())
            continue;
        books.append({path, !QFileInfo::exists(path)});
    }
    return books;
}

QString BWWelcome::versionText()
{
    const auto info = [](const char *key) { return bw::Bundle::infoString(QString::fromLatin1(key)); };
    if (BWShare::isAppStore())
        return QStringLiteral("Version: %1.%2").arg(info("CFBundleShortVersionString"), info("CFBundleVersion"));
    return QStringLiteral("Version: %1.%2.%3")
        .arg(info("CFBundleVersion"), info("CFBundleShortVersionString"), info("QXBuildNumber"));
}

QString BWWelcome::versionTitle()
{
    return (BWShare::isBramwick() ? QStringLiteral("Bramwick (%1)") : QStringLiteral("Kestrova (%1)"))
        .arg(versionText());
}

QString BWWelcome::manualAddress()
{
    const QString page = bw::Bundle::infoString(QStringLiteral("BWManualPage")).trimmed();
    if (page.isEmpty())
        return siteAddress(QStringLiteral("/onlinemanual/index.html"));
    // A manual that ships with the program is named by its place in the bundle; it is
    // offered only when it is there.
    if (QUrl(page).isRelative()) {
        // A page without a scheme counts as relative and is looked up in the bundle. It is
        // returned as a file address, so callers get an address string in either case.
        const QString file = bw::Bundle::resourcePath(page);
        return QFileInfo(file).isFile() ? QUrl::fromLocalFile(file).toString() : QString();
    }
    return page;
}

QString BWWelcome::tutorialsAddress()
{
    return siteAddress(QStringLiteral("/tutorials.html"));
}

QString BWWelcome::webSiteAddress()
{
    return siteAddress(QString());
}

bool BWWelcome::showGettingStarted()
{
    return BWRecentDocuments::list().isEmpty();
}

void BWWelcome::runGettingStarted(BWEditorController &editor)
{
    BWGettingStarted window;
    window.editor = &editor;
    bw::ui::current().runModal(window);
    if (window.addPDF)
        editor.addPDF();
}

QString BWWelcome::turnedOffMessage()
{
    return QStringLiteral(
        "To turn the Welcome Screen on, please choose \"Show Welcome Screen\" from \"Settings\" menu item.");
}

void BWWelcome::setNeverShow(BWProject &project, bool neverShow)
{
    // The setting holds "show", the reverse of the argument. It is changed before the save so that
    // the save writes the new value.
    project.config()->setShowWelcome(!neverShow);
    if (neverShow)
        bw::ui::showAlert(turnedOffMessage());
    project.saveConfigOrAlert();
}

BWAbout::BWAbout()
{
    const bool bramwick = BWShare::isBramwick();
    version = QStringLiteral("Version :%1").arg(BWProjectConfig::versionString());
    title = bramwick ? QStringLiteral("About Bramwick") : QStringLiteral("About Kestrova");
    softwareName = bramwick ? QStringLiteral("Bramwick for Linux") : QStringLiteral("Kestrova for Linux");
    webSite = BWWelcome::webSiteAddress();
    const QString mail = bw::Bundle::infoString(QStringLiteral("BWSupportMail")).trimmed();
    // The scheme is added just when it is missing, so the bundle may name a plain address or a
    // complete mail link. Without a setting, supportMail keeps its default.
    if (!mail.isEmpty())
        supportMail = mail.startsWith(QStringLiteral("mailto:")) ? mail : QStringLiteral("mailto:") + mail;
    const QString license = bw::Bundle::resourcePath(QStringLiteral("license.txt"));
    if (QFileInfo(license).isFile())
        licenseFile = license;
}
