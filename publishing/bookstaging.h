#pragma once
// A book folder built beside the one it replaces: the run writes the new book into a hidden
// work folder next to it, on the same file system, and puts it in place only once every step
// has succeeded. Until then the earlier book stays as it was; after a failure, a cancel or a
// kill it is there and whole.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace bw::publish {

class BookStaging
{
public:
    // The book folder finalFolder as Qt's file functions reach it and, when its path is no
    // text, nativeFinal as the system names it (its parent reached through finalFolder's).
    explicit BookStaging(const QString &finalFolder, const QByteArray &nativeFinal = QByteArray());
    ~BookStaging();
    BookStaging(const BookStaging &) = delete;
    BookStaging &operator=(const BookStaging &) = delete;

    // What the book folder may never be nor hold (the project folder, the sources), and the
    // project's viewer folder, whose files are the book's.
    void setKeep(const QStringList &keep, const QString &templateFolder);

    // Before anything is drawn: the folder may be replaced (mayReplaceBookFolder), the leftovers
    // of earlier runs beside it go, its parent is made, and the hidden work folder is made there
    // with a file written into it and removed again. False with a sentence in *error naming the
    // path and the system's reason; nothing of the earlier book is touched.
    bool open(QString *error);
    bool isOpen() const { return !m_work.isEmpty(); }

    QString finalFolder() const { return m_final; }
    // Where the steps write the book: "<work folder>/<book>"; the final folder before open().
    QString bookFolder() const;
    // The hidden work folder beside the book (early copies, temporary files); "" before open().
    QString workFolder() const { return m_work; }

    // Once every step succeeded: the record of what was written goes into the new book, the
    // final folder is checked again, the new book takes its place in one exchange (where the
    // file system cannot exchange: the earlier book is moved aside, the new one renamed in)
    // and the earlier book goes. False with *error when the book could not be put in place;
    // the earlier book is then as it was.
    bool commit(QString *error);
    // Removes the work folder and what was written there (done by the destructor too).
    void abandon();

    // Removes what runs stopped by a kill left beside the book folder finalFolder: its hidden
    // work folders (".<book>.publish-<8 hex digits>", skipped while a run holds them), and
    // the early zip entries (".<book>.zip-…", ".<book>.exe-…" with a leading dot) and copy
    // folders (".copy-<8 hex digits>") of earlier versions. An earlier book a kill left moved
    // aside in a work folder goes back to its name first. Only the program's own names are
    // touched, and only folders and files of this user.
    static void removeLeftovers(const QByteArray &finalFolder);
    static void removeLeftovers(const QString &finalFolder);

private:
    QString m_final;
    QByteArray m_nativeFinal;
    QString m_name; // the book's name as text
    QStringList m_keep;
    QString m_templateFolder;
    QString m_work; // "" before open()
    QByteArray m_nativeWork;
    QList<QByteArray> m_madeParents; // the folders open() made for the book, the deepest last
    int m_lock = -1;                 // the work folder, locked while this run owns it
    bool m_keepWork = false;         // it holds the earlier book, which could not be put back
};

// For the tests of stopped runs: when the environment variable BW_TEST_STOP_AT names this
// point, the process stops itself here (SIGSTOP), so that a test can kill it at that moment.
void stopPointForTesting(const char *point);

} // namespace bw::publish
