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
    m_hWndPrevFocus = QApplication::focusWidget();
    m_strOrg = text;
    m_pDispatch = dispatch;
    m_font = font;
    if (parentWidget() != parent) {
        setParent(parent);
    }
    setFrame(true);
    setFont(m_font);
    move(x, y);
    resize(10, 10);
    setText(text.ToQString());
    widen();
    show();
    raise();
    selectAll();
    setFocus(Qt::OtherFocusReason);
    connect(this, &QLineEdit::textEdited, this, [this] { widen(); });
}

void CQRVKOXLabelEdit::widen()
{
    // Room for the text and a few more letters, so typing does not scroll at once; never narrower.
    const QFontMetrics metrics(m_font);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int width = metrics.horizontalAdvance(text() + QStringLiteral("MMMM")) + 2 * frame + 4;
    const int height = metrics.height() + 2 * frame + 2;
    if (this->width() < width) {
        resize(width, std::max(this->height(), height));
    } else if (this->height() < height) {
        resize(this->width(), height);
    }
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
            giveFocusBack();
            mfEnd(true);
        });
        return;
    case Qt::Key_Escape:
        MfCatchLadder([this] {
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
    m_hWndPrevFocus = nullptr;
    if (!m_bEnded) {
        MfCatchLadder([this] { mfEnd(true); });
    }
}
