// A status and detail pair returned by value by operations that report instead of throwing.
// Status 0 is success.
#pragma once

#include <cstdint>

class QObject;

class MCRes
{
public:
    MCRes() = default;
    MCRes(int32_t status, int32_t detail) : m_sts(status), m_dtl(detail) {}
    MCRes(const MCRes&) = default;
    MCRes& operator=(const MCRes& other) { return mfCopyStsDtl(other); }
    virtual ~MCRes() = default;

    // Status 2 destroys the given window, or ends the process when there is none; status 3 ends
    // the process; any other status does nothing.
    virtual void mfCheckFail(QObject* window);
    // Writes "<file>(<line>) Status(<status>)(<detail>)" to the debug log (silent by default).
    virtual MCRes& mfDumpDebugStatus(const char* file, uint16_t line);

    int32_t mfGetSts() const { return m_sts; }
    int32_t mfGetDtl() const { return m_dtl; }
    MCRes& mfSetSts(int32_t status)
    {
        m_sts = status;
        return *this;
    }
    MCRes& mfSetDtl(int32_t detail)
    {
        m_dtl = detail;
        return *this;
    }
    MCRes& mfSet(int32_t status, int32_t detail)
    {
        m_sts = status;
        m_dtl = detail;
        return *this;
    }
    MCRes& mfCopyStsDtl(const MCRes& other)
    {
        m_sts = other.m_sts;
        m_dtl = other.m_dtl;
        return *this;
    }

private:
    int32_t m_sts = 0;
    int32_t m_dtl = 0;
};
