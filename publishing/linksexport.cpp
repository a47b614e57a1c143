/*
 * Writes the project's links and buttons as two XML data files in the working template folder and
 * copies the media they use below its content folder. Each of the two steps walks its objects,
 * leaves out those that have no place on a page, and writes one element per object. Both hand the
 * object's action to BWFlashActionsExport, which adds the action's attributes to the element and
 * returns a message text, if there is one, for the caller to write as its content. The sourceFiles
 * methods name the same media beforehand, so they have to stay in step with the writing code.
 */
#include "linksexport.h"

#include "model/action.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "platform/log.h"
#include "publishing/contentnames.h"
#include "publishing/placement.h"
#include "publishing/viewerdatafiles.h"
#include "publishing/xmlwriting.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

namespace {

// A colour that is not set is written as black, so the attribute has a value in either case.
QString hex(const std::optional<bw::Color> &color)
{
    return color ? color->toCalibratedRGB().hexString() : QStringLiteral("#000000");
}

QString nameOf(const QString &path)
{
    return BWProject::lastPathComponent(path);
}

// Copies a media file of an action below the viewer folder; a failure is logged and
// the attributes are written all the same. A newer file of the same name replaces
// an older copy, so the book never shows a stale picture or sound.
void copyMedia(const QString &source, const QString &target, const char *what)
{
    QString why;
    if (!BWExport::copyFileIfNeed(source, target, &why))
        bw::log::write(QStringLiteral("export %1 error %2").arg(QLatin1String(what), why));
}

} // namespace

// Lists just what exportAction would copy: an action of another type than AssetFile refers to
// something that is not a local file, and a null action has nothing to list. A new kind of action
// that copies media needs a case in both methods.
void BWFlashActionsExport::sourceFiles(const BWAction *action, const QString &owner, std::vector<BWSourceFile> &files)
{
    if (!action || action->type() != BWAction::AssetFile)
        return;
    switch (action->kind()) {
    case BWAction::Kind::PlayAudio:
        files.push_back({static_cast<const BWPlayAudioAction *>(action)->audioURL(), owner});
        break;
    case BWAction::Kind::PlayVideo:
        // The converted video is the file exportAction copies, so its absence is what has to stop
        // publishing.
        files.push_back({static_cast<const BWPlayVideoAction *>(action)->convertedPath(), owner});
        break;
    case BWAction::Kind::OpenImage:
        files.push_back({static_cast<const BWOpenImageAction *>(action)->imageURL(), owner});
        break;
    case BWAction::Kind::Weblink:
    case BWAction::Kind::GotoPage:
    case BWAction::Kind::Email:
    case BWAction::Kind::DisplayMessage:
        break;
    }
}

void BWFlashWeblinkExport::sourceFiles(std::vector<BWSourceFile> &files) const
{
    for (const auto &link : project()->links())
        if (const auto owner =
                placedObjectName(*project(), QStringLiteral("link"), link->name(), link->pageNumber(), link->frame()))
            BWFlashActionsExport::sourceFiles(link->action().get(), *owner, files);
}

void BWFlashButtonExport::sourceFiles(std::vector<BWSourceFile> &files) const
{
    for (const auto &button : project()->buttons()) {
        const auto owner = placedObjectName(*project(), QStringLiteral("button"), button->name(), button->pageNumber(),
                                            button->frame());
        if (!owner)
            continue;
        // The path may be empty for a button without an icon; the manager's check lets empty paths
        // pass.
        files.push_back({button->iconPath(), *owner});
        // writeLink leaves out the action of such a button, so a file missing there must not hold
        // up publishing.
        if (!button->noAction())
            BWFlashActionsExport::sourceFiles(button->action().get(), *owner, files);
    }
}

