// What tarnwick-info --facets prints: a heading per kind with its values and
// counts in aligned columns, or one JSON object.
#pragma once

#include <string>
#include <vector>

#include "archive/facets.h"

namespace viewer {

// "生成元" and the other headings, each followed by "  COUNT  VALUE" lines
// (counts right-aligned, grouped by thousands) and an empty line.
std::string formatFacetsText(const std::vector<FacetList>& facets);

// {"generator":[{"value":TEXT,"count":N},...],"model":[...],...} and "\n".
std::string formatFacetsJson(const std::vector<FacetList>& facets);

}  // namespace viewer
