/*
 * Lets the user combine file name, date, tag, text, keyword and marker criteria into one search
 * and runs it. The constructor builds the controls, and the first show fills them, because the
 * stamp figures need the laid-out width. Keywords live in two collections, master and chosen, each
 * mirrored by an icon list that is given only key pairs and asks back through KeywordListEvents,
 * so collection and list must change together. mfSetState derives from ticks and selections which
 * controls are enabled. OnSearch turns the controls into a condition, which owns the results.
 */
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "dialogs/QRVKMASR/QRVKMASRModule.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/com/ComControls.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CRect.h"
#include "platform/win/PostedMessage.h"
#include "store/QRVKDIColorButton.h"
#include "store/QRVKDIColorPalette.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIMarkerCombo.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Marker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

template <class W> W* named(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// The "All" entry goes in first, so index 0, which mfReset selects, means "All". The string number
// stored as item data is what mfAllFlag reads back.
void fillAllAny(QComboBox* list, int allNumber, int anyNumber)
{
    list->clear();
    for (const int number : {allNumber, anyNumber}) {
        list->addItem(MfQRVKMASRLoadString(number).ToQString(), number);
    }
}

// The time is midnight for both ends, so the same day in both pickers gives equal values.
COleDateTime dateOf(const QDateEdit* edit)
{
    const QDate date = edit->date();
    return COleDateTime(date.year(), date.month(), date.day(), 0, 0, 0);
}

} // namespace

// The events of one of the two keyword lists.
class QRVKMASearchDialog::KeywordListEvents : public IQRVKOXILEvents
{
public:
    KeywordListEvents(QRVKMASearchDialog& dialog, bool master) : m_dialog(dialog), m_bMaster(master) {}

    void DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                      double id2) override
    {
        if (QRVKDI_T_Keyword* keyword = find(id1, id2)) {
            keyword->mfDrawIcon(dc, CRect(left, top, right, bottom));
        }
    }
    void GetItemName(int32_t id1, double id2, Variant& retval) override
    {
        if (QRVKDI_T_Keyword* keyword = find(id1, id2)) {
            retval = Variant::FromBstr(keyword->m_strViewName);
        }
    }
    // Add and Remove depend on the number of selected items, so a selection change has to go
    // through mfSetState.
    void ChangeSelected() override
    {
        MfCatchLadder([&] { m_dialog.mfSetState(); });
    }
    void KeyDown(int16_t& keyCode, int16_t) override
    {
        // 13 is the Enter key, which moves the selection just as a double click does.
        if (keyCode == 13) {
            move();
        }
    }
    void DblClick() override { move(); }

private:
    // The collection is fetched anew on each call, because mfLoadMasterKeywords replaces both
    // objects and a kept reference would dangle. A pair that is not found draws no icon and leaves
    // the caller's name value as it was.
    QRVKDI_T_Keyword* find(int32_t id1, double id2) const
    {
        MCObCollection& keywords =
            m_bMaster ? m_dialog.mfGetMasterKeywords() : m_dialog.mfGetChosenKeywords();
        return QRVKDI_T_Keyword::MfGetItem(&keywords, id1, id2);
    }
    // Moves everything selected in this list, not only the clicked item: from master to chosen for
    // the master list, back again for the other.
    void move()
    {
        MfCatchLadder([&] { m_dialog.mfMoveKeyword(m_bMaster); });
    }

    QRVKMASearchDialog& m_dialog;
    bool m_bMaster;
};

QRVKMASearchDialog::QRVKMASearchDialog(QWidget* parent)
    : QDialog(parent), m_pMasterKeywords(std::make_unique<MCObCollection>()),
      m_pChosenKeywords(std::make_unique<MCObCollection>())
{
    setObjectName(QString::number(IDD));
    setWindowTitle("Search");
    mfBuildControls();
}

