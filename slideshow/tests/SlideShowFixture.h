// What the slide show's tests share: a temporary program tree with the picture view control, a
// managed folder of ten one-page TIFFs and a combination of them, and the slide show started on it
// as its program starts it.
#pragma once

#include "platform/mfc/CString.h"
#include "slideshow/CQRVKSWApp.h"
#include "tests/support/TempProgramTree.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class CMainFrame;
class QRVKSWSlideShowDlg;

class SlideShowTest : public ::testing::Test
{
protected:
    SlideShowTest();
    ~SlideShowTest() override;

    CString path(const QString& name) const;
    // A list file naming the first count of the ten TIFFs.
    CString combination(int count);
    // Writes a settings value as the setup pages would.
    void setSetting(const char* key, const char* value, const CString& folder);
    CString readSetting(const char* key, const CString& folder);

    // Starts the slide show on the arguments; fails the test when it does not start.
    void start(const QStringList& arguments);
    CMainFrame& frame() const;
    QRVKSWSlideShowDlg& bar() const;

    TempProgramTree m_tree;
    QTemporaryDir m_folder;
    std::unique_ptr<CQRVKSWApp> m_app;
};
