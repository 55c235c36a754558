// The command ids of the main program: the numbers its menus, tool bars, accelerators and every
// window's handlers share.
#pragma once

#include "platform/mfc/MfcTypes.h"

namespace QRVKMACmd {

// The class library's standard commands.
inline constexpr UINT kFileNew = 57600;
inline constexpr UINT kFileOpen = 57601;
inline constexpr UINT kFilePrintSetup = 57606;
// Prints the thumbnails; the documents themselves are printed by kPrintDocument.
inline constexpr UINT kFilePrint = 57607;
inline constexpr UINT kFilePrintPreview = 57609;
inline constexpr UINT kEditCopy = 57634;
inline constexpr UINT kEditPaste = 57637;
inline constexpr UINT kAppAbout = 57664;
inline constexpr UINT kAppExit = 57665;
inline constexpr UINT kHelpFinder = 57670;
// Numbered among the library's commands although its counterpart kViewThumbnail is one of the
// program's own, so no range of ids covers just the two view modes.
inline constexpr UINT kViewList = 59410;

// The program's own.
inline constexpr UINT kViewFolder = 32771;
inline constexpr UINT kViewKeyword = 32773;
inline constexpr UINT kWindowRefresh = 32775;
inline constexpr UINT kViewThumbnail = 32776;
inline constexpr UINT kNewKeyword = 32777;
inline constexpr UINT kEditDelete = 32778;
inline constexpr UINT kEditRename = 32779;
inline constexpr UINT kSearch = 32780;
inline constexpr UINT kSortNameAsc = 32782;
inline constexpr UINT kSortNameDesc = 32783;
inline constexpr UINT kProperty = 32784;
inline constexpr UINT kRemoveFolder = 32785;
inline constexpr UINT kAcquire = 32786;
inline constexpr UINT kSelectSource = 32787;
inline constexpr UINT kThumbnailResolution = 32789;
inline constexpr UINT kNewFolder = 32790;
inline constexpr UINT kSetup = 32791;
inline constexpr UINT kOpenWithApplication = 32792;
inline constexpr UINT kSlideShow = 32793;
inline constexpr UINT kSaveAsActual = 32795;
inline constexpr UINT kUnstackDocument = 32796;
inline constexpr UINT kUnstackCurrentPage = 32797;
inline constexpr UINT kFormatChange = 32798;
inline constexpr UINT kPrintDocument = 32799;
inline constexpr UINT kSelectAll = 32800;
inline constexpr UINT kPasteSpecial = 32801;
inline constexpr UINT kDeleteMarker = 32805;
// The sizes are numbered upwards from small to large, while the document menu and tool bar 106
// list them from large down.
inline constexpr UINT kSizeSmall = 32807;
inline constexpr UINT kSizeMedium = 32808;
inline constexpr UINT kSizeLarge = 32809;
// The three turns are numbered clockwise, so id - kRotateRight + 1 is the count of quarter turns
// to the right: kRotateLeft gives 32813 - 32811 + 1 = 3.
inline constexpr UINT kRotateRight = 32811;
inline constexpr UINT kRotate180 = 32812;
inline constexpr UINT kRotateLeft = 32813;
inline constexpr UINT kCreateThumbnail = 32814;
inline constexpr UINT kSortDateAsc = 32817;
inline constexpr UINT kSortDateDesc = 32818;
inline constexpr UINT kSortSizeAsc = 32819;
// 32820 is left out here, and the sorts by name lie far below, so the six sort commands form no
// unbroken run and have to be matched one by one.
inline constexpr UINT kSortSizeDesc = 32821;
inline constexpr UINT kStackDocuments = 32847;
inline constexpr UINT kImportText = 32848;
inline constexpr UINT kTextRecognition = 32849;

} // namespace QRVKMACmd