// Child widgets are deleted by the QWidget base after the members of this class, so a list that
// was not detached could call a sink that is already gone.
QRVKMASearchDialog::~QRVKMASearchDialog()
{
    // The lists may still paint or ask while the dialog's members go.
    if (m_pMasterList) {
        m_pMasterList->SetEventSink(nullptr);
    }
    if (m_pChosenList) {
        m_pChosenList->SetEventSink(nullptr);
    }
}

void QRVKMASearchDialog::mfSetup(const char* folder, MCArrayDWORD* ids)
{
    m_strFolder = CString(folder ? folder : "");
    m_pIds = ids;
}

MCObCollection* QRVKMASearchDialog::mfGetSearchResults() const
{
    return m_pSearch ? m_pSearch->mfGetResults() : nullptr;
}

CString QRVKMASearchDialog::mfGetSearchErrors() const
{
    return m_pSearch ? m_pSearch->m_strErrorMessage : CString();
}

void QRVKMASearchDialog::mfBuildControls()
{
    auto* top = new QVBoxLayout(this);

    auto* saved = new QHBoxLayout;
    m_pConditions = named(new QComboBox, IDC_SRCONDCOB);
    m_pConditions->setMinimumWidth(220);
    m_pSave = named(new QPushButton("Save"), IDC_SAVEBUT);
    m_pSaveAs = named(new QPushButton("Save As"), IDC_SAVEASBUT);
    m_pDelete = named(new QPushButton("Delete"), IDC_DELETEFILE);
    saved->addWidget(m_pConditions, 1);
    saved->addWidget(m_pSave);
    saved->addWidget(m_pSaveAs);
    saved->addWidget(m_pDelete);
    top->addLayout(saved);

    auto* grid = new QGridLayout;
    int row = 0;
    m_pUseFile = named(new QCheckBox("File Name"), IDC_USEFILE);
    m_pPattern = named(new QLineEdit, IDC_FILEPATTERN);
    grid->addWidget(m_pUseFile, row, 0);
    grid->addWidget(m_pPattern, row++, 1, 1, 3);

    m_pUseDate = named(new QCheckBox("Date"), IDC_USEDATE);
    m_pFrom = named(new QDateEdit(QDate::currentDate()), IDC_DATEFROM);
    m_pTo = named(new QDateEdit(QDate::currentDate()), IDC_DATETO);
    for (QDateEdit* picker : {m_pFrom, m_pTo}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat("yyyy/MM/dd");
    }
    auto* dates = new QHBoxLayout;
    dates->addWidget(m_pFrom);
    dates->addWidget(new QLabel("-"));
    dates->addWidget(m_pTo);
    dates->addStretch(1);
    grid->addWidget(m_pUseDate, row, 0);
    grid->addLayout(dates, row++, 1, 1, 3);

    m_pUseTag = named(new QCheckBox("Tag"), IDC_USETAG);
    m_pTagEdit = named(new QPlainTextEdit, IDC_TAGEDIT);
    m_pTagAndOr = named(new QComboBox, IDC_TAGANDOR);
    m_pTagEdit->setFixedHeight(48);
    grid->addWidget(m_pUseTag, row, 0, Qt::AlignTop);
    grid->addWidget(m_pTagEdit, row, 1, 1, 2);
    grid->addWidget(m_pTagAndOr, row++, 3, Qt::AlignTop);

    m_pUseText = named(new QCheckBox("Text"), IDC_USETEXT);
    m_pTextEdit = named(new QPlainTextEdit, IDC_TEXTEDIT);
    m_pTextAndOr = named(new QComboBox, IDC_TEXTANDOR);
    m_pTextEdit->setFixedHeight(48);
    grid->addWidget(m_pUseText, row, 0, Qt::AlignTop);
    grid->addWidget(m_pTextEdit, row, 1, 1, 2);
    grid->addWidget(m_pTextAndOr, row++, 3, Qt::AlignTop);

    m_pUseKeyword = named(new QCheckBox("Keyword"), IDC_USEKEYWORD);
    m_pKeyAndOr = named(new QComboBox, IDC_KEYANDOR);
    m_pAddKey = named(new QPushButton("Add"), IDC_ADDKEYBT);
    m_pRemoveKey = named(new QPushButton("Remove"), IDC_DELKEYBT);
    auto* keys = new QHBoxLayout;
    QWidget* lists[2] = {};
    // Pass 0 makes the master list and pass 1 the chosen one. If creation fails, a label fills the
    // place and the pointer stays null, which is why later code tests the lists before using them.
    for (int i = 0; i < 2; ++i) {
        IQRVKOXIL* list = nullptr;
        try {
            list = MfCreateControl<IQRVKOXIL>(CLSID_QRVKOXIL, this);
        } catch (...) {
            // Without the icon list installed the keyword criterion cannot be chosen.
            list = nullptr;
        }
        QWidget* widget = list ? list->GetWidget() : new QLabel("(icon list not installed)");
        widget->setObjectName(QString::number(i == 0 ? IDC_MASTERKEYS : IDC_CHOSENKEYS));
        widget->setMinimumSize(150, 110);
        (i == 0 ? m_pMasterList : m_pChosenList) = list;
        lists[i] = widget;
    }
    m_pMasterEvents = std::make_unique<KeywordListEvents>(*this, true);
    m_pChosenEvents = std::make_unique<KeywordListEvents>(*this, false);
    if (m_pMasterList) {
        m_pMasterList->SetEventSink(m_pMasterEvents.get());
    }
    if (m_pChosenList) {
        m_pChosenList->SetEventSink(m_pChosenEvents.get());
    }
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(m_pAddKey);
    moves->addWidget(m_pRemoveKey);
    moves->addStretch(1);
    keys->addWidget(lists[0], 1);
    keys->addLayout(moves);
    keys->addWidget(lists[1], 1);
    grid->addWidget(m_pUseKeyword, row, 0, Qt::AlignTop);
    grid->addLayout(keys, row, 1, 1, 2);
    grid->addWidget(m_pKeyAndOr, row++, 3, Qt::AlignTop);

    m_pUseMarker = named(new QCheckBox("Marker"), IDC_USEMARKER);
    m_pMarkerAndOr = named(new QComboBox, IDC_MARKERANDOR);
    auto* markers = new QGridLayout;
    for (int i = 0; i < kRows; ++i) {
        m_markerCombos[i] = named(new QRVKDIMarkerCombo, IDC_MARKER1 + i);
        m_colorButtons[i] = named(new QRVKDIColorButton(0, 0, 0), IDC_COLOR1 + i);
        m_paletteButtons[i] = named(new QToolButton, IDC_PALETTE1 + i);
        m_stampCombos[i] = named(new QRVKDIMarkerCombo, IDC_STAMP1 + i);
        m_colorButtons[i]->setFixedSize(22, 20);
        m_paletteButtons[i]->setArrowType(Qt::DownArrow);
        m_paletteButtons[i]->setFixedSize(16, 20);
        m_markerCombos[i]->setMinimumWidth(90);
        m_stampCombos[i]->setMinimumWidth(120);
        markers->addWidget(m_markerCombos[i], i, 0);
        markers->addWidget(m_colorButtons[i], i, 1);
        markers->addWidget(m_paletteButtons[i], i, 2);
        markers->addWidget(m_stampCombos[i], i, 3);
        // Rows are passed on counted from 1, because 0 in m_nPaletteRow means that no row waits
        // for a color.
        connect(m_colorButtons[i], &QPushButton::clicked, this, [this, i] { mfOpenPalette(i + 1); });
        connect(m_paletteButtons[i], &QToolButton::clicked, this, [this, i] { mfOpenPalette(i + 1); });
    }
    // The fourth rows are there and handled like the others, but not shown.
    for (QWidget* hidden : std::initializer_list<QWidget*>{m_markerCombos[3], m_colorButtons[3],
                                                           m_paletteButtons[3], m_stampCombos[3]}) {
        hidden->setVisible(false);
    }
    grid->addWidget(m_pUseMarker, row, 0, Qt::AlignTop);
    grid->addLayout(markers, row, 1, 1, 2);
    grid->addWidget(m_pMarkerAndOr, row++, 3, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    top->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    m_pSearchButton = named(new QPushButton("Search"), IDC_SEARCH);
    m_pSearchButton->setDefault(true);
    auto* cancel = named(new QPushButton("Cancel"), IDCANCEL);
    buttons->addStretch(1);
    buttons->addWidget(m_pSearchButton);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    for (QCheckBox* use : {m_pUseFile, m_pUseDate, m_pUseTag, m_pUseKeyword, m_pUseMarker, m_pUseText}) {
        connect(use, &QCheckBox::toggled, this, [this] { MfCatchLadder([&] { mfSetState(); }); });
    }
    // Wraps a command method as a slot run through MfCatchLadder. The member pointer is captured
    // by value, because the returned lambda outlives this call.
    const auto handler = [this](void (QRVKMASearchDialog::*member)()) {
        return [this, member] { MfCatchLadder([&] { (this->*member)(); }); };
    };
    connect(m_pSearchButton, &QPushButton::clicked, this, handler(&QRVKMASearchDialog::OnSearch));
    connect(m_pSave, &QPushButton::clicked, this, handler(&QRVKMASearchDialog::OnSavebut));
    connect(m_pSaveAs, &QPushButton::clicked, this, handler(&QRVKMASearchDialog::OnSaveasbut));
    connect(m_pDelete, &QPushButton::clicked, this, handler(&QRVKMASearchDialog::OnDeletefile));
    connect(m_pAddKey, &QPushButton::clicked, this, handler(&QRVKMASearchDialog::OnAddkeybt));
    connect(m_pRemoveKey, &QPushButton::clicked, this, handler(&QRVKMASearchDialog::OnDelkeybt));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only when the user picks an entry, so selecting one from code does not run
    // the handler.
    connect(m_pConditions, &QComboBox::activated, this, handler(&QRVKMASearchDialog::OnSelchangeSrcondcob));
}

void QRVKMASearchDialog::showEvent(QShowEvent* event)
{
    // The event comes again each time the dialog is shown, so the flag limits the setup to the
    // first time. It is set before the call, so a failed setup is not repeated.
    if (!m_bInitialised) {
        m_bInitialised = true;
        MfCatchLadder([&] { OnInitDialog(); });
    }
    QDialog::showEvent(event);
}

void QRVKMASearchDialog::OnInitDialog()
{
    mfGetSearchConditionFiles();
    // The lists are filled before the figures are sized to the laid-out dialog.
    fillAllAny(m_pMarkerAndOr, QRVKMASR_IDS_ALLMARKERS, QRVKMASR_IDS_ANYMARKER);
    fillAllAny(m_pTagAndOr, QRVKMASR_IDS_ALLWORDS, QRVKMASR_IDS_ANYWORD);
    fillAllAny(m_pTextAndOr, QRVKMASR_IDS_ALLWORDS, QRVKMASR_IDS_ANYWORD);
    fillAllAny(m_pKeyAndOr, QRVKMASR_IDS_ALLKEYWORDS, QRVKMASR_IDS_ANYKEYWORD);
    mfLoadFigures();
    m_nPaletteRow = 0;
    // The lists are usable even when the master database cannot be read.
    MfCatchLadder([&] { mfLoadMasterKeywords(); });
    // mfReset selects first entries and refills the master list, so it must follow the loading. It
    // changes the ticks silently, so mfSetState has to run after it.
    mfReset();
    mfSetState();
}

void QRVKMASearchDialog::mfLoadFigures()
{
    const CRect empty(0, 0, 0, 0);
    for (MCObCollection* list : {&m_markerFigures, &m_stampFigures}) {
        list->mfEmpty();
        // Entry 0 of both lists is a figure with an empty rectangle; mfReadControls takes only an
        // index above 0, so this entry stands for no choice.
        list->mfAdd(QRVKIDDrawfigure::MfCreateDrawTool(0, &empty, 0, 1, nullptr));
    }
    QRVKDI_T_Marker::MfCreateMarkerFigures(1, CRect(10, 8, 40, 8), 0, m_markerFigures);
    QRVKDI_T_Marker::MfCreateMarkerFigures(2, CRect(0, 0, 16, 16), 0, m_markerFigures);
    // The stamps fit the selection field of the first stamp combo as the laid-out dialog shows it.
    if (layout()) {
        // Computes the layout now; without it, width() could still be the value from before the
        // controls were laid out.
        layout()->activate();
    }
    const int fieldHeight = QRVKDIMarkerCombo::kItemHeight - 4;
    // 20 pixels are taken off the combo's width, but at least 16 remain: a width of 120 gives 100,
    // a width of 30 gives 16.
    QRVKDI_T_Marker::MfCreateMarkerFigures(
        3, CRect(0, 0, std::max(m_stampCombos[0]->width() - 20, 16), fieldHeight), 0, m_stampFigures);
    for (int i = 0; i < kRows; ++i) {
        m_markerCombos[i]->mfSetItems(&m_markerFigures);
        m_stampCombos[i]->mfSetItems(&m_stampFigures);
    }
}

// Both lists are emptied before the collections go, so that no item is left whose key pair can no
// longer be found. If the loading throws, two valid collections are still in place, and
// OnInitDialog carries on with them.
void QRVKMASearchDialog::mfLoadMasterKeywords()
{
    for (IQRVKOXIL* list : {m_pMasterList, m_pChosenList}) {
        if (list) {
            list->DeleteAllItems();
        }
    }
    m_pMasterKeywords = std::make_unique<MCObCollection>();
    m_pChosenKeywords = std::make_unique<MCObCollection>();
    QRVKDI_T_Keyword master(QRVKDIDirSpace::kMasterDirSpaceId);
    master.mfLoadRecords(*m_pMasterKeywords, nullptr, nullptr, 0);
    mfSetAllMasterKeywords();
}

// Sorts the master keywords by name and rebuilds the list from them. The chosen list is emptied
// too, so the chosen collection must hold nothing by then: mfReset moves its content over first,
// and mfLoadMasterKeywords has just replaced it.
void QRVKMASearchDialog::mfSetAllMasterKeywords()
{
    for (IQRVKOXIL* list : {m_pMasterList, m_pChosenList}) {
        if (list) {
            list->DeleteAllItems();
        }
    }
    QRVKDI_T_Keyword::MfSortByName(m_pMasterKeywords.get(), 0);
    if (!m_pMasterList) {
        return;
    }
    for (CObject* item : MfQRVKMASRItems(*m_pMasterKeywords)) {
        auto* keyword = static_cast<QRVKDI_T_Keyword*>(item);
        m_pMasterList->AddItem(keyword->mfGetDirSpace(), keyword->mfGetPrimaryKey());
    }
    if (m_pMasterKeywords->mfGetEntry() > 0) {
        auto* first = static_cast<QRVKDI_T_Keyword*>((*m_pMasterKeywords)[0]);
        m_pMasterList->SelectItem(first->mfGetDirSpace(), first->mfGetPrimaryKey(), 1);
    }
}

// Moves the selected keywords one by one, changing collection and list together. Without both list
// controls nothing happens, as the selection is known only to the list.
void QRVKMASearchDialog::mfMoveKeyword(bool toChosen)
{
    MCObCollection& source = toChosen ? *m_pMasterKeywords : *m_pChosenKeywords;
    MCObCollection& target = toChosen ? *m_pChosenKeywords : *m_pMasterKeywords;
    IQRVKOXIL* sourceList = toChosen ? m_pMasterList : m_pChosenList;
    IQRVKOXIL* targetList = toChosen ? m_pChosenList : m_pMasterList;
    if (!sourceList || !targetList) {
        return;
    }
    // Clearing the target's selection first leaves just the moved keywords selected, so the
    // opposite button can send the same ones back.
    targetList->SelectAll(0);
    for (CObject* item : MfQRVKMASRItems(source)) {
        auto* keyword = static_cast<QRVKDI_T_Keyword*>(item);
        const int32_t id1 = keyword->mfGetDirSpace();
        const double id2 = keyword->mfGetPrimaryKey();
        if (!sourceList->GetIsSelected(id1, id2)) {
            continue;
        }
        // The order matters: the item leaves the source list while its keyword can still be looked
        // up, and the keyword is in the target collection before the target list can ask for its
        // name or icon.
        sourceList->DeleteItem(id1, id2);
        source.mfRemove(keyword, 0);
        target.mfAdd(keyword);
        targetList->AddItem(id1, id2);
        targetList->SelectItem(id1, id2, 1);
        targetList->EnsureVisible(id1, id2);
    }
    if (source.mfGetEntry() > 0) {
        auto* first = static_cast<QRVKDI_T_Keyword*>(source[0]);
        sourceList->SelectItem(first->mfGetDirSpace(), first->mfGetPrimaryKey(), 1);
        sourceList->EnsureVisible(first->mfGetDirSpace(), first->mfGetPrimaryKey());
    }
    mfSetState();
}

// Moving the last master keyword leaves no selection there, so mfSetState disables Add; the focus
// then goes to Remove, which the moved keyword has enabled.
void QRVKMASearchDialog::OnAddkeybt()
{
    mfMoveKeyword(true);
    if (m_pAddKey->isEnabled()) {
        m_pAddKey->setFocus();
    } else {
        m_pRemoveKey->setFocus();
    }
}

void QRVKMASearchDialog::OnDelkeybt()
{
    mfMoveKeyword(false);
    if (m_pRemoveKey->isEnabled()) {
        m_pRemoveKey->setFocus();
    } else if (m_pChosenList) {
        m_pChosenList->GetWidget()->setFocus();
    }
}

void QRVKMASearchDialog::mfReset()
{
    for (QCheckBox* use : {m_pUseFile, m_pUseDate, m_pUseTag, m_pUseKeyword, m_pUseMarker, m_pUseText}) {
        // With the signals blocked, mfSetState does not run for each box; the caller runs it once
        // afterwards, as OnInitDialog does.
        const QSignalBlocker quiet(use);
        use->setChecked(false);
    }
    for (int i = 0; i < kRows; ++i) {
        // Index 0 is the empty figure here and "All" in the four lists below; -1 covers a list
        // that holds no entries.
        m_markerCombos[i]->setCurrentIndex(m_markerCombos[i]->count() > 0 ? 0 : -1);
        m_stampCombos[i]->setCurrentIndex(m_stampCombos[i]->count() > 0 ? 0 : -1);
        m_colorButtons[i]->mfSetColor(0, 0, 0);
        mfApplyRowColor(i + 1, QRVKDIColorPalette::MfGetPaletteColor(1));
    }
    m_pPattern->clear();
    m_pTagEdit->clear();
    m_pTextEdit->clear();
    for (QComboBox* list : {m_pMarkerAndOr, m_pTagAndOr, m_pKeyAndOr, m_pTextAndOr}) {
        list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    }
    // The chosen keywords go back to the master collection before both lists are emptied and the
    // master list is rebuilt; the other way round they would be in neither list.
    m_pMasterKeywords->mfMoveAdd(m_pChosenKeywords.get());
    mfSetAllMasterKeywords();
}

void QRVKMASearchDialog::mfSetState()
{
    m_pPattern->setEnabled(m_pUseFile->isChecked());
    m_pFrom->setEnabled(m_pUseDate->isChecked());
    m_pTo->setEnabled(m_pUseDate->isChecked());
    m_pTagEdit->setEnabled(m_pUseTag->isChecked());
    m_pTagAndOr->setEnabled(m_pUseTag->isChecked());
    m_pTextEdit->setEnabled(m_pUseText->isChecked());
    m_pTextAndOr->setEnabled(m_pUseText->isChecked());
    const bool markers = m_pUseMarker->isChecked();
    for (int i = 0; i < kRows; ++i) {
        m_markerCombos[i]->setEnabled(markers);
        m_stampCombos[i]->setEnabled(markers);
        m_colorButtons[i]->setEnabled(markers);
        m_paletteButtons[i]->setEnabled(markers);
    }
    m_pMarkerAndOr->setEnabled(markers);
    const bool keywords = m_pUseKeyword->isChecked();
    // mfMoveKeyword acts on selected items, so a ticked box alone is not enough to enable a move.
    m_pAddKey->setEnabled(keywords && m_pMasterList && m_pMasterList->GetSelectedCount() > 0);
    m_pRemoveKey->setEnabled(keywords && m_pChosenList && m_pChosenList->GetSelectedCount() > 0);
    m_pKeyAndOr->setEnabled(keywords);
    for (IQRVKOXIL* list : {m_pMasterList, m_pChosenList}) {
        if (list) {
            // -1 is the true value of an automation boolean, in which all bits are set.
            list->SetEnabled(keywords ? -1 : 0);
        }
    }
    const bool any = m_pUseFile->isChecked() || m_pUseDate->isChecked() || m_pUseTag->isChecked() ||
                     m_pUseText->isChecked() || keywords || markers;
    m_pSave->setEnabled(any);
    m_pSaveAs->setEnabled(any);
    m_pSearchButton->setEnabled(any);
    m_pDelete->setEnabled(m_pConditions->currentIndex() >= 0);
}

void QRVKMASearchDialog::mfOpenPalette(int row)
{
    if (row < 1 || row > kRows) {
        return;
    }
    const QRect button = m_colorButtons[row - 1]->geometry();
    // The palette opens in dialog coordinates just below the button. bottomLeft lies on the
    // button's last pixel row, hence the added 1: a top of 10 and a height of 20 give a bottom of
    // 29 and a palette at 30.
    const QPoint corner = m_colorButtons[row - 1]->parentWidget()->mapTo(this, button.bottomLeft());
    auto* palette = new QRVKDIColorPalette(this, corner.x(), corner.y() + 1, kPaletteMessage);
    // event reads no row from the notice, so the row is remembered here before the palette is
    // created.
    m_nPaletteRow = row;
    palette->mfPaletCreate();
}

bool QRVKMASearchDialog::event(QEvent* e)
{
    if (const auto* notice = PostedMessage<QRVKDIColorPaletteNotice>::From(e, kPaletteMessage)) {
        // Only lParam 1 with a waiting row applies a color, the one whose palette number is in
        // wParam. Other palette notices are consumed with nothing changed.
        if (notice->lParam == 1 && m_nPaletteRow >= 1 && m_nPaletteRow <= kRows) {
            const COLORREF color = QRVKDIColorPalette::MfGetPaletteColor(static_cast<int>(notice->wParam));
            m_colorButtons[m_nPaletteRow - 1]->mfSetColor(color);
            m_markerCombos[m_nPaletteRow - 1]->mfSetColor(color);
            m_nPaletteRow = 0;
        }
        return true;
    }
    return QDialog::event(e);
}

// Keeps the button and the marker combo of a row in the same color. row counts from 1 and is not
// tested here, so the caller must keep it within 1 to kRows.
void QRVKMASearchDialog::mfApplyRowColor(int row, COLORREF color)
{
    m_colorButtons[row - 1]->mfSetColor(color);
    m_markerCombos[row - 1]->mfSetColor(color);
}

// Compares the item's string number, not its position, so the answer does not depend on the order
// of the list. No selection is kept apart as -1.
int QRVKMASearchDialog::mfAllFlag(const QComboBox* list, int allNumber)
{
    if (list->currentIndex() < 0) {
        return QRVKMASR_NONE_CHOSEN;
    }
    return list->currentData().toInt() == allNumber ? QRVKMASR_ALL : QRVKMASR_ANY;
}

// The reverse of mfAllFlag: 1 selects the "All" item, 0 the "any" one, and -1 clears the
// selection. findData also gives -1 when the list holds no such number.
void QRVKMASearchDialog::mfSelectAllFlag(QComboBox* list, int flag, int allNumber, int anyNumber)
{
    list->setCurrentIndex(flag == QRVKMASR_NONE_CHOSEN ? -1 : list->findData(flag ? allNumber : anyNumber));
}

QRVKMASRConditionInput QRVKMASearchDialog::mfReadControls() const
{
    QRVKMASRConditionInput input;
    input.useFiles = m_pUseFile->isChecked();
    input.useDates = m_pUseDate->isChecked();
    input.useTags = m_pUseTag->isChecked();
    input.useTexts = m_pUseText->isChecked();
    input.useKeywords = m_pUseKeyword->isChecked();
    input.useMarkers = m_pUseMarker->isChecked();
    input.keywordsAll = mfAllFlag(m_pKeyAndOr, QRVKMASR_IDS_ALLKEYWORDS);
    input.markersAll = mfAllFlag(m_pMarkerAndOr, QRVKMASR_IDS_ALLMARKERS);
    input.tagsAll = mfAllFlag(m_pTagAndOr, QRVKMASR_IDS_ALLWORDS);
    input.textsAll = mfAllFlag(m_pTextAndOr, QRVKMASR_IDS_ALLWORDS);
    input.keywords = m_pChosenKeywords.get();
    // Marker rows come before stamp rows, the order the input structure asks for. The hidden
    // fourth row is read too, and adds nothing while it stands at index 0.
    for (const auto& combos : {m_markerCombos, m_stampCombos}) {
        for (QRVKDIMarkerCombo* combo : combos) {
            if (combo->currentIndex() > 0) {
                if (QRVKIDDrawfigure* figure = combo->mfGetItemFigure(combo->currentIndex())) {
                    input.markers.push_back(figure);
                }
            }
        }
    }
    input.tagText = CString::FromQString(m_pTagEdit->toPlainText());
    input.searchText = CString::FromQString(m_pTextEdit->toPlainText());
    input.fileText = CString::FromQString(m_pPattern->text());
    input.from = dateOf(m_pFrom);
    input.to = dateOf(m_pTo);
    return input;
}

BOOL QRVKMASearchDialog::mfCreateSearchCondition()
{
    // The old condition goes first, together with its results, so refused dates leave null behind
    // and not the outcome of an earlier search.
    m_pSearch.reset();
    m_pSearch = MfBuildSearchCondition(mfReadControls());
    if (!m_pSearch) {
        MfPutMsg(MfQRVKMASRLoadString(QRVKMASR_IDS_REVERSEDDATES));
        return 0;
    }
    return 1;
}

void QRVKMASearchDialog::OnSearch()
{
    const QRVKMASRWaitCursor wait;
    if (!mfCreateSearchCondition()) {
        return;
    }
    // Without an id array there is nothing to search with: the dialog closes as accepted, with the
    // condition built but not run.
    if (!m_pSearch || !m_pIds) {
        done(QDialog::Accepted);
        return;
    }
    {
        const QRVKMASRProgressWindow progress(this);
        // Folders that fail are gathered as text, not thrown: the other folders' results stay.
        m_pSearch->mfSearch(m_pIds, 0);
    }
    MfQRVKMASRShowSearchErrors(m_pSearch->m_strErrorMessage);
    // A refusal drops the results but leaves the dialog open, so the user can change the criteria
    // and search again.
    if (!QRVKDISearch::MfSearchRecordsDummyCommit(m_pSearch->mfGetResults(), this)) {
        m_pSearch.reset();
        return;
    }
    if (m_pSearch->mfGetResults()->mfGetEntry() > 0) {
        done(QDialog::Accepted);
        return;
    }
    MfPutMsg(MfQRVKMASRLoadString(QRVKMASR_IDS_NORESULT));
}

// Goes straight to the shared modal run, so the answers are IDOK and IDCANCEL, the latter also for
// a null dialog.
int MfQRVKMASRDoModal(QDialog* dialog)
{
    return MfQRVKMASRRunModal(dialog);
}
