/*
 * Keeps two text fields in step with the pages that BWPageTexts gives for the spread. Typing goes
 * from a field through m_texts.setText() into the page; pagesChanged comes back through reload(),
 * which fills both columns again. The m_reloading flag separates the two directions. The arrays
 * are indexed by side, and the same number is cast to BWPageTexts::Side.
 */
#include "pagetextwindow.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

BWPDFContentEditor::BWPDFContentEditor(BWEditorController *editor, QWidget *parent)
    : QWidget(parent, Qt::Window), m_texts(editor)
{
    setObjectName(QStringLiteral("BWPDFContentEditor"));
    setWindowTitle(tr("Page Text"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    auto *hint = new QLabel(tr("The text of each page is what the book's search finds."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);
    const char *names[2] = {"leftText", "rightText"};
    for (int side = 0; side < 2; ++side) {
        m_columns[side] = new QWidget(this);
        auto *column = new QVBoxLayout(m_columns[side]);
        column->setContentsMargins(0, 0, 0, 0);
        m_labels[side] = new QLabel(m_columns[side]);
        QFont bold = m_labels[side]->font();
        bold.setBold(true);
        m_labels[side]->setFont(bold);
        m_fields[side] = new QPlainTextEdit(m_columns[side]);
        m_fields[side]->setObjectName(QString::fromLatin1(names[side]));
        m_fields[side]->setTabChangesFocus(true);
        m_labels[side]->setBuddy(m_fields[side]);
        column->addWidget(m_labels[side]);
        column->addWidget(m_fields[side], 1);
        columns->addWidget(m_columns[side], 1);
        const auto which = BWPageTexts::Side(side);
        // The side is captured by value, as the loop is over when the signal comes. Text set by
        // reload() is not written back.
        connect(m_fields[side], &QPlainTextEdit::textChanged, this, [this, which] {
            if (!m_reloading)
                m_texts.setText(which, m_fields[which]->toPlainText());
        });
    }
    m_noPage = new QLabel(tr("The book has no pages yet."), this);
    m_noPage->setAlignment(Qt::AlignCenter);
    m_noPage->setEnabled(false);
    columns->addWidget(m_noPage, 1);
    layout->addLayout(columns, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    layout->addWidget(buttons);
    auto *closeKey = new QShortcut(QKeySequence::Close, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    // A plain QWidget, unlike QDialog, does not close on Escape by itself.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    connect(&m_texts, &BWPageTexts::pagesChanged, this, &BWPDFContentEditor::reload);
    resize(640, 420);
    reload();
}

void BWPDFContentEditor::reload()
{
    // setPlainText() below emits textChanged, so the flag must be up before the first field is
    // filled and come down after the last.
    m_reloading = true;
    bool any = false;
    for (int side = 0; side < 2; ++side) {
        const auto which = BWPageTexts::Side(side);
        const bool shown = bool(m_texts.page(which));
        any = any || shown;
        // A side without a page is hidden whole, so the other column takes the width. With a page
        // on the right alone, any is true and the no-page notice stays hidden.
        m_columns[side]->setVisible(shown);
        m_labels[side]->setText(shown ? m_texts.label(which) + QLatin1Char(':') : QString());
        m_fields[side]->setPlainText(m_texts.text(which));
    }
    m_noPage->setVisible(!any);
    m_reloading = false;
}
