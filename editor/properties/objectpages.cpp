// The property pages of links, buttons, sounds and galleries: thin views over the
// object, with the checks and list operations of editor/core/propertyeditor.h.
#include "editor/properties/propertypage.h"

#include "editor/core/filepanel.h"
#include "model/entity.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace props = bw::props;

namespace {

QSpinBox *percentBox(double value)
{
    auto *box = new QSpinBox;
    box->setRange(0, 100);
    box->setSuffix(QStringLiteral("%"));
    box->setValue(int(value * 100.0 + 0.5));
    return box;
}

QLineEdit *fileField(const QString &path)
{
    auto *field = new QLineEdit(path);
    field->setObjectName(QStringLiteral("fileInput"));
    field->setMinimumWidth(320);
    return field;
}

// --- link ---

class BWLinkPropertyView : public BWPropertyViewController
{
public:
    // The cast is not checked at run time: the session's entity must be a BWLink, which
    // objectPage() in propertyeditor.cpp ensures by choosing the page from the entity's kind. The
    // controls are filled first and connected second, so opening the page writes nothing to the
    // link. Later changes go straight to the object, without waiting for OK.
    explicit BWLinkPropertyView(props::Session &session)
        : BWPropertyViewController(session), m_link(std::static_pointer_cast<BWLink>(session.entity()))
    {
        auto *form = new QFormLayout(this);
        m_text = new QLineEdit(m_link->text());
        m_text->setObjectName(QStringLiteral("text"));
        connect(m_text, &QLineEdit::textChanged, this, [this](const QString &text) { m_link->setText(text); });
        form->addRow(tr("&Tool tip:"), m_text);
        form->addRow(tr("Under the &pointer:"), colourRow(0));
        form->addRow(tr("&Otherwise:"), colourRow(1));
        auto *sound = new QCheckBox(tr("Play a &click sound"));
        sound->setObjectName(QStringLiteral("enableClickSound"));
        sound->setChecked(m_link->enableClickSound());
        connect(sound, &QCheckBox::toggled, this, [this](bool on) { m_link->setEnableClickSound(on); });
        form->addRow(QString(), sound);
    }
    QString getTitle() const override { return tr("Link Properties"); }
    void becomeFirstResponder() override { m_text->setFocus(); }
    // The fields have already written their values and nothing is checked, so the answer is true
    // whatever was entered.
    bool validateInput() override
    {
        m_link->saveConfig();
        return true;
    }

private:
    // Tag 0: the colour while the pointer is over the link; 1: the colour otherwise.
    QWidget *colourRow(int tag)
    {
        auto *row = new QWidget;
        auto *box = new QHBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        auto *colour = new BWColorButton;
        colour->setObjectName(tag == 0 ? QStringLiteral("overColor") : QStringLiteral("outColor"));
        colour->setColor(shownColor(tag == 0 ? m_link->overColor() : m_link->outColor()));
        connect(colour, &BWColorButton::colorChosen, this, [this, tag](const QColor &c) {
            (tag == 0) ? m_link->setOverColor(bw::Color::fromQColor(c)) : m_link->setOutColor(bw::Color::fromQColor(c));
        });
        auto *opacity = percentBox(tag == 0 ? m_link->overOpacity() : m_link->outOpacity());
        opacity->setObjectName(tag == 0 ? QStringLiteral("overOpacity") : QStringLiteral("outOpacity"));
        opacity->setAccessibleName(tr("Opacity"));
        // Dividing by 100.0 keeps the fraction: 45 becomes 0.45, where an integer division would
        // give 0. A link with opacity 0.456 shows 46% and keeps 0.456 until the box is changed.
        connect(opacity, &QSpinBox::valueChanged, this, [this, tag](int percent) {
            (tag == 0) ? m_link->setOverOpacity(percent / 100.0) : m_link->setOutOpacity(percent / 100.0);
        });
        box->addWidget(colour);
        box->addWidget(new QLabel(tr("Opacity:")));
        box->addWidget(opacity);
        box->addStretch(1);
        return row;
    }

