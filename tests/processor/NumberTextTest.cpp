// Reading numbers that come from files and command lines: one table of texts,
// whole-text and leading-number readings side by side.
#include "NumberText.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using vovuza::parseLeadingNumber;
using vovuza::parseNumber;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double none = -123456.789;   // marks "no number" in the table

std::string digits(char digit, int count) { return std::string(static_cast<size_t>(count), digit); }

struct Case
{
    std::string text;
    double whole;     // parseNumber
    double leading;   // parseLeadingNumber
};

void expectReads(const std::optional<double>& got, double expected, const std::string& text, const char* how)
{
    if (juce::exactlyEqual(expected, none))
    {
        EXPECT_FALSE(got.has_value()) << how << " \"" << text << "\" gave " << got.value_or(0);
        return;
    }
    ASSERT_TRUE(got.has_value()) << how << " \"" << text << "\"";
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(*got)) << how << " \"" << text << "\"";
    else
    {
        EXPECT_EQ(*got, expected) << how << " \"" << text << "\"";
        EXPECT_EQ(std::signbit(*got), std::signbit(expected)) << how << " \"" << text << "\"";
    }
}

TEST(NumberText, ReadsDecimalNumbersAndRefusesTheRest)
{
    const Case cases[] = {
        // plain decimal forms, signs and spaces
        { "12", 12, 12 },                { "-0.5", -0.5, -0.5 },          { "+3", 3, 3 },
        { ".25", 0.25, 0.25 },           { "12.", 12, 12 },               { "1e-3", 1e-3, 1e-3 },
        { "2.5E+2", 250, 250 },          { "-0", -0.0, -0.0 },            { " \t7\n ", 7, 7 },
        { "+-1", none, none },           { "-+1", none, none },           { "--1", none, none },
        { "+ 1", none, none },           { "-", none, none },             { "+", none, none },
        { "1 2", none, 1 },              { "", none, none },              { "   ", none, none },
        // exponent overflow and underflow, however long the exponent
        { "1e9977777777777777777777777777777777777777777777777777779", inf, inf },
        { "12.0000000000000000001e999000000000000000000000000000000000000000000", inf, inf },
        { "-1e400", -inf, -inf },        { "1e-99999999999999999999", 0, 0 },
        { "-1e-400", -0.0, -0.0 },       { "0e99999999999999999999", 0, 0 },
        { "0.0000001e-99999999999999", 0, 0 },
        // very long mantissas: correctly rounded, or beyond the range
        { "3.14159265358979323846264338327950288419716939937510582097494459", M_PI, M_PI },
        { "1" + digits('0', 300), 1e300, 1e300 },
        { "1" + digits('0', 400), inf, inf },
        { "1" + digits('0', 400) + "e-390", 1e10, 1e10 },
        { "0." + digits('0', 400) + "1", 0, 0 },
        { "0." + digits('0', 400) + "1e405", 1e4, 1e4 },
        { digits('9', 5000), inf, inf },
        // infinity and NaN spellings
        { "inf", inf, inf },             { "-INF", -inf, -inf },          { "Infinity", inf, inf },
        { "+infinity", inf, inf },       { "nan", nan, nan },             { "-NaN", nan, nan },
        { "nan(123)", nan, nan },        { "infinit", none, inf },        { "in", none, none },
        // hexadecimal, decimal comma, units and other trailing text
        { "0x10", none, 0 },             { "0X1p3", none, 0 },            { "1,5", none, 1 },
        { "1.000,5", none, 1 },          { "42.5xyz", none, 42.5 },       { "8.00 kHz", none, 8 },
        { "abc", none, none },           { "x1", none, none },            { "1e", none, 1 },
        { "e5", none, none },            { ".", none, none },             { "1..2", none, 1 },
        { "\xd9\xa1", none, none },     // an Arabic-Indic digit one
    };
    for (const auto& c : cases)
    {
        expectReads(parseNumber(c.text), c.whole, c.text, "whole");
        expectReads(parseLeadingNumber(c.text), c.leading, c.text, "leading");
    }
}

// What the framework writes for a number reads back as that number: parameter
// values (floats) exactly, doubles to the sixteen digits the framework writes.
TEST(NumberText, WhatTheFrameworkWritesReadsBack)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 20000; ++i)
    {
        const double d = std::ldexp(mantissa(random), exponent(random));
        const double f = static_cast<float>(d);
        const auto textOfFloat = juce::var(f).toString().toStdString();
        const auto backFloat = parseNumber(textOfFloat);
        ASSERT_TRUE(backFloat.has_value()) << textOfFloat;
        EXPECT_EQ(static_cast<float>(*backFloat), static_cast<float>(f)) << textOfFloat;

        const auto textOfDouble = juce::var(d).toString().toStdString();
        const auto backDouble = parseNumber(textOfDouble);
        ASSERT_TRUE(backDouble.has_value()) << textOfDouble;
        EXPECT_NEAR(*backDouble, d, 1e-15 * std::abs(d)) << textOfDouble;
    }
}

// Well-formed numbers read as the framework's own conversion reads them, so any
// file that loaded before loads the same now.
TEST(NumberText, WellFormedNumbersReadAsTheFrameworkReadsThem)
{
    const char* texts[] = { "0", "17", "-17", "0.125", "-3.75", "1e3", "2.5E-4", "12.", ".5", "  42.5",
                            "100.000000001", "-0.0001", "99999.5", "3.0000000000000004", "123456789012" };
    for (const auto* text : texts)
    {
        const auto ours = parseNumber(text);
        ASSERT_TRUE(ours.has_value()) << text;
        EXPECT_NEAR(*ours, juce::String(text).getDoubleValue(), 1e-15 * std::abs(*ours)) << text;
    }
}

} // namespace
