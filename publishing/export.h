#pragma once

#include "model/records.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace bw::publish {
class BookStaging;
class PagePictureSinks;
enum class DataFile;
} // namespace bw::publish

// Thrown at a step's cancel point: it unwinds the step and the manager's run to the
// worker's entry (BWExportManage::run), where it ends the run as cancelled.
struct BWExportCancelled
{};

// The cancel mark of one run, set from any thread, read by the steps between units of work.
class BWExportCancel
{
public:
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

// A file a step copies into the book as it is, with what names it ("The button "Buy" on
// page 3"): publishing checks that every one is there before it writes anything.
struct BWSourceFile
{
    QString path;
    QString owner;
};

// One publishing step: a number of units of work, the units done so far, a status
// text, and the failure text when it answers false.
class BWExport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(QString info READ info NOTIFY infoChanged)
public:
    explicit BWExport(BWProject *project, quint32 maxStep = 1);
    ~BWExport() override;

    // Does the step's work on the calling thread; the base answers false.
    virtual bool doExport();
    // Called before a run's first step with all of the run's steps, and after its last one
    // (also when the run failed or was cancelled): a step may prepare work with the steps
    // before it. The base does nothing.
    virtual void beforeRun(const std::vector<std::unique_ptr<BWExport>> &steps);
    virtual void afterRun();
    // The book folder the step makes afresh, which its run then builds beside the earlier one
    // (see BWExportManage::setBookStaging); "" for a step that makes none (the base).
    virtual QString madeBookFolder() const;
    // Whether the book folder the step makes holds the medium pictures (a book with mobile
    // support); false for a step that makes none.
    virtual bool madeBookFolderHasMediumPictures() const { return false; }
    // Appends the files the step will copy into the book as they are. The base: none.
    virtual void sourceFiles(std::vector<BWSourceFile> &files) const;
    // Whether the step makes page pictures, which it announces to the run's sinks as they are
    // made (pagePictures). The base: no.
    virtual bool makesPagePictures() const;

    BWProject *project() const { return m_project; }
    // A data file of the project's working folder, <project>/template/data/<name>.
    QString workingDataFile(bw::publish::DataFile file) const;
    quint32 maxStep() const { return m_maxStep; }
    void setMaxStep(quint32 steps) { m_maxStep = steps; }
    quint32 currentStep() const { return m_currentStep; }
    // Announces the change with the old and the new count.
    void setCurrentStep(quint32 step);
    QString info() const { return m_info; }
    void setInfo(const QString &info);
    // The failure text of a step that answered false.
    QString error() const { return m_error; }
    void setError(const QString &error) { m_error = error; }

    // The book folder the run builds beside the earlier one (set by the manager that runs
    // the step; none for a step run on its own).
    void setStaging(std::shared_ptr<bw::publish::BookStaging> staging) { m_staging = std::move(staging); }
    // Where the step writes the book folder folder: the run's new book beside it when the run
    // builds that folder beside the earlier one, else folder itself.
    QString writtenFolder(const QString &folder) const;
    // The run's hidden work folder beside the book folder folder (for early copies and
    // temporary files, removed with the run), or otherwise when the run builds no such folder.
    QString workFolder(const QString &folder, const QString &otherwise) const;

    // Where the pictures of the run's pages are announced as they are made: a step that takes
    // them registers its sinks there before the run (beforeRun). Set by the manager that runs
    // the step; null in a run where no step makes page pictures, and for a step run on its own.
    void setPagePictures(std::shared_ptr<bw::publish::PagePictureSinks> sinks) { m_pictures = std::move(sinks); }
    bw::publish::PagePictureSinks *pagePictures() const { return m_pictures.get(); }

    // The run's cancel mark (set by the manager that runs the step).
    void setCancel(std::shared_ptr<BWExportCancel> cancel) { m_cancel = std::move(cancel); }
    bool isCancelled() const { return m_cancel && m_cancel->isCancelled(); }
    // A cancel point: when the run is cancelled, nothing after it runs (throws BWExportCancelled).
    void cancelPoint() const;

