/*
 * Builds a form from field descriptions and ties each row to a property of a control by name. The
 * constructor makes the widgets disabled, mfSetObject reads the properties into them, and mfApply
 * writes back what was changed. Each Bound carries the dispatch id and the last known value from
 * one step to the next, and an enabled widget means that its property was read.
 */
#include "controls/base/CQRVKOXPropPage.h"

#include "COMDLL/MfCatchLadder.h"
#include "controls/base/QRVKOXDispatchTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>
#include <map>

CQRVKOXPropPage::CQRVKOXPropPage(QWidget* parent, const CString& caption, std::vector<QRVKOXPageField> fields)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("200"));
    setWindowTitle(caption.ToQString());
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    std::map<QString, QFormLayout*> groups;
    for (const QRVKOXPageField& field : fields) {
        Bound bound{field};
        const QString label = QString::fromUtf8(field.label);
        QFormLayout* target = form;
        if (field.group) {
            const QString title = QString::fromUtf8(field.group);
            // A reference into the map: filling it below stores the new layout, so later fields
            // with the same title join the same box.
            QFormLayout*& group = groups[title];
            if (!group) {
                auto* box = new QGroupBox(title, this);
                group = new QFormLayout(box);
                layout->addWidget(box);
            }
            target = group;
        }
        switch (field.kind) {
        case QRVKOXPageField::Check:
            bound.widget = new QCheckBox(label, this);
            target->addRow(bound.widget);
            break;
        case QRVKOXPageField::Number: {
            auto* number = new QSpinBox(this);
            // The range of a 16-bit property; show widens it when the value read turns out to be a
            // VT_I4.
            number->setRange(0, std::numeric_limits<int16_t>::max());
            bound.widget = number;
            target->addRow(label, number);
            break;
        }
        case QRVKOXPageField::FrameList: {
            auto* list = new QComboBox(this);
            list->addItems({QString::fromUtf8("0 -なし"), QString::fromUtf8("1 -浮き出し"),
                            QString::fromUtf8("2 -窪み")});
            bound.widget = list;
            target->addRow(label, list);
            break;
        }
        }
        bound.widget->setObjectName(QString::number(field.id));
        bound.widget->setEnabled(false);
        m_fields.push_back(bound);
    }
    layout->addStretch();
}

void CQRVKOXPropPage::show(Bound& bound, const Variant& value)
{
    bound.read = value;
    bound.widget->setEnabled(true);
    switch (bound.field.kind) {
    case QRVKOXPageField::Check:
        static_cast<QCheckBox*>(bound.widget)->setChecked(MfArgBool(value));
        break;
    case QRVKOXPageField::Number: {
        auto* number = static_cast<QSpinBox*>(bound.widget);
        // The range has to grow before setValue, which clamps: 40000 would otherwise become 32767
        // and look like a change to mfApply.
        if (value.vt() == VT_I4) {
            number->setRange(0, std::numeric_limits<int32_t>::max());
        }
        number->setValue(MfArgI4(value));
        break;
    }
    case QRVKOXPageField::FrameList:
        // A value outside the list shows no entry.
        static_cast<QComboBox*>(bound.widget)
            ->setCurrentIndex(MfArgI4(value) >= 0 && MfArgI4(value) <= 2 ? MfArgI4(value) : -1);
        break;
    }
}

Variant CQRVKOXPropPage::valueOf(const Bound& bound) const
{
    int value = 0;
    switch (bound.field.kind) {
    case QRVKOXPageField::Check:
        return Variant::FromBool(static_cast<QCheckBox*>(bound.widget)->isChecked());
    case QRVKOXPageField::Number:
        value = static_cast<QSpinBox*>(bound.widget)->value();
        break;
    case QRVKOXPageField::FrameList:
        value = static_cast<QComboBox*>(bound.widget)->currentIndex();
        // Nothing is chosen, as after reading a value outside the list. Returning the value read
        // makes mfApply see no change, so a property of 7 stays 7.
        if (value < 0) {
            return bound.read;
        }
        break;
    }
    // The property's own type, as it was read.
    return bound.read.vt() == VT_I4 ? Variant::FromI4(value) : Variant::FromI2(static_cast<int16_t>(value));
}

void CQRVKOXPropPage::mfSetObject(IDispatch* control)
{
    m_control = control;
    for (Bound& bound : m_fields) {
        // Disabled first and enabled again only in show, so a field whose property is missing or
        // whose read raises stays disabled and mfApply passes over it. A null control leaves all
        // fields this way.
        bound.widget->setEnabled(false);
        bound.id = control ? control->GetIDOfName(bound.field.property) : DISPID_UNKNOWN;
        if (bound.id == DISPID_UNKNOWN) {
            continue;
        }
        MfCatchLadder([&] {
            std::vector<Variant> none;
            show(bound, control->Invoke(bound.id, DISPATCH_PROPERTYGET, none));
        });
    }
}

// Writes only enabled fields whose value differs from the last one known; without a control it
// does nothing.
void CQRVKOXPropPage::mfApply()
{
    if (!m_control) {
        return;
    }
    for (Bound& bound : m_fields) {
        if (bound.id == DISPID_UNKNOWN || !bound.widget->isEnabled()) {
            continue;
        }
        const Variant value = valueOf(bound);
        if (value == bound.read) {
            continue;
        }
        MfCatchLadder([&] {
            std::vector<Variant> args{value};
            m_control->Invoke(bound.id, DISPATCH_PROPERTYPUT, args);
            // Reached only when the control took the value. After a put that raises, the field
            // still counts as changed and the next mfApply tries it again.
            bound.read = value;
        });
    }
}
