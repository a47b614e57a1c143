/*
 * Builds the navigator bar: paging buttons, a page-number field, a label with the pages on view
 * and two zoom toggles. The bar does not move pages itself. Clicks and typed numbers become calls
 * on the editor controller, whose spreadChanged and zoomChanged signals bring the label, enabled
 * states and zoom icons up to date. Buttons are found again by object name, so those names tie the
 * constructor to the later updates.
 */
#include "navigator.h"

#include "editor/core/editorcontroller.h"
#include "editor/core/spreadgeometry.h"
#include "model/page.h"
#include "model/project.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QValidator>

namespace {

// Digits only, as the page-number field is typed.
class PageNumberValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Accepted text is reported as Acceptable, not Intermediate, because QLineEdit withholds
    // editingFinished on Return while its text is only Intermediate.
    State validate(QString &input, int &) const override
    {
        return bw::spread::isPageNumberPartial(input) ? Acceptable : Invalid;
    }
};

// A magnifying glass with a plus (zoom in) or a minus (zoom out), drawn in the text colour.
QIcon zoomIcon(bool out, const QColor &color)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        // The stroke is a twelfth of the size but at least 1.5: size 48 gives 4, while size 16
        // would give 1.33 and is raised to 1.5.
        p.setPen(QPen(color, std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap));
        const QRectF lens(s * 0.12, s * 0.12, s * 0.56, s * 0.56);
        p.drawEllipse(lens);
        // The lens has its centre at 0.40 and radius 0.28 of the size, so its rim meets the
        // diagonal near 0.60. The handle starts just outside it, at 0.62, and the round cap closes
        // the gap.
        p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.88, s * 0.88));
        const QPointF c = lens.center();
        p.drawLine(QPointF(c.x() - s * 0.14, c.y()), QPointF(c.x() + s * 0.14, c.y()));
        if (!out)
            p.drawLine(QPointF(c.x(), c.y() - s * 0.14), QPointF(c.x(), c.y() + s * 0.14));
        // Painting must end before the icon takes the pixmap.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

BWPageNumberTextField::BWPageNumberTextField(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new PageNumberValidator(this));
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
}

void BWPageNumberTextField::focusInEvent(QFocusEvent *event)
{
    // Each time focus arrives the old number goes, so typing starts from an empty field.
    clear();
    QLineEdit::focusInEvent(event);
}

