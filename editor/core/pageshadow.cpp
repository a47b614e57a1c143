/*
 * Keeps the gutter shadow of facing pages equal and sums up all pages in one check state. Both
 * setters change a page first and then call pageChanged(), which recomputes the state and passes
 * the new value on to the facing page. The partnerUpdate flag, shared by all instances, ends that
 * passing on after one step.
 */
#include "pageshadow.h"

#include "model/page.h"
#include "model/project.h"

namespace {
// Set while a facing page is being changed, so that its own change does not come back.
bool partnerUpdate = false;
} // namespace

BWPageShadowSetting::BWPageShadowSetting(BWProject *project) : m_project(project)
{
    updateCheckState();
}

const std::vector<BWPagePtr> &BWPageShadowSetting::pages() const
{
    static const std::vector<BWPagePtr> none;
    return m_project ? m_project->pages() : none;
}

void BWPageShadowSetting::updateCheckState()
{
    int on = 0;
    for (const BWPagePtr &page : pages())
        on += page->gutterShadow() ? 1 : 0;
    const int count = pageCount();
    // Mixed pages give -1. The full count is tested first, so a book without pages (0 of 0) counts
    // as checked.
    const int state = on == count ? 1 : on == 0 ? 0 : -1;
    if (state != m_checkAll) {
        m_checkAll = state;
        emit changed();
    }
}

void BWPageShadowSetting::setCheckAll(int value)
{
    // -1 asks for a toggle: all on turns off, while off or mixed turns on.
    if (value == -1)
        value = m_checkAll == 1 ? 0 : 1;
    m_checkAll = value;
    const bool on = value == 1;
    for (int i = 0; i < pageCount(); ++i) {
        // Also skips a page that was just set as the partner of the one before it.
        if (pages()[size_t(i)]->gutterShadow() == on)
            continue;
        pages()[size_t(i)]->setGutterShadow(on);
        pageChanged(i);
    }
    emit changed();
}

bool BWPageShadowSetting::pageShadow(int index) const
{
    return index >= 0 && index < pageCount() && pages()[size_t(index)]->gutterShadow();
}

void BWPageShadowSetting::setPageShadow(int index, bool on)
{
    if (index < 0 || index >= pageCount() || pages()[size_t(index)]->gutterShadow() == on)
        return;
    pages()[size_t(index)]->setGutterShadow(on);
    pageChanged(index);
    emit changed();
}

int BWPageShadowSetting::partnerIndex(int index, int count)
{
    if (index <= 0 || index >= count)
        return -1;
    // Index 0 stands alone; after it indexes 1 and 2 (pages 2 and 3) face each other, then 3 and
    // 4. In a book of 4 pages, index 3 would face index 4, which doesn't exist, so it gets -1.
    const int pageNumber = index + 1;
    const int partner = pageNumber % 2 == 1 ? index - 1 : index + 1;
    return partner <= 0 || partner >= count ? -1 : partner;
}

void BWPageShadowSetting::pageChanged(int index)
{
    updateCheckState();
    if (partnerUpdate)
        return;
    const int partner = partnerIndex(index, pageCount());
    if (partner < 0)
        return;
    const bool on = pages()[size_t(index)]->gutterShadow();
    if (pages()[size_t(partner)]->gutterShadow() == on)
        return;
    partnerUpdate = true;
    pages()[size_t(partner)]->setGutterShadow(on);
    // Called for the check state alone: the flag makes it return before looking for a partner.
    pageChanged(partner);
    partnerUpdate = false;
}
