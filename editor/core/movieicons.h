#pragma once
// The pictures of buttons whose icon is an SWF movie: a movie cannot play on the spread,
// so the button shows the picture it carries, drawn once per version of the file by the
// movie page renderer on a worker thread. Asking never waits: a picture not drawn yet is
// a null picture, and pictureReady() tells when it is there.

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QThreadPool>

class BWMovieIcons : public QObject
{
    Q_OBJECT
public:
    // The program's one set (made on first use, owned by the application).
    static BWMovieIcons &shared();
    ~BWMovieIcons() override;

    // The picture of the movie at the path when it is drawn; a null picture before (the
    // drawing is started), when the file is missing, or when the movie carries none.
    QImage picture(const QString &path);
    // Waits for the drawings on the way (tests).
    void waitForRenders();

signals:
    void pictureReady(const QString &path);

private:
    explicit BWMovieIcons(QObject *parent);
    struct Entry
    {
        QDateTime modified;
        QImage picture;
    };
    void finished(const QString &path, const QDateTime &modified, const QImage &picture);

    QHash<QString, Entry> m_entries;
    QTemporaryDir m_folder;
    QThreadPool m_pool;
    int m_next = 0;
};
