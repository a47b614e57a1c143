/*
 * Builds the settings dialog from the controller's table of fields and keeps controls and stored
 * values in step. The constructor makes one scrolling tab per page, gets a control for each field
 * from makeControl, adds the hand-made parts (spine shadow, banner lists, issues editor, theme
 * page) and calls refresh last. A user's edit goes from the control's signal to m_controller or
 * m_themes; refresh, showBanners and showTheme carry values the other way. While refresh and
 * showTheme fill controls, m_refreshing is set, so signals that also fire for changes made by code
 * store nothing.
 */
#include "settingswindow.h"

#include "editor/core/requests.h"
#include "editor/formcontrols.h"
#include "editor/librarywindow.h"
#include "editor/themeeditview.h"
#include "model/project.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Kind = BWSettingsController::Kind;

// A stored setting's colour as a colour well shows it (none: not set).
std::optional<QColor> shownColour(const QVariant &value)
{
    // Both checks are needed: a variant may be valid and still hold an invalid QColor, which
    // counts as not set too.
    return value.isValid() && value.value<QColor>().isValid() ? std::optional<QColor>(value.value<QColor>())
                                                              : std::nullopt;
}

} // namespace

BWSettingDialog::BWSettingDialog(BWProject *project, QWidget *parent)
    : QDialog(parent), m_controller(project), m_themes(project)
{
    setObjectName(QStringLiteral("BWSettingWindow"));
    setWindowTitle(tr("Settings"));
    m_tabs = new QTabWidget(this);
    QList<QFormLayout *> forms;
    QList<QGridLayout *> checks;
    // The position in forms and checks is the page number, which is also the tab index; field.page
    // and the page functions of the controller index these lists directly.
    for (const QString &title : BWSettingsController::pages()) {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *form = new QFormLayout;
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        auto *grid = new QGridLayout;
        column->addLayout(form);
        column->addLayout(grid);
        // The stretch stays the last item of each page's column. The parts added later insert
        // themselves at count() - 1 to land just above it.
        column->addStretch();
        scroll->setWidget(page);
        m_tabs->addTab(scroll, title);
        forms << form;
        checks << grid;
    }
    // The spine shadow: its check follows the pages, not a setting of its own.
    m_gutter = new QCheckBox(tr("Spine shadow on every page"));
    // The third state stands for what a plain on or off cannot show. A click first advances the
    // box by itself, then the handler overrides that with the state the controller returns;
    // setCheckState does not emit clicked, so this does not loop.
    m_gutter->setTristate(true);
    m_controls.insert(QStringLiteral("gutterShadow"), m_gutter);
    connect(m_gutter, &QCheckBox::clicked, this, [this] { m_gutter->setCheckState(m_controller.toggleGutter()); });
    auto *pageShadow = new QPushButton(tr("Page by Page..."));
    pageShadow->setObjectName(QStringLiteral("pageShadowSetting"));
    connect(pageShadow, &QPushButton::clicked, this,
            [this] { m_gutter->setCheckState(m_controller.pageShadowSetting()); });
    auto *gutterRow = new QHBoxLayout;
    gutterRow->addWidget(m_gutter);
    gutterRow->addWidget(pageShadow);
    gutterRow->addStretch();
    // The spine shadow row fills both columns of row 0 on the first page, so the count of that
    // page starts at 2 below.
    checks.first()->addLayout(gutterRow, 0, 0, 1, 2);

    QList<int> checkCount(BWSettingsController::pages().size(), 0);
    checkCount[0] = 2;
    for (const BWSettingsController::Field &field : BWSettingsController::fields()) {
        QWidget *control = makeControl(field);
        m_controls.insert(field.name, control);
        if (field.kind == Kind::Check) {
            // Checks fill two columns from left to right: n / 2 is the row and n % 2 the column.
            // On the first page the first check gets n = 2, so row 1, column 0, and the next n =
            // 3, so row 1, column 1. Other pages start at row 0.
            const int n = checkCount[field.page]++;
            checks[field.page]->addWidget(control, n / 2, n % 2);
        } else {
            // A check box carries its own label, so only the other kinds get a labelled form row.
            forms[field.page]->addRow(field.label, control);
        }
    }
    // The advertising pictures of the two bars, below the advertising settings.
    auto *column = static_cast<QVBoxLayout *>(forms[BWSettingsController::advertisingPage()]->parentWidget()->layout());
    auto *bars = new QHBoxLayout;
    bars->addWidget(makeBannerList(BWSettingsController::AdBar::Top));
    bars->addWidget(makeBannerList(BWSettingsController::AdBar::Right));
    // The form layout's parent widget is the page, whose layout is the QVBoxLayout made in the
    // loop above; the cast relies on that. The factor 1 gives the lists the spare height.
    column->insertLayout(column->count() - 1, bars, 1);
    // The issues library on a page of its own.
    m_issues = new BWIssuesEditor;
    auto *libraryColumn =
        static_cast<QVBoxLayout *>(forms[BWSettingsController::issuesLibraryPage()]->parentWidget()->layout());
    libraryColumn->insertWidget(libraryColumn->count() - 1, m_issues, 1);

    // The viewer theme: its list, colours, background and preview.
    auto *themeColumn = static_cast<QVBoxLayout *>(forms[BWSettingsController::themePage()]->parentWidget()->layout());
    themeColumn->insertWidget(themeColumn->count() - 1, makeThemePage(), 1);
    // The page must exist and the signal be connected before the themes are loaded, so that a
    // change reported by that load reaches showTheme with its controls in place.
    connect(&m_themes, &BWThemeCommands::changed, this, &BWSettingDialog::showTheme);
    m_themes.reloadThemes();

    // Connected only after the tabs are added: QTabWidget reports a current page when it gets its
    // first tab, and that would overwrite the controller's page index before refresh reads it.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { m_controller.setPageIndex(index); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    auto *exportButton = buttons->addButton(tr("&Export..."), QDialogButtonBox::ActionRole);
    auto *importButton = buttons->addButton(tr("&Import..."), QDialogButtonBox::ActionRole);
    auto *restoreButton = buttons->addButton(QDialogButtonBox::RestoreDefaults);
    exportButton->setObjectName(QStringLiteral("export"));
    importButton->setObjectName(QStringLiteral("import"));
    restoreButton->setObjectName(QStringLiteral("restore"));
    connect(exportButton, &QPushButton::clicked, this, [this] { m_controller.exportSettings(); });
    connect(importButton, &QPushButton::clicked, this, [this] {
        // A true result means the stored values may all differ, so both the table's controls and
        // the themes are read again; on false the window is left as it is.
        if (m_controller.importSettings()) {
            refresh();
            m_themes.reloadThemes();
        }
    });
    connect(restoreButton, &QPushButton::clicked, this, [this] {
        if (m_controller.restoreDefaults()) {
            refresh();
            m_themes.reloadThemes();
        }
    });
    // The Close button has the reject role, so it ends in done like Escape does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    // Must come after everything above, since it uses the tabs, banner lists, issues editor and
    // spine shadow box without null checks.
    refresh();
}

