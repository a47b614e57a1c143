/*
 * Holds the property editor's rules apart from any widget: it derives page names, checks fields,
 * builds hints, lays out gallery rows and edits the picture list. A check answers a Problem on
 * failure and an empty optional on success. A Session captures the object's state in closures when
 * it is built, so it has to exist before the first edit; the pages then write straight into the
 * object. Its cancel runs those closures and afterwards deletes the files that trackNewFiles
 * gathered. Without a cancel the edits simply stay.
 */
#include "propertyeditor.h"

#include "editor/core/welcome.h"
#include "model/action.h"
#include "model/entity.h"
#include "model/importers.h"
#include "model/project.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace bw::props {

namespace {

// A folder at that path fails too: only a regular file, or a link to one, counts.
bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

const QString kFileInput = QStringLiteral("fileInput");

// A local media file must exist; an address must not be empty.
Check checkMedia(int type, const QString &url, const char *missingFile, const char *missingAddress)
{
    // The type decides what url means: for AssetFile a path on disk, for any other type an
    // address, which is only tested for being empty and never contacted.
    if (type == BWAction::AssetFile) {
        if (!isFile(url))
            return Problem{QString::fromLatin1(missingFile), kFileInput};
        return std::nullopt;
    }
    if (url.isEmpty())
        return Problem{QString::fromLatin1(missingAddress), kFileInput};
    return std::nullopt;
}

QString localFileHint(const char *kind, const char *example)
{
    // Both texts go in with one arg call, so a percent sign in the first cannot be taken as the
    // place of the second.
    return QStringLiteral(
               "Please input %1 file name, such as /Users/my/%2.        You can click \"...\" button to browse.")
        .arg(QLatin1String(kind), QLatin1String(example));
}

} // namespace

QString propertyPageName(const BWEntity &entity)
{
    switch (entity.kind()) {
    case BWEntity::Kind::Link:
        return QStringLiteral("BWLinkPropertyView");
    case BWEntity::Kind::Button:
        return QStringLiteral("BWButtonPropertyView");
    case BWEntity::Kind::Video:
        return QStringLiteral("BWVideoPropertyView");
    case BWEntity::Kind::Audio:
        return QStringLiteral("BWAudioPropertyView");
    case BWEntity::Kind::Gallery:
        return QStringLiteral("BWGalleryPropertyView");
    }
    return {};
}

QString actionPageName(int kindIndex)
{
    // The index can be -1, as actionKindIndex answers for no action. The null name given here is
    // what chooseKind tests to refuse a choice.
    if (kindIndex < 0 || kindIndex >= BWAction::numberOfActions())
        return {};
    return BWAction::classNameOfAction(kindIndex) + QStringLiteral("View");
}

int actionKindIndex(const BWAction *action)
{
    return action ? BWAction::indexOfKind(action->kind()) : -1;
}

QString percentText(double value)
{
    // The width of 2 pads a single digit with a space and the precision of 0 rounds: 0.256 gives
    // "26%", 1.0 gives "100%".
    return QString::asprintf("%2.0f%%", value * 100.0);
}

Check checkButton(const BWButton &button)
{
    if (!isFile(button.iconPath()))
        return Problem{QStringLiteral("Please select a valid image file"), kFileInput};
    return std::nullopt;
}

Check checkAudio(const BWAudio &audio)
{
    if (!isFile(audio.audioFile()))
        return Problem{QStringLiteral("Please select a valid audio file"), kFileInput};
    return std::nullopt;
}

Check checkGallery(const BWGallery &gallery)
{
    if (gallery.imageList().empty())
        return Problem{QStringLiteral("There is not any file to save!"), QStringLiteral("galleryView")};
    return std::nullopt;
}

