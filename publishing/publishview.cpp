/*
 * Holds the choices of the publish window and turns them into a run. The constructor and update()
 * fill them from the project, and the setters send changed() when a value really differs.
 * exportClick() checks the destination, takes a snapshot of the choices, builds the step list from
 * the publishSteps() table, stores the choices and then runs the progress window. Only an end code
 * of 1 leads on to the result window.
 */
#include "publishview.h"

#include "model/docsource.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "publishing/bookfolder.h"
#include "publishing/ebookexport.h"
#include "publishing/publishexport.h"
#include "publishing/publishprogress.h"
#include "publishing/publishresult.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Answers null for a missing project, so callers test one pointer instead of two.
std::shared_ptr<BWProjectConfig> configOf(const std::shared_ptr<BWProject> &project)
{
    return project ? project->config() : nullptr;
}

template<typename T>
void assign(BWPublishView *view, T &field, const T &value)
{
    // Equal values send no signal, which keeps a listener that writes the value back from looping.
    // The field is set before changed(), so listeners read the new value.
    if (field == value)
        return;
    field = value;
    emit view->changed();
}

int ask(const QString &message, const QString &yes, const QString &no)
{
    bw::ui::Alert alert;
    alert.messageText = message;
    alert.defaultButton = yes;
    alert.alternateButton = no;
    return bw::ui::current().runAlert(alert);
}

} // namespace

BWPublishView::BWPublishView(std::shared_ptr<BWProject> project) : m_project(std::move(project))
{
    const std::shared_ptr<BWProjectConfig> config = configOf(m_project);
    m_pathEditable = !BWShare::isAppStore();
    if (config) {
        // The App Store variant has no editable path, so the remembered one is not taken over
        // here.
        if (m_pathEditable)
            m_path = config->lastPublishPath();
        m_createSelfExecuteZip = config->createSelfExecute();
        m_mobileSupport = config->mobileSupport();
        m_createApp = config->createApp();
        // The setters are used instead of plain assignment so that both formats being on also
        // turns on m_createEBook.
        setCreateEPub(config->exportEPub());
        setCreateMOBI(config->exportMOBI());
        m_bookName = config->lastPublishBookName();
    }
    followProject();
}

BWPublishView::~BWPublishView() = default;

void BWPublishView::followProject()
{
    // The old connection goes first; otherwise each update() would add another one and a title
    // change would call setBookName() several times.
    disconnect(m_titleConnection);
    if (m_project)
        m_titleConnection = connect(m_project.get(), &BWProject::titleChanged, this, &BWPublishView::setBookName);
}

void BWPublishView::setBookName(const QString &name)
{
    assign(this, m_bookName, name);
}
void BWPublishView::setPath(const QString &path)
{
    assign(this, m_path, path);
}
void BWPublishView::setMobileSupport(bool on)
{
    assign(this, m_mobileSupport, on);
}
void BWPublishView::setCreateSelfExecuteZip(bool on)
{
    assign(this, m_createSelfExecuteZip, on);
}
void BWPublishView::setCreateApp(bool on)
{
    assign(this, m_createApp, on);
}

void BWPublishView::setCreateEPub(bool on)
{
    assign(this, m_createEPub, on);
    // Once both formats are on, the combined choice follows. The same test stands in
    // setCreateMOBI(), so the order in which they are switched on does not matter.
    if (m_createEPub && m_createMOBI)
        assign(this, m_createEBook, true);
}

void BWPublishView::setCreateMOBI(bool on)
{
    assign(this, m_createMOBI, on);
    if (m_createEPub && m_createMOBI)
        assign(this, m_createEBook, true);
}

void BWPublishView::setCreateEBook(bool on)
{
    // The combined flag is set first, so the two setters find it already equal. Switching on from
    // all off therefore sends changed() three times, once for each field.
    assign(this, m_createEBook, on);
    setCreateEPub(on);
    setCreateMOBI(on);
}