void BWSettingDialog::showEvent(QShowEvent *event)
{
    // Sized once, on the screen it opens on: wide enough for every page's tab and 620 high
    // where that screen allows it, else within it (the pages scroll).
    if (!m_sized) {
        m_sized = true;
        // With a tab bar hint of 700 the width is max(780, 740) = 780; with 900 it is 940.
        QSize size(std::max(780, m_tabs->tabBar()->sizeHint().width() + 40), 620);
        if (const QScreen *screen = this->screen()) {
            const QSize room = screen->availableGeometry().size() - QSize(40, 60);
            // An available area of 1024 x 600 leaves room for 984 x 540, so 780 x 620 becomes 780
            // x 540. The minimum size hint is applied last and wins over the screen's limit.
            size = size.boundedTo(room).expandedTo(minimumSizeHint());
        }
        resize(size);
    }
    // The base class positions a dialog that has not been moved yet, so the size is set before it
    // runs.
    QDialog::showEvent(event);
}

// Creates the theme controls and stores them in members, but fills in no theme values apart from
// the preview; showTheme does that. The returned page has no parent until the caller puts it into
// a layout.
QWidget *BWSettingDialog::makeThemePage()
{
    auto *page = new QWidget;
    const auto button = [](const QString &text, const char *name) {
        auto *b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_themeList = new QComboBox;
    m_themeList->setObjectName(QStringLiteral("themeList"));
    // currentIndexChanged also fires when showTheme clears and refills the list; without the guard
    // that would select other themes, beginning with index -1.
    connect(m_themeList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing)
            m_themes.selectTheme(index);
    });
    QPushButton *edit = button(tr("Edit &Icons..."), "themeEdit");
    QPushButton *saveAs = button(tr("Save &As..."), "themeSaveAs");
    QPushButton *remove = button(tr("&Delete"), "themeDelete");
    QPushButton *import = button(tr("I&mport..."), "themeImport");
    connect(edit, &QPushButton::clicked, &m_themes, &BWThemeCommands::themeEdit);
    connect(saveAs, &QPushButton::clicked, &m_themes, &BWThemeCommands::themeSaveAs);
    connect(remove, &QPushButton::clicked, &m_themes, &BWThemeCommands::themeDelete);
    connect(import, &QPushButton::clicked, &m_themes, &BWThemeCommands::themeImport);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(m_themeList, 1);
    listRow->addWidget(edit);
    listRow->addWidget(saveAs);
    listRow->addWidget(remove);
    listRow->addWidget(import);

    // The well is passed as a reference to the member pointer, so the call sets m_bgColor or
    // m_windowColor itself. A click only hands the tag to selectColor; the well gets its new
    // colour when the changed signal leads to showTheme.
    const auto colourRow = [this, &button](BWColorWell *&well, const char *name, int tag, const char *defaultName,
                                           void (BWThemeCommands::*toDefault)()) {
        well = new BWColorWell;
        well->setObjectName(QString::fromLatin1(name));
        connect(well, &QToolButton::clicked, this, [this, tag] { m_themes.selectColor(tag); });
        QPushButton *reset = button(tr("Default"), defaultName);
        connect(reset, &QPushButton::clicked, &m_themes, toDefault);
        auto *row = new QHBoxLayout;
        row->addWidget(well);
        row->addWidget(reset);
        row->addStretch();
        return row;
    };
    m_bgPosition = new QComboBox;
    m_bgPosition->setObjectName(QStringLiteral("bgPosition"));
    m_bgPosition->addItems({tr("Center"), tr("Stretch"), tr("Fit"), tr("Fill"), tr("Tile")});
    connect(m_bgPosition, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing)
            m_themes.bgPositionChanged(index);
    });
    m_enableBg = new QCheckBox(tr("Show the background picture"));
    m_enableBg->setObjectName(QStringLiteral("enableBgButton"));
    // clicked fires for the user only, so the setChecked in showTheme needs no guard here, unlike
    // the two combo boxes.
    connect(m_enableBg, &QCheckBox::clicked, &m_themes, &BWThemeCommands::enableBgChanged);
    QPushButton *picture = button(tr("Choose &Picture..."), "selectBgImage");
    connect(picture, &QPushButton::clicked, &m_themes, &BWThemeCommands::selectBgImage);
    auto *pictureRow = new QHBoxLayout;
    pictureRow->addWidget(m_enableBg);
    pictureRow->addWidget(picture);
    pictureRow->addStretch();

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(tr("Theme:"), listRow);
    form->addRow(tr("Background colour:"),
                 colourRow(m_bgColor, "bgColor", 4, "defaultBgColor", &BWThemeCommands::defaultBgColor));
    form->addRow(tr("Window colour:"), colourRow(m_windowColor, "windowColor", 5, "defaultWindowColor",
                                                 &BWThemeCommands::defaultWindowColor));
    form->addRow(tr("Background picture:"), pictureRow);
    form->addRow(tr("Placement:"), m_bgPosition);

    m_themePreview = new BWThemeEditView(m_themes.currentTheme(), true);
    m_themePreview->setConfig(m_controller.config());
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(m_themePreview, 1);
    return page;
}

