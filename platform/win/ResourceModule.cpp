/*
 * Answers string lookups by id, first from an override map read out of a registered Qt resource
 * file, then from the table given at construction. LoadString and HasResourceFile take the mutex
 * and run loadOnce, which does its work on the first call, after Reload, or when the program
 * folder has changed. What it loads is mutable state, so that const lookups can fill it. loadOnce
 * and forget take no lock themselves.
 */
#include "platform/win/ResourceModule.h"

#include "platform/win/ProgramFolder.h"

#include <QFile>
#include <QLoggingCategory>
#include <QResource>

Q_LOGGING_CATEGORY(lcResources, "qrvk.resources", QtCriticalMsg)

namespace {

// A backslash followed by n or t becomes a newline or a tab; before another character it is
// dropped and that character kept, so two backslashes give one. A single backslash at the very end
// stays.
CString unescape(const QByteArray& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char n = text[++i];
            out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            out += c;
        }
    }
    return CString(std::move(out));
}

} // namespace

ResourceModule::ResourceModule(CString name, std::initializer_list<std::pair<const int, const char*>> table,
                               int lcFileNameId)
    : m_name(std::move(name)), m_lcFileNameId(lcFileNameId)
{
    for (const auto& [id, text] : table) {
        m_builtIn.emplace(id, CString(text));
    }
}

void ResourceModule::loadOnce() const
{
    const CString folder = MfGetProgramFolder();
    if (m_loaded && folder == m_loadedFolder) {
        return;
    }
    if (m_loaded) {
        // Another program folder (tests make several): its resource file, or none, holds now.
        forget();
    }
    // Set before the file is looked for, so a missing or unreadable file is not tried again on
    // every lookup.
    m_loaded = true;
    m_loadedFolder = folder;
    const auto nameAt = m_builtIn.find(m_lcFileNameId);
    CString fileName = nameAt != m_builtIn.end() ? nameAt->second : m_name + "LC.dll";
    if (fileName.Right(4).CompareNoCase(".dll") == 0) {
        // "QRVKCMLC.DLL" loses its last four characters and becomes "QRVKCMLC.rcc"; a name with
        // another ending is used unchanged.
        fileName = fileName.Left(fileName.GetLength() - 4) + ".rcc";
    }
    const CString path = folder + fileName;
    if (!QFile::exists(path.ToQString())) {
        return;
    }
    const QString root = QStringLiteral("/%1LC").arg(m_name.ToQString());
    if (!QResource::registerResource(path.ToQString(), root)) {
        qCWarning(lcResources) << "cannot register" << path.ToQString();
        return;
    }
    m_registeredFile = path;
    // Set before the strings are read: a registered file without strings.txt still counts, and
    // forget must unregister it.
    m_hasFile = true;
    QFile strings(QStringLiteral(":%1/strings.txt").arg(root));
    if (!strings.open(QIODevice::ReadOnly)) {
        return;
    }
    while (!strings.atEnd()) {
        QByteArray line = strings.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) {
            line.chop(1);
        }
        const qsizetype tab = line.indexOf('\t');
        // Skips lines without a tab and lines whose id is empty.
        if (tab <= 0) {
            continue;
        }
        bool ok = false;
        const int id = line.left(tab).toInt(&ok);
        if (ok) {
            // When an id is repeated, its last line wins.
            m_override[id] = unescape(line.mid(tab + 1));
        }
    }
}

ResourceModule::~ResourceModule()
{
    forget();
}

std::optional<CString> ResourceModule::LoadString(int id) const
{
    const std::lock_guard lock(m_mutex);
    loadOnce();
    if (const auto at = m_override.find(id); at != m_override.end()) {
        return at->second;
    }
    if (const auto at = m_builtIn.find(id); at != m_builtIn.end()) {
        return at->second;
    }
    return std::nullopt;
}

// Needs no lock, as m_builtIn is filled in the constructor and not changed afterwards.
std::optional<CString> ResourceModule::LoadBuiltInString(int id) const
{
    if (const auto at = m_builtIn.find(id); at != m_builtIn.end()) {
        return at->second;
    }
    return std::nullopt;
}

bool ResourceModule::HasResourceFile() const
{
    const std::lock_guard lock(m_mutex);
    loadOnce();
    return m_hasFile;
}

void ResourceModule::Reload()
{
    const std::lock_guard lock(m_mutex);
    forget();
}

void ResourceModule::forget() const
{
    if (m_hasFile) {
        // Qt matches a registration by file and root, so both must equal what loadOnce passed; the
        // path is kept because the program folder may differ by now.
        QResource::unregisterResource(m_registeredFile.ToQString(),
                                      QStringLiteral("/%1LC").arg(m_name.ToQString()));
    }
    m_loaded = false;
    m_hasFile = false;
    m_override.clear();
}
