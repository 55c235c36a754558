/*
 * Runs a dialog of tabbed pages and decides when each page is filled, left, applied or cancelled.
 * m_pages and the tabs share one index order, and m_current is the index of the active page, or -1
 * until the sheet is first shown. A tab click reaches onTabChanged after Qt has already switched,
 * so a refusal has to switch the tab back. The OK and Apply buttons both go through applyPages,
 * which asks the active page before it applies anything.
 */
#include "settings/dialogs/CPropertySheet.h"

#include "COMDLL/MfCatchLadder.h"
#include "settings/dialogs/CPropertyPage.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertySheet::CPropertySheet(const CString& caption, QWidget* parent, int selectPage)
    : QDialog(parent), m_startPage(selectPage)
{
    setWindowTitle(caption.ToQString());
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setUsesScrollButtons(false);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QString::number(IDOK));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QString::number(IDCANCEL));
    m_apply = buttons->addButton(QDialogButtonBox::Apply);
    m_apply->setObjectName(QString::number(ID_APPLY_NOW));
    m_apply->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { mfPressOK(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { mfPressCancel(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { mfPressApply(); }); });
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this](int index) { MfCatchLadder([this, index] { onTabChanged(index); }); });
}

CPropertySheet::~CPropertySheet()
{
    // The tab widget is deleted by the base class destructor, after m_pages is gone. A
    // currentChanged sent at that point would run onTabChanged on destroyed members.
    QObject::disconnect(m_tabs, nullptr, this, nullptr);
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (!page) {
        return;
    }
    page->m_sheet = this;
    m_pages.push_back(page);
    // Qt makes the first added tab current and signals it; no page may be activated before the
    // sheet is shown.
    const QSignalBlocker quiet(m_tabs);
    m_tabs->addTab(page, page->mfGetTitle().ToQString());
}

void CPropertySheet::RemoveAllPages()
{
    const QSignalBlocker quiet(m_tabs);
    m_tabs->clear();
    for (CPropertyPage* page : m_pages) {
        page->m_sheet = nullptr;
        // The tabs became the page's Qt parent in AddPage and clear() does not delete pages.
        // Without this call the sheet would still delete them as its children.
        page->setParent(nullptr);
    }
    m_pages.clear();
    m_current = -1;
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(m_current);
}

int CPropertySheet::GetActiveIndex() const
{
    return m_current;
}

bool CPropertySheet::SetActivePage(int index)
{
    if (!GetPage(index)) {
        return false;
    }
    if (m_current < 0) {
        // Before the sheet is shown: only the page to start with is chosen.
        m_startPage = index;
        return true;
    }
    // The signal runs onTabChanged before this call returns, so m_current already tells whether
    // the switch went through or was refused.
    m_tabs->setCurrentIndex(index);
    return m_current == index;
}

void CPropertySheet::SetTitle(const CString& caption)
{
    setWindowTitle(caption.ToQString());
}

void CPropertySheet::showEvent(QShowEvent* event)
{
    if (m_current < 0 && !m_pages.empty()) {
        // A start index without a page falls back to the first: start page 8 on a sheet of 5 pages
        // shows page 0.
        const int start = GetPage(m_startPage) ? m_startPage : 0;
        {
            const QSignalBlocker quiet(m_tabs);
            m_tabs->setCurrentIndex(start);
        }
        m_current = start;
        MfCatchLadder([this, start] { activate(GetPage(start)); });
    }
    QDialog::showEvent(event);
}

void CPropertySheet::activate(CPropertyPage* page)
{
    if (!page->m_shown) {
        // Set before OnInitDialog runs, so an initialisation that throws is not repeated on the
        // next visit.
        page->m_shown = true;
        page->m_initialising = true;
        try {
            page->OnInitDialog();
        } catch (...) {
            // If the flag stayed set, SetModified would ignore this page from then on.
            page->m_initialising = false;
            throw;
        }
        page->m_initialising = false;
    }
    page->OnSetActive();
}

void CPropertySheet::onTabChanged(int index)
{
    if (m_switching || index == m_current || m_current < 0) {
        return;
    }
    CPropertyPage* leaving = GetActivePage();
    if (leaving && !leaving->OnKillActive()) {
        // The page said why it stays; its tab comes back.
        m_switching = true;
        // This signals currentChanged again; m_switching makes that nested call return at once.
        m_tabs->setCurrentIndex(m_current);
        m_switching = false;
        return;
    }
    m_current = index;
    activate(GetPage(index));
}

bool CPropertySheet::applyPages(bool onlyChanged)
{
    if (CPropertyPage* active = GetActivePage(); active && !active->OnKillActive()) {
        return false;
    }
    // A failing page does not stop the others: if the second of three fails, the first and third
    // are still applied and marked unchanged, and the result is false.
    bool applied = true;
    for (CPropertyPage* page : m_pages) {
        if (!page->m_shown || (onlyChanged && !page->m_modified)) {
            continue;
        }
        if (page->OnOK()) {
            page->m_modified = false;
        } else {
            applied = false;
        }
    }
    mfPageModified();
    return applied;
}

bool CPropertySheet::mfPressOK()
{
    if (!applyPages(false)) {
        return false;
    }
    accept();
    return true;
}

bool CPropertySheet::mfPressApply()
{
    return applyPages(true);
}

void CPropertySheet::mfPressCancel()
{
    for (CPropertyPage* page : m_pages) {
        if (page->m_shown) {
            page->OnCancel();
        }
    }
    // Calls the base version by name, because this class's reject() leads back here and would
    // recurse without end.
    QDialog::reject();
}

// Qt calls this for Escape and for closing the window, so both notify the pages as the Cancel
// button does.
void CPropertySheet::reject()
{
    mfPressCancel();
}

void CPropertySheet::mfPageModified()
{
    bool any = false;
    for (const CPropertyPage* page : m_pages) {
        any = any || page->m_modified;
    }
    m_apply->setEnabled(any);
}