// Rebuilds the whole theme page from m_themes each time it reports a change, and does nothing
// until makeThemePage has created the list.
void BWSettingDialog::showTheme()
{
    if (!m_themeList)
        return;
    // The earlier value is put back at the end instead of false, so a call made while refresh is
    // running does not lift its guard too early.
    const bool was = m_refreshing;
    m_refreshing = true;
    m_themeList->clear();
    for (const BWThemePtr &theme : m_themes.themes())
        m_themeList->addItem(theme->name());
    // The items were added in the order of themes(), so a list index can be passed to selectTheme
    // and taken from lastThemeIndex unchanged.
    m_themeList->setCurrentIndex(m_themes.lastThemeIndex());
    m_bgPosition->setCurrentIndex(m_themes.bgPositionIndex());
    m_enableBg->setChecked(m_themes.enableBgButton());
    const BWThemePtr theme = m_themes.currentTheme();
    // Without a current theme both wells show no colour.
    m_bgColor->setColor(theme ? std::optional<QColor>(theme->bgColor().toQColor()) : std::nullopt);
    m_windowColor->setColor(theme ? std::optional<QColor>(theme->windowColor().toQColor()) : std::nullopt);
    m_themePreview->setTheme(theme);
    m_themePreview->setConfig(m_controller.config());
    m_themePreview->reload();
    m_refreshing = was;
}

