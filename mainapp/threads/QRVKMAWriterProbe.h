// Whether a received file is still being written. Linux lets a file be renamed or moved while its
// writer still writes it, so the intake asks the kernel before it takes a file: a read lease is
// granted only on a file that no process holds open for writing.
#pragma once

enum class QRVKMAWriterState
{
    Closed,  // no process holds the file open for writing
    Open,    // some process does
    Unknown, // the file system or the file's owner does not let us tell
};

// Asks about the regular file at path, without following a symbolic link.
QRVKMAWriterState MfProbeWriter(const char* path);
