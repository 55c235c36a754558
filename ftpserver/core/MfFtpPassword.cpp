#include "ftpserver/core/MfFtpPassword.h"

#include "platform/mfc/CException.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace {

// struct crypt_data is 32 KiB: kept off the worker thread's stack and wiped after use.
struct CryptScratch
{
    crypt_data data{};
    ~CryptScratch() { explicit_bzero(&data, sizeof data); }
};

bool sameInConstantTime(const std::string& a, const std::string& b)
{
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

} // namespace

CString MfFtpHashPassword(const CString& plain)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!::crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) {
        throw CNotSupportedException();
    }
    auto scratch = std::make_unique<CryptScratch>();
    const char* hash = ::crypt_r(plain.GetString(), salt, &scratch->data);
    if (!hash || hash[0] != '$') {
        throw CNotSupportedException();
    }
    return CString(hash);
}

bool MfFtpCheckPassword(const CString& plain, const CString& stored)
{
    // Only hashes of the modern "$id$" form are taken: an empty value, a plain text or the
    // historic DES form never log in.
    if (!MfFtpIsPasswordHash(stored)) {
        return false;
    }
    auto scratch = std::make_unique<CryptScratch>();
    const char* hash = ::crypt_r(plain.GetString(), stored.GetString(), &scratch->data);
    if (!hash || hash[0] != '$') {
        return false;
    }
    return sameInConstantTime(std::string(hash), stored.str());
}

bool MfFtpIsPasswordHash(const CString& stored)
{
    return stored.GetLength() >= 4 && stored.GetAt(0) == '$';
}

BOOL MfFtpStorePassword(QRVKEVIF& settings, const CString& plain)
{
    return settings.mfWrite(QRVKEVKey::FtpPass, MfFtpHashPassword(plain));
}
