#pragma once

#include <QtGlobal>

// Writes all `size` bytes of `data` to the descriptor `fd`: an interrupted
// write is made again and a short one goes on with the rest, so the answer is
// either every byte written or the system's reason. 0 when all went out, else
// the error number (ENOSPC for a write that took nothing).
int writeAll(int fd, const char* data, qsizetype size);