Check checkAction(const BWAction &action)
{
    // The casts below rely on kind() naming the object's real class, so a new kind needs its own
    // case with the matching cast.
    switch (action.kind()) {
    case BWAction::Kind::Weblink:
        if (static_cast<const BWWeblinkAction &>(action).linkURL().isEmpty())
            return Problem{QStringLiteral("Please input url"), QStringLiteral("urlInput")};
        break;
    case BWAction::Kind::Email:
        if (static_cast<const BWEmailAction &>(action).email().isEmpty())
            return Problem{QStringLiteral("Please input email address"), QStringLiteral("email")};
        break;
    case BWAction::Kind::PlayAudio:
        return checkMedia(action.type(), static_cast<const BWPlayAudioAction &>(action).audioURL(),
                          "Please select a valid audio file", "Please input audio URL");
    case BWAction::Kind::OpenImage:
        return checkMedia(action.type(), static_cast<const BWOpenImageAction &>(action).imageURL(),
                          "Please select a valid image file", "Please input image URL");
    case BWAction::Kind::PlayVideo:
        if (action.type() != BWAction::WebVideoId)
            return checkMedia(action.type(), static_cast<const BWPlayVideoAction &>(action).videoURL(),
                              "Please select a valid video file", "Please input video URL");
        break;
    case BWAction::Kind::GotoPage:
    case BWAction::Kind::DisplayMessage:
        break;
    }
    return std::nullopt;
}

int rolloverItem(const QString &rollover)
{
    if (rollover == QLatin1String("none"))
        return 0;
    if (rollover == QLatin1String("zoom"))
        return 1;
    // Any other text, the empty one included, counts as light, so a trip through rolloverValue
    // turns an unknown value into "light".
    return 2;
}

QString rolloverValue(int item)
{
    switch (item) {
    case 0:
        return QStringLiteral("none");
    case 1:
        return QStringLiteral("zoom");
    default:
        return QStringLiteral("light");
    }
}

std::optional<int> targetItem(const QString &target)
{
    if (target.isNull())
        return std::nullopt;
    // An empty but non-null target, or any name besides "_blank", shows as item 1, which
    // targetValue writes back as "_self".
    return target == QLatin1String("_blank") ? 0 : 1;
}

QString targetValue(int item)
{
    return item == 0 ? QStringLiteral("_blank") : QStringLiteral("_self");
}

QString exampleAddress(const QString &fileName)
{
    QString site = BWWelcome::webSiteAddress();
    if (site.isEmpty())
        site = QStringLiteral("http://www.example.com");
    return site + QLatin1Char('/') + fileName;
}

QString sourceExplainText(const BWAction &action)
{
    // Sound and picture actions treat every type but AssetFile as an address. Video tells three
    // types apart, and an unknown one gets a null text, as do the kinds that have no media source.
    const int type = action.type();
    switch (action.kind()) {
    case BWAction::Kind::PlayAudio:
        if (type == BWAction::AssetFile)
            return localFileHint("audio", "myaudio.mp3");
        return QStringLiteral("Please input audio URL, don't forget http://, such as\n")
               + exampleAddress(QStringLiteral("myaudio.mp3")) + QLatin1Char('.');
    case BWAction::Kind::OpenImage:
        if (type == BWAction::AssetFile)
            return localFileHint("image", "myimage.jpg");
        return QStringLiteral("Please input image URL, don't forget http://, such as \n")
               + exampleAddress(QStringLiteral("myimage.jpg")) + QLatin1Char('.');
    case BWAction::Kind::PlayVideo:
        switch (type) {
        case BWAction::AssetFile:
            return localFileHint("video", "myvideo.flv");
        case BWAction::WebAddress:
            return QStringLiteral("Please input video URL, don't forget http://, such as \n")
                   + exampleAddress(QStringLiteral("myvideo.flv")) + QLatin1Char('.');
        case BWAction::WebVideoId:
            return QStringLiteral(
                "Please input an 11-character YouTube video ID. You can find it in the URL of YouTube videos.");
        default:
            return QString();
        }
    case BWAction::Kind::Weblink:
    case BWAction::Kind::GotoPage:
    case BWAction::Kind::Email:
    case BWAction::Kind::DisplayMessage:
        break;
    }
    return QString();
}

