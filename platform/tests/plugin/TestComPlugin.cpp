// A plugin for the registry tests: one plain class, one control and one property page.
#include "platform/com/DispatchGuard.h"
#include "platform/com/Variant.h"
#include "platform/tests/plugin/TestComInterfaces.h"

#include <QLabel>
#include <QObject>

#include <atomic>
#include <new>
#include <stdexcept>
#include <strings.h>

namespace {

// Shared by all counters, so any one of them can report how many are alive.
std::atomic<int> g_live{0};

// A class-library exception whose message is the text it was made with.
class TextException : public CException
{
public:
    explicit TextException(CString text) : m_text(std::move(text)) {}
    CString GetMessageText() const override { return m_text; }

private:
    CString m_text;
};

// A new counter starts with one reference, which belongs to whoever created it, and deletes itself
// when the last one is released.
class TestCounter : public ITestCounter
{
public:
    TestCounter() { ++g_live; }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        // The result is kept in a local because m_refs no longer exists after the delete.
        const uint32_t left = --m_refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    int Increment() override { return ++m_count; }
    int LiveCount() const override { return g_live; }

    DISPID GetIDOfName(std::string_view name) override
    {
        // The length is compared first: strncasecmp looks at nine characters at most, so
        // "Increments" would match without it, and a string_view need not end in a zero. Case does
        // not matter.
        if (name.size() == 9 && strncasecmp(name.data(), "Increment", 9) == 0) {
            return DISPID_TESTCOUNTER_INCREMENT;
        }
        if (name.size() == 4 && strncasecmp(name.data(), "Fail", 4) == 0) {
            return DISPID_TESTCOUNTER_FAIL;
        }
        return DISPID_UNKNOWN;
    }
    Variant Invoke(DISPID id, uint16_t, std::vector<Variant>& args) override
    {
        // Everything that can throw runs inside the lambda, including the reading of the
        // arguments, so each exception passes through the guard.
        return MfDispatchGuard([&] {
            if (id == DISPID_TESTCOUNTER_INCREMENT) {
                return Variant::FromI4(Increment());
            }
            // An unknown id and a Fail call without exactly two arguments end in the same error.
            // Increment ignores its arguments.
            if (id != DISPID_TESTCOUNTER_FAIL || args.size() != 2) {
                throw CComError(DISP_E_MEMBERNOTFOUND);
            }
            const CString kind = args[0].bstrVal();
            if (kind == "class") {
                throw TextException(args[1].bstrVal());
            }
            if (kind == "dispatch") {
                throw COleDispatchException(args[1].bstrVal(), 300);
            }
            if (kind == "com") {
                throw CComError(E_FAIL, args[1].bstrVal());
            }
            if (kind == "memory") {
                throw std::bad_alloc();
            }
            // A standard exception that is no CException, chosen by the word "runtime".
            if (kind == "runtime") {
                throw std::runtime_error("not a class-library exception");
            }
            // Any other word throws a plain int, which a handler for std::exception does not
            // catch.
            throw 7;
        });
    }

private:
    // Private, so that outside code can neither delete a counter nor put one on the stack; Release
    // is the way out.
    ~TestCounter() override { --g_live; }
    std::atomic<uint32_t> m_refs{1};
    int m_count = 0;
};

// The counting is a dummy: Release never deletes. A control given a parent widget is deleted by Qt
// along with that parent.
class TestControl : public QLabel, public ITestControl
{
public:
    TestControl(QWidget* parent, const char* caption) : QLabel(QString::fromUtf8(caption), parent) {}
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    CString Caption() const override { return CString::FromQString(text()); }
};

} // namespace

// Hands out objects by class id and answers null for an id it does not know. The control and the
// page are the same class and differ in their caption alone, which shows a test which id was asked
// for.
class TestComFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "TestComPlugin.json")
    Q_INTERFACES(IComClassFactory)
public:
    IUnknown* CreateObject(const CString& clsid) override
    {
        return clsid == CLSID_TESTCOUNTER ? new TestCounter : nullptr;
    }
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        if (clsid == CLSID_TESTCONTROL) {
            return new TestControl(parent, "control");
        }
        if (clsid == CLSID_TESTPAGE) {
            return new TestControl(parent, "page");
        }
        return nullptr;
    }
};

#include "TestComPlugin.moc"
