#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whether a load read the whole figure and, when not, why and where it stopped. Decided once,
// where the load stops; the window puts it into words. The figure itself is whatever the load
// left, whatever the outcome.
enum class TLoadKind {
    Complete, // every point read (lines after the N-th are not looked at)
    Missing, // no such file, or a folder on the way is not there
    Denied, // no permission to read it
    NotRegular, // a folder, a device, a FIFO, a socket
    Unreadable, // another failure of the open or the mapping; Error holds errno
    Shrunk, // the file became shorter while it was read
    Empty, // no bytes at all
    NoCount, // line 1 holds no count; Text is line 1
    NegativeCount, // line 1 holds a count below 0; Count is it
    TooLarge, // the figure needs more memory than is free; NeededBytes, FreeBytes
    NoMemory, // the memory for the figure was refused
    NoSemicolon, // the point line Line holds no ";"; Text is the line
    NotANumber, // Field ('X' or 'Y') of line Line is no number; Text is the field
    OutOfRange, // Field of line Line is beyond the 64-bit float range; Text is the field
    FewerLines, // only PointLines point lines for Count points
};

struct TLoadOutcome
{
    // The quoted text keeps at most this many bytes of the file; the window cuts it shorter.
    static constexpr std::size_t kTextBytes = 256;

    TLoadKind Kind = TLoadKind::Complete;
    std::int64_t Count = 0; // N, once the header has been read
    std::size_t Line = 0; // the line the load stopped at, 1-based, the header being line 1
    std::size_t PointLines = 0; // M, the point lines the file has, for FewerLines
    char Field = 0; // 'X' or 'Y'
    std::string Text; // the text at fault, CR bytes dropped, at most kTextBytes
    bool TextCut = false; // Text is the start of a longer text
    std::uint64_t NeededBytes = 0;
    std::uint64_t FreeBytes = 0;
    int Error = 0; // errno, for Unreadable

    bool IsComplete() const { return Kind == TLoadKind::Complete; }
    // The points left at (0, 0) after a stop at a point line or at the end of the lines.
    std::int64_t ZeroPoints() const
    {
        if (Kind == TLoadKind::FewerLines)
            return Count - static_cast<std::int64_t>(PointLines);
        return Line >= 2 ? Count - static_cast<std::int64_t>(Line - 2) : 0;
    }
};
