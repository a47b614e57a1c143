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

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;
using bw::entity_detail::decodeString;
using bw::entity_detail::placedInAssets;
using bw::stored::placed;
using bw::stored::placedOrOwnCopy;
using bw::stored::storedFile;
using bw::stored::storedPath;

namespace {

// The default button pictures by the class of the button's action.
struct DefaultIcon
{
    const char *actionClass;
    const char *icon;
};

constexpr std::array<DefaultIcon, 7> kDefaultIcons = {{
    {"BWDisplayMessageAction", "showmessage.png"},
    {"BWPlayVideoAction", "playvideo.png"},
    {"BWPlayAudioAction", "playaudio.png"},
    {"BWWeblinkAction", "openlink.png"},
    {"BWGotoPageAction", "gotopage.png"},
    {"BWEmailAction", "mailto.png"},
    {"BWOpenImageAction", "showimage.png"},
}};

const QString kOpenLinkIcon = QStringLiteral("openlink.png");

// The frame as the stored format keeps it: four single-precision numbers.
QRectF singlePrecision(const QRectF &r)
{
    return QRectF(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}

} // namespace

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
    for (int i = 0; i < BWAction::numberOfActions(); ++i) {
        const QString className = BWAction::classNameOfAction(i);
        registry.add(className, [className] { return BWAction::create(className); });
    }
}

// ---- BWEntity --------------------------------------------------------------

BWEntityPtr BWEntity::copy() const
{
    BWEntityPtr entity = makeNew();
    entity->initWithEntity(*this);
    return entity;
}

void BWEntity::initWithEntity(const BWEntity &source)
{
    if (source.m_action)
        setAction(source.m_action->copy());
    m_pageNumber = source.m_pageNumber;
    m_frame = source.m_frame;
}

void BWEntity::setAction(BWActionPtr action) { m_action = std::move(action); }

void BWEntity::forEachFile(const bw::stored::FileVisitor &visit)
{
    if (m_action)
        m_action->forEachFile(visit);
}

void BWEntity::setFrame(const QRectF &frame) { m_frame = singlePrecision(frame); }

void BWEntity::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeInt(QStringLiteral("pageNumber"), m_pageNumber);
    coder.encodeRect(QStringLiteral("frame"), m_frame);
    coder.encodeObject(QStringLiteral("action"), m_action);
}

void BWEntity::initWithCoder(KeyedUnarchiver &coder)
{
    m_name = coder.decodeString(QStringLiteral("name"));
    m_pageNumber = coder.decodeInt32(QStringLiteral("pageNumber"), 0);
    m_frame = singlePrecision(coder.decodeRect(QStringLiteral("frame")));
    // Stored as it is: a button's icon is read from its own keys.
    m_action = coder.decodeObjectOfClass<BWAction>(QStringLiteral("action"));
}

// ---- BWLink ----------------------------------------------------------------

BWLink::BWLink()
{
    setAction(std::make_shared<BWWeblinkAction>());
    const auto project = BWShare::project();
    const auto settings = project ? project->config() : nullptr;
    if (!settings)
        return;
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
    if (BWActionPtr rememberedAction = BWAction::create(remembered->defaultLinkAction()))
        setAction(std::move(rememberedAction));
    if (const BWActionPtr current = action())
        current->loadConfig();
}

void BWLink::saveConfig()
{
    const BWGlobalConfigPtr remembered = BWGlobalConfig::getInstance();
    remembered->setDefaultRollOutColor(m_outColor);
    remembered->setDefaultRollOverColor(m_overColor);
    remembered->setDefaultRollOutOpacity(float(m_outOpacity));
    remembered->setDefaultRollOverOpacity(float(m_overOpacity));
    remembered->setDefaultLinkText(m_text);
    const BWActionPtr current = action();
    remembered->setDefaultLinkAction(current ? current->archiveClassName() : QString());
    if (current)
        current->saveConfig();
    remembered->save();
}

void BWLink::initWithEntity(const BWEntity &source)
{
    BWEntity::initWithEntity(source);
    if (const auto *s = dynamic_cast<const BWLink *>(&source)) {
        m_overColor = s->m_overColor;
        m_outColor = s->m_outColor;
        m_overOpacity = s->m_overOpacity;
        m_outOpacity = s->m_outOpacity;
        m_text = s->m_text;
        m_enableClickSound = s->m_enableClickSound;
    }
}

