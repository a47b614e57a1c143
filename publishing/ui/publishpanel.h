#pragma once

#include <QWidget>

#include <memory>

class BWProject;
class BWPublishView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The publish panel: book name, destination folder, the outputs to make, and Publish. A thin
// view over BWPublishView; the main window shows it in place of the page editor, calls
// refreshEntries() each time it shows it again and commitEntries() when it leaves it.
class BWPublishPanel : public QWidget
{
    Q_OBJECT
public:
    // The panel of project (its window's book): takes its book settings; installs the
    // publish windows.
    explicit BWPublishPanel(std::shared_ptr<BWProject> project, QWidget *parent = nullptr);
    ~BWPublishPanel() override;

    BWPublishView &view() { return *m_view; }
    // The Publish command; answers the progress window's code (1 when the book was published).
    int publish();

public slots:
    // See BWPublishView::update() and commit().
    void refreshEntries();
    void commitEntries();

public:
    // The controls, by what they hold (for the main window's focus and for tests).
    QLineEdit *bookNameField() const { return m_bookName; }
    QLineEdit *pathField() const { return m_path; }
    QPushButton *choosePathButton() const { return m_choosePath; }
    QCheckBox *mobileSupportBox() const { return m_mobileSupport; }
    QCheckBox *selfExecuteBox() const { return m_selfExecute; }
    QCheckBox *appBox() const { return m_app; }
    QCheckBox *eBookBox() const { return m_eBook; }
    QCheckBox *ePubBox() const { return m_ePub; }
    QCheckBox *mobiBox() const { return m_mobi; }
    QPushButton *publishButton() const { return m_publish; }

private:
    void refresh();

    std::unique_ptr<BWPublishView> m_view;
    QLineEdit *m_bookName;
    QLineEdit *m_path;
    QPushButton *m_choosePath;
    QCheckBox *m_mobileSupport;
    QLabel *m_mobileHelp;
    QCheckBox *m_selfExecute;
    QCheckBox *m_app;
    QCheckBox *m_eBook;
    QCheckBox *m_ePub;
    QCheckBox *m_mobi;
    QPushButton *m_publish;
};
