#include "platform/win/PrivateProfile.h"
#include "settings/QRVKDIControlFile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

CString builtTemplates()
{
    const char* dir = std::getenv("QRVK_TEMPLATE_DIR");
    return dir ? CString(dir) + "/" : CString();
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
    python.start(MfPython(), QStringList{"-c", script} + files);
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().toStdString(),
              "3\n5\n1\n0\n"); // sections of env, system, fold, QRVKMA
}

// The fixtures are written by hand: a key, section or value that changes in the generated templates
// is a change of what every new installation starts with, and has to be made there too.
TEST(Templates, TheTemplatesAreTheHandWrittenOnes)
{
    ASSERT_FALSE(builtTemplates().IsEmpty());
    const char* source = std::getenv("QRVK_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* kind : kQRVKEVTemplateKinds) {
        const auto read = [](const QString& path) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            return file.readAll().toStdString();
        };
        const QString name = QString::fromUtf8(kind) + ".ini";
        EXPECT_EQ(read(builtTemplates().ToQString() + name),
                  read(QString::fromUtf8(source) + "/settings/tests/data/templates/" + name))
            << kind;
    }
}

TEST(Templates, KeysReadWithoutADefaultNeverReadUnknownOnAFreshTree)
{
    // No template folder is set: the tree's template location serves.
    TempProgramTree tree;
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