    BWLinkPtr m_link;
    QLineEdit *m_text;
};

// --- button ---

class BWButtonPropertyView : public BWPropertyViewController
{
public:
    // The tool tip and a typed path go to the object at once; the rollover effect waits in its
    // combo box until validateInput().
    explicit BWButtonPropertyView(props::Session &session)
        : BWPropertyViewController(session), m_button(std::static_pointer_cast<BWButton>(session.entity()))
    {
        m_title = m_button->isCustomIcon() ? tr("Picture Properties") : tr("Button Properties");
        auto *form = new QFormLayout(this);
        auto *text = new QLineEdit(m_button->text());
        text->setObjectName(QStringLiteral("text"));
        connect(text, &QLineEdit::textChanged, this, [this](const QString &t) { m_button->setText(t); });
        form->addRow(tr("&Tool tip:"), text);

        auto *defaultIcon = new QRadioButton(tr("&Default icon"));
        defaultIcon->setObjectName(QStringLiteral("defaultIcon"));
        auto *customIcon = new QRadioButton(tr("Picture of my &own"));
        customIcon->setObjectName(QStringLiteral("customIcon"));
        // The ids 0 and 1 are what idClicked passes to the slot at the end of the constructor,
        // where 1 means a picture of one's own.
        auto *group = new QButtonGroup(this);
        group->addButton(defaultIcon, 0);
        group->addButton(customIcon, 1);
        auto *choice = new QWidget;
        auto *choiceBox = new QHBoxLayout(choice);
        choiceBox->setContentsMargins(0, 0, 0, 0);
        choiceBox->addWidget(defaultIcon);
        choiceBox->addWidget(customIcon);
        choiceBox->addStretch(1);
        form->addRow(tr("Icon:"), choice);

        // The default icon lies in the program's own files: its place is nobody's business.
        m_fileInput = fileField(m_button->isCustomIcon() ? m_button->iconPath() : QString());
        // textEdited comes from the user's typing, not from setText() or clear(). With
        // textChanged, the clear() in setIsCustomIcon() would set an empty icon path right after
        // the default icon.
        connect(m_fileInput, &QLineEdit::textEdited, this,
                [this](const QString &path) { m_button->setIconPath(path); });
        m_browse = new QToolButton;
        m_browse->setObjectName(QStringLiteral("openFile"));
        connect(m_browse, &QToolButton::clicked, this, [this] { openFile(); });
        form->addRow(tr("&Picture file:"), fileRow(m_fileInput, m_browse));

        m_rollover = new QComboBox;
        m_rollover->setObjectName(QStringLiteral("rollover"));
        m_rollover->addItems({tr("None"), tr("Zoom"), tr("Light")});
        // The rows are translated by rolloverItem() here and by rolloverValue() in
        // validateInput(), so a new order of the items above must be matched in both.
        m_rollover->setCurrentIndex(props::rolloverItem(m_button->rollover()));
        form->addRow(tr("&Rollover effect:"), m_rollover);

        const bool custom = m_button->isCustomIcon();
        (custom ? customIcon : defaultIcon)->setChecked(true);
        // idClicked does not report setChecked(), so the state of the path field is set by a
        // direct call. For a default icon this also runs setDefaultIcon() and updateIcon() on the
        // object.
        setIsCustomIcon(custom);
        connect(group, &QButtonGroup::idClicked, this, [this](int id) { setIsCustomIcon(id == 1); });
    }
    QString getTitle() const override { return m_title; }
    bool validateInput() override
    {
        // The check comes first: when it fails, the rollover effect is not set, nothing is saved
        // and the window stays open.
        if (!passes(props::checkButton(*m_button)))
            return false;
        m_button->setRollover(props::rolloverValue(m_rollover->currentIndex()));
        m_button->saveConfig();
        return true;
    }

private:
    // Passing true just unlocks the path field and its button; the object keeps its present icon
    // until a path is typed or a file chosen. Passing false changes the object at once and empties
    // the field, so going back starts without the earlier path.
    void setIsCustomIcon(bool custom)
    {
        m_fileInput->setEnabled(custom);
        m_browse->setEnabled(custom);
        if (custom)
            return;
        m_button->setDefaultIcon();
        m_button->updateIcon();
        m_fileInput->clear();
    }
    void openFile()
    {
        const auto path = BWFilePanel::openFile(BWFilePanel::pictureTypes(), tr("Choose the Button's Picture"));
        if (!path)
            return;
        // The object gets the path that importFile() returns, not the chosen one. Its setters are
        // called here because setText() does not emit textEdited.
        const QString copy = session().importFile(*path);
        m_button->setAssetsPath(copy);
        m_button->setIconPath(copy);
        m_fileInput->setText(copy);
    }