QWidget *BWSettingDialog::makeBannerList(BWSettingsController::AdBar bar)
{
    const bool top = bar == BWSettingsController::AdBar::Top;
    auto *group = new QGroupBox(top ? tr("Top pictures") : tr("Right pictures"));
    auto *list = new QListWidget;
    list->setObjectName(top ? QStringLiteral("topBanners") : QStringLiteral("rightBanners"));
    (top ? m_topBanners : m_rightBanners) = list;
    auto *add = new QPushButton(tr("Add..."));
    auto *edit = new QPushButton(tr("Edit..."));
    add->setObjectName(top ? QStringLiteral("addTopAdBanner") : QStringLiteral("addRightAdBanner"));
    edit->setObjectName(top ? QStringLiteral("editTopAdBanner") : QStringLiteral("editRightAdBanner"));
    connect(add, &QPushButton::clicked, this, [this, bar] {
        if (m_controller.addAdBanner(bar))
            showBanners();
    });
    // Shared by the Edit button and by activating an item; the activated item is ignored and the
    // current row used. currentRow is -1 when there is no current item, and is passed on as it
    // stands. The lists are redrawn whatever the edit returned.
    const auto editSelected = [this, bar, list] {
        m_controller.editAdBanner(bar, list->currentRow());
        showBanners();
    };
    connect(edit, &QPushButton::clicked, this, editSelected);
    connect(list, &QListWidget::itemActivated, this, editSelected);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    return group;
}

void BWSettingDialog::showBanners()
{
    for (const auto bar : {BWSettingsController::AdBar::Top, BWSettingsController::AdBar::Right}) {
        QListWidget *list = bar == BWSettingsController::AdBar::Top ? m_topBanners : m_rightBanners;
        // clear() loses the current row, so it is remembered here and restored after refilling.
        const int row = list->currentRow();
        list->clear();
        for (const BWAdBannerPtr &banner : m_controller.adBanners(bar)) {
            const QString name = QFileInfo(banner->imageFile()).fileName();
            // Both values go into one arg call, so a %1 or %2 inside a file name is not taken for
            // a placeholder.
            list->addItem(banner->url().isEmpty() ? name : tr("%1 (%2)").arg(name, banner->url()));
        }
        // Keeps the row within the new list: row 3 with three pictures left becomes 2, and an
        // empty list gives -1, which selects nothing. A row of -1 stays -1.
        list->setCurrentRow(std::min(row, list->count() - 1));
    }
}

