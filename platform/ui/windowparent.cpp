/*
 * Chooses a dialog's parent by asking Qt for its current windows on each call.
 */
#include "platform/ui/windowparent.h"

#include <QApplication>
#include <QWidget>

namespace bw::ui {

QWidget *activeParent()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace bw::ui