    BWButtonPtr m_button;
    QString m_title;
    QLineEdit *m_fileInput;
    QToolButton *m_browse;
    QComboBox *m_rollover;
};

// --- sound ---

class BWAudioPropertyView : public BWPropertyViewController
{
public:
    explicit BWAudioPropertyView(props::Session &session)
        : BWPropertyViewController(session), m_audio(std::static_pointer_cast<BWAudio>(session.entity()))
    {
        auto *form = new QFormLayout(this);
        m_fileInput = fileField(m_audio->audioFile());
        connect(m_fileInput, &QLineEdit::textEdited, this,
                [this](const QString &path) { m_audio->setAudioFile(path); });
        auto *browse = new QToolButton;
        browse->setObjectName(QStringLiteral("selectFile"));
        connect(browse, &QToolButton::clicked, this, [this] {
            const auto path = BWFilePanel::openFile(BWFilePanel::soundTypes(), tr("Choose a Sound"));
            if (!path)
                return;
            // Both the object and the field must be set: setText() does not emit textEdited and
            // would leave the object with its old file.
            m_audio->setAudioFile(*path);
            m_fileInput->setText(*path);
        });
        form->addRow(tr("&Sound file:"), fileRow(m_fileInput, browse));
        auto *repeat = new QCheckBox(tr("Play &again at the end"));
        repeat->setObjectName(QStringLiteral("repeat"));
        repeat->setChecked(m_audio->repeat());
        connect(repeat, &QCheckBox::toggled, this, [this](bool on) { m_audio->setRepeat(on); });
        form->addRow(QString(), repeat);
        auto *bar = new QCheckBox(tr("Show a &control bar"));
        bar->setObjectName(QStringLiteral("controlBar"));
        bar->setChecked(m_audio->controlBar());
        connect(bar, &QCheckBox::toggled, this, [this](bool on) { m_audio->setControlBar(on); });
        form->addRow(QString(), bar);
    }
    QString getTitle() const override { return tr("Audio Properties"); }
    void becomeFirstResponder() override { m_fileInput->setFocus(); }
    bool validateInput() override { return passes(props::checkAudio(*m_audio)); }

private:
    BWAudioPtr m_audio;
    QLineEdit *m_fileInput;
};

// --- gallery ---

const QStringList kGalleryTypes{
    QStringLiteral("public.png"),       QStringLiteral("public.jpeg"), QStringLiteral("com.microsoft.bmp"),
    QStringLiteral("public.jpeg-2000"), QStringLiteral("jpg"),         QStringLiteral("gif")};

// The gallery's pictures: the picture in column 0, its link in column 1.
class BWGalleryTableModel : public QAbstractTableModel
{
public:
    // Holds a reference and no copy, so the gallery must outlive the model, and the rows are the
    // gallery's list as it stands at the moment of the call.
    explicit BWGalleryTableModel(BWGallery &gallery, QObject *parent) : QAbstractTableModel(parent), m_gallery(gallery)
    {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_gallery.imageList().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row is compared with the present list because the page changes the list first and
        // calls reload() afterwards. Until then a view may hold an index past the end, such as row
        // 3 after four pictures became three.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const auto &picture = m_gallery.imageList()[size_t(index.row())];
        // BWGalleryCell::paint() loads the thumbnail from the text of column 0, so this must stay
        // a name the file can be opened by.
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
            return index.column() == 0 ? picture->fileName() : picture->url();
        return {};
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Only the link can be typed. The picture changes through the page's edit(), with the file
        // panel and GalleryList.
        if (!index.isValid() || index.column() != 1 || role != Qt::EditRole)
            return false;
        m_gallery.imageList()[size_t(index.row())]->setUrl(value.toString());
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Without this flag the table would refuse to open an editor when singleClick() asks for
        // one.
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        return index.column() == 1 ? f | Qt::ItemIsEditable : f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? tr("Picture") : tr("Link");
    }
    // The list has already changed when this is called, so nothing stands between the two calls.
    // The reset makes the view read all rows again and drops its selection, which is why select()
    // picks a row afterwards.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    // Gives null for a row outside the list, including the -1 of selectedRow(), so callers can
    // test the pointer alone.
    BWGalleryPicturePtr picture(int row) const
    {
        return row >= 0 && row < rowCount() ? m_gallery.imageList()[size_t(row)] : nullptr;
    }

private:
    BWGallery &m_gallery;
};

// Column 0: the thumbnail, the file's path and, on the selected row, the "..." button.
class BWGalleryCell : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        // This puts the file name into the option. It is cleared again so that the style draws the
        // background and selection without text, and the name appears once, at the place
        // galleryCellLayout() gives.
        initStyleOption(&background, index);
        background.text.clear();
        QStyle *style = background.widget ? background.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, background.widget);

        const QString file = index.data(Qt::DisplayRole).toString();
        const QImage image = thumbnail(file);
        const auto layout = props::galleryCellLayout(option.rect, image.size());
        if (!image.isNull())
            painter->drawImage(layout.thumbnail, image);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QString shown = option.fontMetrics.elidedText(file, Qt::ElideMiddle, layout.text.width());
        painter->drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter, shown);
        // The button is only painted; no widget stands there. editorEvent() recognises presses on
        // it by position, so a new place or width must be matched there.
        if (selected) {
            QStyleOptionButton button;
            button.rect = layout.button.adjusted(2, 4, -2, -4);
            button.text = QStringLiteral("...");
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            style->drawControl(QStyle::CE_PushButton, &button, painter, background.widget);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 40));
        return size;
    }
    // A press marks whether it hit the "..." button's 50 points at the right edge.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // The result is kept in the picture because the press comes before the table's clicked
        // signal, whose slot singleClick() reads it with canSelect(). The cast below ties this
        // delegate to BWGalleryTableModel.
        if (event->type() == QEvent::MouseButtonPress) {
            // QRect::right() is left plus width less 1, hence the + 1 below. A cell starting at 0
            // with width 340 has right() 339, so x from 290 to 340 counts as a hit.
            const int x = int(static_cast<QMouseEvent *>(event)->position().x());
            if (auto picture = static_cast<BWGalleryTableModel *>(model)->picture(index.row()))
                picture->setCanSelect(x >= option.rect.right() + 1 - 50 && x <= option.rect.right() + 1);
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    QImage thumbnail(const QString &file) const
    {
        // paint() asks for the thumbnail at each repaint, so an image is read once and kept under
        // its path. A file that cannot be read is kept as a null image and not tried again.
        auto it = m_thumbnails.find(file);
        if (it == m_thumbnails.end()) {
            QImageReader reader(file);
            // Larger pictures are scaled down by the reader with their proportions kept: 1200 by
            // 800 becomes 120 by 80. Smaller ones, and those whose size the reader cannot tell,
            // are read as they are.
            const QSize size = reader.size();
            if (size.isValid() && (size.width() > 120 || size.height() > 120))
                reader.setScaledSize(size.scaled(120, 120, Qt::KeepAspectRatio));
            it = m_thumbnails.insert(file, reader.read());
        }
        return *it;
    }
    mutable QHash<QString, QImage> m_thumbnails;
};