void BWLink::encodeWithCoder(KeyedArchiver &coder) const
{
    BWEntity::encodeWithCoder(coder);
    coder.encodeDouble(QStringLiteral("overOpacity"), m_overOpacity);
    coder.encodeDouble(QStringLiteral("outOpacity"), m_outOpacity);
    coder.encodeColor(QStringLiteral("overColor"), m_overColor);
    coder.encodeColor(QStringLiteral("outColor"), m_outColor);
    coder.encodeString(QStringLiteral("text"), m_text);
    coder.encodeNumberBool(QStringLiteral("enableClickSound"), m_enableClickSound);
}

void BWLink::initWithCoder(KeyedUnarchiver &coder)
{
    BWEntity::initWithCoder(coder);
    m_overOpacity = coder.decodeDouble(QStringLiteral("overOpacity"), 0.0);
    m_outOpacity = coder.decodeDouble(QStringLiteral("outOpacity"), 0.0);
    m_overColor = coder.decodeColor(QStringLiteral("overColor"));
    m_outColor = coder.decodeColor(QStringLiteral("outColor"));
    m_text = coder.decodeString(QStringLiteral("text"));
    m_enableClickSound = coder.decodeNumberBool(QStringLiteral("enableClickSound"), true);
}

// ---- BWButton --------------------------------------------------------------

BWButton::BWButton()
{
    m_iconPath = bw::Bundle::resourcePath(kOpenLinkIcon);
    setAction(std::make_shared<BWWeblinkAction>());
}

void BWButton::setAction(BWActionPtr action)
{
    const bool update = action != nullptr;
    BWEntity::setAction(std::move(action));
    if (update)
        updateIcon();
}

void BWButton::updateIcon()
{
    const BWActionPtr current = action();
    if (m_noAction || !current || isCustomIcon())
        return;
    const QString icon = defaultIconName(current->archiveClassName());
    if (icon.isNull())
        return;
    m_iconPath = bw::Bundle::resourcePath(icon);
    m_assetsPath = BWImageImport::importImage(m_iconPath);
}

bool BWButton::isCustomIcon() const { return !isDefaultIconName(BWProject::lastPathComponent(m_iconPath)); }

void BWButton::setDefaultIcon() { m_iconPath = bw::Bundle::resourcePath(kOpenLinkIcon); }

QString BWButton::defaultIconName(const QString &actionClassName)
{
    for (const DefaultIcon &d : kDefaultIcons)
        if (actionClassName == QLatin1String(d.actionClass))
            return QString::fromLatin1(d.icon);
    return QString();
}

bool BWButton::isDefaultIconName(const QString &fileName)
{
    for (const DefaultIcon &d : kDefaultIcons)
        if (fileName == QLatin1String(d.icon))
            return true;
    return false;
}

void BWButton::loadConfig()
{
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
    remembered->save();
}

void BWButton::initWithEntity(const BWEntity &source)
{
    BWEntity::initWithEntity(source);
    if (const auto *s = dynamic_cast<const BWButton *>(&source)) {
        m_text = s->m_text;
        m_iconPath = s->m_iconPath;
        m_rollover = s->m_rollover;
        // The copy shows the same picture: it names the same copy in the assets
        // folder, so a save keeps that file for as long as any copy needs it.
        if (!s->m_assetsPath.isEmpty())
            m_assetsPath = s->m_assetsPath;
    }
}

void BWButton::encodeWithCoder(KeyedArchiver &coder) const
{
    BWEntity::encodeWithCoder(coder);
    // A default picture is stored as its copy in the project, never as the program's own file.
    coder.encodeString(QStringLiteral("iconPath"), storedFile(m_iconPath, m_assetsPath));
    coder.encodeString(QStringLiteral("text"), m_text);
    coder.encodeBool(QStringLiteral("noAction"), m_noAction);
    coder.encodeString(QStringLiteral("assetsPath"), storedPath(m_assetsPath));
    coder.encodeString(QStringLiteral("rollover"), m_rollover);
}

void BWButton::initWithCoder(KeyedUnarchiver &coder)
{
    BWEntity::initWithCoder(coder);
    m_iconPath = coder.decodeString(QStringLiteral("iconPath"));
    m_text = coder.decodeString(QStringLiteral("text"));
    m_noAction = coder.decodeBool(QStringLiteral("noAction"), false);
    m_assetsPath = placedOrOwnCopy(coder.decodeString(QStringLiteral("assetsPath")));
    m_rollover = decodeString(coder, QStringLiteral("rollover"), QStringLiteral("none"));
    // The picture's copy travels with the project folder.
    m_iconPath = m_assetsPath.isNull() ? placed(m_iconPath) : placedInAssets(m_iconPath);
}

