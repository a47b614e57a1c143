#pragma once

#include "platform/files.h"

#include <QObject>
#include <QString>

namespace bw::assets {

// Whether two files hold the same bytes.
bool sameContents(const QString &a, const QString &b);
// How a file is copied into a project's assets: the copy is the user's own (its source may go
// once imported), so it takes its name only when whole and on the disk.
inline constexpr bw::files::CopyOptions kCopyOptions{.target = bw::files::CopyTarget::Replacing,
                                                     .durability = bw::files::Durability::Synced};
// "<folder>/<name>", then "<folder>/1_<name>", "<folder>/2_<name>", ...: the first that taken() says is free.
template<class Taken>
QString firstFreeName(const QString &folder, const QString &name, Taken taken)
{
    QString candidate = folder + QLatin1Char('/') + name;
    for (int k = 1; taken(candidate); ++k)
        candidate = folder + QStringLiteral("/%1_%2").arg(k).arg(name);
    return candidate;
}

} // namespace bw::assets

// One file import: where from, where to, why it failed, how far it got. The file
// importers of the model and the video importers derive from it.
class BWImport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float progress READ progress NOTIFY progressChanged)
public:
    BWImport() = default;
    ~BWImport() override;

    // Performs the import from source(), sets dest() and answers success. The base answers false.
    virtual bool doImport();

    QString source() const { return m_source; }
    void setSource(const QString &source) { m_source = source; }
    QString dest() const { return m_dest; }
    void setDest(const QString &dest) { m_dest = dest; }
    QString error() const { return m_error; }
    float progress() const { return m_progress; }
    // Does nothing in the base: importers store their own progress.
    virtual void setProgress(float) {}

signals:
    void progressChanged();

protected:
    void storeProgress(float progress);
    void storeError(const QString &error) { m_error = error; }

private:
    QString m_source;
    QString m_dest;
    QString m_error;
    float m_progress = 0;
};

// Puts a file into the current project's assets folder. A file already there is
// used as it is; an identical file of the same name is reused; a different file
// of the same name is kept and the new one takes the first free name
// ("1_<name>", "2_<name>", ...).
class BWImageImport : public BWImport
{
    Q_OBJECT
public:
    bool doImport() override;
    // Imports the file and answers where its copy is (also when the copy failed).
    static QString importImage(const QString &path);
};

// Copies a PDF into the assets folder under the first free name of "<name>",
// "1_<name>", "2_<name>", ...; a PDF is copied even when it already lies there.
class BWPDFImport : public BWImport
{
    Q_OBJECT
public:
    bool doImport() override;
};

// Renders a movie (SWF or FLV) to a picture at dest() with the bundle's movie page renderer.
class BWFlashPageImport : public BWImport
{
    Q_OBJECT
public:
    bool doImport() override;
};
