/*
 * Writes all bytes to a descriptor, resuming after short writes and interrupts; returns 0 or an
 * errno value.
 */
#include "platform/WriteAll.h"

#include <cerrno>
#include <unistd.h>

int writeAll(int fd, const char* data, qsizetype size)
{
    qsizetype left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Trying again after no progress could loop forever.
        if (written == 0)
            return ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}
