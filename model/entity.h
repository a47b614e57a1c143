#pragma once

#include "model/action.h"
#include "model/page.h"
#include "model/records.h"
#include "model/storedpaths.h"

#include "platform/archive/coding.h"
#include "platform/color.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace bw::archive {
class ClassRegistry;
}

// Registers every record class of page objects, gallery pictures, actions,
// bookmarks and contents nodes under its stored class name.
void registerEntityArchiveClasses(bw::archive::ClassRegistry &registry);

// A page object: something placed on a two-page spread, with an optional click
// action.
//
// `pageNumber` is the number of the spread's left page (0 for the first spread,
// then 2, 4, ...; a sound keeps the number of its own page). `frame` is in
// fractions: x and width of the whole spread's width, y and height of the page
// height, y from the top edge; an object whose x + width is at least 0.5 lies on
// the right page. The frame is kept at single precision, as publishing computes
// with it.
//
// Objects are handed around as shared pointers and never copied by value; copy()
// makes a new object of the same kind.
class BWEntity : public bw::archive::Coding
{
public:
    BWEntity() = default;
    ~BWEntity() override = default;
    BWEntity(const BWEntity &) = delete;
    BWEntity &operator=(const BWEntity &) = delete;

    // The kinds of page object. Code that treats kinds differently switches over
    // kind(), so that the compiler names every place a new kind must go; the archive
    // keeps its class names (archiveClassName()).
    enum class Kind { Link, Button, Video, Audio, Gallery };
    virtual Kind kind() const = 0;

    // A new object of the same kind with that kind's defaults (a button copies its
    // default icon into the assets folder), then initWithEntity() from this one.
    // The copy's name stays "noname".
    BWEntityPtr copy() const;
    // Copies from the source: a copy of its action (when it has one), pageNumber
    // and frame; and the fields of its kind when the source is of the same kind (as
    // that kind's table says).
    void initWithEntity(const BWEntity &source);
    // Sent by the editor after it deleted the object.
    virtual void remove() {}
    // Remember this object's look and action in the application-wide settings as the
    // defaults of the next new object of its kind, and recall them into a new object.
    // Links and buttons remember; the other kinds do nothing.
    virtual void saveConfig() {}
    virtual void loadConfig() {}
    // Hands out every file path the object and its action hold (the ones stored in
    // archives), for reading or changing.
    virtual void forEachFile(const bw::stored::FileVisitor &visit);

    BWActionPtr action() const { return m_action; }
    // Holds the action (not a copy).
    virtual void setAction(BWActionPtr action);
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int number) { m_pageNumber = number; }
    QRectF frame() const { return m_frame; }
    // Rounds each of x, y, width and height to single precision.
    void setFrame(const QRectF &frame);
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // The object's page, held only while the project changes its page order.
    BWPagePtr page() const { return m_page.lock(); }
    void setPage(const BWPagePtr &page) { m_page = page; }

    QStringList archiveClassChain() const override
    {
        return {archiveClassName(), QStringLiteral("BWEntity"), QStringLiteral("NSObject")};
    }
    // The fields every object has, then those of its kind.
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

protected:
    // A new object of the same kind, with the defaults of a new object.
    virtual BWEntityPtr makeNew() const = 0;
    // The stored fields of the object's kind (entity.cpp), after those every object
    // has: each declared once, for copying, encoding and decoding. None by default.
    virtual const bw::fields::Table<BWEntity> &kindFields() const;
    // Sets the action field alone.
    void storeAction(BWActionPtr action) { m_action = std::move(action); }

private:
    // name, pageNumber, frame and action.
    static const bw::fields::Table<BWEntity> &entityFields();

    BWActionPtr m_action;
    int m_pageNumber = 0;
    QString m_name = QStringLiteral("noname");
    QRectF m_frame;
    std::weak_ptr<BWPage> m_page;
};

// A clickable area. A new link opens a web address.
class BWLink : public BWEntity
{
public:
    // A new link with a web-link action, coloured as the current project's book
    // settings say (both colours, both opacities and the text of a new link).
    BWLink();

    double overOpacity() const { return m_overOpacity; }
    void setOverOpacity(double opacity) { m_overOpacity = opacity; }
    double outOpacity() const { return m_outOpacity; }
    void setOutOpacity(double opacity) { m_outOpacity = opacity; }
    // Fill while the pointer is over the link; nullopt is none.
    std::optional<bw::Color> overColor() const { return m_overColor; }
    void setOverColor(const std::optional<bw::Color> &color) { m_overColor = color; }
    // Fill otherwise; nullopt is none.
    std::optional<bw::Color> outColor() const { return m_outColor; }
    void setOutColor(const std::optional<bw::Color> &color) { m_outColor = color; }
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    bool enableClickSound() const { return m_enableClickSound; }
    void setEnableClickSound(bool on) { m_enableClickSound = on; }

