// One row of a command table and the texts a row takes from a command line.
#pragma once

#include "platform/mfc/CString.h"

struct QRVKFtpArgs
{
    CString m_command; // the command word as sent
    CString m_option;  // a word beginning with "-" at the row's option position
    CString m_arg1;
    CString m_arg2;
};

template <class Handler> struct QRVKFtpCommand
{
    const char* m_word; // compared without regard to case; null ends the table
    int m_option;       // 1-based word position of an option word; 0 = none
    int m_arg1;         // 1-based word positions; 0 = none; -1 = the rest of the line
    int m_arg2;
    Handler m_handler;
};
