// What the benchmarks that time rounds of a whole program share: the load they ran under, a stop
// with a text, a series of round times, and a program tree of their own.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace bench_rounds {

inline QString loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : "?";
}

[[noreturn]] inline void fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::exit(1);
}

struct Series
{
    std::vector<double> ms;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// Fills root as the staged tree in here's parent is laid out: the folders named (each relative to
// root), the templates, and the plugins named copied from here into root's "bin".
inline void stageProgramTree(const QDir& root, const QString& here,
                             std::initializer_list<const char*> folders,
                             std::initializer_list<const char*> plugins)
{
    root.mkpath("bin");
    root.mkpath("Template");
    for (const char* folder : folders) {
        root.mkpath(folder);
    }
    const QDir templates(here + "../Template");
    for (const QString& file : templates.entryList(QDir::Files | QDir::Hidden)) {
        QFile::copy(templates.filePath(file), root.filePath("Template/" + file));
    }
    for (const char* plugin : plugins) {
        if (!QFile::copy(here + plugin, root.filePath(QString("bin/") + plugin))) {
            fail(QString("no %1 beside the benchmark").arg(plugin));
        }
    }
}

} // namespace bench_rounds
