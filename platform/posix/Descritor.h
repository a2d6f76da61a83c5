// A file descriptor closed when its owner goes (POSIX side of the platform layer only).
#pragma once

#include <unistd.h>

class TDescritor {
public:
    explicit TDescritor(int AFd = -1) noexcept : FFd(AFd) {}
    ~TDescritor() {
        if (FFd >= 0) ::close(FFd);
    }
    TDescritor(const TDescritor&) = delete;
    TDescritor& operator=(const TDescritor&) = delete;
    int Fd() const noexcept { return FFd; }
    // Closes now and reports the outcome: a failed close after a write may mean lost data.
    int Fechar() noexcept {
        int r = ::close(FFd);
        FFd = -1;
        return r;
    }

private:
    int FFd;
};
