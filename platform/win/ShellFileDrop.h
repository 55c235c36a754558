// The shell's file-drop data: the list of files that a copy, cut or drag offers to file managers
// and to the system's own views, and the effect the offer prefers (a copy, or a cut whose paste
// moves). It travels as "text/uri-list" with the GNOME and KDE forms of the preferred effect, so
// the desktop's file managers paste what the system copied and the other way round.
#pragma once

#include "platform/com/OleInput.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <vector>

class QMimeData;

// Puts the absolute paths into data as a file list; with a preferred effect (COPY or MOVE) also
// marks the offer as a copy or a cut. Replaces file lists data held before.
void MfSetFileDropData(QMimeData& data, const std::vector<CString>& paths, DWORD preferredEffect);
// The local files the data offers, in order (other URLs left out); empty when it offers none.
std::vector<CString> MfGetFileDropPaths(const QMimeData& data);
// The effect the offer prefers: DROPEFFECT_MOVE for a cut, DROPEFFECT_COPY for a copy,
// DROPEFFECT_NONE when the data does not say.
DWORD MfGetPreferredDropEffect(const QMimeData& data);