    // Takes both colours, both opacities and the text last remembered, a new action of the
    // remembered class (when that names an action class), then lets the action recall its
    // own defaults.
    void loadConfig() override;
    // Remembers both colours, both opacities, the text and the action's class, lets the
    // action remember its fields, and saves the application-wide settings.
    void saveConfig() override;

    Kind kind() const override { return Kind::Link; }
    QString archiveClassName() const override { return QStringLiteral("BWLink"); }

protected:
    BWEntityPtr makeNew() const override { return std::make_shared<BWLink>(); }
    const bw::fields::Table<BWEntity> &kindFields() const override;

private:
    double m_overOpacity = 0.0;
    double m_outOpacity = 0.0;
    std::optional<bw::Color> m_overColor;
    std::optional<bw::Color> m_outColor;
    QString m_text;
    bool m_enableClickSound = true;
};

// A picture with a text. Its icon follows the kind of its action while it is one
// of the seven default pictures; a picture the user chose stays whatever the action.
class BWButton : public BWEntity
{
public:
    // A new button: the default icon "openlink.png" with a web-link action, its
    // picture copied into the current project's assets folder.
    BWButton();

    // The button's picture.
    QString iconPath() const { return m_iconPath; }
    void setIconPath(const QString &path) { m_iconPath = path; }
    // The copy of the picture in the project's assets folder.
    QString assetsPath() const { return m_assetsPath; }
    void setAssetsPath(const QString &path) { m_assetsPath = path; }
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    // A plain picture without action: its icon never follows the action.
    bool noAction() const { return m_noAction; }
    void setNoAction(bool on) { m_noAction = on; }
    // The roll-over effect's name ("none" for none).
    QString rollover() const { return m_rollover; }
    void setRollover(const QString &rollover) { m_rollover = rollover; }

    // Holds the action and, when it is one, updates the icon.
    void setAction(BWActionPtr action) override;
    // With a default icon and noAction off: the icon becomes the default picture of
    // the action's kind, copied into the assets folder. A custom icon stays.
    void updateIcon();
    // Whether the icon's file name is none of the seven default picture names.
    bool isCustomIcon() const;
    // Points the icon at the bundle's "openlink.png" (no copy is made).
    void setDefaultIcon();

    // The default picture's file name of an action class ("openlink.png" for
    // "BWWeblinkAction" ...); null for any other name.
    static QString defaultIconName(const QString &actionClassName);
    // Whether a file name is one of the seven default picture names.
    static bool isDefaultIconName(const QString &fileName);

    // Takes a new action of the class last remembered for buttons (when that names an
    // action class; the icon follows it), then lets the action recall its own defaults.
    void loadConfig() override;
    // Remembers the action's class, lets the action remember its fields, and saves the
    // application-wide settings.
    void saveConfig() override;

    void forEachFile(const bw::stored::FileVisitor &visit) override;
    Kind kind() const override { return Kind::Button; }
    QString archiveClassName() const override { return QStringLiteral("BWButton"); }

protected:
    BWEntityPtr makeNew() const override { return std::make_shared<BWButton>(); }
    const bw::fields::Table<BWEntity> &kindFields() const override;

private:
    QString m_iconPath;
    QString m_assetsPath;
    QString m_text = QStringLiteral("button");
    bool m_noAction = false;
    QString m_rollover = QStringLiteral("none");
};

// A video: a local file, converted to MP4 on import unless convertEnable is off,
// or the id of a video of the web video service.
class BWVideo : public BWEntity
{
public:
    bool autoPlay() const { return m_autoPlay; }
    void setAutoPlay(bool on) { m_autoPlay = on; }
    bool autoRepeat() const { return m_autoRepeat; }
    void setAutoRepeat(bool on) { m_autoRepeat = on; }
    // Show the player's control bar.
    bool showControl() const { return m_showControl; }
    void setShowControl(bool on) { m_showControl = on; }
    // A video of the web video service: videoFile holds its id.
    bool isYouTube() const { return m_isYouTube; }
    void setIsYouTube(bool on) { m_isYouTube = on; }
    // Convert the file to MP4 on import.
    bool convertEnable() const { return m_convertEnable; }
    void setConvertEnable(bool on) { m_convertEnable = on; }
    // The video's file path, or the web video id.
    QString videoFile() const { return m_videoFile; }
    void setVideoFile(const QString &file) { m_videoFile = file; }
    // The copy of the file in the assets folder; null when none.
    QString assetsPath() const { return m_assetsPath; }
    void setAssetsPath(const QString &path) { m_assetsPath = path; }

    // The file name, in the project's assets/videos folder, under which the video was
    // last imported (converted or copied); its poster lies beside it with the extension
    // "jpg". The importer may have given it a free name ("1_<name>") when the wanted
    // one was taken. Null when nothing was recorded (videos of earlier books), which
    // then go by pathForDest().
    QString importedFile() const { return m_importedFile; }
    // Records an import's destination (a path in the assets/videos folder): its file
    // name, and the path as assetsPath. A null or empty path clears the record.
    void setImportedFile(const QString &destination);

