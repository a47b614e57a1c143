#include "action.h"

#include "model/entity_p.h"
#include "model/globalconfig.h"
#include "model/project.h"
#include "model/share.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"

#include <array>
#include <functional>

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;
using bw::entity_detail::decodeString;
using bw::entity_detail::encodeIfSet;
using bw::entity_detail::placedInAssets;
using bw::stored::placedOrOwnCopy;
using bw::stored::storedFile;
using bw::stored::storedPath;

namespace {

struct ActionKind
{
    const char *displayName;
    const char *className;
    std::function<BWActionPtr()> make;
};

const std::array<ActionKind, 7> &actionKinds()
{
    static const std::array<ActionKind, 7> kinds = {{
        {"Web Link", "BWWeblinkAction", [] { return std::make_shared<BWWeblinkAction>(); }},
        {"Goto Page", "BWGotoPageAction", [] { return std::make_shared<BWGotoPageAction>(); }},
        {"Email Link", "BWEmailAction", [] { return std::make_shared<BWEmailAction>(); }},
        {"Play Audio in Window", "BWPlayAudioAction", [] { return std::make_shared<BWPlayAudioAction>(); }},
        {"Play Video in Window", "BWPlayVideoAction", [] { return std::make_shared<BWPlayVideoAction>(); }},
        {"Open Image in Window", "BWOpenImageAction", [] { return std::make_shared<BWOpenImageAction>(); }},
        {"Display Message in Window", "BWDisplayMessageAction",
         [] { return std::make_shared<BWDisplayMessageAction>(); }},
    }};
    return kinds;
}

bool validIndex(int index) { return index >= 0 && index < int(actionKinds().size()); }

// A colour key that is grey when missing (a stored nil stays nil).
std::optional<bw::Color> decodeWindowColor(KeyedUnarchiver &coder)
{
    const QString key = QStringLiteral("windowColor");
    return coder.containsKey(key) ? coder.decodeColor(key) : std::optional(bw::Color::calibratedWhite(0.5));
}

// The media actions' URL: a local file kept in the assets folder (type 0, with an
// assets copy) is looked for in the reading project's assets folder; a web address
// stays as it is.
QString placedURL(const QString &url, const QString &assetsPath, int type)
{
    if (type != 0)
        return url;
    return !assetsPath.isNull() ? placedInAssets(url) : bw::stored::placed(url);
}

// The media actions' URL as stored: a local file as the project's copy, a web address as it is.
QString storedURL(const QString &url, const QString &assetsPath, int type)
{
    return type == 0 ? storedFile(url, assetsPath) : url;
}

// A media action's local file and its copy; a web address is no file.
void visitMedia(const bw::stored::FileVisitor &visit, int type, QString &url, QString &assetsPath)
{
    if (type == 0)
        visit(url);
    visit(assetsPath);
}

} // namespace

// ---- BWAction --------------------------------------------------------------

int BWAction::numberOfActions() { return int(actionKinds().size()); }

QString BWAction::displayNameOfAction(int index)
{
    return validIndex(index) ? QString::fromLatin1(actionKinds()[index].displayName) : QStringLiteral("none");
}

QString BWAction::classNameOfAction(int index)
{
    return validIndex(index) ? QString::fromLatin1(actionKinds()[index].className) : QStringLiteral("none");
}

BWActionPtr BWAction::create(const QString &className)
{
    for (const ActionKind &kind : actionKinds())
        if (className == QLatin1String(kind.className))
            return kind.make();
    return nullptr;
}

BWActionPtr BWAction::copy() const
{
    BWActionPtr action = makeNew();
    action->initWithAction(*this);
    return action;
}

void BWAction::initWithAction(const BWAction &) {}

// ---- BWWeblinkAction -------------------------------------------------------

void BWWeblinkAction::loadConfig()
{
    const BWGlobalConfigPtr remembered = BWGlobalConfig::getInstance();
    m_linkURL = remembered->defaultWeblinkURL();
    m_target = remembered->defaultWeblinkTarget();
}

