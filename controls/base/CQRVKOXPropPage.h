// A control's property page: a small window captioned with the control's string 200, created by its
// class id like the control. Its fields (check boxes, numbers, lists of frame types), each named by
// its control id, edit the control's properties through the control's dispatch interface: the page
// reads them when it is given the control and writes them back when it is applied.
#pragma once

#include "platform/com/ComClassFactory.h"
#include "platform/com/Variant.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QSpinBox;

struct QRVKOXPageField
{
    enum Kind
    {
        Check,
        Number,
        // A drop-down list of the frame types: "0 -なし", "1 -浮き出し", "2 -窪み"; the index is the value.
        FrameList,
    };
    int id;
    Kind kind;
    const char* property;
    const char* label;
    // Lists gathered under a group box of this title; none for a field of its own.
    const char* group = nullptr;
};

class CQRVKOXPropPage : public QWidget, public IComControl
{
    Q_OBJECT
public:
    CQRVKOXPropPage(QWidget* parent, const CString& caption, std::vector<QRVKOXPageField> fields = {});

    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }

    // The control whose properties the page edits; its properties fill the fields. A property the
    // control does not answer leaves its field disabled.
    void mfSetObject(IDispatch* control);
    // Writes every field the user changed into the control's property.
    void mfApply();

private:
    struct Bound
    {
        QRVKOXPageField field;
        QWidget* widget = nullptr;
        DISPID id = DISPID_UNKNOWN;
        Variant read;
    };
    Variant valueOf(const Bound& bound) const;
    void show(Bound& bound, const Variant& value);

    std::vector<Bound> m_fields;
    IDispatch* m_control = nullptr;
};