    // Where an imported video goes: "<project>/assets/videos/<name>.mp4" with the
    // name of videoFile without its extension when converting, else
    // "<project>/assets/videos/<name>" with the full name. Null without a current
    // project or when videoFile names no file.
    QString pathForDest() const;
    // Where the video's imported file lies: the recorded file in the current project's
    // assets/videos folder, else pathForDest().
    QString importedPath() const;
    // Where the imported video's poster lies: importedPath() with the extension "jpg";
    // null when importedPath() is.
    QString importedPosterPath() const;
    // The name of the poster beside a video file: its file name with the extension
    // replaced by "jpg" ("clip.mp4" gives "clip.jpg"); null when the path names no file.
    static QString posterNameFor(const QString &videoPath);

    void forEachFile(const bw::stored::FileVisitor &visit) override;
    Kind kind() const override { return Kind::Video; }
    QString archiveClassName() const override { return QStringLiteral("BWVideo"); }

protected:
    BWEntityPtr makeNew() const override { return std::make_shared<BWVideo>(); }
    const bw::fields::Table<BWEntity> &kindFields() const override;

private:
    bool m_autoPlay = false;
    bool m_autoRepeat = false;
    bool m_showControl = true;
    bool m_isYouTube = false;
    bool m_convertEnable = true;
    QString m_videoFile = QStringLiteral("");
    QString m_assetsPath;
    QString m_importedFile;
};

// A sound that plays with its page. Its pageNumber is that of its own page.
class BWAudio : public BWEntity
{
public:
    QString audioFile() const { return m_audioFile; }
    void setAudioFile(const QString &file) { m_audioFile = file; }
    // The copy of the sound in the assets folder.
    QString assetsPath() const { return m_assetsPath; }
    void setAssetsPath(const QString &path) { m_assetsPath = path; }
    bool repeat() const { return m_repeat; }
    void setRepeat(bool on) { m_repeat = on; }
    // Show a player bar.
    bool controlBar() const { return m_controlBar; }
    void setControlBar(bool on) { m_controlBar = on; }

    void forEachFile(const bw::stored::FileVisitor &visit) override;
    Kind kind() const override { return Kind::Audio; }
    QString archiveClassName() const override { return QStringLiteral("BWAudio"); }

protected:
    BWEntityPtr makeNew() const override { return std::make_shared<BWAudio>(); }
    const bw::fields::Table<BWEntity> &kindFields() const override;

private:
    QString m_audioFile = QStringLiteral("");
    QString m_assetsPath = QStringLiteral("");
    bool m_repeat = false;
    bool m_controlBar = false;
};

// One picture of a gallery.
class BWGalleryPicture : public bw::archive::Coding
{
public:
    BWGalleryPicture() = default;
    BWGalleryPicture(const BWGalleryPicture &) = delete;
    BWGalleryPicture &operator=(const BWGalleryPicture &) = delete;

    // The picture file.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    // The web address opened when the picture is clicked.
    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    // Editing state of the gallery editor; never stored, never copied.
    bool canSelect() const { return m_canSelect; }
    void setCanSelect(bool on) { m_canSelect = on; }

    // A new picture with the same fileName and url.
    BWGalleryPicturePtr copy() const;
    // Hands out the picture's file path.
    void forEachFile(const bw::stored::FileVisitor &visit) { visit(m_fileName); }

    QString archiveClassName() const override { return QStringLiteral("BWGalleryPicture"); }
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

private:
    // fileName and url (entity.cpp).
    static const bw::fields::Table<BWGalleryPicture> &fields();

    QString m_fileName = QStringLiteral("");
    QString m_url = QStringLiteral("");
    bool m_canSelect = false;
};

// A slide show of pictures.
class BWGallery : public BWEntity
{
public:
    // The pictures in showing order. A copied gallery shares the picture records.
    std::vector<BWGalleryPicturePtr> &imageList() { return m_imageList; }
    const std::vector<BWGalleryPicturePtr> &imageList() const { return m_imageList; }
    void setImageList(std::vector<BWGalleryPicturePtr> list) { m_imageList = std::move(list); }
    // Seconds each picture stays.
    float duration() const { return m_duration; }
    void setDuration(float seconds) { m_duration = seconds; }
    bool showBackground() const { return m_showBackground; }
    void setShowBackground(bool on) { m_showBackground = on; }
    // nullopt is none.
    std::optional<bw::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<bw::Color> &color) { m_backgroundColor = color; }

    void forEachFile(const bw::stored::FileVisitor &visit) override;
    Kind kind() const override { return Kind::Gallery; }
    QString archiveClassName() const override { return QStringLiteral("BWGallery"); }

protected:
    BWEntityPtr makeNew() const override { return std::make_shared<BWGallery>(); }
    const bw::fields::Table<BWEntity> &kindFields() const override;

private:
    std::vector<BWGalleryPicturePtr> m_imageList;
    float m_duration = 3.0f;
    bool m_showBackground = false;
    std::optional<bw::Color> m_backgroundColor = bw::Color::calibratedWhite(0.0);
};
