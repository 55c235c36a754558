/*
 * Acts on the stored status pair, by deleting a window, ending the process or writing to the log.
 */
#include "COMDLL/MCRes.h"

#include "platform/mfc/CString.h"

#include <QLoggingCategory>
#include <QObject>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcQrvkcm, "qrvk.qrvkcm", QtCriticalMsg)

void MCRes::mfCheckFail(QObject* window)
{
    if (m_sts == 2 && window) {
        // Deletion waits for the event loop, so a handler of this window that is still running can
        // finish first.
        window->deleteLater();
        return;
    }
    if (m_sts == 2 || m_sts == 3) {
        std::abort();
    }
}

MCRes& MCRes::mfDumpDebugStatus(const char* file, uint16_t line)
{
    qCDebug(lcQrvkcm).noquote() << CString::Formatted("%s(%d) Status(%ld)(%ld)", file ? file : "", line, m_sts,
                                                      m_dtl)
                                       .ToQString();
    return *this;
}