void BWWeblinkAction::saveConfig()
{
    const BWGlobalConfigPtr remembered = BWGlobalConfig::getInstance();
    remembered->setDefaultWeblinkTarget(m_target);
    remembered->setDefaultWeblinkURL(m_linkURL);
}

void BWWeblinkAction::initWithAction(const BWAction &source)
{
    BWAction::initWithAction(source);
    if (const auto *s = dynamic_cast<const BWWeblinkAction *>(&source)) {
        m_linkURL = s->m_linkURL;
        m_target = s->m_target;
    }
}

void BWWeblinkAction::encodeWithCoder(KeyedArchiver &coder) const
{
    BWAction::encodeWithCoder(coder);
    coder.encodeString(QStringLiteral("linkURL"), m_linkURL);
    coder.encodeString(QStringLiteral("target"), m_target);
}

void BWWeblinkAction::initWithCoder(KeyedUnarchiver &coder)
{
    BWAction::initWithCoder(coder);
    m_linkURL = coder.decodeString(QStringLiteral("linkURL"));
    m_target = decodeString(coder, QStringLiteral("target"), QStringLiteral("_blank"));
}

// ---- BWGotoPageAction ------------------------------------------------------

BWGotoPageAction::BWGotoPageAction()
{
    m_observers.add(bw::notes::BeginUpdatePageOrder, nullptr,
                    [this](const bw::Notification &) { beginUpdatePageOrder(); });
    m_observers.add(bw::notes::EndUpdatePageOrder, nullptr,
                    [this](const bw::Notification &) { endUpdatePageOrder(); });
}

BWGotoPageAction::~BWGotoPageAction() { m_observers.reset(); }

void BWGotoPageAction::beginUpdatePageOrder()
{
    m_page.reset();
    const auto project = BWShare::project();
    if (!project)
        return;
    const auto pages = project->pages().size();
    // Taken as unsigned, a negative number lies beyond every page.
    if (static_cast<unsigned int>(m_pageNumber) > pages)
        return;
    m_page = project->pageAt(m_pageNumber > 0 ? m_pageNumber - 1 : 0);
}

void BWGotoPageAction::endUpdatePageOrder()
{
    const BWPagePtr page = m_page.lock();
    m_page.reset();
    const auto project = BWShare::project();
    if (!page || !project)
        return;
    const int index = project->indexOfPage(page.get());
    if (index >= 0)
        m_pageNumber = index + 1;
}

void BWGotoPageAction::loadConfig() { m_pageNumber = BWGlobalConfig::getInstance()->defaultGotoPageNumber(); }

void BWGotoPageAction::saveConfig() { BWGlobalConfig::getInstance()->setDefaultGotoPageNumber(m_pageNumber); }

void BWGotoPageAction::initWithAction(const BWAction &source)
{
    BWAction::initWithAction(source);
    if (const auto *s = dynamic_cast<const BWGotoPageAction *>(&source))
        m_pageNumber = s->m_pageNumber;
}

void BWGotoPageAction::encodeWithCoder(KeyedArchiver &coder) const
{
    BWAction::encodeWithCoder(coder);
    coder.encodeInt(QStringLiteral("pageNumber"), m_pageNumber);
}

void BWGotoPageAction::initWithCoder(KeyedUnarchiver &coder)
{
    BWAction::initWithCoder(coder);
    m_pageNumber = coder.decodeInt32(QStringLiteral("pageNumber"), 0);
}

// ---- BWEmailAction ---------------------------------------------------------

void BWEmailAction::initWithAction(const BWAction &source)
{
    BWAction::initWithAction(source);
    if (const auto *s = dynamic_cast<const BWEmailAction *>(&source))
        m_email = s->m_email;
}

