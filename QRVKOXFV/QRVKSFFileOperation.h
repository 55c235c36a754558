// The shell's file operation: copies, moves, links or deletes a list of files and folders. The work
// runs on a worker thread while the calling thread shows the progress dialog (unless told not to),
// answers the worker's questions with the prompter and keeps its owner window disabled; Cancel stops
// the worker between two files.
//
// What users' documents depend on: a copy keeps mode and modification time and never follows a
// symbolic link; nothing is copied or moved into itself; a move across file systems deletes its
// source only after the whole copy succeeded (a failed copy is removed again); a name taken at the
// target is replaced only when the user agrees (or SFEXECOPT_DONTPROMPTUSER says so), or a free name
// is chosen (SFEXECOPT_AUTORENAME); a folder or file that a live directory space holds is not moved
// or deleted; a delete with SFEXECOPT_ALLOWUNDO goes to the trash.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

#include "platform/mfc/CString.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

class QRVKSFFileOperation
{
public:
    enum class Kind
    {
        Copy,
        Move,
        Link,
        Delete
    };

    struct Outcome
    {
        bool aborted = false; // the user cancelled or said Cancel to a question
        bool failed = false;  // some element could not be done
        // The elements that got a name other than their own at the target: source path -> new path.
        std::map<CString, CString> mappings;
        // The elements left out because the user would not replace what the target held: they end
        // nowhere, so that nothing of them is taken for what was already there.
        std::set<CString> skipped;
        // The target folder's real path as the operation found it; empty before an element reached it.
        CString realTarget;
    };

    // sources: absolute paths; target: the folder to copy, move or link into (unused for Delete);
    // options: SF_EXECOPT bits; owner: the window whose top-level window waits meanwhile.
    QRVKSFFileOperation(Kind kind, std::vector<CString> sources, CString target, uint32_t options,
                        OLE_HANDLE owner);

    // Called on the calling thread for each element once it is over, in the order of the sources,
    // while the elements after it go on: its index among the sources and mfResultPath's path for it
    // (empty for one left out). Those not over before the operation ends are told after it ended.
    using Finished = std::function<void(size_t index, const CString& result)>;

    Outcome mfRun(const Finished& finished = {});

    // The path an element ends at: its own for a delete, else the target joined with its name, or the
    // new name it was given; empty for a skipped element.
    CString mfResultPath(const CString& source, const Outcome& outcome) const;

private:
    Kind m_kind;
    std::vector<CString> m_sources;
    CString m_target;
    uint32_t m_options;
    OLE_HANDLE m_owner;
};
