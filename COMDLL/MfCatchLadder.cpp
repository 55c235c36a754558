#include "COMDLL/MfCatchLadder.h"

namespace {

// Sorts the exception being handled into the ladder's rungs and hands it to visit (no argument for
// the catch-all rung).
template <class Visitor> void visitCurrentException(Visitor&& visit)
{
    try {
        throw;
    } catch (const CComError& e) {
        visit(e);
    } catch (const MCException_UserCancel& e) {
        visit(e);
    } catch (const MCException_UserError& e) {
        visit(e);
    } catch (const CException& e) {
        visit(e);
    } catch (const std::bad_alloc&) {
        visit(CMemoryException());
    } catch (int code) {
        visit(code);
    } catch (...) {
        visit();
    }
}

struct Reporter
{
    void operator()(const MCException_UserCancel& e) const { e.mfShowMsg(); }
    template <class... E> void operator()(const E&... e) const { MfExceptionHandler(e...); }
};

} // namespace

void MfReportCurrentException()
{
    try {
        visitCurrentException(Reporter{});
    } catch (...) {
        // Showing the box failed; there is nowhere further to report to.
    }
}

CString MfCurrentExceptionMsg()
{
    CString text;
    visitCurrentException([&text](const auto&... e) { MfGetExceptionMsg(e..., text); });
    return text;
}
