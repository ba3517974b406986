#pragma once

// What the renderer's two text fuzz targets share: a value read for a parameter
// the way --set and --automate read it before the plug-in is asked (a plain
// number, or a text in the parameter's own notation), with the properties every
// reading must keep.

#include "NumberText.h"
#include "ParameterText.h"

#include "FuzzRequire.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzzing {

inline void readValueAsTheRendererDoes(std::string_view id, std::string_view text)
{
    if (const auto number = vovuza::parseNumber(text))
        require(! std::isnan(*number) || text.find_first_of("nN") != std::string_view::npos,
                "only a NaN spelling reads as NaN");
    const auto row = vaz::param::indexOf(id);
    if (row == vaz::param::kCount)
        return;
    if (const auto plain = vovuza::plainFromText(vaz::param::kFacts[row], text))
        require(std::isfinite(*plain), "a parameter's text reads as a finite value");
}

} // namespace fuzzing
