/*
 * Gives tests classes in the process-wide class registry, by copying a built plugin into a
 * temporary program folder and rescanning, or by adding a factory for the life of an object. The
 * token got at construction is what the destructor hands back.
 */
#include "tests/support/ComPlugins.h"

#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

void MfInstallPlugin(const TempProgramTree& tree, const QString& fileName)
{
    QString dirs = QString::fromLocal8Bit(qgetenv("QRVK_PLUGIN_DIRS"));
    if (dirs.isEmpty()) {
        dirs = QStringLiteral(QRVK_BUILT_PLUGIN_DIRS);
    }
    // Skipping empty parts matters because QDir takes an empty path as the current folder, which
    // "a::b" would otherwise add to the search.
    const QStringList folders = dirs.split(u':', Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QString built = QDir(folder).filePath(fileName);
        if (QFileInfo::exists(built)) {
            const QString target = tree.ProgramFolder().ToQString() + fileName;
            // QFile::copy does not overwrite, so a copy from an earlier install has to go first.
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(built, target)) << target.toStdString();
            ComClassRegistry::Instance().Rescan();
            return;
        }
    }
    FAIL() << "plugin " << fileName.toStdString()
           << " is not built (QRVK_PLUGIN_DIRS=" << folders.join(u':').toStdString() << ")";
}

ScopedComClasses::ScopedComClasses(const QJsonObject& metadata, std::shared_ptr<IComClassFactory> factory)
    : m_token(ComClassRegistry::Instance().AddFactory(metadata, std::move(factory)))
{
}

ScopedComClasses::~ScopedComClasses()
{
    ComClassRegistry::Instance().RemoveFactory(m_token);
}
