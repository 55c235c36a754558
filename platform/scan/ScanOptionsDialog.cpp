/*
 * Fills three combo boxes from the opened device's options and writes the picks back when Scan is
 * pressed. Each fill method selects the device's present state; the constructor then puts the
 * choices remembered for that device name over it, where they are still offered. A box whose
 * option cannot be set is disabled, and apply passes over it. Accepting applies the picks, keeps
 * the outcome for Result and remembers the choices.
 */
#include "platform/scan/ScanOptionsDialog.h"

#include "platform/imagekit/ImageKitCodes.h"
#include "platform/scan/ScanCodes.h"
#include "platform/scan/ScanDevice.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace {

// The last choices made with Scan, per device name, for the rest of the process (user-interface
// thread only).
struct Remembered
{
    QString mode;
    double resolution = 0;
    QString source;
};

std::map<std::string, Remembered>& remembered()
{
    static std::map<std::string, Remembered> choices;
    return choices;
}

bool isLineArtName(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("lineart") != std::string::npos || name.find("binary") != std::string::npos;
}

bool isGrayName(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("gray") != std::string::npos || name.find("grey") != std::string::npos;
}

// Tells whether a numeric option accepts a value: by its bounds for a range, else by an exact
// match in the list. Choices with neither a range nor numbers offer nothing.
bool offers(const ScanDevice::Choices& choices, double value)
{
    if (choices.range) {
        return value >= choices.minimum && value <= choices.maximum;
    }
    return std::find(choices.numbers.begin(), choices.numbers.end(), value) != choices.numbers.end();
}

QComboBox* addRow(QFormLayout* form, const char* label, const char* name)
{
    auto* combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromLatin1(label), combo);
    return combo;
}

// Leaves the selection as it was when the value is not in the box, so a remembered choice that is
// no longer offered gives way to the device's present one.
void selectData(QComboBox* combo, const QVariant& value)
{
    const int index = combo->findData(value);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

} // namespace

ScanOptionsDialog::ScanOptionsDialog(ScanDevice& device, QWidget* parent) : QDialog(parent), m_device(device)
{
    setObjectName(QStringLiteral("ScanOptions"));
    setWindowTitle(QStringLiteral("Scan"));
    auto* layout = new QVBoxLayout(this);
    const std::string shown = device.Name().empty() ? "the first one found" : device.Name();
    auto* name = new QLabel(QStringLiteral("Scanner: ") + QString::fromStdString(shown), this);
    name->setObjectName(QStringLiteral("device"));
    layout->addWidget(name);
    auto* form = new QFormLayout;
    // The form joins the dialog's layout before it gets rows, so the parentless boxes made by
    // addRow become children of the dialog and are deleted with it.
    layout->addLayout(form);
    m_cmbMode = addRow(form, "Mode", "mode");
    m_cmbResolution = addRow(form, "Resolution", "resolution");
    m_cmbSource = addRow(form, "Source", "source");

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* scan = buttons->addButton(QStringLiteral("Scan"), QDialogButtonBox::AcceptRole);
    scan->setObjectName(QStringLiteral("1"));
    scan->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ScanOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    fillModes();
    fillResolutions();
    fillSources();

    // Has to follow the fill methods, which add the entries searched here. The mode is looked up
    // by its label because its index can differ between two openings of the dialog.
    const auto last = remembered().find(device.Name());
    if (last != remembered().end()) {
        const int mode = m_cmbMode->findText(last->second.mode);
        if (mode >= 0) {
            m_cmbMode->setCurrentIndex(mode);
        }
        selectData(m_cmbResolution, last->second.resolution);
        selectData(m_cmbSource, last->second.source);
    }
}

// Builds m_modes and the mode box in the same order. A device with modes "Gray" and "Color" and a
// depth option that allows 1 gets three entries: "Lineart" (mode "Gray", depth 1), "Gray" and
// "Color". A device that already has a line art mode gets no extra entry.
void ScanOptionsDialog::fillModes()
{
    const ScanDevice::Choices modes = m_device.OptionChoices("mode");
    const ScanDevice::Choices depths = m_device.OptionChoices("depth");
    const bool oneBit = depths.settable && offers(depths, 1);
    const bool hasLineArt = std::any_of(modes.texts.begin(), modes.texts.end(), isLineArtName);
    const auto gray = std::find_if(modes.texts.begin(), modes.texts.end(), isGrayName);
    if (oneBit && !hasLineArt && gray != modes.texts.end()) {
        m_modes.push_back({"Lineart", *gray, 1});
    }
    for (const std::string& mode : modes.texts) {
        m_modes.push_back({mode, mode, 0});
    }
    const std::string current = m_device.Value("mode").value_or("");
    const bool currentOneBit = m_device.Number("depth").value_or(0) == 1;
    for (size_t i = 0; i < m_modes.size(); ++i) {
        // The item's data is its index in m_modes, which apply uses to find the mode and depth
        // behind the label.
        m_cmbMode->addItem(QString::fromStdString(m_modes[i].label), static_cast<int>(i));
    }
    // The device's present state: line art made as grey at 1 bit shows as line art.
    int selected = -1;
    for (size_t i = 0; i < m_modes.size() && selected < 0; ++i) {
        if (m_modes[i].mode == current && (m_modes[i].depth == 1) == currentOneBit) {
            selected = static_cast<int>(i);
        }
    }
    // Second pass by mode name alone. A device's own line art mode at depth 1 needs it: its entry
    // has depth 0, so the first pass, which compares the depths too, finds no match.
    for (size_t i = 0; i < m_modes.size() && selected < 0; ++i) {
        if (m_modes[i].mode == current) {
            selected = static_cast<int>(i);
        }
    }
    if (selected >= 0) {
        m_cmbMode->setCurrentIndex(selected);
    }
    m_cmbMode->setEnabled(modes.settable && !m_modes.empty());
}

