#pragma once

#include "model/page.h"
#include "model/records.h"
#include "model/storedpaths.h"

#include "platform/archive/coding.h"
#include "platform/color.h"
#include "platform/notifications.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace bw::fields {
// The stored fields of a kind of record, declared once each (model/entity_p.h).
template<class Owner>
class Table;
} // namespace bw::fields

// What a link or a button does when the reader clicks it. Seven kinds, kept in one
// fixed table: the display name shown in the action chooser and the class name,
// which is stored in archives and in the application-wide settings and which
// publishing uses to tell the kinds apart.
//
// Actions are handed around as shared pointers and never copied by value: a
// go-to-page action observes page-order changes with its own address.
class BWAction : public bw::archive::Coding
{
public:
    BWAction() = default;
    ~BWAction() override = default;
    BWAction(const BWAction &) = delete;
    BWAction &operator=(const BWAction &) = delete;

    // The kinds of action; code that treats kinds differently switches over kind().
    // The archive keeps its class names (archiveClassName()).
    enum class Kind { Weblink, GotoPage, Email, PlayAudio, PlayVideo, OpenImage, DisplayMessage };
    virtual Kind kind() const = 0;

    // The table of kinds: 7 rows, "Web Link" / "BWWeblinkAction" first.
    static int numberOfActions();
    // The row's display name; "none" for an index of 7 or more (and for a negative one).
    static QString displayNameOfAction(int index);
    // The row's class name; "none" for an index of 7 or more (and for a negative one).
    static QString classNameOfAction(int index);
    // A new action of a kind given by its class name, with that kind's defaults;
    // nullptr when the name is not one of the seven.
    static BWActionPtr create(const QString &className);
    // A new action of that kind, with its defaults.
    static BWActionPtr create(Kind kind);
    // The row of a kind in the table, and the kind of a row (none outside the table).
    static int indexOfKind(Kind kind);
    static std::optional<Kind> kindOfAction(int index);

    // Where a media action's file is, as stored: in the project's assets folder, at a
    // web address, or (a play-video action only) a web video id.
    enum Source : int { AssetFile = 0, WebAddress = 1, WebVideoId = 2 };
    // One of Source; only the three media kinds use it.
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }

    // A new action of the same kind with its defaults, then initWithAction() from this one.
    BWActionPtr copy() const;
    // Copies the fields of the source, as its kind's table says (of the same kind;
    // another kind copies nothing).
    void initWithAction(const BWAction &source);

    // Remember this action's fields in the application-wide settings as the defaults of
    // the next new action of its kind, and recall them. Only web-link and go-to-page
    // actions remember anything. Saving the settings is left to the page object.
    virtual void saveConfig() {}
    virtual void loadConfig() {}
    // Hands out every file path the action holds (a media action's local file and its
    // copy; nothing for a web address), for reading or changing.
    virtual void forEachFile(const bw::stored::FileVisitor &) {}

    QStringList archiveClassChain() const override
    {
        return {archiveClassName(), QStringLiteral("BWAction"), QStringLiteral("NSObject")};
    }
    // The fields of the kind; the base stores no key of its own.
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

protected:
    // A new action of the same kind, with the defaults of a new action.
    virtual BWActionPtr makeNew() const = 0;
    // The stored fields of the action's kind (action.cpp): each declared once, for
    // copying, encoding and decoding. None by default.
    virtual const bw::fields::Table<BWAction> &kindFields() const;

    // Stored by the media kinds only.
    int m_type = 0;
};

class BWWeblinkAction : public BWAction
{
public:
    QString linkURL() const { return m_linkURL; }
    void setLinkURL(const QString &url) { m_linkURL = url; }
    QString target() const { return m_target; }
    void setTarget(const QString &target) { m_target = target; }

    // The address and target last remembered for web links.
    void loadConfig() override;
    void saveConfig() override;

    Kind kind() const override { return Kind::Weblink; }
    QString archiveClassName() const override { return QStringLiteral("BWWeblinkAction"); }

protected:
    BWActionPtr makeNew() const override { return std::make_shared<BWWeblinkAction>(); }
    const bw::fields::Table<BWAction> &kindFields() const override;

private:
    QString m_linkURL = QStringLiteral("http://");
    QString m_target = QStringLiteral("_blank");
};

// Jumps to a page. While the project changes its page order the action holds its
// target page and afterwards takes that page's new number, so it keeps pointing at
// the same page; when the page was removed it keeps its old number.
class BWGotoPageAction : public BWAction
{
public:
    BWGotoPageAction();
    ~BWGotoPageAction() override;

    // 1-based number of the target page.
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int number) { m_pageNumber = number; }
    // The target page held during a page-order change; nullptr otherwise.
    BWPagePtr page() const { return m_page.lock(); }
    void setPage(const BWPagePtr &page) { m_page = page; }

    // Sent on "BeginUpdatePageOrder": holds the page the number names in the current
    // project (page 1 for 0; none when the number is beyond the pages or negative).
    void beginUpdatePageOrder();
    // Sent on "EndUpdatePageOrder": takes the held page's new number when the page
    // is still in the book, then lets go of it.
    void endUpdatePageOrder();

    // The page number last remembered for go-to-page actions.
    void loadConfig() override;
    void saveConfig() override;

    Kind kind() const override { return Kind::GotoPage; }
    QString archiveClassName() const override { return QStringLiteral("BWGotoPageAction"); }

protected:
    BWActionPtr makeNew() const override { return std::make_shared<BWGotoPageAction>(); }
    const bw::fields::Table<BWAction> &kindFields() const override;

private:
    int m_pageNumber = 1;
    std::weak_ptr<BWPage> m_page;
    bw::ObserverGuard m_observers; // last: ends the observation before the fields go
};

