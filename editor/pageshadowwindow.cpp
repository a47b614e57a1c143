/*
 * Shows the setting as check boxes and writes each click back to it at once. The setting holds the
 * truth: its changed signal calls refresh(), which sets the check-all box and the rows again, so a
 * page changed along with its facing page shows up too. Rows are made once, from the page count at
 * construction.
 */
#include "pageshadowwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

BWPageShadowDialog::BWPageShadowDialog(BWPageShadowSetting &setting, QWidget *parent)
    : QDialog(parent), m_setting(setting)
{
    setObjectName(QStringLiteral("BWPageShadowSetting"));
    setWindowTitle(tr("Spine Shadow"));
    auto *intro = new QLabel(tr("Choose the pages that show the spine shadow. Facing pages change together."));
    intro->setWordWrap(true);
    m_checkButton = new QCheckBox(tr("&All pages"));
    m_checkButton->setObjectName(QStringLiteral("checkAll"));
    m_checkButton->setTristate(true);
    m_pages = new QListWidget;
    m_pages->setObjectName(QStringLiteral("pages"));
    for (int i = 0; i < m_setting.pageCount(); ++i) {
        auto *item = new QListWidgetItem(tr("Page %1").arg(i + 1), m_pages);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close carries the reject role; as the changes are already made, it ends the dialog as
    // accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);

    // Qt's box cycles off -> mixed -> on; the mixed step is the click the setting turns.
    connect(m_checkButton, &QCheckBox::clicked, this, [this] {
        const Qt::CheckState state = m_checkButton->checkState();
        // 1 is all, 0 none, -1 mixed. clicked comes only from the user, so refresh() setting the
        // box does not lead back here.
        m_setting.setCheckAll(state == Qt::Checked ? 1 : state == Qt::Unchecked ? 0 : -1);
        refresh();
    });
    connect(m_pages, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // itemChanged also fires when refresh() sets the checks; without this test each of them
        // would be written back to the setting.
        if (m_refreshing)
            return;
        m_setting.setPageShadow(m_pages->row(item), item->checkState() == Qt::Checked);
    });
    connect(&m_setting, &BWPageShadowSetting::changed, this, &BWPageShadowDialog::refresh);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_checkButton);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);
    resize(360, 420);
    refresh();
}

void BWPageShadowDialog::refresh()
{
    m_refreshing = true;
    const int state = m_setting.checkAll();
    m_checkButton->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->item(i)->setCheckState(m_setting.pageShadow(i) ? Qt::Checked : Qt::Unchecked);
    m_refreshing = false;
}

int BWPageShadowDialog::present(BWPageShadowSetting &setting)
{
    BWPageShadowDialog dialog(setting, QApplication::activeWindow());
    dialog.exec();
    return 1;
}
