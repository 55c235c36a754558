/*
 * Lets the user edit the list of programs to launch, kept as "name=path" lines in one settings
 * section. OnInitDialog turns the lines into list items, with the name as the item's text and the
 * path in its UserRole data, and OnOK joins them back. m_storedLines remembers the lines last read
 * or written, so that OnOK writes only when the list differs. Before the first choice, Add fills
 * the program folder with the desktop launchers found on the system, and the file chooser opens
 * there.
 */
#include "settings/dialogs/QRVKEVPropertyPageApp.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/win/PosixFile.h"
#include "platform/win/Prompter.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVPageKit.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kDesktopExt = ".desktop";

// A program file the launcher can start: a regular file with an execute bit.
bool isProgram(const CString& path)
{
    const QFileInfo info(path.ToQString());
    return info.isFile() && info.isExecutable();
}

// The chooser's filter: the module's text "label|pattern||" in the chooser's form.
QStringList chooserFilters(int id)
{
    const QString text = MfQRVKEVLoadString(id).ToQString();
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() >= 2 && !parts[0].isEmpty()) {
        // A label that already has a "(" is taken as it stands, as in "Programs and launchers
        // (*)". Otherwise the pattern is added: "Bitmaps|*.bmp||" gives "Bitmaps (*.bmp)".
        const QString label =
            parts[0].contains(QLatin1Char('(')) ? parts[0] : parts[0] + " (" + parts[1] + ")";
        return {label};
    }
    // A text without a label and a pattern gives no filter.
    return {};
}

} // namespace

QRVKEVPropertyPageApp::QRVKEVPropertyPageApp() : CPropertyPage(IDD, "Launch Application")
{
    m_lstApp = new QTreeWidget(this);
    m_lstApp->setObjectName(QString::number(IDC_LIST));
    m_lstApp->setRootIsDecorated(false);
    m_lstApp->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstApp->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lstApp->setColumnCount(1);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QString::number(IDC_ADD));
    m_btnRemove = new QPushButton(QStringLiteral("Remove"), this);
    m_btnRemove->setObjectName(QString::number(IDC_REMOVE));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(m_btnRemove);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lstApp, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { mfAdd(); }); });
    connect(m_btnRemove, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { mfRemove(); }); });
    // Remove follows the selection by signal, so code that selects an item need not enable the
    // button itself.
    connect(m_lstApp, &QTreeWidget::itemSelectionChanged, this, [this] { updateRemove(); });
}

QRVKEVPropertyPageApp::~QRVKEVPropertyPageApp() = default;

bool QRVKEVPropertyPageApp::MfSplitLine(const CString& line, CString& name, CString& path)
{
    // The first "=" divides the line, so a path may contain more: "Edit = /opt/a=b" gives "Edit"
    // and "/opt/a=b". Without "=" the outputs stay untouched; with an empty name or path they are
    // set, but the result is false.
    const int equals = line.Find('=');
    if (equals < 0) {
        return false;
    }
    name = MfQRVKEVTrimmed(line.Left(equals));
    path = MfQRVKEVTrimmed(line.Mid(equals + 1));
    return !name.IsEmpty() && !path.IsEmpty();
}

void QRVKEVPropertyPageApp::OnInitDialog()
{
    m_lstApp->setHeaderLabels({MfQRVKEVLoadString(QRVKEV_IDS_NAME).ToQString()});
    m_lstApp->header()->setStretchLastSection(true);
    MCObCollection lines;
    QRVKEVIF().mfGetSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, lines);
    for (MCObIterator it(&lines); !it.mfIsOver(); it.mfNext()) {
        // The collection holds general CObject pointers; the class check is what makes the cast
        // below valid.
        const CObject* object = it.mfGetObject();
        if (!object || !object->IsKindOf(RUNTIME_CLASS(MCStringObject))) {
            continue;
        }
        const CString& line = static_cast<const MCStringObject*>(object)->m_str;
        // Kept as read, before splitting and trimming, because OnOK compares whole lines.
        m_storedLines.push_back(line);
        CString name, path;
        if (MfSplitLine(line, name, path)) {
            mfAddItem(name, path);
        }
    }
    if (m_lstApp->topLevelItemCount() > 0) {
        // Selecting the first program means Remove can be used as soon as the page appears.
        m_lstApp->setCurrentItem(m_lstApp->topLevelItem(0));
    }
    updateRemove();
}

// Appends one program to the list. An empty name or path is refused because MfSplitLine would
// reject the saved line on the next load; a list that already holds kMaxPrograms is refused too.
bool QRVKEVPropertyPageApp::mfAddItem(const CString& name, const CString& path)
{
    if (name.IsEmpty() || path.IsEmpty() || m_lstApp->topLevelItemCount() >= kMaxPrograms) {
        return false;
    }
    // Constructing the item with the tree as parent adds it at the end and gives the tree
    // ownership.
    auto* item = new QTreeWidgetItem(m_lstApp, {name.ToQString()});
    item->setData(0, Qt::UserRole, path.ToQString());
    item->setToolTip(0, path.ToQString());
    item->setIcon(0, QFileIconProvider().icon(QFileInfo(path.ToQString())));
    return true;
}

