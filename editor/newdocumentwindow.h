#pragma once
// The new-book dialog: the book's name and the folder it is made in.

#include <QDialog>

class BWNewDocument;
class QLabel;
class QLineEdit;

class BWNewDocumentWindow : public QDialog
{
    Q_OBJECT
public:
    explicit BWNewDocumentWindow(BWNewDocument &request, QWidget *parent = nullptr);

    // The presenter of the request: the request's retCode (1 when a book is to be made).
    static int present(BWNewDocument &request);

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateFolder();

    BWNewDocument &m_request;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_path = nullptr;
    QLabel *m_folder = nullptr;
};
