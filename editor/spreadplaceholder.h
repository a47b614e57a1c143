#pragma once
// The spread as plain pictures of its two pages, until the full spread view is
// installed in the main window's spread place.

#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

class BWEditorController;
class BWPage;

class BWSpreadPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit BWSpreadPlaceholder(BWEditorController *editor, QWidget *parent = nullptr);

    // Where the pages of the shown spread are drawn (widget coordinates): left, right.
    QRect leftPageRect() const;
    QRect rightPageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage pictureOf(const BWPage *page);
    QSizeF pageSize() const;

    BWEditorController *m_editor;
    QTemporaryDir m_cache;
    QHash<const BWPage *, QImage> m_pictures;
};