// Reads the programs back from the list in the order shown; the list is the only place that holds
// them while the page is open.
std::vector<std::pair<CString, CString>> QRVKEVPropertyPageApp::mfGetItems() const
{
    std::vector<std::pair<CString, CString>> items;
    for (int i = 0; i < m_lstApp->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_lstApp->topLevelItem(i);
        items.emplace_back(CString::FromQString(item->text(0)),
                           CString::FromQString(item->data(0, Qt::UserRole).toString()));
    }
    return items;
}

void QRVKEVPropertyPageApp::copyStartMenuPrograms()
{
    if (m_bCopiedStartMenu) {
        return;
    }
    // Set before the copying, so the folders are gone through once for each page object, whatever
    // the copying achieves.
    m_bCopiedStartMenu = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CString program = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_PROGRAM);
    // The system's launchers first, then the user's own, which take the place of those of one name.
    QStringList sources = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // Qt lists the user's own folder first. Reversed, it is copied last, so its launcher is the
    // one that remains when two share a file name.
    std::reverse(sources.begin(), sources.end());
    for (const QString& source : sources) {
        for (const FindFileEntry& entry : MfFindFiles(CString::FromQString(source) + "/*" + kDesktopExt)) {
            if (entry.IsDirectory() || !MfIsPlainName(entry.name.str())) {
                continue;
            }
            MfCopyFile(MfPathAdd(CString::FromQString(source), entry.name),
                       MfPathAddName(program, entry.name.str()), 0, 0);
        }
    }
    QApplication::restoreOverrideCursor();
}

void QRVKEVPropertyPageApp::mfAdd()
{
    // Must come before the chooser, which opens in the folder filled here.
    copyStartMenuPrograms();
    // Checked before the chooser opens, so that the user does not pick a file that can only be
    // refused.
    if (m_lstApp->topLevelItemCount() >= kMaxPrograms) {
        MfQRVKEVMessage(QRVKEV_IDS_TOOMANY, CString(), true);
        return;
    }
    const CString chosen = CString::FromQString(Prompter::Current().ChooseFile(
        QString(), QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_PROGRAM).ToQString(),
        chooserFilters(QRVKEV_IDS_PROGRAMFILTER), false));
    if (chosen.IsEmpty()) {
        return;
    }
    // A launcher counts when what it starts is a program; a program counts itself.
    const CString target = QRVKEVIF::MfGetShortcutTarget(chosen);
    // An empty target means the chosen file is no launcher and must itself be an executable file.
    // For a launcher only the target needs the execute bit, yet the list stores the launcher's own
    // path.
    const bool program = MfIsExistFile(chosen) && (target.IsEmpty() ? isProgram(chosen) : isProgram(target));
    CString name = MfPathGetFileName(chosen);
    if (const CString ext = MfPathGetExt(name); !ext.IsEmpty()) {
        name = name.Left(name.GetLength() - ext.GetLength());
    }
    // The name ends at the first "=" of its line.
    name.Replace("=", "-");
    // One message serves both refusals: the file is not a startable program, or mfAddItem did not
    // take it, for example because nothing was left of the name.
    if (!program || !mfAddItem(name, chosen)) {
        MfQRVKEVMessage(QRVKEV_IDS_CANNOTADD, CString(), true);
        return;
    }
    // The new item is the last one; selecting it also enables Remove through the selection signal.
    m_lstApp->setCurrentItem(m_lstApp->topLevelItem(m_lstApp->topLevelItemCount() - 1));
    SetModified();
}

void QRVKEVPropertyPageApp::mfRemove()
{
    const QList<QTreeWidgetItem*> selected = m_lstApp->selectedItems();
    for (QTreeWidgetItem* item : selected) {
        // Deleting an item takes it out of the tree. The list being walked is a copy, but its
        // pointers are dead afterwards, so only its emptiness is tested below.
        delete item;
    }
    if (!selected.isEmpty()) {
        SetModified();
    }
    updateRemove();
}

void QRVKEVPropertyPageApp::updateRemove()
{
    m_btnRemove->setEnabled(!m_lstApp->selectedItems().isEmpty());
}

// Joins the items into lines and writes the whole section when they differ from m_storedLines. The
// sheet's OK calls this for each page that was shown, changed or not, so the comparison is what
// avoids a needless write.
bool QRVKEVPropertyPageApp::OnOK()
{
    MCObCollection lines;
    std::vector<CString> texts;
    for (const auto& [name, path] : mfGetItems()) {
        auto* line = new MCStringObject;
        line->m_str = name + "=" + path;
        texts.push_back(line->m_str);
        lines.mfAdd(line);
    }
    // The order counts as well: the same programs in another order are a change.
    if (texts == m_storedLines) {
        return true;
    }
    if (!QRVKEVIF().mfWriteSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, lines)) {
        MfQRVKEVMessage(QRVKEV_IDS_CANNOTWRITE,
                        MfQRVKEVFileOf(QRVKEVKey::LaunchAppList,
                                       QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)),
                        true);
        // Keeps the sheet open and leaves m_storedLines as it was, so the next OK tries the write
        // again.
        return false;
    }
    m_storedLines = texts;
    return true;
}