GalleryCellLayout galleryCellLayout(const QRect &cell, const QSize &picture)
{
    const int x = cell.x(), y = cell.y(), w = cell.width(), h = cell.height();
    GalleryCellLayout layout;
    // The button takes the same strip in every row, so both text widths below subtract its 50.
    layout.button = QRect(x + w - 50, y, 50, h);
    if (picture.width() <= 0 || picture.height() <= 0) {
        // In a row 300 wide the text is 230 wide and ends where the button starts.
        layout.text = QRect(x + 20, y, w - 20 - 50, h);
        return layout;
    }
    // Doubles are needed here: as integers, ph / pw would be 0 for every landscape picture.
    const double pw = picture.width(), ph = picture.height();
    int tw = 0, th = 0;
    if (pw > ph) {
        tw = 50;
        // A 200 by 100 picture becomes 50 by 25.
        th = int(ph / pw * 50.0);
    } else {
        // Square pictures come here too. In a row 60 high, a 100 by 200 picture becomes 30 by 60.
        th = h;
        tw = int(double(th) * (pw / ph));
    }
    // Centred vertically: a height of 25 in a row of 60 at y 0 starts at int(17.5), which is 17.
    layout.thumbnail = QRect(x + 10, int(y + (h - th) * 0.5), tw, th);
    // Leaves 10 on each side of the thumbnail. With tw 50 in a row 300 wide at x 0, the text
    // starts at 70 and is 180 wide, up to the button at 250.
    layout.text = QRect(x + tw + 20, y, w - tw - 20 - 50, h);
    return layout;
}

// --- gallery list ---

int GalleryList::count() const
{
    return int(m_gallery.imageList().size());
}

void GalleryList::add(const QStringList &files)
{
    if (files.isEmpty())
        return;
    // The edit is made on a copy of the list, but its entries are shared pointers, so the pictures
    // already there stay the same objects.
    auto list = m_gallery.imageList();
    for (const QString &file : files) {
        auto picture = std::make_shared<BWGalleryPicture>();
        picture->setFileName(file);
        list.push_back(std::move(picture));
    }
    m_gallery.setImageList(std::move(list));
}

bool GalleryList::remove(int row)
{
    if (row < 0 || row >= count())
        return false;
    auto list = m_gallery.imageList();
    // Only the list's entry goes. A picture that was there at opening lives on in the session's
    // saved list, so cancel can bring it back; its file is not touched here.
    list.erase(list.begin() + row);
    m_gallery.setImageList(std::move(list));
    return true;
}

int GalleryList::moveUp(int row)
{
    if (row <= 0 || row >= count())
        return row;
    auto list = m_gallery.imageList();
    // Row 2 trades places with row 1 and the answer is 1, the row where the moved picture now is.
    std::swap(list[size_t(row)], list[size_t(row - 1)]);
    m_gallery.setImageList(std::move(list));
    return row - 1;
}

int GalleryList::moveDown(int row)
{
    // With an empty list count() - 1 is -1, so every row is answered unchanged.
    if (row < 0 || row >= count() - 1)
        return row;
    auto list = m_gallery.imageList();
    std::swap(list[size_t(row)], list[size_t(row + 1)]);
    m_gallery.setImageList(std::move(list));
    return row + 1;
}

bool GalleryList::replace(int row, const QString &file)
{
    if (row < 0 || row >= count())
        return false;
    // Changes the shared picture in place, so a saved list of pointers sees the new name too. That
    // is why savedKind records the file names separately.
    m_gallery.imageList()[size_t(row)]->setFileName(file);
    return true;
}

// --- session ---

// What the object was when the editor opened, as one step that puts it back.
struct Session::Saved
{
    std::function<void()> restore;
};

