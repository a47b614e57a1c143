/*
 * Builds the publish form and keeps it in step with a BWPublishView, which holds the values. An
 * edit goes from a control's signal to a setter of the view, and the view's changed signal brings
 * the new state back through refresh(). That method writes to the controls with their signals
 * blocked, so the round trip ends there. Choosing the folder and publishing are passed on to the
 * view too.
 */
#include "publishpanel.h"

#include "publishing/publishview.h"
#include "publishing/ui/publishwindows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// An indented row for a choice that belongs to the one above it.
QWidget *indented(QWidget *parent, QWidget *child)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 0, 0, 0);
    // The layout already belongs to row, so this moves child from its earlier parent to row.
    // Hiding row then hides child with it.
    layout->addWidget(child);
    return row;
}

} // namespace

BWPublishPanel::BWPublishPanel(std::shared_ptr<BWProject> project, QWidget *parent)
    : QWidget(parent), m_view(std::make_unique<BWPublishView>(std::move(project))), m_bookName(new QLineEdit(this)),
      m_path(new QLineEdit(this)), m_choosePath(new QPushButton(tr("&Choose..."), this)),
      m_mobileSupport(new QCheckBox(tr("Include &Mobile Support"), this)), m_mobileHelp(new QLabel(this)),
      m_selfExecute(new QCheckBox(tr("&Offline package: zip file and self-running Windows book"), this)),
      m_app(new QCheckBox(tr("Book &application"), this)), m_eBook(new QCheckBox(tr("E-boo&ks"), this)),
      m_ePub(new QCheckBox(tr("EP&UB"), this)), m_mobi(new QCheckBox(tr("MO&BI"), this)),
      m_publish(new QPushButton(tr("Publi&sh"), this))
{
    // Done before a command can run: publishing opens its progress and result windows through the
    // presenters registered here.
    bw::publishui::installWindows();
    setObjectName(QStringLiteral("BWPublishView"));

    // The panel sits on a light grey ground, in place of the page editor.
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor(230, 230, 230));
    setPalette(ground);

    auto *heading = new QLabel(tr("Publish"), this);
    QFont headingFont = heading->font();
    // Relative to the inherited font: a 10 point font gives a 15 point heading.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    headingFont.setBold(true);
    heading->setFont(headingFont);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    auto *nameLabel = new QLabel(tr("Book &name:"), this);
    nameLabel->setBuddy(m_bookName);
    form->addRow(nameLabel, m_bookName);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_choosePath);
    auto *pathLabel = new QLabel(tr("Fol&der:"), this);
    pathLabel->setBuddy(m_path);
    form->addRow(pathLabel, pathRow);

    auto *outputs = new QGroupBox(tr("Outputs"), this);
    auto *outputLayout = new QVBoxLayout(outputs);
    outputLayout->addWidget(m_mobileSupport);
    const QString helpUrl = BWPublishView::mobileHelpUrl();
    // Escaping keeps a quote or ampersand in the address from ending or garbling the href
    // attribute.
    m_mobileHelp->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(helpUrl.toHtmlEscaped(),
                                   QStringLiteral("How to view your publication on mobile device.").toHtmlEscaped()));
    m_mobileHelp->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label is not told to open links itself, so a click only emits linkActivated. The address
    // it carries is dropped, as the view looks it up again.
    connect(m_mobileHelp, &QLabel::linkActivated, this, [this] { m_view->mobileHelpClick(); });
    QWidget *helpRow = indented(outputs, m_mobileHelp);
    helpRow->setVisible(!helpUrl.isEmpty()); // no link without the maker's web site
    outputLayout->addWidget(helpRow);
    outputLayout->addWidget(m_selfExecute);
    outputLayout->addWidget(m_app);
    outputLayout->addWidget(m_eBook);
    outputLayout->addWidget(indented(outputs, m_ePub));
    outputLayout->addWidget(indented(outputs, m_mobi));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_publish);
    // A default button answers Enter only inside a dialog. The returnPressed connection below
    // makes Enter in the name field publish in any kind of window.
    m_publish->setDefault(true);
    // Mnemonics differ from the main window's menus (File, Edit, Insert, Page, Book, Help).
    connect(m_bookName, &QLineEdit::returnPressed, m_publish, &QPushButton::click);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addWidget(outputs);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Each call places its second widget right after its first, so the pairs must run in this
    // order to form one chain.
    setTabOrder(m_bookName, m_path);
    setTabOrder(m_path, m_choosePath);
    setTabOrder(m_choosePath, m_mobileSupport);
    setTabOrder(m_mobileSupport, m_selfExecute);
    setTabOrder(m_selfExecute, m_app);
    setTabOrder(m_app, m_eBook);
    setTabOrder(m_eBook, m_ePub);
    setTabOrder(m_ePub, m_mobi);
    setTabOrder(m_mobi, m_publish);

    // textEdited reports typing only, while textChanged would also report text set by the program.
    connect(m_bookName, &QLineEdit::textEdited, m_view.get(), &BWPublishView::setBookName);
    connect(m_path, &QLineEdit::textEdited, m_view.get(), &BWPublishView::setPath);
    connect(m_choosePath, &QPushButton::clicked, m_view.get(), &BWPublishView::selectPath);
    connect(m_mobileSupport, &QCheckBox::toggled, m_view.get(), &BWPublishView::setMobileSupport);
    connect(m_selfExecute, &QCheckBox::toggled, m_view.get(), &BWPublishView::setCreateSelfExecuteZip);
    connect(m_app, &QCheckBox::toggled, m_view.get(), &BWPublishView::setCreateApp);
    // The view applies the rules between the three e-book boxes. Ticking this one calls
    // setCreateEBook(true), which sets both kinds, and refresh() then ticks the EPUB and MOBI
    // boxes.
    connect(m_eBook, &QCheckBox::toggled, m_view.get(), &BWPublishView::setCreateEBook);
    connect(m_ePub, &QCheckBox::toggled, m_view.get(), &BWPublishView::setCreateEPub);
    connect(m_mobi, &QCheckBox::toggled, m_view.get(), &BWPublishView::setCreateMOBI);
    connect(m_publish, &QPushButton::clicked, this, [this] { publish(); });
    connect(m_view.get(), &BWPublishView::changed, this, &BWPublishPanel::refresh);
    // The view got its first values before changed was connected, so they are fetched by hand
    // once.
    refresh();
}

