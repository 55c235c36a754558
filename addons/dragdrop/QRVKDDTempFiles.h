// Files that data sources write for the shell (a copied picture as a file a file manager can take).
// They live in a private folder of this user and are deleted at exit.
#pragma once

#include "platform/mfc/CString.h"

class QImage;

// Writes the picture as a new PNG file in the private folder; its path, or "" when it cannot be
// written (the picture is then offered as image data only).
CString MfWriteDragTempImage(const QImage& image);
// The private folder with a trailing "/"; raises CFileException when it cannot be made safely.
CString MfGetDragTempFolder();
// Deletes every file MfWriteDragTempImage wrote in this process.
void MfDeleteDragTempFiles();
