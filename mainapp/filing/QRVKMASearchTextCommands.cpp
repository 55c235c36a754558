/*
 * Gives documents their searchable text along two routes that end in the same read and store
 * steps. Import takes one chosen file for the first record; recognition first gathers clones of
 * the image documents, asks once for the whole run, then sends each through the engine into a
 * temporary file of its own. Both ask again before replacing text a document already has, and a
 * document's text is written only after its new text has been read completely. Each document is
 * stored in a separate transaction, so a run that ends early keeps its earlier results.
 */
#include "mainapp/filing/QRVKMASearchTextCommands.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "mainapp/filing/QRVKMARecognition.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAKnownFolders.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMAOcrEngine.h"
#include "mainapp/services/QRVKMASettings.h"
#include "mainapp/services/QRVKMATempFile.h"
#include "platform/win/Prompter.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_SearchText.h"

#include <sys/stat.h>

namespace {

constexpr const char* kTooBig = "File size is too big.";
constexpr const char* kReplace = "Do you want to replace the searchable text?";
constexpr const char* kNoSource = "Non of the file(s) selected contain extractable characters";
constexpr const char* kConfirmAll = "Perform text extraction on selected file(s) ?";
constexpr const char* kConfirmSome =
    "There are object(s) which can't recgnize character in the selected object(s).\nAre you sure you want to "
    "recognize character the selected object? ";

int box(const CString& text, UINT flags)
{
    CString shown = text;
    return MfMessageBox(0, shown, flags);
}

void unspecifiedError()
{
    CString text;
    MfMessageBox(QRVKMA_IDS_UNSPECIFIEDERROR, text, MB_OK | MB_ICONWARNING);
}

// The document's file as the disk names it (a combination's current member).
CString pureFullPath(QRVKDI_T_File* file)
{
    CString path;
    file->mfGetDirSpaceObject()->mfGetFullPathName(file->mfGetPureFileName().GetString(), path);
    return path;
}

bool expandsCombinations()
{
    // The comparison ignores case, so "all" counts too. With a value other than that, a
    // combination is handled as one record, through its current member.
    return MfReadEnvSetting(QRVKEVKey::VirtualMargeToOCR, "ALL").CompareNoCase("ALL") == 0;
}

// Looks at the first entry alone: null when there is no list, when it is empty, or when that entry
// is no file record, even if a later one is.
QRVKDI_T_File* firstRecord(MCObCollection* records)
{
    if (!records) {
        return nullptr;
    }
    MCObIterator it(records);
    if (it.mfIsOver()) {
        return nullptr;
    }
    CObject* object = it.mfGetObject();
    return object && object->IsKindOf(RUNTIME_CLASS(QRVKDI_T_File)) ? static_cast<QRVKDI_T_File*>(object)
                                                                    : nullptr;
}

// The file dialog's filters from a string of label|pattern pairs; "**" and "*.*" stand for any name.
QStringList chooserFilters(const CString& pairs)
{
    // For example, "Text (*.txt)|*.txt|All|**|" gives "Text (*.txt)" and "All (*)": the label is
    // cut at its first bracket and the pattern put in new ones. An empty label ends the list, and
    // a last part without a partner is ignored.
    const QStringList parts = pairs.ToQString().split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QString pattern = parts[i + 1];
        if (pattern == "**" || pattern == "*.*") {
            pattern = "*";
        }
        filters << parts[i].section(QLatin1Char('('), 0, 0).trimmed() + " (" + pattern + ")";
    }
    return filters;
}

// Recognises one source into a new text and stores it. False when the text could not be read into
// its record: the run ends there.
bool recogniseOne(QRVKMAOcrEngine* engine, QRVKDI_T_File* source, QRVKDINotify* notify)
{
    const CString path = pureFullPath(source);
    if (source->mfGetSearchText()) {
        const CString question = CString(kReplace) + "(" + source->mfGetPureFileName() + ")";
        if (box(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            // Declining skips this document only; true lets the run go on with the next one.
            return true;
        }
    }
    QRVKMATempFile result;
    if (result.mfCreateTempName("ZY0").IsEmpty()) {
        // Raising, unlike the returns below, leaves the caller's loop as well, so no further
        // document is tried.
        CFileException::ThrowOsError(result.mfGetLastError(), QRVKMATempFile::MfGetTempFolder() + "ZY0");
    }
    if (!MfRecognizeImageFile(engine, path.GetString(), result.mfGetPath().GetString(), 0)) {
        // The document keeps the text it had: a failed reading is never stored over it.
        MfShowRecognitionError(engine->mfGetErrorString());
        return true;
    }
    // The record is made for the source's own folder, whose database MfStoreSearchText writes to.
    QRVKDI_T_SearchText text(source->mfGetDirSpace());
    if (!MfReadTextFile(result.mfGetPath().GetString(), &text)) {
        unspecifiedError();
        return false;
    }
    MfStoreSearchText(source, &text, notify);
    return true;
}

} // namespace

BOOL MfIsRecognizableFile(QRVKDI_T_File* file)
{
    const CString path = pureFullPath(file);
    return QRVKEVIF::MfIsImageFile(path.GetString()) || QRVKEVIF::MfIsRecgOfficeFile(path.GetString()) ||
           QRVKEVIF::MfIsPDFFile(path.GetString());
}

