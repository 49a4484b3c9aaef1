/*
 * Computes with axis-aligned rectangles held as four edge coordinates: moving, growing,
 * intersecting, joining and cutting one out of another. The in-place changes write the edges,
 * while their const counterparts do the same work on a copy and return it. Construction and Set
 * store the edges as given, so a rectangle may be inverted until Normalize is called. Touches is
 * the overlap test on which both intersection and subtraction rest, and it expects normal
 * operands.
 */
#pragma once
// Obrin::Rect<Value>: the half-open area left <= x < right, top <= y < bottom
// (when normal: right >= left and bottom >= top). All fields 0 is the null
// rectangle. Plain (wrapping) arithmetic on the coordinates.

#include <Obrin/Exception.h>
#include <Obrin/Point.h>
#include <Obrin/Size.h>

namespace Obrin {

template <class Value>
class Rect {
public:
    typedef Obrin::Point<Value> PointType;
    typedef Obrin::Size<Value> SizeType;

    Rect() : left(0), top(0), right(0), bottom(0) {}
    Rect(Value left, Value top, Value right, Value bottom)
        : left(left), top(top), right(right), bottom(bottom)
    {}
    Rect(const PointType& topLeft, const SizeType& size) { Set(topLeft, size); }
    Rect(const PointType& topLeft, const PointType& bottomRight) { Set(topLeft, bottomRight); }

    bool operator==(const Rect& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const Rect& r) const { return !(*this == r); }
    Rect operator+(const SizeType& s) const { return OffsetBy(s.cx, s.cy); }
    // Negates by subtracting from zero and reuses the move. With unsigned int the negated amount
    // wraps, yet the sum wraps back: 10 + (0 - 3) gives 7.
    Rect operator-(const SizeType& s) const { return OffsetBy(Value(0) - s.cx, Value(0) - s.cy); }
    Rect& operator+=(const SizeType& s) { return *this = *this + s; }
    Rect& operator-=(const SizeType& s) { return *this = *this - s; }

    // Intersection; the null rectangle when the two do not touch.
    Rect operator&(const Rect& r) const
    {
        if (!Touches(r)) return Rect();
        return Rect(Larger(left, r.left), Larger(top, r.top), Smaller(right, r.right),
                    Smaller(bottom, r.bottom));
    }
    Rect& operator&=(const Rect& r) { return *this = *this & r; }
    // Bounding box; empty and null operands count like any other.
    Rect operator|(const Rect& r) const
    {
        // Because a null operand counts, (5,5,8,8) joined with the null rectangle gives (0,0,8,8),
        // not (5,5,8,8).
        return Rect(Smaller(left, r.left), Smaller(top, r.top), Larger(right, r.right),
                    Larger(bottom, r.bottom));
    }
    Rect& operator|=(const Rect& r) { return *this = *this | r; }