void BWEmailAction::encodeWithCoder(KeyedArchiver &coder) const
{
    BWAction::encodeWithCoder(coder);
    coder.encodeString(QStringLiteral("email"), m_email);
}

void BWEmailAction::initWithCoder(KeyedUnarchiver &coder)
{
    BWAction::initWithCoder(coder);
    m_email = coder.decodeString(QStringLiteral("email"));
}

// ---- BWPlayAudioAction -----------------------------------------------------

void BWPlayAudioAction::initWithAction(const BWAction &source)
{
    BWAction::initWithAction(source);
    if (const auto *s = dynamic_cast<const BWPlayAudioAction *>(&source)) {
        setType(s->type());
        m_audioURL = s->m_audioURL;
        m_assetsPath = s->m_assetsPath;
    }
}

void BWPlayAudioAction::forEachFile(const bw::stored::FileVisitor &visit)
{
    visitMedia(visit, type(), m_audioURL, m_assetsPath);
}

void BWPlayAudioAction::encodeWithCoder(KeyedArchiver &coder) const
{
    BWAction::encodeWithCoder(coder);
    coder.encodeInt(QStringLiteral("type"), type());
    coder.encodeString(QStringLiteral("audioURL"), storedURL(m_audioURL, m_assetsPath, type()));
    encodeIfSet(coder, QStringLiteral("assetsPath"), storedPath(m_assetsPath));
}

void BWPlayAudioAction::initWithCoder(KeyedUnarchiver &coder)
{
    BWAction::initWithCoder(coder);
    setType(coder.decodeInt32(QStringLiteral("type"), 0));
    m_audioURL = coder.decodeString(QStringLiteral("audioURL"));
    m_assetsPath = placedOrOwnCopy(coder.decodeString(QStringLiteral("assetsPath")));
    m_audioURL = placedURL(m_audioURL, m_assetsPath, type());
}

// ---- BWPlayVideoAction -----------------------------------------------------

QString BWPlayVideoAction::pathForConverted() const
{
    const QString stem = bw::entity_detail::fileStem(m_videoURL);
    return stem.isNull() ? QString() : bw::entity_detail::videosPath(stem + QStringLiteral(".mp4"));
}

void BWPlayVideoAction::setConvertedFile(const QString &destination)
{
    m_convertedFile = bw::entity_detail::recordedVideosName(destination);
}

QString BWPlayVideoAction::convertedPath() const
{
    return bw::entity_detail::recordedVideosPath(m_convertedFile, pathForConverted());
}

void BWPlayVideoAction::initWithAction(const BWAction &source)
{
    BWAction::initWithAction(source);
    if (const auto *s = dynamic_cast<const BWPlayVideoAction *>(&source)) {
        setType(s->type());
        m_videoURL = s->m_videoURL;
        m_assetsPath = s->m_assetsPath;
        m_width = s->m_width;
        m_height = s->m_height;
        m_convertedFile = s->m_convertedFile;
    }
}

void BWPlayVideoAction::forEachFile(const bw::stored::FileVisitor &visit)
{
    visitMedia(visit, type(), m_videoURL, m_assetsPath);
}

void BWPlayVideoAction::encodeWithCoder(KeyedArchiver &coder) const
{
    BWAction::encodeWithCoder(coder);
    coder.encodeInt(QStringLiteral("type"), type());
    coder.encodeString(QStringLiteral("videoURL"), storedURL(m_videoURL, m_assetsPath, type()));
    coder.encodeInt(QStringLiteral("width"), m_width);
    coder.encodeInt(QStringLiteral("height"), m_height);
    encodeIfSet(coder, QStringLiteral("assetsPath"), storedPath(m_assetsPath));
    // Only the file name: it is found again in whatever folder the project is opened from.
    encodeIfSet(coder, QStringLiteral("convertedFile"), m_convertedFile);
}

