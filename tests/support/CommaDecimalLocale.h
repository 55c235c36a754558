// A comma-decimal locale (de_DE.UTF-8) for one test's scope, so that tests can show numbers stay
// locale-independent. Generated into a private folder when the system has not got it; when it cannot
// be had at all, the test fails and says what is missing: it never passes on the C locale.
#pragma once

#include <QTemporaryDir>

#include <string>

class CommaDecimalLocale
{
public:
    CommaDecimalLocale();
    // Puts every category back and LC_NUMERIC to "C", as the test main left it.
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // Whether the comma-decimal locale is in force; a test stops when not (ASSERT_TRUE), its failure
    // already reported.
    bool Active() const { return m_active; }

private:
    std::string m_saved;
    QTemporaryDir m_dir;
    bool m_active = false;
};
