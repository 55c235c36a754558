// The view by file kind: a PDF page rendered as pdftoppm renders it, and a file that would run as a
// program never handed to the desktop's opener, while a document is, as one argument.
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/mc/MCObCollection.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/WaitFor.h"
#include "viewer/CQRVKDWView.h"
#include "viewer/QRVKDWShellOpen.h"
#include "viewer/common/QRVKDWDocumentLoader.h"
#include "viewer/common/QRVKDWPdfView.h"
#include "viewer/tests/ViewerFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

// Checks what becomes of a file once its kind is known: a PDF is painted in the viewer, a damaged
// one is refused with a message, and other kinds either go to the desktop's opener or are refused.
// MfWhyRefused gives the reason for a refusal, and an empty reason lets the file through. The
// tests call it directly over a table of files, then go the whole way through CQRVKDWView with a
// script standing in for xdg-open.
TEST_F(ViewerTest, APdfPageIsPaintedAsPdftoppmRendersIt)
{
    const CString file = pdf("letter.pdf", 3);
    QRVKDWPdfView view;
    view.resize(520, 700);
    view.show();
    ASSERT_TRUE(view.mfOpen(file));
    EXPECT_EQ(view.mfGetPageCount(), 3);
    // The first and last pages are compared. The view counts pages from 0 and the reference from
    // 1.
    for (const int page : {1, 3}) {
        const QImage shown = view.mfGetPageImage(page - 1);
        // Rendered at the view's own resolution, so the two images can be compared pixel by pixel.
        // The sizes may still differ by one, as each side rounds a page to whole pixels in its own
        // way.
        const QImage reference = MfPdftoppm(file, page, view.mfGetDpi());
        ASSERT_FALSE(reference.isNull());
        EXPECT_LE(std::abs(shown.width() - reference.width()), 1);
        EXPECT_LE(std::abs(shown.height() - reference.height()), 1);
        EXPECT_LT(MfDifferentShare(shown, reference, 40), 0.01) << "page " << page;
    }
    // Fitted to the width: a wider window renders the page wider.
    const int narrow = view.mfGetPageImage(0).width();
    view.resize(900, 700);
    // The window grows by 380 pixels; asking for more than 300 leaves room for margins and a
    // scroll bar.
    EXPECT_GT(view.mfGetPageImage(0).width(), narrow + 300);
}

TEST_F(ViewerTest, ADamagedPdfIsRefusedWithAClearError)
{
    TestPrompter().Clear();
    QRVKDIDirSpacePtr space;
    MCObCollection files;
    // The file begins like a PDF and has no document behind it. The loader still makes its member,
    // so the refusal has to come from the view.
    QRVKDWDocumentLoader::MfLoadMembers(text("broken.pdf", "%PDF-1.4\nthis is no PDF"), space, files);
    CQRVKDWView view;
    view.mfOnNotifyChangeCurrentFile(0, 0, static_cast<QRVKDI_T_File*>(files[0]));
    EXPECT_EQ(view.mfGetPdfView(), nullptr);
    // Stops the test when the count is wrong, since the next line reads the first text.
    ASSERT_EQ(TestPrompter().ShownTexts().size(), 1);
    EXPECT_TRUE(TestPrompter().ShownTexts()[0].contains("PDF window creation error"));
}

TEST_F(ViewerTest, FilesThatWouldRunAreNeverHandedToTheOpener)
{
    // The ELF bytes are written as two literals because a hex escape runs on through every hex
    // digit and would swallow the E.
    const struct
    {
        const char* name;
        QByteArray content;
        bool executable;
        bool refused;
    } cases[] = {
        {"letter.odt", "PK\x03\x04 not really", false, false},
        {"notes.txt", "plain words\n", false, false},
        {"tool.txt", "plain words\n", true, true},                // an execute bit, whatever the name
        {"run.sh", "#!/bin/sh\necho hi\n", false, true},          // a script without the bit
        {"picture.jpg", "#!/usr/bin/env python3\n", false, true}, // a script under a document's name
        {"program",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01",
                    7),
         false, true},
        {"setup.exe", "MZ\x90\x00", false, true},
        {"launch.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", false, true},
    };
    for (const auto& c : cases) {
        // The mode is set after writing, so the execute bit comes from the table and not from the
        // defaults of the system.
        const CString file = text(c.name, c.content);
        ::chmod(file, c.executable ? 0755 : 0644);
        EXPECT_EQ(!QRVKDWShellOpen::MfWhyRefused(file).IsEmpty(), c.refused) << c.name;
    }
    EXPECT_FALSE(QRVKDWShellOpen::MfWhyRefused(path("")).IsEmpty()) << "a folder";
    // The script is still there from the loop, without an execute bit, and MfOpen has to throw
    // before starting anything.
    EXPECT_THROW(QRVKDWShellOpen::MfOpen(path("run.sh")), MCException_UserError);
}

TEST_F(ViewerTest, AnOtherDocumentGoesToTheOpenerAsOneArgumentAndAProgramIsRefusedWithAMessage)
{
    // A stand-in opener on the search path writes down the arguments it was given.
    QTemporaryDir bin;
    const QString record = bin.filePath("opened");
    {
        // The block closes the script before it is made executable and run; the text could
        // otherwise still be in the buffer.
        QFile opener(bin.filePath("xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        // Writes each argument on its own line, so a name split at its blanks would show as
        // several lines.
        opener.write(
            ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n").toUtf8());
    }
    ::chmod(QFile::encodeName(bin.filePath("xdg-open")).constData(), 0755);
    const QByteArray oldPath = qgetenv("PATH");
    // Placed in front of the old path, so this xdg-open is found before the desktop's, while sh
    // and the other tools stay reachable.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);

    TestPrompter().Clear();
    QRVKDIDirSpacePtr space;
    MCObCollection files;
    QRVKDWDocumentLoader::MfLoadMembers(text("report; rm -rf x.odt", "PK\x03\x04"), space, files);
    QRVKDWDocumentLoader::MfLoadMembers(text("script.sh", "#!/bin/sh\n"), space, files);
    CQRVKDWView view;
    // Each load replaces the contents of files, which hold the script after the call above, so the
    // report is loaded again to be files[0].
    QRVKDWDocumentLoader::MfLoadMembers(path("report; rm -rf x.odt"), space, files);
    view.mfOnNotifyChangeCurrentFile(0, 0, static_cast<QRVKDI_T_File*>(files[0]));
    // The shell creates the record before the first argument is written to it, so waiting for the
    // file alone could read it empty.
    EXPECT_TRUE(MfWaitFor([&] { return QFile::exists(record) && QFile(record).size() > 0; }, 60000));
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), path("report; rm -rf x.odt").ToQString() + "\n");
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
    // Removed so that a record found after the script is tried could only come from a new start of
    // the opener.
    QFile::remove(record);

    QRVKDWDocumentLoader::MfLoadMembers(path("script.sh"), space, files);
    view.mfOnNotifyChangeCurrentFile(0, 0, static_cast<QRVKDI_T_File*>(files[0]));
    ASSERT_EQ(TestPrompter().ShownTexts().size(), 1);
    EXPECT_TRUE(TestPrompter().ShownTexts()[0].contains("script.sh"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(record)) << "the opener was not started";
    // A refused file leaves no path behind, so the view does not claim to show it.
    EXPECT_EQ(view.mfGetPathShown(), CString());
    qputenv("PATH", oldPath);
}
