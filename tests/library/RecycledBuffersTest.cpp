#include "library/Base64Decoder.h"
#include "library/RecycledBuffers.h"

#include <gtest/gtest.h>

namespace {

// A buffer given back is taken again for bytes of about its size, empty;
// bytes still held elsewhere, or not the buffer's own, are never kept.
TEST(RecycledBuffers, TakesBackOnlyBuffersOfItsOwnOfAboutTheSizeAsked)
{
    struct Case {
        const char* name;
        qsizetype capacity; // of the buffer given back
        bool heldElsewhere;
        qsizetype asked;
        bool reused;
    };
    const Case cases[] = {
        {"the size asked", 8000, false, 8000, true},
        {"up to twice the size", 8000, false, 4000, true},
        {"too small", 8000, false, 9000, false},
        {"far too large", 8000, false, 1000, false},
        {"held elsewhere", 8000, true, 8000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecycledBuffers buffers;
        QByteArray given(c.capacity, 'x');
        const char* memory = given.constData();
        const QByteArray other = c.heldElsewhere ? given : QByteArray();
        buffers.give(std::move(given));
        // Bytes held elsewhere are never kept, not even emptied into a
        // buffer of nothing, which no take could use.
        EXPECT_EQ(buffers.keptBuffers(), c.heldElsewhere ? 0 : 1);
        if (c.heldElsewhere) {
            EXPECT_EQ(buffers.keptBytes(), 0);
        } else {
            EXPECT_GE(buffers.keptBytes(), c.capacity);
        }
        const QByteArray taken = buffers.take(c.asked);
        EXPECT_EQ(taken.constData() == memory, c.reused);
        EXPECT_TRUE(taken.isEmpty());
        EXPECT_GE(taken.capacity(), c.asked);
        if (c.heldElsewhere) {
            EXPECT_EQ(other, QByteArray(c.capacity, 'x'));
        }
    }
    RecycledBuffers buffers;
    buffers.give(QByteArray::fromRawData("abc", 3));
    EXPECT_EQ(buffers.keptBytes(), 0);
    buffers.give(QByteArray(RecycledBuffers::maximumKeptBytes + 1, 'x'));
    EXPECT_EQ(buffers.keptBytes(), 0);
    buffers.give(QByteArray(100, 'x'));
    EXPECT_GE(buffers.keptBytes(), 100);
    buffers.clear();
    EXPECT_EQ(buffers.keptBytes(), 0);
}

// A run read whole from the middle of an answer is decoded straight into a
// buffer given back, which is handed over as it is, not copied.
TEST(RecycledBuffers, RunsDecodeIntoBuffersGivenBack)
{
    const QByteArray design(9000, 'd');
    const QByteArray answer = "<Data>" + design.toBase64() + "</Data>";
    RecycledBuffers& shared = RecycledBuffers::shared();
    shared.clear();
    QByteArray given;
    given.reserve(design.size() + 16);
    const char* memory = given.constData();
    shared.give(std::move(given));
    Base64Decoder decoder;
    decoder.reset();
    const qsizetype start = answer.indexOf('>') + 1;
    EXPECT_EQ(decoder.appendRun(answer.constData() + start, answer.size() - start), design.toBase64().size());
    const std::optional<QByteArray> decoded = decoder.take();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, design);
    EXPECT_EQ(decoded->constData(), memory);
    shared.clear();
}

} // namespace
