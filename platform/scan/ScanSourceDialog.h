// The choice of a scanner among those the library finds: "vendor model (name)" per line.
#pragma once

#include <QDialog>

#include <string>

class QListWidget;

class ScanSourceDialog : public QDialog
{
public:
    // Looks for the scanners at once (with the wait cursor: network scanners may take seconds);
    // current is selected when it is among them.
    ScanSourceDialog(const std::string& current, QWidget* parent = nullptr);

    // The name of the scanner chosen with OK; empty when none.
    std::string Chosen() const;

private:
    QListWidget* m_list = nullptr;
};
