/*
 * Adds, subtracts and compares coordinate pairs, and shifts them by another pair or by a width and
 * height, field by field and with no range check. The in-place operators build the complete new
 * value through the binary ones before assigning it, so both forms give the same result.
 */
#pragma once
// Obrin::Point<Value>: a position; y grows downwards on screens.

#include <Obrin/Size.h>

namespace Obrin {

template <class Value>
class Point {
public:
    Point() : x(0), y(0) {}
    Point(Value x, Value y) : x(x), y(y) {}

    bool operator==(const Point& p) const { return x == p.x && y == p.y; }
    bool operator!=(const Point& p) const { return !(*this == p); }
    Point operator+(const Point& p) const { return Point(x + p.x, y + p.y); }
    Point operator-(const Point& p) const { return Point(x - p.x, y - p.y); }
    Point operator+(const Size<Value>& s) const { return Point(x + s.cx, y + s.cy); }
    Point operator-(const Size<Value>& s) const { return Point(x - s.cx, y - s.cy); }
    Point& operator+=(const Point& p) { return *this = *this + p; }
    Point& operator-=(const Point& p) { return *this = *this - p; }
    Point& operator+=(const Size<Value>& s) { return *this = *this + s; }
    Point& operator-=(const Size<Value>& s) { return *this = *this - s; }
    void Set(Value newX, Value newY)
    {
        x = newX;
        y = newY;
    }
    // Changes this point, whereas OffsetBy leaves it alone and returns the shifted copy.
    void Offset(Value dx, Value dy)
    {
        x += dx;
        y += dy;
    }
    Point OffsetBy(Value dx, Value dy) const { return Point(x + dx, y + dy); }

    Value x;
    Value y;
};

} // namespace Obrin
