// Writes the templates of the settings files into the folder named by its argument, from the key
// catalogue, so that the shipped files and the catalogue cannot part ways.
#include "settings/QRVKEVKeys.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Section
{
    std::string name;
    std::vector<std::string> lines;
};

// The section part of a key path and the rest after it.
std::pair<std::string, std::string> splitKeyPath(std::string_view keyPath)
{
    const size_t first = keyPath.find('/');
    const size_t second = keyPath.find('/', first + 1);
    return {std::string(keyPath.substr(first + 1, second - first - 1)),
            std::string(keyPath.substr(second + 1))};
}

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
        if (MfQRVKEVKindOf(info.keyPath) != kind || info.templateValue == nullptr) {
            continue;
        }
        const auto [section, key] = splitKeyPath(info.keyPath);
        sectionOf(sections, section).lines.push_back(key + "=" + info.templateValue);
    }
    for (const QRVKEVSectionInfo& info : kQRVKEVSections) {
        if (MfQRVKEVKindOf(info.keyPath) != kind) {
            continue;
        }
        Section& section = sectionOf(sections, splitKeyPath(info.keyPath).first);
        std::string_view lines = info.templateLines;
        while (!lines.empty()) {
            const size_t end = lines.find('\n');
            section.lines.emplace_back(lines.substr(0, end));
            lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        }
    }
    return sections;
}

bool writeTemplate(const std::string& folder, std::string_view kind)
{
    const std::string path = folder + "/" + std::string(kind) + ".ini";
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "; Template of the settings file " << kind
            << ".ini: copied into place when the file is missing.\n";
        for (const Section& section : sectionsOf(kind)) {
            out << "[" << section.name << "]\n";
            for (const std::string& line : section.lines) {
                out << line << "\n";
            }
        }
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