void BWPublishView::update()
{
    followProject();
    if (!m_project)
        return;
    QString path = m_project->config()->lastPublishPath();
    // Falls back to the documents folder when no path is remembered, except in the App Store
    // variant, where the path stays empty.
    if (!BWShare::isAppStore() && path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    setPath(path);
    QString name = m_project->title();
    // A project without a title is named after its first document. Only the last suffix is cut:
    // "guide.v2.pdf" gives "guide.v2".
    if (name.isEmpty() && !m_project->docs().empty())
        name = QFileInfo(m_project->docs().front()->fileName()).completeBaseName();
    setBookName(name);
}

void BWPublishView::commit()
{
    if (!m_project)
        return;
    // Should this raise titleChanged, setBookName() receives the name it already holds and sends
    // nothing. Unlike storeChoices(), only the title and the path are kept here.
    m_project->setTitle(m_bookName);
    m_project->config()->setLastPublishPath(m_path);
    m_project->saveConfig();
}

void BWPublishView::selectPath()
{
    bw::ui::OpenPanelOptions options;
    options.chooseFiles = false;
    options.chooseFolders = true;
    options.folder = m_path;
    const std::optional<QStringList> chosen = bw::ui::current().runOpenPanel(options);
    // A cancelled panel gives no value, and the path then stays as it was.
    if (chosen && !chosen->isEmpty())
        setPath(chosen->first());
}

QString BWPublishView::mobileHelpUrl()
{
    const QString site = bw::publish::makerWebSite();
    return site.isEmpty() ? QString() : site + QStringLiteral("/tutorials/viewonipad.html");
}

void BWPublishView::mobileHelpClick()
{
    if (const QString url = mobileHelpUrl(); !url.isEmpty())
        bw::ui::current().openUrl(url);
}

QString BWPublishView::bookFolder() const
{
    return m_path + QLatin1Char('/') + m_bookName;
}

// Answers true only when the run may go ahead; each refusal has told the user why or follows the
// user's own answer. The name is checked before it is joined to the path, because the later tests
// rely on the resulting folder.
bool BWPublishView::checkDestPath()
{
    if (m_path.isEmpty()) {
        bw::ui::showAlert(QStringLiteral("please select publish path"));
        return false;
    }
    if (m_bookName.isEmpty()) {
        bw::ui::showAlert(QStringLiteral("please input book name"));
        return false;
    }
    QString why;
    if (!bw::publish::checkBookName(m_bookName, &why)) {
        bw::ui::showAlert(why);
        return false;
    }
    const QString folder = bookFolder();
    const QString projectFolder = m_project ? m_project->path() : QString();
    // Output written into the project folder would mix with the project's own files. A project
    // that has no folder yet skips this test.
    if (!projectFolder.isEmpty() && bw::paths::isSameOrInside(folder, projectFolder)) {
        bw::ui::showAlert(QStringLiteral("The book cannot be published into its own project folder:\n\n %1")
                              .arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    const QFileInfo existing(folder);
    // exists() follows links and is false for one whose target is gone, so links are asked for
    // separately.
    if (existing.exists() || existing.isSymLink()) {
        // The user is asked about overwriting only after the folder is found to be replaceable; a
        // refusal here cannot be confirmed away.
        if (!bw::publish::mayReplaceBookFolder(folder, {projectFolder}, &why,
                                               projectFolder.isEmpty() ? QString()
                                                                       : projectFolder + QStringLiteral("/template"))) {
            bw::ui::showAlert(why);
            return false;
        }
        // The answer is final at this point: if the book folder is there, so is the folder that
        // holds it, and the creation below is not needed.
        return ask(QStringLiteral("Publication already exists.\nDo you want to overwrite it?"), QStringLiteral("OK"),
                   QStringLiteral("Cancel"))
               == bw::ui::AlertDefault;
    }
    if (QFileInfo::exists(m_path))
        return true;
    if (ask(QStringLiteral("Directory does not exists!\n\n %1\n\n Do you want to create it?").arg(m_path),
            QStringLiteral("Yes"), QStringLiteral("No"))
        != bw::ui::AlertDefault)
        return false;
    // Creates missing parents as well: for "/a/b/c" with only "/a" present, both "b" and "c" are
    // made.
    if (QDir().mkpath(m_path))
        return true;
    bw::ui::showAlert(QStringLiteral("Create directory failed!\n\n %1").arg(m_path));
    return false;
}

// Copies the fields so that the step list works from fixed values. Search and offline download
// come from the project's settings, not from this window, and keep their defaults without a
// project.
BWPublishChoices BWPublishView::choices() const
{
    BWPublishChoices choices;
    choices.bookName = m_bookName;
    choices.path = m_path;
    choices.mobileSupport = m_mobileSupport;
    choices.createSelfExecuteZip = m_createSelfExecuteZip;
    choices.createApp = m_createApp;
    choices.createEPub = m_createEPub;
    choices.createMOBI = m_createMOBI;
    if (const std::shared_ptr<BWProjectConfig> config = configOf(m_project)) {
        choices.enableSearch = config->enableSearch();
        choices.enableDownloadOffline = config->enableDownloadOffline();
    }
    return choices;
}

void BWPublishView::storeChoices()
{
    if (!m_project)
        return;
    BWProjectConfig &config = *m_project->config();
    config.setLastPublishPath(m_path);
    config.setLastPublishBookName(m_bookName);
    config.setMobileSupport(m_mobileSupport);
    config.setCreateSelfExecute(m_createSelfExecuteZip);
    config.setCreateApp(m_createApp);
    // The one name entered is kept twice, as the last published name and as the book's title.
    config.setBookTitle(m_bookName);
    config.setExportEPub(m_createEPub);
    config.setExportMOBI(m_createMOBI);
    m_project->saveConfig();
}

const std::vector<BWPublishStepRow> &BWPublishView::publishSteps()
{
    using C = const BWPublishChoices &;
    // Built at the first call and shared afterwards; the functions capture nothing and work from
    // their arguments alone. Each row pairs a condition with the maker of its step. With
    // createMOBI as the only choice set, three rows apply: the template, the MOBI step and the
    // text e-book.
    static const std::vector<BWPublishStepRow> rows{
        {[](C) { return true; },
         [](BWProject *p, C c) {
             auto bookFolder =
                 BWPublishTemplateExport::publishTemplateExportWith(p, c.bookName, c.path, c.mobileSupport);
             bookFolder->setLinksWorkingFiles(c.linksWorkingFiles);
             return bookFolder;
         }},
        {[](C c) { return c.enableSearch; },
         [](BWProject *p, C c) { return BWPublishWebSearchExport::publishWebSearchExport(p, c.bookName, c.path); }},
        {[](C c) { return c.enableDownloadOffline || c.createSelfExecuteZip; },
         [](BWProject *p, C c) {
             return BWPublishOfflineExport::publishOfflineExportWith(p, c.bookName, c.path, true);
         }},
        {[](C c) { return c.createApp; },
         [](BWProject *p, C c) { return BWPublishAppExport::publishAppExport(p, c.bookName, c.path); }},
        {[](C c) { return c.createEPub; },
         [](BWProject *p, C c) { return BWPublishEPubExport::publishEPubExport(p, c.bookName, c.path); }},
        {[](C c) { return c.createMOBI; },
         [](BWProject *p, C c) { return BWPublishMOBIExport::publishMOBIExport(p, c.bookName, c.path); }},
        {[](C c) { return c.createEPub || c.createMOBI; },
         [](BWProject *p, C c) {
             // One step serves both text formats, so it is told which of them to make.
             auto text = BWPublishTextBaseEBook::publishTextBaseEBook(p, c.bookName, c.path);
             text->setEnableEpub(c.createEPub);
             text->setEnableMobi(c.createMOBI);
             return text;
         }},
    };
    return rows;
}

void BWPublishView::addPublishExports(BWExportManage &manager, BWProject *project, const BWPublishChoices &choices)
{
    // Added ahead of the table and without a condition. The wanted rows follow in table order, so
    // moving a row changes the order in which steps are added.
    manager.addAllFlashExport(project, choices.bookName);
    for (const BWPublishStepRow &row : publishSteps())
        if (row.wanted(choices))
            manager.addExport(row.make(project, choices));
}

int BWPublishView::exportClick()
{
    if (!checkDestPath())
        return 0;
    // The destination is checked even without a project, so the user still sees those messages.
    if (!m_project)
        return 0;
    const BWPublishChoices chosen = choices();
    auto manager = std::make_unique<BWExportManage>();
    // The steps get a plain pointer; m_project keeps the project alive for the run.
    addPublishExports(*manager, m_project.get(), chosen);
    BWPublishProgress progress(std::move(manager));
    // Stored before any step runs: the viewer-data steps write the title and mobile choice made here.
    storeChoices();
    const int code = bw::ui::current().runModal(progress);
    // A failed or cancelled run ends here without a result window.
    if (code != 1)
        return code;
    BWPublishResult result(m_project);
    result.setPublishPath(bookFolder());
    result.setBookName(m_bookName);
    result.setShowEBook(m_createEPub || m_createMOBI);
    result.setIsEPubExist(m_createEPub);
    result.setIsMOBIExist(m_createMOBI);
    // The manager belongs to progress, which must therefore outlive this call.
    result.setNotices(progress.manager().notices());
    bw::ui::current().runModal(result);
    return code;
}
