#include "tests/support/CommaDecimalLocale.h"

#include <QProcess>

#include <clocale>
#include <cstdlib>

CommaDecimalLocale::CommaDecimalLocale()
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    m_saved = current ? current : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        m_active = true;
        return;
    }
    if (!m_dir.isValid()) {
        return;
    }
    const QString target = m_dir.path() + "/de_DE.UTF-8";
    QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", target});
    setenv("LOCPATH", m_dir.path().toLocal8Bit().constData(), 1);
    m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    std::setlocale(LC_ALL, m_saved.c_str());
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}
