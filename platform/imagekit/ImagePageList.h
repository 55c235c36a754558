// Every page of a multi-page file. The file's bytes are read once; a page is decoded when it is first
// asked for, and only a few decoded pages are kept, so a long document costs little until it is read.
// A replaced page is kept until the list is cleared.
#pragma once

#include "platform/imagekit/struct_LEAD_Bitmap.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class ImagePageList
{
public:
    ImagePageList() = default;
    // Pages of the encoded file data, decoded at bits (24, or 0 for the stored depth).
    ImagePageList(std::shared_ptr<const QByteArray> data, int32_t pageCount, int32_t bits);

    int32_t Count() const { return m_count; }
    // Page index (from 0) into out; a toolkit result.
    int32_t GetPage(int32_t index, struct_LEAD_Bitmap& out);
    int32_t ReplacePage(int32_t index, const struct_LEAD_Bitmap& page);
    // Deletes count pages from index on; the pages after them move up.
    int32_t DeletePages(int32_t index, int32_t count);
    void Clear();

private:
    static constexpr size_t kDecodedKept = 4;

    std::shared_ptr<const QByteArray> m_data;
    int32_t m_count = 0;
    int32_t m_bits = 0;
    // Position in the list -> page of the file, so deleting pages keeps later ones decodable.
    std::deque<int32_t> m_filePage;
    std::map<int32_t, struct_LEAD_Bitmap> m_replaced; // by file page
    std::deque<std::pair<int32_t, struct_LEAD_Bitmap>> m_decoded;
};
