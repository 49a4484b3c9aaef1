/*
 * Pins down the arithmetic of Point, Size and Rect on long coordinates, mostly by comparing with
 * literal results. Calls that return a new value are tested beside those that change the object.
 * Rectangles are half-open: left and top belong to them, right and bottom do not, and this decides
 * containment, overlap and shared edges.
 */
#include <Obrin/Point.h>
#include <Obrin/Rect.h>
#include <Obrin/Size.h>

#include "exception_expect.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

typedef Obrin::Point<long> Point;
typedef Obrin::Size<long> Size;
typedef Obrin::Rect<long> Rect;

::testing::AssertionResult Is(const Rect& r, long l, long t, long rt, long b)
{
    if (r == Rect(l, t, rt, b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

TEST(Geometry, SizeAndPoint)
{
    Size s(3, 4);
    EXPECT_TRUE(s + Size(1, 1) == Size(4, 5));
    EXPECT_TRUE(s - Size(5, 1) == Size(-2, 3));
    s += Size(1, 2);
    s -= Size(0, 1);
    EXPECT_TRUE(s == Size(4, 5));
    s.Set(7, 8);
    EXPECT_TRUE(s != Size(7, 9));

    Point p(10, 20);
    EXPECT_TRUE(p + Point(1, 2) == Point(11, 22));
    EXPECT_TRUE(p - Point(1, 2) == Point(9, 18));
    EXPECT_TRUE(p + Size(5, 5) == Point(15, 25));
    EXPECT_TRUE(p - Size(5, 5) == Point(5, 15));
    EXPECT_TRUE(p.OffsetBy(-10, -20) == Point(0, 0));
    EXPECT_TRUE(p == Point(10, 20));
    // The point goes from 10,20 to 11,21, then to 12,22 and back.
    p.Offset(1, 1);
    p += Size(1, 1);
    p -= Point(2, 2);
    EXPECT_TRUE(p == Point(10, 20));
    EXPECT_TRUE(Point(LONG_MAX, 0) + Point(1, 0) == Point(LONG_MIN, 0)); // wrapping
}

TEST(Geometry, IntersectionAndBoundingBox)
{
    // Rectangles without common area have the default Rect() as their intersection, not a
    // zero-width strip: the second row shares the edge x = 10 and still does not give
    // (10,0,10,10).
    const struct {
        Rect a, b, intersection, box;
    } cases[] = {
        {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15), Rect(5, 5, 10, 10), Rect(0, 0, 15, 15)},
        {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), Rect(), Rect(0, 0, 20, 10)}, // only an edge
        {Rect(0, 0, 10, 10), Rect(20, 20, 30, 30), Rect(), Rect(0, 0, 30, 30)},
        {Rect(0, 0, 10, 10), Rect(), Rect(), Rect(0, 0, 10, 10)},
        {Rect(0, 0, 10, 10), Rect(2, 2, 4, 4), Rect(2, 2, 4, 4), Rect(0, 0, 10, 10)},
        {Rect(5, 5, 8, 8), Rect(-5, -5, 1, 1), Rect(), Rect(-5, -5, 8, 8)}, // null not skipped
    };
    for (const auto& c : cases) {
        EXPECT_TRUE((c.a & c.b) == c.intersection);
        EXPECT_TRUE((c.b & c.a) == c.intersection);
        EXPECT_TRUE((c.a | c.b) == c.box);
        Rect r(c.a);
        r &= c.b;
        EXPECT_TRUE(r == c.intersection);
        r = c.a;
        r |= c.b;
        EXPECT_TRUE(r == c.box);
    }
}

TEST(Geometry, ContainsAndTouches)
{
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Contains(Point(0, 0)));
    EXPECT_TRUE(r.Contains(Point(9, 9)));
    EXPECT_FALSE(r.Contains(Point(10, 5)));
    EXPECT_FALSE(r.Contains(Point(5, 10)));
    EXPECT_FALSE(r.Contains(Point(-1, 5)));
    EXPECT_TRUE(r.Contains(Rect(0, 0, 10, 10)));
    EXPECT_TRUE(r.Contains(Rect(2, 2, 3, 3)));
    EXPECT_FALSE(r.Contains(Rect(2, 2, 11, 3)));
    // Both contain the unit cell from 9 to 10 on each axis, whereas the next two rectangles share
    // an edge with r and no area.
    EXPECT_TRUE(r.Touches(Rect(9, 9, 20, 20)));
    EXPECT_FALSE(r.Touches(Rect(10, 0, 20, 10)));
    EXPECT_FALSE(r.Touches(Rect(0, 10, 10, 20)));
}

