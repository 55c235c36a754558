/*
 * Numbers texts in order of arrival, the first getting kFirstAtom. A map leads from text to number
 * and a vector from number to text; MfAddAtom extends both under one mutex, and nothing is
 * removed, so a position in the vector stays valid.
 */
#include "platform/win/AtomTable.h"

#include "platform/mfc/CException.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct AtomTable
{
    std::mutex mutex;
    std::unordered_map<std::string, uint16_t> byText;
    // Index atom - kFirstAtom.
    std::vector<std::string> texts;
};

AtomTable& table()
{
    // Never destroyed: atoms are looked up by objects that live until the very end of the process.
    static AtomTable* const atoms = new AtomTable;
    return *atoms;
}

} // namespace

uint16_t MfAddAtom(std::string_view text)
{
    if (text.empty()) {
        throw CInvalidArgException("an empty text has no atom");
    }
    AtomTable& atoms = table();
    const std::lock_guard lock(atoms.mutex);
    std::string key(text);
    if (const auto found = atoms.byText.find(key); found != atoms.byText.end()) {
        return found->second;
    }
    // The last index is 0xFFFE - 0xC000 = 16382, so the table is full at 16383 texts. Checking
    // before the cast keeps 0xFFFF from being handed out.
    if (atoms.texts.size() > static_cast<size_t>(kLastAtom - kFirstAtom)) {
        throw CInvalidArgException("the atom table is full");
    }
    const auto atom = static_cast<uint16_t>(kFirstAtom + atoms.texts.size());
    atoms.texts.push_back(key);
    atoms.byText.emplace(std::move(key), atom);
    return atom;
}

uint16_t MfFindAtom(std::string_view text)
{
    AtomTable& atoms = table();
    const std::lock_guard lock(atoms.mutex);
    // An empty text is never added, so it yields 0 here instead of an exception.
    const auto found = atoms.byText.find(std::string(text));
    return found == atoms.byText.end() ? 0 : found->second;
}

bool MfGetAtomName(uint16_t atom, CString& name)
{
    AtomTable& atoms = table();
    const std::lock_guard lock(atoms.mutex);
    if (atom < kFirstAtom || static_cast<size_t>(atom - kFirstAtom) >= atoms.texts.size()) {
        return false;
    }
    name = CString(atoms.texts[atom - kFirstAtom]);
    return true;
}