void BWButton::forEachFile(const bw::stored::FileVisitor &visit)
{
    BWEntity::forEachFile(visit);
    visit(m_iconPath);
    visit(m_assetsPath);
}

// ---- BWVideo ---------------------------------------------------------------

QString BWVideo::pathForDest() const
{
    if (m_convertEnable) {
        const QString stem = bw::entity_detail::fileStem(m_videoFile);
        return stem.isNull() ? QString() : bw::entity_detail::videosPath(stem + QStringLiteral(".mp4"));
    }
    return bw::entity_detail::videosPath(BWProject::lastPathComponent(m_videoFile));
}

void BWVideo::setImportedFile(const QString &destination)
{
    m_importedFile = bw::entity_detail::recordedVideosName(destination);
    if (!destination.isEmpty())
        m_assetsPath = destination;
}

QString BWVideo::importedPath() const
{
    return bw::entity_detail::recordedVideosPath(m_importedFile, pathForDest());
}

QString BWVideo::importedPosterPath() const
{
    const QString path = importedPath();
    return path.isNull() ? QString() : bw::entity_detail::videosPath(posterNameFor(path));
}

QString BWVideo::posterNameFor(const QString &videoPath)
{
    const QString stem = bw::entity_detail::fileStem(videoPath);
    return stem.isNull() ? QString() : stem + QStringLiteral(".jpg");
}

void BWVideo::initWithEntity(const BWEntity &source)
{
    BWEntity::initWithEntity(source);
    if (const auto *s = dynamic_cast<const BWVideo *>(&source)) {
        m_autoPlay = s->m_autoPlay;
        m_autoRepeat = s->m_autoRepeat;
        m_showControl = s->m_showControl;
        m_isYouTube = s->m_isYouTube;
        m_videoFile = s->m_videoFile;
        m_convertEnable = s->m_convertEnable;
        // A pasted video plays the same converted file, so that file stays in use
        // for as long as any copy names it.
        m_assetsPath = s->m_assetsPath;
        m_importedFile = s->m_importedFile;
    }
}

void BWVideo::forEachFile(const bw::stored::FileVisitor &visit)
{
    BWEntity::forEachFile(visit);
    if (!m_isYouTube)
        visit(m_videoFile);
    visit(m_assetsPath);
}

void BWVideo::encodeWithCoder(KeyedArchiver &coder) const
{
    BWEntity::encodeWithCoder(coder);
    coder.encodeBool(QStringLiteral("autoPlay"), m_autoPlay);
    coder.encodeBool(QStringLiteral("autoRepeat"), m_autoRepeat);
    coder.encodeBool(QStringLiteral("showControl"), m_showControl);
    coder.encodeBool(QStringLiteral("isYouTube"), m_isYouTube);
    coder.encodeString(QStringLiteral("videoFile"), m_isYouTube ? m_videoFile : storedPath(m_videoFile));
    coder.encodeNumberBool(QStringLiteral("convertEnable"), m_convertEnable);
    coder.encodeString(QStringLiteral("assetsPath"), storedPath(m_assetsPath));
    // Only the file name: it is found again in whatever folder the project is opened from.
    bw::entity_detail::encodeIfSet(coder, QStringLiteral("importedFile"), m_importedFile);
}

void BWVideo::initWithCoder(KeyedUnarchiver &coder)
{
    BWEntity::initWithCoder(coder);
    m_autoPlay = coder.decodeBool(QStringLiteral("autoPlay"), false);
    m_autoRepeat = coder.decodeBool(QStringLiteral("autoRepeat"), false);
    m_showControl = coder.decodeBool(QStringLiteral("showControl"), false);
    m_isYouTube = coder.decodeBool(QStringLiteral("isYouTube"), false);
    m_videoFile = coder.decodeString(QStringLiteral("videoFile"));
    m_convertEnable = coder.decodeNumberBool(QStringLiteral("convertEnable"), false);
    m_assetsPath = placedOrOwnCopy(coder.decodeString(QStringLiteral("assetsPath")));
    // A stored name that is no plain file name is not taken (it never leaves the videos folder).
    m_importedFile = bw::entity_detail::decodeRecordedVideosName(coder, QStringLiteral("importedFile"));
    if (!m_importedFile.isNull()) {
        // The imported file travels with the project folder; while it is there it is
        // the video's file.
        const QString placed = importedPath();
        if (!placed.isNull() && QFileInfo(placed).isFile())
            m_videoFile = placed;
    } else if (!m_assetsPath.isNull()) {
        m_videoFile = placedInAssets(m_videoFile);
    }
    if (!m_isYouTube)
        m_videoFile = placed(m_videoFile);
}

