// A sizing bar: a dock widget of the main frame that keeps separate sizes for docking at the top or
// bottom (horizontal), at the left or right (vertical) and floating, and keeps all six in the
// program's profile, each at least the bar's minimum. Every bar with a window is in one process-wide
// list, so that the frame loads and saves them all at once.
#pragma once

#include "platform/mfc/CString.h"

#include <QDockWidget>

class QMainWindow;

class QRVKMAResizeBar : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int kMinWidth = 33;
    static constexpr int kMinHeight = 32;

    // The six sizes, in the order of their profile keys.
    enum Size
    {
        HorzCX,
        HorzCY,
        VertCX,
        VertCY,
        FloatCX,
        FloatCY,
        SizeCount
    };
    static constexpr const char* kSizeKeys[SizeCount] = {"sizeHorzCX", "sizeHorzCY",  "sizeVertCX",
                                                         "sizeVertCY", "sizeFloatCX", "sizeFloatCY"};

    QRVKMAResizeBar();
    ~QRVKMAResizeBar() override;

    // Makes the bar a dock widget of frame with the title and the control id (also its object name,
    // which the dock layout is kept by), every width width and every height height; with caption the
    // bar shows its title with a close button and can be moved and floated, else it shows neither.
    virtual bool mfCreate(const CString& title, QMainWindow* frame, int width, int height, bool caption,
                          int id);
    // The six sizes from the profile section "<section>-QRVKBAR-<id>"; a missing key keeps the value
    // the bar has, a value below the minimum reads as the minimum.
    virtual void mfLoadState(const CString& section);
    virtual void mfSaveState(const CString& section);
    static void MfLoadAllStates(const CString& section);
    static void MfSaveAllStates(const CString& section);
    // Gives every docked bar of frame the width or height its dock side keeps, and every floating one
    // its floating size.
    static void MfApplyAllSizes(QMainWindow* frame);

    bool mfIsFloating() const { return isFloating(); }
    bool mfIsHorzDocked() const;
    bool mfIsVertDocked() const;
    int mfGetBarId() const { return m_nId; }
    bool mfHasCaption() const { return m_bCaption; }
    int mfGetSize(Size which) const { return m_sizes[which]; }
    void mfSetSize(Size which, int value);
    // "<section>-QRVKBAR-<id>"
    CString mfGetSectionName(const CString& section) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

    // The window's size as the pair of the bar's present place.
    void mfKeepSize();

    QMainWindow* m_pFrame = nullptr;
    int m_nId = 0;
    bool m_bCaption = false;
    int m_sizes[SizeCount] = {200, 200, 200, 200, 200, 200};
    // Set while the bar's sizes are being applied: the layout's passing sizes are none of the user's.
    static bool mm_bApplying;
};
