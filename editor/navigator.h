#pragma once
// The bar below the spread: first, previous, next and last spread, a field that jumps
// to a page, the numbers of the shown pages, and a zoom button for each page.

#include <QLineEdit>
#include <QWidget>

class BWEditorController;
class QLabel;
class QToolButton;

// The page-number field: digits only, emptied when it takes the focus.
class BWPageNumberTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit BWPageNumberTextField(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
};

class BWNagivator : public QWidget
{
    Q_OBJECT
public:
    explicit BWNagivator(BWEditorController *editor, QWidget *parent = nullptr);

    // The text of the shown pages.
    QString currentPage() const { return m_currentPage; }
    QString searchPage() const { return m_searchPage; }
    // Goes to the page the text starts with, when the book has it; an empty text moves nothing.
    void setSearchPage(const QString &text);
    void resetSearchPage();
    void updateCurrentPage();
    void updateButton();

    BWPageNumberTextField *inputView() const { return m_input; }
    QToolButton *zoomLeftButton() const { return m_zoomLeft; }
    QToolButton *zoomRightButton() const { return m_zoomRight; }
    QToolButton *button(const QString &objectName) const;

public slots:
    void firstClick();
    void leftClick();
    void rightClick();
    void endClick();
    void zoomLeftPage();
    void zoomRightPage();

private:
    QToolButton *addButton(const QString &name, const QIcon &icon, const QString &tip, void (BWNagivator::*click)());

    BWEditorController *m_editor;
    QString m_currentPage;
    QString m_searchPage;
    BWPageNumberTextField *m_input = nullptr;
    QLabel *m_label = nullptr;
    QToolButton *m_zoomLeft = nullptr;
    QToolButton *m_zoomRight = nullptr;
};
