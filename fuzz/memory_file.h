#pragma once

#include <string>
#include <string_view>

// An in-memory file with a path, so that each fuzz input is loaded through the real open and
// mapping without touching the disk. The path reopens the same file.
class TMemoryFile
{
public:
    TMemoryFile();
    ~TMemoryFile();
    TMemoryFile(const TMemoryFile &) = delete;
    TMemoryFile &operator=(const TMemoryFile &) = delete;

    // Replaces the whole content.
    void Write(std::string_view bytes);
    const std::string &Path() const { return Name; }
    // The lowest descriptor number free now: a descriptor left open moves it.
    int LowestFreeDescriptor() const;

private:
    int Fd;
    std::string Name;
};
