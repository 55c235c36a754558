// A web page of a managed folder as the viewer shows it: no script runs (its <noscript> text shows
// instead) and nothing is fetched from the network, checked with a server on the loopback address
// that counts who reaches it.
#include "tests/support/WaitFor.h"
#include "viewer/common/QRVKDWWebView.h"
#include "viewer/tests/ViewerFixture.h"

#include <QTcpServer>
#include <QWebEnginePage>

namespace {

// Set before the application exists: the web engine's views share one GL context.
const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

} // namespace

TEST_F(ViewerTest, AWebPageRunsNoScriptAndFetchesNothingRemote)
{
    QTcpServer remote;
    ASSERT_TRUE(remote.listen(QHostAddress::LocalHost));
    int reached = 0;
    QObject::connect(&remote, &QTcpServer::newConnection, [&] {
        ++reached;
        delete remote.nextPendingConnection();
    });
    const QString address = QString("http://127.0.0.1:%1/").arg(remote.serverPort());
    const CString page = text("page.htm", ("<html><head><title>quiet</title>"
                                           "<link rel=stylesheet href='" +
                                           address +
                                           "style.css'></head><body>"
                                           "<script>document.title='ran';</script>"
                                           "<noscript>NO SCRIPT HERE</noscript>"
                                           "<img src='" +
                                           address +
                                           "pixel.png'>"
                                           "<iframe src='" +
                                           address +
                                           "frame.html'></iframe>"
                                           "</body></html>")
                                              .toUtf8());
    QRVKDWWebView view;
    view.resize(640, 480);
    view.show();
    bool finished = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { finished = true; });
    view.mfNavigate(page);
    ASSERT_TRUE(MfWaitFor([&] { return finished; }, 120000)) << "the page loads";

    QString shown;
    bool read = false;
    view.page()->toPlainText([&](const QString& text) {
        shown = text;
        read = true;
    });
    ASSERT_TRUE(MfWaitFor([&] { return read; }, 60000));
    EXPECT_TRUE(shown.contains("NO SCRIPT HERE")) << shown.toStdString();
    EXPECT_EQ(view.title(), "quiet");
    EXPECT_EQ(reached, 0) << "nothing reached the server";
}
