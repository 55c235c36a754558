// The fixture of the tests of the store's own file, keyword and marker records: the record fixture
// with the real classes standing for their link kinds.
#pragma once

#include "store/tests/RecordFixtures.h"

class MCObCollection;
class QRVKDI_T_File;
class QRVKDI_T_Keyword;

class StoreRecordTest : public RecordTest
{
protected:
    void SetUp() override;

    // A file of the folder (written to the disk) with its row, in a transaction of its own.
    std::unique_ptr<QRVKDI_T_File> NewFile(const std::string& name, WORD space = 0);
    // Links keywords of these view names to the file in a transaction of its own.
    void AttachKeywords(QRVKDI_T_File& file, std::initializer_list<const char*> names);
    // The view names of the folder's keywords by key, "name:key" each.
    std::string KeywordsIn(const CString& database);
};

// A collection of new keywords of the view names (not stored).
std::unique_ptr<MCObCollection> KeywordsNamed(WORD space, std::initializer_list<const char*> names);