// The list operations share one path: change the gallery through m_list, then call select(), which
// reloads the model and selects the row to go on with. Links bypass m_list and are written by the
// model's setData().
class BWGalleryPropertyView : public BWPropertyViewController
{
public:
    explicit BWGalleryPropertyView(props::Session &session)
        : BWPropertyViewController(session), m_gallery(std::static_pointer_cast<BWGallery>(session.entity())),
          m_list(*m_gallery)
    {
        auto *layout = new QVBoxLayout(this);
        auto *row = new QHBoxLayout;
        m_model = new BWGalleryTableModel(*m_gallery, this);
        m_table = new QTableView;
        m_table->setObjectName(QStringLiteral("galleryView"));
        m_table->setModel(m_model);
        m_table->setItemDelegateForColumn(0, new BWGalleryCell(m_table));
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        // No kind of click opens an editor by itself: singleClick() does so for links, and a
        // double click on a picture chooses another file.
        m_table->setEditTriggers(QAbstractItemView::EditKeyPressed);
        m_table->verticalHeader()->hide();
        m_table->verticalHeader()->setDefaultSectionSize(40);
        m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
        m_table->horizontalHeader()->resizeSection(1, 180);
        m_table->setMinimumSize(520, 240);
        connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) { singleClick(index); });
        connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
            if (index.column() == 0)
                edit();
        });
        row->addWidget(m_table, 1);

        auto *buttons = new QVBoxLayout;
        auto button = [&](const QString &name, const QString &text, auto slot) {
            auto *b = new QPushButton(text);
            b->setObjectName(name);
            // Push buttons in a dialog are auto-default, so without this Enter could set off one
            // of these in place of OK.
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, slot);
            buttons->addWidget(b);
            return b;
        };
        button(QStringLiteral("addItem"), tr("&Add..."), [this] { addItem(); });
        button(QStringLiteral("edit"), tr("&Change..."), [this] { edit(); });
        button(QStringLiteral("remove"), tr("&Remove"), [this] { remove(); });
        button(QStringLiteral("moveUp"), tr("Move &Up"), [this] { moveUp(); });
        button(QStringLiteral("moveDown"), tr("Move &Down"), [this] { moveDown(); });
        buttons->addStretch(1);
        row->addLayout(buttons);
        layout->addLayout(row, 1);

        auto *form = new QFormLayout;
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        auto *duration = new QDoubleSpinBox;
        duration->setObjectName(QStringLiteral("duration"));
        // The box limits what it shows to this range. The gallery keeps its own duration until the
        // box is changed, since the connection follows setValue().
        duration->setRange(0.5, 3600);
        duration->setDecimals(1);
        duration->setSingleStep(0.5);
        duration->setSuffix(tr(" s"));
        duration->setValue(m_gallery->duration());
        connect(duration, &QDoubleSpinBox::valueChanged, this, [this](double s) { m_gallery->setDuration(float(s)); });
        form->addRow(tr("&Seconds per picture:"), duration);
        auto *background = new QCheckBox(tr("Show a &background"));
        background->setObjectName(QStringLiteral("showBackground"));
        background->setChecked(m_gallery->showBackground());
        auto *colour = new BWColorButton;
        colour->setObjectName(QStringLiteral("backgroundColor"));
        colour->setColor(shownColor(m_gallery->backgroundColor()));
        colour->setEnabled(background->isChecked());
        connect(background, &QCheckBox::toggled, this, [this, colour](bool on) {
            m_gallery->setShowBackground(on);
            colour->setEnabled(on);
        });
        connect(colour, &BWColorButton::colorChosen, this,
                [this](const QColor &c) { m_gallery->setBackgroundColor(bw::Color::fromQColor(c)); });
        auto *backgroundRow = new QWidget;
        auto *backgroundBox = new QHBoxLayout(backgroundRow);
        backgroundBox->setContentsMargins(0, 0, 0, 0);
        backgroundBox->addWidget(background);
        backgroundBox->addWidget(colour);
        backgroundBox->addStretch(1);
        form->addRow(QString(), backgroundRow);
        layout->addLayout(form);
    }
    QString getTitle() const override { return tr("Gallery Properties"); }
    void becomeFirstResponder() override { m_table->setFocus(); }
    bool validateInput() override { return passes(props::checkGallery(*m_gallery)); }

