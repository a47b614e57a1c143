#pragma once

#include "import/converter/ffmain.h"
#include "model/importers.h"

#include <QString>

#include <memory>

// Told when a video import has ended; on the main thread.
class BWVideoImportDelegate
{
public:
    virtual ~BWVideoImportDelegate();
    // succeeded: the video (converted or copied) and its poster are in place under dest().
    // false: nothing was converted or copied; an earlier file of that name is untouched.
    virtual void importEnd(bool succeeded) = 0;
};

// Takes one video file into the current project's assets folder. Setting the source
// probes the file at once (container, frame size, duration); doImport() then, on a
// thread of its own, makes a JPEG poster frame beside dest() and converts the video
// to an H.264/AAC MP4 file or, when no conversion is wanted, copies it unchanged.
// Nothing appears under a final name before it is complete: the poster and the
// video are written to temporary files in the destination folder and renamed.
class BWVideoImport : public BWImport, public FFVideoConvertDelegate
{
    Q_OBJECT
public:
    BWVideoImport();
    // Lets go of a running import without stopping it: it finishes, but reports nothing here.
    ~BWVideoImport() override;

    // Stores the path and probes the file on the calling thread.
    void setSource(const QString &source);

    // The probe's verdict: convert when true, copy when false. Callers may overwrite it.
    bool isNeedConvert() const { return m_needConvert; }
    void setIsNeedConvert(bool convert) { m_needConvert = convert; }
    // The input container's short name as the media library names it; "" when the probe failed.
    QString encoderName() const { return m_encoderName; }
    // The display size of the first video stream, made even; 0 when the probe failed.
    quint32 width() const { return m_width; }
    quint32 height() const { return m_height; }
    // The container's duration in seconds; 0 when unknown.
    float duration() const { return m_duration; }
    // Why the source is no video that can be played, in words for the user; "" when the
    // probe found one. Such a source is never imported.
    QString problem() const { return m_problem; }
    // After a conversion that ended well: a warning when the converted video plays much
    // shorter than the source says it does, naming both durations; "" otherwise.
    QString warning() const { return m_warning; }

    BWVideoImportDelegate *delegate() const { return m_delegate; }
    // Not owned; must outlive the import or be cleared.
    void setDelegate(BWVideoImportDelegate *delegate) { m_delegate = delegate; }

    // Sets progress to 0, settles dest() on a name that holds no other video (below),
    // starts the import thread and answers true; false while an import is running, and
    // false with error() the problem() of a source that is no video that can be played.
    // A destination that is taken by another file, the source itself included, gives
    // way to the first free name "1_<name>", "2_<name>", ...; a copy finds an identical
    // file already in place and keeps it.
    bool doImport() override;
    // Stops the running import after the packet in hand: its temporary files go, no end is reported.
    void stop();
    // Whether an import thread is running for this importer.
    bool isRunning() const;

    // The converter's reports, on the import thread. progress runs from 0 to 1: seconds
    // converted over the duration, clamped; 0 while the time is unknown or the duration is 0.
    void beginConvert() override;
    void reportProgress(float seconds) override;
    void endConvert() override;

    // "<project>/assets/videos/<name>.jpg" for a video file: where its poster lies.
    static QString destPathForVideo(const QString &videoPath);
    // The poster beside a destination: its extension replaced by "jpg".
    static QString posterPathFor(const QString &dest);

signals:
    // Each new progress value, on the thread that stored it.
    void progressReported(float progress);

private:
    struct Run;
    void update();
    void storeReportedProgress(float progress);

    bool m_needConvert = false;
    QString m_encoderName = QStringLiteral("");
    quint32 m_width = 0;
    quint32 m_height = 0;
    float m_duration = 0;
    QString m_problem;
    QString m_warning;
    BWVideoImportDelegate *m_delegate = nullptr;
    std::shared_ptr<Run> m_run;
};

// Makes only the poster frame of a video, on the calling thread: "<dest without its
// extension>.jpg". Answers false, with error(), when the folder cannot be made or no
// picture could be made; an earlier poster stays then.
class BWFlashVideoImport : public BWImport
{
    Q_OBJECT
public:
    bool doImport() override;
};
