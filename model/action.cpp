/*
 * Builds the clickable actions of a book from one table of kinds and moves their fields through
 * per-kind field tables. A kind, a row index or a class name leads to a row of actionKinds(),
 * whose factory makes the object. Copying, encoding and decoding live once in BWAction and reach
 * the concrete fields through the virtual kindFields(), so a kind supplies a table instead of its
 * own coder methods. Media kinds add a pair of rows that turn a local file into its stored form on
 * writing and place it again after reading. Go-to-page actions also listen for the begin and end
 * of a page reorder, which must arrive in that order for the number to follow its page.
 */
#include "action.h"

#include "model/entity_p.h"
#include "model/globalconfig.h"
#include "model/project.h"
#include "model/share.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"

#include <array>
#include <functional>
#include <typeinfo>

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;
using bw::entity_detail::placedInAssets;
using bw::fields::afterReading;
using bw::fields::field;
using bw::fields::Table;
using bw::stored::storedFile;
namespace as = bw::fields::as;

namespace {

// One row of the table of kinds. The row's position is the index that the static lookups of
// BWAction take and return.
struct ActionKind
{
    BWAction::Kind kind;
    const char *displayName;
    // Must equal the archiveClassName() of the class that make builds, since create() finds the
    // row by this text.
    const char *className;
    // Runs the kind's constructor on each call, so every result is a separate object with that
    // kind's defaults.
    std::function<BWActionPtr()> make;
};

// The rows are built on the first call and live until the program ends, so references into them
// stay valid. A new kind needs an enumerator, a row and a larger size in both array types. A size
// larger than the number of rows would leave a row with null names and an empty make, which throws
// when called.
const std::array<ActionKind, 7> &actionKinds()
{
    static const std::array<ActionKind, 7> kinds = {{
        {BWAction::Kind::Weblink, "Web Link", "BWWeblinkAction", [] { return std::make_shared<BWWeblinkAction>(); }},
        {BWAction::Kind::GotoPage, "Goto Page", "BWGotoPageAction",
         [] { return std::make_shared<BWGotoPageAction>(); }},
        {BWAction::Kind::Email, "Email Link", "BWEmailAction", [] { return std::make_shared<BWEmailAction>(); }},
        {BWAction::Kind::PlayAudio, "Play Audio in Window", "BWPlayAudioAction",
         [] { return std::make_shared<BWPlayAudioAction>(); }},
        {BWAction::Kind::PlayVideo, "Play Video in Window", "BWPlayVideoAction",
         [] { return std::make_shared<BWPlayVideoAction>(); }},
        {BWAction::Kind::OpenImage, "Open Image in Window", "BWOpenImageAction",
         [] { return std::make_shared<BWOpenImageAction>(); }},
        {BWAction::Kind::DisplayMessage, "Display Message in Window", "BWDisplayMessageAction",
         [] { return std::make_shared<BWDisplayMessageAction>(); }},
    }};
    return kinds;
}

bool validIndex(int index)
{
    // The size is cast to int so that the comparison stays signed. With seven rows, 0 to 6 pass,
    // while -1 and 7 fail.
    return index >= 0 && index < int(actionKinds().size());
}

// The window colour of a new action, and of one stored without the key.
const std::optional<bw::Color> kWindowGrey = bw::Color::calibratedWhite(0.5);

// The media actions' URL: a local file kept in the assets folder (type 0, with an
// assets copy) is looked for in the reading project's assets folder; a web address
// stays as it is.
QString placedURL(const QString &url, const QString &assetsPath, int type)
{
    // Types 1 and 2 both leave here, so a web video id is kept unchanged just like a web address.
    if (type != BWAction::AssetFile)
        return url;
    return !assetsPath.isNull() ? placedInAssets(url) : bw::stored::placed(url);
}

// The media actions' URL as stored: a local file as the project's copy, a web address as it is.
QString storedURL(const QString &url, const QString &assetsPath, int type)
{
    return type == BWAction::AssetFile ? storedFile(url, assetsPath) : url;
}

// The row of a media action's URL: stored as storedURL() says.
template<class Kind>
auto mediaURL(const char *key, QString Kind::*url, QString Kind::*assetsPath)
{
    // The lambda captures the member pointers by value because the row outlives this call inside a
    // static table. Only writing is redirected; the action in memory keeps its own URL when it is
    // encoded.
    return field<as::String>(key, url).writtenAs(
        [url, assetsPath](const Kind &action) { return storedURL(action.*url, action.*assetsPath, action.type()); });
}

// The last row of a media action: its URL placed as placedURL() says, once the type and
// the copy were read.
template<class Kind>
auto placedMediaURL(QString Kind::*url, QString Kind::*assetsPath)
{
    // Works on the action being decoded and overwrites the raw URL that the mediaURL() row has
    // read.
    return afterReading<Kind>(
        [url, assetsPath](Kind &action) { action.*url = placedURL(action.*url, action.*assetsPath, action.type()); });
}

// A media action's local file and its copy; a web address is no file.
void visitMedia(const bw::stored::FileVisitor &visit, int type, QString &url, QString &assetsPath)
{
    // Both strings are passed on by reference, so a visitor that changes a path changes the action
    // itself.
    if (type == BWAction::AssetFile)
        visit(url);
    // The copy is handed out whatever the type is, so a visitor can meet it on an action that
    // points at a web address.
    visit(assetsPath);
}

} // namespace

