/*
 * Switches the whole process to a German locale and back. The constructor first tries the
 * installed locale, then one compiled into the temporary folder, and checks that the decimal point
 * really is a comma.
 */
#include "tests/support/CommaDecimalLocale.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

CommaDecimalLocale::CommaDecimalLocale()
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because later setlocale calls may overwrite the returned string.
    m_saved = current ? current : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        m_active = true;
        return;
    }
    if (m_dir.isValid()) {
        const QString target = m_dir.path() + "/de_DE.UTF-8";
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", target});
        // The C library searches LOCPATH for locale folders, so it must be set before the second
        // attempt.
        setenv("LOCPATH", m_dir.path().toLocal8Bit().constData(), 1);
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    if (!m_active) {
        ADD_FAILURE() << "no comma-decimal locale: de_DE.UTF-8 is not installed and localedef could not make "
                         "it (its sources come with the package locales, which scripts/test installs)";
    } else if (std::localeconv()->decimal_point != std::string(",")) {
        ADD_FAILURE() << "de_DE.UTF-8 does not use a decimal comma here";
        m_active = false;
    }
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    std::setlocale(LC_ALL, m_saved.c_str());
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}
