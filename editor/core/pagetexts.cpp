/*
 * Answers from the editor's current spread on each call and keeps no page of its own, so a spread
 * change needs only the pagesChanged signal to make a view ask again.
 */
#include "pagetexts.h"

#include "editor/core/editorcontroller.h"
#include "model/page.h"
#include "model/project.h"

BWPageTexts::BWPageTexts(BWEditorController *editor, QObject *parent) : QObject(parent), m_editor(editor)
{
    if (m_editor)
        connect(m_editor, &BWEditorController::spreadChanged, this, &BWPageTexts::pagesChanged);
}

BWPagePtr BWPageTexts::page(Side side) const
{
    if (!m_editor)
        return nullptr;
    return side == Left ? m_editor->leftPage() : m_editor->rightPage();
}

QString BWPageTexts::label(Side side) const
{
    if (!page(side))
        return {};
    // With a left index of 4 the sides read "Page 4" and "Page 5".
    return tr("Page %1").arg(m_editor->leftPageIndex() + (side == Left ? 0 : 1));
}

QString BWPageTexts::text(Side side) const
{
    const BWPagePtr shown = page(side);
    return shown ? shown->pdfContentString() : QString();
}

void BWPageTexts::setText(Side side, const QString &text)
{
    const BWPagePtr shown = page(side);
    // Setting the same text again must not mark the book changed.
    if (!shown || shown->pdfContentString() == text)
        return;
    shown->setPdfContentString(text);
    if (BWProject *project = m_editor->project())
        project->setIsChanged(true);
}
