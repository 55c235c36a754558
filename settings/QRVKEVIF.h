// The settings accessor: every setting of the system is read and written through it by a three-part
// key path, kind "/" section "/" key (the key may hold further "/"). The kind names the settings file;
// the folder it lies in is given apart: a location folder, or a managed folder, whose folder file
// carries the control-file extension. A missing settings file is made from its template on first use.
// The FTP user and password values are stored scrambled and come back plain.
//
// An accessor is short-lived and belongs to one thread; the template folder is process-wide.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class MCObCollection;

class QRVKEVIF
{
public:
    // The location folders: 1 the program folder itself (with a trailing "/"), 2 to 9 folders of
    // these names beside it (no trailing "/").
    enum QRVK_LOCATION_DIR
    {
        QRVK_LOCATION_APP = 1,       // the system file, its sections, the main program's profile
        QRVK_LOCATION_TEMPLATE,      // "Template": templates of settings files and databases
        QRVK_LOCATION_ENV,           // "Env": the env file, the managed-folder list, the master database
        QRVK_LOCATION_DEFAULT,       // "Default": the default managed folder
        QRVK_LOCATION_DEFAULTSEARCH, // "DefaultSearch": saved search conditions
        QRVK_LOCATION_MARKER,        // "Marker": image markers
        QRVK_LOCATION_STAMP,         // "Stamp": stamp images
        QRVK_LOCATION_DEFAULTFTP,    // "DefaultFtp": default intake folder and FTP root folder
        QRVK_LOCATION_PROGRAM,       // "Program": program shortcuts offered by the launcher settings
    };

    // Bytes a value read may hold (the last one is the terminator): longer values read cut.
    static constexpr int kReadSize = 256;
    // Bytes a plain value written or a value unscrambled may hold.
    static constexpr int kValueSize = 512;
    // Bytes a section read or written may hold as a NUL-separated list.
    static constexpr int kSectionSize = 30000;

    // An unbound accessor; the first one made while no template folder is set sets location 2.
    QRVKEVIF();
    QRVKEVIF(const QRVKEVIF&) = default;
    QRVKEVIF& operator=(const QRVKEVIF&) = default;
    virtual ~QRVKEVIF() = default;

    // Splits the key path at its first two "/" into kind, section and key; 0 (and the parts only
    // partly replaced, as callers of old expect) when it has fewer than two.
    int mfTripSep(const char* keyPath);
    // The settings file of the key path in folder: folder, kind, and ".ini" when the folder text is
    // the text of location 3 or of location 1, otherwise the control-file extension. An empty path
    // for a malformed key path or an empty folder (which would name a file in the working folder).
    void mfIniFname(const char* keyPath, CString& path, const CString& folder);
    // The settings file's path, made from the kind's template in the template folder when missing.
    // Racing first users publish one copy: the loser uses the winner's file. Empty when the file
    // neither exists nor could be made.
    CString mfCreateEnvFile(const char* keyPath, const CString& folder);
    // Binds the accessor to folder; 1 when the key path is well formed and its file exists (made
    // from its template when missing), else 0 and unbound.
    int mfSet(const char* keyPath, const CString& folder);

    // Reads the key from the bound folder's file, cut to 255 bytes: "UnKnown" when the file, the
    // section or the key is missing, the key path malformed or the accessor unbound. Scrambled values
    // come back plain; one that does not unscramble (damaged, or made under another key) gives
    // "UnKnown" and the result 0. 0 also for a malformed key path or an unbound accessor.
    BOOL mfRead(const char* keyPath, CString& value);
    // mfSet on folder, then the read above.
    BOOL mfRead(const char* keyPath, CString& value, const CString& folder);
    // Reads the key from folder's file; def when the file cannot be made, the key is missing or its
    // value is empty. A scrambled value that does not unscramble gives def and the result 0, as does
    // a malformed key path.
    BOOL mfRead(const char* keyPath, const char* def, CString& value, const CString& folder);
    // Writes the key into the bound folder's file (scrambled for the scrambled keys); 1 when written.
    // Refused (0, nothing written): unbound, malformed, a plain value of kValueSize bytes or more, a
    // scrambled value whose stored form would not read back whole (more than 125 bytes), a value
    // with a line break.
    BOOL mfWrite(const char* keyPath, const CString& value);

    // The scrambling step for keyPath: plain keys copy in to out; the scrambled ones decode (hex
    // digits to the plain text) or encode (plain text to hex digits). out holds outSize bytes and is
    // always terminated. 0 with out empty when the result does not fit, or when decoding bytes that
    // do not unscramble; else 1.
    int mfTranslateString(const char* keyPath, const char* in, int decode, char* out, int outSize);

    // Adds one MCStringObject per non-empty line of the key path's section in the location folder's
    // (or folder's) file, in order; lines of the scrambled section come back plain. 0 when the file
    // cannot be made, and when a scrambled line does not unscramble (it is left out, the others are
    // added).
    int mfGetSectionStrings(const char* keyPath, QRVK_LOCATION_DIR location, MCObCollection& lines);
    int mfGetSectionStrings(const char* keyPath, const CString& folder, MCObCollection& lines);
    // Replaces the whole section in the location folder's file with the texts of the collection's
    // MCStringObjects, in order, unscrambled. An item that would not fit the section size is left
    // out; 0 when any was left out or the write failed, else 1.
    int mfWriteSectionStrings(const char* keyPath, QRVK_LOCATION_DIR location, MCObCollection& lines);

    // Sets the process-wide template folder.
    static void MfSetTemplatePath(const char* folder);
    // The template folder: the one set, else (once an accessor was made) location 2.
    static CString MfGetTemplatePath();
    // The program folder with a trailing "/".
    static CString MfGetAppPath();
    // The absolute path of a location folder, made when missing (a failure to make it is not
    // looked at); "" for a value outside 1 to 9.
    static CString MfGetAppLocationPath(QRVK_LOCATION_DIR location);

    // File kinds told by their extension against the lists of the system file (the HTML list is fixed).
    static BOOL MfIsPDFFile(const char* path);
    static BOOL MfIsOLEFile(const char* path);
    static BOOL MfIsIEViewFile(const char* path);
    static BOOL MfIsImageFile(const char* path);
    static BOOL MfIsRecgOfficeFile(const char* path);
    static BOOL MfIsHTMLFile(const char* path);
    // True when the program's base name (a shortcut's: its target's) is a whole line of the system
    // file's editor list.
    static BOOL MfIsEditer(const char* path);
    // The target of a shortcut, a symbolic link or a ".desktop" file (its Exec program), as an
    // absolute path with long names; "" when path is no shortcut or its target is not there.
    static CString MfGetShortcutTarget(const char* path);

    int m_bSet = 0;
    CString m_strSection;
    CString m_strKind;
    CString m_strKey;
    CString m_strDir;

private:
    // The read under the bound folder, with def given when the key is missing or empty (null: the
    // raw "UnKnown" rule of the two-argument read).
    BOOL mfReadBound(const char* keyPath, const char* def, CString& value);
};