namespace {

std::function<void()> savedAction(const BWEntityPtr &entity)
{
    const BWActionPtr action = entity->action();
    // An object that opened without an action ends without one, even if chooseKind gave it one
    // meanwhile.
    if (!action)
        return [entity] { entity->BWEntity::setAction(nullptr); };
    // Both the action object and a copy of its values are kept, because the object may be edited
    // in place or replaced through chooseKind. Restoring refills the first object and gives it
    // back to the entity.
    const BWActionPtr values = action->copy();
    const int type = action->type();
    return [entity, action, values, type] {
        action->initWithAction(*values);
        // Set after the values, so the type recorded at opening is the one that stands.
        action->setType(type);
        // The action alone: a button's icon is put back with the button's own fields.
        entity->BWEntity::setAction(action);
    };
}

std::function<void()> savedKind(const BWEntityPtr &entity)
{
    if (!entity)
        return [] {};
    // Each case reads the fields now and stores them in the closure beside a shared pointer that
    // keeps the object alive. A field added to one of these classes must be added to its case as
    // well, or cancel leaves the edited value in place.
    switch (entity->kind()) {
    case BWEntity::Kind::Link: {
        auto link = std::static_pointer_cast<BWLink>(entity);
        return [link, overOpacity = link->overOpacity(), outOpacity = link->outOpacity(), overColor = link->overColor(),
                outColor = link->outColor(), text = link->text(), sound = link->enableClickSound()] {
            link->setOverOpacity(overOpacity);
            link->setOutOpacity(outOpacity);
            link->setOverColor(overColor);
            link->setOutColor(outColor);
            link->setText(text);
            link->setEnableClickSound(sound);
        };
    }
    case BWEntity::Kind::Button: {
        auto button = std::static_pointer_cast<BWButton>(entity);
        return [button, icon = button->iconPath(), assets = button->assetsPath(), text = button->text(),
                noAction = button->noAction(), rollover = button->rollover()] {
            button->setIconPath(icon);
            button->setAssetsPath(assets);
            button->setText(text);
            button->setNoAction(noAction);
            button->setRollover(rollover);
        };
    }
    case BWEntity::Kind::Video: {
        auto video = std::static_pointer_cast<BWVideo>(entity);
        return [video, autoPlay = video->autoPlay(), autoRepeat = video->autoRepeat(), control = video->showControl(),
                youTube = video->isYouTube(), convert = video->convertEnable(), file = video->videoFile(),
                assets = video->assetsPath(), imported = video->importedFile()] {
            video->setAutoPlay(autoPlay);
            video->setAutoRepeat(autoRepeat);
            video->setShowControl(control);
            video->setIsYouTube(youTube);
            video->setConvertEnable(convert);
            video->setVideoFile(file);
            video->setImportedFile(imported);
            video->setAssetsPath(assets);
        };
    }
    case BWEntity::Kind::Audio: {
        auto audio = std::static_pointer_cast<BWAudio>(entity);
        return [audio, file = audio->audioFile(), assets = audio->assetsPath(), repeat = audio->repeat(),
                bar = audio->controlBar()] {
            audio->setAudioFile(file);
            audio->setAssetsPath(assets);
            audio->setRepeat(repeat);
            audio->setControlBar(bar);
        };
    }
    case BWEntity::Kind::Gallery: {
        auto gallery = std::static_pointer_cast<BWGallery>(entity);
        // The saved list remembers which pictures there were, this one what they said. Entry i
        // here belongs to entry i of the list, so both must be taken at the same moment.
        std::vector<std::pair<QString, QString>> pictures;
        for (const auto &picture : gallery->imageList())
            pictures.emplace_back(picture->fileName(), picture->url());
        return [gallery, list = gallery->imageList(), pictures, duration = gallery->duration(),
                background = gallery->showBackground(), color = gallery->backgroundColor()] {
            // The pictures get their old values before the list is set, so anything that rebuilds
            // on setImageList reads the restored names.
            for (size_t i = 0; i < list.size(); ++i) {
                list[i]->setFileName(pictures[i].first);
                list[i]->setUrl(pictures[i].second);
            }
            gallery->setImageList(list);
            gallery->setDuration(duration);
            gallery->setShowBackground(background);
            gallery->setBackgroundColor(color);
        };
    }
    }
    return [] {};
}

} // namespace

