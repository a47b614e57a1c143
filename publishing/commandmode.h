#pragma once

#include "publishing/export.h"
#include "publishing/exportrun.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

// What the start-up makes of its arguments (scanned before Qt sees them).
struct BWCommandLine
{
    enum class Outcome {
        NormalStart, // no batch call: the editor starts
        Batch,       // publish sources into output
        Bad,         // a batch call that cannot run: message says why
    };
    Outcome outcome = Outcome::NormalStart;
    QStringList sources;             // as given, in order
    QString output;                  // the output folder as given
    QList<QByteArray> nativeSources; // the same as the system gave them
    QByteArray nativeOutput;
    std::optional<QString> title; // only when -t was given
    QStringList messages;         // what the scan reported, in order

    // The scan of argv[1..]. A call with -o anywhere is a batch call: every fault in it
    // makes it Bad, and so does a call with sources but no -o. native, when given, holds
    // the same arguments as the system gave them: a file is found by those bytes, so a
    // name that is not text names its file too.
    static BWCommandLine scan(const QStringList &arguments, const QList<QByteArray> &native = {});
};

// Batch mode: a fresh project with the saved settings, the sources added in order, the
// title, and the fixed list of publishing steps, run on a worker thread.
class BWCommandMode : public QObject
{
    Q_OBJECT
public:
    BWCommandMode();
    ~BWCommandMode() override;

    void setSrcFiles(const QStringList &files) { m_srcFiles = files; }
    void setDestPath(const QString &path);
    // The output folder as the system names it. A name that is not text is written under
    // its decoded name (U+FFFD for the bytes that are no text) beside the book, reached
    // through a link in linkFolder when its parent folder's name is not text either, and
    // takes the exact name once the book is complete, replacing an earlier book there.
    void setNativeDestPath(const QByteArray &path, const QString &linkFolder);
    // The book folder as the system names it.
    QByteArray nativeBookFolder() const;
    void setTitle(const QString &title) { m_title = title; }

    QString bookName() const;
    QString destination() const; // the output folder's parent
    BWProject *project() const { return m_project.get(); }
    BWExportManage &manager() { return *m_manager; }

    // Whether the output folder may be replaced by the book (false with *error).
    bool checkOutput(QString *error) const;
    // Whether a batch run into destPath may start: the book name is valid and the output
    // folder may be replaced (it holds none of the sources and not the program's documents
    // folder). Reads the disk and changes nothing: it runs before the mode and its
    // project exist. False with a sentence in *error.
    static bool checkCommandLine(const QStringList &sources, const QByteArray &destPath, QString *error);

    // The whole run on the calling thread: 0 when every step succeeded, 2 when the output
    // folder may not be replaced (nothing was touched), 1 when publishing failed or no page
    // could be added (the earlier book stays as it was). Reports through progressChanged.
    int exportBook();
    // Runs exportBook on a worker thread; finished(status) comes on this object's thread.
    // The destructor cancels a run still going and waits for its thread.
    void start();
    // Whether a run started and has not yet announced its end.
    bool isRunning() const { return m_run.isRunning(); }
    // Cancels a running export at its next cancel point.
    void cancel() { m_manager->cancel(); }

    QString error() const { return m_error; }

signals:
    // The running step's status and the whole run's share done (0 to 100).
    void progressChanged(const QString &info, int percent);
    // A source file that gave no page: one line naming the file and the reason.
    void sourceSkipped(const QString &line);
    void finished(int status);

private:
    // Empties the working folder and the copies of the sources the run filled in the
    // project's folder.
    void clearScratchFolders();

    QStringList m_srcFiles;
    QString m_destPath;
    QByteArray m_nativeBookFolder; // set when the book folder's path is not text
    std::optional<QString> m_title;
    std::shared_ptr<BWProject> m_project;
    std::unique_ptr<BWExportManage> m_manager;
    QString m_error;
    BWExportRun m_run{*m_manager}; // last: its worker ends before the rest goes
};
