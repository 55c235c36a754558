// Writes the templates of the settings files into the folder named by its argument, from the key
// catalogue, so that the shipped files and the catalogue cannot part ways.
#include "settings/QRVKEVKeys.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Section
{
    std::string name;
    std::vector<std::string> lines;
};

// Searches from the front and appends an empty section when none has the name, so sections stand
// in the order in which they are first named. The reference points into the vector and holds only
// until the next section is appended.
Section& sectionOf(std::vector<Section>& sections, const std::string& name)
{
    for (Section& section : sections) {
        if (section.name == name) {
            return section;
        }
    }
    return sections.emplace_back(Section{name, {}});
}

std::vector<Section> sectionsOf(std::string_view kind)
{
    std::vector<Section> sections;
    for (const QRVKEVKeyInfo& info : kQRVKEVKeys) {
        // A key with a null template value gets no line; an empty value still gives "key=".
        if (MfQRVKEVKindOf(info.keyPath) != kind || info.templateValue == nullptr) {
            continue;
        }
        sectionOf(sections, std::string(MfQRVKEVSectionOf(info.keyPath)))
            .lines.push_back(std::string(MfQRVKEVKeyOf(info.keyPath)) + "=" + info.templateValue);
    }
    // Runs after the keys, so list lines join a section that has keys below its key lines. A
    // section whose list is empty still gets its header.
    for (const QRVKEVSectionInfo& info : kQRVKEVSections) {
        if (MfQRVKEVKindOf(info.keyPath) != kind) {
            continue;
        }
        Section& section = sectionOf(sections, std::string(MfQRVKEVSectionOf(info.keyPath)));
        for (const std::string_view line : MfQRVKEVTemplateLines(info.templateLines)) {
            section.lines.emplace_back(line);
        }
    }
    return sections;
}

bool writeTemplate(const std::string& folder, std::string_view kind)
{
    const std::string path = folder + "/" + std::string(kind) + ".ini";
    // The text goes to a file beside the target, and the rename comes only after a good flush, so
    // a failed write leaves the former template as it was.
    const std::string temporary = path + ".new";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "; Template of the settings file " << kind
            << ".ini: copied into place when the file is missing.\n";
        for (const Section& section : sectionsOf(kind)) {
            out << "[" << section.name << "]\n";
            for (const std::string& line : section.lines) {
                out << line << "\n";
            }
        }
        // A stream keeps its failed state, so this one test also reports a failed open or an
        // earlier failed write.
        if (!out.flush()) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <template folder>\n";
        return 2;
    }
    for (const char* kind : kQRVKEVTemplateKinds) {
        if (!writeTemplate(argv[1], kind)) {
            std::cerr << "cannot write the template " << kind << ".ini in " << argv[1] << "\n";
            return 1;
        }
    }
    return 0;
}
