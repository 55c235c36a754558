// A drop-down list of drawn figures shown as previews: the lines, image markers and stamps a user
// picks from in the marker rows of the search dialog. It draws from its own copy of the figures, so
// recolouring the previews never touches the caller's list.
#pragma once

#include "platform/mfc/MfcTypes.h"
#include "platform/mfc/OwnerDraw.h"

#include <QComboBox>

#include <memory>

class MCObCollection;
class QRVKIDDrawfigure;

class QRVKDIMarkerCombo : public QComboBox
{
public:
    static constexpr int kItemHeight = 20;

    explicit QRVKDIMarkerCombo(QWidget* parent = nullptr);
    ~QRVKDIMarkerCombo() override;

    // Keeps a clone of figures and adds one item per figure in it, in list order: text its running
    // number from 1, data the figure in the clone. Members that are no figures are skipped and not
    // counted. Items and a copy held from an earlier call are replaced.
    void mfSetItems(MCObCollection* figures);
    // Gives every figure of the copy the colour (line and fill) and repaints; nothing before
    // mfSetItems.
    void mfSetColor(COLORREF color);
    // The figure of item index in the copy, or null.
    QRVKIDDrawfigure* mfGetItemFigure(int index) const;
    // The value kept with item index: the figure's address, -1 for no item.
    intptr_t GetItemData(int index) const;

protected:
    // One list item, or the selection field (ODS_COMBOBOXEDIT): nothing without an item; else the
    // rectangle 2 pixels inside the item white (button face when disabled), then the figure's
    // preview, or "None" for a figure of kind 0.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    // Every item is kItemHeight pixels high.
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);

    void paintEvent(QPaintEvent* event) override;

private:
    class ItemDelegate;
    friend class ItemDelegate;

    std::unique_ptr<MCObCollection> m_pFigures;
};
