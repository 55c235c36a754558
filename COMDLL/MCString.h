// The modules' string: CString with formatting into a bounded result, trimming of ASCII white space
// and the ideographic space U+3000, character-safe cuts, and horizontal or vertical drawing.
#pragma once

#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"

#include <cstdint>
#include <string_view>
#include <type_traits>

class CDC;

class MCString : public CString
{
public:
    MCString() = default;
    MCString(const CString& text) : CString(text) {}
    MCString(const char* text) : CString(text) {}
    MCString(const char* text, int length) : CString(text, length) {}
    MCString(char c, int count) : CString(c, count) {}
    virtual ~MCString() = default;
    MCString(const MCString&) = default;
    MCString& operator=(const MCString&) = default;

    static constexpr int kScratchSize = 65536;

    // Formats printf-style (type-checked) and keeps at most kScratchSize - 1 bytes, cut on a
    // character boundary, as the scratch buffer of the format held.
    template <class F, class... A>
    requires(!std::is_integral_v<F>) MCString& mfSprintf(const F& format, const A&... args)
    {
        return mfSprintf(kScratchSize, std::string_view(format), args...);
    }
    // The same with a buffer of bufferSize bytes (512 when 0).
    template <class... A> MCString& mfSprintf(int bufferSize, std::string_view format, const A&... args)
    {
        Format(format, args...);
        mfKeep(bufferSize == 0 ? 512 : bufferSize);
        return *this;
    }

    // ASCII white space off both ends, then U+3000 off both ends; a text of nothing but those
    // blanks becomes empty.
    MCString& mfTrim();
    // The longest leading part of at most n bytes that ends on a character boundary.
    CString mfCutText(int n) const;
    // The number of characters.
    int mfGetDrawTextCount() const;
    // True when the text holds " " or U+3000.
    bool mfIncludeSpace() const;
    // Horizontal: the text's extent in the context's font. Vertical: the width of "あ" and its height
    // times the number of characters.
    CSize mfGetDrawSize(CDC* dc, bool vertical) const;
    // Draws into rect (right and bottom exclusive) with DT_ format flags; vertical puts every
    // character on a line of its own.
    void mfDrawText(CDC* dc, const CRect& rect, uint32_t format, bool vertical) const;
    // A box with the text under caption; the box's answer.
    int mfMessageBox(const char* caption) const;
    // Debug output (silent unless the module's logging category is enabled).
    void mfAfxDump() const;

private:
    void mfKeep(int bufferSize);
};

// Formats of mfDrawText.
constexpr uint32_t DT_TOP = 0x0000;
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_NOPREFIX = 0x0800;
