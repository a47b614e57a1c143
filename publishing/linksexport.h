#pragma once

#include "publishing/export.h"

#include "model/records.h"

#include <QStringList>

class QXmlStreamWriter;

// What a click does, as attributes of a link, button or video element, with the
// action's local media files copied into the viewer folder.
class BWFlashActionsExport
{
public:
    // Writes the action's attributes (none without an action) and answers the text a
    // display-message action puts into the element (null for every other action).
    // Attributes named in `taken` are already on the element and are not written again
    // (an element may carry each attribute once).
    static QString exportAction(const BWAction *action, QXmlStreamWriter &xml, const BWProject &project,
                                const QStringList &taken = {});
    // Appends the local media file the action copies (its sound, video or picture), named
    // by owner.
    static void sourceFiles(const BWAction *action, const QString &owner, std::vector<BWSourceFile> &files);
};

// Writes data/hotlinks.xml: every link placed on its page, with its look and action.
class BWFlashWeblinkExport : public BWExport
{
    Q_OBJECT
public:
    explicit BWFlashWeblinkExport(BWProject *project) : BWExport(project, 1) {}
    bool doExport() override;
    void sourceFiles(std::vector<BWSourceFile> &files) const override;
    void writeLink(QXmlStreamWriter &xml, const BWLink &link) const;
};

// Writes data/buttons.xml and copies the button pictures.
class BWFlashButtonExport : public BWExport
{
    Q_OBJECT
public:
    explicit BWFlashButtonExport(BWProject *project) : BWExport(project, 1) {}
    bool doExport() override;
    void sourceFiles(std::vector<BWSourceFile> &files) const override;
    void writeLink(QXmlStreamWriter &xml, const BWButton &button) const;
};