BOOL MfGetImageDataFiles(MCObCollection* records, MCObCollection* out, BOOL expand)
{
    // Starts at 1 and is only ever lowered. A file without an image extension is passed over and
    // leaves it alone, so the result can be 1 with nothing added to out; callers must check the
    // count separately.
    BOOL all = 1;
    for (MCObIterator it(records); !it.mfIsOver(); it.mfNext()) {
        CObject* object = it.mfGetObject();
        if (!object || !object->IsKindOf(RUNTIME_CLASS(QRVKDI_T_File))) {
            continue;
        }
        auto* file = static_cast<QRVKDI_T_File*>(object);
        if (expand && file->IsKindOf(RUNTIME_CLASS(QRVKDI_T_FileVC))) {
            if (MCObCollection* members = static_cast<QRVKDI_T_FileVC*>(file)->mfGetT_Files()) {
                // A 0 from the members is remembered but does not stop the walk, so the remaining
                // images are still gathered. Combinations inside combinations are followed the
                // same way.
                if (!MfGetImageDataFiles(members, out, expand)) {
                    all = 0;
                }
            }
            continue;
        }
        // A combination also arrives here when expand is 0, and is then tested and cloned as a
        // single file.
        if (!QRVKEVIF::MfIsImageFile(file->mfGetFileName().GetString())) {
            continue;
        }
        if (file->mfIsImageDataFile()) {
            // The clone is released into out, so out never points at the caller's records and the
            // run does not work on the selection itself.
            out->mfAdd(file->mfClone().release());
        } else {
            all = 0;
        }
    }
    return all;
}

BOOL MfCanRecognizeText(MCObCollection* records, int32_t selectedCount)
{
    // A count other than 1 gives null here and so disables the command before the engine is asked
    // about.
    QRVKDI_T_File* selected = selectedCount == 1 ? firstRecord(records) : nullptr;
    if (!selected || !QRVKMAOcrEngine::MfIsUsable()) {
        return 0;
    }
    if (selected->IsKindOf(RUNTIME_CLASS(QRVKDI_T_FileVC)) && expandsCombinations()) {
        MCObCollection* members = static_cast<QRVKDI_T_FileVC*>(selected)->mfGetT_Files();
        for (MCObIterator it(members); members && !it.mfIsOver(); it.mfNext()) {
            // One recognisable member is enough; the others are not looked at.
            if (MfIsRecognizableFile(static_cast<QRVKDI_T_File*>(it.mfGetObject()))) {
                return 1;
            }
        }
        return 0;
    }
    return MfIsRecognizableFile(selected);
}

void MfImportText(QWidget* owner, MCObCollection* records, QRVKDINotify* notify)
{
    MfCatchLadder([&] {
        QRVKDI_T_File* document = firstRecord(records);
        if (!document) {
            return;
        }
        const QString chosen =
            Prompter::Current().ChooseFile(QString(), MfGetSpecialFolderPath(owner, 5).ToQString(),
                                           chooserFilters(MfMALoadString(QRVKMA_IDS_TEXTFILEFILTER)), false);
        if (chosen.isEmpty()) {
            return;
        }
        const CString path = CString::FromQString(chosen);
        struct stat st = {};
        // Exactly 266240 bytes still pass, 266241 do not. When stat fails the size goes unchecked
        // and the file is left to MfReadTextFile, which raises if it cannot open it.
        if (::stat(path.GetString(), &st) == 0 && st.st_size > kMaxImportTextBytes) {
            box(kTooBig, MB_OK | MB_ICONERROR);
            return;
        }
        // Asked before the file is read, and only if there is text to lose; without any, the
        // import goes straight on.
        if (document->mfGetSearchText() && box(kReplace, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
        QRVKDI_T_SearchText text(document->mfGetDirSpace());
        if (!MfReadTextFile(path.GetString(), &text)) {
            unspecifiedError();
            return;
        }
        MfStoreSearchText(document, &text, notify);
    });
}

void MfRecognizeText(QWidget* owner, MCObCollection* records, QRVKDINotify* notify)
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        MCObCollection sources;
        // Must precede the question below: allImages chooses its wording, and an empty list ends
        // the command before the user is asked or an engine is created.
        const BOOL allImages = MfGetImageDataFiles(records, &sources, expandsCombinations());
        if (sources.mfGetEntry() == 0) {
            box(kNoSource, MB_OK | MB_ICONWARNING);
            return;
        }
        if (box(allImages ? kConfirmAll : kConfirmSome, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
        const std::unique_ptr<QRVKMAOcrEngine> engine = QRVKMAOcrEngine::MfGetOCREngineBySetting(owner);
        // Without an engine the command ends here with no message of its own and nothing changed.
        if (!engine) {
            return;
        }
        for (MCObIterator it(&sources); !it.mfIsOver(); it.mfNext()) {
            auto* source = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            // Gathering tested the name from mfGetFileName; this tests the path on disk, which can
            // differ. A source that fails is skipped silently and the run continues.
            if (!QRVKEVIF::MfIsImageFile(pureFullPath(source).GetString())) {
                continue;
            }
            if (!recogniseOne(engine.get(), source, notify)) {
                // Leaves the loop rather than the function, so the engine is still terminated
                // below.
                break;
            }
        }
        engine->mfTerminate();
    });
}
