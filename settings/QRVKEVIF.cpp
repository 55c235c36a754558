#include "settings/QRVKEVIF.h"

#include "COMDLL/MCEncript.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/win/PosixFile.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/ProgramFolder.h"
#include "settings/QRVKDIControlFile.h"
#include "settings/QRVKEVKeys.h"

#include <QDir>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* kUnknown = "UnKnown";
constexpr const char* kIniExt = ".ini";

// The names of locations 2 to 9.
constexpr const char* kLocationNames[] = {"Template", "Env",   "Default",    "DefaultSearch",
                                          "Marker",   "Stamp", "DefaultFtp", "Program"};

// Exactly these hold scrambled values (the last one is a section, scrambled line by line).
constexpr const char* kScrambledKeys[] = {QRVKEVKey::FtpUser, QRVKEVKey::FtpPass, QRVKEVKey::FtpUserList};

struct TemplateFolder
{
    std::mutex mutex;
    std::once_flag defaulted;
    CString path;
    // Set by the first accessor: from then on no folder set means the template location, looked up
    // at each use so that it follows the program folder when a test points that elsewhere.
    bool location = false;
};

TemplateFolder& templateFolder()
{
    static TemplateFolder folder;
    return folder;
}

bool isScrambled(const char* keyPath)
{
    for (const char* scrambled : kScrambledKeys) {
        if (CString(keyPath).CompareNoCase(scrambled) == 0) {
            return true;
        }
    }
    return false;
}

CString joinFile(const CString& folder, const CString& name)
{
    return MfPathAdd(folder, name);
}

bool isFile(const CString& path)
{
    const uint32_t attributes = MfGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The scrambler with the installation's key; the key is read anew each time, as every setting is.
MCEncript scrambler()
{
    QRVKEVIF settings;
    CString key;
    settings.mfRead(QRVKEVKey::ScrambleKey, QRVKEVKey::DefaultScrambleKey, key,
                    QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP));
    return MCEncript(key);
}

