/*
 * Holds the fixed data from which menus, tool bars and shortcuts can be built, and hands it out
 * read-only. The command id ties it together: menus, tool bars and the accelerator table store
 * ids, and the texts, tips and icons for an id are found in one table through MfFindCommandInfo.
 * Id 0 is kept for separators and pop-ups, so no command may use it. The plain arrays are
 * compile-time constants, while the menu trees and the accelerator table are built on first use
 * and then live until the program ends, so callers may keep references to them.
 */
#include "mainapp/frame/QRVKMACommandTable.h"

#include "mainapp/frame/QRVKMACmdIds.h"

using namespace QRVKMACmd;

namespace {

// The order of the entries has no effect on a lookup, but each id must stay unique, since the
// search stops at the first match. An id used in a menu or tool bar needs an entry here, or its
// lookup gives null and it has neither text nor icon. The bytes \xC2\xB0 are the degree sign in
// UTF-8, so the texts have to be decoded as UTF-8 and not as Latin-1. Only the folder, keyword,
// thumbnail and list commands are checkable.
constexpr QRVKMACommandInfo kCommands[] = {
    {kFileNew, "&New", "Create a new document", "document-new", false},
    {kFileOpen, "&Open...", "Open the selected document", "document-open", false},
    {kOpenWithApplication, "Op&en with Application", "Open the selected documents with their programs",
     "system-run", false},
    {kSlideShow, "&Slide show", "Show the pages of the selected document one after another",
     "x-office-presentation", false},
    {kImportText, "&Import Text...", "Read a text file into the selected document's searchable text",
     "document-import", false},
    {kTextRecognition, "&Text Recognition", "Recognise the text of the selected documents",
     "qrvk-text-recognition", false},
    {kFilePrintSetup, "Print Set&up...", "Change the printer and printing options", "document-page-setup",
     false},
    {kFilePrint, "&Print...", "Print the thumbnails", "document-print", false},
    {kFilePrintPreview, "Print Pre&view", "Show the thumbnails as they will be printed",
     "document-print-preview", false},
    {kPrintDocument, "Print &Document", "Print the selected documents", "printer", false},
    {kEditCopy, "&Copy", "Copy the selection to the clipboard", "edit-copy", false},
    {kEditPaste, "&Paste", "Paste from the clipboard", "edit-paste", false},
    {kPasteSpecial, "Paste &Special", "Paste the clipboard's data as a new document", "qrvk-paste-special",
     false},
    {kEditDelete, "&Delete", "Delete the selection", "edit-delete", false},
    {kEditRename, "&Rename", "Rename the selection", "edit-rename", false},
    {kSelectAll, "Select &All", "Select every item", "edit-select-all", false},
    {kNewKeyword, "&New Keyword", "Create a new keyword", "tag-new", false},
    {kNewFolder, "New &Folder...", "Create a new folder", "folder-new", false},
    {kRemoveFolder, "&Remove Folder", "Take the folder out of management", "qrvk-folder-remove", false},
    {kSearch, "&Search...", "Search the managed folders", "edit-find", false},
    {kAcquire, "&Acquire...", "Scan pages into the folder", "scanner", false},
    {kSelectSource, "Select Source...", "Choose the scanner", "qrvk-scanner-select", false},
    {kFormatChange, "Format C&hange...", "Convert the selected document to another image format",
     "document-save-as", false},
    {kSaveAsActual, "&Save As Actual", "Save the combination as one real file", "document-save", false},
    {kUnstackDocument, "&Unstack Document", "Take the combination apart", "qrvk-unstack", false},
    {kUnstackCurrentPage, "Unstack &Current Page", "Take the shown page out of the combination",
     "qrvk-unstack-page", false},
    {kStackDocuments, "Stack &Documents", "Combine the selected documents", "qrvk-stack", false},
    {kRotateRight, "90\xC2\xB0 (Right)", "Turn the selected images a quarter turn to the right",
     "object-rotate-right", false},
    {kRotateLeft, "90\xC2\xB0 (Left)", "Turn the selected images a quarter turn to the left",
     "object-rotate-left", false},
    {kRotate180, "180\xC2\xB0", "Turn the selected images half a turn", "qrvk-rotate-180", false},
    {kAppExit, "E&xit", "Quit the program", "application-exit", false},
    {kViewFolder, "&Folder", "Show or hide the folder bars", "folder", true},
    {kViewKeyword, "&Keyword", "Show or hide the keyword bar", "bookmark-new", true},
    {kViewThumbnail, "Thumb&nail", "Show the documents as thumbnails", "view-grid", true},
    {kViewList, "&List", "Show the documents as a list", "view-list", true},
    {kSortNameAsc, "&Asc", "Sort by name, ascending", "view-sort-ascending", false},
    {kSortNameDesc, "&Desc", "Sort by name, descending", "view-sort-descending", false},
    {kSortDateAsc, "Date A&sc", "Sort by date, ascending", "qrvk-sort-date-ascending", false},
    {kSortDateDesc, "Date D&esc", "Sort by date, descending", "qrvk-sort-date-descending", false},
    {kSortSizeAsc, "Size As&c", "Sort by size, ascending", "qrvk-sort-size-ascending", false},
    {kSortSizeDesc, "Size Des&c", "Sort by size, descending", "qrvk-sort-size-descending", false},
    {kSizeLarge, "&Large", "Large thumbnails", "zoom-in", false},
    {kSizeMedium, "&Medium", "Medium thumbnails", "zoom-original", false},
    {kSizeSmall, "&Small", "Small thumbnails", "zoom-out", false},
    {kCreateThumbnail, "&Create Thumbnail", "Make the selected documents' thumbnails again", "insert-image",
     false},
    {kDeleteMarker, "Delete &Marker", "Delete the markers of the selected documents", "edit-clear", false},
    {kProperty, "&Property", "Show the properties of the selected document", "document-properties", false},
    {kSetup, "&Setup...", "Change the settings", "preferences-system", false},
    {kThumbnailResolution, "&Thumbnail Resolution...", "Change the folder's thumbnail size",
     "qrvk-thumbnail-size", false},
    {kWindowRefresh, "&Refresh", "Show every window anew", "view-refresh", false},
    {kHelpFinder, "&Help Topics", "Show the help", "help-contents", false},
    {kAppAbout, "&About Dossivar...", "Show the program's version", "help-about", false},
};

// The position in the array is the position on the bar. The zeros split 13 commands into six
// groups, so a loop over the 18 entries must test for 0 before it looks up a command.
constexpr UINT kToolBar105[] = {kFileOpen,
                                kAcquire,
                                0,
                                kSearch,
                                0,
                                kFilePrint,
                                kFilePrintPreview,
                                kPrintDocument,
                                0,
                                kEditCopy,
                                kEditPaste,
                                kPasteSpecial,
                                kEditDelete,
                                0,
                                kViewFolder,
                                kViewKeyword,
                                0,
                                kHelpFinder};

// Twelve commands in four groups: the view mode, the six sort orders, the three sizes and the
// properties. The sorts by date and size can be reached here even while menu 105 is shown, whose
// Sort pop-up offers the names only.
constexpr UINT kToolBar106[] = {
    kViewThumbnail, kViewList,     0, kSortNameAsc, kSortNameDesc, kSortDateAsc, kSortDateDesc,
    kSortSizeAsc,   kSortSizeDesc, 0, kSizeLarge,   kSizeMedium,   kSizeSmall,   0,
    kProperty};

// The folder window's context menu (the "THUMBNAIL" pop-up); 0 = separator.
constexpr UINT kThumbnailContextMenu[] = {
    kFileOpen,   kOpenWithApplication, kSlideShow,  0,        kEditCopy,      kEditPaste,       kPasteSpecial,
    0,           kEditDelete,          kEditRename, 0,        kPrintDocument, kCreateThumbnail, kDeleteMarker,
    kImportText, kTextRecognition,     0,           kProperty};

// The node carries nothing but the id; the null text tells the reader of the tree to take the text
// from the command table, so a command's wording is changed in one place.
QRVKMAMenuItem item(UINT id)
{
    return {id, nullptr, {}};
}

// Shares id 0 with a pop-up, and only the null text tells the two apart, so code that walks a menu
// must look at popupText as well as the id.
QRVKMAMenuItem separator()
{
    return {0, nullptr, {}};
}

// Keeps the pointer and does not copy the text, so text must outlive the menu; the string literals
// passed in this code do. The items are taken by value and moved into the node, which lets pop-ups
// nest to any depth.
QRVKMAMenuItem popup(const char* text, std::vector<QRVKMAMenuItem> items)
{
    return {0, text, std::move(items)};
}

// The nested calls run from the inside out: the items of a pop-up are complete before the pop-up
// that holds them is made. The braced lists copy their nodes while the tree is built, which costs
// little because MfGetMenu calls this once.
std::vector<QRVKMAMenuItem> makeMenu105()
{
    return {
        popup("&File", {item(kFileOpen), item(kNewFolder), item(kRemoveFolder), separator(), item(kSearch),
                        separator(), popup("&TWAIN", {item(kAcquire), item(kSelectSource)}), separator(),
                        item(kFilePrintSetup), separator(), item(kAppExit)}),
        popup("&Edit", {item(kNewKeyword), separator(), item(kEditCopy), item(kEditPaste), separator(),
                        item(kEditDelete), item(kEditRename)}),
        popup("&View", {item(kViewFolder), item(kViewKeyword), separator(),
                        popup("&Sort", {item(kSortNameAsc), item(kSortNameDesc)})}),
        popup("&Tool", {item(kSetup), item(kThumbnailResolution)}),
        popup("&Window", {item(kWindowRefresh)}),
        popup("&Help", {item(kHelpFinder), separator(), item(kAppAbout)}),
    };
}

// The menu of a document window: the program's menu with the view's own commands.
std::vector<QRVKMAMenuItem> makeDocumentMenu()
{
    // The six top-level pop-ups have the same titles and order as in makeMenu105, and Tool, Window
    // and Help have the same content too. The two trees share no nodes, so a command that belongs
    // in both menus has to be added in both functions.
    return {
        popup("&File", {item(kFileOpen),
                        item(kOpenWithApplication),
                        item(kSlideShow),
                        separator(),
                        item(kNewFolder),
                        item(kRemoveFolder),
                        separator(),
                        item(kSearch),
                        separator(),
                        item(kImportText),
                        item(kTextRecognition),
                        separator(),
                        popup("&TWAIN", {item(kAcquire), item(kSelectSource)}),
                        separator(),
                        item(kFormatChange),
                        popup("Co&mbination", {item(kSaveAsActual), separator(), item(kUnstackDocument),
                                               item(kUnstackCurrentPage), item(kStackDocuments)}),
                        separator(),
                        item(kFilePrint),
                        item(kFilePrintPreview),
                        item(kPrintDocument),
                        item(kFilePrintSetup),
                        separator(),
                        item(kAppExit)}),
        popup("&Edit",
              {item(kNewKeyword), separator(), item(kEditCopy), item(kEditPaste), item(kPasteSpecial),
               separator(), item(kEditDelete), item(kEditRename), separator(), item(kSelectAll)}),
        popup("&View",
              {item(kViewFolder), item(kViewKeyword), separator(), item(kViewThumbnail), item(kViewList),
               separator(),
               popup("&Sort", {item(kSortNameAsc), item(kSortNameDesc), item(kSortDateAsc),
                               item(kSortDateDesc), item(kSortSizeAsc), item(kSortSizeDesc)}),
               popup("Si&ze", {item(kSizeLarge), item(kSizeMedium), item(kSizeSmall)}),
               popup("&Rotate", {item(kRotateRight), item(kRotateLeft), item(kRotate180)}), separator(),
               item(kCreateThumbnail), item(kDeleteMarker), separator(), item(kProperty)}),
        popup("&Tool", {item(kSetup), item(kThumbnailResolution)}),
        popup("&Window", {item(kWindowRefresh)}),
        popup("&Help", {item(kHelpFinder), separator(), item(kAppAbout)}),
    };
}

} // namespace

