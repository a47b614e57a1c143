#pragma once
// The page-order window: the book's pages as a list reordered by drag and drop, with
// a picture of the selected page, drawn off the main thread. Non-modal; made once by
// the main window.

#include "editor/core/pageordermodel.h"
#include "editor/core/pagepictures.h"

#include <QWidget>

class QLabel;
class QListView;
class BWEditorController;

class BWPageOrder : public QWidget
{
    Q_OBJECT
public:
    BWPageOrder(std::shared_ptr<BWProject> project, BWEditorController *editor, QWidget *parent = nullptr);
    ~BWPageOrder() override;

    QListView *pageList() const { return m_list; }
    BWPageOrderModel *model() const { return m_model; }
    // The page shown in the preview, or nullptr.
    BWPagePtr shownPage() const { return m_shown; }
    QLabel *pageView() const { return m_preview; }
    BWPagePictures &pictures() { return m_pictures; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPage(const BWPagePtr &page);
    void showSelected();
    // Puts the shown page's picture in the preview, as large as fits (empty until it is drawn).
    void showPicture();

    BWPageOrderModel *m_model;
    QListView *m_list;
    QLabel *m_preview;
    BWPagePtr m_shown;
    BWPagePictures m_pictures{4};
};
