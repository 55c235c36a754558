/*
 * Checks how a list of rule lines turns the path of a file under /in into a target path in /m.
 * Each test fills a fresh collection in the order the rules are given and passes it to
 * MfGetIntakeTargetByRules. The answer is the full target path, an empty string when no line takes
 * the file, or a CFileException when the new extension contains a path separator.
 */
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "mainapp/threads/QRVKMAIntakeRules.h"
#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void fill(MCObCollection& lines, const std::vector<const char*>& rules)
{
    for (const char* rule : rules) {
        auto* line = new MCStringObject;
        line->m_str = rule;
        lines.mfAdd(line);
    }
}

} // namespace

TEST(IntakeRules, DestinationByTheFirstMatchingLine)
{
    struct Case
    {
        std::vector<const char*> rules;
        const char* file;
        const char* expected; // "" = the file stays
    };
    // A line holds an extension or *, optionally followed by a comma and a new extension; letter
    // case, blanks and a leading dot make no difference. Order decides: with jpg, then *,pdf, then
    // TIF,tiff, the file a.tif becomes a.pdf because the second line already takes it. Just the
    // last extension is compared, so a.tif.pdf matches pdf and not tif.
    const Case cases[] = {
        {{"*"}, "scan.tif", "/m/scan.tif"},
        {{"*"}, "Scan.PDF", "/m/Scan.PDF"},
        {{"*"}, "scan", "/m/scan"},
        {{"*"}, "a b c", "/m/a b c"},
        {{"*,pdf"}, "scan.tif", "/m/scan.pdf"},
        {{"*,pdf"}, "scan", "/m/scan.pdf"},
        {{"*,.pdf"}, "scan.tif", "/m/scan.pdf"},
        {{"TIF,tiff"}, "a.tif", "/m/a.tiff"},
        {{"TIF,tiff"}, "a.TIF", "/m/a.tiff"},
        {{"TIF"}, "a.tif", "/m/a.tif"},
        {{"TIF,tiff"}, "a.jpg", ""},
        {{"TIF,tiff"}, "a", ""},
        {{"tif"}, "a.tif.pdf", ""},
        {{"pdf"}, "a.tif.pdf", "/m/a.tif.pdf"},
        {{"jpg", " TIF , tiff ", "*,pdf"}, "a.tif", "/m/a.tiff"},
        {{"jpg", "*,pdf", "TIF,tiff"}, "a.tif", "/m/a.pdf"},
        {{"", "jpg"}, "a.jpg", "/m/a.jpg"},
        {{}, "a.jpg", ""},
        {{"*,"}, "a.jpg", ""},
    };
    for (const Case& c : cases) {
        MCObCollection lines;
        fill(lines, c.rules);
        EXPECT_EQ(MfGetIntakeTargetByRules(lines, CString("/in/") + c.file, "/m"), c.expected)
            << c.file << " with " << (c.rules.empty() ? "no rule" : c.rules.front());
    }
}

TEST(IntakeRules, ANewExtensionNeverLeadsOutOfTheFolder)
{
    // The first rule would give /m/scan.x/../../etc/passwd, which is /etc/passwd; the second
    // merely names a subfolder, yet it is refused too.
    for (const char* rule : {"*,x/../../etc/passwd", "*,pdf/x"}) {
        MCObCollection lines;
        fill(lines, {rule});
        EXPECT_THROW(MfGetIntakeTargetByRules(lines, "/in/scan.tif", "/m"), CFileException) << rule;
    }
}