void BWPlayVideoAction::initWithCoder(KeyedUnarchiver &coder)
{
    BWAction::initWithCoder(coder);
    setType(coder.decodeInt32(QStringLiteral("type"), 0));
    m_videoURL = coder.decodeString(QStringLiteral("videoURL"));
    m_width = static_cast<unsigned int>(coder.decodeInt64(QStringLiteral("width"), 0));
    m_height = static_cast<unsigned int>(coder.decodeInt64(QStringLiteral("height"), 0));
    m_assetsPath = placedOrOwnCopy(coder.decodeString(QStringLiteral("assetsPath")));
    m_videoURL = placedURL(m_videoURL, m_assetsPath, type());
    m_convertedFile = bw::entity_detail::decodeRecordedVideosName(coder, QStringLiteral("convertedFile"));
}

// ---- BWOpenImageAction -----------------------------------------------------

void BWOpenImageAction::initWithAction(const BWAction &source)
{
    BWAction::initWithAction(source);
    if (const auto *s = dynamic_cast<const BWOpenImageAction *>(&source)) {
        setType(s->type());
        m_imageURL = s->m_imageURL;
        m_assetsPath = s->m_assetsPath;
        m_windowColor = s->m_windowColor;
    }
}

void BWOpenImageAction::forEachFile(const bw::stored::FileVisitor &visit)
{
    visitMedia(visit, type(), m_imageURL, m_assetsPath);
}

void BWOpenImageAction::encodeWithCoder(KeyedArchiver &coder) const
{
    BWAction::encodeWithCoder(coder);
    coder.encodeInt(QStringLiteral("type"), type());
    coder.encodeString(QStringLiteral("imageURL"), storedURL(m_imageURL, m_assetsPath, type()));
    encodeIfSet(coder, QStringLiteral("assetsPath"), storedPath(m_assetsPath));
    coder.encodeColor(QStringLiteral("windowColor"), m_windowColor);
}

void BWOpenImageAction::initWithCoder(KeyedUnarchiver &coder)
{
    BWAction::initWithCoder(coder);
    setType(coder.decodeInt32(QStringLiteral("type"), 0));
    m_imageURL = coder.decodeString(QStringLiteral("imageURL"));
    m_assetsPath = placedOrOwnCopy(coder.decodeString(QStringLiteral("assetsPath")));
    m_windowColor = decodeWindowColor(coder);
    m_imageURL = placedURL(m_imageURL, m_assetsPath, type());
}

// ---- BWDisplayMessageAction ------------------------------------------------

void BWDisplayMessageAction::initWithAction(const BWAction &source)
{
    BWAction::initWithAction(source);
    if (const auto *s = dynamic_cast<const BWDisplayMessageAction *>(&source)) {
        m_message = s->m_message;
        m_popupWidth = s->m_popupWidth;
        m_popupHeight = s->m_popupHeight;
        m_hover = s->m_hover;
        m_windowColor = s->m_windowColor;
    }
}

void BWDisplayMessageAction::encodeWithCoder(KeyedArchiver &coder) const
{
    BWAction::encodeWithCoder(coder);
    coder.encodeString(QStringLiteral("message"), m_message);
    coder.encodeNumberUInt(QStringLiteral("popupWidth"), m_popupWidth);
    coder.encodeNumberUInt(QStringLiteral("popupHeight"), m_popupHeight);
    coder.encodeBool(QStringLiteral("Hover"), m_hover);
    coder.encodeColor(QStringLiteral("windowColor"), m_windowColor);
}

void BWDisplayMessageAction::initWithCoder(KeyedUnarchiver &coder)
{
    BWAction::initWithCoder(coder);
    m_message = coder.decodeString(QStringLiteral("message"));
    m_popupWidth = coder.decodeNumberUInt32(QStringLiteral("popupWidth"), 680);
    m_popupHeight = coder.decodeNumberUInt32(QStringLiteral("popupHeight"), 500);
    m_hover = coder.decodeBool(QStringLiteral("Hover"), false);
    m_windowColor = decodeWindowColor(coder);
}
