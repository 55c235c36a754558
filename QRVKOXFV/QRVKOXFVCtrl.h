// The folder tree control: a tree of the whole namespace with the Desktop as its root, whose
// top-level folders' names are watched from the start.
#pragma once

#include "QRVKOXFV/tree/QRVKTVFolderTreeBase.h"

class QRVKOXFVCtrl : public QRVKTVFolderTreeBase
{
    Q_OBJECT
public:
    explicit QRVKOXFVCtrl(QWidget* parent = nullptr);
    ~QRVKOXFVCtrl() override;

    IQRVKSFFolder* mfGetRootFolder() const { return m_root.get(); }

    int mfOnBeginLabelEdit(QRVKTVNotify& n) override;
    int32_t mfQueryCommand(int32_t cmdID) override;

private:
    CComPtr<IQRVKSFFolder> m_root;
};
