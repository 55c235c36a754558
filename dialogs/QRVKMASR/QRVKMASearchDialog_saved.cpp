// The saved conditions of the search dialog: the name list, Save, Save As, Delete and the filling of
// the dialog from a condition picked by name.
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/mc/MCObCollection.h"
#include "dialogs/QRVKMASR/QRVKMASRModule.h"
#include "dialogs/QRVKMASR/QRVKMASRSave_As.h"
#include "dialogs/QRVKMASR/QRVKMASRSavedConditions.h"
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/win/PosixFile.h"
#include "store/QRVKDIColorButton.h"
#include "store/QRVKDIMarkerCombo.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Marker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <set>

namespace {

// The list keeps its names sorted as a sorted drop-down list does: letter case ignored first.
int insertSorted(QComboBox* list, const CString& name)
{
    // Stops at the first item that does not sort before the name. With "alpha" and "gamma" listed,
    // "beta" passes "alpha", stops at "gamma" and goes in at index 1; a name that sorts after
    // everything lands at the end.
    int at = 0;
    while (at < list->count() &&
           MfCompareListingNames(CString::FromQString(list->itemText(at)).str(), name.str()) < 0) {
        ++at;
    }
    list->insertItem(at, name.ToQString());
    return at;
}

// The index of the first item equal to the name with letter case ignored, or -1, which
// setCurrentIndex takes as "nothing selected".
int findNoCase(const QComboBox* list, const CString& name)
{
    for (int i = 0; i < list->count(); ++i) {
        if (CString::FromQString(list->itemText(i)).CompareNoCase(name.str()) == 0) {
            return i;
        }
    }
    return -1;
}

// Colour is left out of the comparison on purpose of the matching: a saved marker still finds its
// combo item when its colour differs, and the saved colour is applied to the row afterwards.
bool sameFigure(QRVKIDDrawfigure* a, QRVKIDDrawfigure* b)
{
    return a->mfGetKind() == b->mfGetKind() && a->mfGetLineWidth() == b->mfGetLineWidth() &&
           a->mfGetFileName().CompareNoCase(b->mfGetFileName().str()) == 0;
}

// Selects in the combos, in order, the items that match the figures: each figure tries the next
// combo not filled yet; one that matches nothing is skipped. The filled combos' indexes.
template <class Fill>
void matchFigures(const std::vector<std::unique_ptr<QRVKIDDrawfigure>>& figures,
                  const std::array<QRVKDIMarkerCombo*, QRVKMASearchDialog::kRows>& combos, Fill fill)
{
    // The number of combos filled so far, and so the row the next match goes to. It moves only on
    // a match: for figures A, X, B where X is offered nowhere, A fills combo 0 and B fills combo
    // 1, leaving no gap.
    size_t next = 0;
    for (const auto& figure : figures) {
        if (next >= combos.size()) {
            return;
        }
        QRVKDIMarkerCombo* combo = combos[next];
        for (int item = 0; item < combo->count(); ++item) {
            QRVKIDDrawfigure* offered = combo->mfGetItemFigure(item);
            if (offered && sameFigure(offered, figure.get())) {
                combo->setCurrentIndex(item);
                // Runs before the counter moves, so the callback receives the row of the combo
                // just selected.
                fill(next, figure.get());
                ++next;
                break;
            }
        }
    }
}

// An invalid or zero date leaves the edit as it is. Zero is what a condition holds when no dates
// were stored, and it must not show up as a real day.
void setDate(QDateEdit* edit, const COleDateTime& value)
{
    if (value.GetStatus() == COleDateTime::valid && value.m_dt != 0) {
        edit->setDate(QDate(value.GetYear(), value.GetMonth(), value.GetDay()));
    }
}

} // namespace

void QRVKMASearchDialog::mfGetSearchConditionFiles()
{
    m_pConditions->clear();
    for (const CString& name : MfListSearchConditions(m_strFolder)) {
        insertSorted(m_pConditions, name);
    }
    // Qt makes the first item current when items are inserted into an empty combo box, so the
    // selection is cleared again; otherwise a condition would look picked though none was loaded.
    m_pConditions->setCurrentIndex(-1);
}

void QRVKMASearchDialog::mfSaveSearchCondition(const CString& path)
{
    if (m_pSearch) {
        MfSaveSearchConditionFile(path, *m_pSearch);
    }
}

