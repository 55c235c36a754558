// One page of a property sheet: a widget with the hooks the sheet calls. The sheet initialises a
// page the first time it is shown; only pages that were shown take part in OK.
#pragma once

#include "platform/mfc/CString.h"

#include <QWidget>

class CPropertySheet;

class CPropertyPage : public QWidget
{
public:
    // idd: the page's dialog number (its objectName); title: its tab's text.
    CPropertyPage(int idd, const CString& title);
    ~CPropertyPage() override;

    const CString& mfGetTitle() const { return m_title; }
    // Whether the sheet has shown (and so initialised) the page.
    bool mfWasShown() const { return m_shown; }
    bool mfIsModified() const { return m_modified; }
    // Marks the page changed (which enables the sheet's Apply) or unchanged; ignored while the page
    // fills its controls in its initialisation.
    void SetModified(bool changed = true);

    // Fills the page's controls; called once, before the page is first shown.
    virtual void OnInitDialog() {}
    // The page becomes the active one.
    virtual bool OnSetActive() { return true; }
    // The page is about to stop being the active one (another tab, OK, Apply): false keeps it, and
    // the page has told the user why.
    virtual bool OnKillActive() { return true; }
    // Applies the page's values; false when something could not be applied (the page has told the
    // user), which keeps the sheet open.
    virtual bool OnOK() { return true; }
    virtual void OnCancel() {}

protected:
    CPropertySheet* GetSheet() const { return m_sheet; }

private:
    friend class CPropertySheet;

    CString m_title;
    CPropertySheet* m_sheet = nullptr;
    bool m_shown = false;
    bool m_initialising = false;
    bool m_modified = false;
};
