/*
 * Fills the preview's place with a centred notice; load() shows nothing and just keeps the address
 * for url() to answer.
 */
#include "previewview.h"

#include <QLabel>
#include <QVBoxLayout>

BWNoPreviewView::BWNoPreviewView(QWidget *parent) : BWPreviewView(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("This program was built without the web preview."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void BWNoPreviewView::load(const QUrl &url)
{
    m_url = url;
}