// Call this while the element's start tag is still open, since it adds attributes to it. The
// caller writes a returned text only afterwards, because content closes the start tag. A null
// string means there is no text. taken lists attribute names the caller writes itself; they are
// skipped here, as an XML element may not carry the same attribute twice.
QString BWFlashActionsExport::exportAction(const BWAction *action, QXmlStreamWriter &xml, const BWProject &project,
                                           const QStringList &taken)
{
    const auto attribute = [&xml, &taken](const char *name, const QString &value) {
        if (!taken.contains(QLatin1String(name)))
            xml.writeAttribute(QLatin1String(name), bw::xml::clean(value));
    };
    const QString content = project.path() + QStringLiteral("/template/content/");
    if (!action)
        return QString();
    switch (action->kind()) {
    case BWAction::Kind::Weblink: {
        const auto *web = static_cast<const BWWeblinkAction *>(action);
        if (!web->linkURL().isEmpty())
            attribute("destination", web->linkURL());
        attribute("target", web->target().isEmpty() ? QStringLiteral("_blank") : web->target());
        break;
    }
    case BWAction::Kind::GotoPage:
        // Page 12 is written as page:12, the number as the action holds it.
        attribute("destination",
                  QStringLiteral("page:%1").arg(static_cast<const BWGotoPageAction *>(action)->pageNumber()));
        break;
    case BWAction::Kind::Email:
        attribute("destination", QStringLiteral("mailto:") + static_cast<const BWEmailAction *>(action)->email());
        break;
    case BWAction::Kind::PlayAudio: {
        const auto *audio = static_cast<const BWPlayAudioAction *>(action);
        attribute("type", QStringLiteral("audio"));
        // Audio that is not a project asset is referred to by its address as it stands, and
        // nothing is copied.
        if (audio->type() != BWAction::AssetFile) {
            attribute("destination", audio->audioURL());
        } else {
            // The same name goes into the attribute and the copy's path; were they to differ, the
            // book would point to a file that is not there.
            const QString name = bw::content::nameFor(project, QStringLiteral("audios"), audio->audioURL());
            attribute("destination", QStringLiteral("content/audios/") + name);
            copyMedia(audio->audioURL(), content + QStringLiteral("audios/") + name, "play audio");
        }
        break;
    }
    case BWAction::Kind::PlayVideo: {
        const auto *video = static_cast<const BWPlayVideoAction *>(action);
        attribute("type", QStringLiteral("video"));
        if (video->type() != BWAction::AssetFile) {
            // The video's address field goes out under one of two names: youtubeId for a
            // WebVideoId action, destination for the others. The popup size is written for asset
            // files only.
            attribute(video->type() == BWAction::WebVideoId ? "youtubeId" : "destination", video->videoURL());
        } else {
            const QString converted = video->convertedPath();
            // The name proposed to nameFor keeps all but the last suffix and ends in .mp4: a
            // converted file clip.v2.m4v gives clip.v2.mp4.
            const QString name =
                bw::content::nameFor(project, QStringLiteral("videos"), converted,
                                     QFileInfo(nameOf(converted)).completeBaseName() + QStringLiteral(".mp4"));
            attribute("destination", QStringLiteral("content/videos/") + name);
            attribute("popupWidth", QString::number(video->width()));
            attribute("popupHeight", QString::number(video->height()));
            copyMedia(converted, content + QStringLiteral("videos/") + name, "play video");
        }
        break;
    }
    case BWAction::Kind::OpenImage: {
        const auto *image = static_cast<const BWOpenImageAction *>(action);
        attribute("type", QStringLiteral("image"));
        if (image->type() != BWAction::AssetFile) {
            attribute("destination", image->imageURL());
        } else {
            const QString name = bw::content::nameFor(project, QStringLiteral("images"), image->imageURL());
            attribute("destination", QStringLiteral("content/images/") + name);
            copyMedia(image->imageURL(), content + QStringLiteral("images/") + name, "open image");
        }
        attribute("windowColor", hex(image->windowColor()));
        break;
    }
    case BWAction::Kind::DisplayMessage: {
        const auto *message = static_cast<const BWDisplayMessageAction *>(action);
        attribute("type", message->hover() ? QStringLiteral("message-hover") : QStringLiteral("message"));
        attribute("popupWidth", QString::number(message->popupWidth()));
        attribute("popupHeight", QString::number(message->popupHeight()));
        attribute("windowColor", hex(message->windowColor()));
        const QString text = message->message();
        // A message action must not return a null string, because the callers take null to mean
        // that there is no text and would leave out the CDATA section.
        return text.isNull() ? QStringLiteral("") : text;
    }
    }
    return QString();
}

