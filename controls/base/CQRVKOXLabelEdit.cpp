/*
 * Runs one edit of a name from mfStart to a single end. Typing regrows the box through widen, and
 * Enter, Escape or a lost focus lead to mfEnd, which reports to the control by a dispatch call.
 * These ways can overlap, since moving the focus raises a focus loss of its own; m_bEnded lets
 * only the first one report. The control is held by a plain pointer, so it must outlive the edit
 * or call mfAbandon.
 */
#include "controls/base/CQRVKOXLabelEdit.h"

#include "COMDLL/MCString.h"
#include "COMDLL/MfCatchLadder.h"
#include "platform/com/IUnknown.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CException.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>

CQRVKOXLabelEdit::CQRVKOXLabelEdit(QWidget* parent) : QLineEdit(parent)
{
}

CQRVKOXLabelEdit::~CQRVKOXLabelEdit() = default;

void CQRVKOXLabelEdit::mfStart(IDispatch* dispatch, QWidget* parent, int x, int y, const CString& text,
                               const QFont& font)
{
    // Read before setFocus below, after which the answer would be the editor itself.
    m_hWndPrevFocus = QApplication::focusWidget();
    m_strOrg = text;
    m_pDispatch = dispatch;
    m_font = font;
    if (parentWidget() != parent) {
        setParent(parent);
    }
    setFrame(true);
    setFont(m_font);
    m_ptStart = QPoint(x, y);
    setGeometry(x, y, 10, 10);
    setText(text.ToQString());
    widen();
    show();
    raise();
    selectAll();
    setFocus(Qt::OtherFocusReason);
    // textEdited reports only the user's typing, not setText, hence the direct call to widen
    // above.
    connect(this, &QLineEdit::textEdited, this, [this] { widen(); });
}

void CQRVKOXLabelEdit::widen()
{
    // Room for the text and a few more letters, so typing does not scroll at once; never narrower.
    const QFontMetrics metrics(m_font);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    int width =
        std::max(this->width(), metrics.horizontalAdvance(text() + QStringLiteral("MMMM")) + 2 * frame + 4);
    const int height = std::max(this->height(), metrics.height() + 2 * frame + 2);
    // Inside the client area: past its right edge the text and the caret could not be seen. The box
    // moves left as it grows there, and at the client's full width its text scrolls.
    int x = m_ptStart.x();
    if (const QWidget* client = parentWidget(); client && client->width() > 0) {
        width = std::min(width, client->width());
        // With a start at 200, a client width of 300 and a box of 180, x becomes min(200, 120) =
        // 120.
        x = std::max(0, std::min(x, client->width() - width));
    }
    setGeometry(x, m_ptStart.y(), width, height);
}

void CQRVKOXLabelEdit::giveFocusBack()
{
    if (m_hWndPrevFocus) {
        m_hWndPrevFocus->setFocus(Qt::OtherFocusReason);
    }
}

void CQRVKOXLabelEdit::mfEnd(bool commit)
{
    if (m_bEnded) {
        return;
    }
    // Set before the call to the control, so a focus loss during that call returns at once.
    m_bEnded = true;
    MCString trimmed(CString::FromQString(text()));
    trimmed.mfTrim();
    const DISPID id = m_pDispatch ? m_pDispatch->GetIDOfName("InternalEndOfEdit") : DISPID_UNKNOWN;
    if (id == DISPID_UNKNOWN) {
        throw COleDispatchException(CString("NO SUPPORT PROPERTY"), 100);
    }
    std::vector<Variant> args{Variant::FromBool(commit && trimmed.Compare(m_strOrg) != 0),
                              Variant::FromBstr(trimmed)};
    m_pDispatch->Invoke(id, DISPATCH_METHOD, args);
    hide();
    deleteLater();
}

void CQRVKOXLabelEdit::mfAbandon()
{
    m_bEnded = true;
    hide();
    deleteLater();
}

void CQRVKOXLabelEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        MfCatchLadder([this] {
            // The focus loss this causes may already commit through focusOutEvent; mfEnd(true)
            // then does nothing.
            giveFocusBack();
            mfEnd(true);
        });
        return;
    case Qt::Key_Escape:
        MfCatchLadder([this] {
            // Cancelling has to come before the focus moves, or focusOutEvent would commit the
            // text.
            mfEnd(false);
            giveFocusBack();
        });
        return;
    default:
        QLineEdit::keyPressEvent(event);
        return;
    }
}

void CQRVKOXLabelEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The focus has gone elsewhere by now and must not be pulled back later.
    m_hWndPrevFocus = nullptr;
    if (!m_bEnded) {
        MfCatchLadder([this] { mfEnd(true); });
    }
}
