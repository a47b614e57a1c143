#pragma once
// The about window: the program's name, version and links, shown modally.

#include <QDialog>

class BWAbout;

class BWAboutWindow : public QDialog
{
    Q_OBJECT
public:
    explicit BWAboutWindow(const BWAbout &texts, QWidget *parent = nullptr);

    // The presenter of the about request: runs the window and answers 1.
    static int present(BWAbout &request);
};
