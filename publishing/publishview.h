#pragma once
// The publish panel's state and commands, without widgets: the book name, the destination,
// the chosen outputs, the destination check, the step list and the stored choices. The
// panel widget (publishing/ui) is a thin view over it.

#include "publishing/export.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class BWProject;

// What a publish run is asked for: the panel's choices and the book settings it reads.
struct BWPublishChoices
{
    QString bookName;
    QString path; // the destination folder; the book goes to <path>/<bookName>
    bool mobileSupport = false;
    bool createSelfExecuteZip = false;
    bool createApp = false;
    bool createEPub = false;
    bool createMOBI = false;
    bool enableSearch = false;          // book setting
    bool enableDownloadOffline = false; // book setting
    // For a project thrown away after the run (the command line's scratch project): the book
    // folder takes its working files themselves rather than copies, where the file systems allow.
    bool linksWorkingFiles = false;
};

// One optional publishing step: when it runs and how it is made for a run. The steps of a
// publish run, from the panel and from the command line alike, are the viewer-data steps
// followed by every row of publishSteps() whose condition holds, in the rows' order.
struct BWPublishStepRow
{
    std::function<bool(const BWPublishChoices &)> wanted;
    std::function<std::unique_ptr<BWExport>(BWProject *project, const BWPublishChoices &)> make;
};

class BWPublishView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString bookName READ bookName WRITE setBookName NOTIFY changed)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY changed)
    Q_PROPERTY(bool mobileSupport READ mobileSupport WRITE setMobileSupport NOTIFY changed)
    Q_PROPERTY(bool createSelfExecuteZip READ createSelfExecuteZip WRITE setCreateSelfExecuteZip NOTIFY changed)
    Q_PROPERTY(bool createApp READ createApp WRITE setCreateApp NOTIFY changed)
    Q_PROPERTY(bool pathEditable READ pathEditable CONSTANT)
    Q_PROPERTY(bool createEPub READ createEPub WRITE setCreateEPub NOTIFY changed)
    Q_PROPERTY(bool createEBook READ createEBook WRITE setCreateEBook NOTIFY changed)
    Q_PROPERTY(bool createMOBI READ createMOBI WRITE setCreateMOBI NOTIFY changed)
public:
    // The panel of project (its window's book): starts from its book settings and follows
    // its title.
    explicit BWPublishView(std::shared_ptr<BWProject> project);
    ~BWPublishView() override;

    const std::shared_ptr<BWProject> &project() const { return m_project; }

    QString bookName() const { return m_bookName; }
    void setBookName(const QString &name);
    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool mobileSupport() const { return m_mobileSupport; }
    void setMobileSupport(bool on);
    bool createSelfExecuteZip() const { return m_createSelfExecuteZip; }
    void setCreateSelfExecuteZip(bool on);
    bool createApp() const { return m_createApp; }
    void setCreateApp(bool on);
    // False in the store edition: the folder is chosen through selectPath() only.
    bool pathEditable() const { return m_pathEditable; }
    bool createEPub() const { return m_createEPub; }
    // Turning both e-book kinds on turns the master switch on; turning one off leaves it.
    void setCreateEPub(bool on);
    bool createMOBI() const { return m_createMOBI; }
    void setCreateMOBI(bool on);
    bool createEBook() const { return m_createEBook; }
    // Sets the master switch and both e-book kinds.
    void setCreateEBook(bool on);

    // When the panel is shown again: the last destination (outside the store edition the
    // Documents folder when there is none) and the project's title, else the first source
    // document's file name without extension.
    void update();
    // When the panel is left: the title becomes the book name, the destination is stored and
    // the settings are saved.
    void commit();
    // The folder chooser; on OK the destination becomes the chosen folder.
    void selectPath();
    // The maker's page on reading a book on a mobile device; empty when no web site is set.
    static QString mobileHelpUrl();
    // Opens mobileHelpUrl() in the browser.
    void mobileHelpClick();

    // "<path>/<bookName>".
    QString bookFolder() const;
    // The checks of the destination and the book name, with their alerts; true when the
    // book may be published. Nothing on disk is removed here: the run builds the new book
    // beside an earlier one and replaces it only once every step succeeded.
    bool checkDestPath();
    // The panel's choices together with the book settings the step list reads.
    BWPublishChoices choices() const;
    // Stores the choices in the book settings and saves them.
    void storeChoices();
    // The Publish command: check, step list, stored choices, the progress window and, when
    // every step succeeded, the result window. Answers the progress window's code (1 done).
    int exportClick();

    // The optional steps after the viewer-data steps, in their order.
    static const std::vector<BWPublishStepRow> &publishSteps();
    // Appends the viewer-data steps and the wanted optional steps for the project.
    static void addPublishExports(BWExportManage &manager, BWProject *project, const BWPublishChoices &choices);

signals:
    void changed();

private:
    void followProject();

    std::shared_ptr<BWProject> m_project;
    QString m_bookName;
    QString m_path;
    bool m_mobileSupport = false;
    bool m_createSelfExecuteZip = false;
    bool m_createApp = false;
    bool m_pathEditable = true;
    bool m_createEPub = false;
    bool m_createEBook = false;
    bool m_createMOBI = false;
    QMetaObject::Connection m_titleConnection;
};
