// Every settings file of the system and every key a module reads or writes, with the default its
// readers pass, the value its template ships, and who reads and writes it. The files are shared by
// several programs and by the administrator, so this table is their one description: the templates
// are generated from it, and the tests hold the templates against it.
//
// Files: "env" = env.ini in the Env folder (location 3); "system" = system.ini in the program folder
// (location 1); "fold" = fold + the control-file extension in each managed folder; the main program's
// own profile "QRVKMA.ini" in the program folder (bar layout, made from its template at its first
// start from the key path "QRVKMA/0/0"); "_QRVKCFL.ini" in the Env folder, the managed-folder list,
// which the main program writes itself (no template).
#pragma once

#include <string_view>
#include <vector>

namespace QRVKEVKey {

// File kinds: the file name of a key path's settings file.
inline constexpr const char* KindEnv = "env";
inline constexpr const char* KindSystem = "system";
inline constexpr const char* KindFold = "fold";
inline constexpr const char* KindMainProfile = "QRVKMA";
inline constexpr const char* KindFolderList = "_QRVKCFL";

// Env file, location 3.
inline constexpr const char* ThumbnailDraw = "env/Enviroment of Lumi Vane Tressory/ThumbnailDraw";
inline constexpr const char* DataFolderName = "env/Enviroment of Lumi Vane Tressory/DataFolderName";
inline constexpr const char* DataFolderSerchTime = "env/Enviroment of Lumi Vane Tressory/DataFolderSerchTime";
inline constexpr const char* ManageFolderAutoDetect =
    "env/Enviroment of Lumi Vane Tressory/ManageFolderAutoDetect";
inline constexpr const char* SearchDrive = "env/Enviroment of Lumi Vane Tressory/SearchDrive";
inline constexpr const char* DefaultManageFolderName =
    "env/Enviroment of Lumi Vane Tressory/DefaultManageFolderName";
inline constexpr const char* SearchRuleFolder = "env/Enviroment of Lumi Vane Tressory/SearchRuleFolder";
inline constexpr const char* CautionDiskRest = "env/Enviroment of Lumi Vane Tressory/CautionDiskRest";
inline constexpr const char* FtpAutoStart = "env/Enviroment of Lumi Vane Tressory/FtpAutoStart";
inline constexpr const char* OCRWithTWAIN = "env/Enviroment of Lumi Vane Tressory/OCRWithTWAIN";
inline constexpr const char* VirtualMargeToOCR = "env/Enviroment of Lumi Vane Tressory/VirtualMargeToOCR";
inline constexpr const char* UndoTimes = "env/Enviroment of Lumi Vane Tressory/UndoTimes";
inline constexpr const char* SlideShowInterval = "env/Enviroment of Lumi Vane Tressory/SlideShowInterval";
inline constexpr const char* OCRLanguage = "env/Enviroment of OCR/Language";
// The Tesseract languages ("eng", "jpn", "deu", ... joined by "+") that Language "OTH" stands for.
inline constexpr const char* OCROtherLanguage = "env/Enviroment of OCR/OtherLanguage";
inline constexpr const char* LaunchAppList = "env/LaunchAppList/0";

// System file, location 1.
inline constexpr const char* PDFExtensions = "system/System of Lumi Vane Tressory/PDFExtensions";
inline constexpr const char* OLEExtensions = "system/System of Lumi Vane Tressory/OLEExtensions";
inline constexpr const char* IEViewExtensions = "system/System of Lumi Vane Tressory/IEViewExtensions";
inline constexpr const char* ImageExtensions = "system/System of Lumi Vane Tressory/ImageExtensions";
inline constexpr const char* RecgOfficeExtensions =
    "system/System of Lumi Vane Tressory/RecgOfficeExtensions";
inline constexpr const char* FtpUser = "system/System of Lumi Vane Tressory/FtpUser";
inline constexpr const char* FtpPass = "system/System of Lumi Vane Tressory/FtpPass";
inline constexpr const char* FtpRootFolder = "system/System of Lumi Vane Tressory/FtpRootFolder";
inline constexpr const char* FtpTransPort = "system/System of Lumi Vane Tressory/FtpTransPort";
inline constexpr const char* FtpControlPort = "system/System of Lumi Vane Tressory/FtpControlPort";
inline constexpr const char* SlideShowDefaultInterval =
    "system/System of Lumi Vane Tressory/SlideShowDefaultInterval";
inline constexpr const char* ThumbnailKeepSizeMin =
    "system/System of Lumi Vane Tressory/ThumbnailKeepSizeMin";
inline constexpr const char* ThumbnailKeepSizeMax =
    "system/System of Lumi Vane Tressory/ThumbnailKeepSizeMax";
// The bytes of search text the thumbnail thread keeps of one plain-text file.
inline constexpr const char* SearchTextMaxBytes = "system/System of Lumi Vane Tressory/SearchTextMaxBytes";
inline constexpr const char* ThumbnailDisplaySizeIni =
    "system/System of Lumi Vane Tressory/ThumbnailDisplaySizeIni";
inline constexpr const char* ThumbnailDisplaySizeSmall =
    "system/System of Lumi Vane Tressory/ThumbnailDisplaySizeSmall";
inline constexpr const char* ThumbnailDisplaySizeMedium =
    "system/System of Lumi Vane Tressory/ThumbnailDisplaySizeMedium";
inline constexpr const char* ThumbnailDisplaySizeLarge =
    "system/System of Lumi Vane Tressory/ThumbnailDisplaySizeLarge";
// The key the scrambled values are made with; an installation may set its own. Changing it makes the
// values scrambled before unreadable (they read as failures), so they must be entered again.
inline constexpr const char* ScrambleKey = "system/System of Lumi Vane Tressory/ScrambleKey";
inline constexpr const char* FtpUserList = "system/FtpUser of Lumi Vane Tressory/0";
inline constexpr const char* EditerAppList = "system/EditerAppList/0";
inline constexpr const char* AutoIntakeRule = "system/AutoIntakeRule/0";
inline constexpr const char* JpegCompressions = "system/JpegCompressions/0";

// Folder file, each managed folder.
inline constexpr const char* AutoCreate = "fold/Folder of Lumi Vane Tressory/AutoCreate";
inline constexpr const char* ThumbnailSize = "fold/Folder of Lumi Vane Tressory/ThumbnailSize";
inline constexpr const char* FolderViewMode = "fold/Folder of Lumi Vane Tressory/FolderViewMode";
inline constexpr const char* ThumbnailViewSize = "fold/Folder of Lumi Vane Tressory/ThumbnailViewSize";

// The main program's profile, named by its first line's key path; its sections are its own.
inline constexpr const char* MainProfile = "QRVKMA/0/0";
// The managed-folder list file.
inline constexpr const char* FolderList = "_QRVKCFL/0/0";

// The built-in scrambling key: the default of ScrambleKey.
inline constexpr const char* DefaultScrambleKey = "LVT-7Q2M-9XK4-R8PD-3WZN-5HJC-6TFB-2YGA-4VEU";

} // namespace QRVKEVKey

