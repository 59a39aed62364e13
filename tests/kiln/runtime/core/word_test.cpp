/*
 * Pushes values onto a byte buffer used as a word stack and pops them in reverse order, checking
 * that they come back exactly and that the pointer moves by their kinds' physical widths.
 */
#include <gtest/gtest.h>

#include "ruru_def.h"

TEST(Word, IntIsSignExtendedInItsWord)
{
    t_RRBYTE buf[32] = {};
    t_RRBYTE* sp = buf;
    rr_push_int(sp, -5);
    // Reads the whole word: a 32-bit -5 above zero bits would load as 4294967291.
    EXPECT_EQ(rr_load<int64_t>(buf), -5);
    EXPECT_EQ(rr_pop_int(sp), -5);
    EXPECT_EQ(sp, buf);
}

TEST(Word, ValuesAtAnyWordPositionReadBackExactly)
{
    t_RRBYTE buf[64] = {};
    t_RRBYTE* sp = buf;
    rr_push_int(sp, 7);
    rr_push_float(sp, 0.1);
    rr_push_complex(sp, {1.5, -2.25});
    rr_push_ptr(sp, buf);
    EXPECT_EQ(sp - buf, static_cast<ptrdiff_t>(rr_kind_bytes(4) + rr_kind_bytes(8) + rr_kind_bytes(16) + sz_WORD));
    EXPECT_EQ(rr_pop_ptr(sp), buf);
    t_RRCOMPLEX c = rr_pop_complex(sp);
    EXPECT_EQ(c.re, 1.5);
    EXPECT_EQ(c.im, -2.25);
    EXPECT_EQ(rr_pop_float(sp), 0.1);
    EXPECT_EQ(rr_pop_int(sp), 7);
}

TEST(Word, KindsMapToPhysicalWidths)
{
    EXPECT_EQ(rr_kind_bytes(kind_VOID), 0u);
    EXPECT_EQ(rr_kind_bytes(kind_WORD), 8u);
    EXPECT_EQ(rr_kind_bytes(kind_FLOAT), 8u);
    EXPECT_EQ(rr_kind_bytes(kind_PAIR), 16u);
}