// Writes the condition held in m_pSearch, so mfCreateSearchCondition must have succeeded first;
// without a condition no file is written, yet the name would still be listed.
void QRVKMASearchDialog::mfSaveUnder(const CString& name)
{
    mfSaveSearchCondition(MfGetConditionPath(m_strFolder, name));
    // A name already listed in another letter case keeps its entry: saving "TAX" when "Tax" is
    // listed selects "Tax", and the current name takes the list's spelling.
    int at = findNoCase(m_pConditions, name);
    if (at < 0) {
        at = insertSorted(m_pConditions, name);
    }
    m_pConditions->setCurrentIndex(at);
    m_strCurrentName = CString::FromQString(m_pConditions->itemText(at));
    mfSetState();
}

CString QRVKMASearchDialog::mfAskSaveName(const CString& name)
{
    QRVKMASRSave_As ask(nullptr);
    ask.mfSet(m_strFolder, name);
    return MfQRVKMASRRunModal(&ask) == IDOK ? ask.mfGetResultName() : CString();
}

void QRVKMASearchDialog::OnSavebut()
{
    const QRVKMASRWaitCursor wait;
    // The condition is rebuilt before any question is asked, so the dialog already holds the new
    // one even if the user then declines to save. Reversed dates that are in use end the save
    // here.
    if (!mfCreateSearchCondition()) {
        return;
    }
    // With a condition selected, Save overwrites it under the same name after the question;
    // without one it asks for a name, as Save As does.
    if (m_pConditions->currentIndex() >= 0) {
        if (MfAskYesNoMsg(MfQRVKMASRLoadString(QRVKMASR_IDS_ASKREPLACE)) == IDNO) {
            return;
        }
        mfSaveUnder(CString::FromQString(m_pConditions->currentText()));
        return;
    }
    const CString name = mfAskSaveName(CString());
    if (!name.IsEmpty()) {
        mfSaveUnder(name);
    }
}

void QRVKMASearchDialog::OnSaveasbut()
{
    const QRVKMASRWaitCursor wait;
    if (!mfCreateSearchCondition()) {
        return;
    }
    // The selected name is offered as the starting name; with nothing selected it is empty. An
    // empty answer means the dialog was cancelled.
    const CString name = mfAskSaveName(CString::FromQString(m_pConditions->currentText()));
    if (!name.IsEmpty()) {
        mfSaveUnder(name);
    }
}

void QRVKMASearchDialog::OnDeletefile()
{
    // Index and name are both read before anything is removed, because removeItem changes the
    // current item and its text.
    const int at = m_pConditions->currentIndex();
    const CString name = CString::FromQString(m_pConditions->currentText());
    if (at < 0 || name.IsEmpty()) {
        return;
    }
    if (MfAskYesNoMsg(MfQRVKMASRLoadString(QRVKMASR_IDS_ASKDELETE)) == IDNO) {
        return;
    }
    MfDeleteFile(MfGetConditionPath(m_strFolder, name), 1);
    m_pConditions->removeItem(at);
    // Qt moves the selection to a neighbouring item when the current one is removed. Clearing it,
    // the current name and the criteria keeps the dialog from showing a condition that was not
    // loaded.
    m_pConditions->setCurrentIndex(-1);
    m_strCurrentName = CString();
    mfReset();
    mfSetState();
}

void QRVKMASearchDialog::OnSelchangeSrcondcob()
{
    const CString name = CString::FromQString(m_pConditions->currentText());
    // Picking the condition already shown does not read it again, so edits made since it was
    // loaded stay in the controls.
    if (m_pConditions->currentIndex() < 0 || name.CompareNoCase(m_strCurrentName.str()) == 0) {
        mfSetState();
        return;
    }
    // Stays false unless the load runs to its end, so an exception stopped by the ladder is
    // handled like a reported read failure.
    bool loaded = false;
    MfCatchLadder([&] { loaded = mfLoadSearchCondition(MfGetConditionPath(m_strFolder, name)); });
    if (loaded) {
        m_strCurrentName = name;
    } else {
        // The list goes back to the condition the dialog still shows.
        m_pConditions->setCurrentIndex(
            m_strCurrentName.IsEmpty() ? -1 : findNoCase(m_pConditions, m_strCurrentName));
    }
    mfSetState();
}

