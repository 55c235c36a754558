#include "controls/QRVKOXIL/CQRVKOXILPropPage.h"

#include "controls/QRVKOXIL/CQRVKOXILApp.h"
#include "controls/base/QRVKOXControlModule.h"

namespace {

// The page's fields: control id, kind, property, label (texts as the page has always shown them).
std::vector<QRVKOXPageField> pageFields()
{
    using F = QRVKOXPageField;
    const char* frames = "ﾌﾚｰﾑﾀｲﾌﾟ";
    return {
        {220, F::Check, "EveryVScroll", "常に縦ｽｸﾛｰﾙﾊﾞｰを表示する"},
        {201, F::Check, "Editable", "編集可能"},
        {203, F::Number, "FrameSize", "ﾌﾚｰﾑ辺の大きさ"},
        {204, F::Number, "NameMgn", "名前のﾏｰｼﾞﾝ"},
        {206, F::Number, "IconMgn", "ｱｲｺﾝのﾏｰｼﾞﾝ"},
        {205, F::FrameList, "FrameType", "全体", frames},
        {207, F::FrameList, "NameFrameType", "名前", frames},
    };
}

} // namespace

CQRVKOXILPropPage::CQRVKOXILPropPage(QWidget* parent)
    : CQRVKOXPropPage(parent, MfQRVKOXILModule().mfLoadString(200), pageFields())
{
}
