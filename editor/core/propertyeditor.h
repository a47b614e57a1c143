#pragma once
// The widget-free side of the property editor of one page object: the names by which its
// pages are found, the action chooser's state, the checks every page runs before the
// editor may close (with the alert text and the field that takes the focus), what a page
// stores on a good check, and the session that can put the object back as it was on
// Cancel, files chosen meanwhile included. The pages in editor/ are thin views over it.

#include "model/records.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace bw::props {

// The property page of an object: its class name followed by "PropertyView".
QString propertyPageName(const BWEntity &entity);
// The action page of the kind at an index of the action table: the kind's class name
// followed by "View"; null outside the table (no kind selected).
QString actionPageName(int kindIndex);
// The index in the action table of an action's kind (its class name compared with the
// seven kinds, first match); -1 for no action or another class.
int actionKindIndex(const BWAction *action);

// "%2.0f%%" of the value times 100 (0.05 gives " 5%").
QString percentText(double value);

// A failed check: the one-button alert's text and the name of the field that takes the focus.
struct Problem
{
    QString message;
    QString field;
    QString informative = {}; // what the alert says below the message; usually nothing
    bool operator==(const Problem &) const = default;
};
using Check = std::optional<Problem>;

// Button: an icon file must exist.
Check checkButton(const BWButton &button);
// Sound: its file must exist.
Check checkAudio(const BWAudio &audio);
// Gallery: at least one picture.
Check checkGallery(const BWGallery &gallery);
// The action of a link or button, by kind: web and e-mail addresses must not be empty, a
// local sound or picture must exist, a sound or picture address must not be empty, a local
// video must exist and a video address must not be empty. A go-to-page and a message
// action always pass, and so does a web video id (its page checks it with the service).
Check checkAction(const BWAction &action);

// The rollover list: item 0 "none", 1 "zoom", 2 "light".
int rolloverItem(const QString &rollover);
QString rolloverValue(int item);
// The web link's target list: item 0 a new window ("_blank"), 1 the same one ("_self").
// Null target: no item (the list keeps its own choice).
std::optional<int> targetItem(const QString &target);
QString targetValue(int item);

// The hint under the source field of a sound, picture or video action for its source type.
QString sourceExplainText(const BWAction &action);
// The example address of a media file on the program's web site.
QString exampleAddress(const QString &fileName);

// Where a gallery picture's thumbnail and its text go in a row (x, y, w, h), for a picture
// of the given size (an invalid size: no picture). A landscape picture is 50 wide, any
// other takes the row's height; the last 50 points hold the "..." button.
struct GalleryCellLayout
{
    QRect thumbnail; // empty without a picture
    QRect text;
    QRect button;
};
GalleryCellLayout galleryCellLayout(const QRect &cell, const QSize &picture);

// The gallery's picture list as the page edits it: every change that adds or moves
// pictures replaces the list, so the gallery's view rebuilds its preview.
class GalleryList
{
public:
    explicit GalleryList(BWGallery &gallery) : m_gallery(gallery) {}
    int count() const;
    // Appends one picture per file, in order (the files are already imported).
    void add(const QStringList &files);
    // Takes out the picture of a row; false outside the list.
    bool remove(int row);
    // Exchanges a picture with the one before or after it; the row it went to, or the
    // row itself when it could not move.
    int moveUp(int row);
    int moveDown(int row);
    // Gives a row's picture another (imported) file; the list stays the same object.
    bool replace(int row, const QString &file);

private:
    BWGallery &m_gallery;
};

// One opening of the property editor: what the object was when it opened, and the files
// the pages copied into the assets folder since. Cancel puts the object back exactly as it
// was (frame, fields, action and its values, the gallery's pictures) and deletes the copies
// that did not exist before, which nothing names any longer.
class Session
{
public:
    explicit Session(BWEntityPtr entity);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const BWEntityPtr &entity() const { return m_entity; }
    // Copies a file into the current project's assets folder (the picture importer) and
    // answers the copy's path; a copy that was not there before is remembered.
    QString importFile(const QString &path);
    // Runs work and remembers the files that appeared in folder meanwhile as copies made
    // during this opening (a conversion's video and poster, for one).
    void trackNewFiles(const QString &folder, const std::function<void()> &work);
    // The copies made during this opening.
    const QStringList &newFiles() const { return m_newFiles; }
    // Puts the object back and deletes the copies made during this opening.
    void cancel();

    // The action chooser: the label of its list, and whether choosing a kind replaces
    // the action (not while the editor selects the kind of the action the object has).
    QString typeTitle() const;
    int initialKind() const { return actionKindIndex(m_entity ? actionOf(*m_entity) : nullptr); }
    // A kind was chosen: outside the initial selection the object gets a new action of
    // that kind with the kind's defaults. Answers the kind's page name; null, and the
    // action untouched, when no kind is chosen or pageExists knows no such page.
    QString chooseKind(int kindIndex, const std::function<bool(const QString &)> &pageExists = {});
    void setUpdateAction(bool on) { m_updateAction = on; }

private:
    static const BWAction *actionOf(const BWEntity &entity);
    struct Saved;
    BWEntityPtr m_entity;
    std::unique_ptr<Saved> m_saved;
    QStringList m_newFiles;
    bool m_updateAction = false;
};

} // namespace bw::props