void BWFlashWeblinkExport::writeLink(QXmlStreamWriter &xml, const BWLink &link) const
{
    const auto place = placeOnPage(*project(), link.pageNumber(), link.frame());
    if (!place)
        return;
    xml.writeStartElement(QStringLiteral("hotlink"));
    writePlacement(xml, *place, [&] {
        xml.writeAttribute(QStringLiteral("clickSound"),
                           link.enableClickSound() ? QStringLiteral("true") : QStringLiteral("false"));
    });
    xml.writeAttribute(QStringLiteral("color"), hex(link.outColor()));
    xml.writeAttribute(QStringLiteral("fontColor"), QStringLiteral("#000000"));
    xml.writeAttribute(QStringLiteral("fontSize"), QStringLiteral("#000000"));
    xml.writeAttribute(QStringLiteral("opacity"), QString::asprintf("%0.2f", link.outOpacity()));
    xml.writeAttribute(QStringLiteral("rolloverOpacity"), QString::asprintf("%0.2f", link.overOpacity()));
    // The rollover text is the link's own, else the default from the project's config, else the
    // address if the action is a web link. With no text and no default, a link to a page therefore
    // ends up with an empty attribute. The config itself may be null.
    QString rollover = link.text();
    if (rollover.isEmpty()) {
        const QString fallback = project()->config() ? project()->config()->defaultLinkText() : QString();
        const BWAction *action = link.action().get();
        if (!fallback.isEmpty())
            rollover = fallback;
        else if (action && action->kind() == BWAction::Kind::Weblink)
            rollover = static_cast<const BWWeblinkAction *>(action)->linkURL();
    }
    xml.writeAttribute(QStringLiteral("rolloverText"), bw::xml::clean(rollover));
    xml.writeAttribute(QStringLiteral("rolloverColor"), hex(link.overColor()));
    // This comes after the link's own attributes, since the CDATA below ends the start tag and no
    // attribute could follow it.
    const QString message = BWFlashActionsExport::exportAction(link.action().get(), xml, *project());
    if (!message.isNull())
        xml.writeCDATA(bw::xml::clean(message));
    xml.writeEndElement();
}

bool BWFlashWeblinkExport::doExport()
{
    // Building the document also copies the media, as exportAction does so while the elements are
    // written. The data file is therefore replaced only after the copies have been tried, and a
    // failed write leaves them in the content folder.
    const QByteArray bytes = bw::xml::document(QStringLiteral("hotlinks"), [this](QXmlStreamWriter &xml) {
        for (const auto &link : project()->links())
            writeLink(xml, *link);
    });
    QString why;
    if (!bw::xml::writeFileAtomically(workingDataFile(bw::publish::DataFile::HotLinks), bytes, &why))
        return fail(QStringLiteral("Write links error"), why);
    setCurrentStep(1);
    return true;
}

void BWFlashButtonExport::writeLink(QXmlStreamWriter &xml, const BWButton &button) const
{
    const auto place = placeOnPage(*project(), button.pageNumber(), button.frame());
    if (!place)
        return;
    xml.writeStartElement(QStringLiteral("button"));
    writePlacement(xml, *place);
    xml.writeAttribute(QStringLiteral("rollover"), bw::xml::clean(button.rollover()));
    const QString icon = bw::content::nameFor(*project(), QStringLiteral("images"), button.iconPath());
    BWExport::copyFileIfNeed(button.iconPath(), project()->path() + QStringLiteral("/template/content/images/") + icon);
    xml.writeAttribute(QStringLiteral("image"), bw::xml::clean(QStringLiteral("content/images/") + icon));
    xml.writeAttribute(QStringLiteral("rolloverText"), bw::xml::clean(button.text()));
    // A button marked as having no action may still hold one; the mark wins, and the element gets
    // neither the action's attributes nor its text.
    if (!button.noAction()) {
        const QString message = BWFlashActionsExport::exportAction(button.action().get(), xml, *project());
        if (!message.isNull())
            xml.writeCDATA(bw::xml::clean(message));
    }
    xml.writeEndElement();
}

bool BWFlashButtonExport::doExport()
{
    const QByteArray bytes = bw::xml::document(QStringLiteral("buttons"), [this](QXmlStreamWriter &xml) {
        for (const auto &button : project()->buttons())
            writeLink(xml, *button);
    });
    QString why;
    if (!bw::xml::writeFileAtomically(workingDataFile(bw::publish::DataFile::Buttons), bytes, &why))
        return fail(QStringLiteral("Write buttons error"), why);
    // The step's single unit counts as done only once the data file is written, so a failed write
    // does not move the progress.
    setCurrentStep(1);
    return true;
}
