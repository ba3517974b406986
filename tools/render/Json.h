/*
 * Writes JSON straight to the stream as calls arrive, with no tree kept in memory. separate places
 * commas from two flags: first (nothing written yet in the current object or array) and afterKey
 * (the next value belongs to a key just written). Callers must pair each begin with its end and
 * give a key before each value inside an object; nothing here checks either rule.
 */
#pragma once

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

// A small streaming JSON writer: objects, arrays, strings and numbers, on one line.
// Numbers that are not finite (the level of silence) are written as null.

namespace render {

class JsonWriter
{
public:
    explicit JsonWriter(std::ostream& stream) : out(stream) {}

    // first is set so the first member gets no comma; the ends clear it, so a following sibling
    // does get one.
    void beginObject() { separate(); out << '{'; first = true; }
    void endObject() { out << '}'; first = false; }
    void beginArray() { separate(); out << '['; first = true; }
    void endArray() { out << ']'; first = false; }

    // afterKey makes the next value skip its comma, since the key already took that place.
    void key(const std::string& name)
    {
        separate();
        string(name);
        out << ':';
        afterKey = true;
    }

    void text(const std::string& t) { separate(); string(t); }
    void number(double n, int decimals)
    {
        separate();
        if (! std::isfinite(n))
        {
            out << "null";
            return;
        }
        char buffer[64];
        // Fixed decimals: number(-23.456, 1) writes -23.5.
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, n);
        out << buffer;
    }
    void integer(long long n) { separate(); out << n; }
    void boolean(bool b) { separate(); out << (b ? "true" : "false"); }
    void null() { separate(); out << "null"; }
    // A JSON text written elsewhere (one complete value), copied as it is.
    void raw(const std::string& json) { separate(); out << json; }

    void textField(const std::string& name, const std::string& t) { key(name); text(t); }
    void numberField(const std::string& name, double n, int decimals) { key(name); number(n, decimals); }
    void integerField(const std::string& name, long long n) { key(name); integer(n); }
    void booleanField(const std::string& name, bool b) { key(name); boolean(b); }
    void nullField(const std::string& name) { key(name); null(); }

private:
    void separate()
    {
        // afterKey wins over first, so the value after a key never gets a comma. Either way first
        // is then cleared, so later items do.
        if (afterKey)
            afterKey = false;
        else if (! first)
            out << ',';
        first = false;
    }

    void string(const std::string& text)
    {
        out << '"';
        for (const unsigned char c : text)
        {
            switch (c)
            {
                case '"': out << "\\\""; break;
                case '\\': out << "\\\\"; break;
                case '\n': out << "\\n"; break;
                case '\r': out << "\\r"; break;
                case '\t': out << "\\t"; break;
                default:
                    if (c < 0x20)
                    {
                        char buffer[8];
                        std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                        out << buffer;
                    }
                    else
                    {
                        out << c;
                    }
            }
        }
        out << '"';
    }

    std::ostream& out;
    bool first = true;
    bool afterKey = false;
};

} // namespace render
