// What the search dialogs' tests share: a temporary program tree with the icon list installed and
// the master database in its Env folder, managed folders with documents, keywords and comments
// made through the store, and a way to answer a modal dialog that a handler opens.
#pragma once

#include "COMDLL/mc/MCArrayDWORD.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TempProgramTree.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MCObCollection;

class SearchTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A managed folder below the test folder (made when missing); its space is held to the end.
    WORD Folder(const std::string& name);
    CString FolderPath(const std::string& name) const;
    // A document of the folder on disk with its row, its keywords (made in the folder when new) and
    // its comment.
    void Document(WORD folder, const std::string& name, std::initializer_list<const char*> keywords = {},
                  const char* comment = nullptr);
    // A keyword of the master database; its key.
    double MasterKeyword(const char* name);
    // The ids to search, as the main program passes them.
    MCArrayDWORD& Ids(std::initializer_list<WORD> folders);
    // The saved-condition folder.
    CString RuleFolder() const { return m_tree.Location("DefaultSearch"); }

    TempProgramTree m_tree;
    QTemporaryDir m_dir;
    std::vector<QRVKDIDirSpacePtr> m_spaces;
    std::unique_ptr<MCArrayDWORD> m_ids;

private:
    CString m_savedTemplate;
    CString m_savedMaster;
};

// The file names of result records, a combination as "[member+member]", in result order.
std::vector<std::string> NamesOf(MCObCollection* results);
// The child of parent whose object name is the control id.
template <class W> W* Control(QWidget* parent, int id)
{
    W* widget = parent->findChild<W*>(QString::number(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
}
// Clicks the button of the control id in parent.
void Click(QWidget* parent, int id);