class BWEmailAction : public BWAction
{
public:
    QString email() const { return m_email; }
    void setEmail(const QString &email) { m_email = email; }

    Kind kind() const override { return Kind::Email; }
    QString archiveClassName() const override { return QStringLiteral("BWEmailAction"); }

protected:
    BWActionPtr makeNew() const override { return std::make_shared<BWEmailAction>(); }
    const bw::fields::Table<BWAction> &kindFields() const override;

private:
    QString m_email = QStringLiteral("");
};

class BWPlayAudioAction : public BWAction
{
public:
    // The sound file (type 0) or its web address.
    QString audioURL() const { return m_audioURL; }
    void setAudioURL(const QString &url) { m_audioURL = url; }
    // The copy in the project's assets folder.
    QString assetsPath() const { return m_assetsPath; }
    void setAssetsPath(const QString &path) { m_assetsPath = path; }

    void forEachFile(const bw::stored::FileVisitor &visit) override;
    Kind kind() const override { return Kind::PlayAudio; }
    QString archiveClassName() const override { return QStringLiteral("BWPlayAudioAction"); }

protected:
    BWActionPtr makeNew() const override { return std::make_shared<BWPlayAudioAction>(); }
    const bw::fields::Table<BWAction> &kindFields() const override;

private:
    QString m_audioURL = QStringLiteral("");
    QString m_assetsPath = QStringLiteral("");
};

class BWPlayVideoAction : public BWAction
{
public:
    // The video file (type 0), its web address (type 1) or a web video id (type 2).
    QString videoURL() const { return m_videoURL; }
    void setVideoURL(const QString &url) { m_videoURL = url; }
    QString assetsPath() const { return m_assetsPath; }
    void setAssetsPath(const QString &path) { m_assetsPath = path; }
    // Size of the player.
    unsigned int width() const { return m_width; }
    void setWidth(unsigned int width) { m_width = width; }
    unsigned int height() const { return m_height; }
    void setHeight(unsigned int height) { m_height = height; }

    // "<project>/assets/videos/<name of videoURL without extension>.mp4": where the
    // converted copy of a local video lies. Null without a current project or when
    // videoURL names no file.
    QString pathForConverted() const;
    // The file name, in the project's assets/videos folder, that the conversion of the
    // local video settled on (a free "1_<name>.mp4" when the name was taken); its poster
    // lies beside it. Null when nothing was recorded (actions of earlier books), which
    // then go by pathForConverted().
    QString convertedFile() const { return m_convertedFile; }
    // Records a conversion's destination (a path in the assets/videos folder) by its
    // file name; a null or empty path clears the record.
    void setConvertedFile(const QString &destination);
    // Where the converted video lies: the recorded file in the current project's
    // assets/videos folder, else pathForConverted().
    QString convertedPath() const;

    void forEachFile(const bw::stored::FileVisitor &visit) override;
    Kind kind() const override { return Kind::PlayVideo; }
    QString archiveClassName() const override { return QStringLiteral("BWPlayVideoAction"); }

protected:
    BWActionPtr makeNew() const override { return std::make_shared<BWPlayVideoAction>(); }
    const bw::fields::Table<BWAction> &kindFields() const override;

private:
    QString m_videoURL = QStringLiteral("");
    QString m_assetsPath = QStringLiteral("");
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    QString m_convertedFile;
};

class BWOpenImageAction : public BWAction
{
public:
    // The picture file (type 0) or its web address.
    QString imageURL() const { return m_imageURL; }
    void setImageURL(const QString &url) { m_imageURL = url; }
    QString assetsPath() const { return m_assetsPath; }
    void setAssetsPath(const QString &path) { m_assetsPath = path; }
    // Colour of the window around the picture; nullopt is none.
    std::optional<bw::Color> windowColor() const { return m_windowColor; }
    void setWindowColor(const std::optional<bw::Color> &color) { m_windowColor = color; }

    void forEachFile(const bw::stored::FileVisitor &visit) override;
    Kind kind() const override { return Kind::OpenImage; }
    QString archiveClassName() const override { return QStringLiteral("BWOpenImageAction"); }

protected:
    BWActionPtr makeNew() const override { return std::make_shared<BWOpenImageAction>(); }
    const bw::fields::Table<BWAction> &kindFields() const override;

private:
    QString m_imageURL = QStringLiteral("");
    QString m_assetsPath = QStringLiteral("");
    std::optional<bw::Color> m_windowColor = bw::Color::calibratedWhite(0.5);
};

class BWDisplayMessageAction : public BWAction
{
public:
    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }
    unsigned int popupWidth() const { return m_popupWidth; }
    void setPopupWidth(unsigned int width) { m_popupWidth = width; }
    unsigned int popupHeight() const { return m_popupHeight; }
    void setPopupHeight(unsigned int height) { m_popupHeight = height; }
    // Show the message while the pointer is over the object.
    bool hover() const { return m_hover; }
    void setHover(bool hover) { m_hover = hover; }
    // Colour of the message window; nullopt is none.
    std::optional<bw::Color> windowColor() const { return m_windowColor; }
    void setWindowColor(const std::optional<bw::Color> &color) { m_windowColor = color; }

    Kind kind() const override { return Kind::DisplayMessage; }
    QString archiveClassName() const override { return QStringLiteral("BWDisplayMessageAction"); }

protected:
    BWActionPtr makeNew() const override { return std::make_shared<BWDisplayMessageAction>(); }
    const bw::fields::Table<BWAction> &kindFields() const override;

private:
    QString m_message = QStringLiteral("");
    unsigned int m_popupWidth = 680;
    unsigned int m_popupHeight = 500;
    bool m_hover = false;
    std::optional<bw::Color> m_windowColor = bw::Color::calibratedWhite(0.5);
};
