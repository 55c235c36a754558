// An error whose text is meant for the user. Its text is reached through the user-error overloads
// of the reporter only; caught as a plain CException its message is empty, which is why the catch
// ladder takes user errors first.
#pragma once

#include "platform/mfc/CException.h"

class MCException_UserError : public CException
{
    DECLARE_DYNAMIC(MCException_UserError)
public:
    explicit MCException_UserError(const char* text) : m_text(text ? text : "") {}
    explicit MCException_UserError(CString text) : m_text(std::move(text)) {}
    const CString& mfGetText() const { return m_text; }

private:
    CString m_text;
};