    // Copies source over dest when dest is missing or older; nothing when the source
    // is missing or empty (the destination is never deleted then). The copy keeps the
    // source's modification time. False with *error when the copy failed.
    static bool copyFileIfNeed(const QString &source, const QString &dest, QString *error = nullptr);
    // Whether dest is missing, unreadable, or older than source.
    static bool isFileNeedUpdate(const QString &source, const QString &dest);

    // Sets info and error to the text, logs it, and answers false (for `return fail(...)`).
    bool fail(const QString &message);
    // The same with the reason the layer below gave (the path and the system's reason) after
    // the step's own text.
    bool fail(const QString &message, const QString &reason);
    // What the user should know of a step that succeeded without making all it was asked for,
    // in the order told: shown with the run's result, and written to the log as warnings.
    QStringList notices() const { return m_notices; }
    void addNotice(const QString &notice);

signals:
    void currentStepChanged(quint32 oldValue, quint32 newValue);
    void infoChanged();

private:
    BWProject *m_project;
    quint32 m_maxStep;
    quint32 m_currentStep = 0;
    QString m_info;
    QString m_error;
    QStringList m_notices;
    std::shared_ptr<BWExportCancel> m_cancel;
    std::shared_ptr<bw::publish::BookStaging> m_staging;
    std::shared_ptr<bw::publish::PagePictureSinks> m_pictures;
};

// Runs an ordered list of steps on the calling thread, adds their counts into one
// progress percentage, passes on the running step's status text, stops at the first
// failing step and takes over its error.
class BWExportManage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString info READ info NOTIFY infoChanged)
public:
    enum class Result { Succeeded, Failed, Cancelled };

    BWExportManage();
    ~BWExportManage() override;

    // Appends a step and adds its present maxStep to the total.
    void addExport(std::unique_ptr<BWExport> step);
    // Appends the viewer-data steps in their order. downloadName, when given, is the
    // file name the book's offline files will have (the download links name it).
    void addAllFlashExport(BWProject *project, const QString &downloadName = QString());
    // Builds the book folder the steps write beside the earlier one and puts it in place only
    // when every step has succeeded (see bw::publish::BookStaging). Set before the run; a run
    // with a step that makes a book folder (madeBookFolder) and no staging set makes its own,
    // which keeps the project's folder.
    void setBookStaging(std::shared_ptr<bw::publish::BookStaging> staging) { m_staging = std::move(staging); }
    // Whether every file the steps will copy is there (a step's sourceFiles); false with
    // error() naming the first missing one and what names it. Reads the disk only.
    bool checkSourceFiles();
    // Runs the steps, once checkSourceFiles holds; false with error() when it or a step failed. Cancel points throw
    // BWExportCancelled past this call; run() is the worker's entry that catches it.
    bool doExport();
    // The worker's entry: doExport, telling a finished, failed and cancelled run apart.
    Result run();
    // Marks the run cancelled (from any thread).
    void cancel() { m_cancel->cancel(); }
    bool isCancelled() const { return m_cancel->isCancelled(); }

    int maxStep() const { return m_maxStep; }
    int currentStep() const { return m_currentStep; }
    int progress() const { return m_progress; }
    QString info() const { return m_info; }
    QString error() const { return m_error; }
    // The notices of the steps, in the steps' order.
    QStringList notices() const;
    const std::vector<std::unique_ptr<BWExport>> &steps() const { return m_steps; }

signals:
    void currentStepChanged();
    void progressChanged();
    void infoChanged();

private:
    // Prepares, runs and closes the steps; false with error() at the first failing one.
    bool runSteps();

    std::vector<std::unique_ptr<BWExport>> m_steps;
    std::shared_ptr<BWExportCancel> m_cancel = std::make_shared<BWExportCancel>();
    std::shared_ptr<bw::publish::BookStaging> m_staging;
    int m_maxStep = 0;
    int m_currentStep = 0;
    int m_progress = 0;
    QString m_info;
    QString m_error;
};
