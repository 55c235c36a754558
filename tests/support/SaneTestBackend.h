// SANE's "test" backend for the tests, in a private configuration: dll.conf names only "test", so no
// real scanner is touched and no network is probed. SANE reads its configuration once, when the
// scanner library starts, so a test program uses one configuration; a test that needs another runs
// in a helper process that calls MfUseSaneConfig first.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Writes a configuration into folder: dll.conf with the backends, test.conf with the test
// backend's defaults, each "key value" line of changes replacing its key's line.
void MfWriteSaneConfig(const QString& folder, const QStringList& backends, const QStringList& changes = {});
// Points the process at folder's configuration; before anything loads the scanner library.
void MfUseSaneConfig(const QString& folder);
// The test program's own configuration (test backend, its defaults), made and used on first call;
// every test program's main makes it before its first test.
QString MfUseSaneTestBackend();

// Answers the next scan options dialog once it shows: picks the mode by its text, the resolution and
// the source (empty or 0: as offered), calls inspect when given, then presses Scan, or Cancel when
// scan is false.
void MfAnswerScanOptions(const QString& mode, double resolution, const QString& source, bool scan = true,
                         std::function<void(QWidget* dialog)> inspect = nullptr);

// The test backend keeps the options of its devices while the process lives, also across closing
// and opening: this sets those the tests change back to the configuration's defaults.
void MfResetSaneTestDevices();
