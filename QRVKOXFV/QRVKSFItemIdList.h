// Item ids of the namespace: a list of items, each naming one step from the Desktop down. An item is
// a kind byte and a text: a root of the file system tree shown on the Desktop (its absolute path:
// "/", the home folder or a drive's mount point), a name inside a file-system folder, the Printers
// folder, or a printer's name.
//
// The care of this file: lists also arrive as bytes (Bind), so the byte form is read in one place
// that checks every size before anything else sees the items.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QRVKSFItemIdList
{
public:
    enum class Kind : uint8_t
    {
        Root = 1,     // a file-system folder shown on the Desktop; text: its absolute path
        Name = 2,     // an entry of a file-system folder; text: its name
        Printers = 3, // the Printers folder; no text
        Printer = 4,  // a printer; text: its queue name
    };
    struct Item
    {
        Kind kind;
        std::string text;
        friend bool operator==(const Item&, const Item&) = default;
    };

    QRVKSFItemIdList() = default;
    explicit QRVKSFItemIdList(std::vector<Item> items) : m_items(std::move(items)) {}

    // Reads a list in byte form: none when a size runs short, an item has an unknown kind or the list
    // is longer than any the namespace makes.
    static std::optional<QRVKSFItemIdList> MfFromBytes(LPCITEMIDLIST list);
    // The list in byte form in a new block of the COM task allocator.
    LPITEMIDLIST mfCopyOut() const;
    // Bytes of the byte form: the items' sizes plus the 2-byte terminator.
    size_t mfSize() const;

    bool IsEmpty() const { return m_items.empty(); }
    size_t Count() const { return m_items.size(); }
    const std::vector<Item>& Items() const { return m_items; }
    const Item& Last() const { return m_items.back(); }
    // The first item alone.
    QRVKSFItemIdList mfFirst() const;
    // This list followed by other.
    QRVKSFItemIdList mfConcat(const QRVKSFItemIdList& other) const;

    friend bool operator==(const QRVKSFItemIdList&, const QRVKSFItemIdList&) = default;

private:
    std::vector<Item> m_items;
};
