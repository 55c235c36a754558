/*
 * Puts AboutBox into the dispatch table at construction, so that calls by id and direct calls both
 * reach the module, which must outlive the control.
 */
#include "controls/base/CQRVKOXWindowControl.h"

#include "controls/base/QRVKOXControlModule.h"

CQRVKOXWindowControl::CQRVKOXWindowControl(QWidget* parent, const char* name,
                                           const QRVKOXControlModule& module)
    : QWidget(parent), m_module(module)
{
    setObjectName(QString::fromLatin1(name));
    m_dispatch.mfAdd("AboutBox", DISPID_ABOUTBOX, 0, [this](std::vector<Variant>&) {
        AboutBox();
        return Variant();
    });
}

void CQRVKOXWindowControl::AboutBox()
{
    m_module.mfAboutBox();
}
