/*
 * Parses automation text into rows without the plug-in, one line at a time. readAutomationCsv
 * splits on '\n', drops a trailing '\r', rejects lines that fail isCleanUtf8, skips blank and '#'
 * lines, and passes the trimmed rest to splitFields. The first remaining line may be a header;
 * every other line must give a non-negative finite time, an ID accepted by isIdText and a
 * non-empty value. The first bad line ends the parse with its number, its reason and no rows.
 */
#include "AutomationCsv.h"

#include "NumberText.h"
#include "TextChecks.h"

#include <cmath>

namespace render {
namespace {

// Removed only at the very start of the text.
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// Splits one line into its comma-separated fields, honouring double quotes.
// Returns an error text, or an empty one.
std::string splitFields(std::string_view line, std::vector<std::string>& fields)
{
    // Spaces before each field are skipped. In a quoted field "" yields one quote, so "a""b" reads
    // as a"b, and only spaces may follow the closing quote before a comma or the end.
    fields.clear();
    size_t i = 0;
    for (;;)
    {
        std::string field;
        while (i < line.size() && isSpace(line[i]))
            ++i;
        if (i < line.size() && line[i] == '"')
        {
            ++i;
            for (;;)
            {
                if (i >= line.size())
                    return "a quoted field is not closed";
                if (line[i] == '"')
                {
                    if (i + 1 < line.size() && line[i + 1] == '"')
                    {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            while (i < line.size() && isSpace(line[i]))
                ++i;
            if (i < line.size() && line[i] != ',')
                return "text after a quoted field";
        }
        else
        {
            // An unquoted field runs to the next comma and is trimmed; a quote anywhere inside it
            // is an error.
            const auto end = std::min(line.find(',', i), line.size());
            field = std::string(trimmed(line.substr(i, end - i)));
            if (field.find('"') != std::string::npos)
                return "a quote inside an unquoted field";
            i = end;
        }
        fields.push_back(std::move(field));
        if (i >= line.size())
            return {};
        // After a comma the loop always reads one more field, so a trailing comma gives an empty
        // last field: "1,gain," yields three fields and then fails as having no value.
        ++i;   // the comma
    }
}

bool isHeader(const std::vector<std::string>& fields)
{
    auto lower = [](std::string s) {
        for (auto& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    // Exactly three fields whose first is "seconds" in any ASCII case; the other two are not
    // compared.
    return fields.size() == 3 && lower(fields[0]) == "seconds";
}

} // namespace

AutomationRows readAutomationCsv(std::string_view text)
{
    AutomationRows result;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());

    // Clears the rows gathered so far so that a failed parse never returns part of the file.
    auto fail = [&result](int line, std::string why) {
        result.rows.clear();
        result.errorLine = line;
        result.error = std::move(why);
        return result;
    };

    std::vector<std::string> fields;
    bool firstContent = true;
    int lineNumber = 0;
    size_t start = 0;
    // Running while start <= size reads a last line that has no newline; after it start becomes
    // size + 1. Text ending in '\n' yields one more empty line, which is skipped.
    while (start <= text.size())
    {
        const auto newline = text.find('\n', start);
        auto line = text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        start = newline == std::string_view::npos ? text.size() + 1 : newline + 1;
        ++lineNumber;
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // Checked on the whole raw line, so a control character fails even inside a comment line.
        if (! isCleanUtf8(line))
            return fail(lineNumber, "not UTF-8 text, or holds control characters");
        const auto content = trimmed(line);
        if (content.empty() || content.front() == '#')
            continue;

        if (auto why = splitFields(content, fields); ! why.empty())
            return fail(lineNumber, why);
        // Only the first line with content can be a header; later lines must be rows.
        const bool header = firstContent && isHeader(fields);
        firstContent = false;
        if (header)
            continue;
        if (fields.size() != 3)
            return fail(lineNumber, "expected seconds,parameter_id,value, found " + std::to_string(fields.size())
                                        + (fields.size() == 1 ? " field" : " fields"));

        AutomationRow row;
        row.line = lineNumber;
        const auto seconds = vovuza::parseNumber(fields[0]);
        // NaN gets the "not a time" message; infinities and negative times get the range message.
        if (! seconds || std::isnan(*seconds))
            return fail(lineNumber, "\"" + fields[0] + "\" is not a time in seconds");
        if (! std::isfinite(*seconds) || *seconds < 0.0)
            return fail(lineNumber, "the time " + fields[0] + " s is not a time within the file (0 or later)");
        // -0.0 compares equal to 0.0, so it is stored as +0.0.
        row.seconds = *seconds == 0.0 ? 0.0 : *seconds;   // -0 as 0
        if (! isIdText(fields[1]))
            return fail(lineNumber, "\"" + fields[1] + "\" is not a parameter ID");
        // The value is only required to be non-empty here; resolveAutomation lets the parameter
        // check it.
        if (fields[2].empty())
            return fail(lineNumber, "no value for " + fields[1]);
        row.id = fields[1];
        row.value = fields[2];
        result.rows.push_back(std::move(row));
    }
    return result;
}

} // namespace render
