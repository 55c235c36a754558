/*
 * Supplies the thumbnail view's property page as data. A local table pairs each dialog control id
 * with a kind, a property name and a label, and the constructor passes it with the caption to the
 * base page, adding no logic of its own.
 */
#include "controls/QRVKOXIV/CQRVKOXIVPropPage.h"

#include "controls/QRVKOXIV/CQRVKOXIVApp.h"
#include "controls/base/QRVKOXControlModule.h"

namespace {

// The page's fields: control id, kind, property, label (texts as the page has always shown them).
std::vector<QRVKOXPageField> pageFields()
{
    using F = QRVKOXPageField;
    // Only the four FrameList rows pass this fifth value; the Check and Number rows leave it out.
    const char* frames = "ﾌﾚｰﾑﾀｲﾌﾟ";
    return {
        {218, F::Check, "AjustWindowSize", "ｻﾑﾈｲﾙをｳｨﾝﾄﾞｳｻｲｽﾞにあわせる"},
        {202, F::Number, "ThumbnailSize", "ｻﾑﾈｲﾙの大きさ"},
        {203, F::Number, "FrameSize", "ﾌﾚｰﾑ辺の大きさ"},
        {204, F::Number, "NameMgn", "ｻﾑﾈｲﾙと名前の間隔"},
        {201, F::Check, "ViewName", "名前を表示する"},
        {219, F::Check, "Editable", "編集可能"},
        {220, F::Check, "EveryVScroll", "常に縦ｽｸﾛｰﾙﾊﾞｰを表示する"},
        {221, F::Check, "AjustItemScroll", "ｽｸﾛｰﾙ時にｱｲﾃﾑの上が切れないように調整する"},
        {208, F::Check, "ShowIcon", "アイコンを表示する"},
        {209, F::Check, "ShowImageSel", "イメージ送りを表示する"},
        {210, F::Check, "EveryShowImageCount", "イメージ送りを常に表示する"},
        {212, F::Number, "ImageCountArrowRepeatStart", "イメージ送りの連続送り開始遅延"},
        {211, F::Number, "ImageCountArrowRepeatInterval", "イメージ送りの連続送り遅延"},
        {205, F::FrameList, "FrameType", "全体", frames},
        {206, F::FrameList, "ThumbnailFrameType", "ｻﾑﾈｲﾙ", frames},
        {207, F::FrameList, "NameFrameType", "名前", frames},
        {213, F::FrameList, "ImageCountTextFrameType", "送り", frames},
    };
}

} // namespace

// String 200 is looked up through the control's own module, and the base receives it as the
// caption.
CQRVKOXIVPropPage::CQRVKOXIVPropPage(QWidget* parent)
    : CQRVKOXPropPage(parent, MfQRVKOXIVModule().mfLoadString(200), pageFields())
{
}