// Defined here because the header only declares BWPublishView, and unique_ptr needs the complete
// type to delete it.
BWPublishPanel::~BWPublishPanel() = default;

void BWPublishPanel::refresh()
{
    const auto setText = [](QLineEdit *field, const QString &text) {
        // Each typed letter comes back here through changed. Setting equal text again would move
        // the cursor to the end, which would disturb typing in the middle of a name.
        if (field->text() != text) {
            const QSignalBlocker block(field);
            field->setText(text);
        }
    };
    setText(m_bookName, m_view->bookName());
    setText(m_path, m_view->path());
    // Read-only rather than disabled, so the path can still be selected and copied.
    m_path->setReadOnly(!m_view->pathEditable());
    const auto setChecked = [](QCheckBox *box, bool on) {
        // toggled also fires for changes made by the program. Without the blocker, switching the
        // E-books box on here would call setCreateEBook(true) and turn on both kinds in the view.
        const QSignalBlocker block(box);
        box->setChecked(on);
    };
    setChecked(m_mobileSupport, m_view->mobileSupport());
    setChecked(m_selfExecute, m_view->createSelfExecuteZip());
    setChecked(m_app, m_view->createApp());
    setChecked(m_eBook, m_view->createEBook());
    setChecked(m_ePub, m_view->createEPub());
    setChecked(m_mobi, m_view->createMOBI());
}

void BWPublishPanel::refreshEntries()
{
    // The direct refresh() that follows does not depend on update() emitting changed.
    m_view->update();
    refresh();
}

void BWPublishPanel::commitEntries()
{
    m_view->commit();
}

int BWPublishPanel::publish()
{
    return m_view->exportClick();
}
