/*
 * Builds the folder tree on construction and points the program folder lookup at its bin/ for the
 * object's life. The setting is process-wide, so two trees alive at once would override each
 * other.
 */
#include "tests/support/TempProgramTree.h"

#include "platform/win/ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Location does not check its name against this list; a folder missing here is simply not created.
const char* const kLocations[] = {"Template", "Env", "Default", "DefaultSearch", "Marker",
                                  "Stamp", "DefaultFtp", "Program"};

} // namespace

TempProgramTree::TempProgramTree()
{
    EXPECT_TRUE(m_dir.isValid());
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("bin"));
    for (const char* name : kLocations) {
        root.mkpath(QString::fromLatin1(name));
    }
    // The templates the build generated, when the build has made them.
    if (const QByteArray built = qgetenv("QRVK_TEMPLATE_DIR"); !built.isEmpty()) {
        const QDir templates(QString::fromLocal8Bit(built));
        for (const QString& file : templates.entryList(QDir::Files | QDir::Hidden)) {
            QFile::copy(templates.filePath(file), root.filePath(QStringLiteral("Template/") + file));
        }
    }
    MfSetProgramFolder(ProgramFolder());
}

TempProgramTree::~TempProgramTree()
{
    // Runs before m_dir is destroyed, so the lookup is reset before the tree is deleted.
    MfSetProgramFolder(CString());
}

CString TempProgramTree::Root() const
{
    return CString::FromQString(m_dir.path()) + "/";
}

CString TempProgramTree::ProgramFolder() const
{
    return Root() + "bin/";
}

CString TempProgramTree::Location(const char* name) const
{
    return Root() + name + "/";
}
