#pragma once

// The rows of the first table under a heading of the README (VOVUZA_README, the
// source tree's README.md), as trimmed cells, without the header row and its
// rule. Empty when the heading or its table is missing.

#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::vector<std::string>> readmeTable(const std::string& heading)
{
    std::ifstream in(VOVUZA_README);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool underHeading = false, inTable = false;
    int seen = 0;
    while (std::getline(in, line))
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("#", 0) == 0)
        {
            if (underHeading)
                break;
            underHeading = line == heading;
            continue;
        }
        if (! underHeading)
            continue;
        if (line.rfind("|", 0) != 0)
        {
            if (inTable)
                break;
            continue;
        }
        inTable = true;
        if (seen++ < 2)
            continue;   // the header and its rule
        std::vector<std::string> cells;
        size_t start = 1;
        for (size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start))
        {
            auto cell = line.substr(start, bar - start);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            start = bar + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

} // namespace testing_support