// Makes the control for one field and connects it to the controller under the field's name. The
// kind decides the widget class, and refresh casts back by the same kind, so a new kind or another
// widget must be changed in both switches. Values are not set here.
QWidget *BWSettingDialog::makeControl(const BWSettingsController::Field &field)
{
    // The handlers capture this copy, so they do not depend on the field reference after the call.
    const QString name = field.name;
    QWidget *control = nullptr;
    switch (field.kind) {
    case Kind::Check: {
        auto *box = new QCheckBox(field.label);
        // toggled also fires for setChecked in refresh, hence the guard.
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
            if (m_refreshing)
                return;
            m_controller.setValue(name, on);
            // The new value is stored first, then the controller adjusts what depends on it, and
            // the refresh shows any settings changed by that. The refresh cannot re-enter this
            // handler's storing part because it sets m_refreshing.
            if (name == QLatin1String("enableDownloadPDFFile")) {
                m_controller.downloadPdfChanged();
                refresh();
            }
        });
        control = box;
        break;
    }
    case Kind::Text:
    case Kind::Password: {
        auto *edit = new QLineEdit;
        if (field.kind == Kind::Password)
            edit->setEchoMode(QLineEdit::Password);
        // textEdited reports typing only, not setText, so this needs no guard; each keystroke is
        // stored.
        connect(edit, &QLineEdit::textEdited, this,
                [this, name](const QString &text) { m_controller.setValue(name, text); });
        control = edit;
        break;
    }
    case Kind::Number: {
        auto *spin = new QSpinBox;
        spin->setRange(field.minimum, field.maximum);
        // The guard also protects stored values outside the range: with a maximum of 10 and a
        // stored 15, refresh shows 10 but the 15 stays stored until the user changes the number.
        connect(spin, &QSpinBox::valueChanged, this, [this, name](int v) {
            if (!m_refreshing)
                m_controller.setValue(name, v);
        });
        control = spin;
        break;
    }
    case Kind::Decimal: {
        auto *spin = new QDoubleSpinBox;
        spin->setRange(field.minimum, field.maximum);
        spin->setSingleStep(0.05);
        // The box keeps its default two decimals, so a stored 0.123 is shown as 0.12; the guard
        // keeps that rounded value from being written back during refresh.
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, name](double v) {
            if (!m_refreshing)
                m_controller.setValue(name, v);
        });
        control = spin;
        break;
    }
    case Kind::Choice: {
        auto *combo = new QComboBox;
        combo->addItems(field.items);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, name](int index) {
            if (!m_refreshing)
                m_controller.setSelection(name, index);
        });
        control = combo;
        break;
    }
    case Kind::Radio: {
        auto *row = new QWidget;
        auto *box = new QVBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        auto *group = new QButtonGroup(row);
        for (int i = 0; i < field.items.size(); ++i) {
            auto *radio = new QRadioButton(field.items.at(i));
            // The button's id is its item index, so idClicked can pass it directly to
            // setSelection. idClicked comes from user clicks only.
            group->addButton(radio, i);
            box->addWidget(radio);
        }
        connect(group, &QButtonGroup::idClicked, this, [this, name](int id) { m_controller.setSelection(name, id); });
        control = row;
        break;
    }
    case Kind::Colour: {
        auto *button = new BWColorWell;
        connect(button, &QToolButton::clicked, this, [this, name, button] {
            // The button is set from the stored value after choosing, so it shows what the
            // controller now holds, whatever the outcome of the choice.
            m_controller.choose(name);
            button->setColor(shownColour(m_controller.value(name)));
        });
        control = button;
        break;
    }
    case Kind::Picture:
    case Kind::Pdf:
    case Kind::Sound: {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("path"));
        auto *choose = new QToolButton;
        connect(edit, &QLineEdit::textEdited, this,
                [this, name](const QString &text) { m_controller.setValue(name, text); });
        // Typing and choosing end in the same setting. After a choice the path is read back from
        // the controller; setText does not emit textEdited, so it is not stored a second time.
        connect(choose, &QToolButton::clicked, this, [this, name, edit] {
            m_controller.choose(name);
            edit->setText(m_controller.value(name).toString());
        });
        control = fileRow(edit, choose);
        break;
    }
    }
    // The object name equals the setting's name and the key in m_controls. For radio and file rows
    // it names the surrounding widget, not the inner buttons or line edit.
    control->setObjectName(name);
    return control;
}

