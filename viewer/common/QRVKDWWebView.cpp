#include "viewer/common/QRVKDWWebView.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

class QRVKDWWebView::Guard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Runs on the engine's own thread. Local pages are already kept from remote addresses by the
    // settings; this holds for whatever else asks (a typed address, a redirect).
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme().toLower();
        if (scheme != QLatin1String("file") && scheme != QLatin1String("data") &&
            scheme != QLatin1String("qrc")) {
            info.block(true);
        }
    }
};

QRVKDWWebView::QRVKDWWebView(QWidget* parent) : QWebEngineView(parent)
{
    setObjectName("IE");
    // Off the record: nothing a page does is kept on the disk.
    m_pProfile = new QWebEngineProfile(this);
    m_pGuard = new Guard(m_pProfile);
    m_pProfile->setUrlRequestInterceptor(m_pGuard);
    m_pProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_pProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings* settings = m_pProfile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    setPage(new QWebEnginePage(m_pProfile, this));
}

QRVKDWWebView::~QRVKDWWebView()
{
    // The page must go before the profile it was made on.
    delete page();
}

void QRVKDWWebView::mfNavigate(const CString& pathOrAddress)
{
    const QString text = pathOrAddress.ToQString();
    setUrl(text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text));
}
