// A web page or HTML file of a managed folder in a viewer window. Trust boundary: the page comes
// from a shared folder, so it runs no script and no plugin and reaches nothing but local files: a
// page of its own profile, with every request that leaves the machine refused.
#pragma once

#include "platform/mfc/CString.h"

#include <QWebEngineView>

class QWebEngineProfile;

class QRVKDWWebView : public QWebEngineView
{
public:
    explicit QRVKDWWebView(QWidget* parent = nullptr);
    ~QRVKDWWebView() override;

    // Shows the file (an absolute path) or an address as given.
    void mfNavigate(const CString& pathOrAddress);

private:
    class Guard;
    QWebEngineProfile* m_pProfile = nullptr;
    Guard* m_pGuard = nullptr;
};
