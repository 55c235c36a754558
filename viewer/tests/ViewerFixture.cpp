/*
 * Produces the input files a viewer test needs and measures the results from outside the viewer.
 * The constructor sets up the plugins and the static paths before a test body runs; the file
 * helpers then write into one temporary folder and return the full path, ready for the viewer.
 * Each SQL helper opens its own SQLite connection per call, so it sees only committed data. Failed
 * expectations mark the running test but let the helper go on, so a caller can still receive an
 * empty or null result.
 */
#include "viewer/tests/ViewerFixture.h"

#include "controls/QRVKOXGV/IQRVKOXGV.h"
#include "platform/win/PostedMessage.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDIColorPalette.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_Marker.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ImageFixtures.h"
#include "viewer/QRVKDWPictureDlg.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <sqlite3.h>

#include <cstdlib>

ViewerTest::ViewerTest()
{
    EXPECT_TRUE(m_folder.isValid());
    MfInstallPlugin(m_tree, "QRVKOXGV.so");
    MfInstallPlugin(m_tree, "QRVKOXIV.so");
    MfInstallPlugin(m_tree, "QRVKOXIL.so");
    MfInstallPlugin(m_tree, "QRVKOXFP.so");
    MfInstallPlugin(m_tree, "QRVKOXRF.so");
    // These paths are static state of the process, not of the fixture, so each constructed test
    // sets them again.
    QRVKEVIF::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
    QRVKDIDirSpace::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
    QRVKDIDirSpace::MfSetMasterPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
    QRVKDI_T_Marker::MfSetImageMarkerPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_MARKER));
    QRVKDI_T_Marker::MfSetStampMarkerPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_STAMP));
}

ViewerTest::~ViewerTest() = default;

CString ViewerTest::path(const QString& name) const
{
    return CString::FromQString(m_folder.filePath(name));
}

CString ViewerTest::tiff(const QString& name, int pages)
{
    TiffPageLayout layout;
    layout.width = 400;
    layout.height = 300;
    layout.bits = 8;
    // The vector holds one copy of the layout per page, so pages = 2 writes two equal 400 x 300
    // pages.
    EXPECT_TRUE(MfWriteTestTiff(path(name).ToQString(), std::vector<TiffPageLayout>(size_t(pages), layout)));
    return path(name);
}

CString ViewerTest::pdf(const QString& name, int pages)
{
    QPdfWriter writer(path(name).ToQString());
    writer.setPageSize(QPageSize(QPageSize::A5));
    // At 72 dots per inch one painter unit is one PDF point, so the pixel sizes below are points
    // on the page.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 1; i <= pages; ++i) {
        // The painter already starts on a first page. Three pages therefore need two breaks, and a
        // break at i = 1 would leave a blank page in front.
        if (i > 1) {
            writer.newPage();
        }
        const QRect page = painter.viewport();
        painter.setPen(QPen(Qt::black, 4));
        painter.drawRect(page.adjusted(20, 20, -20, -20));
        painter.fillRect(QRect(40, 40, 80, 60), QColor(200, 30, 30));
        QFont font("DejaVu Sans");
        font.setPixelSize(96);
        painter.setFont(font);
        painter.drawText(page, Qt::AlignCenter, QString::number(i));
    }
    // Ending the painter completes the PDF, so the caller gets the path of a finished file.
    painter.end();
    return path(name);
}

CString ViewerTest::text(const QString& name, const QByteArray& content)
{
    QFile file(path(name).ToQString());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path(name);
}

CString ViewerTest::database() const
{
    return path(QString::fromLatin1(QRVKDIDirSpace::kDatabaseFileName));
}

std::vector<std::string> ViewerTest::column(const std::string& sql) const
{
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << database().GetString();
        // SQLite usually hands out a handle even when opening fails, and it must still be closed.
        sqlite3_close(db);
        return values;
    }
    // A viewer process may hold the lock, so reads wait up to ten seconds before they fail as
    // busy.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // The statement stays null here: the loop is skipped, finalizing null does nothing, and
        // the result is empty.
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        // SQLite's text pointer lasts only until the next step, hence the copy into a string. An
        // SQL NULL comes as a null pointer and is listed as "<null>".
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        values.emplace_back(text ? text : "<null>");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

