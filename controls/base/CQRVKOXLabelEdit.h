// The in-place name editor of the item views: an edit field over the item's name that grows with
// the text, commits on Enter or when it loses the focus, cancels on Escape, and reports the result
// by calling the control's own dispatch member "InternalEndOfEdit" by name.
#pragma once

#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"

#include <QFont>
#include <QLineEdit>
#include <QPointer>

class IDispatch;

class CQRVKOXLabelEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CQRVKOXLabelEdit(QWidget* parent);
    ~CQRVKOXLabelEdit() override;

    // Opens the editor at (x, y) of parent's client area with the text, in a copy of the font, and
    // gives it the focus; dispatch is the control that hears the end.
    void mfStart(IDispatch* dispatch, QWidget* parent, int x, int y, const CString& text, const QFont& font);
    // Ends the edit once: the trimmed text goes to InternalEndOfEdit(commit and changed, text), then
    // the editor closes. Raises COleDispatchException 100 "NO SUPPORT PROPERTY" when the control
    // has no such member; the editor then stays, ended.
    void mfEnd(bool commit);
    // Closes without reporting anything (a new edit replaces this one, or the control goes).
    void mfAbandon();
    bool mfIsEnded() const { return m_bEnded; }
    const CString& mfGetOriginalText() const { return m_strOrg; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void widen();
    void giveFocusBack();

    QPointer<QWidget> m_hWndPrevFocus;
    CString m_strOrg;
    IDispatch* m_pDispatch = nullptr;
    QFont m_font;
    bool m_bEnded = false;
    // Where the control asked the editor to open (the name box's top-left corner).
    QPoint m_ptStart;
};