    void SetNull() { left = top = right = bottom = 0; }
    void Set(Value newLeft, Value newTop, Value newRight, Value newBottom)
    {
        left = newLeft;
        top = newTop;
        right = newRight;
        bottom = newBottom;
    }
    void Set(const PointType& topLeft, const SizeType& size)
    {
        Set(topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy);
    }
    void Set(const PointType& topLeft, const PointType& bottomRight)
    {
        Set(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void Set(const SizeType& size) { Set(0, 0, size.cx, size.cy); }

    // Each amount is applied on both sides, so the width grows by 2*dx. Negative amounts shrink
    // and can invert: (0,0,10,10) with dx -6 and dy 0 becomes (6,0,4,10).
    void Inflate(Value dx, Value dy) { Set(left - dx, top - dy, right + dx, bottom + dy); }
    // Width and Height are evaluated from the old edges before Set assigns any field, so the size
    // survives the move. Assigning left first and then calling Width would give a wrong right
    // edge.
    void Move(Value x, Value y) { Set(x, y, x + Width(), y + Height()); }
    void Offset(Value dx, Value dy) { Set(left + dx, top + dy, right + dx, bottom + dy); }
    // Treats the axes separately: (10,0,4,5) becomes (4,0,10,5), turning width -6 into 6.
    void Normalize()
    {
        if (right < left) Swap(left, right);
        if (bottom < top) Swap(top, bottom);
    }
    Rect InflatedBy(Value dx, Value dy) const
    {
        Rect r(*this);
        r.Inflate(dx, dy);
        return r;
    }
    Rect Moved(Value x, Value y) const
    {
        Rect r(*this);
        r.Move(x, y);
        return r;
    }
    Rect OffsetBy(Value dx, Value dy) const
    {
        Rect r(*this);
        r.Offset(dx, dy);
        return r;
    }
    Rect Normalized() const
    {
        Rect r(*this);
        r.Normalize();
        return r;
    }

    Value Width() const { return right - left; }
    Value Height() const { return bottom - top; }
    // Inverted on one axis gives a negative result for a signed Value, but on both axes a positive
    // one, so the sign does not replace IsNormal.
    Value Area() const { return Width() * Height(); }
    SizeType GetSize() const { return SizeType(Width(), Height()); }
    // Tests for equal edges only: (5,5,5,9) is empty though not null, and an inverted rectangle is
    // not empty.
    bool IsEmpty() const { return left == right || top == bottom; }
    bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool IsNormal() const { return right >= left && bottom >= top; }

    PointType TopLeft() const { return PointType(left, top); }
    PointType TopRight() const { return PointType(right, top); }
    PointType BottomRight() const { return PointType(right, bottom); }
    PointType BottomLeft() const { return PointType(left, bottom); }

    bool Contains(const PointType& p) const
    {
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }
    bool Contains(const Rect& r) const
    {
        // Right and bottom may coincide here, unlike in the point test, because both rectangles
        // exclude those edges.
        return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
    }
    // Sharing only an edge is not touching.
    bool Touches(const Rect& r) const
    {
        return left < r.right && r.left < right && top < r.bottom && r.top < bottom;
    }

    // The parts of this rectangle outside `other`, at most 4, written to
    // `result` (room for 4 needed): left strip, top strip, right strip,
    // bottom strip. They do not overlap; with the intersection they cover
    // this rectangle.
    int Subtract(const Rect& other, Rect* result) const
    {
        OBRIN_CHECKC("Rect<Value>::Subtract", result);
        if (IsEmpty()) return 0;
        // The empty test is needed besides Touches: (5,2,5,8) lies inside (0,0,10,10) and passes
        // Touches, and would otherwise cut the area into strips although it removes nothing.
        if (other.IsEmpty() || !Touches(other)) {
            result[0] = *this;
            return 1;
        }
        // Each strip is cut from what the earlier ones left, which keeps them disjoint. Taking
        // (3,3,6,6) out of (0,0,10,10) gives (0,0,3,10), (3,0,10,3), (6,3,10,10) and (3,6,6,10),
        // with areas 30+21+28+12 = 91 = 100-9. `other` is still read after strips are written, so
        // it must not be an element of `result`.
        Rect rest(*this);
        int count = 0;
        if (rest.left < other.left) {
            result[count++] = Rect(rest.left, rest.top, other.left, rest.bottom);
            rest.left = other.left;
        }
        if (rest.top < other.top) {
            result[count++] = Rect(rest.left, rest.top, rest.right, other.top);
            rest.top = other.top;
        }
        if (other.right < rest.right) {
            result[count++] = Rect(other.right, rest.top, rest.right, rest.bottom);
            rest.right = other.right;
        }
        if (other.bottom < rest.bottom)
            result[count++] = Rect(rest.left, other.bottom, rest.right, rest.bottom);
        return count;
    }

    Value left;
    Value top;
    Value right;
    Value bottom;

private:
    static Value Larger(Value a, Value b) { return a < b ? b : a; }
    static Value Smaller(Value a, Value b) { return b < a ? b : a; }
    static void Swap(Value& a, Value& b)
    {
        Value t = a;
        a = b;
        b = t;
    }
};

} // namespace Obrin
