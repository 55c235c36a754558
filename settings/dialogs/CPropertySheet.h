// A property sheet: pages on tabs with OK, Cancel and Apply. A page may refuse to be left (its
// kill-active check); OK and Apply first ask the active page, then apply the pages that were shown
// (Apply: those changed since). Cancel applies nothing.
#pragma once

#include "platform/mfc/CString.h"

#include <QDialog>

#include <vector>

class CPropertyPage;
class QPushButton;
class QTabWidget;

class CPropertySheet : public QDialog
{
public:
    enum : int
    {
        IDOK = 1,
        IDCANCEL = 2,
        ID_APPLY_NOW = 0x3021,
    };

    explicit CPropertySheet(const CString& caption = CString(), QWidget* parent = nullptr,
                            int selectPage = 0);
    ~CPropertySheet() override;

    // Adds the page as the last tab; the caller keeps owning it.
    void AddPage(CPropertyPage* page);
    // Takes every page off the sheet, leaving them to their owner; a sheet that owns its pages calls
    // it before deleting them.
    void RemoveAllPages();
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    // Makes the page the active one, as a click on its tab does: false when the active page refused
    // to be left.
    bool SetActivePage(int index);
    void SetTitle(const CString& caption);
    // The page shown first.
    void mfSetStartPage(int index) { m_startPage = index; }

    // The buttons; OK and Apply return false when the sheet stayed as it was (a page refused).
    bool mfPressOK();
    bool mfPressApply();
    void mfPressCancel();

    // A page's changed state changed: Apply follows whether any page is changed.
    void mfPageModified();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // Initialises the page on its first showing and tells it it is active.
    void activate(CPropertyPage* page);
    void onTabChanged(int index);
    // Asks the active page, then applies the pages that were shown (onlyChanged: those changed).
    bool applyPages(bool onlyChanged);

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_apply = nullptr;
    std::vector<CPropertyPage*> m_pages;
    int m_startPage = 0;
    int m_current = -1;
    bool m_switching = false;
};
