// The store's records in drag data: document records travel as kind 1, keywords as kind 3, each
// with the folder of its directory space, and are bound again to the receiver's space of that
// folder. A library of its own, so that the drag-and-drop library itself needs no store.
#pragma once

// Registers the file record and the multi-file document (kind 1) and the keyword record (kind 3)
// with the drag-and-drop library; hosts call it once at start. A file record carries its link cache
// along, a multi-file document its members with theirs.
void MfRegisterRecordDragClasses();
