#pragma once
// The open panels by which the editor asks for source files by media kind. Each
// panel repeats until the user picks a file of an accepted type or cancels.

#include <QString>
#include <QStringList>

#include <optional>

class BWFilePanel
{
public:
    // Page files (PDF, pictures, SWF movies), several at once; nullopt when cancelled.
    static std::optional<QStringList> openPageFiles();
    // One picture; nullopt when cancelled.
    static std::optional<QString> openImageFiles();
    // One SWF or FLV movie; nullopt when cancelled.
    static std::optional<QString> openFlashFiles();
    // One sound file; nullopt when cancelled.
    static std::optional<QString> openAudioFiles();
    // One video file; nullopt when cancelled.
    static std::optional<QString> openVideoFiles();
    // One PDF file; nullopt when cancelled.
    static std::optional<QString> openPDFFile();

    // One file whose extension matches an accepted entry; the panel comes back with
    // "Selected file is unknown format" until one does or the user cancels.
    static std::optional<QString> openFile(const QStringList &accepted, const QString &title);
    // One file through a panel without a title that offers the given extensions, asked
    // once: the chosen file is taken as it is; nullopt when cancelled.
    static std::optional<QString> chooseFile(const QStringList &extensions);
    // The chosen files that match, in the panel's order; as above when none does.
    static std::optional<QStringList> openMultiFile(const QStringList &accepted, const QString &title);
    // The pictures a page object, an action or a setting may show: BMP, JPEG, GIF, PNG
    // and SWF movies, as extensions.
    static QStringList pictureTypes();
    // The sounds a page's sound and a play-sound action take: MP3 and WAV.
    static QStringList soundTypes();

    // Whether the file's extension equals, ignoring case, an entry or the part of an
    // entry after its last dot.
    static bool isAccepted(const QString &path, const QStringList &accepted);
};