// Reads the four big-endian bytes at offset 24 of the SQLite file header: 00 00 01 02 gives 258. A
// file shorter than 28 bytes, such as an empty one, gives 0.
uint32_t ViewerTest::changeCounter() const
{
    QFile file(database().ToQString());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(28);
    if (header.size() < 28) {
        return 0;
    }
    // The cast to uint8_t comes first because a plain char of 0x80 or more may be negative and
    // would spread ones over the higher bytes.
    return (uint32_t(uint8_t(header[24])) << 24) | (uint32_t(uint8_t(header[25])) << 16) |
           (uint32_t(uint8_t(header[26])) << 8) | uint32_t(uint8_t(header[27]));
}

std::unique_ptr<QProcess> MfStartProgram(const TempProgramTree& tree, const char* programVariable,
                                         const QStringList& arguments, const char* platform)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QRVK_PROGRAM_DIR", tree.ProgramFolder().ToQString());
    environment.insert("QT_QPA_PLATFORM", platform);
    process->setProcessEnvironment(environment);
    // The program's error output appears in the test's own, while its standard output stays
    // readable through the process object.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QString::fromLocal8Bit(qgetenv(programVariable)), arguments);
    EXPECT_TRUE(process->waitForStarted(60000));
    // The caller owns the process; destroying the object kills a program that is still running.
    return process;
}

QImage MfPdftoppm(const CString& file, int page, double dpi)
{
    QTemporaryDir out;
    const QString stem = out.filePath("page");
    QProcess render;
    // First and last page are the same, and -singlefile leaves out the page number, so the output
    // is exactly the stem plus ".png".
    render.start("pdftoppm", {"-r", QString::number(dpi, 'f', 6), "-f", QString::number(page), "-l",
                              QString::number(page), "-png", "-singlefile", file.ToQString(), stem});
    if (!render.waitForFinished(60000) || render.exitCode() != 0) {
        return QImage();
    }
    // The image is loaded into memory before the temporary folder goes at the return.
    return QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
}

double MfDifferentShare(const QImage& a, const QImage& b, int tolerance)
{
    // RGB32 stores one QRgb per pixel, which the scan line casts below rely on.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Only the common top left area is compared; a difference in size alone does not raise the
    // share.
    const int w = std::min(x.width(), y.width());
    const int h = std::min(x.height(), y.height());
    if (w == 0 || h == 0) {
        // Without a common area the images count as wholly different, which also avoids a division
        // by zero.
        return 1;
    }
    long different = 0;
    for (int row = 0; row < h; ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < w; ++col) {
            // One channel is enough, and the limit itself still passes: with tolerance 10, a
            // difference of 10 is equal and 11 is not.
            if (std::abs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                std::abs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > tolerance) {
                ++different;
            }
        }
    }
    return double(different) / (double(w) * h);
}

void MfDrawLine(QRVKDWPictureDlg& dialog, QPoint from, QPoint to, int colour)
{
    auto* marker = dialog.findChild<QToolButton*>(QString::number(QRVKDWPictureDlg::IDC_TOOL_MARKER));
    ASSERT_NE(marker, nullptr);
    marker->click();
    // Stands in for the palette's own notice, so no palette window has to be operated.
    PostedMessage<QRVKDIColorPaletteNotice> chosen(QRVKDWPictureDlg::kPaletteMessage, {UINT(colour), 1});
    QCoreApplication::sendEvent(&dialog, &chosen);
    QWidget* control = dialog.mfGetPictureView()->GetWidget();
    auto* area = qobject_cast<QAbstractScrollArea*>(control);
    // A scroll area takes its mouse input on the viewport, and the points are relative to that.
    QWidget* target = area ? area->viewport() : control;
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, from);
    // The drag passes the midpoint first: from (10, 10) to (50, 30) it moves to (30, 20), then to
    // the end. Each move reports the left button as held.
    for (const QPoint p : {(from + to) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), target->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, to);
    QCoreApplication::processEvents();
}

void MfSql(const CString& database, const char* statement)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database, &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    // The message is allocated by SQLite, so it is freed only after the check has printed it;
    // freeing null is harmless.
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}