private:
    int selectedRow() const
    {
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    void select(int row)
    {
        // The reload must come first, because its reset would clear a row selected earlier. A row
        // outside the list, such as -1 once the list is empty, leaves nothing selected.
        m_model->reload();
        if (row >= 0 && row < m_list.count())
            m_table->selectRow(row);
    }
    QString choose(bool several, QStringList *files)
    {
        // The caller's list must come in empty: a cancelled panel leaves it untouched, and the
        // callers take an empty list or an empty answer as a cancel.
        const QString title = QStringLiteral("Please Select Image File");
        if (several) {
            const auto paths = BWFilePanel::openMultiFile(kGalleryTypes, title);
            if (paths)
                *files = *paths;
        } else if (const auto path = BWFilePanel::openFile(kGalleryTypes, title)) {
            *files = QStringList{*path};
        }
        // The paths are replaced in place by what importFile() returns, so those are the ones that
        // enter the gallery.
        for (QString &file : *files)
            file = session().importFile(file);
        return files->isEmpty() ? QString() : files->first();
    }
    void addItem()
    {
        QStringList files;
        choose(true, &files);
        if (files.isEmpty())
            return;
        // The old count is the row of the first new picture when they go to the end: with 3
        // pictures, two new ones take rows 3 and 4, and row 3 is selected.
        const int first = m_list.count();
        m_list.add(files);
        select(first);
    }
    void edit()
    {
        // The row is settled before the panel opens; with nothing selected, no panel is shown.
        const int row = selectedRow();
        if (row < 0)
            return;
        QStringList files;
        if (choose(false, &files).isEmpty())
            return;
        m_list.replace(row, files.first());
        select(row);
    }
    void remove()
    {
        const int row = selectedRow();
        // The same row stays selected and now holds the next picture; min() steps back at the end.
        // With 3 pictures, removing row 2 gives min(2, 1) = 1. Removing the only one gives min(0,
        // -1) = -1, so no selection.
        if (m_list.remove(row))
            select(std::min(row, m_list.count() - 1));
    }
    // The list's moveUp() and moveDown() return the row to select, which is needed because the
    // reload clears the selection.
    void moveUp() { select(m_list.moveUp(selectedRow())); }
    void moveDown() { select(m_list.moveDown(selectedRow())); }
    void singleClick(const QModelIndex &index)
    {
        // A link opens for editing at a single click, with its text marked so that typing replaces
        // it. The editor is found as a descendant of the table. Returning here leaves
        // m_lastClickedRow as it was, so clicks on links do not count for it.
        if (index.column() == 1) {
            m_table->edit(index);
            if (auto *editor = m_table->findChild<QLineEdit *>())
                editor->selectAll();
            return;
        }
        // A click on the "..." button of the row that was clicked before opens the choice.
        const int row = selectedRow();
        const auto picture = m_model->picture(row);
        // canSelect() holds the answer of the press that began this click. The test of picture
        // covers the case of no selected row.
        if (index.row() == m_lastClickedRow && picture && picture->canSelect())
            edit();
        m_lastClickedRow = index.row();
    }

    // Must be declared before m_list, which is built from *m_gallery: members are initialised in
    // the order of their declaration.
    BWGalleryPtr m_gallery;
    props::GalleryList m_list;
    int m_lastClickedRow = 0; // the row of this page's previous click
    BWGalleryTableModel *m_model;
    QTableView *m_table;
};

} // namespace

namespace bw::editor::pages {

// The page classes are local to their file, so these functions are the way to create them. The
// pages come back without a parent; the dialog's layout gives them one, which then deletes them.
// The session must outlive the page.
BWPropertyViewController *link(props::Session &session)
{
    return new BWLinkPropertyView(session);
}

BWPropertyViewController *button(props::Session &session)
{
    return new BWButtonPropertyView(session);
}

BWPropertyViewController *audio(props::Session &session)
{
    return new BWAudioPropertyView(session);
}

BWPropertyViewController *gallery(props::Session &session)
{
    return new BWGalleryPropertyView(session);
}

} // namespace bw::editor::pages