// The span refers to the constant array itself, so it stays valid for the whole run and nothing
// has to be freed.
std::span<const QRVKMACommandInfo> MfGetCommandTable()
{
    return kCommands;
}

const QRVKMACommandInfo* MfFindCommandInfo(UINT id)
{
    // The loop variable must stay a reference: the address returned below is that of the table's
    // own entry, and with a copy it would dangle as soon as the function returns.
    for (const QRVKMACommandInfo& info : kCommands) {
        if (info.id == id) {
            return &info;
        }
    }
    // Reached for an unknown id and also for 0, as no entry has that id; a caller that passes
    // separators through gets null for them.
    return nullptr;
}

std::span<const UINT> MfGetThumbnailContextMenu()
{
    return kThumbnailContextMenu;
}

std::span<const UINT> MfGetToolBar105()
{
    return kToolBar105;
}

std::span<const UINT> MfGetToolBar106()
{
    return kToolBar106;
}

// A command may have more than one key: Ctrl+C and Ctrl+Insert both give kEditCopy, so nine
// entries serve seven commands, and a search by id must not stop at the first hit if it wants
// every key. Ctrl+A and Ctrl+P belong to commands that menu 105 has no item for, so shortcuts tied
// to that menu's items alone would lose them.
const std::vector<QRVKMAAccelerator>& MfGetAcceleratorTable105()
{
    // Built on the first call, so the QKeySequence objects are not constructed during the
    // program's static initialisation.
    static const std::vector<QRVKMAAccelerator> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_A), kSelectAll},
        {QKeySequence(Qt::CTRL | Qt::Key_C), kEditCopy},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), kEditCopy},
        {QKeySequence(Qt::CTRL | Qt::Key_O), kFileOpen},
        {QKeySequence(Qt::CTRL | Qt::Key_P), kFilePrint},
        {QKeySequence(Qt::CTRL | Qt::Key_V), kEditPaste},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), kEditPaste},
        {QKeySequence(Qt::Key_Delete), kEditDelete},
        {QKeySequence(Qt::Key_F5), kWindowRefresh},
    };
    return table;
}

const std::vector<QRVKMAMenuItem>& MfGetMenu(UINT menuId)
{
    // Both trees are built on the first call, whichever menu is asked for, and later calls return
    // the same objects.
    static const std::vector<QRVKMAMenuItem> menu105 = makeMenu105();
    static const std::vector<QRVKMAMenuItem> documentMenu = makeDocumentMenu();
    // Every id but 105 gets the document menu: 106 and 115 share one tree, and an unknown id such
    // as 0 gets it too instead of an empty menu.
    return menuId == 105 ? menu105 : documentMenu;
}
