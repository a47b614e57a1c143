#pragma once
// The spine shadow set page by page: the book's pages, each with its shadow flag,
// and a check-all state over them. Facing pages move in step: a page's change
// also changes the page that faces it on the same spread (page 1 stands alone,
// then 2 and 3, 4 and 5 ... face each other). Pages are changed in place; there
// is no cancel. The dialog is a modal request, so tests script it.

#include "editor/core/requests.h"

#include <QObject>

#include <vector>

class BWProject;

class BWPageShadowSetting : public QObject, public BWDialogRequest<BWPageShadowSetting>
{
    Q_OBJECT
public:
    // Takes the project's pages (held, not copied) and sets checkAll from them.
    explicit BWPageShadowSetting(BWProject *project);
    QString windowName() const override { return QStringLiteral("BWPageShadowSetting"); }

    const std::vector<BWPagePtr> &pages() const;
    int pageCount() const { return int(pages().size()); }

    // 1 every page has its shadow (also with no pages), 0 none has, -1 some have.
    int checkAll() const { return m_checkAll; }
    // Sets checkAll from the pages.
    void updateCheckState();
    // The check-all box was changed to value: -1 (a click that would show mixed)
    // becomes 1, or 0 when it was 1; then every page follows (1 on, else off).
    void setCheckAll(int value);

    bool pageShadow(int index) const;
    // Sets the page's flag; the facing page follows.
    void setPageShadow(int index, bool on);

    // The index of the page that faces the page at index, -1 when it stands alone.
    static int partnerIndex(int index, int count);

signals:
    // checkAll or a page's flag changed.
    void changed();

private:
    void pageChanged(int index);

    BWProject *m_project;
    int m_checkAll = 1;
};
