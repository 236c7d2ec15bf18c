// The libFuzzer entry of one target, chosen when it is built
// (QUILLORY_FUZZ_TARGET). A fault the check reports aborts with its text, so
// libFuzzer keeps the input.
#include "FuzzTargets.h"

#include "platform/DiagnosticLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const FuzzTarget& target()
{
    static const FuzzTarget* const chosen = [] {
        const FuzzTarget* found = findFuzzTarget(QUILLORY_FUZZ_TARGET);
        if (!found) {
            std::fprintf(stderr, "no fuzz target %s\n", QUILLORY_FUZZ_TARGET);
            std::abort();
        }
        return found;
    }();
    return *chosen;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Millions of the readers' diagnostic lines would only cost time
    // (QT_LOGGING_RULES brings them back).
    DiagnosticLog::silenceByDefault();
    if (target().setUp)
        target().setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString fault = target().check(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", target().name, fault.toUtf8().constData());
        std::abort();
    }
    return 0;
}