Session::Session(BWEntityPtr entity) : m_entity(std::move(entity)), m_saved(std::make_unique<Saved>())
{
    if (!m_entity) {
        // Calling an empty std::function throws, so a session without an object gets a step that
        // does nothing and cancel needs no test.
        m_saved->restore = [] {};
        return;
    }
    const BWEntityPtr e = m_entity;
    auto action = savedAction(e);
    auto kind = savedKind(e);
    m_saved->restore = [e, action, kind, name = e->name(), page = e->pageNumber(), frame = e->frame()] {
        e->setName(name);
        e->setPageNumber(page);
        e->setFrame(frame);
        // The kind's own fields come last, so they have the final word over whatever the earlier
        // setters did.
        action();
        kind();
    };
}

// Defined here because unique_ptr needs the complete Saved type to delete it, and the header only
// declares it.
Session::~Session() = default;

const BWAction *Session::actionOf(const BWEntity &entity)
{
    return entity.action().get();
}

QString Session::importFile(const QString &path)
{
    // Only the folder part of this path is used. When it is null the import still runs, but its
    // copy is not remembered and cancel will not delete it.
    const QString inAssets = BWProject::currentAssetsPath(BWProject::lastPathComponent(path));
    QString copy;
    trackNewFiles(inAssets.isNull() ? QString() : QFileInfo(inAssets).absolutePath(),
                  [&] { copy = BWImageImport::importImage(path); });
    return copy;
}

void Session::trackNewFiles(const QString &folder, const std::function<void()> &work)
{
    const QDir::Filters files = QDir::Files | QDir::Hidden | QDir::System;
    // Names before and after the work are compared: with a.png before, and a.png and b.png after,
    // only b.png is remembered. A file that work overwrites was there before, so cancel leaves it
    // alone. Subfolders are not searched.
    const QStringList before = folder.isEmpty() ? QStringList() : QDir(folder).entryList(files);
    work();
    if (folder.isEmpty())
        return;
    for (const QString &name : QDir(folder).entryList(files)) {
        const QString path = QDir(folder).absoluteFilePath(name);
        // The second test keeps a path listed once when a file was removed and made again between
        // two runs.
        if (!before.contains(name) && !m_newFiles.contains(path))
            m_newFiles << path;
    }
}

void Session::cancel()
{
    // The object goes back first, so it no longer names the copies when they are deleted.
    m_saved->restore();
    for (const QString &file : std::as_const(m_newFiles))
        QFile::remove(file);
    // Emptied so that a second cancel does not delete a file made later under the same path.
    m_newFiles.clear();
}

QString Session::typeTitle() const
{
    return m_entity && m_entity->kind() == BWEntity::Kind::Button ? QStringLiteral("Button Type")
                                                                  : QStringLiteral("Link Type");
}

QString Session::chooseKind(int kindIndex, const std::function<bool(const QString &)> &pageExists)
{
    const QString page = actionPageName(kindIndex);
    // A non-null page also proves that kindIndex lies inside the table, which the dereference of
    // kindOfAction below depends on. Without a pageExists function, any page name is accepted.
    if (page.isNull() || !m_entity || (pageExists && !pageExists(page)))
        return {};
    // Off until setUpdateAction turns it on: selecting the initial kind then only answers its
    // page, and the object keeps its action with the values it has.
    if (m_updateAction)
        m_entity->setAction(BWAction::create(*BWAction::kindOfAction(kindIndex)));
    return page;
}

} // namespace bw::props