// Copies text into out (outSize bytes, terminated); false, with out empty, when it does not fit.
bool putText(std::string_view text, char* out, int outSize)
{
    if (text.size() + 1 > static_cast<size_t>(outSize)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

} // namespace

QRVKEVIF::QRVKEVIF()
{
    TemplateFolder& folder = templateFolder();
    std::call_once(folder.defaulted, [&folder] {
        const std::lock_guard lock(folder.mutex);
        folder.location = true;
    });
}

int QRVKEVIF::mfTripSep(const char* keyPath)
{
    const std::string_view path(keyPath ? keyPath : "");
    const size_t first = path.find('/');
    if (first == std::string_view::npos) {
        return 0;
    }
    m_strKind = CString(path.substr(0, first));
    const size_t second = path.find('/', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    m_strSection = CString(path.substr(first + 1, second - first - 1));
    m_strKey = CString(path.substr(second + 1));
    return 1;
}

void QRVKEVIF::mfIniFname(const char* keyPath, CString& path, const CString& folder)
{
    path.Empty();
    if (!mfTripSep(keyPath)) {
        m_bSet = 0;
        return;
    }
    if (folder.IsEmpty()) {
        return;
    }
    // The text decides, as it always has: the same folder written with or without its trailing "/"
    // where the location has the other form is a managed folder.
    const bool location = folder == MfGetAppLocationPath(QRVK_LOCATION_ENV) ||
                          folder == MfGetAppLocationPath(QRVK_LOCATION_APP);
    path = joinFile(folder, m_strKind + (location ? kIniExt : QRVKDIControlFile::MMINIFILE_EXT));
}

CString QRVKEVIF::mfCreateEnvFile(const char* keyPath, const CString& folder)
{
    CString path;
    mfIniFname(keyPath, path, folder);
    if (path.IsEmpty() || isFile(path)) {
        return path;
    }
    const CString source = joinFile(MfGetTemplatePath(), m_strKind + kIniExt);
    // Published whole and never over an existing file: whoever copies first wins, and a second
    // copier finds the winner's file in place.
    const int copied = MfCopyKeepingTimes(source, path, true);
    if (copied != 0 && !(copied == EEXIST && isFile(path))) {
        return CString();
    }
    QRVKDIControlFile::MfSetControlFileAttrib(path);
    return path;
}

int QRVKEVIF::mfSet(const char* keyPath, const CString& folder)
{
    if (!mfTripSep(keyPath)) {
        m_bSet = 0;
        return 0;
    }
    const CString path = mfCreateEnvFile(keyPath, folder);
    if (path.IsEmpty() || !isFile(path)) {
        m_bSet = 0;
        return 0;
    }
    m_strDir = folder;
    m_bSet = 1;
    return 1;
}

BOOL QRVKEVIF::mfReadBound(const char* keyPath, const char* def, CString& value)
{
    const CString path = mfCreateEnvFile(keyPath, m_strDir);
    if (path.IsEmpty() || !m_bSet) {
        value = def ? def : kUnknown;
        return 0;
    }
    const bool scrambled = isScrambled(keyPath);
    // A missing scrambled key is no damaged value: its default is never unscrambled.
    const char* missing = def ? "" : (scrambled ? "" : kUnknown);
    const CString stored = GetPrivateProfileString(m_strSection, m_strKey, missing, kReadSize, path);
    std::array<char, kValueSize> plain{};
    if (!mfTranslateString(keyPath, stored, 1, plain.data(), kValueSize)) {
        value = def ? def : kUnknown;
        return 0;
    }
    value = plain.data();
    if (def && value.IsEmpty()) {
        value = def;
    }
    return 1;
}

BOOL QRVKEVIF::mfRead(const char* keyPath, CString& value)
{
    return mfReadBound(keyPath, nullptr, value);
}

BOOL QRVKEVIF::mfRead(const char* keyPath, CString& value, const CString& folder)
{
    if (!mfSet(keyPath, folder)) {
        value = kUnknown;
        return 0;
    }
    return mfReadBound(keyPath, nullptr, value);
}

BOOL QRVKEVIF::mfRead(const char* keyPath, const char* def, CString& value, const CString& folder)
{
    const char* fallback = def ? def : "";
    if (!mfSet(keyPath, folder)) {
        value = fallback;
        // A settings file that cannot be made still gives the caller's default, as intended.
        return mfTripSep(keyPath);
    }
    return mfReadBound(keyPath, fallback, value);
}

BOOL QRVKEVIF::mfWrite(const char* keyPath, const CString& value)
{
    const CString path = mfCreateEnvFile(keyPath, m_strDir);
    if (path.IsEmpty() || !m_bSet) {
        return 0;
    }
    // A scrambled value must read back whole; a plain one longer than a read is cut when read, as
    // it always was.
    const int size = isScrambled(keyPath) ? kReadSize : kValueSize;
    std::array<char, kValueSize> stored{};
    if (!mfTranslateString(keyPath, value, 0, stored.data(), size)) {
        return 0;
    }
    return WritePrivateProfileString(m_strSection, m_strKey, stored.data(), path) ? 1 : 0;
}

int QRVKEVIF::mfTranslateString(const char* keyPath, const char* in, int decode, char* out, int outSize)
{
    if (!out || outSize <= 0) {
        return 0;
    }
    const std::string_view text(in ? in : "");
    if (!isScrambled(keyPath)) {
        return putText(text, out, outSize) ? 1 : 0;
    }
    const MCEncript encript = scrambler();
    if (!decode) {
        CByteArray bytes;
        encript.mfEncript(bytes, CString(text));
        return putText(MCEncript::mfToHex(bytes), out, outSize) ? 1 : 0;
    }
    const CByteArray bytes = MCEncript::mfFromHex(text);
    if (bytes.GetSize() == 0) {
        return putText("", out, outSize) ? 1 : 0;
    }
    const CString plain = encript.mfDecript(bytes);
    // Scrambling is deterministic: bytes that do not come back from their own text are damaged or
    // were made under another key (an empty text is told from a failed frame this way too).
    CByteArray again;
    encript.mfEncript(again, plain);
    const bool same =
        again.GetSize() == bytes.GetSize() &&
        std::memcmp(again.GetData(), bytes.GetData(), static_cast<size_t>(bytes.GetSize())) == 0;
    if (!same) {
        out[0] = '\0';
        return 0;
    }
    return putText(plain, out, outSize) ? 1 : 0;
}

int QRVKEVIF::mfGetSectionStrings(const char* keyPath, QRVK_LOCATION_DIR location, MCObCollection& lines)
{
    return mfGetSectionStrings(keyPath, MfGetAppLocationPath(location), lines);
}

int QRVKEVIF::mfGetSectionStrings(const char* keyPath, const CString& folder, MCObCollection& lines)
{
    const CString path = mfCreateEnvFile(keyPath, folder);
    if (path.IsEmpty() || !mfSet(keyPath, folder)) {
        return 0;
    }
    int result = 1;
    for (const CString& line : GetPrivateProfileSection(m_strSection, kSectionSize, path).lines) {
        // Sized to the line: a list line is never cut (its plain text is never longer).
        std::vector<char> plain(static_cast<size_t>(line.GetLength()) + 1);
        if (!mfTranslateString(keyPath, line, 1, plain.data(), static_cast<int>(plain.size()))) {
            result = 0;
            continue;
        }
        auto item = std::make_unique<MCStringObject>();
        item->m_str = plain.data();
        lines.mfAdd(item.release());
    }
    return result;
}

int QRVKEVIF::mfWriteSectionStrings(const char* keyPath, QRVK_LOCATION_DIR location, MCObCollection& lines)
{
    const CString folder = MfGetAppLocationPath(location);
    const CString path = mfCreateEnvFile(keyPath, folder);
    if (path.IsEmpty() || !mfSet(keyPath, folder)) {
        return 0;
    }
    std::vector<CString> texts;
    bool dropped = false;
    int offset = 0;
    for (MCObIterator it(&lines); !it.mfIsOver(); it.mfNext()) {
        const CObject* object = it.mfGetObject();
        if (!object || !object->IsKindOf(RUNTIME_CLASS(MCStringObject))) {
            continue;
        }
        const CString& text = static_cast<const MCStringObject*>(object)->m_str;
        // Each line takes its NUL, and the list its closing one.
        if (offset + text.GetLength() >= kSectionSize - 2) {
            dropped = true;
            continue;
        }
        offset += text.GetLength() + 1;
        texts.push_back(text);
    }
    const bool written = WritePrivateProfileSection(m_strSection, texts, path);
    return written && !dropped ? 1 : 0;
}

void QRVKEVIF::MfSetTemplatePath(const char* folder)
{
    TemplateFolder& templates = templateFolder();
    const std::lock_guard lock(templates.mutex);
    templates.path = folder ? folder : "";
}

CString QRVKEVIF::MfGetTemplatePath()
{
    TemplateFolder& templates = templateFolder();
    {
        const std::lock_guard lock(templates.mutex);
        if (!templates.path.IsEmpty() || !templates.location) {
            return templates.path;
        }
    }
    return MfGetAppLocationPath(QRVK_LOCATION_TEMPLATE);
}

CString QRVKEVIF::MfGetAppPath()
{
    return MfGetProgramFolder();
}

CString QRVKEVIF::MfGetAppLocationPath(QRVK_LOCATION_DIR location)
{
    if (location < QRVK_LOCATION_APP || location > QRVK_LOCATION_PROGRAM) {
        return CString();
    }
    CString program = MfGetAppPath();
    if (!program.str().starts_with('/')) {
        program = CString::FromQString(QDir::currentPath()) + "/" + program;
    }
    if (location == QRVK_LOCATION_APP) {
        const CString folder = MfPathAddBackSlash(MfPathNormalize(program));
        ::mkdir(folder, 0777);
        return folder;
    }
    const CString folder =
        MfPathNormalize(program + "../" + kLocationNames[location - QRVK_LOCATION_TEMPLATE]);
    ::mkdir(folder, 0777);
    return folder;
}