// How a key's readers default it.
enum class QRVKEVDefault
{
    None,     // read without a default: a missing key reads "UnKnown", so the template must hold it
    Fixed,    // the text in defaultValue
    Computed, // worked out by the reader (a location folder, another key, a service port)
};

struct QRVKEVKeyInfo
{
    const char* keyPath;
    QRVKEVDefault defaultKind;
    // The fixed default, or what a computed one is.
    const char* defaultValue;
    // What the shipped template holds; null when the key is not in the template.
    const char* templateValue;
    const char* readBy;
    const char* writtenBy;
};

inline constexpr QRVKEVKeyInfo kQRVKEVKeys[] = {
    // Env file.
    {QRVKEVKey::ThumbnailDraw, QRVKEVDefault::Fixed, "TRUE", "TRUE", "main program, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::DataFolderName, QRVKEVDefault::Computed, "the DefaultFtp location folder", nullptr,
     "main program, settings dialogs", "settings dialogs"},
    {QRVKEVKey::DataFolderSerchTime, QRVKEVDefault::Fixed, "0", "0", "main program, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::ManageFolderAutoDetect, QRVKEVDefault::Fixed, "0", "0", "main program, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::SearchDrive, QRVKEVDefault::Fixed, "", "", "main program, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::DefaultManageFolderName, QRVKEVDefault::Computed,
     "\"\" at start-up (a folder is then made in the Default location), the Default location elsewhere", "",
     "main program, settings dialogs", "main program, settings dialogs"},
    {QRVKEVKey::SearchRuleFolder, QRVKEVDefault::Fixed, "", "", "main program", "main program"},
    {QRVKEVKey::CautionDiskRest, QRVKEVDefault::Fixed, "0", "0", "main program, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::FtpAutoStart, QRVKEVDefault::Fixed, "TRUE", "TRUE", "main program, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::OCRWithTWAIN, QRVKEVDefault::Fixed, "FALSE", "FALSE", "image library, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::VirtualMargeToOCR, QRVKEVDefault::Fixed, "ALL", "ALL", "main program, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::UndoTimes, QRVKEVDefault::None, nullptr, "10", "viewer programs, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::SlideShowInterval, QRVKEVDefault::Computed, "the value of SlideShowDefaultInterval", nullptr,
     "viewer programs", "viewer programs"},
    {QRVKEVKey::OCRLanguage, QRVKEVDefault::Fixed, "ENG", "ENG", "main program, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::OCROtherLanguage, QRVKEVDefault::Fixed, "eng+jpn", "eng+jpn", "main program", "-"},

    // System file.
    {QRVKEVKey::PDFExtensions, QRVKEVDefault::Fixed, "PDF", "PDF", "settings store", "-"},
    {QRVKEVKey::OLEExtensions, QRVKEVDefault::Fixed, "", "DOC,DOCX,XLS,XLSX,PPT,PPTX,ODT,ODS,ODP",
     "settings store", "-"},
    {QRVKEVKey::IEViewExtensions, QRVKEVDefault::Fixed, "", "HTM,HTML,XML,TXT", "settings store", "-"},
    {QRVKEVKey::ImageExtensions, QRVKEVDefault::Fixed, "", "TIF,TIFF,JPG,JPEG,BMP,PNG", "settings store",
     "-"},
    {QRVKEVKey::RecgOfficeExtensions, QRVKEVDefault::Fixed, "", "DOC,DOCX,XLS,XLSX,PPT,PPTX,ODT,ODS,ODP",
     "settings store", "-"},
    {QRVKEVKey::FtpUser, QRVKEVDefault::Fixed,
     "Administrator (settings dialogs), \"\" (FTP receiving server)", nullptr,
     "FTP receiving server, settings dialogs", "settings dialogs"},
    {QRVKEVKey::FtpPass, QRVKEVDefault::Fixed, "", nullptr, "FTP receiving server, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::FtpRootFolder, QRVKEVDefault::Computed, "the DefaultFtp location folder", nullptr,
     "FTP receiving server, settings dialogs", "settings dialogs"},
    {QRVKEVKey::FtpTransPort, QRVKEVDefault::Fixed, "0", "0", "FTP receiving server, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::FtpControlPort, QRVKEVDefault::Computed,
     "the port of the ftp service (FTP receiving server), 0 (settings dialogs)", nullptr,
     "FTP receiving server, settings dialogs", "settings dialogs"},
    {QRVKEVKey::SlideShowDefaultInterval, QRVKEVDefault::Fixed, "5", "5", "viewer programs", "-"},
    {QRVKEVKey::ThumbnailKeepSizeMin, QRVKEVDefault::None, nullptr, "64", "settings dialogs", "-"},
    {QRVKEVKey::ThumbnailKeepSizeMax, QRVKEVDefault::None, nullptr, "240", "settings dialogs", "-"},
    {QRVKEVKey::SearchTextMaxBytes, QRVKEVDefault::Fixed, "4194304 (at most 268435456)", nullptr,
     "thumbnail library", "-"},
    {QRVKEVKey::ThumbnailDisplaySizeIni, QRVKEVDefault::Fixed, "Medium", "Medium", "main program", "-"},
    {QRVKEVKey::ThumbnailDisplaySizeSmall, QRVKEVDefault::Fixed, "66", "66", "main program", "-"},
    {QRVKEVKey::ThumbnailDisplaySizeMedium, QRVKEVDefault::Fixed, "130", "130", "main program", "-"},
    {QRVKEVKey::ThumbnailDisplaySizeLarge, QRVKEVDefault::Fixed, "194", "194", "main program", "-"},
    {QRVKEVKey::ScrambleKey, QRVKEVDefault::Fixed, QRVKEVKey::DefaultScrambleKey, nullptr, "settings store",
     "-"},

    // Folder file.
    {QRVKEVKey::AutoCreate, QRVKEVDefault::None, "TRUE (thumbnail library), none elsewhere", "TRUE",
     "thumbnail library, main program, settings dialogs", "settings dialogs"},
    {QRVKEVKey::ThumbnailSize, QRVKEVDefault::Fixed, "64", "64", "thumbnail library, settings dialogs",
     "settings dialogs"},
    {QRVKEVKey::FolderViewMode, QRVKEVDefault::Fixed, "THUMBNAIL", "THUMBNAIL", "main program",
     "main program"},
    {QRVKEVKey::ThumbnailViewSize, QRVKEVDefault::Fixed, "", "", "main program", "main program"},
};

// Sections read as lists, with the lines their templates ship ("\n" between lines; "" = empty).
struct QRVKEVSectionInfo
{
    const char* keyPath;
    const char* templateLines;
    const char* readBy;
    const char* writtenBy;
};

inline constexpr QRVKEVSectionInfo kQRVKEVSections[] = {
    {QRVKEVKey::LaunchAppList, "", "main program, settings dialogs", "settings dialogs (whole section)"},
    // Each line the scrambled form of "user,password", hexadecimal digits only.
    {QRVKEVKey::FtpUserList, "", "FTP receiving server", "-"},
    // Program base names, without folder and extension.
    {QRVKEVKey::EditerAppList,
     "gedit\ngnome-text-editor\nkate\nkwrite\nmousepad\npluma\nxed\nfeatherpad\nleafpad\ncode\nemacs\ngvim",
     "settings store", "-"},
    // An extension without its dot ("*" for any), optionally "," and a new extension.
    {QRVKEVKey::AutoIntakeRule, "*", "main program", "-"},
    // Label "=" quality factor of the imaging toolkit (2 best ... 255 smallest).
    {QRVKEVKey::JpegCompressions, "HIGH QUALITY=10\nNORMAL QUALITY=25\nHIGH COMPRESSION=60", "image library",
     "-"},
};

// Settings files made from templates: the kinds the build generates a template for.
inline constexpr const char* kQRVKEVTemplateKinds[] = {QRVKEVKey::KindEnv, QRVKEVKey::KindSystem,
                                                       QRVKEVKey::KindFold, QRVKEVKey::KindMainProfile};

// The parts of a well-formed key path: before its first "/", between its first two, after the second.
constexpr std::string_view MfQRVKEVKindOf(std::string_view keyPath)
{
    return keyPath.substr(0, keyPath.find('/'));
}
constexpr std::string_view MfQRVKEVSectionOf(std::string_view keyPath)
{
    const size_t first = keyPath.find('/') + 1;
    return keyPath.substr(first, keyPath.find('/', first) - first);
}
constexpr std::string_view MfQRVKEVKeyOf(std::string_view keyPath)
{
    return keyPath.substr(keyPath.find('/', keyPath.find('/') + 1) + 1);
}

// The lines of a section's template list.
inline std::vector<std::string_view> MfQRVKEVTemplateLines(std::string_view lines)
{
    std::vector<std::string_view> result;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        result.push_back(lines.substr(0, end));
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    }
    return result;
}

namespace qrvkev_detail {
constexpr bool everyKeyWithoutDefaultIsInItsTemplate()
{
    for (const QRVKEVKeyInfo& info : kQRVKEVKeys) {
        if (info.defaultKind == QRVKEVDefault::None && info.templateValue == nullptr) {
            return false;
        }
    }
    return true;
}
} // namespace qrvkev_detail

static_assert(qrvkev_detail::everyKeyWithoutDefaultIsInItsTemplate(),
              "a key read without a default must be in its template, or it reads \"UnKnown\"");
