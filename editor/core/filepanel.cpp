/*
 * Runs the platform's open panel for each kind of media and hands back the chosen paths. A kind is
 * a list of accepted entries, either bare extensions or dotted type names, and the list is used
 * twice: panelExtensions turns it into the panel's filter, and isAccepted checks what the user
 * picked. The functions for single kinds only supply a list and a title to openFile or
 * openMultiFile, which ask again until something passes or the user cancels. No state is kept
 * between calls.
 */
#include "filepanel.h"

#include "platform/ui.h"

#include <QFileInfo>

namespace {

// The panel's own type list: what the entries name, as extensions.
QStringList panelExtensions(const QStringList &accepted)
{
    QStringList out;
    for (const QString &entry : accepted) {
        // Section -1 is the part after the last dot, or the whole entry when it has none:
        // "public.png" gives "png" and "swf" stays "swf".
        const QString ext = entry.section(QLatin1Char('.'), -1).toLower();
        if (ext == QLatin1String("jpeg")) {
            out << QStringLiteral("jpeg") << QStringLiteral("jpg");
        } else if (ext == QLatin1String("jpeg-2000")) {
            out << QStringLiteral("jp2");
        } else if (ext == QLatin1String("audio")) {
            out << QStringLiteral("mp3") << QStringLiteral("wav") << QStringLiteral("aiff") << QStringLiteral("aif")
                << QStringLiteral("m4a");
        } else {
            out << ext;
        }
    }
    // Several entries can lead to one extension. In kPageTypes, "public.jpeg" gives jpeg and jpg,
    // and the separate "jpg" entry gives jpg again; the first one stays, so the order is kept.
    out.removeDuplicates();
    return out;
}

// "jpg" stands beside "public.jpeg" because isAccepted does not treat the two spellings as one:
// without it the panel would offer .jpg files that the check then refuses.
const QStringList kPageTypes{QStringLiteral("com.adobe.pdf"), QStringLiteral("public.png"),
                             QStringLiteral("public.jpeg"),   QStringLiteral("com.microsoft.bmp"),
                             QStringLiteral("swf"),           QStringLiteral("jpg")};

} // namespace

QStringList BWFilePanel::pictureTypes()
{
    return {QStringLiteral("bmp"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
            QStringLiteral("gif"), QStringLiteral("png"),  QStringLiteral("swf")};
}

QStringList BWFilePanel::soundTypes()
{
    return {QStringLiteral("mp3"), QStringLiteral("wav")};
}

bool BWFilePanel::isAccepted(const QString &path, const QStringList &accepted)
{
    // suffix() is only what follows the last dot, so "cover.v2.PNG" gives "PNG" and matches
    // "public.png". The content of the file is not looked at.
    const QString ext = QFileInfo(path).suffix();
    for (const QString &entry : accepted) {
        if (ext.compare(entry, Qt::CaseInsensitive) == 0
            || ext.compare(entry.section(QLatin1Char('.'), -1), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The panel's filter alone does not decide: the chosen path is checked against the accepted
// entries too. Cancelling is the only way out without a matching file.
std::optional<QString> BWFilePanel::openFile(const QStringList &accepted, const QString &title)
{
    bw::ui::OpenPanelOptions options;
    options.title = title;
    options.allowedExtensions = panelExtensions(accepted);
    for (;;) {
        const auto chosen = bw::ui::current().runOpenPanel(options);
        if (!chosen || chosen->isEmpty())
            return std::nullopt;
        if (isAccepted(chosen->first(), accepted))
            return chosen->first();
        bw::ui::showAlert(QStringLiteral("Selected file is unknown format"));
    }
}

std::optional<QString> BWFilePanel::chooseFile(const QStringList &extensions)
{
    bw::ui::OpenPanelOptions options;
    // The list goes to the panel unchanged, without panelExtensions, so callers must pass bare
    // extensions and not dotted type names.
    options.allowedExtensions = extensions;
    const auto chosen = bw::ui::current().runOpenPanel(options);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen->first();
}

std::optional<QStringList> BWFilePanel::openMultiFile(const QStringList &accepted, const QString &title)
{
    bw::ui::OpenPanelOptions options;
    options.title = title;
    options.allowedExtensions = panelExtensions(accepted);
    options.multipleSelection = true;
    for (;;) {
        const auto chosen = bw::ui::current().runOpenPanel(options);
        if (!chosen || chosen->isEmpty())
            return std::nullopt;
        // A mixed choice is cut down without a message: from "a.pdf" and "b.txt" only "a.pdf" is
        // returned. The alert appears only when nothing passes, so a returned list is never empty.
        QStringList passing;
        for (const QString &path : *chosen)
            if (isAccepted(path, accepted))
                passing << path;
        if (!passing.isEmpty())
            return passing;
        bw::ui::showAlert(QStringLiteral("Selected file is unknown format"));
    }
}

std::optional<QStringList> BWFilePanel::openPageFiles()
{
    return openMultiFile(kPageTypes, QStringLiteral("Please Select PDF or Image File"));
}

std::optional<QString> BWFilePanel::openImageFiles()
{
    return openFile({QStringLiteral("public.png"), QStringLiteral("public.jpeg"), QStringLiteral("com.microsoft.bmp"),
                     QStringLiteral("public.jpeg-2000"), QStringLiteral("jpg"), QStringLiteral("swf"),
                     QStringLiteral("gif")},
                    QStringLiteral("Please Select Image File"));
}

std::optional<QString> BWFilePanel::openFlashFiles()
{
    return openFile({QStringLiteral("swf"), QStringLiteral("flv")}, QStringLiteral("Please Select Flash File"));
}

std::optional<QString> BWFilePanel::openAudioFiles()
{
    return openFile({QStringLiteral("public.mp3"), QStringLiteral("public.audio")},
                    QStringLiteral("Please Select Audio File"));
}

std::optional<QString> BWFilePanel::openVideoFiles()
{
    // Bare lower-case extensions, which panelExtensions hands on unchanged and isAccepted compares
    // directly. The list is built on the first call and kept.
    static const QStringList types{
        QStringLiteral("flv"),  QStringLiteral("f4v"), QStringLiteral("swf"), QStringLiteral("mp4"),
        QStringLiteral("3gp"),  QStringLiteral("3g2"), QStringLiteral("vob"), QStringLiteral("qt"),
        QStringLiteral("mov"),  QStringLiteral("wmv"), QStringLiteral("asf"), QStringLiteral("wma"),
        QStringLiteral("mpeg"), QStringLiteral("mpg"), QStringLiteral("mpm"), QStringLiteral("mpv"),
        QStringLiteral("mpa"),  QStringLiteral("mod"), QStringLiteral("avi"), QStringLiteral("m2ts"),
        QStringLiteral("mts"),  QStringLiteral("m2t"), QStringLiteral("mkv"), QStringLiteral("m4v")};
    return openFile(types, QStringLiteral("Please Select Video File"));
}

std::optional<QString> BWFilePanel::openPDFFile()
{
    return openFile({QStringLiteral("com.adobe.pdf")}, QStringLiteral("Please Select PDF File"));
}
