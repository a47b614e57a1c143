/*
 * Turns the outcome of a publish run into paths, links and commands on the finished book. The
 * paths derive from the one book folder set by setPublishPath(), and the e-book commands look at
 * the disk at the moment they are used. createApp() searches for the app builder and either starts
 * it on the book or runs the BWMoxelby offer, whose links hang on the web site from the bundle.
 * Both windows show themselves through a presenter kept in a slot for the whole program.
 */
#include "publishresult.h"

#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/desktopentry.h"
#include "platform/log.h"
#include "platform/tasks.h"
#include "publishing/presenter.h"
#include "upload/ftpaccounts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

bw::publish::PresenterSlot<BWPublishResult> resultPresenter;
bw::publish::PresenterSlot<BWMoxelby> offerPresenter;

const QString kAppBuilderEntry = QStringLiteral("com.qv.Moxelby.desktop");

} // namespace

namespace bw::publish {

QString makerWebSite()
{
    QString site = bw::Bundle::infoString(BWShare::isBramwick() ? QStringLiteral("BWWebSite")
                                                                : QStringLiteral("BWKestrovaWebSite"));
    // Callers append paths that begin with a slash, so trailing ones are removed here. A value of
    // nothing but slashes ends up empty, which callers take as no web site.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

} // namespace bw::publish

// ---- the result window ------------------------------------------------------------------

int BWPublishResult::exec()
{
    if (const Presenter show = resultPresenter.get())
        return show(*this);
    return 1;
}

void BWPublishResult::setPresenter(Presenter presenter)
{
    resultPresenter.set(std::move(presenter));
}

void BWPublishResult::setPublishPath(const QString &path)
{
    m_publishPath = path;
    // An empty path stays empty, since joining it would give "/offline" at the root of the file
    // system.
    m_offlinePath = path.isEmpty() ? QString() : QDir::cleanPath(path + QStringLiteral("/offline"));
}

QString BWPublishResult::publishPathUrl() const
{
    // Built as an encoded URL because a plain path is no valid link target: a folder "My Book"
    // becomes "My%20Book".
    return QUrl::fromLocalFile(m_publishPath + QStringLiteral("/index.html")).toString(QUrl::FullyEncoded);
}

QString BWPublishResult::offlinePathUrl() const
{
    return QUrl::fromLocalFile(m_offlinePath + QLatin1Char('/')).toString(QUrl::FullyEncoded);
}

bool BWPublishResult::showOffline() const
{
    const QFileInfo info(m_offlinePath);
    // The folder test comes first because QDir takes an empty path as the current directory.
    // Hidden entries count as content, while a folder that is merely present does not.
    return info.isDir() && !QDir(m_offlinePath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QString BWPublishResult::eBookFile() const
{
    // The text e-books first; a book whose last source is no PDF has only the fixed-layout ones.
    for (const char *suffix : {".epub", ".mobi", "_Fixed.epub", "_Fixed.mobi"}) {
        // For the book "Atlas" in "/out/Atlas" the first candidate is
        // "/out/Atlas/ebook/Atlas.epub" and the last "/out/Atlas/ebook/Atlas_Fixed.mobi".
        const QString file = QStringLiteral("%1/ebook/%2%3").arg(m_publishPath, m_bookName, QLatin1String(suffix));
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

void BWPublishResult::preview()
{
    bw::ui::current().openUrl(m_publishPath + QStringLiteral("/index.html"));
}

void BWPublishResult::openInFinder()
{
    showInFileManager(m_publishPath + QStringLiteral("/index.html"));
}

void BWPublishResult::openEBookFolder()
{
    const QString file = eBookFile();
    // The file is looked up at each click, so one removed since the run makes the command do
    // nothing.
    if (!file.isEmpty())
        showInFileManager(file);
}

void BWPublishResult::upload()
{
    BWFTPUpload accounts;
    accounts.setPublishPath(m_publishPath);
    accounts.setBookName(m_bookName);
    bw::ui::current().runModal(accounts);
}

void BWPublishResult::createApp()
{
    const std::optional<AppBuilder> builder = findAppBuilder();
    // The builder is looked for before the book is judged: without one the offer appears even for
    // a book that lacks mobile support.
    if (!builder) {
        BWMoxelby offer;
        bw::ui::current().runModal(offer);
        return;
    }
    // A missing project is refused in the same way as one without mobile support.
    if (!m_project || !m_project->config()->mobileSupport()) {
        bw::ui::showAlert(QStringLiteral("This publication does not include mobile support.\n\nIn order to create app "
                                         "for this publication, please select \"Include Mobile Support\" item when "
                                         "publising."));
        return;
    }
    bw::log::write(builder->program);
    QString why;
    // The entry's own arguments must stay in front of the ones added here. They are passed as a
    // list, so a book name with spaces remains one argument.
    if (!bw::startDetached(builder->program,
                           builder->arguments + QStringList{QStringLiteral("-n"), m_bookName, m_publishPath}, &why))
        bw::ui::showAlert(QStringLiteral("The app builder could not be started."), why);
}

QStringList BWPublishResult::splitExec(const QString &exec)
{
    const QStringList words = bw::desktop::execWords(exec);
    // Field codes stand for what a launcher passes (files, addresses, the icon...): none here.
    QStringList command;
    for (const QString &w : std::as_const(words)) {
        // Drops words such as "%f" or "%U": "moxelby --open %f" leaves "moxelby" and "--open".
        if (w.size() == 2 && w[0] == QLatin1Char('%'))
            continue;
        // A doubled percent sign stands for a literal one, so "50%%" becomes "50%".
        command << QString(w).replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return command;
}

std::optional<BWPublishResult::AppBuilder> BWPublishResult::findAppBuilder()
{
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, kAppBuilderEntry);
    // An entry that is missing, has no usable command or names a program that cannot be found does
    // not end the search; the plain names below are still tried.
    if (!entry.isEmpty()) {
        QStringList command = splitExec(bw::desktop::entryValue(entry, QStringLiteral("Exec")));
        if (!command.isEmpty()) {
            const QString program = command.takeFirst();
            // An absolute program must itself be executable, while a bare name is searched for.
            // The remaining words of the command travel along as arguments.
            const std::optional<QString> found =
                QFileInfo(program).isAbsolute()
                    ? (QFileInfo(program).isExecutable() ? std::optional(program) : std::nullopt)
                    : bw::findExecutable(program);
            if (found)
                return AppBuilder{*found, command};
        }
    }
    for (const QString &name : {QStringLiteral("Moxelby"), QStringLiteral("moxelby")})
        if (const std::optional<QString> found = bw::findExecutable(name))
            return AppBuilder{*found, {}};
    return std::nullopt;
}

void BWPublishResult::showInFileManager(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        bw::ui::current().openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, not plain paths, hence the encoded URL.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Answered later: the window stays responsive while the file manager starts.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    // The watcher has no parent and must delete itself. It holds a copy of the folder because this
    // function has returned by then. An error, including no answer within 10000 ms, falls back to
    // opening the folder.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder] {
        if (watcher->isError())
            bw::ui::current().openUrl(folder);
        watcher->deleteLater();
    });
}

// ---- the app builder offer ---------------------------------------------------------------

int BWMoxelby::exec()
{
    if (const Presenter show = offerPresenter.get())
        return show(*this);
    return 0;
}

void BWMoxelby::setPresenter(Presenter presenter)
{
    offerPresenter.set(std::move(presenter));
}

QString BWMoxelby::downloadUrl()
{
    const QString site = bw::publish::makerWebSite();
    return site.isEmpty() ? QString() : site + QStringLiteral("/download-moxelby.html");
}

QString BWMoxelby::helpUrl()
{
    const QString site = bw::publish::makerWebSite();
    return site.isEmpty() ? QString() : site + QStringLiteral("/moxelby/help.html");
}

void BWMoxelby::downloadClick()
{
    // With no web site set the click does nothing.
    if (const QString url = downloadUrl(); !url.isEmpty())
        bw::ui::current().openUrl(url);
}

void BWMoxelby::helpClick()
{
    if (const QString url = helpUrl(); !url.isEmpty())
        bw::ui::current().openUrl(url);
}