// ---- BWAction --------------------------------------------------------------

int BWAction::numberOfActions()
{
    return int(actionKinds().size());
}

QString BWAction::displayNameOfAction(int index)
{
    return validIndex(index) ? QString::fromLatin1(actionKinds()[index].displayName) : QStringLiteral("none");
}

QString BWAction::classNameOfAction(int index)
{
    return validIndex(index) ? QString::fromLatin1(actionKinds()[index].className) : QStringLiteral("none");
}

int BWAction::indexOfKind(Kind kind)
{
    // Searches by kind instead of casting the enumerator to an index, so the row order need not
    // match the enum order.
    for (int i = 0; i < numberOfActions(); ++i)
        if (actionKinds()[i].kind == kind)
            return i;
    // Reached only by a value without a row. Each of the seven enumerators has one, and create()
    // turns the -1 into nullptr.
    return -1;
}

std::optional<BWAction::Kind> BWAction::kindOfAction(int index)
{
    return validIndex(index) ? std::optional<Kind>(actionKinds()[index].kind) : std::nullopt;
}

BWActionPtr BWAction::create(Kind kind)
{
    const int index = indexOfKind(kind);
    return index >= 0 ? actionKinds()[index].make() : nullptr;
}

BWActionPtr BWAction::create(const QString &className)
{
    // The match is exact and case-sensitive, so "bwemailaction" finds no row.
    for (const ActionKind &kind : actionKinds())
        if (className == QLatin1String(kind.className))
            return kind.make();
    return nullptr;
}

BWActionPtr BWAction::copy() const
{
    // makeNew() is virtual and yields the same dynamic type as this action, which is what lets the
    // type check in initWithAction() pass. A copied go-to-page action runs its own constructor and
    // so registers its own observers; the page it may be holding is not a table field and is not
    // copied.
    BWActionPtr action = makeNew();
    action->initWithAction(*this);
    return action;
}

const Table<BWAction> &BWAction::kindFields() const
{
    // One empty table serves every action without fields of its own, so copying, encoding and
    // decoding need no special case.
    static const Table<BWAction> none;
    return none;
}

void BWAction::initWithAction(const BWAction &source)
{
    // The rows address members of the concrete class, which a source of another kind does not
    // have. typeid compares the exact dynamic types, so even a class derived from this action's
    // class would count as another kind and leave this action unchanged.
    if (typeid(source) == typeid(*this))
        kindFields().copy(*this, source);
}

void BWAction::encodeWithCoder(KeyedArchiver &coder) const
{
    // The virtual call picks the concrete kind's table, so a field added there is encoded, decoded
    // and copied without a change here.
    kindFields().encode(*this, coder);
}

void BWAction::initWithCoder(KeyedUnarchiver &coder)
{
    kindFields().decode(*this, coder);
}

// ---- BWWeblinkAction -------------------------------------------------------

