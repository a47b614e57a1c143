#pragma once
// The result window of a publish run, without widgets: where the book and its offline files
// are, and the commands that open the book, show it in the file manager, show the e-book,
// and hand the book to the app builder (or, when that is not installed, offer it).

#include "platform/ui.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BWProject;

class BWPublishResult : public QObject, public bw::ui::ModalWindow
{
    Q_OBJECT
public:
    // The result of publishing project.
    explicit BWPublishResult(std::shared_ptr<BWProject> project) : m_project(std::move(project)) {}

    QString windowName() const override { return QStringLiteral("BWPublishResult"); }
    // Shows the window through the installed presenter; 1 at once without one.
    int exec() override;

    // The book folder "<destination>/<book>"; the offline folder follows it.
    QString publishPath() const { return m_publishPath; }
    void setPublishPath(const QString &path);
    QString offlinePath() const { return m_offlinePath; }
    QString bookName() const { return m_bookName; }
    void setBookName(const QString &name) { m_bookName = name; }
    bool showEBook() const { return m_showEBook; }
    void setShowEBook(bool show) { m_showEBook = show; }
    void setIsEPubExist(bool exists) { m_isEPubExist = exists; }
    void setIsMOBIExist(bool exists) { m_isMOBIExist = exists; }
    // What the run's steps told of things they did not make (a text e-book of a PDF without
    // text), shown below the book's folder.
    QStringList notices() const { return m_notices; }
    void setNotices(const QStringList &notices) { m_notices = notices; }

    // The link targets of the two path fields.
    QString publishPathUrl() const;
    QString offlinePathUrl() const;
    // Whether an offline package was made: the offline folder holds something.
    bool showOffline() const;
    // The e-book file the e-book button shows: the text EPUB when it exists, else the text
    // MOBI, else the fixed-layout EPUB, else the fixed-layout MOBI; empty when none exists.
    QString eBookFile() const;

    // Opens the book's start page with the desktop's default program.
    void preview();
    // Shows the book's start page selected in the file manager.
    void openInFinder();
    // Shows eBookFile() selected in the file manager.
    void openEBookFolder();
    // Runs the FTP account window for the book folder and the book's name.
    void upload();
    // Hands the book to the app builder, or offers the app builder when it is not installed;
    // refused when the project's book settings have no mobile support.
    void createApp();

    // How the app builder is started: its program and the arguments before ours.
    struct AppBuilder
    {
        QString program;
        QStringList arguments;
    };
    // The app builder: its desktop entry "com.qv.Moxelby.desktop" in the applications folders
    // of the data folders, else a program "Moxelby" or "moxelby" on PATH.
    static std::optional<AppBuilder> findAppBuilder();
    // The command of a desktop entry's Exec value, split by the entry's quoting rules and
    // without its field codes; empty when the value cannot be split.
    static QStringList splitExec(const QString &exec);

    // Shows the file or folder selected in the desktop's file manager (its FileManager1
    // service on the session bus), else opens the folder that holds it.
    static void showInFileManager(const QString &path);

    using Presenter = std::function<int(BWPublishResult &)>;
    static void setPresenter(Presenter presenter);

private:
    std::shared_ptr<BWProject> m_project;
    QString m_publishPath;
    QString m_offlinePath;
    QString m_bookName;
    bool m_showEBook = false;
    bool m_isEPubExist = false;
    bool m_isMOBIExist = false;
    QStringList m_notices;
};

// The offer of the app builder when it is not installed: its download page and help page.
class BWMoxelby : public bw::ui::ModalWindow
{
public:
    QString windowName() const override { return QStringLiteral("BWMoxelby"); }
    // Shows the window through the installed presenter; 0 at once without one.
    int exec() override;

    // The app builder's pages on the maker's web site; empty when no web site is set.
    static QString downloadUrl();
    static QString helpUrl();
    void downloadClick();
    void helpClick();

    using Presenter = std::function<int(BWMoxelby &)>;
    static void setPresenter(Presenter presenter);
};

namespace bw::publish {

// The maker's web site of the running branding (no trailing "/"), from the bundle; empty by default.
QString makerWebSite();

} // namespace bw::publish