bool QRVKMASearchDialog::mfLoadSearchCondition(const CString& path)
{
    // The file is read into a local pointer first; m_pSearch and the controls change only once
    // reading has succeeded.
    std::unique_ptr<QRVKDISearch> search;
    try {
        search = MfLoadSearchConditionFile(path);
    } catch (...) {
        CString text;
        // The exception text has to be fetched inside the handler, while the exception is still
        // current.
        text.Format(MfQRVKMASRLoadString(QRVKMASR_IDS_CONDITIONUNREADABLE).str(),
                    CString::FromQString(m_pConditions->currentText()), MfCurrentExceptionMsg());
        MfPutErrorMsg(text);
        return false;
    }
    m_pSearch = std::move(search);
    mfSetSearchCondition(*m_pSearch);
    return true;
}

void QRVKMASearchDialog::mfSetSearchCondition(QRVKDISearch& search)
{
    // The reset comes first because it returns chosen keywords to the master list, where the saved
    // ones are looked up below, and because combos without a matching figure and dates not stored
    // keep their cleared state.
    mfReset();
    const std::pair<QCheckBox*, int32_t> uses[] = {
        {m_pUseFile, search.m_bFilesEnable},       {m_pUseDate, search.m_bDatesEnable},
        {m_pUseTag, search.m_bTagsEnable},         {m_pUseText, search.m_bSearchTextsEnable},
        {m_pUseKeyword, search.m_bKeywordsEnable}, {m_pUseMarker, search.m_bMarkersEnable},
    };
    // Signals are held back so that no handler runs while the dialog is only half filled;
    // mfSetState at the end brings the controls into line once.
    for (const auto& [box, flag] : uses) {
        const QSignalBlocker quiet(box);
        box->setChecked(flag != 0);
    }
    mfSelectAllFlag(m_pKeyAndOr, search.m_bKeywordsAnd, QRVKMASR_IDS_ALLKEYWORDS, QRVKMASR_IDS_ANYKEYWORD);
    mfSelectAllFlag(m_pMarkerAndOr, search.m_bMarkersAnd, QRVKMASR_IDS_ALLMARKERS, QRVKMASR_IDS_ANYMARKER);
    mfSelectAllFlag(m_pTagAndOr, search.m_bTagsAnd, QRVKMASR_IDS_ALLWORDS, QRVKMASR_IDS_ANYWORD);
    mfSelectAllFlag(m_pTextAndOr, search.m_bSearchTextsAnd, QRVKMASR_IDS_ALLWORDS, QRVKMASR_IDS_ANYWORD);

    // Keywords deleted from the master since the condition was saved are dropped.
    MCObCollection saved;
    search.mfGetKeywords(saved);
    std::set<double> keys;
    for (CObject* item : MfQRVKMASRItems(saved)) {
        keys.insert(static_cast<QRVKDI_T_Keyword*>(item)->mfGetPrimaryKey());
    }
    // Chosen keywords are restored the way a user would do it: clear the selection, select the
    // master keywords whose primary key was saved, then move the selection across.
    if (m_pMasterList) {
        m_pMasterList->SelectAll(0);
        for (CObject* item : MfQRVKMASRItems(*m_pMasterKeywords)) {
            auto* keyword = static_cast<QRVKDI_T_Keyword*>(item);
            if (keys.count(keyword->mfGetPrimaryKey())) {
                m_pMasterList->SelectItem(keyword->mfGetDirSpace(), keyword->mfGetPrimaryKey(), 1);
            }
        }
        mfMoveKeyword(true);
    }

    // Markers and stamps are saved in one collection, so the same figures are matched against both
    // sets of combos. The unique pointers own the created figures until both passes are done.
    MCObCollection markers;
    search.mfGetMarkers(markers);
    std::vector<std::unique_ptr<QRVKIDDrawfigure>> figures;
    for (CObject* item : MfQRVKMASRItems(markers)) {
        if (QRVKIDDrawfigure* figure = static_cast<QRVKDI_T_Marker*>(item)->mfCreateDrawfigure()) {
            figures.emplace_back(figure);
        }
    }
    matchFigures(figures, m_markerCombos, [this](size_t row, QRVKIDDrawfigure* figure) {
        const COLORREF color = figure->mfGetColor();
        m_colorButtons[row]->mfSetColor(color);
        m_markerCombos[row]->mfSetColor(color);
    });
    // Stamp rows have no colour button, so selecting the item is all there is to do.
    matchFigures(figures, m_stampCombos, [](size_t, QRVKIDDrawfigure*) {});

    m_pPattern->setText(search.m_strFileText.ToQString());
    m_pTagEdit->setPlainText(search.m_strTagText.ToQString());
    m_pTextEdit->setPlainText(search.m_strSearchText.ToQString());
    setDate(m_pFrom, search.m_dtFrom);
    setDate(m_pTo, search.m_dtTo);
    mfSetState();
}
