#pragma once

#include "import/videoimport.h"

#include <QObject>
#include <QString>

// The conversion of one video into the current project's assets, as the conversion
// window runs it: "<project>/assets/videos/<name>.mp4" with its poster, progress from
// 0 to 1, an end code, and a question before a running conversion is abandoned.
// Widget-free: the window shows it, tests drive it directly.
class BWVideoConversion : public QObject, public BWVideoImportDelegate
{
    Q_OBJECT
public:
    BWVideoConversion();
    ~BWVideoConversion() override;

    QString sourceFile() const { return m_sourceFile; }
    void setSourceFile(const QString &path) { m_sourceFile = path; }
    // The import step; after the end its dest() is where the converted video lies.
    BWVideoImport *import() { return &m_import; }
    // Whether the import has reported its end.
    bool isImportEnd() const { return m_importEnd; }

    // Starts converting sourceFile. Without a current project it ends at once, failed.
    void start();
    // The user asks to close: true when the window may close. While converting the
    // user is asked first; "Quit" stops the conversion and ends with code 0.
    bool closeRequest();

    // The import's end (main thread): ends with code 1, or tells the user of the failure and
    // ends with 0. A converted video much shorter than its source is told as a warning.
    void importEnd(bool succeeded) override;

signals:
    // The conversion's share done, 0 to 1, on the main thread.
    void progressChanged(float progress);
    // The conversion is over: 1 converted, 0 failed or abandoned. Sent once.
    void finished(int code);

private:
    void finish(int code);

    QString m_sourceFile;
    BWVideoImport m_import;
    bool m_importEnd = false;
    bool m_finished = false;
};