void BWWeblinkAction::loadConfig()
{
    // Neither the constructor nor create() calls this, so a new action has the built-in address
    // and target until its owner asks for the remembered ones.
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

const Table<BWAction> &BWWeblinkAction::kindFields() const
{
    // The key strings are part of the archive format: renaming one would lose the value in books
    // already stored. The third argument stands in when the key is absent and repeats the member's
    // initial value, so old archives and new actions agree.
    static const Table<BWAction> table({
        field<as::String>("linkURL", &BWWeblinkAction::m_linkURL),
        field<as::String>("target", &BWWeblinkAction::m_target, QStringLiteral("_blank")),
    });
    return table;
}

// ---- BWGotoPageAction ------------------------------------------------------

BWGotoPageAction::BWGotoPageAction()
{
    // Both callbacks capture this, so the registration is tied to the object's address and has to
    // end before the object does.
    m_observers.add(bw::notes::BeginUpdatePageOrder, nullptr,
                    [this](const bw::Notification &) { beginUpdatePageOrder(); });
    m_observers.add(bw::notes::EndUpdatePageOrder, nullptr, [this](const bw::Notification &) { endUpdatePageOrder(); });
}

BWGotoPageAction::~BWGotoPageAction()
{
    // Ends the observation while all the fields still exist, so no notification can reach a
    // half-destroyed action.
    m_observers.reset();
}

void BWGotoPageAction::beginUpdatePageOrder()
{
    // Drops any page held earlier first, so that the early returns below leave nothing for
    // endUpdatePageOrder() to act on.
    m_page.reset();
    const auto project = BWShare::project();
    if (!project)
        return;
    const auto pages = project->pages().size();
    // Taken as unsigned, a negative number lies beyond every page.
    if (static_cast<unsigned int>(m_pageNumber) > pages)
        return;
    // Turns the 1-based number into a 0-based index. In a book of three pages, 3 holds the page at
    // index 2 and 0 holds the one at index 0, while 4 and -1 have already returned above. The
    // reference is weak, so holding the page does not keep a removed one alive.
    m_page = project->pageAt(m_pageNumber > 0 ? m_pageNumber - 1 : 0);
}

void BWGotoPageAction::endUpdatePageOrder()
{
    // Takes a strong reference before the held one is cleared, so the page survives the lookup and
    // nothing stays held on any way out. A page that was already destroyed gives null here and the
    // number stays as it was.
    const BWPagePtr page = m_page.lock();
    m_page.reset();
    const auto project = BWShare::project();
    if (!page || !project)
        return;
    // The page is looked up by identity, not by number. If page 3 was moved to the front, its
    // index is now 0 and the number becomes 1; a negative index means the page has left the book.
    const int index = project->indexOfPage(page.get());
    if (index >= 0)
        m_pageNumber = index + 1;
}

void BWGotoPageAction::loadConfig()
{
    m_pageNumber = BWGlobalConfig::getInstance()->defaultGotoPageNumber();
}

void BWGotoPageAction::saveConfig()
{
    BWGlobalConfig::getInstance()->setDefaultGotoPageNumber(m_pageNumber);
}

const Table<BWAction> &BWGotoPageAction::kindFields() const
{
    static const Table<BWAction> table({field<as::Int>("pageNumber", &BWGotoPageAction::m_pageNumber)});
    return table;
}

// ---- BWEmailAction ---------------------------------------------------------

const Table<BWAction> &BWEmailAction::kindFields() const
{
    static const Table<BWAction> table({field<as::String>("email", &BWEmailAction::m_email)});
    return table;
}

// ---- BWPlayAudioAction -----------------------------------------------------

const Table<BWAction> &BWPlayAudioAction::kindFields() const
{
    // placedMediaURL() has to stay below the type and assetsPath rows. Placed above them, it would
    // decide from the values the action had before decoding.
    static const Table<BWAction> table({
        field<as::Int>("type", &BWPlayAudioAction::m_type),
        mediaURL("audioURL", &BWPlayAudioAction::m_audioURL, &BWPlayAudioAction::m_assetsPath),
        field<as::String>("assetsPath", &BWPlayAudioAction::m_assetsPath).path().onlyWhenSet(),
        placedMediaURL(&BWPlayAudioAction::m_audioURL, &BWPlayAudioAction::m_assetsPath),
    });
    return table;
}

void BWPlayAudioAction::forEachFile(const bw::stored::FileVisitor &visit)
{
    visitMedia(visit, type(), m_audioURL, m_assetsPath);
}

// ---- BWPlayVideoAction -----------------------------------------------------

QString BWPlayVideoAction::pathForConverted() const
{
    // Only the file's stem counts, so a video named clip.mov leads to clip.mp4 in the videos
    // folder. type() is not consulted here, so the caller has to know that the URL is a local
    // file.
    const QString stem = bw::entity_detail::fileStem(m_videoURL);
    return stem.isNull() ? QString() : bw::entity_detail::videosPath(stem + QStringLiteral(".mp4"));
}

void BWPlayVideoAction::setConvertedFile(const QString &destination)
{
    m_convertedFile = bw::entity_detail::recordedVideosName(destination);
}

QString BWPlayVideoAction::convertedPath() const
{
    // The path derived from the current URL is passed along as the fallback. A recorded name
    // therefore wins even if videoURL was changed after the conversion.
    return bw::entity_detail::recordedVideosPath(m_convertedFile, pathForConverted());
}

const Table<BWAction> &BWPlayVideoAction::kindFields() const
{
    static const Table<BWAction> table({
        field<as::Int>("type", &BWPlayVideoAction::m_type),
        mediaURL("videoURL", &BWPlayVideoAction::m_videoURL, &BWPlayVideoAction::m_assetsPath),
        field<as::UInt>("width", &BWPlayVideoAction::m_width),
        field<as::UInt>("height", &BWPlayVideoAction::m_height),
        field<as::String>("assetsPath", &BWPlayVideoAction::m_assetsPath).path().onlyWhenSet(),
        // Only the file name: it is found again in whatever folder the project is opened
        // from; a stored name that is no plain file name is not taken.
        field<as::String>("convertedFile", &BWPlayVideoAction::m_convertedFile)
            .onlyWhenSet()
            .readAs(bw::entity_detail::storedVideosName),
        placedMediaURL(&BWPlayVideoAction::m_videoURL, &BWPlayVideoAction::m_assetsPath),
    });
    return table;
}

void BWPlayVideoAction::forEachFile(const bw::stored::FileVisitor &visit)
{
    visitMedia(visit, type(), m_videoURL, m_assetsPath);
}

// ---- BWOpenImageAction -----------------------------------------------------

const Table<BWAction> &BWOpenImageAction::kindFields() const
{
    // The default colour equals the member's initial value, so an action stored without the key
    // looks like a new one.
    static const Table<BWAction> table({
        field<as::Int>("type", &BWOpenImageAction::m_type),
        mediaURL("imageURL", &BWOpenImageAction::m_imageURL, &BWOpenImageAction::m_assetsPath),
        field<as::String>("assetsPath", &BWOpenImageAction::m_assetsPath).path().onlyWhenSet(),
        field<as::Color>("windowColor", &BWOpenImageAction::m_windowColor, kWindowGrey),
        placedMediaURL(&BWOpenImageAction::m_imageURL, &BWOpenImageAction::m_assetsPath),
    });
    return table;
}

void BWOpenImageAction::forEachFile(const bw::stored::FileVisitor &visit)
{
    visitMedia(visit, type(), m_imageURL, m_assetsPath);
}

// ---- BWDisplayMessageAction ------------------------------------------------

const Table<BWAction> &BWDisplayMessageAction::kindFields() const
{
    // The key "Hover" starts with a capital, unlike the others, and must keep that spelling to
    // match stored books. The sizes 680 and 500 repeat the initial values in the class, so change
    // both places together.
    static const Table<BWAction> table({
        field<as::String>("message", &BWDisplayMessageAction::m_message),
        field<as::NumberUInt>("popupWidth", &BWDisplayMessageAction::m_popupWidth, 680),
        field<as::NumberUInt>("popupHeight", &BWDisplayMessageAction::m_popupHeight, 500),
        field<as::Bool>("Hover", &BWDisplayMessageAction::m_hover),
        field<as::Color>("windowColor", &BWDisplayMessageAction::m_windowColor, kWindowGrey),
    });
    return table;
}
