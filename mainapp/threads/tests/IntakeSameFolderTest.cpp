// The intake folder and the default managed folder as one folder reached by two paths: nothing of it
// is taken, so its documents keep their names scan after scan.
#include "mainapp/threads/QRVKMADataAriseMonitorThread.h"
#include "mainapp/threads/tests/IntakeFixture.h"

#include <QTemporaryDir>

namespace {

using IntakeSameFolder = IntakeFixture;

} // namespace

TEST_F(IntakeSameFolder, OneFolderReachedThroughALinkKeepsItsDocumentsNames)
{
    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    const QString linked = links.path() + "/managed link";
    ASSERT_TRUE(QFile::link(QDir(m_managed).absolutePath(), linked));
    Write(m_managed + "contract.pdf", "%PDF-1.4\n%%EOF\n");
    Write(m_managed + "scan", "page");
    const QStringList before = Names(m_managed);

    // Each way round: the intake folder through the link, then the managed folder through it.
    const struct
    {
        QString intake;
        QString managed;
    } ways[] = {{linked + "/", m_managed}, {m_managed, linked + "/"}, {linked, m_managed}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.intake.toStdString() + " -> " + way.managed.toStdString());
        ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DataFolderName, CString::FromQString(way.intake)));
        ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, CString::FromQString(way.managed)));
        QRVKMADataAriseMonitorThread intake(nullptr, 0);
        for (int scan = 0; scan < 3; ++scan) {
            EXPECT_EQ(intake.mfScanDataFolder(), QRVKMADataAriseMonitorThread::kScanDone);
        }
        EXPECT_EQ(Names(m_managed).join(", ").toStdString(), before.join(", ").toStdString());
    }
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join("\n").toStdString();
}
