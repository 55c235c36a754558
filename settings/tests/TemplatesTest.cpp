#include "platform/win/PrivateProfile.h"
#include "settings/QRVKDIControlFile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

CString builtTemplates()
{
    const char* dir = std::getenv("QRVK_TEMPLATE_DIR");
    return dir ? CString(dir) + "/" : CString();
}

// Section and key of a key path.
std::pair<CString, CString> sectionAndKey(std::string_view keyPath)
{
    const size_t first = keyPath.find('/');
    const size_t second = keyPath.find('/', first + 1);
    return {CString(keyPath.substr(first + 1, second - first - 1)), CString(keyPath.substr(second + 1))};
}

CString templateOf(std::string_view keyPath)
{
    return builtTemplates() + CString(MfQRVKEVKindOf(keyPath)) + ".ini";
}

TEST(Templates, EveryShippedTemplateParsesWithAnIndependentReader)
{
    ASSERT_FALSE(builtTemplates().IsEmpty());
    QStringList files;
    for (const char* kind : kQRVKEVTemplateKinds) {
        files << (builtTemplates() + kind + ".ini").ToQString();
    }
    // Strict: a section or key twice is an error; list lines without "=" are allowed.
    const char* script = "import configparser,sys\n"
                         "for f in sys.argv[1:]:\n"
                         "  p=configparser.ConfigParser(strict=True,allow_no_value=True,interpolation=None,"
                         "delimiters=('=',),comment_prefixes=(';',))\n"
                         "  p.optionxform=str\n"
                         "  with open(f,encoding='utf-8') as h: p.read_file(h)\n"
                         "  print(len(p.sections()))\n";
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{"-c", script} + files);
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().toStdString(),
              "3\n5\n1\n0\n"); // sections of env, system, fold, QRVKMA
}

TEST(Templates, TheTemplatesHoldWhatTheCatalogueSays)
{
    int withoutDefault = 0;
    for (const QRVKEVKeyInfo& info : kQRVKEVKeys) {
        const auto [section, key] = sectionAndKey(info.keyPath);
        const CString stored =
            GetPrivateProfileString(section, key, "<missing>", 256, templateOf(info.keyPath));
        if (info.templateValue) {
            EXPECT_EQ(stored, info.templateValue) << info.keyPath;
        } else {
            EXPECT_EQ(stored, "<missing>") << info.keyPath;
        }
        if (info.defaultKind == QRVKEVDefault::None) {
            ++withoutDefault;
            EXPECT_FALSE(stored.IsEmpty()) << info.keyPath;
            EXPECT_NE(stored, "<missing>") << info.keyPath;
        }
    }
    EXPECT_EQ(withoutDefault, 4); // UndoTimes, ThumbnailKeepSizeMin and Max, AutoCreate
    for (const QRVKEVSectionInfo& info : kQRVKEVSections) {
        std::vector<CString> expected;
        for (std::string_view lines = info.templateLines; !lines.empty();) {
            const size_t end = lines.find('\n');
            expected.emplace_back(lines.substr(0, end));
            lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        }
        EXPECT_EQ(GetPrivateProfileSection(sectionAndKey(info.keyPath).first, 30000, templateOf(info.keyPath))
                      .lines,
                  expected)
            << info.keyPath;
    }
}

TEST(Templates, KeysReadWithoutADefaultNeverReadUnknownOnAFreshTree)
{
    TempProgramTree tree;
    QRVKEVIF::MfSetTemplatePath(tree.Location("Template"));
    QDir(tree.Root().ToQString()).mkpath("Docs");
    for (const QRVKEVKeyInfo& info : kQRVKEVKeys) {
        if (info.defaultKind != QRVKEVDefault::None) {
            continue;
        }
        const std::string_view kind = MfQRVKEVKindOf(info.keyPath);
        const CString folder = kind == QRVKEVKey::KindEnv
                                   ? QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)
                               : kind == QRVKEVKey::KindSystem ? QRVKEVIF::MfGetAppPath()
                                                               : tree.Root() + "Docs";
        QRVKEVIF settings;
        CString value;
        EXPECT_TRUE(settings.mfRead(info.keyPath, value, folder)) << info.keyPath;
        EXPECT_EQ(value, info.templateValue) << info.keyPath;
    }
    // The main program's profile is made from its template at its first start.
    EXPECT_FALSE(QRVKEVIF().mfCreateEnvFile(QRVKEVKey::MainProfile, QRVKEVIF::MfGetAppPath()).IsEmpty());
    QRVKEVIF::MfSetTemplatePath("");
}

TEST(Templates, JpegChoicesAreQualityFactorsOfTheImagingToolkit)
{
    const PrivateProfileSection lines =
        GetPrivateProfileSection("JpegCompressions", 30000, builtTemplates() + "system.ini");
    ASSERT_FALSE(lines.lines.empty());
    for (const CString& line : lines.lines) {
        const int eq = line.Find('=');
        ASSERT_GT(eq, 0) << line.str();
        const int factor = std::atoi(line.Mid(eq + 1));
        EXPECT_GE(factor, 2) << line.str();
        EXPECT_LE(factor, 255) << line.str();
    }
}

} // namespace