BWNagivator::BWNagivator(BWEditorController *editor, QWidget *parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("navigator"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    // addButton() appends to the layout, so the order of these calls is the order on screen.
    addButton(QStringLiteral("firstButton"), style()->standardIcon(QStyle::SP_MediaSkipBackward), tr("First Page"),
              &BWNagivator::firstClick);
    addButton(QStringLiteral("previousButton"), style()->standardIcon(QStyle::SP_MediaSeekBackward),
              tr("Previous Pages"), &BWNagivator::leftClick);
    m_input = new BWPageNumberTextField(this);
    m_input->setObjectName(QStringLiteral("pageNumberField"));
    m_input->setPlaceholderText(tr("goto page..."));
    m_input->setToolTip(tr("Type a page number and press Return"));
    m_input->setFixedWidth(m_input->fontMetrics().horizontalAdvance(tr("goto page...")) + 24);
    layout->addWidget(m_input);
    // editingFinished comes on Return and also when the field loses focus, so one entry can arrive
    // here twice.
    connect(m_input, &QLineEdit::editingFinished, this, [this] { setSearchPage(m_input->text()); });
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("currentPage"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumWidth(m_label->fontMetrics().horizontalAdvance(QStringLiteral("0000-0000")) + 12);
    layout->addWidget(m_label);
    addButton(QStringLiteral("nextButton"), style()->standardIcon(QStyle::SP_MediaSeekForward), tr("Next Pages"),
              &BWNagivator::rightClick);
    addButton(QStringLiteral("lastButton"), style()->standardIcon(QStyle::SP_MediaSkipForward), tr("Last Page"),
              &BWNagivator::endClick);
    layout->addSpacing(12);
    m_zoomLeft = addButton(QStringLiteral("zoomLeftButton"), {}, tr("Zoom Left Page"), &BWNagivator::zoomLeftPage);
    m_zoomRight = addButton(QStringLiteral("zoomRightButton"), {}, tr("Zoom Right Page"), &BWNagivator::zoomRightPage);

    connect(editor, &BWEditorController::spreadChanged, this, &BWNagivator::updateCurrentPage);
    connect(editor, &BWEditorController::zoomChanged, this, &BWNagivator::updateButton);
    // The signals report only later changes, so the first state is set by hand. This must follow
    // the creation of the label, field and buttons, which both calls use.
    updateCurrentPage();
    updateButton();
}

QToolButton *BWNagivator::addButton(const QString &name, const QIcon &icon, const QString &tip,
                                    void (BWNagivator::*click)())
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    // Tab can reach the button but a click does not take focus. A half-typed number therefore is
    // not committed by the click before the button's own step runs.
    b->setFocusPolicy(Qt::TabFocus);
    connect(b, &QToolButton::clicked, this, click);
    layout()->addWidget(b);
    return b;
}

QToolButton *BWNagivator::button(const QString &objectName) const
{
    return findChild<QToolButton *>(objectName);
}

void BWNagivator::setSearchPage(const QString &text)
{
    // Page numbers count from 1: with 12 pages, 12 moves the spread, while 0 and 13 leave it where
    // it is. The text is kept in m_searchPage either way.
    const int n = bw::spread::leadingNumber(text);
    const BWProject *project = m_editor->project();
    // An empty or zero value moves nothing: leaving the emptied field keeps the spread.
    if (project && n >= 1 && n <= int(project->pages().size()))
        m_editor->gotoPage(n);
    m_searchPage = text;
    updateCurrentPage();
}

void BWNagivator::resetSearchPage()
{
    m_searchPage.clear();
    // Clearing from code does not emit editingFinished, so this starts no page jump.
    m_input->clear();
}

void BWNagivator::updateCurrentPage()
{
    m_currentPage = bw::spread::currentPageText(m_editor->leftPageIndex(), m_editor->rightPage() != nullptr);
    const BWProject *project = m_editor->project();
    const bool empty = !project || project->pages().empty();
    m_label->setText(empty ? QString() : m_currentPage);
    // These names must match those given in the constructor, since the lookup result is used
    // without a null check.
    for (const char *name :
         {"firstButton", "previousButton", "nextButton", "lastButton", "zoomLeftButton", "zoomRightButton"})
        button(QString::fromLatin1(name))->setEnabled(!empty);
    m_input->setEnabled(!empty);
}

void BWNagivator::updateButton()
{
    const QColor color = palette().color(QPalette::ButtonText);
    // A page already zoomed gets the minus icon, as the next click zooms it out.
    m_zoomLeft->setIcon(zoomIcon(m_editor->zoomLeftPage(), color));
    m_zoomRight->setIcon(zoomIcon(m_editor->zoomRightPage(), color));
}

void BWNagivator::firstClick()
{
    m_editor->firstPage();
    resetSearchPage();
    updateCurrentPage();
}

void BWNagivator::leftClick()
{
    m_editor->prevPage();
    resetSearchPage();
    updateCurrentPage();
}

void BWNagivator::rightClick()
{
    m_editor->nextPage();
    resetSearchPage();
    updateCurrentPage();
}

void BWNagivator::endClick()
{
    m_editor->endPage();
    resetSearchPage();
    updateCurrentPage();
}

void BWNagivator::zoomLeftPage()
{
    // The other side is switched off first, so the two zooms are not on together. With the right
    // page zoomed, one click here moves the zoom to the left page and a second ends it.
    m_editor->setZoomRightPage(false);
    m_editor->setZoomLeftPage(!m_editor->zoomLeftPage());
}

void BWNagivator::zoomRightPage()
{
    m_editor->setZoomLeftPage(false);
    m_editor->setZoomRightPage(!m_editor->zoomRightPage());
}