// Copies the controller's values into the controls and ends by clearing m_refreshing. The
// constructor, import, restore and the PDF download check call it.
void BWSettingDialog::refresh()
{
    m_refreshing = true;
    for (const BWSettingsController::Field &field : BWSettingsController::fields()) {
        QWidget *control = m_controls.value(field.name);
        const QVariant value = m_controller.value(field.name);
        switch (field.kind) {
        case Kind::Check:
            static_cast<QCheckBox *>(control)->setChecked(value.toBool());
            break;
        case Kind::Text:
        case Kind::Password:
            static_cast<QLineEdit *>(control)->setText(value.toString());
            break;
        case Kind::Number:
            static_cast<QSpinBox *>(control)->setValue(value.toInt());
            break;
        case Kind::Decimal:
            static_cast<QDoubleSpinBox *>(control)->setValue(value.toDouble());
            break;
        case Kind::Choice:
            static_cast<QComboBox *>(control)->setCurrentIndex(m_controller.selection(field.name));
            break;
        case Kind::Radio: {
            const auto radios = control->findChildren<QRadioButton *>();
            const int selected = m_controller.selection(field.name);
            // The radios come back in the order they were created, so i matches the item index.
            // The checked button of an exclusive group ignores setChecked(false); going from 0 to
            // 2, the first call has no effect and checking button 2 releases button 0.
            for (int i = 0; i < radios.size(); ++i)
                radios.at(i)->setChecked(i == selected);
            break;
        }
        case Kind::Colour:
            static_cast<BWColorWell *>(control)->setColor(shownColour(value));
            break;
        case Kind::Picture:
        case Kind::Pdf:
        case Kind::Sound:
            control->findChild<QLineEdit *>()->setText(value.toString());
            break;
        }
    }
    m_gutter->setCheckState(m_controller.gutterState());
    showBanners();
    // refresh also runs after small changes, so the issues editor is given the config only when
    // the controller holds another one than its model.
    if (m_issues->model()->config() != m_controller.config())
        m_issues->setConfig(m_controller.config());
    const int page = m_controller.pageIndex();
    // A page index outside the tabs falls back to 0. The currentChanged handler is not guarded, so
    // if this switches the tab, the index used is stored in the controller again.
    m_tabs->setCurrentIndex(page >= 0 && page < m_tabs->count() ? page : 0);
    m_refreshing = false;
}

// Accepting, rejecting and closing the window all arrive here. The controller is closed first,
// while the dialog is still open and before exec returns to its caller.
void BWSettingDialog::done(int result)
{
    m_controller.close();
    QDialog::done(result);
}

namespace bw::editor {

void installSettingWindow()
{
    // Installs the function that runs a settings request. It returns 0 without opening anything
    // when the request has no project, and otherwise 1 once the modal dialog has closed, whatever
    // the dialog's own result. The dialog lives on the stack, so its controller and themes end
    // with the call.
    BWSettingWindow::presenter() = [](BWSettingWindow &request) {
        if (!request.project)
            return 0;
        BWSettingDialog dialog(request.project, QApplication::activeWindow());
        dialog.exec();
        return 1;
    };
}

} // namespace bw::editor
