// The settings a scan starts with: mode (line art, grey, colour), resolution and source, chosen
// from what the opened device offers. Scan applies them to the device; the choices are remembered
// per device for the rest of the process. Line art is offered also where a device makes it as grey
// at 1 bit per sample.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class ScanDevice;

class ScanOptionsDialog : public QDialog
{
public:
    ScanOptionsDialog(ScanDevice& device, QWidget* parent = nullptr);

    // After Scan: 1 when every choice reached the device, else the code of the one it refused.
    int32_t Result() const { return m_result; }

protected:
    void accept() override;

private:
    struct ModeChoice
    {
        std::string label;
        std::string mode;
        int depth = 0; // 0: as the mode gives it
    };

    void fillModes();
    void fillResolutions();
    void fillSources();
    int32_t apply();

    ScanDevice& m_device;
    std::vector<ModeChoice> m_modes;
    QComboBox* m_cmbMode = nullptr;
    QComboBox* m_cmbResolution = nullptr;
    QComboBox* m_cmbSource = nullptr;
    int32_t m_result = 0;
};
