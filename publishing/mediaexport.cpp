/*
 * Writes the viewer's data files for videos, sounds and slideshows, and copies the media they name
 * into the project's template/content folder. Each doExport builds its XML in memory, copying
 * files as the elements are written, then writes the finished bytes to the working data file and
 * sets the step to 1. Names come from bw::content::nameFor, and the same name serves for the copy
 * and for the url in the XML, so the two must stay together. The sourceFiles methods walk the same
 * project lists but only collect paths with an owner text, and copy nothing.
 */
#include "mediaexport.h"

#include "model/entity.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "platform/failure.h"
#include "platform/log.h"
#include "publishing/contentnames.h"
#include "publishing/linksexport.h"
#include "publishing/placement.h"
#include "publishing/viewerdatafiles.h"
#include "publishing/xmlwriting.h"

#include <QDir>
#include <QXmlStreamWriter>

namespace {

QString nameOf(const QString &path)
{
    return BWProject::lastPathComponent(path);
}

QString trueFalse(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// Ends with a slash, so callers append the rest directly: for a project at /books/a, adding
// "videos/" gives /books/a/template/content/videos/.
QString contentFolder(const BWProject &project)
{
    return project.path() + QStringLiteral("/template/content/");
}

} // namespace

void BWFlashVideoExport::sourceFiles(std::vector<BWSourceFile> &files) const
{
    for (const auto &video : project()->videos()) {
        const auto owner =
            placedObjectName(*project(), QStringLiteral("video"), video->name(), video->pageNumber(), video->frame());
        // A video without an owner name is left out together with its action's file, much as
        // writeVideo writes nothing for a video without a place.
        if (!owner)
            continue;
        // A YouTube video has no local file to list, but its click action may still have one, so
        // the action is asked in both cases.
        if (!video->isYouTube())
            files.push_back({video->importedPath(), *owner});
        BWFlashActionsExport::sourceFiles(video->action().get(), *owner, files);
    }
}

// Sounds have no frame, so no placement test is made here or in writeAudio; every sound of the
// project is listed.
void BWFlashAudioExport::sourceFiles(std::vector<BWSourceFile> &files) const
{
    for (const auto &audio : project()->audios())
        files.push_back({audio->audioFile(),
                         QStringLiteral("The sound \"%1\" on page %2").arg(audio->name()).arg(audio->pageNumber())});
}

void BWFlashGalleryExport::sourceFiles(std::vector<BWSourceFile> &files) const
{
    for (const auto &gallery : project()->gallerys()) {
        const auto owner = placedObjectName(*project(), QStringLiteral("gallery"), gallery->name(),
                                            gallery->pageNumber(), gallery->frame());
        if (!owner)
            continue;
        // All pictures of one gallery share its owner text, since they are reached through the
        // same object on the page.
        for (const auto &picture : gallery->imageList())
            files.push_back({picture->fileName(), *owner});
    }
}

// Copies first and writes second, so the element is begun only once a local video's file is in
// place. A false answer means the copy failed and the error text has been set for doExport to log.
bool BWFlashVideoExport::writeVideo(QXmlStreamWriter &xml, const BWVideo &video)
{
    const auto place = placeOnPage(*project(), video.pageNumber(), video.frame());
    // A video that has no place on its page counts as success: nothing is copied or written, and
    // doExport goes on to the next one.
    if (!place)
        return true;
    // Stays empty for a YouTube video, which is written with youtubeId in place of url.
    QString url;
    if (!video.isYouTube()) {
        // The file the import wrote, under the name it was given.
        const QString prepared = video.importedPath();
        const QString name = bw::content::nameFor(*project(), QStringLiteral("videos"), prepared);
        QDir().mkpath(contentFolder(*project()) + QStringLiteral("videos"));
        QString why;
        if (!copyFileIfNeed(prepared, contentFolder(*project()) + QStringLiteral("videos/") + name, &why)) {
            setError(bw::withReason(QStringLiteral("Error copying file %1").arg(prepared), why));
            return false;
        }
        // Relative to the template folder, while the copy above used the full path; both end in
        // the same name.
        url = QStringLiteral("content/videos/") + name;
    }
    // Attributes can be added only between the start of an element and its first content. The
    // placement, the video's own attributes and those of the action therefore all come before the
    // CDATA text.
    xml.writeStartElement(QStringLiteral("video"));
    writePlacement(xml, *place);
    if (video.isYouTube())
        xml.writeAttribute(QStringLiteral("youtubeId"), bw::xml::clean(video.videoFile()));
    else
        xml.writeAttribute(QStringLiteral("url"), bw::xml::clean(url));
    xml.writeAttribute(QStringLiteral("autoPlay"), trueFalse(video.autoPlay()));
    xml.writeAttribute(QStringLiteral("autoRepeat"), trueFalse(video.autoRepeat()));
    xml.writeAttribute(QStringLiteral("showControl"), trueFalse(video.showControl()));
    // A web video whose click plays another web video keeps its own id: the element can
    // hold one youtubeId only.
    const QString message = BWFlashActionsExport::exportAction(
        video.action().get(), xml, *project(),
        video.isYouTube() ? QStringList{QStringLiteral("youtubeId")} : QStringList{});
    // Tests for null, not for empty: an action that answers an empty but non-null message still
    // gets its CDATA section.
    if (!message.isNull())
        xml.writeCDATA(bw::xml::clean(message));
    xml.writeEndElement();
    return true;
}

// Stops at the first video whose file cannot be copied. The videos data file is then not written
// in this run, although files copied for earlier videos stay in the content folder.
bool BWFlashVideoExport::doExport()
{
    bool copied = true;
    const QByteArray bytes = bw::xml::document(QStringLiteral("videos"), [&](QXmlStreamWriter &xml) {
        for (const auto &video : project()->videos()) {
            setInfo(QStringLiteral("Export video %1").arg(nameOf(video->videoFile())));
            // The result is assigned inside the condition on purpose: the return leaves only the
            // lambda, and `copied` carries the failure out to the check below.
            if (!(copied = writeVideo(xml, *video)))
                return;
        }
    });
    if (!copied) {
        bw::log::write(error());
        return false;
    }
    QString why;
    if (!bw::xml::writeFileAtomically(workingDataFile(bw::publish::DataFile::Videos), bytes, &why))
        return fail(QStringLiteral("Write videos error"), why);
    setCurrentStep(1);
    return true;
}

// Writes the three book-wide sound elements in a fixed order: background, flipping, click. They
// become direct children of the root, ahead of the pages element that doExport opens afterwards.
void BWFlashAudioExport::writeConfig(QXmlStreamWriter &xml) const
{
    const auto &config = *project()->config();
    xml.writeStartElement(QStringLiteral("background"));
    // The attribute follows enableAudio alone, whereas the sound child depends on enableBgMusic
    // and a music path. So enable="true" without a child is possible, and so is a child under
    // enable="false".
    xml.writeAttribute(QStringLiteral("enable"), trueFalse(config.enableAudio()));
    const QString music = config.backgroundMusic();
    if (config.enableBgMusic() && !music.isNull()) {
        const QString name = bw::content::nameFor(*project(), QStringLiteral("audios"), music);
        if (!music.isEmpty()) {
            QString why;
            // A failed copy of the background music is logged and does not end the export; the
            // sound element is written all the same.
            if (!copyFileIfNeed(music, contentFolder(*project()) + QStringLiteral("audios/") + name, &why))
                bw::log::write(QStringLiteral("copy bg music error %1").arg(why));
        }
        xml.writeStartElement(QStringLiteral("sound"));
        xml.writeAttribute(QStringLiteral("url"), bw::xml::clean(QStringLiteral("content/audios/") + name));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("flipping"));
    xml.writeAttribute(QStringLiteral("enable"), trueFalse(config.enableFlipSound()));
    // With the flip sound off, the element is still written with enable="false" but carries no
    // url. The url is a fixed name and nothing is copied for it here.
    if (config.enableFlipSound())
        xml.writeAttribute(QStringLiteral("url"), QStringLiteral("content/audios/turn.mp3"));
    xml.writeEndElement();
    // The click sound depends on no setting: it is enabled with a fixed url in every book.
    xml.writeStartElement(QStringLiteral("click"));
    xml.writeAttribute(QStringLiteral("enable"), QStringLiteral("true"));
    xml.writeAttribute(QStringLiteral("url"), QStringLiteral("content/audios/click.mp3"));
    xml.writeEndElement();
}

// Copies the sound and writes its element under the name used for the copy. The page number is
// written as the sound stores it, without a check against the book's pages.
void BWFlashAudioExport::writeAudio(QXmlStreamWriter &xml, const BWAudio &audio) const
{
    const QString name = bw::content::nameFor(*project(), QStringLiteral("audios"), audio.audioFile());
    copyFileIfNeed(audio.audioFile(), contentFolder(*project()) + QStringLiteral("audios/") + name);
    xml.writeStartElement(QStringLiteral("sound"));
    xml.writeAttribute(QStringLiteral("pageNumber"), QString::number(audio.pageNumber()));
    xml.writeAttribute(QStringLiteral("repeat"), trueFalse(audio.repeat()));
    xml.writeAttribute(QStringLiteral("controlBar"), trueFalse(audio.controlBar()));
    xml.writeAttribute(QStringLiteral("url"), bw::xml::clean(QStringLiteral("content/audios/") + name));
    xml.writeEndElement();
}

// A book without sounds still gets its data file, holding the book-wide settings and an empty
// pages element.
bool BWFlashAudioExport::doExport()
{
    const QByteArray bytes = bw::xml::document(QStringLiteral("sounds"), [this](QXmlStreamWriter &xml) {
        writeConfig(xml);
        xml.writeStartElement(QStringLiteral("pages"));
        for (const auto &audio : project()->audios())
            writeAudio(xml, *audio);
        xml.writeEndElement();
    });
    QString why;
    if (!bw::xml::writeFileAtomically(workingDataFile(bw::publish::DataFile::Sounds), bytes, &why))
        return fail(QStringLiteral("Write audios error"), why);
    setCurrentStep(1);
    return true;
}

// Writes one slideshow with a pic child for each picture, in the order of the image list. A
// gallery without a place is skipped before any of its pictures is copied.
void BWFlashGalleryExport::writeGallery(QXmlStreamWriter &xml, const BWGallery &gallery) const
{
    const auto place = placeOnPage(*project(), gallery.pageNumber(), gallery.frame());
    if (!place)
        return;
    xml.writeStartElement(QStringLiteral("slideshow"));
    writePlacement(xml, *place);
    xml.writeAttribute(QStringLiteral("transition"), QStringLiteral("fade"));
    xml.writeAttribute(QStringLiteral("ctrlBarAlpha"), QStringLiteral("0.3"));
    // The conversion to int drops any fraction: a duration of 2.9 would be written as "2".
    xml.writeAttribute(QStringLiteral("time"), QString::number(int(gallery.duration())));
    const auto color = gallery.backgroundColor();
    // The attribute is present in either case; it is empty when the background is switched off or
    // no color is set.
    xml.writeAttribute(QStringLiteral("bgColor"),
                       gallery.showBackground() && color ? color->toCalibratedRGB().hexString() : QStringLiteral(""));
    for (const auto &picture : gallery.imageList()) {
        // The name is asked for each picture and used twice, for the copied file and for the url,
        // so that the element points to the copy.
        const QString name = bw::content::nameFor(*project(), QStringLiteral("images"), picture->fileName());
        copyFileIfNeed(picture->fileName(), contentFolder(*project()) + QStringLiteral("images/") + name);
        xml.writeStartElement(QStringLiteral("pic"));
        xml.writeAttribute(QStringLiteral("url"), bw::xml::clean(QStringLiteral("content/images/") + name));
        xml.writeAttribute(QStringLiteral("href"), bw::xml::clean(picture->url()));
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

bool BWFlashGalleryExport::doExport()
{
    const QByteArray bytes = bw::xml::document(QStringLiteral("slideshows"), [this](QXmlStreamWriter &xml) {
        for (const auto &gallery : project()->gallerys())
            writeGallery(xml, *gallery);
    });
    QString why;
    if (!bw::xml::writeFileAtomically(workingDataFile(bw::publish::DataFile::Slideshow), bytes, &why))
        return fail(QStringLiteral("Write gallery error"), why);
    setCurrentStep(1);
    return true;
}
