#pragma once
// The page text window: beside the main window, the text of each page of the shown
// spread (what the book's search finds), to read and to correct. It follows the
// spread; what is typed goes into the page at once.

#include "editor/core/pagetexts.h"

#include <QWidget>

class BWEditorController;
class QLabel;
class QPlainTextEdit;

class BWPDFContentEditor : public QWidget
{
    Q_OBJECT
public:
    explicit BWPDFContentEditor(BWEditorController *editor, QWidget *parent = nullptr);

    // The text field of a side of the spread.
    QPlainTextEdit *textField(BWPageTexts::Side side) const { return m_fields[side]; }
    QLabel *pageLabel(BWPageTexts::Side side) const { return m_labels[side]; }

private:
    void reload();

    BWPageTexts m_texts;
    QWidget *m_columns[2] = {};
    QLabel *m_labels[2] = {};
    QPlainTextEdit *m_fields[2] = {};
    QLabel *m_noPage = nullptr;
    bool m_reloading = false;
};
