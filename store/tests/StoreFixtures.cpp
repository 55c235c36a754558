#include "store/tests/StoreFixtures.h"

#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"

#include <QDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the space of the folder in args[0] until a line arrives on standard input.
const HelperRegistration holdSpace("hold-space", [](const QStringList& args) {
    try {
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(0)));
        std::printf("held\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    } catch (...) {
        return 2;
    }
});

} // namespace

TempFolder::TempFolder()
{
    EXPECT_TRUE(m_dir.isValid());
}

CString TempFolder::Root() const
{
    return CString::FromQString(m_dir.path());
}

CString TempFolder::Path(const std::string& relative) const
{
    return relative.empty() ? Root() : Root() + "/" + CString(relative);
}

CString TempFolder::Make(const std::string& relative) const
{
    const CString path = Path(relative);
    EXPECT_TRUE(QDir().mkpath(path.ToQString())) << path.GetString();
    return path;
}

bool Exists(const CString& path)
{
    struct stat st = {};
    return ::lstat(path, &st) == 0;
}

void WriteFile(const CString& path, const std::string& content)
{
    std::ofstream out(path.str(), std::ios::binary | std::ios::trunc);
    out << content;
    EXPECT_TRUE(out.good()) << path.GetString();
}

std::vector<std::string> NamesIn(const CString& folder)
{
    std::vector<std::string> names;
    // readdir, not QDir, so names that are no UTF-8 come back as their bytes.
    if (DIR* dir = ::opendir(folder)) {
        while (const struct dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

SpaceHolder::SpaceHolder(const CString& folder)
    : m_helper(std::make_unique<HelperProcess>("hold-space", QStringList{folder.ToQString()}))
{
    EXPECT_EQ(m_helper->ReadLine().toStdString(), "held");
}

int SpaceHolder::Release()
{
    m_helper->Process().write("\n");
    return m_helper->Wait();
}

void SpaceHolder::KillHard()
{
    ::kill(static_cast<pid_t>(m_helper->Pid()), SIGKILL);
    m_helper->Wait();
}
