/*
 * Stores, copies and reads back the objects placed on a page, driven by tables of fields instead
 * of code for each kind. A base table holds what all kinds share, and each kind adds its own
 * through kindFields(); saving, loading and copying run the base table first and the kind's table
 * second. Links and buttons also exchange their defaults with the global settings record, and a
 * button keeps its picture in step with its action. File paths are rewritten on the way to and
 * from the archive so that a project folder can be moved.
 */
#include "entity.h"

#include "model/bookmark.h"
#include "model/entity_p.h"
#include "model/globalconfig.h"
#include "model/importers.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <typeinfo>

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;
using bw::entity_detail::placedInAssets;
using bw::fields::afterReading;
using bw::fields::field;
using bw::fields::Table;
namespace as = bw::fields::as;
using bw::stored::placed;
using bw::stored::storedFile;
using bw::stored::storedPath;

namespace {

// The default button pictures by the class of the button's action.
struct DefaultIcon
{
    const char *actionClass;
    const char *icon;
};

// Searched in both directions: by class for the picture an action gets, and by file name to tell a
// default picture from a custom one. The array size must equal the number of rows, since a larger
// one would add rows of null pointers to both searches.
constexpr std::array<DefaultIcon, 7> kDefaultIcons = {{
    {"BWDisplayMessageAction", "showmessage.png"},
    {"BWPlayVideoAction", "playvideo.png"},
    {"BWPlayAudioAction", "playaudio.png"},
    {"BWWeblinkAction", "openlink.png"},
    {"BWGotoPageAction", "gotopage.png"},
    {"BWEmailAction", "mailto.png"},
    {"BWOpenImageAction", "showimage.png"},
}};

// This name must also appear in kDefaultIcons. Otherwise a new button's picture would count as
// custom and updateIcon() would never replace it.
const QString kOpenLinkIcon = QStringLiteral("openlink.png");

// The frame as the stored format keeps it: four single-precision numbers.
QRectF singlePrecision(const QRectF &r)
{
    // Rounds each number to float and widens it again: 0.1 becomes about 0.100000001.
    return QRectF(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}

// The row of a file that has a copy in the assets folder beside it: stored as storedFile()
// says.
template<class Kind>
auto fileWithCopy(const char *key, QString Kind::*file, QString Kind::*copy)
{
    // Only writing is special here, and it needs the whole record because the stored value depends
    // on both paths. The member pointers are captured by value, as the lambda lives on in a static
    // table.
    return field<as::String>(key, file).writtenAs(
        [file, copy](const Kind &record) { return storedFile(record.*file, record.*copy); });
}

// The last row of a record with such a file: the file placed once its copy was read; the
// copy travels with the project folder.
template<class Kind>
auto placedFileWithCopy(QString Kind::*file, QString Kind::*copy)
{
    // The test is for a null copy, not an empty one: an empty but non-null path still counts as a
    // copy.
    return afterReading<Kind>([file, copy](Kind &record) {
        record.*file = (record.*copy).isNull() ? placed(record.*file) : placedInAssets(record.*file);
    });
}

} // namespace

// Ties each archive class name to a way of making the object, which reading an archive relies on.
// A name must equal what the class returns from archiveClassName(), or its records are not matched
// to it.
void registerEntityArchiveClasses(bw::archive::ClassRegistry &registry)
{
    registry.add<BWLink>(QStringLiteral("BWLink"));
    registry.add<BWButton>(QStringLiteral("BWButton"));
    registry.add<BWVideo>(QStringLiteral("BWVideo"));
    registry.add<BWAudio>(QStringLiteral("BWAudio"));
    registry.add<BWGallery>(QStringLiteral("BWGallery"));
    registry.add<BWGalleryPicture>(QStringLiteral("BWGalleryPicture"));
    registry.add<BWBookmark>(QStringLiteral("BWBookmark"));
    registry.add<BWContent>(QStringLiteral("BWContent"));
    // The actions come from BWAction's own list, so an action added there needs no line here.
    for (int i = 0; i < BWAction::numberOfActions(); ++i) {
        const QString className = BWAction::classNameOfAction(i);
        // The name is captured by value because the factory is called after this loop's variable
        // is gone.
        registry.add(className, [className] { return BWAction::create(className); });
    }
}

// ---- BWEntity --------------------------------------------------------------

BWEntityPtr BWEntity::copy() const
{
    // Fields marked notCopied() keep the values that makeNew() gave them, since the tables pass
    // over them.
    BWEntityPtr entity = makeNew();
    entity->initWithEntity(*this);
    return entity;
}

const Table<BWEntity> &BWEntity::entityFields()
{
    // Built on the first call and shared by all entities afterwards, so a row must not hold the
    // state of a single object.
    static const Table<BWEntity> table({
        // A copy keeps the name of a new object.
        field<as::String>("name", &BWEntity::m_name).notCopied(),
        field<as::Int>("pageNumber", &BWEntity::m_pageNumber),
        field<as::Rect>("frame", &BWEntity::m_frame).readAs(singlePrecision),
        // Stored as it is: a button's icon is read from its own keys. A copy holds a copy of
        // the action; a source without one leaves the new object's own.
        field<as::Object<BWAction>>("action", &BWEntity::m_action).copiedAs([](BWEntity &to, const BWEntity &from) {
            if (from.m_action)
                to.setAction(from.m_action->copy());
        }),
    });
    return table;
}

const Table<BWEntity> &BWEntity::kindFields() const
{
    // An empty table lets a kind without fields of its own go through encoding, decoding and
    // copying with no special case.
    static const Table<BWEntity> none;
    return none;
}

void BWEntity::initWithEntity(const BWEntity &source)
{
    entityFields().copy(*this, source);
    // The kind's rows reach into members of that exact class, so they run only when both objects
    // have the same dynamic type. Filling a button from a link therefore copies just the shared
    // fields. They run last, so their values win over whatever the shared rows caused.
    if (typeid(source) == typeid(*this))
        kindFields().copy(*this, source);
}

void BWEntity::setAction(BWActionPtr action)
{
    // A null action is accepted, so code that uses the action has to test for it.
    m_action = std::move(action);
}

// Hands the visitor the files this entity names. An override has to call this one as well, or the
// files of the action are missed.
void BWEntity::forEachFile(const bw::stored::FileVisitor &visit)
{
    if (m_action)
        m_action->forEachFile(visit);
}

void BWEntity::setFrame(const QRectF &frame)
{
    // Rounded just as when reading, so the frame in memory equals the one that comes back after a
    // save and load.
    m_frame = singlePrecision(frame);
}

// Both tables write into the same coder, so a kind must not reuse the shared keys "name",
// "pageNumber", "frame" and "action".
void BWEntity::encodeWithCoder(KeyedArchiver &coder) const
{
    entityFields().encode(*this, coder);
    kindFields().encode(*this, coder);
}

void BWEntity::initWithCoder(KeyedUnarchiver &coder)
{
    // The shared fields are complete before the kind's rows start, so an afterReading() step in a
    // kind's table may rely on them.
    entityFields().decode(*this, coder);
    kindFields().decode(*this, coder);
}

// ---- BWLink ----------------------------------------------------------------

BWLink::BWLink()
{
    // Set before the early return below, so a link made without a project still has an action.
    setAction(std::make_shared<BWWeblinkAction>());
    const auto project = BWShare::project();
    const auto settings = project ? project->config() : nullptr;
    if (!settings)
        return;
    // A new link starts from the settings of the open project, whereas loadConfig() takes its
    // values from the global record.
    m_overOpacity = settings->defaultRollOverOpacity();
    m_outOpacity = settings->defaultRollOutOpacity();
    m_overColor = settings->defaultRollOverColor();
    m_outColor = settings->defaultRollOutColor();
    m_text = settings->defaultLinkText();
}

void BWLink::loadConfig()
{
    const BWGlobalConfigPtr remembered = BWGlobalConfig::getInstance();
    m_outColor = remembered->defaultRollOutColor();
    m_overColor = remembered->defaultRollOverColor();
    m_outOpacity = remembered->defaultRollOutOpacity();
    m_overOpacity = remembered->defaultRollOverOpacity();
    m_text = remembered->defaultLinkText();
    // When no action can be created from the remembered name, the link keeps the action it has.
    if (BWActionPtr rememberedAction = BWAction::create(remembered->defaultLinkAction()))
        setAction(std::move(rememberedAction));
    // Must follow the replacement above: the action that stays is the one to fill, not the one
    // just dropped.
    if (const BWActionPtr current = action())
        current->loadConfig();
}

void BWLink::saveConfig()
{
    const BWGlobalConfigPtr remembered = BWGlobalConfig::getInstance();
    remembered->setDefaultRollOutColor(m_outColor);
    remembered->setDefaultRollOverColor(m_overColor);
    // The link holds its opacities in double precision and the record takes floats, so 0.3 goes in
    // as about 0.30000001.
    remembered->setDefaultRollOutOpacity(float(m_outOpacity));
    remembered->setDefaultRollOverOpacity(float(m_overOpacity));
    remembered->setDefaultLinkText(m_text);
    const BWActionPtr current = action();
    // A link without an action is remembered with a null class name.
    remembered->setDefaultLinkAction(current ? current->archiveClassName() : QString());
    if (current)
        current->saveConfig();
    // Saved after the action had its turn, so whatever the action put into the same record is
    // written too.
    remembered->save();
}

const Table<BWEntity> &BWLink::kindFields() const
{
    static const Table<BWEntity> table({
        field<as::Double>("overOpacity", &BWLink::m_overOpacity),
        field<as::Double>("outOpacity", &BWLink::m_outOpacity),
        field<as::Color>("overColor", &BWLink::m_overColor),
        field<as::Color>("outColor", &BWLink::m_outColor),
        field<as::String>("text", &BWLink::m_text),
        field<as::NumberBool>("enableClickSound", &BWLink::m_enableClickSound, true),
    });
    return table;
}

// ---- BWButton --------------------------------------------------------------

BWButton::BWButton()
{
    // The path has to be set before the action. setAction() runs updateIcon(), which leaves any
    // picture whose name is not in kDefaultIcons alone, and an empty path has no such name.
    m_iconPath = bw::Bundle::resourcePath(kOpenLinkIcon);
    setAction(std::make_shared<BWWeblinkAction>());
}

void BWButton::setAction(BWActionPtr action)
{
    // Tested before the move, because the parameter is null afterwards. Removing the action leaves
    // the picture as it was.
    const bool update = action != nullptr;
    BWEntity::setAction(std::move(action));
    if (update)
        updateIcon();
}

// Gives the button the picture of its action: a BWGotoPageAction brings gotopage.png. A custom
// picture, a missing action or m_noAction stops it.
void BWButton::updateIcon()
{
    const BWActionPtr current = action();
    if (m_noAction || !current || isCustomIcon())
        return;
    const QString icon = defaultIconName(current->archiveClassName());
    // An action class without a row in kDefaultIcons leaves the previous picture in place.
    if (icon.isNull())
        return;
    m_iconPath = bw::Bundle::resourcePath(icon);
    // The bundle's file is imported into the project, and the path of that copy is kept beside the
    // original for saving.
    m_assetsPath = BWImageImport::importImage(m_iconPath);
}

bool BWButton::isCustomIcon() const
{
    // Only the file name decides, not the folder, so a default picture is still recognised under
    // another path. With "star.png" the button is custom and stops following its action.
    return !isDefaultIconName(BWProject::lastPathComponent(m_iconPath));
}

void BWButton::setDefaultIcon()
{
    // The name is in kDefaultIcons, so a button that had a custom picture follows its action again
    // from the next updateIcon() on.
    m_iconPath = bw::Bundle::resourcePath(kOpenLinkIcon);
}

QString BWButton::defaultIconName(const QString &actionClassName)
{
    for (const DefaultIcon &d : kDefaultIcons)
        if (actionClassName == QLatin1String(d.actionClass))
            return QString::fromLatin1(d.icon);
    // Null tells updateIcon() that there is no default picture for this class.
    return QString();
}

bool BWButton::isDefaultIconName(const QString &fileName)
{
    // The comparison is case-sensitive: "gotopage.png" is a default name, "GotoPage.png" is not.
    for (const DefaultIcon &d : kDefaultIcons)
        if (fileName == QLatin1String(d.icon))
            return true;
    return false;
}

void BWButton::loadConfig()
{
    // Going through setAction() also refreshes a default picture. Unlike a link, a button takes
    // nothing but the action and the action's own values from the record.
    if (BWActionPtr rememberedAction = BWAction::create(BWGlobalConfig::getInstance()->defaultButtonAction()))
        setAction(std::move(rememberedAction));
    if (const BWActionPtr current = action())
        current->loadConfig();
}

void BWButton::saveConfig()
{
    const BWGlobalConfigPtr remembered = BWGlobalConfig::getInstance();
    const BWActionPtr current = action();
    remembered->setDefaultButtonAction(current ? current->archiveClassName() : QString());
    if (current)
        current->saveConfig();
    // Comes last for the same reason as in BWLink::saveConfig().
    remembered->save();
}

const Table<BWEntity> &BWButton::kindFields() const
{
    static const Table<BWEntity> table({
        // A default picture is stored as its copy in the project, never as the program's own file.
        fileWithCopy("iconPath", &BWButton::m_iconPath, &BWButton::m_assetsPath),
        field<as::String>("text", &BWButton::m_text),
        // A copy is a button with an action.
        field<as::Bool>("noAction", &BWButton::m_noAction).notCopied(),
        // The copy shows the same picture: it names the same copy in the assets folder,
        // so a save keeps that file for as long as any copy needs it.
        field<as::String>("assetsPath", &BWButton::m_assetsPath)
            .path()
            .copiedAs([](BWButton &to, const BWButton &from) {
                // A source without a copy leaves the path the new button got when it was
                // constructed.
                if (!from.m_assetsPath.isEmpty())
                    to.m_assetsPath = from.m_assetsPath;
            }),
        field<as::String>("rollover", &BWButton::m_rollover, QStringLiteral("none")),
        placedFileWithCopy(&BWButton::m_iconPath, &BWButton::m_assetsPath),
    });
    return table;
}

void BWButton::forEachFile(const bw::stored::FileVisitor &visit)
{
    BWEntity::forEachFile(visit);
    // The picture and its copy are reported separately, as the two paths can name different files.
    visit(m_iconPath);
    visit(m_assetsPath);
}

// ---- BWVideo ---------------------------------------------------------------

QString BWVideo::pathForDest() const
{
    // A converted video always ends in .mp4: the stem "clip" gives clip.mp4 in the videos folder,
    // while an unconverted clip.mov keeps its name. Without a stem the result is null, since
    // appending to it would yield a bare ".mp4".
    if (m_convertEnable) {
        const QString stem = bw::entity_detail::fileStem(m_videoFile);
        return stem.isNull() ? QString() : bw::entity_detail::videosPath(stem + QStringLiteral(".mp4"));
    }
    return bw::entity_detail::videosPath(BWProject::lastPathComponent(m_videoFile));
}

void BWVideo::setImportedFile(const QString &destination)
{
    // Only a name inside the videos folder is recorded, while m_assetsPath takes the full path. An
    // empty destination changes the record but leaves m_assetsPath alone.
    m_importedFile = bw::entity_detail::recordedVideosName(destination);
    if (!destination.isEmpty())
        m_assetsPath = destination;
}

QString BWVideo::importedPath() const
{
    // pathForDest() goes in as well, so the result can depend on the current m_videoFile and
    // m_convertEnable, not just on the recorded name.
    return bw::entity_detail::recordedVideosPath(m_importedFile, pathForDest());
}

QString BWVideo::importedPosterPath() const
{
    const QString path = importedPath();
    // The poster lies in the videos folder under the video's stem, so clip.mp4 has clip.jpg. No
    // imported path means no poster path.
    return path.isNull() ? QString() : bw::entity_detail::videosPath(posterNameFor(path));
}

QString BWVideo::posterNameFor(const QString &videoPath)
{
    const QString stem = bw::entity_detail::fileStem(videoPath);
    return stem.isNull() ? QString() : stem + QStringLiteral(".jpg");
}

const Table<BWEntity> &BWVideo::kindFields() const
{
    static const Table<BWEntity> table({
        field<as::Bool>("autoPlay", &BWVideo::m_autoPlay),
        field<as::Bool>("autoRepeat", &BWVideo::m_autoRepeat),
        field<as::Bool>("showControl", &BWVideo::m_showControl),
        field<as::Bool>("isYouTube", &BWVideo::m_isYouTube),
        field<as::String>("videoFile", &BWVideo::m_videoFile).writtenAs([](const BWVideo &video) {
            // For a YouTube video this field does not hold a project file, so it is stored
            // untouched; the reading step below and forEachFile() make the same exception.
            return video.m_isYouTube ? video.m_videoFile : storedPath(video.m_videoFile);
        }),
        field<as::NumberBool>("convertEnable", &BWVideo::m_convertEnable),
        // A pasted video plays the same converted file, so that file stays in use for as
        // long as any copy names it.
        field<as::String>("assetsPath", &BWVideo::m_assetsPath).path(),
        // Only the file name: it is found again in whatever folder the project is opened
        // from. A stored name that is no plain file name is not taken (it never leaves the
        // videos folder).
        field<as::String>("importedFile", &BWVideo::m_importedFile)
            .onlyWhenSet()
            .readAs(bw::entity_detail::storedVideosName),
        afterReading<BWVideo>([](BWVideo &video) {
            // A recorded import takes precedence over m_assetsPath, which is consulted only when
            // no name was recorded.
            if (!video.m_importedFile.isNull()) {
                // The imported file travels with the project folder; while it is there it
                // is the video's file.
                const QString placedFile = video.importedPath();
                // If the imported file is not on disk, m_videoFile keeps the path from the archive
                // and goes on to placed() below.
                if (!placedFile.isNull() && QFileInfo(placedFile).isFile())
                    video.m_videoFile = placedFile;
            } else if (!video.m_assetsPath.isNull()) {
                // Here only the copy's path shows that the video was brought into the project, so
                // the file is looked up in the assets.
                video.m_videoFile = placedInAssets(video.m_videoFile);
            }
            // Applies to whichever path the branches above left.
            if (!video.m_isYouTube)
                video.m_videoFile = placed(video.m_videoFile);
        }),
    });
    return table;
}

void BWVideo::forEachFile(const bw::stored::FileVisitor &visit)
{
    BWEntity::forEachFile(visit);
    // m_assetsPath is still visited for a YouTube video; just the m_videoFile entry is left out.
    if (!m_isYouTube)
        visit(m_videoFile);
    visit(m_assetsPath);
}

// ---- BWAudio ---------------------------------------------------------------

const Table<BWEntity> &BWAudio::kindFields() const
{
    // Without a copy the "assetsPath" key is not written. The last row tells the two cases apart
    // by whether m_assetsPath is null, so it has to stay below the row that reads it.
    static const Table<BWEntity> table({
        fileWithCopy("audioFile", &BWAudio::m_audioFile, &BWAudio::m_assetsPath),
        field<as::String>("assetsPath", &BWAudio::m_assetsPath).path().onlyWhenSet(),
        field<as::NumberBool>("repeat", &BWAudio::m_repeat),
        field<as::NumberBool>("controlBar", &BWAudio::m_controlBar),
        placedFileWithCopy(&BWAudio::m_audioFile, &BWAudio::m_assetsPath),
    });
    return table;
}

void BWAudio::forEachFile(const bw::stored::FileVisitor &visit)
{
    // The files of the action come first, then the sound and its copy.
    BWEntity::forEachFile(visit);
    visit(m_audioFile);
    visit(m_assetsPath);
}

// ---- BWGalleryPicture ------------------------------------------------------

const Table<BWGalleryPicture> &BWGalleryPicture::fields()
{
    // A picture is no BWEntity, so this single table serves its copying, encoding and decoding. A
    // field added here is handled by all three.
    static const Table<BWGalleryPicture> table({
        // A picture of an earlier archive that names another folder is the project's own
        // copy when it has one.
        field<as::String>("fileName", &BWGalleryPicture::m_fileName).path(),
        field<as::String>("url", &BWGalleryPicture::m_url),
    });
    return table;
}

BWGalleryPicturePtr BWGalleryPicture::copy() const
{
    auto picture = std::make_shared<BWGalleryPicture>();
    // The new record is independent: changing its file name or url does not touch the original.
    fields().copy(*picture, *this);
    return picture;
}

void BWGalleryPicture::encodeWithCoder(KeyedArchiver &coder) const
{
    fields().encode(*this, coder);
}

void BWGalleryPicture::initWithCoder(KeyedUnarchiver &coder)
{
    fields().decode(*this, coder);
}

// ---- BWGallery -------------------------------------------------------------

const Table<BWEntity> &BWGallery::kindFields() const
{
    // Because two galleries can share picture records after a copy, editing a record through one
    // shows in the other. BWGalleryPicture::copy() gives a separate record.
    static const Table<BWEntity> table({
        // A copy holds a new list of the same picture records.
        field<as::List<BWGalleryPicture>>("imageList", &BWGallery::m_imageList),
        field<as::Float>("duration", &BWGallery::m_duration),
        field<as::Bool>("showBackground", &BWGallery::m_showBackground),
        field<as::Color>("backgroundColor", &BWGallery::m_backgroundColor),
    });
    return table;
}

void BWGallery::forEachFile(const bw::stored::FileVisitor &visit)
{
    BWEntity::forEachFile(visit);
    // The list may hold null entries, which are skipped. A record shared by two galleries is
    // visited once through each of them.
    for (const auto &picture : m_imageList)
        if (picture)
            picture->forEachFile(visit);
}
