/*
 * Lets the user edit the banner held by a BWAdBannerEdit. The fields are filled from the banner
 * once, then each change by the user is written straight back to it, with no separate apply step.
 * OK asks the edit object whether the banner is acceptable, and the presenter answers with that
 * object's retCode instead of the dialog's own result.
 */
#include "adbannerwindow.h"

#include "editor/formcontrols.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

BWAdBannerDialog::BWAdBannerDialog(BWAdBannerEdit &editor, QWidget *parent) : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("BWAdBannerEdit"));
    setWindowTitle(tr("Advertising Picture"));
    const BWAdBannerPtr banner = m_editor.banner();

    m_image = new QLineEdit(banner->imageFile());
    m_image->setObjectName(QStringLiteral("imageFile"));
    // The field only shows the file; its text changes only after a successful choice through the
    // button.
    m_image->setReadOnly(true);
    m_choose = new QPushButton(tr("&Choose..."));
    m_choose->setObjectName(QStringLiteral("selectImage"));
    m_url = new QLineEdit(banner->url());
    m_url->setObjectName(QStringLiteral("url"));
    m_url->setPlaceholderText(QStringLiteral("https://"));
    m_duration = new QSpinBox;
    m_duration->setObjectName(QStringLiteral("duration"));
    m_duration->setRange(0, 3600);
    m_duration->setSuffix(tr(" s"));
    // The limit is applied while the value is still unsigned: 4000000000 becomes 3600, where a
    // direct cast to int would turn negative. The value is set before the signal is connected, so
    // filling the field does not write to the banner.
    m_duration->setValue(int(std::min<quint32>(banner->duration(), 3600)));

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto *imageLabel = new QLabel(tr("&Picture:"));
    // The label's shortcut key goes to the button, since the field beside it cannot be edited.
    imageLabel->setBuddy(m_choose);
    form->addRow(imageLabel, buttonRow(m_image, m_choose));
    form->addRow(tr("&Address:"), m_url);
    form->addRow(tr("&Shown for:"), m_duration);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);

    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_editor.selectImage())
            m_image->setText(m_editor.banner()->imageFile());
    });
    // textEdited fires for the user's typing only, not for setText.
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor.banner()->setUrl(text); });
    connect(m_duration, &QSpinBox::valueChanged, this,
            [this](int seconds) { m_editor.banner()->setDuration(quint32(seconds)); });
    // When ok() refuses, the dialog stays open and the focus moves to the picture button.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_editor.ok())
            accept();
        else
            m_choose->setFocus();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(480, 170);
}

int BWAdBannerDialog::present(BWAdBannerEdit &editor)
{
    // The dialog holds a reference to the edit object, which must therefore outlive exec().
    BWAdBannerDialog dialog(editor, QApplication::activeWindow());
    dialog.exec();
    return editor.retCode();
}