TEST(Geometry, Subtract)
{
    const Rect outer(0, 0, 10, 10);
    Rect pieces[4];
    // Pieces come out as left, top, right and bottom, without overlap. The left strip takes the
    // full height and the others divide the rest: 20 + 16 + 16 + 12 = 64, which is 100 less the 36
    // cut out. ASSERT_EQ stops at a wrong count before the entries are read.
    ASSERT_EQ(4, outer.Subtract(Rect(2, 2, 8, 8), pieces));
    EXPECT_TRUE(Is(pieces[0], 0, 0, 2, 10));
    EXPECT_TRUE(Is(pieces[1], 2, 0, 10, 2));
    EXPECT_TRUE(Is(pieces[2], 8, 2, 10, 10));
    EXPECT_TRUE(Is(pieces[3], 2, 8, 8, 10));

    EXPECT_EQ(0, outer.Subtract(Rect(-1, -1, 11, 11), pieces));
    ASSERT_EQ(1, outer.Subtract(Rect(20, 20, 30, 30), pieces));
    EXPECT_TRUE(pieces[0] == outer);
    ASSERT_EQ(1, outer.Subtract(Rect(5, 5, 5, 9), pieces)); // empty other
    EXPECT_TRUE(pieces[0] == outer);
    // An empty rectangle has nothing to leave over, so there are no pieces.
    EXPECT_EQ(0, Rect(3, 3, 3, 9).Subtract(Rect(0, 0, 1, 1), pieces));
    ASSERT_EQ(1, outer.Subtract(Rect(5, -5, 15, 15), pieces)); // right half cut away
    EXPECT_TRUE(Is(pieces[0], 0, 0, 5, 10));
    // Cutting a corner leaves a left strip of 50 and a top piece of 25, which is 100 less the 5 by
    // 5 overlap.
    ASSERT_EQ(2, outer.Subtract(Rect(5, 5, 15, 15), pieces));
    EXPECT_TRUE(Is(pieces[0], 0, 0, 5, 10));
    EXPECT_TRUE(Is(pieces[1], 5, 0, 10, 5));

    EXPECT_CHECKC("Rect<Value>::Subtract", "result", outer.Subtract(Rect(2, 2, 8, 8), nullptr));
}

TEST(Geometry, RectShapes)
{
    Rect r(10, 10, 0, 0);
    EXPECT_FALSE(r.IsNormal());
    EXPECT_EQ(-10, r.Width());
    EXPECT_TRUE(Is(r.Normalized(), 0, 0, 10, 10));
    r.Normalize();
    EXPECT_TRUE(r.IsNormal());
    EXPECT_TRUE(Is(r, 0, 0, 10, 10));

    Rect m(0, 0, 10, 20);
    EXPECT_TRUE(Is(m.Moved(5, 5), 5, 5, 15, 25));
    m.Move(5, 5);
    EXPECT_TRUE(Is(m, 5, 5, 15, 25));
    EXPECT_EQ(10, m.Width());
    EXPECT_EQ(20, m.Height());
    EXPECT_EQ(200, m.Area());
    EXPECT_TRUE(m.GetSize() == Size(10, 20));
    // Both sides move out on each axis: 5 - 1, 5 - 2, 15 + 1 and 25 + 2. The calls up to m -
    // Size(1, 1) leave m alone, so they all start from (5,5,15,25).
    EXPECT_TRUE(Is(m.InflatedBy(1, 2), 4, 3, 16, 27));
    EXPECT_TRUE(Is(m.OffsetBy(-5, -5), 0, 0, 10, 20));
    EXPECT_TRUE(Is(m + Size(1, 1), 6, 6, 16, 26));
    EXPECT_TRUE(Is(m - Size(1, 1), 4, 4, 14, 24));
    m += Size(1, 0);
    m -= Size(0, 1);
    EXPECT_TRUE(Is(m, 6, 4, 16, 24));
    EXPECT_TRUE(m.TopLeft() == Point(6, 4));
    EXPECT_TRUE(m.TopRight() == Point(16, 4));
    EXPECT_TRUE(m.BottomRight() == Point(16, 24));
    EXPECT_TRUE(m.BottomLeft() == Point(6, 24));

    Rect s;
    EXPECT_TRUE(s.IsNull());
    EXPECT_TRUE(s.IsEmpty());
    s.Set(Point(1, 2), Size(3, 4));
    EXPECT_TRUE(Is(s, 1, 2, 4, 6));
    s.Set(Point(1, 2), Point(7, 8));
    EXPECT_TRUE(Is(s, 1, 2, 7, 8));
    // Set with a size alone drops the earlier position and starts at the origin.
    s.Set(Size(3, 4));
    EXPECT_TRUE(Is(s, 0, 0, 3, 4));
    EXPECT_FALSE(s.IsEmpty());
    // Zero width is enough to be empty, but not to be null.
    EXPECT_TRUE(Rect(1, 1, 1, 5).IsEmpty());
    EXPECT_FALSE(Rect(1, 1, 1, 5).IsNull());
    s.SetNull();
    EXPECT_TRUE(s.IsNull());
}

} // namespace
