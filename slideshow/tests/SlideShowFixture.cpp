/*
 * Gives the slide show's tests a temporary folder of ten small TIFF slides and runs the
 * application object on it within the test process. The constructor prepares the picture control,
 * the template path and the slides; a test then writes its settings, calls start and works through
 * frame and bar. Settings the bar reads have to be written before start, because the bar reads
 * them while it is created.
 */
#include "slideshow/tests/SlideShowFixture.h"

#include "COMDLL/mc/MCObCollection.h"
#include "settings/QRVKEVIF.h"
#include "slideshow/CMainFrame.h"
#include "slideshow/CQRVKSWView.h"
#include "slideshow/QRVKSWSlideShowDlg.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ImageFixtures.h"
#include "viewer/common/QRVKDWDocumentLoader.h"

#include <QFile>

SlideShowTest::SlideShowTest()
{
    EXPECT_TRUE(m_folder.isValid());
    MfInstallPlugin(m_tree, "QRVKOXGV.so");
    QRVKDIDirSpace::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
    QRVKDIDirSpacePtr space;
    MCObCollection files;
    TiffPageLayout layout;
    layout.width = 320;
    layout.height = 240;
    layout.bits = 8;
    for (int i = 1; i <= 10; ++i) {
        // Padded to two digits, slide01.tif to slide10.tif, the same names combination writes into
        // its list.
        const CString file = path(QString("slide%1.tif").arg(i, 2, 10, QChar('0')));
        EXPECT_TRUE(MfWriteTestTiff(file.ToQString(), {layout}));
        // Members are files with records: the main program has scanned the folder.
        QRVKDWDocumentLoader::MfLoadMembers(file, space, files);
    }
}

SlideShowTest::~SlideShowTest()
{
    // Taken down before the members go, as the bar still writes its interval when it is destroyed.
    m_app.reset();
}

CString SlideShowTest::path(const QString& name) const
{
    return CString::FromQString(m_folder.filePath(name));
}

CString SlideShowTest::combination(int count)
{
    const CString list = path(QString(".20260101120000.%1").arg(count) + QRVKDIDirSpace::MMVCFILE_EXT);
    QFile file(list.ToQString());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // A count of 3 lists slide01.tif to slide03.tif, one name a line. Only ten slides exist, so a
    // higher count names files that are not there.
    for (int i = 1; i <= count; ++i) {
        file.write(QString("slide%1.tif\n").arg(i, 2, 10, QChar('0')).toUtf8());
    }
    return list;
}

void SlideShowTest::setSetting(const char* key, const char* value, const CString& folder)
{
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(key, folder));
    ASSERT_TRUE(settings.mfWrite(key, value));
}

CString SlideShowTest::readSetting(const char* key, const CString& folder)
{
    QRVKEVIF settings;
    CString value;
    // The marker tells a setting that is missing from one stored empty.
    settings.mfRead(key, "<none>", value, folder);
    return value;
}

void SlideShowTest::start(const QStringList& arguments)
{
    m_app = std::make_unique<CQRVKSWApp>();
    // A failed ASSERT returns only from this method, not from the test, and frame and bar
    // dereference without a check, so they need a start that succeeded.
    ASSERT_TRUE(m_app->InitInstance(arguments));
    ASSERT_NE(m_app->mfGetMainFrame(), nullptr);
}

CMainFrame& SlideShowTest::frame() const
{
    return *m_app->mfGetMainFrame();
}

QRVKSWSlideShowDlg& SlideShowTest::bar() const
{
    return *frame().mfGetView()->mfGetBar();
}