// ---- BWAudio ---------------------------------------------------------------

void BWAudio::initWithEntity(const BWEntity &source)
{
    BWEntity::initWithEntity(source);
    if (const auto *s = dynamic_cast<const BWAudio *>(&source)) {
        m_audioFile = s->m_audioFile;
        m_assetsPath = s->m_assetsPath;
        m_repeat = s->m_repeat;
        m_controlBar = s->m_controlBar;
    }
}

void BWAudio::encodeWithCoder(KeyedArchiver &coder) const
{
    BWEntity::encodeWithCoder(coder);
    coder.encodeString(QStringLiteral("audioFile"), storedFile(m_audioFile, m_assetsPath));
    if (!m_assetsPath.isNull())
        coder.encodeString(QStringLiteral("assetsPath"), storedPath(m_assetsPath));
    coder.encodeNumberBool(QStringLiteral("repeat"), m_repeat);
    coder.encodeNumberBool(QStringLiteral("controlBar"), m_controlBar);
}

void BWAudio::initWithCoder(KeyedUnarchiver &coder)
{
    BWEntity::initWithCoder(coder);
    m_audioFile = coder.decodeString(QStringLiteral("audioFile"));
    m_assetsPath = placedOrOwnCopy(coder.decodeString(QStringLiteral("assetsPath")));
    m_repeat = coder.decodeNumberBool(QStringLiteral("repeat"), false);
    m_controlBar = coder.decodeNumberBool(QStringLiteral("controlBar"), false);
    m_audioFile = m_assetsPath.isNull() ? placed(m_audioFile) : placedInAssets(m_audioFile);
}

void BWAudio::forEachFile(const bw::stored::FileVisitor &visit)
{
    BWEntity::forEachFile(visit);
    visit(m_audioFile);
    visit(m_assetsPath);
}

// ---- BWGalleryPicture ------------------------------------------------------

BWGalleryPicturePtr BWGalleryPicture::copy() const
{
    auto picture = std::make_shared<BWGalleryPicture>();
    picture->m_fileName = m_fileName;
    picture->m_url = m_url;
    return picture;
}

void BWGalleryPicture::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("fileName"), storedPath(m_fileName));
    coder.encodeString(QStringLiteral("url"), m_url);
}

void BWGalleryPicture::initWithCoder(KeyedUnarchiver &coder)
{
    // A picture of an earlier archive that names another folder is the project's own copy when it has one.
    m_fileName = placedOrOwnCopy(coder.decodeString(QStringLiteral("fileName")));
    m_url = coder.decodeString(QStringLiteral("url"));
}

// ---- BWGallery -------------------------------------------------------------

void BWGallery::initWithEntity(const BWEntity &source)
{
    BWEntity::initWithEntity(source);
    if (const auto *s = dynamic_cast<const BWGallery *>(&source)) {
        m_imageList = s->m_imageList; // a new list of the same picture records
        m_duration = s->m_duration;
        m_showBackground = s->m_showBackground;
        m_backgroundColor = s->m_backgroundColor;
    }
}

void BWGallery::forEachFile(const bw::stored::FileVisitor &visit)
{
    BWEntity::forEachFile(visit);
    for (const auto &picture : m_imageList)
        if (picture)
            picture->forEachFile(visit);
}

void BWGallery::encodeWithCoder(KeyedArchiver &coder) const
{
    BWEntity::encodeWithCoder(coder);
    coder.encodeList(QStringLiteral("imageList"), m_imageList);
    coder.encodeFloat(QStringLiteral("duration"), m_duration);
    coder.encodeBool(QStringLiteral("showBackground"), m_showBackground);
    coder.encodeColor(QStringLiteral("backgroundColor"), m_backgroundColor);
}

void BWGallery::initWithCoder(KeyedUnarchiver &coder)
{
    BWEntity::initWithCoder(coder);
    m_imageList = coder.decodeList<BWGalleryPicture>(QStringLiteral("imageList")).value_or(std::vector<BWGalleryPicturePtr>{});
    m_showBackground = coder.decodeBool(QStringLiteral("showBackground"), false);
    m_duration = coder.decodeFloat(QStringLiteral("duration"), 0.0f);
    m_backgroundColor = coder.decodeColor(QStringLiteral("backgroundColor"));
}