void ScanOptionsDialog::fillResolutions()
{
    const ScanDevice::Choices choices = m_device.OptionChoices("resolution");
    std::vector<double> values = choices.numbers;
    if (choices.range) {
        // A range offers the usual steps inside it rather than every number.
        for (const double common : {75.0, 100.0, 150.0, 200.0, 240.0, 300.0, 400.0, 600.0, 1200.0, 2400.0}) {
            if (common >= choices.minimum && common <= choices.maximum) {
                values.push_back(common);
            }
        }
    }
    // The present value, and the one chosen last time where the device still allows it.
    const std::optional<double> current = m_device.Number("resolution");
    if (current) {
        // Added even when it is none of the usual steps, so that it can be selected below: a range
        // of 50 to 600 now at 360 lists 360 between 300 and 400.
        values.push_back(*current);
    }
    const auto last = remembered().find(m_device.Name());
    if (last != remembered().end() && offers(choices, last->second.resolution)) {
        values.push_back(last->second.resolution);
    }
    // std::unique removes only neighbouring duplicates, so the values must be sorted first. A
    // present value of 300 that is also a usual step then shows once.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (const double value : values) {
        m_cmbResolution->addItem(QStringLiteral("%1 dpi").arg(value), value);
    }
    if (current) {
        selectData(m_cmbResolution, *current);
    }
    m_cmbResolution->setEnabled(choices.settable && !values.empty());
}

void ScanOptionsDialog::fillSources()
{
    const ScanDevice::Choices choices = m_device.OptionChoices("source");
    for (const std::string& source : choices.texts) {
        m_cmbSource->addItem(QString::fromStdString(source), QString::fromStdString(source));
    }
    if (const std::optional<std::string> current = m_device.Value("source")) {
        selectData(m_cmbSource, QString::fromStdString(*current));
    }
    m_cmbSource->setEnabled(choices.settable && !choices.texts.empty());
}

// Writes the picks to the device and stops at the first one refused, returning its code. Settings
// made before that stay on the device.
int32_t ScanOptionsDialog::apply()
{
    // The source first and the resolution last: a mode or source may change what else is allowed.
    if (m_cmbSource->isEnabled() && m_cmbSource->currentIndex() >= 0) {
        const int32_t r = m_device.SetValue("source", m_cmbSource->currentData().toString().toStdString());
        if (r < 1) {
            return r;
        }
    }
    if (m_cmbMode->isEnabled() && m_cmbMode->currentIndex() >= 0) {
        const ModeChoice& choice = m_modes[static_cast<size_t>(m_cmbMode->currentData().toInt())];
        int32_t r = m_device.SetValue("mode", choice.mode);
        if (r < 1) {
            return r;
        }
        // Line art made as grey at 1 bit; leaving it, the depth goes back to 8 bits.
        if (choice.depth != 0) {
            r = m_device.SetNumber("depth", choice.depth);
        } else if (m_device.Number("depth").value_or(0) == 1 && !isLineArtName(choice.mode) &&
                   offers(m_device.OptionChoices("depth"), 8)) {
            // Reached only when the depth is still 1 after the mode was set, the mode is not line
            // art by name, and the depth option, read again under the new mode, allows 8. Without
            // it, "Gray" picked after the made-up "Lineart" would still scan at 1 bit.
            r = m_device.SetNumber("depth", 8);
        }
        // Where the depth was left alone, r still holds the success of setting the mode.
        if (r < 1) {
            return r;
        }
    }
    if (m_cmbResolution->isEnabled() && m_cmbResolution->currentIndex() >= 0) {
        const int32_t r = m_device.SetNumber("resolution", m_cmbResolution->currentData().toDouble());
        if (r < 1) {
            return r;
        }
    }
    return SUCCESS;
}

void ScanOptionsDialog::accept()
{
    // The dialog closes as accepted even if the device refused a setting, so callers must look at
    // Result as well as at the dialog code.
    m_result = apply();
    remembered()[m_device.Name()] = {m_cmbMode->currentText(), m_cmbResolution->currentData().toDouble(),
                                     m_cmbSource->currentData().toString()};
    QDialog::accept();
}
