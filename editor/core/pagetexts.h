#pragma once
// The texts of the shown spread's pages, as the page text window edits them: the
// text a page carries for the book's search (read from the PDF page, or typed).
// A change goes into the page at once and marks the book changed.

#include "model/records.h"

#include <QObject>
#include <QPointer>

class BWEditorController;

class BWPageTexts : public QObject
{
    Q_OBJECT
public:
    enum Side { Left = 0, Right = 1 };

    explicit BWPageTexts(BWEditorController *editor, QObject *parent = nullptr);

    // The page on that side of the shown spread; none where the spread has no page.
    BWPagePtr page(Side side) const;
    // "Page N" for the page on that side (N counted from 1); empty without a page.
    QString label(Side side) const;
    // The page's text; empty without a page.
    QString text(Side side) const;
    // Gives the page on that side the text and marks the book changed when it differs.
    void setText(Side side, const QString &text);

signals:
    // The spread changed: other pages, or none.
    void pagesChanged();

private:
    QPointer<BWEditorController> m_editor;
};
