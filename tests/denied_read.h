#pragma once

// A file this process may not read, even when it runs as root: root reads any file through
// two capabilities, which this scope takes out of the calling thread's effective set and gives
// back when it ends. The file is made unreadable (mode 000) for the scope too.

#include <filesystem>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class TDeniedRead
{
public:
    explicit TDeniedRead(const std::filesystem::path &file)
        : File(file)
    {
        Saved = std::filesystem::status(file).permissions();
        std::filesystem::permissions(file, std::filesystem::perms::none);
        Have = ::syscall(SYS_capget, &Header, Caps) == 0;
        if (!Have)
            return;
        __user_cap_data_struct lowered[2] = { Caps[0], Caps[1] };
        for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        Have = ::syscall(SYS_capset, &Header, lowered) == 0;
    }
    ~TDeniedRead()
    {
        if (Have)
            ::syscall(SYS_capset, &Header, Caps);
        std::filesystem::permissions(File, Saved);
    }
    TDeniedRead(const TDeniedRead &) = delete;
    TDeniedRead &operator=(const TDeniedRead &) = delete;

    // Whether the capabilities could be read and lowered; without them nothing is denied to root.
    bool Ok() const { return Have || ::geteuid() != 0; }

private:
    std::filesystem::path File;
    std::filesystem::perms Saved {};
    __user_cap_header_struct Header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct Caps[2] {};
    bool Have = false;
};
