/*
 * Offers two drop-down lists and passes a chosen index on to the tree control. The constructor
 * fills the lists and connects them once, while mfAttach decides which control the connections
 * write to.
 */
#include "QRVKOXFV/tree/QRVKTVPropPage.h"

#include "QRVKOXFV/IQRVKTVTree.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

QRVKTVPropPage::QRVKTVPropPage(QWidget* parent, const CString& caption)
    : CQRVKOXPropPage(parent, caption), m_backMode(new QComboBox(this)), m_editMode(new QComboBox(this))
{
    m_backMode->setObjectName("217");
    m_backMode->addItems({QString::fromUtf8("0 -ｺﾝﾃﾅの背景色"), QString::fromUtf8("1 -背景色を有効")});
    m_editMode->setObjectName("218");
    m_editMode->addItems({QString::fromUtf8("0 -変更不可"), QString::fromUtf8("1 -自動"),
                          QString::fromUtf8("2 -イベントで通知")});
    auto* layout = new QFormLayout(this);
    layout->addRow(new QLabel(QString::fromUtf8("背景"), this), m_backMode);
    layout->addRow(new QLabel(QString::fromUtf8("フォルダ名編集"), this), m_editMode);
    connect(m_backMode, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means that the list has no selection, and it is not written to the
        // control.
        if (m_control && index >= 0) {
            m_control->SetBackMode(static_cast<int16_t>(index));
        }
    });
    connect(m_editMode, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_control && index >= 0) {
            m_control->SetEditMode(static_cast<int16_t>(index));
        }
    });
}

void QRVKTVPropPage::mfAttach(IQRVKTVTree* control)
{
    // Stays null while the lists are set, so that the handlers do not write the loaded values
    // back, either to this control or to the one attached before.
    m_control = nullptr;
    if (control) {
        m_backMode->setCurrentIndex(control->GetBackMode());
        m_editMode->setCurrentIndex(control->GetEditMode());
    }
    m_control = control;
}
