// The readers of --set's ID=VALUE and of automation files, on their own: text
// in, rows or the reason (and line) out.
#include "AssignmentText.h"
#include "AutomationCsv.h"

#include <gtest/gtest.h>

namespace {

using namespace render;

// Checks the two text readers on their own. readAssignment splits one ID=VALUE at its first '='
// and returns an empty string, or the reason it refused. readAutomationCsv turns a whole
// automation file into rows that carry their line numbers, or into an error, the line it came from
// and no rows at all.
TEST(AssignmentText, ReadsIdAndValueTrimmed)
{
    const struct { const char* text; const char* id; const char* value; } cases[] = {
        { "output=-6", "output", "-6" },
        { " hf_freq = 8.00 kHz ", "hf_freq", "8.00 kHz" },
        { "comp_ratio=\xe2\x88\x9e:1", "comp_ratio", "\xe2\x88\x9e:1" },
        { "a=b=c", "a", "b=c" },
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh Assignment, so no field is left over from the case before.
        Assignment a;
        // Success is an empty returned string. The fourth case shows that only the first '='
        // splits: "a=b=c" gives id a and value b=c.
        EXPECT_EQ(readAssignment(c.text, a), "") << c.text;
        EXPECT_EQ(a.id, c.id) << c.text;
        EXPECT_EQ(a.value, c.value) << c.text;
    }
}

TEST(AssignmentText, RefusesWhatIsNotAnAssignment)
{
    const struct { std::string text; const char* why; } cases[] = {
        { "output", "expects ID=VALUE" },
        { "=6", "no ID" },
        { "output=", "no value" },
        { "out put=6", "only letters, digits and _" },
        { "output=\xff", "UTF-8" },
        { std::string("output=6\n1"), "control characters" },
        { std::string("output=\xe2\x88", 10), "UTF-8" },     // cut in a character
        { "output=\xed\xa0\x80", "UTF-8" },                   // a surrogate
        { "output=\xc0\xaf", "UTF-8" },                       // an overlong form
    };
    for (const auto& c : cases)
    {
        Assignment a;
        // Only a fragment of the message is matched, so the wording around it can change without
        // breaking the test.
        EXPECT_NE(readAssignment(c.text, a).find(c.why), std::string::npos) << c.text;
    }
}

TEST(AutomationCsv, ReadsRowsSkippingHeaderCommentsAndBlankLines)
{
    // The byte-order mark, the CRLF endings and the first-line header are passed over. Quoted
    // values lose their quotes, a doubled quote inside one becomes a single quote, and spaces
    // around an unquoted field are trimmed.
    const auto read = readAutomationCsv("\xef\xbb\xbf" "seconds,parameter_id,value\r\n"
                                        "# a comment\n"
                                        "\n"
                                        "1.000, output ,-6\r\n"
                                        "0.5,hf_freq,\"8.00 kHz\"\n"
                                        "2,tr_shape,\"Round \"\"soft\"\"\"\n"
                                        "3e0,comp_on,On");
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.rows.size(), 4u);
    EXPECT_EQ(read.rows[0].line, 4);
    EXPECT_EQ(read.rows[0].seconds, 1.0);
    EXPECT_EQ(read.rows[0].id, "output");
    EXPECT_EQ(read.rows[0].value, "-6");
    // Rows keep file order although 0.5 follows 1.0, so the reader does not sort them.
    EXPECT_EQ(read.rows[1].seconds, 0.5);
    EXPECT_EQ(read.rows[1].value, "8.00 kHz");
    EXPECT_EQ(read.rows[2].value, "Round \"soft\"");
    EXPECT_EQ(read.rows[3].line, 7);
    EXPECT_EQ(read.rows[3].seconds, 3.0);
}

TEST(AutomationCsv, NamesTheLineOfABadRow)
{
    // Each text has exactly one faulty line. Whichever line it is, the read yields no rows and
    // reports that line's 1-based number.
    const struct { const char* text; int line; const char* why; } cases[] = {
        { "1,output", 1, "found 2 fields" },
        { "1,output,-6\n2,output,-6,7", 2, "found 4 fields" },
        { "one,output,-6", 1, "not a time in seconds" },
        { "0,output,-6\n-1,output,-6", 2, "0 or later" },
        { "inf,output,-6", 1, "0 or later" },
        { "nan,output,-6", 1, "not a time in seconds" },
        { "1,2,3\n0x10,output,-6", 2, "not a time in seconds" },
        { "1,out put,-6", 1, "not a parameter ID" },
        { "1,output,", 1, "no value" },
        { "1,output,\"-6", 1, "not closed" },
        { "1,output,\"-6\" dB", 1, "text after a quoted field" },
        { "1,output,-6 \"dB\"", 1, "quote inside an unquoted field" },
        { "1,output,-6\n2,output,\x01", 2, "control characters" },
        { "1,seconds,-6\nseconds,parameter_id,value", 2, "not a time in seconds" },   // a header only comes first
    };
    for (const auto& c : cases)
    {
        const auto read = readAutomationCsv(c.text);
        EXPECT_EQ(read.errorLine, c.line) << c.text;
        EXPECT_NE(read.error.find(c.why), std::string::npos) << c.text << ": " << read.error;
        EXPECT_TRUE(read.rows.empty()) << c.text;
    }
}

TEST(AutomationCsv, AnEmptyFileHasNoRows)
{
    for (const char* text : { "", "\n\n", "seconds,parameter_id,value\n", "# nothing yet\n" })
    {
        const auto read = readAutomationCsv(text);
        // An errorLine of 0 marks a clean read. A file holding only blanks, a header or comments
        // is not an error, just empty.
        EXPECT_EQ(read.errorLine, 0) << text;
        EXPECT_TRUE(read.rows.empty()) << text;
    }
}

} // namespace
