// What the viewer's tests share: a temporary program tree with the two controls the viewer hosts, a
// managed folder in it with real image and PDF files, the store's folders as the viewer sets them,
// and reads of the folder's database with SQLite itself.
#pragma once

#include "platform/mfc/CString.h"
#include "tests/support/TempProgramTree.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class ViewerTest : public ::testing::Test
{
protected:
    ViewerTest();
    ~ViewerTest() override;

    // A file of the managed folder.
    CString path(const QString& name) const;
    // A TIFF of pages 400 x 300 (white, a black quarter) in the managed folder.
    CString tiff(const QString& name, int pages);
    // A PDF of pages, each with its number in large type and a frame, written by Qt's PDF writer.
    CString pdf(const QString& name, int pages);
    CString text(const QString& name, const QByteArray& content);

    // The folder database, and the first column of every row of a query on it as text.
    CString database() const;
    std::vector<std::string> column(const std::string& sql) const;
    // SQLite's change counter of the folder database: it moves with every committed write.
    uint32_t changeCounter() const;

    TempProgramTree m_tree;
    QTemporaryDir m_folder;
};

class QRVKDWPictureDlg;

// Chooses the marker tool in the colour of palette index colour and draws one line with the mouse,
// from and to in the picture view's client coordinates.
void MfDrawLine(QRVKDWPictureDlg& dialog, QPoint from, QPoint to, int colour = 1);
// Runs a statement on a database with SQLite itself, as another program would.
void MfSql(const CString& database, const char* statement);

class QProcess;
// The program that the environment variable programVariable names, started on arguments as the main
// program starts it, in the test's program tree and on the Qt platform given.
std::unique_ptr<QProcess> MfStartProgram(const TempProgramTree& tree, const char* programVariable,
                                         const QStringList& arguments, const char* platform);

// pdftoppm's rendering of a page of a PDF at dpi; a null image when it fails.
QImage MfPdftoppm(const CString& file, int page, double dpi);
// The share of pixels whose channels differ from the other image's by more than tolerance.
double MfDifferentShare(const QImage& a, const QImage& b, int tolerance);
